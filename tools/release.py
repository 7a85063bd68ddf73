#!/usr/bin/env python3
"""Builds the release: dist/release/LintraConfig-<version>.zip and SHA256SUMS.

    tools/release.py [--snapshot] [--work DIR] [--out DIR] [--keep-work]
                     [--sign-pkcs12 FILE --sign-password-file FILE | --signed-exe FILE]

The product is built from a fresh copy of the committed tree (git archive of
HEAD) in a work directory of its own, with the product preset and nothing
else, so no earlier build and no file outside git can reach it. A tree with
uncommitted changes or untracked files is refused, unless --snapshot is given
(make release SNAPSHOT=1): then the working tree's files as they are (tracked
and untracked, less what git ignores) are copied, and the name of the zip and
its folder end in "-snapshot", so it cannot pass for the release.

The version is the file VERSION's: "1.30.2" only in a release commit,
"1.30.2-dev" between releases, and the zip and its folder are named after
it. Before it builds, the tree must keep the rules of
tools/release_records.py: VERSION and CHANGELOG agree, and a version that
RELEASES records as released is not built again from another commit.

The zip holds one folder, LintraConfig-<version>/, with the executable, the
user guides (as text, and as HTML pages made from the text by
tools/guide_html.py, with their pictures from docs/ in the folder
"pictures"), the licence, the third-party notices, the change log, the
build information and SHA256SUMS.txt, the executable's checksum. The texts
have CRLF line ends and are UTF-8 with a byte order mark, which Notepad
(from Windows XP on) reads with the umlauts intact; SHA256SUMS.txt is plain
ASCII, which `sha256sum -c` reads too. The output directory gets the zip and
SHA256SUMS, which lists the zip alone, so that `sha256sum -c SHA256SUMS`
checks it beside the zip wherever the two are downloaded.

Signing: with --sign-pkcs12 and --sign-password-file (make release
SIGN_PKCS12=... SIGN_PASSWORD_FILE=...) the executable is signed with
Authenticode (SHA-256, the program's name and the project's address as its
description) by osslsigncode before it is zipped and summed. With
--signed-exe (make release SIGNED_EXE=...) an executable signed elsewhere,
for example with a key on a hardware token, takes its place. Either way the
signed executable, its signature removed, must be byte for byte the one
just built, or the release stops: the unsigned build stays the reproducible
one, and BUILDINFO.txt says whether the executable is signed and gives the
unsigned one's SHA-256.

The same commit gives the same bytes anywhere: the executable carries no link
time (see app/CMakeLists.txt), the zip's entries have the commit's time, a
fixed order and fixed attributes, and nothing written depends on the work
directory, the user, the clock, the umask or the locale. The version comes
from the build (the project() call of CMakeLists.txt), never from here.
"""
import argparse
import datetime
import hashlib
import os
import re
import shutil
import subprocess
import sys
import zipfile
import zlib

import guide_html
import release_records

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TRIPLE = "i686-w64-mingw32"
COMPILER = TRIPLE + "-g++-win32"

# The folder's files in the zip, in this order: name in the zip, source in
# the tree (None: written here).
TEXTS = [
    ("LIESMICH.txt", "docs/guide/LIESMICH.txt"),
    ("README.txt", "docs/guide/README.txt"),
    ("LICENSE.txt", "LICENSE"),
    ("THIRD-PARTY-NOTICES.txt", None),
    ("CHANGELOG.txt", "CHANGELOG"),
    ("BUILDINFO.txt", None),
]
# The user guides as HTML pages, made from the text files above, and their
# pictures, from docs/, in the folder "pictures" beside them.
PAGES = [
    ("LIESMICH.html", "docs/guide/LIESMICH.txt", "de"),
    ("README.html", "docs/guide/README.txt", "en"),
]
PICTURES = "pictures/"
# Last in the folder, plain ASCII: the executable's checksum.
EXE_SUMS = "SHA256SUMS.txt"
# Every file of the folder, in the zip's order; the pictures follow them.
FOLDER_FILES = (["LintraConfig.exe"] + [name for name, _ in TEXTS] + [name for name, _, _ in PAGES] +
                [EXE_SUMS])


class ReleaseError(Exception):
    pass


def run(args, cwd=None, env=None, capture=True):
    result = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE if capture else None,
                            stderr=subprocess.STDOUT if capture else None, text=True)
    if result.returncode != 0:
        output = result.stdout or ""
        raise ReleaseError(f"{' '.join(args)} failed with exit code {result.returncode}\n{output[-4000:]}")
    return result.stdout or ""


def git(*args):
    return run(["git", "-C", ROOT, *args])


# ---- The source ---------------------------------------------------------

def uncommitted_changes():
    """What `git status` lists: changed, staged and untracked files."""
    return git("status", "--porcelain", "--untracked-files=all").splitlines()


def export_commit(dest):
    archive = subprocess.Popen(["git", "-C", ROOT, "archive", "--format=tar", "HEAD"], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-f", "-", "-C", dest], stdin=archive.stdout, check=True)
    if archive.wait() != 0:
        raise ReleaseError("git archive HEAD failed")


def export_working_tree(dest):
    names = git("ls-files", "-z", "--cached", "--others", "--exclude-standard").split("\0")
    for name in sorted(set(n for n in names if n)):
        src = os.path.join(ROOT, name)
        if not os.path.lexists(src):
            continue  # deleted in the working tree
        target = os.path.join(dest, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        if os.path.islink(src):
            os.symlink(os.readlink(src), target)
        else:
            shutil.copyfile(src, target)
            shutil.copymode(src, target)


# ---- The build ------------------------------------------------------------

def build_product(src):
    """The product tree's own build, as `make build-mingw` runs it: the
    executable is byte-identical to the one that the tests ran. Its link
    leaves the time out of the PE header, so neither the clock nor
    SOURCE_DATE_EPOCH reach it."""
    tree = os.path.join(src, "build", "mingw")
    run(["cmake", "--preset", "mingw"], cwd=src)
    run(["cmake", "--build", tree, "-j", os.environ.get("JOBS", "2"), "--target", "LintraConfig"], cwd=src)
    exe = os.path.join(src, "dist", "LintraConfig.exe")
    if not os.path.isfile(exe):
        raise ReleaseError(f"the build left no {exe}")
    header = read_text(os.path.join(tree, "generated", "LintraVersion.h"))
    found = {}
    for name in ("LINTRA_VERSION_TEXT", "LINTRA_PROGRAM_NAME", "LINTRA_PROJECT_URL"):
        match = re.search(rf'#define {name} "([^"]+)"', header)
        if not match:
            raise ReleaseError(f"the generated version header has no {name}")
        found[name] = match.group(1)
    return exe, found


def check_rules(src, commit):
    """The version rules of tools/release_records.py, on the tree to build."""
    try:
        version = release_records.read_version(src)
        changelog = release_records.read_file(src, "CHANGELOG")
        errors = release_records.version_errors(version, changelog)
        if os.path.exists(os.path.join(src, "RELEASES")):
            for _, listed, listed_commit, _ in release_records.read_releases(
                    release_records.read_file(src, "RELEASES")):
                if listed == version and listed_commit != commit:
                    errors.append(f"RELEASES records {version} as built from {listed_commit}; this is "
                                  f"{commit}, which would be a second executable of that version: "
                                  "set VERSION to the next number with -dev")
    except release_records.RuleError as error:
        errors = [str(error)]
    if errors:
        raise ReleaseError("the tree breaks the version rules:\n  " + "\n  ".join(errors))


# ---- Signing ------------------------------------------------------------

def osslsigncode(*args):
    if not shutil.which("osslsigncode"):
        raise ReleaseError("osslsigncode is missing (tools/install-deps.sh release signing installs it)")
    return run(["osslsigncode", *args])


def sign(exe, pkcs12, password_file, name, url, work):
    """The executable signed with the key and certificate of a PKCS#12 file:
    Authenticode, SHA-256, described by the program's name and address."""
    for path in (pkcs12, password_file):
        if not os.path.isfile(path):
            raise ReleaseError(f"{path} is missing")
    signed = os.path.join(work, "LintraConfig-signed.exe")
    osslsigncode("sign", "-pkcs12", pkcs12, "-readpass", password_file, "-h", "sha256", "-n", name, "-i", url,
                 "-in", exe, "-out", signed)
    return signed


def unsigned_bytes(signed, work):
    """The executable with its Authenticode signature removed."""
    stripped = os.path.join(work, "LintraConfig-stripped.exe")
    if os.path.exists(stripped):
        os.remove(stripped)
    osslsigncode("remove-signature", "-in", signed, "-out", stripped)
    with open(stripped, "rb") as f:
        return f.read()


def signed_executable(exe, signed, work):
    """The signed executable's bytes, once its signature removed gives the
    bytes just built."""
    with open(exe, "rb") as f:
        built = f.read()
    with open(signed, "rb") as f:
        data = f.read()
    if data == built:
        raise ReleaseError(f"{signed} carries no signature: it is the unsigned build")
    if unsigned_bytes(signed, work) != built:
        raise ReleaseError(f"{signed}, its signature removed, is not the executable built from this commit: "
                           "it was signed from another build")
    return data


# ---- The texts ----------------------------------------------------------

def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def for_notepad(text):
    """CRLF line ends, UTF-8 with a byte order mark."""
    lines = text.replace("\r\n", "\n").replace("\r", "\n").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return "\ufeff".encode("utf-8") + "".join(line + "\r\n" for line in lines).encode("utf-8")


def owning_package(path):
    """The Debian package that installed a file, as dpkg names it."""
    real = os.path.realpath(path)
    out = subprocess.run(["dpkg-query", "-S", real], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    if out.returncode != 0 or ":" not in out.stdout:
        raise ReleaseError(f"no installed package holds {real}")
    return out.stdout.split(":", 1)[0].split(",")[0].strip()


def package_version(package):
    return run(["dpkg-query", "-W", "-f=${Version}", package]).strip()


def compiler_file(name):
    return run([COMPILER, f"-print-file-name={name}"]).strip()


def toolchain():
    """The packages that built the executable, by what each did, sorted."""
    probes = [
        ("C++ compiler", shutil.which(COMPILER)),
        ("linker, resource compiler", shutil.which(TRIPLE + "-ld")),
        ("libstdc++ (linked in)", compiler_file("libstdc++.a")),
        ("libgcc (linked in)", compiler_file("libgcc.a")),
        ("MinGW-w64 C runtime (linked in)", compiler_file("libmingwex.a")),
        ("Windows headers", os.path.join("/usr/share/mingw-w64/include", "windows.h")),
        ("build system", shutil.which("cmake")),
    ]
    packages = {}
    for role, path in probes:
        if not path:
            raise ReleaseError(f"no file found for the {role}")
        packages.setdefault(owning_package(path), []).append(role)
    return sorted((pkg, package_version(pkg), roles) for pkg, roles in packages.items())


def copyright_file(package):
    path = f"/usr/share/doc/{package}/copyright"
    if not os.path.isfile(path):
        raise ReleaseError(f"the package {package} has no {path}")
    return path, read_text(path)


def between(text, first, last, path):
    """The lines from the one that starts with `first` through the one that
    ends with `last`."""
    lines = text.split("\n")
    start = next((i for i, l in enumerate(lines) if l.startswith(first)), None)
    end = next((i for i, l in enumerate(lines) if start is not None and i >= start and l.rstrip().endswith(last)),
               None)
    if start is None or end is None:
        raise ReleaseError(f"{path} no longer holds the passage from {first!r} to {last!r}")
    return "\n".join(lines[start:end + 1])


def gcc_notice(package):
    path, text = copyright_file(package)
    terms = between(text, "GCC is Copyright (C)", "- libvtv", path)
    exception = between(text, "GCC RUNTIME LIBRARY EXCEPTION", "requirements of the license of GCC.", path)
    return path, terms + "\n\n\n" + exception


def crt_notice(package):
    """The paragraphs of the machine-readable copyright file that cover the
    C runtime (mingw-w64-crt/, less the profiling code, which only -pg
    links), the paragraph for all files, and the licence texts they name."""
    path, text = copyright_file(package)
    paragraphs = [p for p in re.split(r"\n[ \t]*\n", text) if p.strip()]

    def field(paragraph, name):
        match = re.search(rf"^{name}:(.*(?:\n[ \t].*)*)", paragraph, re.M)
        return match.group(1) if match else None

    chosen, named = [], set()
    for paragraph in paragraphs:
        files = field(paragraph, "Files")
        if files is None:
            continue
        patterns = files.split()
        if "*" in patterns or any(p.startswith("mingw-w64-crt/") and not p.startswith("mingw-w64-crt/profile/")
                                  for p in patterns):
            chosen.append(paragraph)
            licence = field(paragraph, "License").split("\n")
            if len(licence) == 1:  # only the name: the text stands in a paragraph of its own
                named.update(n.strip() for n in re.split(r"\band\b|\bor\b", licence[0]))
    texts = [p for p in paragraphs
             if field(p, "Files") is None and field(p, "License") is not None
             and field(p, "License").split("\n")[0].strip() in named]
    header = paragraphs[0] if field(paragraphs[0], "Format") is not None else ""
    if not chosen:
        raise ReleaseError(f"{path} names no file of the C runtime")
    return path, "\n\n".join(([header] if header else []) + chosen + texts)


def third_party_notices(tools):
    versions = {pkg: version for pkg, version, _ in tools}
    gcc_package = owning_package(compiler_file("libstdc++.a"))
    crt_package = owning_package(compiler_file("libmingwex.a"))
    gcc_path, gcc_text = gcc_notice(gcc_package)
    crt_path, crt_text = crt_notice(crt_package)
    rule = "=" * 76
    return f"""Third-party notices for LintraConfig.exe

LintraConfig.exe is linked statically: parts of the run-time libraries of
its compiler are inside the program. They are:

1. libstdc++, libgcc and libgcc_eh of GCC, under the GNU General Public
   License version 3 with the GCC Runtime Library Exception, version 3.1.
   The exception allows the program to be distributed under its own licence
   (see LICENSE.txt). Its text and the copyright statement follow.

2. The MinGW-w64 C runtime (start-up code, the mingwex library with, among
   others, David M. Gay's gdtoa for converting numbers, and the import
   libraries of the Windows system DLLs), under the licences below.

The texts are copied from the copyright files of the Debian packages that
built this release:
  {gcc_path} ({gcc_package} {versions.get(gcc_package, package_version(gcc_package))})
  {crt_path} ({crt_package} {versions.get(crt_package, package_version(crt_package))})


{rule}
1. GCC run-time libraries: libstdc++, libgcc, libgcc_eh
{rule}

{gcc_text}

The GNU General Public License version 3: https://www.gnu.org/licenses/gpl-3.0.html


{rule}
2. MinGW-w64 C runtime
{rule}

{crt_text}
"""


def system_name():
    """The distribution, as /etc/os-release names it."""
    try:
        text = read_text("/etc/os-release")
    except OSError:
        return "Linux"
    match = re.search(r'^PRETTY_NAME="?([^"\n]*)"?$', text, re.M)
    return match.group(1) if match else "Linux"


def build_info(version, commit, epoch, dirty, tools, unsigned_sha256):
    when = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")
    lines = [
        f"Lintra Config {version}",
        "",
        f"Source: git commit {commit}, committed {when}.",
    ]
    if dirty:
        lines += ["SNAPSHOT: built from a working tree with changes that this commit does",
                  "not hold; it cannot be rebuilt from the commit alone."]
    if version.endswith("-dev"):
        lines += ["A development build between releases, not a release."]
    if unsigned_sha256:
        lines += ["",
                  "LintraConfig.exe is signed (Authenticode, SHA-256). Its signature removed",
                  "(osslsigncode remove-signature), it is the unsigned build of this commit,",
                  f"SHA-256 {unsigned_sha256}."]
    else:
        lines += ["", "LintraConfig.exe is not signed."]
    lines += [
        "",
        f"Built on {system_name()} by `make release` (tools/release.py), the",
        "product alone with the CMake preset \"mingw\": i686, Release, statically",
        "linked, stripped, no link time in the PE header (its TimeDateStamp is 0).",
        "",
        "Toolchain (Debian packages):",
    ]
    width = max(len(pkg) for pkg, _, _ in tools)
    for pkg, pkg_version, roles in tools:
        lines.append(f"  {pkg.ljust(width)}  {pkg_version}  ({', '.join(roles)})")
    lines += [
        "",
        "Zip written by Python's zipfile module (deflate, level 9) with zlib "
        f"{zlib.ZLIB_RUNTIME_VERSION};",
        "every entry has the commit's time and the same attributes.",
        "",
        "To check the bytes: check out this commit (git checkout <commit>), build it",
        "with the same package versions (`make release`, see README.md) and compare",
        "with SHA256SUMS, or with the zip's SHA-256 in the file RELEASES of the",
        "repository. A signed release compares after `make release SIGNED_EXE=` with",
        "its LintraConfig.exe, which must be the rebuilt one once unsigned.",
    ]
    return "\n".join(lines) + "\n"


# ---- The zip and the checksums ------------------------------------------

def zip_time(epoch):
    stamp = datetime.datetime.fromtimestamp(max(epoch, 315532800), datetime.timezone.utc)  # not before 1980
    return stamp.timetuple()[:6]


def write_zip(path, folder, members, epoch):
    """members: (name, bytes) in order, (name ending in "/", None) for a
    folder. Every entry has the same time, made on MS-DOS, with only the
    directory or archive attribute; no extra fields."""
    when = zip_time(epoch)

    def entry(name, is_dir):
        info = zipfile.ZipInfo(name, date_time=when)
        info.create_system = 0
        info.external_attr = 0x10 if is_dir else 0x20
        info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
        return info

    part = path + ".part"
    with zipfile.ZipFile(part, "w", compresslevel=9) as z:
        z.writestr(entry(folder + "/", True), b"")
        for name, data in members:
            z.writestr(entry(f"{folder}/{name}", data is None), data if data is not None else b"")
    os.replace(part, path)


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# ---- Putting it together ------------------------------------------------

def release(snapshot, work, out, keep_work, signing):
    changes = uncommitted_changes()
    if changes and not snapshot:
        listed = "\n  ".join(changes[:20])
        raise ReleaseError("the tree has uncommitted changes or untracked files:\n  " + listed +
                           "\ncommit them (a release is built from a commit), or build a snapshot: make release SNAPSHOT=1")
    commit = git("rev-parse", "HEAD").strip()
    epoch = int(git("log", "-1", "--format=%ct", "HEAD").strip())

    if os.path.exists(work):
        shutil.rmtree(work)
    src = os.path.join(work, "src")
    os.makedirs(src)
    if changes:
        export_working_tree(src)
    else:
        export_commit(src)
    check_rules(src, commit)
    print(f"release: building the product from {'the working tree' if changes else 'commit ' + commit}")
    exe, facts = build_product(src)
    version = facts["LINTRA_VERSION_TEXT"]

    unsigned_sha256 = None
    if signing.get("pkcs12"):
        signed = sign(exe, signing["pkcs12"], signing["password_file"], facts["LINTRA_PROGRAM_NAME"],
                      facts["LINTRA_PROJECT_URL"], work)
    else:
        signed = signing.get("signed_exe")
    if signed:
        product = signed_executable(exe, signed, work)
        unsigned_sha256 = sha256(exe)
        print(f"release: LintraConfig.exe is signed; unsigned, it is the build, SHA-256 {unsigned_sha256}")
    else:
        with open(exe, "rb") as f:
            product = f.read()

    folder = f"LintraConfig-{version}" + ("-snapshot" if changes else "")
    tools = toolchain()
    generated = {
        "THIRD-PARTY-NOTICES.txt": third_party_notices(tools),
        "BUILDINFO.txt": build_info(version, commit, epoch, bool(changes), tools, unsigned_sha256),
    }
    date = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc).strftime("%Y-%m-%d")
    members = [("LintraConfig.exe", product)]
    filled = {}
    for name, source in TEXTS:
        text = generated[name] if source is None else read_text(os.path.join(src, source))
        text = text.replace("@VERSION@", version).replace("@DATE@", date).replace("@COMMIT@", commit)
        filled[source] = text
        members.append((name, for_notepad(text)))
    pictures = []
    for name, source, language in PAGES:
        page = guide_html.render(filled[source], language)
        members.append((name, page.replace("\n", "\r\n").encode("utf-8")))
        pictures += [p for p in guide_html.pictures(filled[source]) if p not in pictures]
    # As sha256sum writes it, with CRLF for Notepad, which sha256sum -c reads too.
    members.append((EXE_SUMS, f"{hashlib.sha256(product).hexdigest()}  LintraConfig.exe\r\n".encode("ascii")))
    # The pages' pictures last, in the order in which the guides show them.
    if pictures:
        members.append((PICTURES, None))
    for picture in pictures:
        path = os.path.join(src, "docs", picture[len(PICTURES):])
        if not picture.startswith(PICTURES) or not os.path.isfile(path):
            raise ReleaseError(f"a user guide shows {picture}, but there is no docs/{picture[len(PICTURES):]}")
        with open(path, "rb") as f:
            members.append((picture, f.read()))

    # Earlier releases' files go; anything else in the directory stays.
    os.makedirs(out, exist_ok=True)
    for stale in os.listdir(out):
        if stale == "SHA256SUMS" or stale.startswith("LintraConfig-"):
            target = os.path.join(out, stale)
            shutil.rmtree(target) if os.path.isdir(target) and not os.path.islink(target) else os.remove(target)
    zip_name = folder + ".zip"
    write_zip(os.path.join(out, zip_name), folder, members, epoch)
    with open(os.path.join(out, "SHA256SUMS"), "w", encoding="ascii", newline="\n") as f:
        f.write(f"{sha256(os.path.join(out, zip_name))}  {zip_name}\n")
    if not keep_work:
        shutil.rmtree(work)
    print(f"release: {os.path.join(out, zip_name)}")
    print(f"release: {os.path.join(out, 'SHA256SUMS')}")
    with open(os.path.join(out, "SHA256SUMS"), encoding="ascii") as f:
        sys.stdout.write(f.read())


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--snapshot", action="store_true",
                        help="build a tree with uncommitted changes too (the names end in -snapshot)")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "release"),
                        help="work directory, emptied first (default build/release)")
    parser.add_argument("--out", default=os.path.join(ROOT, "dist", "release"),
                        help="output directory; earlier releases in it are removed (default dist/release)")
    parser.add_argument("--keep-work", action="store_true", help="leave the work directory in place")
    parser.add_argument("--sign-pkcs12", help="sign with the key and certificate (chain) of this PKCS#12 file")
    parser.add_argument("--sign-password-file", help="the PKCS#12 file's password, the first line of this file")
    parser.add_argument("--signed-exe", help="ship this signed executable, signed elsewhere from this build")
    args = parser.parse_args()
    if bool(args.sign_pkcs12) != bool(args.sign_password_file):
        parser.error("--sign-pkcs12 and --sign-password-file go together")
    if args.sign_pkcs12 and args.signed_exe:
        parser.error("--sign-pkcs12 and --signed-exe exclude each other")
    signing = {"pkcs12": args.sign_pkcs12 and os.path.abspath(args.sign_pkcs12),
               "password_file": args.sign_password_file and os.path.abspath(args.sign_password_file),
               "signed_exe": args.signed_exe and os.path.abspath(args.signed_exe)}
    try:
        release(args.snapshot, os.path.abspath(args.work), os.path.abspath(args.out), args.keep_work, signing)
    except (ReleaseError, subprocess.CalledProcessError, OSError) as error:
        print(f"release: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
