#!/usr/bin/env bash
# The start-to-ready benchmark of the real executable under Wine (part of
# make bench). In one Wine prefix of its own, seeded with the demo's
# simulated adapter, it times the tool against the floor (a program that
# shows the same main dialog with its four lists filled and does nothing
# else), both until shown, painted and filled, runs alternating: first with
# 0, 200 and 1000 stale device keys below the adapter bus (one per adapter
# ever plugged in, as a service laptop collects them; no idle processes),
# then with 0, 50 and 150 idle processes running beside them (no stale
# keys), and times each phase of the tool's start-up at the same counts.
# Prints start to ready by stale keys and by processes (medians, ratios,
# worst times), and the phases (medians); with LINTRA_BENCH_BEFORE, each for
# the older build as well, timed in the same rounds.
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
#   LINTRA_BENCH_BEFORE=path.exe  also time this older build of the tool, in
#                                 the same rounds as the tool and the floor,
#                                 so that both builds meet the same load; the
#                                 tables then show it beside the tool
#   LINTRA_BENCH_BEFORE_PHASES=path.exe  its phase program, run in turn
#                                 with the tool's
#   LINTRA_BENCH_COUNTS="0 50 150"  the numbers of idle processes, rising
#   LINTRA_BENCH_STALE="0 200 1000" the numbers of stale adapter keys, the
#                                 first the one the others are compared with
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
stale_counts=${LINTRA_BENCH_STALE:-0 200 1000}
runs=${LINTRA_BENCH_RUNS:-21}
phase_runs=${LINTRA_BENCH_PHASE_RUNS:-11}
before=${LINTRA_BENCH_BEFORE:-}
before_phases=${LINTRA_BENCH_BEFORE_PHASES:-}
before_args=()
[ -n "$before" ] && before_args+=("--before=$before")
[ -n "$before_phases" ] && before_args+=("--before-phases=$before_phases")
for program in "$tool" "$phases" "$floor" "$idle" "$driver" "$image_tool" ${before:+"$before"} ${before_phases:+"$before_phases"}; do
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
[ -n "$before" ] && echo "bench-startup: before $before (timed in the same rounds)"
# Other work on the machine shows in the times; the load says how much.
echo "bench-startup: load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "bench-startup: $runs alternating pairs (tool, floor) and $phase_runs phase runs per count;" \
  "state: language stored, driver file unpatched, backup copy present, placement stored"

# Stale keys below the adapter bus: devices once plugged in, each with the
# friendly name and port name it had, none of them in the serial-port map.
# The prefix keeps them between runs; .stale-keys says how many it holds.
stale_key() { printf 'HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\FTDIBUS\\VID_0403+PID_6001+ST%06d' "$1"; }
seed_stale_keys() {
  local want=$1 have=0 i port
  [ -f "$WINEPREFIX/.stale-keys" ] && have=$(cat "$WINEPREFIX/.stale-keys")
  {
    printf 'REGEDIT4\n\n'
    for ((i = want; i < have; ++i)); do printf '[-%s]\n\n' "$(stale_key "$i")"; done
    for ((i = have; i < want; ++i)); do
      port=COM$((7 + i % 240))
      printf '[%s\\0000]\n"FriendlyName"="USB Serial Port (%s)"\n\n' "$(stale_key "$i")" "$port"
      printf '[%s\\0000\\Device Parameters]\n"PortName"="%s"\n\n' "$(stale_key "$i")" "$port"
    done
  } | sed 's/$/\r/' >"$work/stale.reg"
  "$wine" regedit /S "Z:${work//\//\\}\\stale.reg"
  echo "$want" >"$WINEPREFIX/.stale-keys"
}

for stale in $stale_counts; do
  seed_stale_keys "$stale"
  echo "bench-startup: $stale stale adapter keys: measuring"
  "$wine" "$driver" --tool="$tool" --floor="$floor" --runs="$runs" --warmup=2 \
    --phases="$phases" --phase-runs="$phase_runs" "${before_args[@]}" >"$results/stale-$stale.txt"
done
seed_stale_keys 0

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
    --phases="$phases" --phase-runs="$phase_runs" "${before_args[@]}" >"$results/$count.txt"
done

if [ "$(sha256sum <"$drivers/S5AS511.sys")" != "$driver_sum" ]; then
  echo "bench-startup: the driver file has changed during the runs" >&2
  exit 1
fi

python3 - "$results" "$counts" "$stale_counts" <<'EOF'
import statistics
import sys

results = sys.argv[1]
counts = [int(c) for c in sys.argv[2].split()]
stale_counts = [int(c) for c in sys.argv[3].split()]
PHASES = [
    ("to_main", "process start to main (Wine loader, DLLs, C runtime)"),
    ("controls", "common controls (InitCommonControlsEx)"),
    ("language", "language lookup (older builds: the language dialog)"),
    ("dialog", "main dialog created and initialised"),
    ("timer", "shown, until the start-up timer fires"),
    # The steps of the main dialog's check sequence, by the names of its
    # table of steps. Phase programs of older builds timed their own copy of
    # the sequence and report "driver_check" for the driver paths, file and
    # version together (without the backup copy's origin) and no port-list
    # or port-move step; a row a build does not report shows "-".
    ("inventory", "inventory (EnumerateCommPorts)"),
    ("driver_check", "older builds: driver paths, file and version"),
    ("driver_paths", "driver paths (BuildDriverPaths)"),
    ("driver_file", "driver file present"),
    ("driver_version", "write lock, driver version, backup origin"),
    ("backup_copy", "acting on the backup copy's origin"),
    ("port_lists", "port lists not empty"),
    ("step5", "STEP 5 check"),
    ("table", "device-name table (ReadDeviceNameTable)"),
    ("fill", "filling the four lists"),
    ("port_moves", "remembered ports, moves told"),
    ("total", "process start to ready"),
    ("snapshot", "for comparison: one Toolhelp32 process snapshot"),
    ("processes", "processes in the prefix (count, not ms)"),
]


def read(name):
    rounds, rows = {}, {}
    with open("%s/%s.txt" % (results, name)) as f:
        for line in f:
            fields = line.split()
            if fields and fields[0] == "run":
                rounds.setdefault(int(fields[1]), {})[fields[2]] = float(fields[3])
            elif fields and fields[0] in ("phases", "before-phases"):
                row = dict((k, float(v)) for k, v in (p.split("=") for p in fields[2:]))
                rows.setdefault(fields[0], []).append(row)
    return [r for _, r in sorted(rounds.items()) if "tool" in r and "floor" in r], rows


def start_table(title, label, keys, starts, program):
    first = [r for r in starts[keys[0]] if program in r]
    if not first:
        return
    base = statistics.median(r[program] for r in first)
    base_ratio = statistics.median(r[program] / r["floor"] for r in first)
    print()
    print("%s, %s (ms; medians of %d rounds)" % (title, program, len(first)))
    print("%10s %10s %10s %11s %10s %10s %11s %11s" %
          (label, program, "floor", "%s/floor" % program, "vs %d" % keys[0], "ratio vs",
           "%s worst" % program, "floor worst"))
    for key in keys:
        rounds = [r for r in starts[key] if program in r]
        times = [r[program] for r in rounds]
        floor = [r["floor"] for r in rounds]
        ratio = statistics.median(r[program] / r["floor"] for r in rounds)
        print("%10d %10.1f %10.1f %10.2fx %9.2fx %9.2fx %11.1f %11.1f" %
              (key, statistics.median(times), statistics.median(floor), ratio,
               statistics.median(times) / base, ratio / base_ratio, max(times), max(floor)))


starts, phases = {}, {}
columns = []
for count in counts:
    starts[("proc", count)], phases[("proc", count)] = read("%d" % count)
    columns.append((("proc", count), "%d proc" % count))
for stale in stale_counts:
    starts[("stale", stale)], phases[("stale", stale)] = read("stale-%d" % stale)
    columns.append((("stale", stale), "%d stale" % stale))

print()
print("\"vs\" compares the median with the first row's; \"ratio vs\" compares the ratio to the floor")
print("with the first row's, which takes out what the load of the machine did to both.")
for program in ("tool", "before"):
    start_table("Start to ready by stale adapter keys, no idle processes", "stale keys", stale_counts,
                dict((k, starts[("stale", k)]) for k in stale_counts), program)
    start_table("Start to ready by idle processes, no stale keys", "processes", counts,
                dict((k, starts[("proc", k)]) for k in counts), program)

for kind, name in (("phases", "tool"), ("before-phases", "before")):
    if not phases[columns[0][0]].get(kind):
        continue
    print()
    print("Start-up phases, %s (ms; medians of %d runs)" % (name, len(phases[columns[0][0]][kind])))
    print("%-56s" % "phase" + "".join("%11s" % title for _, title in columns))
    for key, title in PHASES:
        cells = []
        for column, _ in columns:
            values = [r[key] for r in phases[column].get(kind, []) if key in r]
            cells.append("%11.1f" % statistics.median(values) if values else "%11s" % "-")
        print("%-56s" % title + "".join(cells))
EOF

echo
echo "bench-startup: driver file unchanged; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg);" \
  "took $((SECONDS - started)) s"
