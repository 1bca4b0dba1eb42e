#!/usr/bin/env bash
# e2e.live_preview: the game plays a copy of story 1's chapter 1 with --story-file FILE --watch while this
# script edits FILE. live_preview.txt takes the screenshots and waits for each edit to show; this script
# makes each edit once the screenshot before it exists.
#
#   live_preview.sh DATA_DIR     (GAME, E2E and STORIES in the environment)
set -euo pipefail
data=$1
rm -rf "$data"
mkdir -p "$data/content" e2e-shots
rm -f e2e-shots/live-*.png
cp -R "$STORIES/01-signal-at-midnight" "$data/content/"
chapter="$data/content/01-signal-at-midnight/chapter-1.json"

ASAN_OPTIONS=detect_leaks=0 "$GAME" --headless --data-dir "$data/client" --story-file "$chapter" --watch \
  --automation "$E2E/live_preview.txt" >"$data/game.log" 2>&1 &
game_pid=$!
trap 'kill "$game_pid" 2>/dev/null || true' EXIT

fail() {
  tail -n 80 "$data/game.log" >&2
  echo "e2e.live_preview: $*" >&2
  exit 1
}

# Waits (at most 120 s) for the screenshot FILE, as long as the game runs.
await_shot() {
  for _ in $(seq 1 1200); do
    [ -s "$1" ] && return 0
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended before $1"
    sleep 0.1
  done
  fail "no $1 within 120 s"
}

await_shot e2e-shots/live-1-before.png
# The line on screen, and a background the catalogue lacks (a lint error for the overlay).
sed -i -e "s/Theo? I don't know anyone called Theo\.\.\./Theo? Who is Theo, and why this number?/" \
  -e 's/"title": "observatory",/"title": "observatory-at-dawn",/' "$chapter"
grep -q 'Who is Theo, and why this number?' "$chapter" || fail "the edit did not apply"

await_shot e2e-shots/live-2-after.png
# A member without its value: the JSON no longer parses.
sed -i '0,/"mode": "chat",/s//"mode": ,/' "$chapter"

rc=0
wait "$game_pid" || rc=$?
trap - EXIT
[ "$rc" -eq 0 ] || fail "the game exited with $rc"
grep -q 'Live preview: chapter-1.json reloaded' "$data/game.log" || fail "the reload was not logged"
grep -q 'not reloaded, it does not parse' "$data/game.log" || fail "the broken edit was not logged"
