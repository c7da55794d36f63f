#!/usr/bin/env bash
# Runs every benchmark and prints two tables: each subject's time, the time
# of its baseline (the same work by the shortest raw route, taken in turns
# with it in the same function on the same file), their ratio and the data
# file's size, with a row of its own for the limit a subject is measured
# against where one exists; and the resident sizes of the memory runs.
#
#   bench/compare.sh [BUILD_DIR] [Google Benchmark options...]
#
# BUILD_DIR defaults to build/release, the tests' build (a first argument
# starting with - is an option, not a folder); it is configured
# (RelWithDebInfo) when it has no build yet, and warden_bench is brought up to date. The data files
# are built once into a temporary folder shared by the runs below and
# removed at the end. Every memory benchmark runs in a process of its own,
# so it starts cold: nothing of an earlier benchmark is in its page cache or
# its heap. The JSON of each run is kept when KEEP_JSON names a folder.
# The benchmarks on the PostgreSQL driver run on a temporary cluster
# started here (scripts/pg-cluster.sh, with fsync on so its commits are as
# durable as the data file's) and stopped at the end; WARDEN_BENCH_PG
# naming a server of your own skips that. Without server binaries those
# rows say there is no server.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
if [[ $# -gt 0 && $1 != -* ]]; then
  build=$1
  shift
fi
if [[ ! -f $build/build.ninja && ! -f $build/Makefile ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target warden_bench -- -j4 >/dev/null
bench=$build/bench/warden_bench

work=$(mktemp -d "${TMPDIR:-/tmp}/warden-compare-XXXXXX")
cluster=
cleanup() {
  if [[ -n $cluster ]]; then "$root/scripts/pg-cluster.sh" stop "$cluster" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
if [[ -z ${WARDEN_BENCH_PG:-} ]]; then
  # Its own folder straight under /tmp: the server's user must reach it.
  cluster=$(mktemp -d /tmp/warden-bench-pg-XXXXXX)
  if WARDEN_PG_FSYNC=on "$root/scripts/pg-cluster.sh" start "$cluster" >/dev/null; then
    # shellcheck disable=SC1091
    source "$cluster/env"
    export WARDEN_BENCH_PG=$WARDEN_TEST_PG
  else
    echo "no PostgreSQL cluster: the server benchmarks will say so" >&2
    rm -rf "$cluster"
    cluster=
  fi
fi
export WARDEN_BENCH_CACHE=$work/files
mkdir -p "$WARDEN_BENCH_CACHE" "$work/json"

# A --benchmark_filter among the options chooses the benchmarks; the rest
# go to every run.
filter=.
options=()
for option in "$@"; do
  case $option in
    --benchmark_filter=*) filter=${option#--benchmark_filter=} ;;
    *) options+=("$option") ;;
  esac
done

run() {  # run NAME FILTER
  echo "running $2" >&2
  "$bench" --benchmark_filter="$2" --benchmark_out="$work/json/$1.json" --benchmark_out_format=json \
    ${options[@]+"${options[@]}"} >/dev/null </dev/null
}

start=$SECONDS
timed=() memory=()
while read -r name; do
  if [[ $name == *Memory* ]]; then memory+=("$name"); else timed+=("$name"); fi
done < <("$bench" --benchmark_list_tests --benchmark_filter="$filter")
if [[ ${#timed[@]} -gt 0 ]]; then
  run main "^($(IFS='|'; echo "${timed[*]}"))\$"
fi
i=0
for name in ${memory[@]+"${memory[@]}"}; do
  i=$((i + 1))
  run "memory$i" "^${name}\$"
done
[[ -n ${KEEP_JSON:-} ]] && mkdir -p "$KEEP_JSON" && cp "$work"/json/*.json "$KEEP_JSON"/

python3 - "$work/json" <<'EOF'
import glob, json, os, sys

def load(path):
    with open(path) as f:
        return json.load(f)

folder = sys.argv[1]
files = glob.glob(os.path.join(folder, "main.json"))
files += sorted(glob.glob(os.path.join(folder, "memory*.json")), key=lambda p: int(p[len(folder) + 7:-5]))
runs = [load(p) for p in files]

scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}

def duration(ns):
    if ns is None:
        return "-"
    sign, ns = ("-", -ns) if ns < 0 else ("", ns)
    for unit, size in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= size:
            return f"{sign}{ns / size:.3g} {unit}"
    return f"{sign}{ns:.3g} ns"

def ratio(x):
    return f"{x:.3g}" if x is not None else "-"

timed, memory = [], []
for run in runs:
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b["name"].replace("/real_time", "").replace("/manual_time", "")
        label = b.get("label", "")
        limit = None
        if "; limit: " in label:
            label, limit = label.split("; limit: ", 1)
        if label:
            name += f" [{label}]"
        mib = f"{b['file_mib']:.1f}" if "file_mib" in b else "-"
        if b.get("error_occurred"):
            timed.append([name, "error: " + b.get("error_message", ""), "", "", ""])
            continue
        if "rss_before_kib" in b:
            kib = lambda key: f"{b[key]:.0f}" if key in b else "-"
            memory.append([name, mib, kib("rss_before_kib"), kib("rss_after_kib"), kib("rss_growth_kib")])
            continue
        subject = b["real_time"] * scale[b.get("time_unit", "ns")]
        baseline = b["baseline_us"] * 1e3 if "baseline_us" in b else None
        r = b.get("ratio")
        if "subject_us" in b:  # the OK press: beyond its verification
            subject = b["subject_us"] * 1e3
        if "big_us" in b:  # the scale browses: big against small
            subject, baseline = b["big_us"] * 1e3, b["small_us"] * 1e3
        timed.append([name, duration(subject), duration(baseline), ratio(r), mib])
        if limit:
            timed.append([f"  limit: {limit}", duration(b["limit_us"] * 1e3), "", ratio(b.get("limit_ratio")), ""])
        if "subject_us" in b:
            timed.append([f"  OK to answer {duration(b['ok_to_answer_us'] * 1e3)}, less its verification "
                          f"{duration(b['verification_us'] * 1e3)} (standard error {duration(b['subject_se_us'] * 1e3)}); "
                          f"an interactive verification {duration(b['interactive_verification_us'] * 1e3)}", "", "", "", ""])
        if "station_min_per_s" in b:
            per = lambda p: "/".join(f"{b[p + k]:.0f}" for k in ("station_min_per_s", "station_median_per_s", "station_max_per_s"))
            timed.append([f"  checks/s per station min/median/max: library {per('')}, raw {per('raw_')}; "
                          f"latency p50/p99: library {duration(b['p50_us'] * 1e3)}/{duration(b['p99_us'] * 1e3)}, "
                          f"raw {duration(b['raw_p50_us'] * 1e3)}/{duration(b['raw_p99_us'] * 1e3)}", "", "", "", ""])

def table(head, rows):
    if not rows:
        return
    # A note row (empty after its first cell) does not widen the first column.
    widths = [max(len(str(r[i])) for r in rows + [head] if i > 0 or any(r[1:]))
              for i in range(len(head))]
    def line(r):
        if not any(r[1:]):
            return r[0]
        return "  ".join(str(c).ljust(widths[0]) if i == 0 else str(c).rjust(widths[i]) for i, c in enumerate(r))
    print(line(head))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line(r))
    print()

table(["benchmark", "subject", "baseline", "ratio", "file MiB"], timed)
table(["benchmark (memory)", "file MiB", "RSS before KiB", "RSS after KiB", "RSS growth KiB"], memory)
context = runs[0].get("context", {}) if runs else {}
print(f"{context.get('date', '')} on {context.get('host_name', '')}, {context.get('num_cpus', '')} CPUs; "
      f"load average {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}")
print("""subject: real time per call; baseline: the same work by the shortest raw route (raw SQLite or libpq on a
connection of its own), measured in the same function and taken in turns with the subject (interleaved in
chunks, or call by call for the start-ups); ratio: subject / baseline. A limit row: the least any route to
the subject's answer costs, measured in the same turns; its ratio is subject / limit. The browse and scan
moves are set against the same move over 1,000 records. BM_LoginOkPress: from OK to the answer (the call's
return, or the Invalid Login box), less the verification timed alone around each press, against the raw
lookup of the login with its level. BM_StationsAtOnce: time per check of all stations together (one over
the throughput), library against the raw route, three rounds of each in turns. BM_Server* and
BM_StationsAtOnce on:0 run on a PostgreSQL server (fsync on). RSS from /proc/self/statm, each memory row in
its own process; after: 200 page and 200 line moves, growth: 200 more of each.""")
EOF
echo "($((SECONDS - start)) s)"
