#!/usr/bin/env bash
# CTest: installs the build tree into a temporary prefix and checks the layout the desktop and the
# Debian package rely on, then validates the desktop entry and the AppStream metadata.
#   check_install.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  "bin/quorvant"
  "bin/quorvant-cli"
  "lib/quorvant/quorvant_ocr_onnx.so"
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/man/man1/quorvant.1"
  "share/man/man1/quorvant-cli.1"
  "share/doc/quorvant/LICENSE"
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done

actual=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  echo "check_install: the installed files differ from the expected layout" >&2
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  exit 1
fi

for program in quorvant quorvant-cli; do
  [ -x "$prefix/bin/$program" ] || { echo "check_install: bin/$program is not executable" >&2; exit 1; }
done
ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/quorvant" --version | grep -q '^quorvant [0-9]' ||
  { echo "check_install: the installed quorvant --version did not answer" >&2; exit 1; }

# The text recognizer's network runner sits where the installed program looks for it
# (bin/../lib/quorvant), finds every library it needs, and exports its entry alone.
runner="$prefix/lib/quorvant/quorvant_ocr_onnx.so"
if ldd "$runner" | grep -q 'not found'; then
  echo "check_install: $runner lacks libraries:" >&2; ldd "$runner" | grep 'not found' >&2; exit 1
fi
exports=$(nm -D --defined-only "$runner" | awk '$2 == "T" {print $3}' | grep -v '^_' || true)
[ "$exports" = "quorvant_ocr_onnx" ] ||
  { echo "check_install: $runner exports '$exports', not its entry alone" >&2; exit 1; }
# Nothing of the runtime it brings is linked with the program.
if ldd "$prefix/bin/quorvant" | grep -q 'libopencv'; then
  echo "check_install: bin/quorvant links OpenCV, which only the runner should load" >&2; exit 1
fi

# Each icon is a PNG of its own size.
for size in 16 22 24 32 48 64 128 256 512; do
  f="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  dims=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$f")
  [ "$dims" = "${size}x${size}" ] || { echo "check_install: $f is $dims" >&2; exit 1; }
done

grep -q '^\.TH QUORVANT "1"' "$prefix/share/man/man1/quorvant.1" ||
  { echo "check_install: the manual page has no header" >&2; exit 1; }
grep -q 'new\\-window' "$prefix/share/man/man1/quorvant.1" ||
  { echo "check_install: the manual page lacks the options of --help" >&2; exit 1; }
grep -q 'quorvant\\-cli ui' "$prefix/share/man/man1/quorvant-cli.1" ||
  { echo "check_install: quorvant-cli's manual page lacks its ui area" >&2; exit 1; }
for page in quorvant quorvant-cli; do
  if grep -q '???' "$prefix/share/man/man1/$page.1"; then
    echo "check_install: the manual page of $page lost characters of --help" >&2; exit 1
  fi
done
ASAN_OPTIONS=detect_leaks=0 "$prefix/bin/quorvant-cli" --version | grep -q '[0-9]' ||
  { echo "check_install: the installed quorvant-cli --version did not answer" >&2; exit 1; }

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
echo "check_install: layout, desktop entry and metadata are valid"
