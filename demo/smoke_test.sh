#!/usr/bin/env bash
# The demo on a fresh data file, without a display: WdInit creates the file,
# then the demo logs in with "run without users" and checks every action.
# Run as: smoke_test.sh WDINIT15 WARDEN_DEMO
set -euo pipefail
wdinit=$(realpath "$1")
demo=$(realpath "$2")
fail() { echo "demo smoke test failed: $*" >&2; exit 1; }

station=$(mktemp -d)
trap 'rm -rf "$station"' EXIT
mkdir "$station/data"
printf '[Warden]\npath=%s\n' "$station/data" > "$station/Warden.Ini"
cd "$station"

# Without a display WdInit writes its message to the terminal instead of
# waiting for its window to be closed.
status=0
env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$wdinit" > wdinit.out 2>&1 || status=$?
[ "$status" -eq 0 ] || { cat wdinit.out >&2; fail "wdinit15 exited with $status"; }
[ -f data/Ward.db ] || fail "wdinit15 made no data/Ward.db"

export QT_QPA_PLATFORM=offscreen
timeout 60 "$demo" --smoke --run-without-users > demo.out 2> demo.err || status=$?
cat demo.out
[ "$status" -eq 0 ] || { cat demo.err >&2; fail "warden-demo exited with $status"; }
grep -qx 'No users have access yet: running with every right.' demo.out ||
  fail "no \"No users have access yet\" line"

checks=$(grep -cE '^[A-Za-z]+/.+: 0x[0-9a-f]{8}$' demo.out || true)
full=$(grep -cE '^[A-Za-z]+/.+: 0x7fffffff$' demo.out || true)
[ "$checks" -ge 12 ] || fail "expected a check line per action, found $checks"
[ "$full" -eq "$checks" ] || fail "only $full of $checks checks gave every right (0x7fffffff)"
grep -q '^Reports/Payroll report (Supervisors only): 0x7fffffff$' demo.out ||
  fail "the Supervisors-only check did not give every right"

# A second run finds the same file and its areas again.
timeout 60 "$demo" --smoke --run-without-users > again.out 2> again.err || status=$?
[ "$status" -eq 0 ] || { cat again.err >&2; fail "second run exited with $status"; }
cmp -s demo.out again.out || { diff demo.out again.out >&2; fail "second run answered differently"; }
echo "demo smoke test: $checks checks, every right"
