#!/usr/bin/env bash
# Runs every test of the built trees (native, then the Windows tests under
# Wine), then the reproducibility check of the release, and ends with one
# line: N passed, N failed. Exits non-zero when any test failed or a test
# program did not report.
#
#   tools/run-tests.sh [win32|win64]
#
# win32 (where this machine runs 32-bit programs): the Windows and end-to-end
# tests run as i686 under 32-bit Wine, against the product in dist/. win64:
# they run as x86_64 under 64-bit Wine; the i686 tests were still compiled.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
arch=${1:-$(tools/wine-arch.sh)}

if [ "$arch" = win32 ]; then
  windows_tree=build/mingw32
  label="i686 under 32-bit Wine"
else
  windows_tree=build/mingw64
  label="x86_64 under 64-bit Wine"
  echo "tests: this machine cannot run 32-bit programs, so 32-bit Wine cannot run: the Windows and end-to-end tests run as x86_64 under 64-bit Wine (the i686 tests are compiled only)"
fi

status=0
for tree in build/native "$windows_tree"; do
  [ -f "$tree/CTestTestfile.cmake" ] || { echo "missing test tree $tree (run make build)"; status=1; continue; }
  rm -f "$tree"/test-results/*.xml
  echo "== tests in $tree"
  ctest --test-dir "$tree" --output-on-failure --output-junit "$root/$tree/ctest-results.xml" || status=1
done

# Two release builds in fresh directories must give the same bytes, and the
# executable in the release must be the one that the tests above ran.
echo "== reproducible release builds"
rm -f build/repro/ctest-results.xml build/repro/test-results/*.xml
python3 tools/check-reproducible.py build/repro || status=1

python3 tools/test-summary.py "build/native=native (Linux, sanitizers)" "$windows_tree=Windows and end-to-end, $label" \
  "build/repro=reproducible release builds" || status=1
exit $status
