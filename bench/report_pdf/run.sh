#!/usr/bin/env bash
# The report engine's reference case (10,000 rows x 6 memos, one group with a SUM footer,
# "Página [Page] de [TotalPages]"): prepare and PDF times, DoublePass, 16 reports on 16 threads,
# memory for 10,000 and 1,000,000 rows, and headless Chromium printing the same rows as the
# plainest HTML table to PDF (installed here when missing; skipped with a note when it cannot be).
# Usage: bench/report_pdf/run.sh [build-dir]   (default: <repo>/build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
rows_big="${ROWS_1M:-1000000}"

cmake --build "$build" --target report_pdf_bench >/dev/null
bench="$build/bin/report_pdf_bench"
export QT_QPA_PLATFORM=offscreen

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

figure() {  # name, text
    awk -F': ' -v n="$1" '$1 == n { print $2 }' <<<"$2"
}

seconds_of() {  # command...
    local start end
    start="$(date +%s.%N)"
    "$@" >/dev/null 2>&1
    end="$(date +%s.%N)"
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}

big="$("$bench" rss --rows "$rows_big" 2>/dev/null)"
small="$("$bench" rss 2>/dev/null)"
figures="$("$bench" figures 2>/dev/null)"

chromium_ratio="skipped"
if ! command -v chromium >/dev/null 2>&1; then
    { apt-get install -y chromium || { apt-get update && apt-get install -y chromium; }; } \
        >/dev/null 2>&1 || true
fi
if command -v chromium >/dev/null 2>&1; then
    "$bench" html --rows 10000 -o "$work/table.html" 2>/dev/null
    ours="$(seconds_of "$bench" pdf --rows 10000 -o "$work/ours.pdf")"
    theirs="$(seconds_of chromium --headless --no-sandbox --disable-gpu --no-pdf-header-footer \
        --print-to-pdf="$work/chromium.pdf" "file://$work/table.html")"
    if [ -s "$work/chromium.pdf" ]; then
        chromium_ratio="$(awk -v a="$theirs" -v b="$ours" 'BEGIN { printf "%.1f", a / b }')"
        echo "ours (process, prepare + PDF): $ours s; chromium: $theirs s"
    else
        echo "note: chromium wrote no PDF; chromium_ratio skipped"
    fi
else
    echo "note: chromium could not be installed; chromium_ratio skipped"
fi

echo "pages: $(figure pages "$figures")"
echo "rows_1m_peak_rss_mb: $(figure peak_rss_mb "$big")"
echo "prepare_seconds: $(figure prepare_seconds "$figures")"
echo "pdf_seconds: $(figure pdf_seconds "$figures")"
echo "double_pass_ratio: $(figure double_pass_ratio "$figures")"
echo "threads16_ratio: $(figure threads16_ratio "$figures")"
echo "peak_rss_growth_mb: $(figure peak_rss_growth_mb "$small")"
echo "chromium_ratio: $chromium_ratio"
