# e2e.rewards (sourced by support/with_devserver.sh): the offer pop-up's free rewards against the server's
# records. rewards_1.txt claims the daily gift and watches a rewarded video (one closed early first);
# rewards_2.txt starts again on the same data folder: a claim the server refuses shows the wait left, and
# the server's offer shows both items still counting down. Here: the balance and the claims the server saw.

offer='{"type":"bank","data":{"ui":"offer"}}'
# An offer made before the claim: the gift still says it can be taken.
stale='{"type":"bank","data":{"ui":"offer","content":[{"ui":{"cols":1},"gifts":[{"id":1,"label":"DAILY_GIFT_LABEL","type":"soft","reward":10,"is_active":true,"timer":0}]}]}}'

admin POST callbacks "{\"callbacks\":[$offer]}" >/dev/null
game "$E2E/rewards_1.txt"
first=$(admin POST players/1/balance '{}')

# The game hands the newest callback first: the stale offer, then the server's.
admin POST callbacks "{\"callbacks\":[$offer,$stale]}" >/dev/null
game "$E2E/rewards_2.txt"
second=$(admin POST players/1/balance '{}')
requests=$(admin GET requests)

faults=()
# 50 to start with, 10 for the gift, 3 for the video watched to the end; nothing for the early close.
grep -q '"soft_currency":63[,}]' <<<"$first" || faults+=("after the claims the balance is not 63: $first")
grep -q '"soft_currency":63[,}]' <<<"$second" || faults+=("the refused claim changed the balance: $second")
[ "$(grep -o '"path":"/api/v1/rewards/store/daily"' <<<"$requests" | wc -l)" -eq 2 ] ||
  faults+=("the daily gift was not claimed exactly twice (once paid, once refused)")
[ "$(grep -o '"path":"/api/v1/rewards/store/video"' <<<"$requests" | wc -l)" -eq 1 ] ||
  faults+=("the video reward was not claimed exactly once")
if [ "${#faults[@]}" -gt 0 ]; then
  tail -n 80 "$data/game.log" >&2
  printf 'e2e.rewards: %s\n' "${faults[@]}" >&2
  exit 1
fi
