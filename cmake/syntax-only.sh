#!/bin/sh
# Compiler launcher for sources that are built only to prove they still compile (the sanitizer
# presets' benchmark programs, which nothing links there): the compiler checks the source, its
# templates included, and writes the dependency file, but generates no code, which is most of a
# sanitized compile. The object named by -o is left empty so the build sees it as made.
out=
prev=
for arg in "$@"; do
  [ "$prev" = "-o" ] && out=$arg
  prev=$arg
done
"$@" -fsyntax-only || exit
if [ -n "$out" ]; then : > "$out"; fi
