#!/usr/bin/env bash
# Installs the build and run tools on a Debian machine when they are missing:
# the MinGW-w64 cross compilers (i686 win32 thread model for the product, i686
# and x86_64 posix thread model for the tests, which GoogleTest needs), Wine,
# Xvfb and the X tools the demo uses, Wine's fonts, the native test
# libraries and clang-format 14 for the format check.
#
# Where this machine can run 32-bit programs (tools/wine-arch.sh), 32-bit Wine
# is installed too (the i386 architecture and wine32), so that the tests and
# the demo run the product as it ships; elsewhere 64-bit Wine stands in.
#
# The tests' signing check also needs openssl and osslsigncode.
#
# Arguments, any of:
#   release  only what `make release` needs to build the product: the i686
#            win32 thread-model cross compiler, binutils and runtime, CMake,
#            Python and git; none of the test tools (Wine, Xvfb, GoogleTest,
#            the i386 architecture).
#   signing  also osslsigncode, with which the release is signed.
#   fuzz     also clang and its libFuzzer runtime, which only the fuzz
#            targets need (make fuzz).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

release_only=0 signing=0 fuzz=0
for word in "$@"; do
  case "$word" in
    release) release_only=1 ;;
    signing) signing=1 ;;
    fuzz) fuzz=1 ;;
    *) echo "install-deps: unknown argument $word (release, signing, fuzz)" >&2; exit 2 ;;
  esac
done

need=()
have() { command -v "$1" >/dev/null 2>&1; }
pkg_ok() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# The product: i686, win32 thread model, and what the release runs.
have i686-w64-mingw32-g++-win32 || need+=(g++-mingw-w64-i686-win32 gcc-mingw-w64-i686-win32)
have i686-w64-mingw32-windres || need+=(binutils-mingw-w64-i686 mingw-w64-i686-dev)
have cmake || need+=(cmake)
have python3 || need+=(python3)
have git || need+=(git)
if [ "$signing" = 1 ]; then
  have osslsigncode || need+=(osslsigncode)
fi
if [ "$release_only" = 1 ]; then
  if [ ${#need[@]} -eq 0 ]; then exit 0; fi
  SUDO=
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  echo "installing: ${need[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
  exit 0
fi

# The tests: the posix thread-model compilers (GoogleTest needs them), the
# native compiler and libraries, Wine, Xvfb and the X tools, and the
# signing check's tools.
arch=$("$root/tools/wine-arch.sh")
have i686-w64-mingw32-g++-posix || need+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix)
have x86_64-w64-mingw32-g++-posix || need+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev)
have g++ || need+=(g++)
# The format check of make test: the clang-format that .clang-format is written for.
have clang-format-14 || need+=(clang-format-14)
have openssl || need+=(openssl)
have osslsigncode || need+=(osslsigncode)
[ -d /usr/src/googletest ] || need+=(googletest)
pkg_ok libgtest-dev || need+=(libgtest-dev)
pkg_ok libgmock-dev || need+=(libgmock-dev)
pkg_ok libbenchmark-dev || need+=(libbenchmark-dev)
have Xvfb || need+=(xvfb)
have xdotool || need+=(xdotool)
have xwd || need+=(x11-apps)
have wine || need+=(wine)
pkg_ok wine64 || need+=(wine64)
# Marlett, with which Wine draws the glyphs of the caption buttons.
pkg_ok fonts-wine || need+=(fonts-wine)

# libFuzzer's runtime comes in the compiler-rt package of clang's own version,
# so it is looked for once clang is there.
fuzz_runtime_ok() {
  local dir
  dir=$(clang++ -print-runtime-dir 2>/dev/null) && [ -f "$dir/libclang_rt.fuzzer-x86_64.a" ]
}
fuzz_runtime_package() { echo "libclang-rt-$(clang++ -dumpversion | cut -d. -f1)-dev"; }
fuzz_late=0
if [ "$fuzz" = 1 ]; then
  if ! have clang++; then
    need+=(clang)
    fuzz_late=1
  elif ! fuzz_runtime_ok; then
    need+=("$(fuzz_runtime_package)")
  fi
fi

add_i386=0
if [ "$arch" = win32 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then add_i386=1; fi
  pkg_ok wine32:i386 || need+=(wine32:i386)
fi

if [ ${#need[@]} -eq 0 ]; then
  exit 0
fi

SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if [ "$add_i386" = 1 ]; then
  echo "adding the i386 architecture for 32-bit Wine"
  $SUDO dpkg --add-architecture i386
fi
echo "installing: ${need[*]}"
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
if [ "$fuzz_late" = 1 ] && ! fuzz_runtime_ok; then
  $SUDO apt-get install -y -q --no-install-recommends "$(fuzz_runtime_package)"
fi
