#!/usr/bin/env bash
# Makes docs/screenshot.png: nzk on samples/tutorial.txt with the line cursor (V) and the
# marks for spaces, full-width spaces, TABs and line ends (S Z T R) on, in an 80x25 st
# terminal with a Japanese font on a virtual X server. Not part of the tests.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
xvfb_pid=""
term_pid=""
finish() {
    [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
# Quiet unless something fails: then what the steps printed is shown.
quiet() {
    "$@" >>"$work/steps.log" 2>&1 || { cat "$work/steps.log" >&2; exit 1; }
}
# xdotool's warnings (a focus the virtual server reports oddly) go to the log too.
xdo() { xdotool "$@" 2>>"$work/steps.log"; }
quiet scripts/setup.sh --build-only
quiet scripts/setup.sh --screenshot
quiet cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
quiet cmake --build build --target nzk

out=docs/screenshot.png
mkdir -p docs

# A display of our own: Xvfb picks a free number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"

# st draws a glyph wider than its cell whole, over the blank that follows it, as nzk expects
# where the terminal draws ambiguous characters one column wide. Kanji and kana come from
# the CJK font by fontconfig's fallback.
st -g 80x25+0+0 -f "DejaVu Sans Mono:pixelsize=15" \
    -e env LANG=C.UTF-8 LC_ALL=C.UTF-8 build/nzk samples/tutorial.txt 2>"$work/st.log" &
term_pid=$!
window=$(xdo search --sync --onlyvisible --pid "$term_pid" | head -1)
xdo mousemove --window "$window" 100 100
sleep 1.5  # nzk starts, measures the terminal and draws the first page
# Lower case: the viewer takes letters in either case, and SHIFT+V would cycle backwards.
for key in v s z t r; do
    xdo key --window "$window" "$key"
    sleep 0.3
done
# The line cursor a few rows down, on the key table.
for _ in 1 2 3 4 5 6 7 8; do
    xdo key --window "$window" Down
    sleep 0.1
done
sleep 1
quiet import -window "$window" "$out"
