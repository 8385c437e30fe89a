#!/bin/sh
# syntax-batch.sh OUT SOURCE...
#
# Writes one translation unit holding several benchmark sources of equal settings, for a build that
# only checks that they compile (cmake/syntax-only.sh): the headers they share are read and their
# inline code instantiated once for the batch instead of once a source.
#
# Each source keeps its file-local names, its `main` among them, in a namespace of its own. Its
# preprocessor lines (includes, conditions, definitions) come first at file scope, so that every
# header is read there and its guard makes the same include inside the namespace empty. They carry
# the source's own name and line, so that an error in them names the benchmark's file and line as
# an error in its code does; a quoted include found beside the source is named by its full path,
# since the compiler looks for it from the batch's folder. Each source's diagnostic pragmas end
# with it.
#
# A source that must declare something at file scope (a replacement of the global allocator, a
# specialisation of a library's template) cannot share a batch: bench/CMakeLists.txt checks such
# sources one at a time.
set -e
out=$1
shift
tmp=$out.tmp
awk -v out="$out" '
function emit(s) { print s; n++ }
BEGIN { n = 0; emit("// Written by cmake/syntax-batch.sh: benchmark sources checked together.") }
FNR == 1 {
  if (NR > 1) close_source()
  src = FILENAME
  dir = src; sub(/\/[^\/]*$/, "", dir)
  id = src; sub(/^.*\//, "", id); sub(/\.[^.]*$/, "", id); gsub(/[^A-Za-z0-9_]/, "_", id)
  continued = 0
}
{
  line = $0
  if (continued || line ~ /^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif|include|define|undef)([^A-Za-z0-9_]|$)/) {
    if (!continued) {
      emit("#line " FNR " \"" src "\"")
      if (match(line, /^[ \t]*#[ \t]*include[ \t]*"[^"]+"/)) {
        head = substr(line, 1, RLENGTH)
        rest = substr(line, RLENGTH + 1)
        inc = head; sub(/^[^"]*"/, "", inc); sub(/"$/, "", inc)
        pre = head; sub(/"[^"]*"$/, "", pre)
        if (inc !~ /^\// && (getline probe < (dir "/" inc)) >= 0) {
          close(dir "/" inc)
          line = pre "\"" dir "/" inc "\"" rest
        }
      }
    }
    emit(line)
    continued = (line ~ /\\$/)
  }
}
function close_source() {
  emit("#line " (n + 2) " \"" out "\"")
  emit("#pragma GCC diagnostic push")
  emit("namespace qv_syntax_" id " {")
  # Declared before it is defined, as the warnings ask of a function in a named namespace.
  emit("int main(int, char**);")
  emit("#include \"" src "\"")
  emit("}  // namespace qv_syntax_" id)
  emit("#pragma GCC diagnostic pop")
}
END { if (NR > 0) close_source() }
' "$@" > "$tmp"
# Left as it was when nothing changed, so that the batch is not compiled again for nothing.
if cmp -s "$tmp" "$out"; then rm -f "$tmp"; else mv "$tmp" "$out"; fi
