#!/usr/bin/env bash
# Throughput of GET /status: our server (all four middlewares) against nginx serving the same
# JSON body with 4 workers, both on loopback, each under `wrk -t4 -c64 -d5s` (two rounds, the
# better of each). Then 10,000 idle
# connections are opened to our server and held while `wrk -t2 -c16 -d3s` measures /status again.
# Prints last: requests_per_second, nginx_ratio, idle_connections_held, idle_p99_ms.
# Usage: bench/api_status/run.sh [build-dir]   (default: <repo>/build)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
build="${1:-$repo/build}"
duration="${WRK_DURATION:-5s}"

for tool in wrk nginx curl python3; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool" >&2; exit 1; }
done

cmake --build "$build" --target api_status_server >/dev/null
ulimit -n "$(ulimit -Hn)"
server_bin="$build/bin/api_status_server"

work="$(mktemp -d)"
server_pid=""
nginx_pid=""
cleanup() {
    # A killed child's exit status must not end the clean-up early (errexit), or nginx would
    # outlive the script.
    set +e
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null; fi
    if [ -n "$nginx_pid" ]; then kill -QUIT "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

wait_for() {  # url
    for _ in $(seq 1 100); do
        curl -fsS -o /dev/null "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    echo "no answer from $1" >&2
    exit 1
}

our_port="$(free_port)"
# Idle connections wait as long as nginx lets them (its header timeout is 60 s).
"$server_bin" "$our_port" idle_ms=60000 >"$work/server.log" 2>&1 &
server_pid=$!
wait_for "http://127.0.0.1:$our_port/status"

# nginx answers the body our server gives, so both send the same bytes.
body="$(curl -fsS "http://127.0.0.1:$our_port/status")"
nginx_port="$(free_port)"
mkdir -p "$work/nginx/logs"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 4;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx/body;
    proxy_temp_path $work/nginx/proxy;
    server {
        listen 127.0.0.1:$nginx_port;
        location = /status {
            default_type application/json;
            return 200 '$body';
        }
    }
}
CONF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" \
    </dev/null >"$work/nginx/logs/stdout.log" 2>&1 &
nginx_pid=$!
wait_for "http://127.0.0.1:$nginx_port/status"

# Runs wrk and prints "<requests per second> <p99 latency in ms>".
measure() {  # url [threads connections duration]
    wrk -t"${2:-4}" -c"${3:-64}" -d"${4:-$duration}" --latency "$1" >"$work/wrk.out"
    python3 - "$work/wrk.out" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
rps = float(re.search(r"Requests/sec:\s*([\d.]+)", text).group(1))
value, unit = re.search(r"^\s*99%\s+([\d.]+)(us|ms|s)\s*$", text, re.M).groups()
ms = float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]
errors = re.search(r"Non-2xx or 3xx responses:\s*(\d+)", text)
if errors:
    sys.stderr.write(f"warning: {errors.group(1)} answers were not 2xx\n")
print(f"{rps:.0f} {ms:.3f}")
PY
}

# Two rounds, each server in turn, the better round of each counted: on a shared machine the
# load of other work comes and goes between runs.
ours=0; theirs=0
for _ in 1 2; do
    read -r r p < <(measure "http://127.0.0.1:$our_port/status")
    if python3 -c "import sys; sys.exit(0 if $r > $ours else 1)"; then ours=$r; ours_p99=$p; fi
    read -r r p < <(measure "http://127.0.0.1:$nginx_port/status")
    if python3 -c "import sys; sys.exit(0 if $r > $theirs else 1)"; then theirs=$r; theirs_p99=$p; fi
done

# Holds the idle connections open in the background until told to count them.
idle_count="${IDLE_CONNECTIONS:-10000}"
python3 - "$our_port" "$idle_count" "$work/idle.ready" "$work/idle.count" "$work/idle.done" <<'PY' &
import os, resource, socket, sys, time
port, count, ready, result, done = int(sys.argv[1]), int(sys.argv[2]), *sys.argv[3:]
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
held = []
for _ in range(count):
    s = socket.socket()
    s.connect(("127.0.0.1", port))
    held.append(s)
time.sleep(0.5)
open(ready, "w").close()
while not os.path.exists(done):
    time.sleep(0.05)
# A connection the server closed reads as end of input; an open idle one has nothing to read.
alive = 0
for s in held:
    s.setblocking(False)
    try:
        s.recv(1)  # b"": closed by the server
    except BlockingIOError:
        alive += 1
    except OSError:
        pass
open(result, "w").write(str(alive))
PY
idle_pid=$!
for _ in $(seq 1 600); do [ -e "$work/idle.ready" ] && break; sleep 0.1; done
read -r _ idle_p99 < <(measure "http://127.0.0.1:$our_port/status" 2 16 3s)
touch "$work/idle.done"
wait "$idle_pid"
held="$(cat "$work/idle.count")"

echo "p99_latency_ms: $ours_p99"
echo "nginx_p99_latency_ms: $theirs_p99"
echo "nginx_requests_per_second: $theirs"
echo "requests_per_second: $ours"
python3 -c "print(f'nginx_ratio: {$ours / $theirs:.2f}')"
echo "idle_connections_held: $held"
echo "idle_p99_ms: $idle_p99"
