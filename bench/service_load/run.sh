#!/usr/bin/env bash
# Report-service load: N concurrent requests (default 200) for the demo report "Ventas por
# región" as PDF, from a second process on loopback against havrel with the private cluster and
# the stand-in account service; each polled to a final state and its file downloaded.
# Usage: bench/service_load/run.sh [N]     (OSTRIVO_PGPORT picks the cluster's port)
# Prints last: single_seconds, p50_seconds, p99_seconds, throughput_ratio, lost_jobs, stuck_jobs.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${OSTRIVO_BUILD_DIR:-$root/build}
n=${1:-200}
work=$build/bench-service-load

# shellcheck source=scripts/lib/services.sh
source "$root/scripts/lib/services.sh"
services_start "$work" service_load_client
rm -rf "$work/exports"

body='{"report_id": 10, "format": "pdf", "filters": [{"name": "Ejercicio", "value": 2025}],'
body+=' "params": [{"name": "MONTOMINIMO", "value": 200000}]}'
"$build/bin/service_load_client" "$api_port" "$token" "$body" "$n" 600
