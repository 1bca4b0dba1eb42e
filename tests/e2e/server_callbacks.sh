# e2e.server_callbacks (sourced by support/with_devserver.sh): the admin interface queues a notification
# banner, a message pop-up, a full-screen message, a panel, a match, an incoming call, a "refresh", a
# reminder and a last pop-up whose button opens the featured story; server_callbacks.txt checks that the
# game shows them one after another in that order, screenshots each and acts on their buttons. Here: the
# reminder was scheduled and the banner's button reached the server.

# The game hands the newest callback first, so they are queued from the last to the first.
tac "$E2E/server_callbacks.jsonl" | while IFS= read -r callback; do
  admin POST callbacks "{\"callbacks\":[${callback//@ROOT@/$root}]}" >/dev/null
done
game "$E2E/server_callbacks.txt"

faults=()
grep -q 'reminder juno-reminder kept, due in 3600 s' "$data/game.log" || faults+=("the reminder was not scheduled")
admin GET requests | grep -q '"from":"banner"' || faults+=("the banner's button did not reach the server")
if [ "${#faults[@]}" -gt 0 ]; then
  tail -n 80 "$data/game.log" >&2
  printf 'e2e.server_callbacks: %s\n' "${faults[@]}" >&2
  exit 1
fi
