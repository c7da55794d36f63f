#!/usr/bin/env bash
# The main job on a fresh machine: set up, build, and prepare a data folder
# with WdInit, the way an administrator sets up an installation. WdInit shows
# its window where there is a display and writes to the terminal elsewhere.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
station="$root/build/demo"
mkdir -p "$station/data"
printf '[Warden]\npath=%s\n' "$station/data" > "$station/Warden.Ini"
cd "$station"
"$root/build/release/wdinit15"
echo "Data file ready: $station/data/Ward.db"
