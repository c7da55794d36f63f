#!/usr/bin/env bash
# Compiles the two example hosts the way the README shows, against a built
# library, and runs them on a data file WdInit makes: what a host developer
# does first. Usage: examples/run_examples.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# As in the README: the headers, the library, and where to find it at run time.
cc -std=c99 -Wall -Wextra -I"$root/include" "$root/examples/hello_host.c" \
  -L"$build" -lwarden16 -Wl,-rpath,"$build" -o "$work/hello_c"
c++ -std=c++17 -Wall -Wextra -I"$root/include" "$root/examples/hello_host.cpp" \
  -L"$build" -lwarden16 -Wl,-rpath,"$build" -o "$work/hello_cpp"

mkdir -p "$work/data"
printf '[Warden]\npath=%s\n' "$work/data" > "$work/Warden.Ini"
cd "$work"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$build/wdinit15" >/dev/null
passed=0 failed=0
for host in hello_c hello_cpp; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "./$host")
  echo "$out"
  # Nobody has access yet: every right, and none in the area reserved for Supervisors
  # (the session runs at Supervisor level, so that too answers every right).
  if grep -q '^Orders/Open: 0x7fffffff$' <<<"$out" && grep -q '^Warden 16, application 1' <<<"$out"; then
    passed=$((passed + 1))
  else
    echo "$host: unexpected output"; failed=$((failed + 1))
  fi
done
echo "examples: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
