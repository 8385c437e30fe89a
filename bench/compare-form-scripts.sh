#!/usr/bin/env bash
# The corpus forms with scripts, filled by two builds the same way: every MANIFEST file whose
# form holds JavaScript gets "12" typed into each of its first three text fields (one fill and
# the calculations after it per run, then a save), and the saved fields' values as qpdf's JSON
# reads them are compared byte for byte (a refused value: the refusal's text). One line per run:
# same, differs or failed.
#
#   bench/compare-form-scripts.sh OLD_QV_BENCH NEW_QV_BENCH
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${QV_CORPUS:-$here/../shared/corpus}
old=$1
new=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The full names of a file's first three text fields, one a line.
text_fields() {
  qpdf --json=2 "$1" 2>/dev/null | python3 -c '
import json, sys
d = json.load(sys.stdin)
names = [f["fullname"] for f in d.get("acroform", {}).get("fields", []) if f.get("fieldtype") == "/Tx"]
seen = []
for n in names:
    if n not in seen: seen.append(n)
print("\n".join(seen[:3]))'
}

# Each field's full name and value in a saved file, sorted.
values() {
  qpdf --json=2 "$1" 2>/dev/null | python3 -c '
import json, sys
d = json.load(sys.stdin)
rows = sorted(json.dumps([f.get("fullname"), f.get("value")]) for f in d.get("acroform", {}).get("fields", []))
print("\n".join(rows))'
}

printf 'file\tfield\tresult\n'
same=0; differ=0; failed=0
while IFS=$'\t' read -r path features; do
  case ",$features," in *,acroform,*) ;; *) continue ;; esac
  case ",$features," in *,js,*) ;; *) continue ;; esac
  file=$corpus/$path
  [ -f "$file" ] || continue
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    for side in old new; do
      mkdir -p "$work/$side"
      rm -f "$work/$side/$(basename "$file")"
      bin=$old; [ $side = new ] && bin=$new
      # A value the form refuses saves nothing: the refusal's text is what is compared then.
      if ! "$bin" edit --fill "$name=12" --save --out "$work/$side" "$file" >"$work/$side.out" 2>/dev/null; then
        echo failed >"$work/$side.values"
      elif [ -f "$work/$side/$(basename "$file")" ]; then
        values "$work/$side/$(basename "$file")" >"$work/$side.values" || echo failed >"$work/$side.values"
      else
        grep -v '^summary' "$work/$side.out" >"$work/$side.values" || true
      fi
    done
    if grep -qx failed "$work/old.values" && grep -qx failed "$work/new.values"; then
      result="failed in both"; failed=$((failed + 1))
    elif cmp -s "$work/old.values" "$work/new.values"; then
      result=same; same=$((same + 1))
    else
      result=differs; differ=$((differ + 1))
    fi
    printf '%s\t%s\t%s\n' "$path" "$name" "$result"
  done < <(text_fields "$file")
done < <(awk -F'\t' 'NR > 1 { print $1 "\t" $9 }' "$corpus/MANIFEST.tsv")
printf 'total\tsame %d\tdiffers %d\tfailed in both %d\n' "$same" "$differ" "$failed"
