#!/usr/bin/env bash
# Sets up the machine and runs every test: the main build, then the build
# with the address and undefined-behaviour sanitizers. Both library builds
# (libwarden16 and libwarden10) are tested in each, on the SQLite driver
# and on the PostgreSQL driver against a temporary cluster started here
# (a unix socket in a temporary folder, no TCP port) and stopped at the end.
# Then the thread checks: the tests that run threads or stations at once,
# under the thread sanitizer, and the libraries compiled by clang with its
# thread-safety analysis of the library lock.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/check-layers.sh"
"$root/scripts/check-commits.sh"
export QT_QPA_PLATFORM=offscreen

# Straight under /tmp, whatever TMPDIR says: the server's user must reach it.
cluster=$(mktemp -d /tmp/warden-pg-XXXXXX)
trap '"$root/scripts/pg-cluster.sh" stop "$cluster" >/dev/null 2>&1 || true' EXIT
"$root/scripts/pg-cluster.sh" start "$cluster" >/dev/null
# shellcheck disable=SC1091
source "$cluster/env"  # PGPASSFILE and WARDEN_TEST_PG: the PostgreSQL runs must reach it
jobs=$(nproc)

"$root/scripts/build.sh" "$root/build/release" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build/release" --output-on-failure -j"$jobs"
"$root/scripts/check-exports.sh" "$root/build/release"
"$root/scripts/check-install.sh" "$root/build/release"

"$root/scripts/build.sh" "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DWARDEN_SANITIZE=ON -DWARDEN_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp":print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure -j"$jobs"

# The tests that run threads, or several stations (processes) at once.
thread_tests='\.(Threads|ThreadsQt|Stations|StoreStations|LoginBesideAnotherStation)\.'
thread_tests+='|CallingThread|StationsRegisteringAtOnce|StationsAddingUsersAtOnce|WhileOtherStationsAdd'
cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARDEN_TSAN=ON \
  -DWARDEN_BENCH=OFF -DWARDEN_DEMO=OFF >/dev/null
cmake --build "$root/build/tsan" --target warden_tests16 warden_tests10 -- -j"$jobs"
TSAN_OPTIONS="suppressions=$root/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir "$root/build/tsan" -R "$thread_tests" --output-on-failure -j"$jobs"

# Only the libraries: what the analysis checks is their sources.
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/thread-safety" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DWARDEN_THREAD_SAFETY=ON -DWARDEN_TESTS=OFF -DWARDEN_BENCH=OFF -DWARDEN_DEMO=OFF >/dev/null
cmake --build "$root/build/thread-safety" --target warden16 warden10 -- -j"$jobs"

# ---- fuzz: the libFuzzer targets (fuzz/), built by clang where it is
# installed (setup.sh installs it), with every source under the address and
# undefined-behaviour sanitizers; each runs a fixed number of inputs from
# its corpus in the tree (fuzz/corpus/).
if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build/fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DWARDEN_FUZZ=ON -DWARDEN_TESTS=OFF -DWARDEN_BENCH=OFF -DWARDEN_DEMO=OFF >/dev/null
  cmake --build "$root/build/fuzz" --target fuzz_ini fuzz_c_api -- -j"$jobs"
  ctest --test-dir "$root/build/fuzz" -R '^fuzz\.' --output-on-failure -j2
else
  echo "test.sh: clang++ is not installed; the fuzz targets were not built or run" >&2
fi
