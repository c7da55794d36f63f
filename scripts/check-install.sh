#!/usr/bin/env bash
# Installs a build into a staging folder the way a packager does and builds
# two outside hosts against what was installed, one through pkg-config and
# one through find_package(Warden), then runs both on a data file the
# installed wdinit15 makes; and configures a project that adds the source
# tree with add_subdirectory. Usage: scripts/check-install.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" >/dev/null
prefix="$stage$(cmake -L -N "$build" | awk -F= '/^CMAKE_INSTALL_PREFIX:/ {print $2}')"
pcdir=$(dirname "$(find "$prefix" -name warden16.pc)")
libdir=$(dirname "$(find "$prefix" -name libwarden16.so)")
for must in "$prefix/include/warden/warden.h" "$libdir/libwarden16.so.1" "$libdir/libwarden10.so.1" \
            "$prefix/bin/wdinit15" "$prefix/bin/wdinit" "$prefix/bin/warden-admin" \
            "$stage/etc/warden/Warden.Ini"; do
  [ -e "$must" ] || { echo "not installed: $must"; exit 1; }
done
[ "$(objdump -p "$libdir/libwarden16.so" | awk '/SONAME/ {print $2}')" = libwarden16.so.1 ] || { echo "SONAME"; exit 1; }

work="$stage/work"
mkdir -p "$work/data"
printf '[Warden]\npath=%s\n' "$work/data" > "$work/Warden.Ini"
# pkg-config, as a Makefile would.
cc -std=c99 -Wall -Wextra "$root/examples/hello_host.c" \
  $(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs warden16) -o "$work/hello_pc"
# find_package, as a CMake project would.
cmake -S "$root/examples/cmake_host" -B "$work/cmake_host" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake_host" >/dev/null

# add_subdirectory: the libraries come without Warden's tests, benchmarks or demo.
cmake -S "$root/examples/subdir_host" -B "$work/subdir_host" -G Ninja >/dev/null
targets=$(cmake --build "$work/subdir_host" -- -t targets all)
grep -q 'hello_subdir' <<<"$targets" && grep -q 'warden16' <<<"$targets" || { echo "add_subdirectory: no host or library"; exit 1; }
if grep -E -q 'warden_tests|warden_bench|warden-demo' <<<"$targets"; then
  echo "add_subdirectory: Warden's tests, benchmarks or demo were built too"; exit 1
fi

cd "$work"
export LD_LIBRARY_PATH="$libdir"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/wdinit15" >/dev/null
passed=0 failed=0
for host in ./hello_pc ./cmake_host/hello_cmake; do
  if env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$host" | grep -q '^Orders/Open: 0x7fffffff$'; then
    passed=$((passed + 1))
  else
    echo "$host: did not run against the installed library"; failed=$((failed + 1))
  fi
done
echo "installed: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
