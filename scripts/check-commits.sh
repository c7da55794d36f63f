#!/usr/bin/env bash
# Fails when a commit after the base has a subject longer than 72 characters
# or no body. The rule holds from the base on; the commits before it stay as
# they were pushed (history is not rewritten). Without git or without the
# base in the clone (a tarball, a shallow clone), it says so and passes.
#   scripts/check-commits.sh [BASE]    (default: the commit the rule starts at)
# Also usable as a commit-msg hook: scripts/check-commits.sh --message FILE
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
base=${1:-5b5f798}

check_message() {  # $1 = the label, stdin = the whole message
  local message subject body
  message=$(cat)
  subject=$(sed -n '1p' <<<"$message")
  body=$(sed -n '2,$p' <<<"$message" | grep -v '^[[:space:]]*$' || true)
  if ((${#subject} > 72)); then echo "$1: subject of ${#subject} characters (at most 72): $subject"; return 1; fi
  if [ -z "$body" ]; then echo "$1: no body under the subject: $subject"; return 1; fi
}

if [ "$base" = --message ]; then
  grep -v '^#' "$2" | check_message "commit message"
  exit
fi
if ! git -C "$root" rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "check-commits: the base $base is not in this clone; nothing checked"
  exit 0
fi
bad=0
for c in $(git -C "$root" rev-list "$base..HEAD"); do
  git -C "$root" log -1 --format=%B "$c" | check_message "$(git -C "$root" log -1 --format=%h "$c")" || bad=1
done
((bad == 0)) && echo "check-commits: every commit since $base has a short subject and a body"
exit "$bad"
