#!/bin/bash
# Makes the fuzz target's seeds from the layer's fixtures and the frontend's
# pages: each input is RML, 0x1e, RCSS, 0x1e, operations. Files are copied
# byte for byte, so fixtures with NUL bytes or invalid UTF-8 stay as they are.
#   make_seeds.sh <source folder> <seed folder>
set -euo pipefail
src=$1
out=$2
mkdir -p "$out"
ops=$'u\nq\t#lmenu .focusable, #l-change\nc\t\tpanel-open\t1\nf\t.focusable\t1\nh\t.litem\nu\ni\t#page\t<div id="x" class="a b">t&amp;u<span>v</span></div>\np\t#x\twidth\t12dp\nr\t1.5\nu\nq\tdiv, span, #x\nf\t#x span\t1\ne\t#x span\t<p>w</p>\nu\no\tselect\nu\nm\t10\t60\nd\t0\nm\t10\t90\nD\t0\nk\t93\nk\t72\ns\tselect\tedges\nw\t1\nu\n'

n=0
# emit <rml file> <rcss file>
emit() {
  { cat "$1"; printf '\x1e'; cat "$2"; printf '\x1e%s' "$ops"; } > "$out/seed-$n"
  n=$((n + 1))
}

page=$src/assets/frontend/launcher.rml
sheet=$src/assets/frontend/launcher.rcss
for rcss in "$src"/assets/frontend/*.rcss; do
  emit "$page" "$rcss"
done
# The HUD editor's page, cut out of its source, with values out of range.
hud=$(mktemp)
odd=$(mktemp)
trap 'rm -f "$hud" "$odd"' EXIT
sed -n '/R"RML(/,/)RML"/p' "$src/src/frontend/hud_editor_page.cpp" | sed -e '1s/.*R"RML(//' -e '$s/)RML".*//' > "$hud"
printf '#panel { width: 1e30dp; } .box { border-width: -3px; } #list { max-height: NaNdp; }' > "$odd"
emit "$hud" "$odd"

# Each fixture document with its own sheet when it has one; each fixture
# sheet under the launcher's document.
shopt -s nullglob globstar
for rml in "$src"/tests/ui/data/**/*.rml; do
  own=${rml%.rml}.rcss
  if [ -f "$own" ]; then emit "$rml" "$own"; else emit "$rml" "$sheet"; fi
done
for rcss in "$src"/tests/ui/data/**/*.rcss; do
  emit "$page" "$rcss"
done
