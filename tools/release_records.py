#!/usr/bin/env python3
"""The rules that keep a version to one executable, and their check.

    tools/release_records.py check-version [--root DIR]
    tools/release_records.py check-releases [--root DIR]

The version is the one line of the file VERSION: a release number such as
1.30.2 only in a release commit, and between releases the next number with
a development mark, such as 1.30.3-dev.

check-version: VERSION and CHANGELOG agree. On a -dev version the top
section of CHANGELOG is "Unreleased" and every release below it is older
than that version; on a release number the top section is that version with
its date, "1.30.2 (2026-12-14)", and there is no "Unreleased" section.

check-releases: RELEASES lists each release, one a line: version, the full
commit it was built from, the SHA-256 of its zip; oldest first, "#" starts a
comment. Each line is well formed and its version has a CHANGELOG section;
a version in RELEASES is no longer the tree's own (the commit that records
a release also moves VERSION on to the next -dev); and in a git checkout
each commit exists, lies in the history of HEAD and carries that version.
A tree that is no git checkout (a source archive) cannot show the commits:
that part is skipped, with exit code 77 and a line that says so. A checkout
whose history is cut short (a shallow clone) or where git does not run
fails.

Exit codes: 0 agreed, 1 a rule is broken (each broken rule is printed), 77
the commits were not checked because the tree is no git checkout, 2 usage.
tools/release.py uses the same rules before it builds.
"""
import argparse
import datetime
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIPPED = 77

VERSION_FORMAT = re.compile(r"^(\d+)\.(\d+)\.(\d+)(-dev)?$")
RELEASE_HEADING = re.compile(r"^(\d+\.\d+\.\d+) \((\d{4}-\d{2}-\d{2})\)$")
UNRELEASED = "Unreleased"


class RuleError(Exception):
    pass


def numbers(version):
    """The three numbers of a version, for ordering."""
    match = VERSION_FORMAT.match(version)
    return tuple(int(n) for n in match.group(1, 2, 3))


def read_version(root):
    path = os.path.join(root, "VERSION")
    try:
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
    except OSError as error:
        raise RuleError(f"VERSION cannot be read: {error}")
    if len(lines) != 1 or not VERSION_FORMAT.match(lines[0]):
        raise RuleError(f"VERSION must hold one line, a release number such as 1.30.2 or, between releases, "
                        f"the next one with -dev such as 1.30.3-dev; it holds {lines!r}")
    return lines[0]


def changelog_sections(text):
    """The section headings of CHANGELOG, in order: each line followed by a
    line of dashes."""
    lines = text.replace("\r\n", "\n").split("\n")
    return [lines[i].strip() for i in range(len(lines) - 1)
            if lines[i].strip() and re.fullmatch(r"-{3,}", lines[i + 1].strip())]


def changelog_releases(headings):
    """version -> date of every release section; RuleError for a heading
    that is neither a release nor "Unreleased"."""
    releases = {}
    for heading in headings:
        if heading == UNRELEASED:
            continue
        match = RELEASE_HEADING.match(heading)
        if not match:
            raise RuleError(f"CHANGELOG: the section \"{heading}\" is headed neither \"{UNRELEASED}\" nor "
                            "\"<version> (<yyyy-mm-dd>)\"")
        version, date = match.groups()
        try:
            datetime.date.fromisoformat(date)
        except ValueError:
            raise RuleError(f"CHANGELOG: the section \"{heading}\" has no valid date")
        if version in releases:
            raise RuleError(f"CHANGELOG: two sections for {version}")
        releases[version] = date
    return releases


def version_errors(version, changelog):
    """What is wrong between the version and the change log, as sentences."""
    try:
        headings = changelog_sections(changelog)
        releases = changelog_releases(headings)
    except RuleError as error:
        return [str(error)]
    if not headings:
        return ["CHANGELOG has no section (a heading line with a line of dashes below it)"]
    errors = []
    order = [numbers(v) for v in (RELEASE_HEADING.match(h).group(1) for h in headings if h != UNRELEASED)]
    if order != sorted(order, reverse=True):
        errors.append("CHANGELOG: the releases are not in order, newest first")
    top = headings[0]
    if version.endswith("-dev"):
        number = version[:-len("-dev")]
        if top != UNRELEASED:
            errors.append(f"VERSION says {version}, a build between releases, so the top section of CHANGELOG must "
                          f"be \"{UNRELEASED}\"; it is \"{top}\". After a release, start the next version: VERSION "
                          f"the next number with -dev, and an empty \"{UNRELEASED}\" section at the top of CHANGELOG")
        newer = [v for v in releases if numbers(v) >= numbers(number)]
        if newer:
            errors.append(f"VERSION says {version}, but CHANGELOG has a release {', '.join(sorted(newer))} that is "
                          f"not older: the next version must be above the last release")
    else:
        if UNRELEASED in headings:
            errors.append(f"VERSION says {version}, a release, so CHANGELOG may have no \"{UNRELEASED}\" section: "
                          f"head it \"{version} (<yyyy-mm-dd>)\"")
        elif top != f"{version} ({releases.get(version, '')})" or version not in releases:
            errors.append(f"VERSION says {version}, a release, so the top section of CHANGELOG must be "
                          f"\"{version} (<yyyy-mm-dd>)\"; it is \"{top}\"")
    if UNRELEASED in headings[1:]:
        errors.append(f"CHANGELOG: \"{UNRELEASED}\" may only be the top section")
    return errors


def read_releases(text):
    """[(line number, version, commit, sha256)] of RELEASES; RuleError for a
    line that is not one."""
    records = []
    for number, line in enumerate(text.splitlines(), 1):
        content = line.split("#", 1)[0].strip()
        if not content:
            continue
        fields = content.split()
        if (len(fields) != 3 or not VERSION_FORMAT.match(fields[0]) or fields[0].endswith("-dev")
                or not re.fullmatch(r"[0-9a-f]{40}", fields[1]) or not re.fullmatch(r"[0-9a-f]{64}", fields[2])):
            raise RuleError(f"RELEASES line {number}: \"{line}\" is not \"<version> <commit, 40 hex digits> "
                            f"<SHA-256 of the zip, 64 hex digits>\"")
        records.append((number, fields[0], fields[1], fields[2]))
    return records


def git(root, *args):
    return subprocess.run(["git", "-C", root, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def version_at(root, commit):
    """The version that a commit builds: its VERSION file, or before there was
    one, the project() call of its CMakeLists.txt."""
    shown = git(root, "show", f"{commit}:VERSION")
    if shown.returncode == 0:
        return shown.stdout.strip()
    shown = git(root, "show", f"{commit}:CMakeLists.txt")
    match = re.search(r"^project\(\w+ VERSION (\d+\.\d+\.\d+)", shown.stdout, re.M) if shown.returncode == 0 else None
    return match.group(1) if match else None


def is_checkout(root):
    """Whether root is the top of a git checkout (a worktree's .git is a file)."""
    return os.path.exists(os.path.join(root, ".git"))


def commit_errors(root, records):
    """What is wrong with the commits of RELEASES in the checkout at root."""
    try:
        top = git(root, "rev-parse", "--show-toplevel")
    except OSError as error:
        return [f"git does not run ({error}), so the commits of RELEASES cannot be checked in this checkout"]
    if top.returncode != 0 or os.path.realpath(top.stdout.strip()) != os.path.realpath(root):
        return [f"{root} has .git, but git does not take it for a checkout: {top.stderr.strip()}"]
    if git(root, "rev-parse", "--is-shallow-repository").stdout.strip() == "true":
        return ["the checkout is a shallow clone, so the commits of RELEASES cannot all be there: "
                "fetch the whole history (git fetch --unshallow)"]
    errors = []
    for number, version, commit, _ in records:
        if git(root, "cat-file", "-e", f"{commit}^{{commit}}").returncode != 0:
            errors.append(f"RELEASES line {number}: the commit {commit} of {version} is not in this repository")
            continue
        if git(root, "merge-base", "--is-ancestor", commit, "HEAD").returncode != 0:
            errors.append(f"RELEASES line {number}: the commit {commit} of {version} is not in the history of HEAD")
        built = version_at(root, commit)
        if built != version:
            errors.append(f"RELEASES line {number}: the commit {commit} builds version {built}, not {version}")
    return errors


def release_errors(root, version, changelog, releases_text):
    """What is wrong with RELEASES without git: its lines, their order, their
    CHANGELOG sections, and the tree's own version."""
    try:
        records = read_releases(releases_text)
        released = changelog_releases(changelog_sections(changelog))
    except RuleError as error:
        return [str(error)], []
    errors = []
    versions = [v for _, v, _, _ in records]
    if len(set(versions)) != len(versions):
        errors.append("RELEASES lists a version twice")
    if [numbers(v) for v in versions] != sorted(numbers(v) for v in versions):
        errors.append("RELEASES: the versions are not in order, oldest first")
    for number, listed, _, _ in records:
        if listed not in released:
            errors.append(f"RELEASES line {number}: CHANGELOG has no section for {listed}")
    if version in versions:
        errors.append(f"VERSION still says {version}, which RELEASES records as released: a commit after the "
                      "release builds another executable, so the commit that records a release also sets VERSION "
                      "to the next number with -dev")
    return errors, records


def read_file(root, name):
    try:
        with open(os.path.join(root, name), encoding="utf-8") as f:
            return f.read()
    except OSError as error:
        raise RuleError(f"{name} cannot be read: {error}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("check", choices=["check-version", "check-releases"])
    parser.add_argument("--root", default=ROOT, help="the tree to check (default: this one)")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    try:
        version = read_version(root)
        changelog = read_file(root, "CHANGELOG")
        if args.check == "check-version":
            errors = version_errors(version, changelog)
        else:
            errors, records = release_errors(root, version, changelog, read_file(root, "RELEASES"))
    except RuleError as error:
        errors = [str(error)]
    for error in errors:
        print(f"{args.check}: {error}")
    if errors:
        return 1
    if args.check == "check-releases":
        if not is_checkout(root):
            print(f"check-releases: {root} is no git checkout (a source archive?), so whether the "
                  f"{len(records)} commit(s) of RELEASES exist was not checked")
            return SKIPPED
        errors = commit_errors(root, records)
        for error in errors:
            print(f"check-releases: {error}")
        if errors:
            return 1
        print(f"check-releases: {len(records)} release(s), each commit in the history of HEAD with its version")
    else:
        print(f"check-version: VERSION {version} and CHANGELOG agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
