# Sourced by the scripts that make Wine prefixes.
#
#   install_wine_fonts PREFIX
# copies Wine's Marlett font (Debian's fonts-wine) into the prefix's Windows
# font folder, unless it is there already. Wine draws the glyphs of the
# caption buttons with it; Debian's Wine 8 does not pick its fonts up from its
# data directory, so without the copy the close button shows the letter "r".
install_wine_fonts() {
  local fonts=$1/drive_c/windows/Fonts
  mkdir -p "$fonts"
  [ -f "$fonts/marlett.ttf" ] || cp /usr/share/wine/fonts/marlett.ttf "$fonts"/
}
