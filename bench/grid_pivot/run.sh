#!/usr/bin/env bash
# Runs the compiled grid and pivot benchmark against the running test cluster (builds nothing).
#   bench/grid_pivot/run.sh [build-folder]   default: build
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
if [ -z "${PGHOST:-}" ] && [ -f "$root/build/pg/env" ]; then
    # shellcheck disable=SC1091
    source "$root/build/pg/env"
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bin/grid_pivot_bench" "$out"
