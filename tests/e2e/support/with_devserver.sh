#!/usr/bin/env bash
# Runs the game's automation scripts against a reference server of their own, started here on a loopback
# port with the admin interface, so that a script's driver can queue callbacks or faults before the game
# starts. The server is stopped on exit, whatever happened.
#
#   with_devserver.sh DEVSERVER DATA_DIR SETUP_SCRIPT
#
# SETUP_SCRIPT is sourced with these set: $api (the server's API base, ".../api/v1/"), $root (its root
# address), $data (an emptied folder for the run), and the functions admin METHOD PATH [JSON] and
# game SCRIPT [ARGS...] (runs the game headless on $data/client and appends its output to $data/game.log).
set -euo pipefail
devserver=$1
data=$2
setup=$3

rm -rf "$data"
mkdir -p "$data"
"$devserver" --port 0 --admin --db "$data/server.db" >"$data/server.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT

root=""
for _ in $(seq 1 100); do
  root=$(sed -n 's/^listening on \(http:[^ ]*\)$/\1/p' "$data/server.log" | head -n 1)
  [ -n "$root" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$data/server.log" >&2; echo "the server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -n "$root" ] || { echo "the server did not say where it listens" >&2; exit 1; }
root=${root%/}
api="$root/api/v1/"

admin() {
  local method=$1 path=$2 body=${3:-"{}"}
  curl -sS --fail-with-body -X "$method" -H 'Content-Type: application/json' --data "$body" "$root/admin/$path"
  echo
}

game() {
  local script=$1
  shift
  echo "=== $script" >>"$data/game.log"
  if ! ASAN_OPTIONS=detect_leaks=0 "$GAME" --headless --server "$api" --data-dir "$data/client" \
    --automation "$script" "$@" >>"$data/game.log" 2>&1; then
    tail -n 60 "$data/game.log" >&2
    echo "$script: the game failed" >&2
    return 1
  fi
}

# shellcheck source=/dev/null
source "$setup"
