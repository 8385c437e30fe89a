#!/usr/bin/env bash
# Pages per second through the render pool with N workers, against one worker and against
# mutool draw with N threads, in one run. With --warm-pool both pool figures are of the pages
# after the opening ones, through a pool that drew those first (as the window's pool is when the
# user scrolls), as qv-bench's ms= gives them; mutool's stays the time of a whole run.
# With --runs R each pool figure is the median of R runs, the two pools' runs interleaved so
# that a change in the machine's load falls on both alike.
# Beside the times: each of the N workers' busy share (processor time over the pass, of the
# median run), the process's peak memory with one worker and with N, and what each worker past
# the first adds (its copy of the document, its page buffer, its malloc arena), and the page
# faults the workers took over the measured pages with one worker and with N (fresh memory each
# touches for the first time).
#
#   bench/compare-pool.sh [--dpi D] [--threads N] [--runs R] [--warm-pool] FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
dpi=150
runs=1
warm=()
threads=$(( $(nproc) > 1 ? $(nproc) - 1 : 1 ))
while [ $# -gt 0 ]; do
  case "$1" in
    --dpi) dpi="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --warm-pool) warm=(--warm-pool); shift ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--dpi D] [--threads N] [--runs R] [--warm-pool] FILE..." >&2; exit 2; }
case "$runs" in ''|*[!0-9]*|0) echo "--runs needs a whole number of at least 1" >&2; exit 2 ;; esac
now() { date +%s%N; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / (b > 0 ? b : 1) }'; }
# The value of field $2 (name=value, separated by tabs or spaces) in the text $1. No pipe that
# ends early: under pipefail a writer cut off by its reader fails the script.
field() {
  awk -v k="$2" '{ for (i = 1; i <= NF; i++) if (index($i, k "=") == 1) { print substr($i, length(k) + 2); exit } }' <<<"$1"
}
# One pool run: "<ms> <rss_kb> <busy> <pages> <faults>", ms the wall time of the whole run, or qv-bench's
# ms= of the measured pages with --warm-pool.
pool_run() {
  local s out line ms
  s=$(now); out=$("$qv" pool --dpi "$dpi" --threads "$1" "${warm[@]}" "$2"); ms=$(( ($(now)-s)/1000000 ))
  line=$(awk -F '\t' '$2 == "ok" { print; exit }' <<<"$out")
  [ ${#warm[@]} -gt 0 ] && ms=$(field "$line" ms)
  echo "${ms:-0} $(field "$line" rss_kb) $(field "$line" worker_busy) $(field "$line" pages) $(field "$line" worker_faults)"
}
# The run of median time among the lines given on standard input.
median() { sort -n -k1,1 | awk '{ l[NR] = $0 } END { print l[int((NR + 1) / 2)] }'; }
printf '%-32s %6s %12s %12s %12s %10s %10s  %-28s %8s %8s %10s %9s %9s\n' file pages "pool_ms(N)" "pool_ms(1)" \
  "mutool_ms(N)" "N/1" "N/mutool" "busy(N)" "rss_1_MB" "rss_N_MB" "MB/worker" "faults_1" "faults_N"
for f in "$@"; do
  many=""; one=""
  for _ in $(seq "$runs"); do
    many+="$(pool_run "$threads" "$f")"$'\n'
    one+="$(pool_run 1 "$f")"$'\n'
  done
  read -r a rss_n busy pages faults_n <<<"$(printf '%s' "$many" | median)"
  read -r b rss_1 _ _ faults_1 <<<"$(printf '%s' "$one" | median)"
  s=$(now); mutool draw -q -T "$threads" -B 512 -r "$dpi" -o /dev/null -F pam "$f" >/dev/null 2>&1 || true; m=$(( ($(now)-s)/1000000 ))
  mb() { awk -v k="${1:-0}" 'BEGIN { printf "%.1f", k / 1024 }'; }
  per=$(awk -v n="${rss_n:-0}" -v o="${rss_1:-0}" -v t="$threads" \
    'BEGIN { printf "%.1f", (t > 1 ? (n - o) / 1024 / (t - 1) : 0) }')
  printf '%-32s %6s %12s %12s %12s %10s %10s  %-28s %8s %8s %10s %9s %9s\n' "$(basename "$f")" "${pages:-?}" "$a" "$b" "$m" \
    "$(ratio "$a" "$b")" "$(ratio "$a" "$m")" "${busy:-?}" "$(mb "$rss_1")" "$(mb "$rss_n")" "$per" \
    "${faults_1:-?}" "${faults_n:-?}"
done
