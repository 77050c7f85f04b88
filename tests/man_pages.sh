#!/bin/bash
# The man pages render with man-db and groff without a warning.
# usage: man_pages.sh PAGE...
set -euo pipefail
for page in "$@"; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page:"
        echo "$warnings"
        exit 1
    fi
    lines=$(MANWIDTH=80 man -E UTF-8 -l "$page" 2>/dev/null | wc -l)
    [ "$lines" -gt 10 ] || { echo "$page renders to $lines lines"; exit 1; }
    echo "$page: $lines lines, no warnings"
done
