#!/usr/bin/env bash
# What the machine gives N renders at once when they share nothing: N copies of the one-worker
# pool benchmark run as separate processes at the same moment, each copy's time against one copy
# run alone. No pool can do better than this here; beside it the same for a loop that only
# computes, one that only streams memory (memset of a 64 MB buffer it has touched before), one
# that writes fresh memory (a new 64 MB mapping each round: page faults) and one that rewrites an
# 8 MB buffer (a page picture's size, which fits the shared last-level cache when alone), to tell
# a shortage of memory bandwidth, of the shared cache or of the kernel's page-fault path from one
# of compute.
#
# Each line: the work, N, the copies' median and slowest time, the median against one alone
# (1.00 = no loss), and the speed-up N copies give (N × alone ÷ slowest copy), the median over
# --runs rounds. For the pool, "cold" is each process's whole run, "warm" qv-bench's ms= of the
# pages after the opening ones (--warm-pool); beside the copies, the kinds "pool-cold" and
# "pool-warm" are one process whose pool has N workers (its time, and one copy alone over it), so
# that the pool's speed-up reads against what separate processes reach. The kinds "pass",
# "pool-pass" and "split-pass" are qv-bench's own figure of a cold pass (its ms=, without the
# process's start and end): one worker alone, a pool of N workers, and N processes drawing the
# file between them (--share i/N, one worker each, each opening the file for itself as each of
# the pool's workers opens a copy of its own; the slowest of them). split-pass beside pool-pass
# tells what the pool itself costs from what the copies' own work does (fonts, glyphs and parsed
# objects loaded once per copy, each copy's fresh memory), which separate processes pay alike.
#
# With --pin, copy i runs on the i-th processor of --cpus alone (a comma list) instead of all the
# copies sharing them, and each line adds the copies' times in that order; the pool of N workers
# then runs on the first N of those processors. QV_CEILING_NO_LOOPS=1
# leaves the loops out.
#
#   bench/pool-ceiling.sh [--cpus LIST] [--pin] [--counts "1 2 4"] [--runs R] [--dpi D] FILE...
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
qv="${QV_BENCH:-$root/build/release/bench/qv-bench}"
cpus=11-14
counts="1 2 4"
runs=3
dpi=150
pin=""
while [ $# -gt 0 ]; do
  case "$1" in
    --cpus) cpus="$2"; shift 2 ;;
    --counts) counts="$2"; shift 2 ;;
    --pin) pin=1; shift ;;
    --runs) runs="$2"; shift 2 ;;
    --dpi) dpi="$2"; shift 2 ;;
    *) break ;;
  esac
done
case "$runs" in ''|*[!0-9]*|0) echo "--runs needs a whole number of at least 1" >&2; exit 2 ;; esac
[ -z "$pin" ] || [[ "$cpus" =~ ^[0-9]+(,[0-9]+)*$ ]] || { echo "--pin needs --cpus as a comma list" >&2; exit 2; }
loops="$(mktemp -d)/loops"
trap 'rm -rf "$(dirname "$loops")"' EXIT
cc -O2 -o "$loops" "$root/bench/ceiling/loops.c"
now() { date +%s%N; }
field() {
  awk -v k="$2" '{ for (i = 1; i <= NF; i++) if (index($i, k "=") == 1) { print substr($i, length(k) + 2); exit } }' <<<"$1"
}
# One copy of the work $1 (pool:FILE or a loop's mode): "<cold_ms> <warm_ms>"; $2 the pool's
# workers (1 unless given), $3 the processors it runs on (--cpus unless given).
one_copy() {
  local s out ms cpus="${3:-$cpus}"
  case "$1" in
    pool:*)
      s=$(now); out=$(taskset -c "$cpus" "$qv" pool --dpi "$dpi" --threads "${2:-1}" --warm-pool "${1#pool:}")
      ms=$(( ($(now)-s)/1000000 ))
      echo "$ms $(field "$(awk -F '\t' '$2 == "ok"' <<<"$out")" ms)" ;;
    bandwidth) ms=$(taskset -c "$cpus" "$loops" bandwidth 200); echo "$ms $ms" ;;
    cache) ms=$(taskset -c "$cpus" "$loops" cache 30); echo "$ms $ms" ;;
    *) ms=$(taskset -c "$cpus" "$loops" "$1" 20); echo "$ms $ms" ;;
  esac
}
# qv-bench's ms= of one cold pass over the file of pool:FILE $1 through $2 workers on the
# processors $3 (--cpus unless given), with $4 the share of its pages (--share K/N) if given.
pass_ms() {
  local out
  out=$(taskset -c "${3:-$cpus}" "$qv" pool --dpi "$dpi" --threads "$2" ${4:+--share "$4"} "${1#pool:}")
  field "$(awk -F '\t' '$2 == "ok"' <<<"$out")" ms
}
# N copies at once; prints each copy's "<cold> <warm>" on a line.
copies() {
  local dir i
  dir=$(mktemp -d)
  for i in $(seq "$2"); do
    if [ -n "$pin" ]; then one_copy "$1" 1 "$(cut -d, -f"$i" <<<"$cpus")" >"$dir/$i" &
    else one_copy "$1" >"$dir/$i" & fi
  done
  wait
  for i in $(seq "$2"); do cat "$dir/$i"; done
  rm -rf "$dir"
}
median() { sort -g | awk '{ l[NR] = $1 } END { print l[int((NR + 1) / 2)] }'; }
printf '%-30s %-9s %3s %10s %10s %8s %8s\n' work kind N median_ms slowest_ms "x_alone" speedup
work=()
for f in "$@"; do work+=("pool:$f"); done
[ -n "${QV_CEILING_NO_LOOPS:-}" ] || work+=(compute bandwidth cache fresh)
for w in "${work[@]}"; do
  declare -A alone=()
  if [[ "$w" == pool:* ]]; then
    passes=""
    for _ in $(seq "$runs"); do passes+="$(pass_ms "$w" 1)"$'\n'; done
    alone_pass=$(printf '%s' "$passes" | median)
    printf '%-30s %-9s %3s %10s %10s %8s %8s\n' "$(basename "${w#pool:}")" pass 1 "$alone_pass" \
      - - 1.00
  fi
  for n in $counts; do
    for col in 1 2; do
      [ "$col" = 2 ] && [[ "$w" != pool:* ]] && continue
      meds=""; slows=""; each=""
      for _ in $(seq "$runs"); do
        out=$(copies "$w" "$n")
        each+="$(awk -v c="$col" '{ printf "%s%s", (NR > 1 ? "," : ""), $c }' <<<"$out") "
        meds+="$(awk -v c="$col" '{ print $c }' <<<"$out" | median)"$'\n'
        slows+="$(awk -v c="$col" '{ print $c }' <<<"$out" | sort -g | tail -1)"$'\n'
      done
      med=$(printf '%s' "$meds" | median); slow=$(printf '%s' "$slows" | median)
      [ -z "${alone[$col]:-}" ] && alone[$col]=$med
      kind=$([ "$col" = 1 ] && { [[ "$w" == pool:* ]] && echo cold || echo loop; } || echo warm)
      name=$([[ "$w" == pool:* ]] && basename "${w#pool:}" || echo "$w")
      printf '%-30s %-9s %3s %10s %10s %8.2f %8.2f\n' "$name" "$kind" "$n" "$med" "$slow" \
        "$(awk -v a="$med" -v b="${alone[$col]}" 'BEGIN { print a / (b > 0 ? b : 1) }')" \
        "$(awk -v n="$n" -v a="${alone[$col]}" -v s="$slow" 'BEGIN { print n * a / (s > 0 ? s : 1) }')"
      [ -n "$pin" ] && echo "    each copy, by processor, per round: $each"
    done
    if [[ "$w" == pool:* ]] && [ "$n" -gt 1 ]; then
      # The same work in one process, its pool of N workers; the copies' runs and these
      # alternate with the machine's load alike only within a round, so both take medians.
      out=""
      # Pinned, the pool runs on the processors its N copies had.
      on=$([ -n "$pin" ] && cut -d, -f"1-$n" <<<"$cpus" || echo "$cpus")
      for _ in $(seq "$runs"); do out+="$(one_copy "$w" "$n" "$on")"$'\n'; done
      for col in 1 2; do
        med=$(printf '%s' "$out" | awk -v c="$col" '{ print $c }' | median)
        printf '%-30s %-9s %3s %10s %10s %8s %8.2f\n' "$(basename "${w#pool:}")" \
          "pool-$([ "$col" = 1 ] && echo cold || echo warm)" "$n" "$med" - - \
          "$(awk -v a="${alone[$col]}" -v s="$med" 'BEGIN { print a / (s > 0 ? s : 1) }')"
      done
      # The cold pass alone as qv-bench measures it (its ms=, the process's start and end left
      # out), through the pool of N workers and shared by N processes (the slowest share).
      pooled=""; split=""
      for _ in $(seq "$runs"); do
        pooled+="$(pass_ms "$w" "$n" "$on")"$'\n'
        dir=$(mktemp -d)
        for i in $(seq "$n"); do
          one=$([ -n "$pin" ] && cut -d, -f"$i" <<<"$cpus" || echo "$cpus")
          pass_ms "$w" 1 "$one" "$i/$n" >"$dir/$i" &
        done
        wait
        split+="$(cat "$dir"/* | sort -g | tail -1)"$'\n'
        rm -rf "$dir"
      done
      for kind in pool-pass split-pass; do
        med=$(printf '%s' "$([ "$kind" = pool-pass ] && echo "$pooled" || echo "$split")" | median)
        printf '%-30s %-9s %3s %10s %10s %8s %8.2f\n' "$(basename "${w#pool:}")" "$kind" "$n" \
          "$med" - - "$(awk -v a="$alone_pass" -v s="$med" 'BEGIN { print a / (s > 0 ? s : 1) }')"
      done
    fi
  done
  unset alone
done
