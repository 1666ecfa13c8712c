# Shared by scripts/demo and bench/service_load/run.sh (sourced, not run): builds what the report
# service needs, starts the private cluster with the demo data, the stand-in account service and
# havrel in a folder of its own, and signs in the demo account.
#   services_start WORK_FOLDER   sets: api_port, auth_port, base (http://127.0.0.1:N/v1), token
# The services stop, and the demo rows lose the stored passwords set here, when the sourcing
# script exits.

services_fail() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }

services_pids=()
services_cleanup() {
    for pid in "${services_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    # The stored passwords were enciphered with this run's passphrase: take them out again, so
    # programs of another installation (the tests) find the demo rows as the data left them.
    if [ -n "${PGHOST:-}" ]; then
        PGPASSWORD=$OSTRIVO_BI_PASSWORD psql -h "$PGHOST" -p "$PGPORT" -U "$OSTRIVO_BI_USER" \
            -d bi -qc "UPDATE CONEXOES_BI SET SENHA = NULL WHERE ID IN (1, 2)" >/dev/null 2>&1 \
            || true
    fi
}

services_start() {
    local work=$1 root build install
    shift
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    build=${OSTRIVO_BUILD_DIR:-$root/build}
    export OSTRIVO_BUILD_DIR=$build
    mkdir -p "$work"
    trap services_cleanup EXIT

    "$root/scripts/setup"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j "$(nproc)" --target havrel brassik fake_account_service \
        havrel-demo-setup "$@" >/dev/null

    "$root/scripts/pg" start
    # shellcheck disable=SC1091
    source "$build/pg/env"

    # The installation's passphrase for stored passwords: a setting, in an owner-only file.
    if [ -z "${OSTRIVO_CIPHER_PASSPHRASE:-}" ]; then
        if [ ! -s "$work/cipher-passphrase" ]; then
            (umask 077; head -c 18 /dev/urandom | base64 | tr -d '/+=' > "$work/cipher-passphrase")
        fi
        OSTRIVO_CIPHER_PASSPHRASE=$(cat "$work/cipher-passphrase")
    fi
    export OSTRIVO_CIPHER_PASSPHRASE

    # The stand-in account service on a free loopback port (its first output line).
    : > "$work/account.log"
    "$build/bin/fake_account_service" 0 > "$work/account.log" 2>&1 &
    services_pids+=($!)
    for _ in $(seq 100); do [ -s "$work/account.log" ] && break; sleep 0.1; done
    auth_port=$(head -1 "$work/account.log")
    [[ "$auth_port" =~ ^[0-9]+$ ]] || services_fail "the account service did not start"

    # havrel in a folder of its own with config.ini beside it (API port 0: a free one); the
    # compatibility library is bound by name and looked up beside the program.
    install=$work/havrel
    mkdir -p "$install"
    cp -f "$build/bin/havrel" "$install/havrel"
    cp -f "$build/bin/libbrassik.so" "$install/"
    "$build/bin/havrel-demo-setup" "$install/config.ini" "$work/exports" \
        "http://127.0.0.1:$auth_port/"

    : > "$work/havrel.log"
    (cd "$install" && exec ./havrel < /dev/null > "$work/havrel.log" 2> "$work/havrel.err") &
    services_pids+=($!)
    api_port=
    for _ in $(seq 300); do
        api_port=$(sed -n 's/^Server is runing on port \([0-9]*\)$/\1/p' "$work/havrel.log" | head -1)
        [ -n "$api_port" ] && break
        kill -0 "${services_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    [ -n "$api_port" ] || services_fail "havrel did not start: $(cat "$work/havrel.log")"
    base=http://127.0.0.1:$api_port/v1

    local answer
    answer=$(curl -sS -X POST "$base/auth" -H 'Content-Type: application/json' \
        -d '{"email":"ana@example.com","password":"Ana-Secreta-1"}')
    token=$(printf '%s' "$answer" | sed -n 's/.*"token"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p')
    [ -n "$token" ] || services_fail "sign-in failed: $answer"
}
