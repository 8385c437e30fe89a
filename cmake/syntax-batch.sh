#!/bin/sh
# syntax-batch.sh OUT [--define NAME[=VALUE]]... [--file-scope] SOURCE ...
#
# Writes one translation unit holding several benchmark sources of equal libraries and include
# folders, for a build that only checks that they compile (cmake/syntax-only.sh): the headers they
# share are read and their inline code instantiated once for the batch instead of once a source.
# --define and --file-scope apply to the SOURCE that follows them.
#
# Each source keeps its file-local names, its `main` among them, in a namespace of its own. Its
# preprocessor lines (includes, conditions, definitions) come first at file scope, so that every
# header is read there and its guard makes the same include inside the namespace empty. They carry
# the source's own name and line, so that an error in them names the benchmark's file and line as
# an error in its code does; a quoted include found beside the source is named by its full path,
# since the compiler looks for it from the batch's folder. The source's own definitions, its
# diagnostic pragmas and any macro it defines under those names end with it.
#
# A source that must declare something at file scope (a replacement of the global allocator, a
# specialisation of a library's template) is marked --file-scope and comes last: it is included
# as it is, after every namespace of the others, so that nothing it declares reaches them.
set -e
out=$1
shift
tmp=$out.tmp
: > "$tmp"
defines=
file_scope=
done_file_scope=
for arg in "$@"; do
  case $arg in
    --define=*) defines="$defines
${arg#--define=}"; continue ;;
    --file-scope) file_scope=1; continue ;;
  esac
  if [ -n "$done_file_scope" ]; then
    echo "syntax-batch.sh: $arg follows a --file-scope source, which must come last" >&2
    rm -f "$tmp"
    exit 1
  fi
  n=$(wc -l < "$tmp")
  awk -v out="$out" -v n="$n" -v defines="$defines" -v file_scope="$file_scope" '
function emit(s) { print s; n++ }
BEGIN {
  if (n == 0) emit("// Written by cmake/syntax-batch.sh: benchmark sources checked together.")
  src = ARGV[1]
  dir = src; sub(/\/[^\/]*$/, "", dir)
  id = src; sub(/^.*\//, "", id); sub(/\.[^.]*$/, "", id); gsub(/[^A-Za-z0-9_]/, "_", id)
  nd = split(defines, d, "\n")
  names = ""
  for (i = 1; i <= nd; i++) {
    if (d[i] == "") continue
    name = d[i]; sub(/=.*$/, "", name)
    value = "1"
    if (index(d[i], "=")) { value = d[i]; sub(/^[^=]*=/, "", value) }
    emit("#pragma push_macro(\"" name "\")")
    emit("#undef " name)
    emit("#define " name " " value)
    names = names " " name
  }
  emit("#pragma GCC diagnostic push")
  continued = 0
}
!file_scope && (continued || /^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif|include|define|undef)([^A-Za-z0-9_]|$)/) {
  line = $0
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
END {
  emit("#line " (n + 2) " \"" out "\"")
  if (file_scope) {
    emit("#include \"" src "\"")
  } else {
    emit("namespace qv_syntax_" id " {")
    # Declared before it is defined, as the warnings ask of a function in a named namespace.
    emit("int main(int, char**);")
    emit("#include \"" src "\"")
    emit("}  // namespace qv_syntax_" id)
  }
  emit("#pragma GCC diagnostic pop")
  nn = split(names, m, " ")
  for (i = nn; i >= 1; i--) emit("#pragma pop_macro(\"" m[i] "\")")
}
' "$arg" >> "$tmp"
  [ -z "$file_scope" ] || done_file_scope=1
  defines=
  file_scope=
done
# Left as it was when nothing changed, so that the batch is not compiled again for nothing.
if cmp -s "$tmp" "$out"; then rm -f "$tmp"; else mv "$tmp" "$out"; fi
