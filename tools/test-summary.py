#!/usr/bin/env python3
"""Counts the test cases of every test program run by CTest.

Each GoogleTest program writes its cases to test-results/<name>.xml. A program
that CTest ran but that left no results (it crashed, hung or never started)
counts as one failed case, so nothing that did not run reads as passed.
Each argument is a tree, optionally followed by =label. Prints the failed
cases, the figures that tests report (RecordProperty "report"), the count of each
tree under its label, then one line: N passed, N failed.
"""
import os
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
failures = []
reports = []
per_tree = []


def counts_line(p, f, s):
    line = f"{p} passed, {f} failed"
    return line + (f", {s} skipped" if s else "")


for arg in sys.argv[1:]:
    tree, _, label = arg.partition("=")
    before = (passed, failed, skipped)
    per_tree.append((label or tree, before))
    ctest_file = os.path.join(tree, "ctest-results.xml")
    if not os.path.exists(ctest_file):
        failed += 1
        failures.append(f"{tree}: no CTest results")
        continue
    for case in ET.parse(ctest_file).getroot().iter("testcase"):
        name = case.get("name")
        ctest_failed = case.find("failure") is not None or case.get("status") == "fail"
        result = os.path.join(tree, "test-results", name + ".xml")
        if not os.path.exists(result):
            failed += 1
            failures.append(f"{name}: the program left no results")
            continue
        suite_failed = 0
        for tc in ET.parse(result).getroot().iter("testcase"):
            full = f"{name}: {tc.get('classname')}.{tc.get('name')}"
            if tc.find("failure") is not None:
                failed += 1
                suite_failed += 1
                failures.append(full)
            elif tc.get("result") == "skipped" or tc.find("skipped") is not None:
                skipped += 1
            else:
                passed += 1
            # A test may report figures for the reader (RecordProperty "report").
            for prop in tc.iter("property"):
                if prop.get("name") == "report":
                    reports.append(f"{tc.get('classname')}: {prop.get('value')}")
            if tc.get("report"):
                reports.append(f"{tc.get('classname')}: {tc.get('report')}")
        if ctest_failed and suite_failed == 0:
            failed += 1
            failures.append(f"{name}: the program failed after its tests (exit code or crash)")

for r in reports:
    print(r)
for f in failures:
    print("FAILED", f)
ends = [b for _, b in per_tree[1:]] + [(passed, failed, skipped)]
for (label, (p0, f0, s0)), (p1, f1, s1) in zip(per_tree, ends):
    print(f"  {label}: {counts_line(p1 - p0, f1 - f0, s1 - s0)}")
print(counts_line(passed, failed, skipped))
sys.exit(1 if failed else 0)
