#!/usr/bin/env bash
# Runs one Windows program under Wine in a throw-away prefix and passes its
# exit code on. The prefix is a copy of a template made once per machine
# (wineboot takes about ten seconds, a copy under one), so every run starts
# from the same clean registry and file system and never touches a user's.
#
#   tools/wine-run.sh [--arch=win32|win64] program.exe [arguments...]
#
# --arch=win32 runs a 32-bit program under 32-bit Wine in a 32-bit prefix (the
# product's architecture); --arch=win64, the default, a 64-bit program under
# 64-bit Wine.
#
# Environment: LINTRA_WINE_TEMPLATE (template prefix, default
# build/wine-template-<arch>),
# LINTRA_KEEP_PREFIX=1 keeps the run's prefix and prints where it is,
# LINTRA_WINE_STDERR_COPY=file also copies the program's standard error, which
# the programs it starts share, into file (Wine's trace lines go only there),
# so that a test can read what Wine traced for a program it started.
# Without DISPLAY an Xvfb server is started for the run and stopped after it.
# A GTEST_OUTPUT=xml:/unix/path is handed to the program as a Z: path.
set -u

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/xvfb.sh"
. "$root/tools/wine-fonts.sh"
arch=win64
case "${1:-}" in
  --arch=win32 | --arch=win64) arch=${1#--arch=}; shift ;;
  --arch=*) echo "wine-run: unknown architecture ${1#--arch=}" >&2; exit 2 ;;
esac
template=${LINTRA_WINE_TEMPLATE:-$root/build/wine-template-$arch}
if [ "$arch" = win32 ]; then
  wine=/usr/lib/wine/wine
else
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
fi
[ -x "$wine" ] || { echo "wine-run: $wine is missing (make deps)" >&2; exit 2; }
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)

export WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
# No Mono or Gecko installers: the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}

mkdir -p "$(dirname "$template")"
(
  flock 9
  if [ ! -f "$template/.ready-3" ]; then
    rm -rf "$template"
    WINEPREFIX=$template "$wine" wineboot -i >/dev/null 2>&1
    # Unmanaged windows: without a window manager Wine otherwise waits two
    # seconds each time it hides or destroys a managed window.
    WINEPREFIX=$template "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    WINEPREFIX=$template "$wineserver" -w
    install_wine_fonts "$template"
    touch "$template/.ready-3"
  fi
) 9>"$template.lock"

work=$(mktemp -d "${TMPDIR:-/tmp}/lintra-wine.XXXXXX")
cp -a "$template" "$work/prefix"
rm -f "$work/prefix"/.ready*
export WINEPREFIX=$work/prefix

xvfb_pid=
if [ -z "${DISPLAY:-}" ]; then
  start_xvfb "$work" 1280x1024x24
fi

case "${GTEST_OUTPUT:-}" in
  xml:/*) export GTEST_OUTPUT="xml:Z:$(echo "${GTEST_OUTPUT#xml:}" | tr / '\\')" ;;
esac

if [ -n "${LINTRA_WINE_STDERR_COPY:-}" ]; then
  : >"$LINTRA_WINE_STDERR_COPY"
  "$wine" "$@" 2> >(tee -a "$LINTRA_WINE_STDERR_COPY" | grep -av --line-buffered ':trace:' >&2)
  rc=$?
else
  "$wine" "$@"
  rc=$?
fi

"$wineserver" -k 2>/dev/null
"$wineserver" -w 2>/dev/null
[ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
if [ "${LINTRA_KEEP_PREFIX:-0}" = 1 ]; then
  echo "wine-run: prefix kept at $work/prefix" >&2
else
  rm -rf "$work"
fi
exit $rc
