#!/usr/bin/env bash
# Fails when a file under src/ includes a folder at its own layer or above
# (other than its own folder): every include must point down, so that no two
# folders include each other. The layers, top to bottom:
#   api, admin, wdinit  (the exported functions and the two programs)
#   login               (the session windows)
#   users               (the user windows; they may ask access)
#   access              (rights, levels, the audit trail)
#   session             (the session state)
#   ui                  (the toolkit and the window engine)
#   store               (the record store and its drivers)
#   platform, common    (the operating system; plain helpers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
declare -A rank=([api]=8 [admin]=8 [wdinit]=8 [login]=7 [users]=6 [access]=5
  [session]=4 [ui]=3 [store]=2 [platform]=1 [common]=1)
bad=0
while IFS= read -r file; do
  folder=${file#"$root/src/"}; folder=${folder%%/*}
  [ -n "${rank[$folder]:-}" ] || { echo "$file: folder '$folder' has no layer"; bad=1; continue; }
  while IFS= read -r target; do
    [ "$target" = "$folder" ] && continue
    [ "$target" = warden ] && continue  # the public headers, include/warden
    if [ -z "${rank[$target]:-}" ]; then
      echo "${file#"$root/"}: includes \"$target/\", a folder with no layer"; bad=1
    elif (( rank[$target] >= rank[$folder] )); then
      echo "${file#"$root/"}: $folder includes $target, which is not below it"; bad=1
    fi
  done < <(sed -nE 's/^[[:space:]]*#[[:space:]]*include[[:space:]]+"([a-z_]+)\/.*/\1/p' "$file")
done < <(find "$root/src" -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
((bad == 0)) && echo "check-layers: every include in src/ points down"
exit "$bad"
