#!/usr/bin/env bash
# Prints the Wine architecture that this machine runs the Windows programs
# in: "win32" when it can execute 32-bit Linux programs (which 32-bit Wine
# is), else "win64". Some machines, sandboxes among them, lack the kernel's
# 32-bit system call layer; there only 64-bit Wine runs.
#
# The check runs a 32-bit ELF program of its own, 96 bytes that exit with
# code 42 through the 32-bit system call gate, so it needs no 32-bit library
# and answers the same before and after wine32 is installed.
#
# LINTRA_WINE_ARCH=win32|win64 overrides the answer (for trying the fallback).
set -u
case "${LINTRA_WINE_ARCH:-}" in
  win32 | win64) echo "$LINTRA_WINE_ARCH"; exit 0 ;;
  "") ;;
  *) echo "wine-arch: LINTRA_WINE_ARCH must be win32 or win64" >&2; exit 2 ;;
esac

probe=$(mktemp "${TMPDIR:-/tmp}/lintra-elf32.XXXXXX") || { echo win64; exit 0; }
# ELF header (52 bytes), one loadable segment (32 bytes), then
# mov eax,1; mov ebx,42; int 0x80.
printf '%b' \
  '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
  '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
  '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00' \
  '\x00\x00\x00\x00' \
  '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
  '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
  '\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80' >"$probe"
chmod +x "$probe"
"$probe" 2>/dev/null
rc=$?
rm -f "$probe"
if [ "$rc" -eq 42 ]; then echo win32; else echo win64; fi
