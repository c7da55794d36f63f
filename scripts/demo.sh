#!/usr/bin/env bash
# The main job on a fresh machine: set up, build, prepare a data folder with
# WdInit the way an administrator sets up an installation, then start the demo
# host application from that station folder. With a display both show their
# windows; without one (or on Qt's offscreen platform) WdInit writes to the
# terminal and the demo prints its access checks instead of opening a window.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
station="$root/build/demo"
mkdir -p "$station/data"
printf '[Warden]\npath=%s\n' "$station/data" > "$station/Warden.Ini"
cd "$station"

headless=no
case "${QT_QPA_PLATFORM:-}" in
  offscreen|minimal) headless=yes ;;
  "") [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || headless=yes ;;
esac

if [ "$headless" = yes ]; then
  env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$root/build/release/wdinit15"
else
  out=$("$root/build/release/wdinit15")
  [ -z "$out" ] || echo "$out"
  # WdInit names its file only when it wrote to the terminal: the display
  # could not be opened (a stale DISPLAY over ssh), so the demo can't either.
  if grep -q 'Ward\.db$' <<<"$out"; then
    echo "The display cannot be opened: the demo runs offscreen."
    headless=yes
  fi
fi
echo "Data file ready: $station/data/Ward.db"

demo="$root/build/release/demo/warden-demo"
if [ "$headless" = yes ]; then
  # Nobody can answer the first-user questions here: run without users (the
  # login answers 3) and print the access checks.
  QT_QPA_PLATFORM=offscreen "$demo" --smoke --run-without-users
else
  # The first login on the new file asks to add a first user, who becomes
  # Supervisor with his login code as password.
  "$demo"
fi
