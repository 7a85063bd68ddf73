#!/usr/bin/env bash
# Runs each libFuzzer target of build/fuzz for a while, one after another,
# and prints per target the executions, the coverage (cov and ft of
# libFuzzer's last status line), the corpus size and the findings (inputs
# that crashed it or broke a property). Exits non-zero on any finding.
#
#   tools/run-fuzz.sh SECONDS [TARGET...]
#   tools/run-fuzz.sh --merge [TARGET...]
#
# A run starts from the committed corpus, fuzz/corpus/<target>, which it only
# reads, and keeps what it finds in build/fuzz/corpus/<target>; a crashing
# input is left in build/fuzz/findings/<target>/ and libFuzzer's output in
# build/fuzz/logs/<target>.log. --merge replaces the committed corpus with a
# small set of inputs from both that covers every edge they cover (a greedy
# set cover over edges, without hit counts), for committing after a run; the
# new set is copied and checked beside the committed one before it replaces
# it, so a merge or copy that fails leaves the committed corpus unchanged.
# Files named seed-* stay as they are: written by hand, each shows one rule
# (a trail byte that looks like a separator, a value of exactly 128 bytes),
# and so does an input that found a fault, copied in as seed-* once fixed.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root" || exit 2

mode=run
seconds=60
if [ "${1:-}" = --merge ]; then
  mode=merge
else
  seconds=${1:-60}
fi
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(driver_image registry_ports ansi_paths step5_names)

merge() {
  local t=$1 exe=build/fuzz/fuzz/fuzz_$1 fresh=build/fuzz/merged/$1 staged=build/fuzz/staged/$1
  local corpus=fuzz/corpus/$1 replaced=build/fuzz/replaced/$1
  if ! { rm -rf "$fresh" "$staged" "$replaced" &&
    mkdir -p "$fresh" "$staged" "$corpus" "build/fuzz/corpus/$t" build/fuzz/replaced; }; then
    echo "$t: cannot prepare the merge's directories below build/fuzz"
    return 1
  fi
  "$exe" -set_cover_merge=1 -use_counters=0 "$fresh" "$corpus" "build/fuzz/corpus/$t" >"build/fuzz/logs/$t.merge.log" 2>&1 || {
    echo "$t: merge failed, see build/fuzz/logs/$t.merge.log"
    return 1
  }
  # libFuzzer names a kept input by its SHA-1; a seed is there already.
  for seed in "$corpus"/seed-*; do
    [ -f "$seed" ] && rm -f "$fresh/$(sha1sum "$seed" | cut -d' ' -f1)"
  done
  # The new corpus, the seeds and what the merge kept, is put together
  # beside the committed one and checked file by file; only then does it
  # take the committed one's place, so a failed copy leaves that as it was.
  local sources=()
  shopt -s nullglob
  sources=("$corpus"/seed-* "$fresh"/*)
  shopt -u nullglob
  local source
  if [ ${#sources[@]} -gt 0 ] && ! cp -- "${sources[@]}" "$staged"/; then
    echo "$t: copying the new corpus to $staged failed; $corpus is unchanged"
    return 1
  fi
  for source in "${sources[@]}"; do
    if ! cmp -s -- "$source" "$staged/${source##*/}"; then
      echo "$t: $staged/${source##*/} differs from $source; $corpus is unchanged"
      return 1
    fi
  done
  if [ "$(find "$staged" -mindepth 1 | wc -l)" -ne ${#sources[@]} ]; then
    echo "$t: $staged holds other files than the new corpus; $corpus is unchanged"
    return 1
  fi
  mv -- "$corpus" "$replaced" || {
    echo "$t: cannot move $corpus aside; it is unchanged"
    return 1
  }
  if ! mv -- "$staged" "$corpus"; then
    mv -- "$replaced" "$corpus"
    echo "$t: cannot move the new corpus into $corpus; the old one is back"
    return 1
  fi
  rm -rf "$replaced"
  echo "$t: ${#sources[@]} files in $corpus"
}

# One target's run; prints its line of the table and returns 1 on a finding.
run() {
  local t=$1 exe=build/fuzz/fuzz/fuzz_$1 scratch=build/fuzz/corpus/$1 findings=build/fuzz/findings/$1
  local log=build/fuzz/logs/$t.log
  rm -rf "$findings" && mkdir -p "$scratch" "$findings"
  "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -artifact_prefix="$findings/" \
    "$scratch" "fuzz/corpus/$t" >"$log" 2>&1
  local rc=$?
  local execs last cov ft corp found
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  found=$(ls "$findings" | wc -l)
  printf '%-16s %12s %6s %7s %8s %9s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" "$found"
  if [ "$rc" -ne 0 ] || [ "$found" -ne 0 ]; then
    grep -E 'property failed|ERROR:|SUMMARY:|runtime error' "$log" | head -5 | sed 's/^/    /'
    ls "$findings" | sed "s|^|    finding: $findings/|"
    return 1
  fi
}

mkdir -p build/fuzz/logs
for t in "${targets[@]}"; do
  if [ ! -x "build/fuzz/fuzz/fuzz_$t" ]; then
    echo "no fuzz target $t in build/fuzz (cmake --preset fuzz && cmake --build build/fuzz)"
    exit 2
  fi
done

status=0
if [ "$mode" = merge ]; then
  for t in "${targets[@]}"; do merge "$t" || status=1; done
  exit $status
fi

echo "fuzzing ${#targets[@]} targets for ${seconds} s each"
printf '%-16s %12s %6s %7s %8s %9s\n' target executions cov ft corpus findings
for t in "${targets[@]}"; do run "$t" || status=1; done
[ $status -eq 0 ] && echo "fuzz: no findings" || echo "fuzz: FINDINGS (inputs above; add each to fuzz/corpus/<target> once fixed)"
exit $status
