#!/usr/bin/env bash
# Makes the README's pictures with the demo: the main dialog in German and in
# English, and the German message that asks to end STEP 5 on a Russian system
# (code page 1251), the English message that tells of an adapter port with a
# new device name, and the English support report, each under an Xvfb server
# of its own, into docs/. Run
# after `make demo` has built the executables (or give LINTRA_DEMO_EXE).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$root/docs"
for shot in 1031:de 1033:en; do
  env -u DISPLAY LINTRA_DEMO_LANGUAGE="${shot%%:*}" \
    LINTRA_DEMO_SCREENSHOT="$root/docs/main-dialog-${shot##*:}.png" "$root/tools/demo.sh"
done
# STEP 5's stand-in: the start-up benchmark's idle program, which only waits.
cmake --build "$root/build/mingw" --target lintra_bench_idle >/dev/null
env -u DISPLAY LINTRA_DEMO_LANGUAGE=1031 LINTRA_DEMO_LOCALE=ru_RU.UTF-8 \
  LINTRA_DEMO_STEP5="$root/build/mingw/bench/win32/lintra_bench_idle.exe" \
  LINTRA_DEMO_SCREENSHOT="$root/docs/step5-prompt-de-cp1251.png" "$root/tools/demo.sh"
env -u DISPLAY LINTRA_DEMO_LANGUAGE=1033 LINTRA_DEMO_MOVED=1 \
  LINTRA_DEMO_SCREENSHOT="$root/docs/port-moved-en.png" "$root/tools/demo.sh"
env -u DISPLAY LINTRA_DEMO_LANGUAGE=1033 LINTRA_DEMO_REPORT=1 \
  LINTRA_DEMO_SCREENSHOT="$root/docs/support-report-en.png" "$root/tools/demo.sh"
