#!/usr/bin/env bash
# How long CI takes from nothing: clones REV (HEAD when not given) of this checkout into a fresh
# folder with shared/ beside it, as CI sees it, and runs `.ci/run` there without standard input,
# with ccache switched off and the run held to CORES (`taskset -c` syntax, all when not given).
# Then it prints one line: the wall time, the part before the tests (setup, configure, build) and
# the tests' own, the busy CPU time of those cores over the run (from /proc/stat, so the test
# servers' children count too: they are no descendants of the run), the compile and link
# job-minutes from .ninja_log, the build tree's size, and the tests passed, failed and passed only
# on their repeat; first the preset scripts/test chose for those cores (asan or check). Nothing
# else should run on those cores: the figure is the machine's, not the run's alone. The run's
# output stays in DIR/run.log; the clone is removed unless --keep.
#
#   bench/ci-cold.sh [--cores LIST] [--dir DIR] [--keep] [REV]
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cores="" dir="" keep=0 rev=HEAD
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --dir) dir="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -*) echo "usage: bench/ci-cold.sh [--cores LIST] [--dir DIR] [--keep] [REV]" >&2; exit 2 ;;
    *) rev="$1"; shift ;;
  esac
done
commit="$(git -C "$root" rev-parse --verify --short "$rev^{commit}")" || exit 2
[ -n "$dir" ] || dir="$(mktemp -d "${TMPDIR:-/var/tmp}/ci-cold.XXXXXX")"
mkdir -p "$dir"
if [ -e "$dir/main" ]; then echo "bench/ci-cold.sh: $dir/main is there already" >&2; exit 2; fi
git clone -q "$root" "$dir/main" && git -C "$dir/main" checkout -q "$commit" || exit 2
ln -sfn "$(cd "$root/../shared" && pwd)" "$dir/shared"

# The CPUs the run may use, one number a line, from taskset's list syntax (0-3,8,10-11).
cpu_list() {
  local part
  if [ -z "$cores" ]; then seq 0 $(( $(nproc --all) - 1 )); return; fi
  for part in ${cores//,/ }; do
    case "$part" in *-*) seq "${part%-*}" "${part#*-}" ;; *) echo "$part" ;; esac
  done
}
busy_jiffies() {
  awk -v want="$(cpu_list | tr '\n' ' ')" '
    BEGIN { n = split(want, w, " "); for (i = 1; i <= n; i++) on["cpu" w[i]] = 1 }
    $1 in on { s += $2 + $3 + $4 + $7 + $8 } END { printf "%d\n", s }' /proc/stat
}

pin=()
[ -z "$cores" ] || pin=(taskset -c "$cores")
log="$dir/run.log"
jiffies0=$(busy_jiffies)
start=$(date +%s)
(cd "$dir/main" && CCACHE_DISABLE=1 CI=true "${pin[@]}" bash .ci/run </dev/null >"$log" 2>&1)
rc=$?
end=$(date +%s)
jiffies1=$(busy_jiffies)

wall=$((end - start))
# The test command may run CTest more than once (the window tests first on a small machine):
# the test time is the sum of the runs'.
tests=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec.*/\1/p' "$log" | awk '{ s += $1 } END { if (NR) printf "%d\n", s }')
before="-"
[ -z "$tests" ] || before=$((wall - tests))
cpu=$(awk -v j=$((jiffies1 - jiffies0)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.1f", j / hz / 60 }')
preset=$(sed -n 's/^scripts\/test: .*building the \([a-z]*\) preset.*/\1/p' "$log" | head -n1)
jobs=$(awk '!/^#/ { s += $2 - $1 } END { printf "%.1f", s / 60000 }' "$dir/main/build/${preset:-asan}/.ninja_log" 2>/dev/null)
tree=$(du -sh "$dir/main/build/${preset:-asan}" 2>/dev/null | cut -f1)
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log")
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary" | awk '{ s += $1 } END { print s + 0 }')
failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary" | awk '{ s += $1 } END { print s + 0 }')
# With --repeat until-pass:2 every attempt that fails prints its own line, so a test that failed
# for good printed two.
attempts=$(grep -cE '\*\*\*(Failed|Exception|Timeout)' "$log")
passed="-" repeated="-"
if [ -n "$summary" ]; then passed=$((total - failed)); repeated=$((attempts - 2 * failed)); fi
status=ok
[ "$rc" -eq 0 ] || status="failed(rc=$rc)"

printf 'ci-cold rev=%s cores=%s preset=%s status=%s wall=%ds (%dm%02ds) before-tests=%ss tests=%ss cpu=%smin jobs=%smin tree=%s passed=%s failed=%s repeated=%s log=%s\n' \
  "$commit" "${cores:-all}" "${preset:--}" "$status" "$wall" $((wall / 60)) $((wall % 60)) "$before" "${tests:--}" \
  "$cpu" "${jobs:--}" "${tree:--}" "$passed" "${failed:--}" "$repeated" "$log"
if [ "$keep" -eq 0 ]; then rm -rf "$dir/main" "$dir/shared"; fi
[ "$rc" -eq 0 ]
