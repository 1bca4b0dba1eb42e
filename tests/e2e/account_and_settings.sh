# e2e.account_and_settings (sourced by support/with_devserver.sh): account_and_settings.txt links an
# e-mail and the social network, changes the language, sends a support message, reads with large and
# instant text and deletes the account. Here: the server's side of each step.
game "$E2E/account_and_settings.txt"
requests=$(admin GET requests)
reports=$(admin GET reports)
faults=()
grep -q '"path":"/api/v1/users/current/assign"' <<<"$requests" || faults+=("the e-mail link never reached the server")
grep -q '"path":"/api/v1/users/current/assign/fb"' <<<"$requests" || faults+=("the social link never reached the server")
grep -q '"path":"/api/v1/users/current/language"' <<<"$requests" || faults+=("the language change never reached the server")
grep -q 'The storm chapter froze once.' <<<"$reports" || faults+=("the server holds no support message")
grep -q '"path":"/api/v1/users/current/remove"' <<<"$requests" || faults+=("the deletion never reached the server")
# A new player signed in after the deletion.
[ "$(grep -o '"path":"/api/v1/auth/join"' <<<"$requests" | wc -l)" -ge 2 ] || faults+=("no new sign-in after the deletion")
# A new player: the deleted one's address is gone from what the game shows of the user.
grep -q 'robin@example.com' <<<"$(sed -n '/the account was deleted/,$p' "$data/game.log" | grep 'Signed in')" &&
  faults+=("the player signed in after the deletion still has the old address")
grep -q 'secret1' "$data/game.log" && faults+=("the password is in the game's log")
if [ "${#faults[@]}" -gt 0 ]; then
  tail -n 60 "$data/game.log" >&2
  printf 'e2e.account_and_settings: %s\n' "${faults[@]}" >&2
  exit 1
fi
