#!/usr/bin/env python3
"""Checks that clang-format finds nothing to change in the tree's C and C++ sources.

    tools/check-format.py [TREE]

Formats every C and C++ source of the tree (TREE, by default this one) (.c, .cpp, .h; git's list of the
tracked and untracked, not ignored, files, so nothing under build/) with
clang-format 14, the version the tree's .clang-format is written for
(Debian 12's), and compares the result with the file. The fuzz corpus holds
inputs, not sources, and is left out. Prints each file that differs with its
first differing line, and `clang-format-14 -i FILE...` fixes them.

Under CTest, GTEST_OUTPUT=xml:PATH names where the outcome goes, as one test
case in GoogleTest's XML format, which tools/test-summary.py counts. Exits
non-zero when a file differs or clang-format cannot run.
"""
import os
import shutil
import subprocess
import sys
from xml.sax.saxutils import escape, quoteattr

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CLANG_FORMAT = "clang-format-14"
EXTENSIONS = (".c", ".cpp", ".h")
LEFT_OUT = ("fuzz/corpus/",)
SUITE = "SourceFormat"
CASE = "ClangFormatFindsNothingToChange"


def sources(root):
    names = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                           check=True, capture_output=True).stdout.decode().split("\0")
    return sorted(n for n in set(names)
                  if n.endswith(EXTENSIONS) and not n.startswith(LEFT_OUT) and os.path.isfile(os.path.join(root, n)))


def first_difference(original, formatted):
    a, b = original.splitlines(), formatted.splitlines()
    for number, (x, y) in enumerate(zip(a, b), 1):
        if x != y:
            return f"line {number}: {x.strip()!r}, formatted {y.strip()!r}"
    return f"line {min(len(a), len(b)) + 1}: the line count differs ({len(a)}, formatted {len(b)})"


def problems(root):
    if shutil.which(CLANG_FORMAT) is None:
        return [f"{CLANG_FORMAT} is missing (make deps installs it)"], 0
    found = []
    names = sources(root)
    for name in names:
        with open(os.path.join(root, name), encoding="utf-8", errors="surrogateescape") as f:
            original = f.read()
        result = subprocess.run([CLANG_FORMAT, "--style=file", "--assume-filename=" + name],
                                input=original.encode("utf-8", "surrogateescape"), capture_output=True, cwd=root)
        if result.returncode != 0:
            found.append(f"{name}: {CLANG_FORMAT} failed: {result.stderr.decode(errors='replace').strip()}")
            continue
        formatted = result.stdout.decode("utf-8", "surrogateescape")
        if formatted != original:
            found.append(f"{name}: {first_difference(original, formatted)}")
    return found, len(names)


def write_results(path, found):
    failure = ""
    if found:
        failure = (f"<failure message={quoteattr(f'{len(found)} file(s) not formatted')}>"
                   f"{escape(chr(10).join(found))}</failure>")
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                f'<testsuites tests="1" failures="{1 if found else 0}">\n'
                f'  <testsuite name="{SUITE}" tests="1" failures="{1 if found else 0}">\n'
                f'    <testcase name="{CASE}" classname="{SUITE}" result="completed">{failure}</testcase>\n'
                "  </testsuite>\n</testsuites>\n")


def main():
    if len(sys.argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    found, count = problems(os.path.abspath(sys.argv[1]) if len(sys.argv) == 2 else ROOT)
    output = os.environ.get("GTEST_OUTPUT", "")
    if output.startswith("xml:"):
        write_results(output[len("xml:"):], found)
    if found:
        print(f"check-format: {len(found)} file(s) differ from what {CLANG_FORMAT} makes of them:")
        for line in found:
            print("  " + line)
        print(f"check-format: {CLANG_FORMAT} -i FILE... formats them")
        return 1
    print(f"check-format: {count} files as {CLANG_FORMAT} formats them")
    return 0


if __name__ == "__main__":
    sys.exit(main())
