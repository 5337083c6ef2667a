#!/usr/bin/env bash
# Draws a terminal screen saved as text (tmux capture-pane) into a PNG: each
# row a line of SVG text in a monospaced font, the first row bold and the
# last (a status line) in reverse, as the terminal shows them; rsvg-convert
# draws it.
#   scripts/pane-png.sh PANE_TEXT OUTPUT_PNG [COLUMNS]
set -euo pipefail
pane=$1
out=$2
cols=${3:-116}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
awk -v cols="$cols" '
    function esc(s) { gsub(/&/, "\\&amp;", s); gsub(/</, "\\&lt;", s); gsub(/>/, "\\&gt;", s); return s }
    { line[NR] = $0 }
    END {
        cw = 8.43; lh = 18; w = int(cols * cw + 24); h = NR * lh + 20
        printf "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\">\n", w, h
        printf "<rect width=\"100%%\" height=\"100%%\" fill=\"#101010\"/>\n"
        printf "<g font-family=\"DejaVu Sans Mono\" font-size=\"14\" fill=\"#d8d8d8\" xml:space=\"preserve\">\n"
        for (i = 1; i <= NR; i++) {
            y = 10 + i * lh - 5
            if (i == NR) {
                printf "<rect x=\"12\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"#d8d8d8\"/>\n", y - 13, cols * cw, lh
                printf "<text x=\"12\" y=\"%d\" fill=\"#101010\">%s</text>\n", y, esc(line[i])
            } else {
                printf "<text x=\"12\" y=\"%d\"%s>%s</text>\n", y, (i == 1 ? " font-weight=\"bold\"" : ""), esc(line[i])
            }
        }
        print "</g></svg>"
    }' "$pane" >"$tmp/pane.svg"
rsvg-convert "$tmp/pane.svg" -o "$out"
