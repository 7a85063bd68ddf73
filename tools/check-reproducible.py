#!/usr/bin/env python3
"""Checks that the release is reproducible and is the product that the tests ran.

    tools/check-reproducible.py RESULTS_DIR

Builds the release twice with tools/release.py (--snapshot, so a working tree
with changes is checked as it is), each in a fresh directory of a different
name and depth, under a different umask, locale, time zone, user name and
SOURCE_DATE_EPOCH, one after the other, so the clock differs too. Then:

- both builds wrote the same files, byte for byte; a difference names the
  file and the first differing byte offsets (and, for the zip, the entries);
- the executable in the release is byte-identical to dist/LintraConfig.exe,
  the one that the other tests ran;
- `sha256sum -c SHA256SUMS` passes in the output;
- the zip holds one folder with the release's files, in their order, each
  entry with the same time and attributes and no extra fields, the texts in
  UTF-8 with a byte order mark and CRLF line ends;
- neither build's directory name appears in any file it wrote.

Writes the outcome as one test program's results (GoogleTest's XML format)
into RESULTS_DIR, where tools/test-summary.py counts them. Exits non-zero on
any failure and then keeps the two builds' output for a look.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from xml.sax.saxutils import escape, quoteattr

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = "reproducible_release"
SUITE = "ReproducibleRelease"
FILES = ["LintraConfig.exe", "LIESMICH.txt", "README.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt",
         "CHANGELOG.txt", "BUILDINFO.txt"]
MAX_OFFSETS = 16

# The two builds' surroundings; everything here must leave the bytes alone.
# SOURCE_DATE_EPOCH is unset in one and set in the other: Debian's linker
# would take it for the PE timestamp, so a link that inserts a time differs
# here whether it takes the clock or that variable.
SETTINGS = [
    {"umask": 0o022, "env": {"LC_ALL": "C", "LANG": "C", "TZ": "UTC0", "USER": "builder", "LOGNAME": "builder",
                             "SOURCE_DATE_EPOCH": None}},
    {"umask": 0o077, "env": {"LC_ALL": "C.UTF-8", "LANG": "C.UTF-8", "TZ": "NZST-12NZDT",
                             "USER": "another-builder", "LOGNAME": "another-builder",
                             "SOURCE_DATE_EPOCH": "1000000000"}},
]


def differing_offsets(a, b):
    """The first differing offsets, and how many bytes differ in all."""
    offsets = [i for i in range(min(len(a), len(b))) if a[i] != b[i]]
    return offsets[:MAX_OFFSETS], len(offsets) + abs(len(a) - len(b))


def describe_difference(name, a, b):
    first, count = differing_offsets(a, b)
    text = f"{name} differs: {count} byte(s)"
    if len(a) != len(b):
        text += f", sizes {len(a)} and {len(b)}"
    if first:
        text += "; first at offsets " + ", ".join(f"{o} (0x{o:x}: {a[o]:02x} != {b[o]:02x})" for o in first)
    return text


def zip_entry_differences(path_a, path_b):
    lines = []
    try:
        with zipfile.ZipFile(path_a) as za, zipfile.ZipFile(path_b) as zb:
            names_a, names_b = za.namelist(), zb.namelist()
            if names_a != names_b:
                lines.append(f"  entries differ: {names_a} != {names_b}")
            for name in sorted(set(names_a) & set(names_b)):
                ia, ib = za.getinfo(name), zb.getinfo(name)
                fields = [f for f in ("date_time", "external_attr", "create_system", "extra", "compress_type")
                          if getattr(ia, f) != getattr(ib, f)]
                if fields:
                    lines.append(f"  entry {name}: {', '.join(fields)} differ")
                da, db = za.read(name), zb.read(name)
                if da != db:
                    lines.append("  entry " + describe_difference(name, da, db))
    except zipfile.BadZipFile as error:
        lines.append(f"  cannot read the zips: {error}")
    return lines


def files_below(directory):
    found = []
    for base, _, names in os.walk(directory):
        for name in names:
            found.append(os.path.relpath(os.path.join(base, name), directory))
    return sorted(found)


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Check:
    def __init__(self):
        self.cases = []

    def case(self, name, failures):
        self.cases.append((name, failures))
        print(f"{'FAILED' if failures else 'ok    '} {SUITE}.{name}")
        for failure in failures:
            print("    " + failure.replace("\n", "\n    "))

    def write(self, results_dir):
        os.makedirs(os.path.join(results_dir, "test-results"), exist_ok=True)
        failed = sum(1 for _, f in self.cases if f)
        body = []
        for name, failures in self.cases:
            if failures:
                text = "\n".join(failures)
                body.append(f'    <testcase name="{name}" classname="{SUITE}" result="completed">'
                            f'<failure message={quoteattr(failures[0])}>{escape(text)}</failure></testcase>')
            else:
                body.append(f'    <testcase name="{name}" classname="{SUITE}" result="completed"/>')
        with open(os.path.join(results_dir, "test-results", PROGRAM + ".xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    f'<testsuites tests="{len(self.cases)}" failures="{failed}">\n'
                    f'  <testsuite name="{SUITE}" tests="{len(self.cases)}" failures="{failed}">\n'
                    + "\n".join(body) + "\n  </testsuite>\n</testsuites>\n")
        status = "fail" if failed else "run"
        with open(os.path.join(results_dir, "ctest-results.xml"), "w", encoding="utf-8") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                    f'<testsuite name="reproducibility" tests="1" failures="{1 if failed else 0}">\n'
                    f'  <testcase name="{PROGRAM}" status="{status}"/>\n</testsuite>\n')
        return failed == 0


def build(work, out, settings):
    env = dict(os.environ)
    for name, value in settings["env"].items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "release.py"), "--snapshot",
                             "--work", work, "--out", out],
                            cwd=os.path.dirname(work), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, preexec_fn=lambda: os.umask(settings["umask"]))
    return result.returncode == 0, result.stdout


def check_zip(path, folder):
    failures = []
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        expected = [folder + "/"] + [f"{folder}/{name}" for name in FILES]
        if [i.filename for i in infos] != expected:
            failures.append(f"entries {[i.filename for i in infos]}, expected {expected}")
        for info in infos:
            if info.date_time != infos[0].date_time:
                failures.append(f"{info.filename}: time {info.date_time}, the folder's {infos[0].date_time}")
            if info.extra or info.comment:
                failures.append(f"{info.filename}: extra field or comment")
            if info.create_system != 0 or info.external_attr != (0x10 if info.is_dir() else 0x20):
                failures.append(f"{info.filename}: made on system {info.create_system}, "
                                f"attributes 0x{info.external_attr:x}")
            if info.filename.endswith(".txt"):
                data = z.read(info)
                try:
                    text = data.decode("utf-8")
                except UnicodeDecodeError as error:
                    failures.append(f"{info.filename}: not UTF-8 ({error})")
                    continue
                if not text.startswith("\ufeff"):
                    failures.append(f"{info.filename}: no byte order mark")
                if text.count("\n") != text.count("\r\n") or text.count("\r") != text.count("\r\n"):
                    failures.append(f"{info.filename}: a line end that is not CRLF")
                if "@VERSION@" in text or "@DATE@" in text:
                    failures.append(f"{info.filename}: a placeholder was left")
    return failures


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    results_dir = os.path.abspath(sys.argv[1])
    os.makedirs(results_dir, exist_ok=True)
    check = Check()

    # Two fresh directories of different names and depths, one in /tmp and one
    # in the results directory.
    first = tempfile.mkdtemp(prefix="lintra-repro-")
    second = tempfile.mkdtemp(prefix="second-release-build-in-a-deeper-directory-", dir=results_dir)
    dirs = [first, os.path.join(second, "nested", "further")]
    outs = []
    built = []
    for number, (directory, settings) in enumerate(zip(dirs, SETTINGS), 1):
        os.makedirs(directory, exist_ok=True)
        out = os.path.join(directory, "out")
        if number > 1:
            time.sleep(2)  # a later clock, at the zip's two-second resolution too
        started = time.monotonic()
        ok, output = build(os.path.join(directory, "work"), out, settings)
        print(f"release build {number} in {directory}: {'done' if ok else 'FAILED'} "
              f"in {time.monotonic() - started:.0f} s")
        built.append((ok, output))
        outs.append(out)

    failures = [f"release build {n} failed:\n{output[-3000:]}" for n, (ok, output) in enumerate(built, 1) if not ok]
    if not failures:
        files = [files_below(out) for out in outs]
        if files[0] != files[1]:
            failures.append(f"the builds wrote different files: {files[0]} and {files[1]}")
        for name in sorted(set(files[0]) & set(files[1])):
            a, b = read(os.path.join(outs[0], name)), read(os.path.join(outs[1], name))
            if a != b:
                failures.append(describe_difference(name, a, b))
                if name.endswith(".zip"):
                    failures.extend(zip_entry_differences(os.path.join(outs[0], name), os.path.join(outs[1], name)))
    check.case("TwoBuildsInDifferentPlacesGiveTheSameBytes", failures)

    zips = [n for n in files_below(outs[0]) if n.endswith(".zip")] if built[0][0] else []
    folder = zips[0][:-len(".zip")] if len(zips) == 1 else None

    failures = []
    if folder is None:
        failures.append(f"no single zip in {outs[0]}")
    else:
        tested = os.path.join(ROOT, "dist", "LintraConfig.exe")
        released = os.path.join(outs[0], folder, "LintraConfig.exe")
        if not os.path.isfile(tested):
            failures.append(f"{tested} is missing (make build-mingw)")
        elif read(tested) != read(released):
            failures.append(describe_difference(f"{released} against {tested}", read(released), read(tested)))
    check.case("ReleasedExecutableIsTheTestedOne", failures)

    failures = []
    if folder is None:
        failures.append(f"no single zip in {outs[0]}")
    else:
        result = subprocess.run(["sha256sum", "-c", "SHA256SUMS"], cwd=outs[0], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        listed = result.stdout.split()
        if result.returncode != 0 or f"{folder}.zip:" not in listed or f"{folder}/LintraConfig.exe:" not in listed:
            failures.append("sha256sum -c SHA256SUMS:\n" + result.stdout)
        failures += check_zip(os.path.join(outs[0], folder + ".zip"), folder)
    check.case("ZipAndChecksumsAreAsPublished", failures)

    failures = []
    for out, directory in zip(outs, dirs):
        for name in files_below(out) if os.path.isdir(out) else []:
            data = read(os.path.join(out, name))
            contents = [(name, data)]
            if name.endswith(".zip"):
                with zipfile.ZipFile(os.path.join(out, name)) as z:
                    contents += [(f"{name}:{i.filename}", z.read(i)) for i in z.infolist()]
            for where, content in contents:
                for marker in (os.path.basename(first), os.path.basename(second)):
                    for form in (marker.encode(), marker.encode("utf-16-le")):
                        if form in content:
                            failures.append(f"{where} holds the build directory's name {marker}")
    check.case("NoBuildDirectoryInWhatWasWritten", failures)

    passed = check.write(results_dir)
    if passed:
        shutil.rmtree(first, ignore_errors=True)
        shutil.rmtree(second, ignore_errors=True)
    else:
        print(f"the two builds' output stays in {outs[0]} and {outs[1]}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
