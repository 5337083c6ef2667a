#!/usr/bin/env bash
# Makes docs/screenshots/watch.png: brivano-run --watch with the example
# profile against the simulated module, after a minute of its drive cycle,
# as tmux shows it, drawn from its text by rsvg-convert.
#   scripts/watch-screenshot.sh [BUILD_FOLDER] [SECONDS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
seconds=${2:-60}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The tmux check of the values' rows runs the view and keeps the screen.
VALUES_HOLD=$seconds VALUES_PANE_OUT="$tmp/pane.txt" "$here/tests/run_values/watch_values_tmux.sh" \
    "$build/tools/run/brivano-run" "$build/tools/ecmsim/brivano-ecmsim" "$here/packaging/examples/vs.ald"
# Each row as a line of SVG text in a monospaced font, the title bold and the
# status line in reverse as the terminal shows them; rsvg-convert draws it.
awk -v cols=116 '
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
    }' "$tmp/pane.txt" >"$tmp/pane.svg"
rsvg-convert "$tmp/pane.svg" -o "$here/docs/screenshots/watch.png"
echo "docs/screenshots/watch.png"
