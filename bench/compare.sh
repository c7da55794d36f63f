#!/usr/bin/env bash
# Runs every benchmark and prints one table: each subject's time, the time
# of the baseline measured in the same function on the same file, their
# ratio, the data file's size, and the resident sizes of the memory runs.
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
cmake --build "$build" --target warden_bench -- -j6 >/dev/null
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
    for unit, size in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= size:
            return f"{ns / size:.3g} {unit}"
    return f"{ns:.3g} ns"

rows = []
for run in runs:
    for b in run["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b["name"].replace("/real_time", "")
        if b.get("label"):
            name += f" [{b['label']}]"
        memory = "rss_before_kib" in b
        if b.get("error_occurred"):
            rows.append([name, "error: " + b.get("error_message", ""), "", "", "", "", "", ""])
            continue
        subject = None if memory else b["real_time"] * scale[b.get("time_unit", "ns")]
        baseline = b["baseline_us"] * 1e3 if "baseline_us" in b else None
        ratio = f"{b['ratio']:.3g}" if "ratio" in b else "-"
        mib = f"{b['file_mib']:.1f}" if "file_mib" in b else "-"
        def kib(key):
            return f"{b[key]:.0f}" if key in b else "-"
        rows.append([name, duration(subject), duration(baseline), ratio, mib,
                     kib("rss_before_kib"), kib("rss_after_kib"), kib("rss_growth_kib")])

head = ["benchmark", "subject", "baseline", "ratio", "file MiB",
        "RSS before KiB", "RSS after KiB", "RSS growth KiB"]
widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
def line(r):
    return "  ".join(str(c).ljust(widths[0]) if i == 0 else str(c).rjust(widths[i]) for i, c in enumerate(r))
print(line(head))
print("  ".join("-" * w for w in widths))
for r in rows:
    print(line(r))
context = runs[0].get("context", {}) if runs else {}
print()
print(f"{context.get('date', '')} on {context.get('host_name', '')}, {context.get('num_cpus', '')} CPUs; "
      f"load average {', '.join(f'{x:.1f}' for x in context.get('load_avg', []))}")
print("subject: real time per call; baseline: measured in the same function on the same file "
      "(interleaved with the access checks and the browse moves, right after the subject elsewhere); "
      "ratio: subject / baseline; BM_Server* and BM_StationsAtOnce run on a PostgreSQL server "
      "(fsync on) with raw libpq baselines, BM_StationsAtOnce: time per check of all stations together "
      "(one over the throughput) against the same on a data file; RSS from /proc/self/statm, each memory row in its own process, "
      "after: 200 page and 200 line moves, growth: 200 more of each")
EOF
echo "($((SECONDS - start)) s)"
