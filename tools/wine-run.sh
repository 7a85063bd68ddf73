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
# LINTRA_WINE_LOCALE=ru_RU.UTF-8 (for example) runs the program, the
# wineserver it starts and the programs it starts in that unix locale: Wine
# takes the ANSI code page from the locale of its processes (ru_RU gives
# 1251, ja_JP 932), not from the registry alone, and needs no generated
# locale for it.
# Without DISPLAY an Xvfb server is started for the run and stopped after it.
# A GTEST_OUTPUT=xml:/unix/path is handed to the program as a Z: path.
#
# The template is made by tools/wine-prefix.sh and marked ready only when it
# was made in full; a failed step names itself and ends the run with exit
# code 2. Interrupted or ended, the run stops its program, its wineserver and
# its Xvfb and removes its prefix.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/xvfb.sh"
. "$root/tools/wine-prefix.sh"
arch=win64
case "${1:-}" in
  --arch=win32 | --arch=win64) arch=${1#--arch=}; shift ;;
  --arch=*) echo "wine-run: unknown architecture ${1#--arch=}" >&2; exit 2 ;;
esac
[ $# -gt 0 ] || { echo "wine-run: no program given" >&2; exit 2; }
template=${LINTRA_WINE_TEMPLATE:-$root/build/wine-template-$arch}
use_wine "$arch"
[ -x "$wine" ] || { echo "wine-run: $wine is missing (make deps)" >&2; exit 2; }

# One run makes the template; the others wait for it. A ready template is
# never changed again, so the runs copy it without the lock.
ensure_wine_template "$template" "$wine" "$wineserver" || exit 2

work='' xvfb_pid='' program_pid=''
cleanup() {
  local rc=$?
  set +e
  if [ -n "$program_pid" ]; then kill "$program_pid" 2>/dev/null || true; fi
  if [ -d "$work/prefix" ]; then
    "$wineserver" -k 2>/dev/null || true
    "$wineserver" -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [ -z "$work" ]; then
    :
  elif [ "${LINTRA_KEEP_PREFIX:-0}" = 1 ]; then
    echo "wine-run: prefix kept at $work/prefix" >&2
  else
    rm -rf "$work"
  fi
  exit "$rc"
}
# The exit code stays the one the run ends with; a signal ends it as the
# shell would (128 + the signal's number), after the cleanup.
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

work=$(mktemp -d "${TMPDIR:-/tmp}/lintra-wine.XXXXXX")
copy_wine_template "$template" "$work/prefix" || exit 2
export WINEPREFIX=$work/prefix

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb "$work" 1280x1024x24
fi

case "${GTEST_OUTPUT:-}" in
  xml:/*)
    GTEST_OUTPUT="xml:Z:$(echo "${GTEST_OUTPUT#xml:}" | tr / '\\')"
    export GTEST_OUTPUT
    ;;
esac

# Through env, so that this shell never tries the locale itself.
run=("$wine")
if [ -n "${LINTRA_WINE_LOCALE:-}" ]; then run=(env "LC_ALL=$LINTRA_WINE_LOCALE" "$wine"); fi

# In the background, so that a signal reaches the trap at once and not when
# the program ends; standard input stays the caller's.
if [ -n "${LINTRA_WINE_STDERR_COPY:-}" ]; then
  : >"$LINTRA_WINE_STDERR_COPY"
  "${run[@]}" "$@" <&0 2> >(tee -a "$LINTRA_WINE_STDERR_COPY" | grep -av --line-buffered ':trace:' >&2) &
else
  "${run[@]}" "$@" <&0 &
fi
program_pid=$!
rc=0
wait "$program_pid" || rc=$?
program_pid=
exit "$rc"
