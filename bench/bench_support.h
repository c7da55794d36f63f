// What every benchmark here shares: the folder its data files are kept in
// (built once, reused by later benchmarks and, through WARDEN_BENCH_CACHE, by
// later processes of the same compare run), the taking of a subject, its
// baseline and its limit in turns, the ratio counters, and the resident size.
// Kept apart from the browse and login pieces so each benchmark file takes
// only what it uses.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace warden::bench {

// The folder fixture files are kept in: $WARDEN_BENCH_CACHE when set (it
// must exist; nothing in it is removed), else a temporary folder removed at
// the end of the process. Not thread-safe; benchmarks run one at a time.
const std::string& cache_folder();

// The folder `name` inside the cache folder, built by `build` (which gets a
// scratch folder to fill) when it is not there yet. A fixture appears under
// its name only once fully built, so an interrupted build is never reused.
// Aborts the process when the build fails: a benchmark on a half-made file
// would measure nothing.
std::string cached_fixture(const std::string& name, const std::function<void(const std::string&)>& build);

// A temporary folder, removed with its files when it goes.
class BenchFolder {
 public:
  explicit BenchFolder(const char* prefix);
  ~BenchFolder();
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The size of a file in MiB (0 when missing).
double file_mib(const std::string& path);

// What a subject is measured against besides its baseline: the least any
// way of doing its work must cost (one read of the file's header, one round
// trip to the server), named for the table compare.sh prints.
struct Limit {
  std::string what;
  std::function<void()> op;
};

// Runs `subject` once per iteration of the benchmark's loop and, after
// every sixteenth of the planned iterations, calls `baseline` (then the
// limit's op, when given) for about as long with the benchmark's timer
// paused; all then meet the same disk and the same load from the rest of
// the machine (what a commit costs here varies several times over within a
// minute). Reports the ratio of the mean times (see report_ratio and
// report_limit); answers how many times the baseline ran.
int64_t measure_interleaved(benchmark::State& state, const std::function<void()>& subject,
                            const std::function<void()>& baseline, const Limit& limit = {});

// For subjects of milliseconds and more: each iteration runs `subject`
// once, timed, then `baseline` once (and the limit's op) with the
// benchmark's timer paused, so they alternate call by call (a baseline
// that writes grows the file as much as the subject does). Reports the
// ratios of the mean times.
void measure_alternating(benchmark::State& state, const std::function<void()>& subject,
                         const std::function<void()>& baseline, const Limit& limit = {});

// Reports "baseline_us" and "ratio" (subject time over baseline time).
void report_ratio(benchmark::State& state, double subject_ns, double baseline_ns);

// Reports "limit_us" and "limit_ratio" (subject time over the limit's).
void report_limit(benchmark::State& state, double subject_ns, double limit_ns);

// Sets the label to `text`, and the limit's name after "; limit: " when
// there is one (compare.sh prints it as a row of its own).
void set_label(benchmark::State& state, const std::string& text, const Limit& limit = {});

// The process's resident set size in KiB, from /proc/self/statm: the size
// now, which can fall as well as rise (getrusage gives only the peak, which
// cannot show a phase's growth after an earlier, larger one).
long resident_kib();

// Hands memory that was freed back to the system, so the next resident
// size reading starts from what is really in use.
void return_freed_memory();

}  // namespace warden::bench
