#!/usr/bin/env bash
# Makes the pictures of the README and of the user guides' HTML pages with the
# demo: the main dialog in German and in English, its open system menu in
# each language, the message that asks to end STEP 5 in German on a Russian
# system (code page 1251) and in English, the message that tells of an
# adapter port with a new device name in English and in German, and the
# support report in English and in German, each under an Xvfb server of its
# own, into docs/.
# They are committed, so that the release stays reproducible. Run after
# `make demo` has built the executables (or give LINTRA_DEMO_EXE).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
mkdir -p "$root/docs"
for shot in 1031:de 1033:en; do
  env -u DISPLAY LINTRA_DEMO_LANGUAGE="${shot%%:*}" \
    LINTRA_DEMO_SCREENSHOT="$root/docs/main-dialog-${shot##*:}.png" "$root/tools/demo.sh"
done
for shot in 1031:de 1033:en; do
  env -u DISPLAY LINTRA_DEMO_LANGUAGE="${shot%%:*}" LINTRA_DEMO_SYSTEM_MENU=1 \
    LINTRA_DEMO_SCREENSHOT="$root/docs/system-menu-${shot##*:}.png" "$root/tools/demo.sh"
done
# STEP 5's stand-in: the start-up benchmark's idle program, which only waits.
cmake --build "$root/build/mingw" --target lintra_bench_idle >/dev/null
env -u DISPLAY LINTRA_DEMO_LANGUAGE=1031 LINTRA_DEMO_LOCALE=ru_RU.UTF-8 \
  LINTRA_DEMO_STEP5="$root/build/mingw/bench/win32/lintra_bench_idle.exe" \
  LINTRA_DEMO_SCREENSHOT="$root/docs/step5-prompt-de-cp1251.png" "$root/tools/demo.sh"
env -u DISPLAY LINTRA_DEMO_LANGUAGE=1033 \
  LINTRA_DEMO_STEP5="$root/build/mingw/bench/win32/lintra_bench_idle.exe" \
  LINTRA_DEMO_SCREENSHOT="$root/docs/step5-prompt-en.png" "$root/tools/demo.sh"
for shot in 1031:de 1033:en; do
  env -u DISPLAY LINTRA_DEMO_LANGUAGE="${shot%%:*}" LINTRA_DEMO_MOVED=1 \
    LINTRA_DEMO_SCREENSHOT="$root/docs/port-moved-${shot##*:}.png" "$root/tools/demo.sh"
done
for shot in 1031:de 1033:en; do
  env -u DISPLAY LINTRA_DEMO_LANGUAGE="${shot%%:*}" LINTRA_DEMO_REPORT=1 \
    LINTRA_DEMO_SCREENSHOT="$root/docs/support-report-${shot##*:}.png" "$root/tools/demo.sh"
done
