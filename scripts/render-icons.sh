#!/usr/bin/env bash
# Renders the logo, the program icon sizes, icon.ico and the two tray images (at the sizes
# panels draw them) from icons/src/*.svg.
# Run again after changing an SVG; the output only depends on the sources.
#   scripts/render-icons.sh          write the PNGs and the .ico into the tree
#   scripts/render-icons.sh --check  render into a scratch folder and fail if the tree is stale
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "render-icons: $tool is missing (scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done

check=0
case "${1-}" in
  "") ;;
  --check) check=1 ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

src=icons/src
out=.
if [ "$check" -eq 1 ]; then
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
fi
mkdir -p "$out/web" "$out/icons/sizes" "$out/icons/tray" "$out/icons/tray-unread"

render() { # svg size target
  rsvg-convert --format=png --width="$2" --height="$2" "$src/$1" --output="$out/$3"
}

# Up to 32 pixels the big artwork turns to mush, so those sizes have their own grid-fitted drawings.
svg_for_size() {
  case "$1" in
    16 | 20 | 22 | 24 | 32) echo "icon-$1.svg" ;;
    *) echo logo.svg ;;
  esac
}

for n in 16 20 22 24 32 40 48 64 128 256; do
  render "$(svg_for_size "$n")" "$n" "icons/sizes/${n}x${n}.png"
done
# Windows asks for these; 22 is a freedesktop size only.
ico_args=()
for n in 16 20 24 32 40 48 64 128 256; do
  ico_args+=(--raw="$out/icons/sizes/${n}x${n}.png")
done

render logo.svg 256 web/logo.png
render icon-32.svg 32 icons/32x32.png
render logo.svg 128 icons/128x128.png
render logo.svg 256 icons/128x128@2x.png
render logo.svg 512 icons/icon.png
render tray.svg 32 icons/tray.png
render tray-unread.svg 32 icons/tray-unread.png
# Panels draw the tray item at 16 to 24 pixels, and at twice that on dense screens.
for n in 16 22 24 32 48; do
  render tray.svg "$n" "icons/tray/${n}x${n}.png"
  render tray-unread.svg "$n" "icons/tray-unread/${n}x${n}.png"
done

# Every image goes into the .ico as PNG, not as a BMP.
icotool --create --output="$out/icons/icon.ico" "${ico_args[@]}"

if [ "$check" -eq 1 ]; then
  stale=0
  while IFS= read -r -d '' f; do
    rel=${f#"$out"/}
    cmp -s "$f" "$rel" || {
      echo "render-icons: $rel is out of date" >&2
      stale=1
    }
  done < <(find "$out" -type f -print0)
  exit "$stale"
fi
