# Sourced by the scripts that run programs under Wine: wine-run.sh (each test
# program), demo.sh and bench-startup.sh. Every prefix they use is a copy of
# one template per architecture, made here once per machine; wineboot takes
# about ten seconds, a copy under one.
#
#   use_wine ARCH
# sets wine and wineserver to the programs for the architecture (win32:
# 32-bit Wine, win64: 64-bit Wine) and exports WINEARCH=ARCH, WINEDEBUG
# (-all unless set) and WINEDLLOVERRIDES (unless set: no Mono or Gecko
# installers, which no program here needs).
#
#   ensure_own_wine_prefix PREFIX TEMPLATE MARK WHO
# for a prefix that lives on between runs (the demo's, the benchmark's):
# unless PREFIX holds the file MARK, makes it a copy of the template prefix
# TEMPLATE, made first with $wine and $wineserver when there is none, and
# marks it with MARK as its last step. WHO begins the line that tells of it.
# Returns 1 when the template or the copy could not be made.
#
#   make_wine_prefix PREFIX WINE WINESERVER
# makes PREFIX from nothing with that Wine: wineboot -i, unmanaged windows,
# the registry written out, Wine's Marlett font; then marks it ready
# (PREFIX/.ready-3) as its last step. Every step writes to PREFIX.log. A step
# that fails names itself, the log and the log's last lines on stderr, stops
# the prefix's wineserver and makes the function return 1, leaving the
# prefix unmarked.
#
#   ensure_wine_template TEMPLATE WINE WINESERVER
# makes the template prefix TEMPLATE unless it is marked ready, under the
# lock TEMPLATE.lock, so that runs started together make it once and the
# others wait for it. A ready template is never changed again. Returns 1 when
# making it failed.
#
#   copy_wine_template TEMPLATE PREFIX
# makes PREFIX a copy of the ready template, without its ready mark; returns
# 1, naming both, when the copy fails.

# The mark of a template made in full; the number changes when the steps do,
# so that an older template is made again.
wine_prefix_ready_mark=.ready-3

use_wine() {
  local arch=$1
  if [ "$arch" = win32 ]; then
    wine=/usr/lib/wine/wine
  else
    wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
  fi
  wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
  export WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
}

ensure_own_wine_prefix() {
  local prefix=$1 template=$2 mark=$3 who=$4
  [ ! -f "$prefix/$mark" ] || return 0
  echo "$who: creating the Wine prefix $prefix"
  ensure_wine_template "$template" "$wine" "$wineserver" || return 1
  mkdir -p "$(dirname "$prefix")" || return 1
  copy_wine_template "$template" "$prefix" || return 1
  touch "$prefix/$mark"
}

# Copies Wine's Marlett font (Debian's fonts-wine) into the prefix's Windows
# font folder. Wine draws the glyphs of the caption buttons with it; Debian's
# Wine 8 does not pick its fonts up from its data directory, so without the
# copy the close button shows the letter "r".
install_wine_fonts() {
  local fonts=$1/drive_c/windows/Fonts
  mkdir -p "$fonts" && cp /usr/share/wine/fonts/marlett.ttf "$fonts"/
}

# Reports a failed step of make_wine_prefix and stops the prefix's wineserver.
wine_prefix_failed() {
  local prefix=$1 wineserver=$2 step=$3 log=$4
  {
    echo "wine-prefix: making the Wine prefix $prefix failed: $step"
    echo "wine-prefix: it is not marked ready; its log is $log; the last lines:"
    tail -n 20 "$log" 2>/dev/null | sed 's/^/  /'
  } >&2
  WINEPREFIX=$prefix "$wineserver" -k >/dev/null 2>&1 || true
  return 1
}

make_wine_prefix() {
  local prefix=$1 wine=$2 wineserver=$3
  local log=$prefix.log
  rm -rf "$prefix"
  : >"$log" || { echo "wine-prefix: cannot write the log $log" >&2; return 1; }
  WINEPREFIX=$prefix "$wine" wineboot -i >>"$log" 2>&1 ||
    { wine_prefix_failed "$prefix" "$wineserver" "$wine wineboot -i" "$log"; return 1; }
  # Unmanaged windows: without a window manager Wine otherwise waits two
  # seconds each time it hides or destroys a managed window.
  WINEPREFIX=$prefix "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$log" 2>&1 ||
    { wine_prefix_failed "$prefix" "$wineserver" "reg add of the unmanaged-window setting" "$log"; return 1; }
  WINEPREFIX=$prefix "$wineserver" -w >>"$log" 2>&1 ||
    { wine_prefix_failed "$prefix" "$wineserver" "$wineserver -w" "$log"; return 1; }
  # The wineserver writes the registry when it ends.
  [ -f "$prefix/system.reg" ] ||
    { wine_prefix_failed "$prefix" "$wineserver" "wineboot -i left no system.reg" "$log"; return 1; }
  install_wine_fonts "$prefix" >>"$log" 2>&1 ||
    { wine_prefix_failed "$prefix" "$wineserver" "copying Wine's Marlett font" "$log"; return 1; }
  touch "$prefix/$wine_prefix_ready_mark" ||
    { wine_prefix_failed "$prefix" "$wineserver" "marking it ready" "$log"; return 1; }
}

ensure_wine_template() {
  local template=$1 wine=$2 wineserver=$3
  mkdir -p "$(dirname "$template")" || return 1
  (
    flock 9 || { echo "wine-prefix: cannot lock $template.lock" >&2; exit 1; }
    [ -f "$template/$wine_prefix_ready_mark" ] || make_wine_prefix "$template" "$wine" "$wineserver"
  ) 9>"$template.lock"
}

copy_wine_template() {
  local template=$1 prefix=$2
  rm -rf "$prefix"
  if ! cp -a "$template" "$prefix"; then
    echo "wine-prefix: copying the template $template to $prefix failed" >&2
    rm -rf "$prefix"
    return 1
  fi
  rm -f "$prefix"/.ready*
}
