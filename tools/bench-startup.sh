#!/usr/bin/env bash
# The start-to-ready benchmark of the real executable under Wine (part of
# make bench). In one Wine prefix of its own, seeded with the demo's
# simulated adapter, it times the tool against the floor (a program that
# shows the same main dialog with its four lists filled and does nothing
# else), both until shown, painted and filled, runs alternating, with
# 0, 50 and 150 idle processes running beside them, and times each phase of
# the tool's start-up at the same process counts. Prints two tables:
# start to ready (medians, ratios, worst times) and the phases (medians).
#
# The programs come from the Windows tree that make bench has built: the
# product tree build/mingw (i686, 32-bit Wine); where 32-bit programs cannot
# run, build/mingw64 (x86_64) in a 64-bit prefix, which the output says.
#
# Environment:
#   LINTRA_BENCH_TOOL=path.exe    time this tool instead of the tree's own
#                                 (for instance a build of an older commit)
#   LINTRA_BENCH_PHASES=path.exe  the phase program to use with it (built
#                                 from the same sources as that tool)
#   LINTRA_BENCH_COUNTS="0 50 150"  the numbers of idle processes, rising
#   LINTRA_BENCH_RUNS=21          pairs of runs per count
#   LINTRA_BENCH_PHASE_RUNS=11    runs of the phase program per count
#
# The prefix stays under build/bench-startup/ for the next run; the raw
# results of the last run go to build/bench-startup/last-ARCH/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/tools/xvfb.sh"
. "$root/tools/wine-prefix.sh"
. "$root/tools/demo-seed.sh"
started=$SECONDS

arch=$("$root/tools/wine-arch.sh")
use_wine "$arch"
# Wine's traces, whatever the caller asked for, would be timed with the tool.
export WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
if [ "$arch" = win32 ]; then
  tree=$root/build/mingw
  echo "bench-startup: i686 build under 32-bit Wine (WINEARCH=win32)"
else
  tree=$root/build/mingw64
  echo "bench-startup: 32-bit programs cannot run here; the x86_64 build in a 64-bit Wine prefix stands in"
fi

programs=$tree/bench/win32
tool=${LINTRA_BENCH_TOOL:-$tree/app/LintraConfig.exe}
phases=${LINTRA_BENCH_PHASES:-$programs/lintra_bench_phases.exe}
floor=$programs/lintra_bench_floor.exe
idle=$programs/lintra_bench_idle.exe
driver=$programs/lintra_bench_driver.exe
image_tool=$tree/tools/lintra_make_driver_image.exe
counts=${LINTRA_BENCH_COUNTS:-0 50 150}
runs=${LINTRA_BENCH_RUNS:-21}
phase_runs=${LINTRA_BENCH_PHASE_RUNS:-11}
for program in "$tool" "$phases" "$floor" "$idle" "$driver" "$image_tool"; do
  [ -f "$program" ] || { echo "bench-startup: $program is missing (make bench builds it)" >&2; exit 1; }
done

work=$root/build/bench-startup
results=$work/last-$arch
mkdir -p "$work"
rm -rf "$results"
mkdir -p "$results"

export WINEPREFIX=$work/prefix-$arch

xvfb_pid=
cleanup() {
  # Ends every process of the bench prefix, the idle ones included.
  "$wineserver" -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
"$wineserver" -k 2>/dev/null || true

# A copy of the test runner's template prefix.
ensure_own_wine_prefix "$WINEPREFIX" "$root/build/wine-template-$arch" .ready bench-startup || exit 1

if [ -z "${DISPLAY:-}" ]; then
  start_xvfb "$work" 1024x768x24
fi

# HARDWARE\DEVICEMAP\SERIALCOMM is volatile: one wineserver stays up from the
# seeding to the end.
"$wineserver" -p

# The demo's machine: an unpatched driver file without a backup copy (the
# driver's first run makes the backup copy, so every timed run finds it
# present), the adapter, English stored so that no language dialog shows, and
# windows that Wine draws itself: there is no window manager to wait for.
seed_demo_machine "$wine" "$work" 1033 0 "$image_tool"
drivers=$WINEPREFIX/drive_c/windows/system32/drivers
driver_sum=$(sha256sum <"$drivers/S5AS511.sys")

echo "bench-startup: tool $tool"
# Other work on the machine shows in the times; the load says how much.
echo "bench-startup: load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "bench-startup: $runs alternating pairs (tool, floor) and $phase_runs phase runs per count;" \
  "state: language stored, driver file unpatched, backup copy present, placement stored"

running=0
for count in $counts; do
  if [ "$count" -gt "$running" ]; then
    failed=0
    "$wine" "$idle" spawn $((count - running)) || failed=$?
    [ "$failed" -eq 0 ] || { echo "bench-startup: $failed idle processes did not start" >&2; exit 1; }
    running=$count
    # Let the new processes finish starting before anything is timed.
    sleep 2
  fi
  echo "bench-startup: $count idle processes: measuring"
  "$wine" "$driver" --tool="$tool" --floor="$floor" --runs="$runs" --warmup=2 \
    --phases="$phases" --phase-runs="$phase_runs" >"$results/$count.txt"
done

if [ "$(sha256sum <"$drivers/S5AS511.sys")" != "$driver_sum" ]; then
  echo "bench-startup: the driver file has changed during the runs" >&2
  exit 1
fi

python3 - "$results" $counts <<'EOF'
import statistics
import sys

results, counts = sys.argv[1], [int(c) for c in sys.argv[2:]]
PHASES = [
    ("to_main", "process start to main (Wine loader, DLLs, C runtime)"),
    ("controls", "common controls (InitCommonControlsEx)"),
    ("language", "language lookup (language dialog, ends unseen)"),
    ("dialog", "main dialog created and initialised"),
    ("timer", "shown, until the 20 ms start-up timer fires"),
    ("inventory", "inventory (EnumerateCommPorts)"),
    ("driver_check", "driver paths and version check"),
    ("step5", "STEP 5 check (IsStep5Running)"),
    ("table", "device-name table (ReadDeviceNameTable)"),
    ("fill", "filling the four lists"),
    ("total", "process start to ready"),
    ("snapshot", "for comparison: one Toolhelp32 process snapshot"),
    ("processes", "processes in the prefix (count, not ms)"),
]

starts, phases = {}, {}
for count in counts:
    pairs, rows = {}, []
    with open("%s/%d.txt" % (results, count)) as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == "run":
                pairs.setdefault(int(fields[1]), {})[fields[2]] = float(fields[3])
            elif fields and fields[0] == "phases":
                rows.append(dict((k, float(v)) for k, v in (p.split("=") for p in fields[2:])))
    starts[count] = [p for _, p in sorted(pairs.items()) if len(p) == 2]
    phases[count] = rows

base = statistics.median(p["tool"] for p in starts[counts[0]])
print()
print("Start to ready (ms; medians of %d alternating pairs)" % len(starts[counts[0]]))
print("%10s %10s %10s %11s %10s %11s %11s" %
      ("processes", "tool", "floor", "tool/floor", "vs %d" % counts[0], "tool worst", "floor worst"))
for count in counts:
    tool = [p["tool"] for p in starts[count]]
    floor = [p["floor"] for p in starts[count]]
    ratio = statistics.median(p["tool"] / p["floor"] for p in starts[count])
    print("%10d %10.1f %10.1f %10.2fx %9.2fx %11.1f %11.1f" %
          (count, statistics.median(tool), statistics.median(floor), ratio,
           statistics.median(tool) / base, max(tool), max(floor)))

print()
print("Start-up phases of the tool (ms; medians of %d runs)" % len(phases[counts[0]]))
print("%-60s" % "phase" + "".join("%10s" % ("%d proc" % c) for c in counts))
for key, title in PHASES:
    cells = []
    for count in counts:
        values = [r[key] for r in phases[count] if key in r]
        cells.append("%10.1f" % statistics.median(values) if values else "%10s" % "-")
    print("%-60s" % title + "".join(cells))
EOF

echo
echo "bench-startup: driver file unchanged; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg);" \
  "took $((SECONDS - started)) s"
