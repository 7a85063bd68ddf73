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
- the output is the zip, named after the file VERSION, and SHA256SUMS, and
  `sha256sum -c SHA256SUMS` passes beside the zip alone; in the unpacked
  folder `sha256sum -c SHA256SUMS.txt` passes for the executable;
- the zip holds one folder with the release's files, in their order, each
  entry with the same time and attributes and no extra fields, the texts in
  UTF-8 with a byte order mark and CRLF line ends; the HTML guides have no
  script and fetch nothing from outside, and every picture they show is a
  PNG file in the folder "pictures" beside them;
- neither build's directory name appears in any file it wrote.

Then the signing: a throw-away certificate authority and code-signing
certificate, made here with openssl and never kept, sign a third build
(--sign-pkcs12). osslsigncode verifies it against that authority (and not
against another one), with the program's name and address as its
description; its signature removed, it is the unsigned executable; the
signed executable starts under Wine and shows its main dialog (the demo's
simulated machine, tools/demo.sh); and a fourth build given that signed
executable (--signed-exe, as a maintainer signing on a hardware token or
anyone checking a signed release does) writes the same bytes as the third.

Writes the outcome as one test program's results (GoogleTest's XML format)
into RESULTS_DIR, where tools/test-summary.py counts them. Exits non-zero on
any failure and then keeps the two builds' output for a look.
"""
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from xml.sax.saxutils import escape, quoteattr

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import release  # noqa: E402  (the release's own list of its files)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAM = "reproducible_release"
SUITE = "ReproducibleRelease"
FILES = release.FOLDER_FILES
PAGES = [name for name, _, _ in release.PAGES]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
# Plain ASCII for sha256sum -c, which takes no byte order mark.
ASCII_FILES = [release.EXE_SUMS]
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

    def case(self, name, failures, skipped=None):
        self.cases.append((name, failures, skipped))
        print(f"{'FAILED' if failures else 'skip  ' if skipped else 'ok    '} {SUITE}.{name}")
        for line in failures or ([skipped] if skipped else []):
            print("    " + line.replace("\n", "\n    "))

    def write(self, results_dir):
        os.makedirs(os.path.join(results_dir, "test-results"), exist_ok=True)
        failed = sum(1 for _, f, _ in self.cases if f)
        body = []
        for name, failures, skipped in self.cases:
            if failures:
                text = "\n".join(failures)
                body.append(f'    <testcase name="{name}" classname="{SUITE}" result="completed">'
                            f'<failure message={quoteattr(failures[0])}>{escape(text)}</failure></testcase>')
            elif skipped:
                body.append(f'    <testcase name="{name}" classname="{SUITE}" result="skipped">'
                            f'<skipped message={quoteattr(skipped)}/></testcase>')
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


def build(work, out, settings, extra=()):
    env = dict(os.environ)
    for name, value in settings["env"].items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    result = subprocess.run([sys.executable, os.path.join(ROOT, "tools", "release.py"), "--snapshot",
                             "--work", work, "--out", out, *extra],
                            cwd=os.path.dirname(work), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, preexec_fn=lambda: os.umask(settings["umask"]))
    return result.returncode == 0, result.stdout


def page_problems(name, page):
    """What an HTML guide must not have: a script, anything fetched from
    outside, a picture not in the folder "pictures" beside it. Returns the
    problems and the pictures it shows, in order."""
    problems, shown = [], []
    lowered = page.lower()
    for bad in ("<script", "javascript:", "<iframe", "<object", "<embed", "<link", "@import", "url("):
        if bad in lowered:
            problems.append(f"{name} has {bad}")
    for attribute, value in re.findall(r'\b(src|href)\s*=\s*"([^"]*)"', page, re.I):
        if attribute.lower() == "src":
            if not re.fullmatch(r"pictures/[A-Za-z0-9._-]+\.png", value):
                problems.append(f"{name} shows {value}, not a PNG file in the folder pictures")
            elif value not in shown:
                shown.append(value)
        elif not value.startswith("#"):
            problems.append(f"{name} links to {value}, outside the page")
    if not shown:
        problems.append(f"{name} shows no picture")
    return problems, shown


def check_zip(path, folder):
    failures = []
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        pictures = []
        for page in PAGES:
            try:
                problems, shown = page_problems(page, z.read(f"{folder}/{page}").decode("utf-8"))
            except (KeyError, UnicodeDecodeError) as error:
                problems, shown = [f"{page}: {error}"], []
            failures += problems
            pictures += [p for p in shown if p not in pictures]
        expected = [folder + "/"] + [f"{folder}/{name}" for name in FILES]
        if pictures:
            expected += [f"{folder}/pictures/"] + [f"{folder}/{p}" for p in pictures]
        for picture in pictures:
            name = f"{folder}/{picture}"
            if name in z.namelist() and not z.read(name).startswith(PNG_SIGNATURE):
                failures.append(f"{name} is not a PNG file")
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
            if info.filename.endswith((".txt", ".html")):
                data = z.read(info)
                ascii_only = os.path.basename(info.filename) in ASCII_FILES
                try:
                    text = data.decode("ascii" if ascii_only else "utf-8")
                except UnicodeDecodeError as error:
                    failures.append(f"{info.filename}: not {'ASCII' if ascii_only else 'UTF-8'} ({error})")
                    continue
                if info.filename.endswith(".txt") and not ascii_only and not text.startswith("\ufeff"):
                    failures.append(f"{info.filename}: no byte order mark")
                if text.count("\n") != text.count("\r\n") or text.count("\r") != text.count("\r\n"):
                    failures.append(f"{info.filename}: a line end that is not CRLF")
                if "@VERSION@" in text or "@DATE@" in text or "@COMMIT@" in text:
                    failures.append(f"{info.filename}: a placeholder was left")
    return failures


def member(zip_path, name):
    with zipfile.ZipFile(zip_path) as z:
        return z.read(name)


def published_checksums(out, folder, results_dir):
    """SHA256SUMS checks beside the zip alone, and SHA256SUMS.txt in the
    unpacked folder checks the executable."""
    failures = []
    if sorted(os.listdir(out)) != sorted([folder + ".zip", "SHA256SUMS"]):
        failures.append(f"the output holds {sorted(os.listdir(out))}, not the zip and SHA256SUMS alone")
    alone = tempfile.mkdtemp(prefix="downloaded-", dir=results_dir)
    try:
        for name in (folder + ".zip", "SHA256SUMS"):
            shutil.copyfile(os.path.join(out, name), os.path.join(alone, name))
        result = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS"], cwd=alone, stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0 or result.stdout.split() != [f"{folder}.zip:", "OK"]:
            failures.append("sha256sum -c SHA256SUMS beside the zip alone:\n" + result.stdout)
        with zipfile.ZipFile(os.path.join(alone, folder + ".zip")) as z:
            z.extractall(alone)
        result = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS.txt"], cwd=os.path.join(alone, folder),
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0 or result.stdout.split() != ["LintraConfig.exe:", "OK"]:
            failures.append(f"sha256sum -c SHA256SUMS.txt in the unpacked {folder}:\n" + result.stdout)
    finally:
        shutil.rmtree(alone, ignore_errors=True)
    return failures


def run_quiet(args, **kwargs):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def make_signing_key(directory):
    """A throw-away certificate authority and a code-signing certificate
    issued by it, as a PKCS#12 file with a password file; and a second
    authority that issued nothing. Returns (p12, password file, CA, other CA)
    or raises RuntimeError with openssl's output."""
    config = os.path.join(directory, "openssl.cnf")
    with open(config, "w", encoding="ascii") as f:
        f.write("[req]\ndistinguished_name = dn\n[dn]\n"
                "[ca]\nbasicConstraints = critical, CA:true\nkeyUsage = critical, keyCertSign, cRLSign\n"
                "subjectKeyIdentifier = hash\n"
                "[leaf]\nbasicConstraints = critical, CA:false\nkeyUsage = critical, digitalSignature\n"
                "extendedKeyUsage = codeSigning\nsubjectKeyIdentifier = hash\nauthorityKeyIdentifier = keyid\n")
    path = lambda name: os.path.join(directory, name)  # noqa: E731
    password = path("password")
    with open(password, "w", encoding="ascii") as f:
        f.write("a throw-away password\n")
    steps = []
    for ca in ("ca", "other-ca"):
        steps.append(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path(ca + ".key"),
                      "-out", path(ca + ".pem"), "-days", "2", "-subj", f"/CN=Lintra Config test {ca}",
                      "-config", config, "-extensions", "ca"])
    steps += [
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("signer.key"), "-out",
         path("signer.csr"), "-subj", "/CN=Lintra Config test signer", "-config", config],
        ["openssl", "x509", "-req", "-in", path("signer.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
         "-set_serial", "1", "-out", path("signer.pem"), "-days", "2", "-extfile", config, "-extensions", "leaf"],
        ["openssl", "pkcs12", "-export", "-inkey", path("signer.key"), "-in", path("signer.pem"), "-certfile",
         path("ca.pem"), "-out", path("signer.p12"), "-passout", "file:" + password],
    ]
    for step in steps:
        result = run_quiet(step)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(step)} failed:\n{result.stdout[-2000:]}")
    return path("signer.p12"), password, path("ca.pem"), path("other-ca.pem")


def version_header_value(name):
    """A value of the product tree's generated version header."""
    header = read(os.path.join(ROOT, "build", "mingw", "generated", "LintraVersion.h")).decode()
    match = re.search(rf'#define {name} "([^"]*)"', header)
    return match.group(1) if match else None


def start_under_wine(exe, directory):
    """Starts the executable on the demo's simulated machine (tools/demo.sh,
    its own prefix and Xvfb) until its main dialog shows; '' or what failed."""
    arch = run_quiet([os.path.join(ROOT, "tools", "wine-arch.sh")]).stdout.strip()
    if arch != "win32":
        return None
    env = dict(os.environ, LINTRA_DEMO_EXE=exe, LINTRA_DEMO_DIR=os.path.join(directory, "demo"),
               LINTRA_DEMO_SCREENSHOT=os.path.join(directory, "signed-main-dialog.png"), LINTRA_DEMO_LANGUAGE="1033")
    env.pop("DISPLAY", None)
    result = run_quiet([os.path.join(ROOT, "tools", "demo.sh")], env=env)
    shot = env["LINTRA_DEMO_SCREENSHOT"]
    if result.returncode != 0 or not os.path.isfile(shot) or os.path.getsize(shot) == 0:
        return f"tools/demo.sh with the signed executable (exit code {result.returncode}):\n{result.stdout[-3000:]}"
    return ""


def check_signing(check, results_dir, folder, unsigned, unsigned_zip):
    directory = tempfile.mkdtemp(prefix="signing-", dir=results_dir)
    signed_folder = folder
    try:
        p12, password, ca, other_ca = make_signing_key(directory)
    except (RuntimeError, OSError) as error:
        for name in SIGNING_CASES:
            check.case(name, [f"no throw-away certificate: {error}"])
        return
    out = os.path.join(directory, "out")
    ok, output = build(os.path.join(directory, "work"), out, SETTINGS[0],
                       ["--sign-pkcs12", p12, "--sign-password-file", password])
    print(f"signed release build: {'done' if ok else 'FAILED'}")
    if not ok:
        for name in SIGNING_CASES:
            check.case(name, [f"the signed release build failed:\n{output[-3000:]}"])
        return
    signed_zip = os.path.join(out, signed_folder + ".zip")
    signed = os.path.join(directory, "LintraConfig-signed.exe")

    failures = []
    try:
        with open(signed, "wb") as f:
            f.write(member(signed_zip, f"{signed_folder}/LintraConfig.exe"))
        result = run_quiet(["osslsigncode", "verify", "-CAfile", ca, "-in", signed])
        for wanted in ("Signature verification: ok", "Message digest algorithm  : SHA256",
                       f"Text description: {version_header_value('LINTRA_PROGRAM_NAME')}",
                       f"URL description: {version_header_value('LINTRA_PROJECT_URL')}"):
            if result.returncode != 0 or wanted not in result.stdout:
                failures.append(f"osslsigncode verify against the test authority: no \"{wanted}\" "
                                f"(exit code {result.returncode}):\n{result.stdout[-2000:]}")
                break
        result = run_quiet(["osslsigncode", "verify", "-CAfile", other_ca, "-in", signed])
        if result.returncode == 0:
            failures.append("osslsigncode verify passes against an authority that issued nothing:\n" + result.stdout)
        stripped = os.path.join(directory, "LintraConfig-stripped.exe")
        result = run_quiet(["osslsigncode", "remove-signature", "-in", signed, "-out", stripped])
        if result.returncode != 0:
            failures.append("osslsigncode remove-signature failed:\n" + result.stdout)
        elif read(stripped) != unsigned:
            failures.append(describe_difference("the signed executable without its signature, against the unsigned",
                                                read(stripped), unsigned))
        info = member(signed_zip, f"{signed_folder}/BUILDINFO.txt").decode("utf-8-sig")
        if f"SHA-256 {hashlib.sha256(unsigned).hexdigest()}." not in info.replace("\r\n", " "):
            failures.append("BUILDINFO.txt of the signed release does not give the unsigned executable's SHA-256:\n"
                            + info)
        unsigned_info = member_or_none(unsigned_zip, f"{folder}/BUILDINFO.txt")
        if unsigned_info is None or b"LintraConfig.exe is not signed." not in unsigned_info:
            failures.append("BUILDINFO.txt of the unsigned release does not say that it is not signed")
        failures += published_checksums(out, signed_folder, directory)
    except (OSError, zipfile.BadZipFile, KeyError) as error:
        failures.append(f"reading the signed release: {error}")
    check.case(SIGNING_CASES[0], failures)

    problem = start_under_wine(signed, directory) if os.path.isfile(signed) else "no signed executable"
    if problem is None:
        check.case(SIGNING_CASES[1], [], skipped="this machine cannot run 32-bit programs, so the i686 product cannot start "
                                         "under Wine here")
    else:
        check.case(SIGNING_CASES[1], [problem] if problem else [])

    again = os.path.join(directory, "again")
    ok, output = build(os.path.join(directory, "work-again"), again, SETTINGS[1], ["--signed-exe", signed])
    failures = []
    if not ok:
        failures.append(f"the release build with --signed-exe failed:\n{output[-3000:]}")
    elif read(os.path.join(again, signed_folder + ".zip")) != read(signed_zip):
        failures.append(describe_difference("the zip built with --signed-exe, against the signed one",
                                            read(os.path.join(again, signed_folder + ".zip")), read(signed_zip)))
        failures += zip_entry_differences(os.path.join(again, signed_folder + ".zip"), signed_zip)
    check.case(SIGNING_CASES[2], failures)
    if not any(f for name, f, _ in check.cases if name in SIGNING_CASES):
        shutil.rmtree(directory, ignore_errors=True)


def member_or_none(zip_bytes, name):
    try:
        with zipfile.ZipFile(io.BytesIO(zip_bytes)) as z:
            return z.read(name)
    except (KeyError, zipfile.BadZipFile):
        return None


class Builds:
    """The two release builds: their directories, output directories and
    outcomes (ok, output), and the folder of the first one's zip."""

    def __init__(self, results_dir):
        self.results_dir = results_dir
        # Two fresh directories of different names and depths, one in /tmp and
        # one in the results directory.
        self.first = tempfile.mkdtemp(prefix="lintra-repro-")
        self.second = tempfile.mkdtemp(prefix="second-release-build-in-a-deeper-directory-", dir=results_dir)
        self.dirs = [self.first, os.path.join(self.second, "nested", "further")]
        self.outs = []
        self.built = []
        self.unsigned = None
        for number, (directory, settings) in enumerate(zip(self.dirs, SETTINGS), 1):
            os.makedirs(directory, exist_ok=True)
            out = os.path.join(directory, "out")
            if number > 1:
                time.sleep(2)  # a later clock, at the zip's two-second resolution too
            started = time.monotonic()
            ok, output = build(os.path.join(directory, "work"), out, settings)
            print(f"release build {number} in {directory}: {'done' if ok else 'FAILED'} "
                  f"in {time.monotonic() - started:.0f} s")
            self.built.append((ok, output))
            self.outs.append(out)
        zips = [n for n in files_below(self.outs[0]) if n.endswith(".zip")] if self.built[0][0] else []
        self.folder = zips[0][:-len(".zip")] if len(zips) == 1 else None

    def zip_path(self):
        return os.path.join(self.outs[0], self.folder + ".zip")


def same_bytes(builds):
    failures = [f"release build {n} failed:\n{output[-3000:]}"
                for n, (ok, output) in enumerate(builds.built, 1) if not ok]
    if failures:
        return failures
    outs = builds.outs
    files = [files_below(out) for out in outs]
    if files[0] != files[1]:
        failures.append(f"the builds wrote different files: {files[0]} and {files[1]}")
    for name in sorted(set(files[0]) & set(files[1])):
        a, b = read(os.path.join(outs[0], name)), read(os.path.join(outs[1], name))
        if a != b:
            failures.append(describe_difference(name, a, b))
            if name.endswith(".zip"):
                failures.extend(zip_entry_differences(os.path.join(outs[0], name), os.path.join(outs[1], name)))
    return failures


def released_is_tested(builds):
    if builds.folder is None:
        return [f"no single zip in {builds.outs[0]}"]
    tested = os.path.join(ROOT, "dist", "LintraConfig.exe")
    builds.unsigned = member(builds.zip_path(), f"{builds.folder}/LintraConfig.exe")
    if not os.path.isfile(tested):
        return [f"{tested} is missing (make build-mingw)"]
    if read(tested) != builds.unsigned:
        return [describe_difference(f"the released LintraConfig.exe against {tested}", builds.unsigned,
                                    read(tested))]
    return []


def zip_as_published(builds):
    folder = builds.folder
    if folder is None:
        return [f"no single zip in {builds.outs[0]}"]
    failures = []
    expected = f"LintraConfig-{read(os.path.join(ROOT, 'VERSION')).decode().strip()}"
    if folder not in (expected, expected + "-snapshot"):
        failures.append(f"the zip is named {folder}.zip; after the file VERSION it is {expected}.zip "
                        "(with -snapshot when the tree has changes)")
    failures += published_checksums(builds.outs[0], folder, builds.results_dir)
    failures += check_zip(builds.zip_path(), folder)
    return failures


def no_build_directory(builds):
    failures = []
    for out, directory in zip(builds.outs, builds.dirs):
        for name in files_below(out) if os.path.isdir(out) else []:
            data = read(os.path.join(out, name))
            contents = [(name, data)]
            if name.endswith(".zip"):
                with zipfile.ZipFile(os.path.join(out, name)) as z:
                    contents += [(f"{name}:{i.filename}", z.read(i)) for i in z.infolist()]
            for where, content in contents:
                for marker in (os.path.basename(builds.first), os.path.basename(builds.second)):
                    for form in (marker.encode(), marker.encode("utf-16-le")):
                        if form in content:
                            failures.append(f"{where} holds the build directory's name {marker}")
    return failures


# The checks of the two builds, in order: the case's name and the function
# that lists what it finds wrong. ReleasedExecutableIsTheTestedOne also
# takes the unsigned executable out of the zip, for the signing's checks.
CHECKS = [
    ("TwoBuildsInDifferentPlacesGiveTheSameBytes", same_bytes),
    ("ReleasedExecutableIsTheTestedOne", released_is_tested),
    ("ZipAndChecksumsAreAsPublished", zip_as_published),
    ("NoBuildDirectoryInWhatWasWritten", no_build_directory),
]
# The cases of check_signing, in order.
SIGNING_CASES = ("SignedReleaseVerifiesAndIsTheUnsignedOneWithoutItsSignature",
                 "SignedExecutableStartsUnderWine", "SignedExecutableGivenBackGivesTheSameRelease")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    results_dir = os.path.abspath(sys.argv[1])
    os.makedirs(results_dir, exist_ok=True)
    check = Check()
    builds = Builds(results_dir)
    for name, find_failures in CHECKS:
        check.case(name, find_failures(builds))
    if builds.folder is None:
        for name in SIGNING_CASES:
            check.case(name, ["no unsigned release to compare with"])
    else:
        check_signing(check, results_dir, builds.folder, builds.unsigned, read(builds.zip_path()))

    passed = check.write(results_dir)
    if passed:
        shutil.rmtree(builds.first, ignore_errors=True)
        shutil.rmtree(builds.second, ignore_errors=True)
    else:
        print(f"the two builds' output stays in {builds.outs[0]} and {builds.outs[1]}")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
