#!/usr/bin/env bash
# make demo: runs Lintra Config in a Wine prefix of its own under .demo/, with
# a synthetic STEP 5 driver file and a simulated Lintra adapter with two ports
# (COM5 and COM6 on FTDIBUS). The Makefile has installed the tools and built
# the executables before this runs.
#
# With $DISPLAY the tool opens there and the demo ends when the tool does
# (a restart after a change of language included). Without it, the tool runs
# under an Xvfb server of its own, a screenshot of the main dialog is saved and
# the demo ends by itself.
#
# Environment:
#   LINTRA_DEMO_LANGUAGE=1031|1033  store this language first, so that the main
#                                   dialog opens in it at once (German, English).
#                                   Without DISPLAY it defaults to 1033; with
#                                   DISPLAY and unset, the first-start language
#                                   choice shows.
#   LINTRA_DEMO_SCREENSHOT=file.png where the screenshot goes
#                                   (default .demo/screenshot.png; no DISPLAY only)
#   LINTRA_DEMO_EXE=path.exe        run this build instead of the one chosen above
#   LINTRA_DEMO_DIR=directory       keep the prefix and the work files there
#                                   instead of .demo/ (the release check starts
#                                   a signed build so, apart from the user's demo)
#   LINTRA_DEMO_PLUG_AFTER=seconds  start without the simulated adapter and plug
#                                   it in after this many seconds, while the
#                                   dialog is open: its registry entries are
#                                   entered and every window is told of its
#                                   ports' arrival, as Windows does. Without
#                                   DISPLAY the "no adaptor" message is then
#                                   closed, so that the screenshot shows the
#                                   lists that followed the adapter.
#   LINTRA_DEMO_LOCALE=ru_RU.UTF-8  run the tool in this unix locale: Wine takes
#                                   the ANSI code page from it (ru_RU gives
#                                   1251, ja_JP 932); no generated locale needed.
#   LINTRA_DEMO_MOVED=1             COM 1 was assigned to a port of the adapter
#                                   that has a new device name since: the tool
#                                   tells of it, and the screenshot shows that
#                                   message over the dialog.
#   LINTRA_DEMO_SYSTEM_MENU=1       open the window's system menu (Alt+Space), so
#                                   that the screenshot shows it over the dialog.
#   LINTRA_DEMO_REPORT=1            open the support report from the system menu
#                                   once the checks are done; without DISPLAY
#                                   the screenshot shows the report dialog alone.
#   LINTRA_DEMO_STEP5=program.exe   run this program as STEP5V7.EXE while the
#                                   tool starts, so that it asks for STEP 5 to
#                                   be ended first; without DISPLAY the
#                                   screenshot shows that message over the dialog.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/xvfb.sh"
. "$root/tools/wine-prefix.sh"
. "$root/tools/demo-seed.sh"
demo=${LINTRA_DEMO_DIR:-$root/.demo}
mkdir -p "$demo"

# The product is the 32-bit build; where 32-bit programs cannot run (some
# sandboxes lack the 32-bit system call layer), the x86_64 build of the same
# sources stands in, in a 64-bit prefix.
arch=$("$root/tools/wine-arch.sh")
use_wine "$arch"
if [ "$arch" = win32 ]; then
  tree=$root/build/mingw exe=${LINTRA_DEMO_EXE:-$root/dist/LintraConfig.exe}
else
  tree=$root/build/mingw64
  exe=${LINTRA_DEMO_EXE:-$tree/app/LintraConfig.exe}
  echo "demo: this machine cannot run 32-bit programs, so 32-bit Wine cannot run: using a 64-bit Wine prefix and the x86_64 build $exe"
fi
# The driver file's writer comes from the Windows tree of the prefix's architecture.
image_tool=$tree/tools/lintra_make_driver_image.exe
broadcast=$tree/tools/win32/lintra_device_broadcast.exe
for program in "$exe" "$image_tool"; do
  [ -f "$program" ] || { echo "demo: $program is missing (make build-mingw build-mingw64)" >&2; exit 1; }
done

step5=${LINTRA_DEMO_STEP5:-}
if [ -n "$step5" ] && [ ! -f "$step5" ]; then echo "demo: LINTRA_DEMO_STEP5: $step5 is missing" >&2; exit 1; fi
# The tool runs through env, so that this shell never tries the locale itself.
run_tool=("$wine" "$exe")
if [ -n "${LINTRA_DEMO_LOCALE:-}" ]; then run_tool=(env "LC_ALL=$LINTRA_DEMO_LOCALE" "$wine" "$exe"); fi

plug_after=${LINTRA_DEMO_PLUG_AFTER:-}
case "$plug_after" in
  "") ;;
  *[!0-9]*) echo "demo: LINTRA_DEMO_PLUG_AFTER must be a whole number of seconds" >&2; exit 1 ;;
  *) [ -f "$broadcast" ] || { echo "demo: $broadcast is missing (make build-mingw)" >&2; exit 1; } ;;
esac

export WINEPREFIX=$demo/prefix-$arch
# A copy of the test runner's template prefix of the same architecture.
ensure_own_wine_prefix "$WINEPREFIX" "$root/build/wine-template-$arch" .ready demo || exit 1

language=${LINTRA_DEMO_LANGUAGE:-}
headless=0
if [ -z "${DISPLAY:-}" ]; then
  headless=1
  language=${language:-1033}
fi
case "$language" in
  "" | 1031 | 1033) ;;
  *) echo "demo: LINTRA_DEMO_LANGUAGE must be 1031 (German) or 1033 (English)" >&2; exit 1 ;;
esac

xvfb_pid=
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

if [ "$headless" = 1 ]; then
  start_xvfb "$demo" 1024x768x24
fi

# HARDWARE\DEVICEMAP\SERIALCOMM is volatile: it lives as long as the
# wineserver, so one stays up from the seeding to the end of the demo.
"$wineserver" -p

# A fresh, unpatched driver file and no backup copy, so that every demo shows
# the first run on a machine; the adapter, the demo's language and, without a
# window manager, frames and captions drawn by Wine.
seed_demo_machine "$wine" "$demo" "$language" "$((1 - headless))" "$image_tool" \
  "$([ -n "$plug_after" ] && echo 0 || echo 1)" "${LINTRA_DEMO_MOVED:-0}"

# The stand-in for STEP 5 runs until the wineserver goes; the tool's check
# looks for its file name.
if [ -n "$step5" ]; then
  mkdir -p "$WINEPREFIX/drive_c/lintra-demo"
  cp "$step5" "$WINEPREFIX/drive_c/lintra-demo/STEP5V7.EXE"
  "$wine" 'C:\lintra-demo\STEP5V7.EXE' &
  sleep 2
fi

# Plugs the simulated adapter in once the tool has run for $plug_after seconds.
plug_later() {
  sleep "$plug_after"
  echo "demo: plugging in the simulated adapter (COM5, COM6)"
  plug_demo_adapter "$wine" "$demo" "$broadcast"
}

# The ids of our windows: main dialog, message boxes and the language dialog
# all have a title that begins with " Velkor Lintra".
our_windows() { xdotool search --onlyvisible --name '^ Velkor Lintra' 2>/dev/null || true; }

if [ "$headless" = 0 ]; then
  echo "demo: starting $exe on $DISPLAY"
  plug_pid=
  if [ -n "$plug_after" ]; then
    plug_later &
    plug_pid=$!
  fi
  "${run_tool[@]}" || true
  # A tool closed before the adapter was plugged in needs no plugging.
  if [ -n "$plug_pid" ]; then kill "$plug_pid" 2>/dev/null || true; fi
  # A change of language ends this instance and starts a new one: wait until
  # none of the tool's windows has been open for a few seconds.
  quiet=0
  while [ "$quiet" -lt 3 ]; do
    if [ -n "$(our_windows)" ]; then quiet=0; else quiet=$((quiet + 1)); fi
    sleep 1
  done
  exit 0
fi

shot=${LINTRA_DEMO_SCREENSHOT:-$demo/screenshot.png}
"${run_tool[@]}" &
tool_pid=$!
window=
for _ in $(seq 60); do
  window=$(our_windows | head -n1)
  [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { echo "demo: the tool's window did not appear" >&2; exit 1; }
if [ -n "$plug_after" ]; then
  plug_later
  # The "no adaptor" message has the focus; once it is closed, the lists fill.
  sleep 1
  xdotool key --clearmodifiers Return 2>/dev/null || true
fi
# Give the start-up checks time to fill the lists (or to show their message).
# Then pick the next entry of COM 1, which has the focus, as a user would with
# the arrow key, so that the picture shows an adapter port being assigned;
# nothing is written, because OK is never pressed. While STEP 5 runs, the
# message that asks to end it has the focus and stays as it is.
sleep 4
report=${LINTRA_DEMO_REPORT:-0}
if [ -z "$step5" ] && [ "${LINTRA_DEMO_MOVED:-0}" != 1 ] && [ "$report" != 1 ]; then
  xdotool key --clearmodifiers Down 2>/dev/null || true
fi
if [ "${LINTRA_DEMO_SYSTEM_MENU:-0}" = 1 ]; then
  xdotool key --clearmodifiers alt+space 2>/dev/null || true
fi
if [ "$report" = 1 ]; then
  # The system menu (a click on the icon of the title bar), then its item
  # "Support report..." by its letter: P in English, B ("Support-Bericht...") in German.
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + 10)) $((Y + 10)) click 1 2>/dev/null || true
  sleep 1
  letter=p
  [ "$language" = 1031 ] && letter=b
  xdotool key --clearmodifiers "$letter" 2>/dev/null || true
  sleep 2
  # The picture is the report dialog alone: only its window counts below.
  our_windows() { xdotool search --onlyvisible --name '^ Velkor Lintra.* - Support' 2>/dev/null || true; }
  [ -n "$(our_windows)" ] || { echo "demo: the report dialog did not appear" >&2; exit 1; }
fi
sleep 1
# The picture is the rectangle round our windows: the main dialog, and a
# message over it when there is one.
left='' top='' right=0 bottom=0 dialog='' dialog_area=0
for w in $(our_windows); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  # The largest of them is the main dialog.
  if [ $((WIDTH * HEIGHT)) -gt "$dialog_area" ]; then
    dialog_area=$((WIDTH * HEIGHT)) dialog="$X $Y $WIDTH $HEIGHT"
  fi
  if [ -z "$left" ] || [ "$X" -lt "$left" ]; then left=$X; fi
  if [ -z "$top" ] || [ "$Y" -lt "$top" ]; then top=$Y; fi
  if [ $((X + WIDTH)) -gt "$right" ]; then right=$((X + WIDTH)); fi
  if [ $((Y + HEIGHT)) -gt "$bottom" ]; then bottom=$((Y + HEIGHT)); fi
done
area="$left $top $((right - left)) $((bottom - top))"
xwd -root -silent -display "$DISPLAY" >"$demo/screen.xwd"
# A message box is black in the screen's dump: each window smaller than the
# main dialog is dumped on its own and pasted at its place.
overs=()
for w in $(our_windows); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  if [ "$X $Y $WIDTH $HEIGHT" != "$dialog" ]; then
    xwd -id "$w" -silent -display "$DISPLAY" >"$demo/window-$w.xwd"
    overs+=(--over "$demo/window-$w.xwd" "$X" "$Y")
  fi
done
# The open system menu is a window without a name: pasted the same way.
if [ "${LINTRA_DEMO_SYSTEM_MENU:-0}" = 1 ]; then
  for w in $(xdotool search --onlyvisible --class '.*' 2>/dev/null); do
    [ -z "$(xdotool getwindowname "$w" 2>/dev/null)" ] || continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ $((WIDTH * HEIGHT)) -lt "$dialog_area" ]; then
      xwd -id "$w" -silent -display "$DISPLAY" >"$demo/window-$w.xwd"
      overs+=(--over "$demo/window-$w.xwd" "$X" "$Y")
    fi
  done
fi
mkdir -p "$(dirname "$shot")"
# shellcheck disable=SC2086  # the four numbers of the rectangle
python3 "$root/tools/xwd-to-png.py" "$demo/screen.xwd" "$shot" $area "${overs[@]}"
rm -f "$demo/screen.xwd" "$demo"/window-*.xwd
echo "demo: screenshot saved to $shot"
kill "$tool_pid" 2>/dev/null || true
