// The benchmarks' shared pieces; see bench_support.h.
#include "bench_support.h"

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace warden::bench {
namespace fs = std::filesystem;

// Keeps fixture folders on disk and times a subject against its baseline and an optional limit.
// cached_fixture looks in the folder chosen by cache_folder and builds only what is absent there.
// Both measure functions add up steady-clock times of their own beside the benchmark's timer,
// which is paused while the rivals run, and pass mean nanoseconds to report_ratio and
// report_limit, which turn them into counters.
const std::string& cache_folder() {
  static const std::string folder = [] {
    // A variable that is set but empty counts as not set.
    if (const char* given = std::getenv("WARDEN_BENCH_CACHE"); given && *given) return std::string(given);
    // Static so that the folder outlives this lambda; a plain local would delete it on return.
    static BenchFolder own("warden-bench");
    return own.path();
  }();
  return folder;
}

std::string cached_fixture(const std::string& name, const std::function<void(const std::string&)>& build) {
  const std::string folder = cache_folder() + "/" + name;
  if (fs::is_directory(folder)) return folder;
  // The process number keeps two processes from building in the same scratch folder. It lies
  // beside the final folder, so the rename below stays within one file system and moves the
  // finished fixture in one step.
  const std::string scratch = folder + ".building-" + std::to_string(::getpid());
  std::error_code failed;
  fs::remove_all(scratch, failed);
  fs::create_directories(scratch, failed);
  if (failed) {
    std::fprintf(stderr, "warden_bench: cannot make %s: %s\n", scratch.c_str(), failed.message().c_str());
    std::abort();
  }
  std::fprintf(stderr, "warden_bench: building %s\n", name.c_str());
  build(scratch);
  fs::rename(scratch, folder, failed);
  if (failed) {
    std::fprintf(stderr, "warden_bench: cannot name %s: %s\n", folder.c_str(), failed.message().c_str());
    std::abort();
  }
  return folder;
}

BenchFolder::BenchFolder(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the XXXXXX in place, so pattern must be writable and holds the real path
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("warden_bench: temporary folder");
    std::abort();
  }
  path_ = pattern;
}

BenchFolder::~BenchFolder() {
  std::error_code ignored;
  // The overload with an error code does not throw on file system errors, which would end the
  // process from a destructor.
  fs::remove_all(path_, ignored);
}

double file_mib(const std::string& path) {
  std::error_code missing;
  const auto bytes = fs::file_size(path, missing);
  return missing ? 0.0 : static_cast<double>(bytes) / (1024.0 * 1024.0);
}

int64_t measure_interleaved(benchmark::State& state, const std::function<void()>& subject,
                            const std::function<void()>& baseline, const Limit& limit) {
  using clock = std::chrono::steady_clock;
  // With 1000 planned iterations a chunk is 62 calls: the rivals get 16 turns, up to call 992, and
  // the last 8 calls are matched after the loop. Below 32 iterations the chunk is 1 and they run
  // after every call.
  const int64_t chunk = std::max<int64_t>(1, static_cast<int64_t>(state.max_iterations) / 16);
  clock::duration subject_time{}, baseline_time{}, limit_time{};
  int64_t calls = 0, baseline_calls = 0, limit_calls = 0;
  // Calls of `op` for about as long as the subject's chunk took (at least
  // one), so a subject far cheaper than its rivals stays quick.
  const auto rival = [](const std::function<void()>& op, clock::duration as_long, clock::duration& time,
                        int64_t& count) {
    const auto start = clock::now();
    do {
      op();
      ++count;
    } while (clock::now() - start < as_long);
    time += clock::now() - start;
  };
  const auto rivals = [&](clock::duration as_long) {
    rival(baseline, as_long, baseline_time, baseline_calls);
    if (limit.op) rival(limit.op, as_long, limit_time, limit_calls);
  };
  auto start = clock::now();
  for (auto _ : state) {
    subject();
    if (++calls % chunk == 0) {
      const auto took = clock::now() - start;
      subject_time += took;
      state.PauseTiming();
      rivals(took);
      state.ResumeTiming();
      // Restarted after the rivals, so that their time does not count as the subject's.
      start = clock::now();
    }
  }
  const auto rest = clock::now() - start;
  subject_time += rest;
  // Matches a last, incomplete chunk. The test for zero calls gives the rivals one turn even when
  // the loop never ran.
  if (calls % chunk != 0 || calls == 0) rivals(rest);
  const auto mean = [](clock::duration time, int64_t count) {
    return static_cast<double>(time.count()) / static_cast<double>(std::max<int64_t>(count, 1));
  };
  report_ratio(state, mean(subject_time, calls), mean(baseline_time, baseline_calls));
  if (limit.op) report_limit(state, mean(subject_time, calls), mean(limit_time, limit_calls));
  return baseline_calls;
}

void measure_alternating(benchmark::State& state, const std::function<void()>& subject,
                         const std::function<void()>& baseline, const Limit& limit) {
  using clock = std::chrono::steady_clock;
  clock::duration subject_time{}, baseline_time{}, limit_time{};
  // Times one call with a clock of its own, as the benchmark's timer cannot tell the subject from
  // its rivals.
  const auto timed = [](const std::function<void()>& op, clock::duration& time) {
    const auto start = clock::now();
    op();
    time += clock::now() - start;
  };
  for (auto _ : state) {
    timed(subject, subject_time);
    state.PauseTiming();
    timed(baseline, baseline_time);
    if (limit.op) timed(limit.op, limit_time);
    state.ResumeTiming();
  }
  // One divisor serves all three sums, since each operation runs once per iteration; at least 1
  // avoids dividing by zero.
  const double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  const double subject_ns = static_cast<double>(subject_time.count()) / n;
  report_ratio(state, subject_ns, static_cast<double>(baseline_time.count()) / n);
  if (limit.op) report_limit(state, subject_ns, static_cast<double>(limit_time.count()) / n);
}

void report_ratio(benchmark::State& state, double subject_ns, double baseline) {
  state.counters["baseline_us"] = baseline / 1000.0;
  // A subject of 3000 ns against a baseline of 2000 ns gives baseline_us 2 and ratio 1.5. Without
  // a baseline time the ratio is 0 instead of a division by zero.
  state.counters["ratio"] = baseline > 0 ? subject_ns / baseline : 0.0;
}

void report_limit(benchmark::State& state, double subject_ns, double limit_ns) {
  state.counters["limit_us"] = limit_ns / 1000.0;
  state.counters["limit_ratio"] = limit_ns > 0 ? subject_ns / limit_ns : 0.0;
}

void set_label(benchmark::State& state, const std::string& text, const Limit& limit) {
  state.SetLabel(limit.what.empty() ? text : text + "; limit: " + limit.what);
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  // statm counts in pages: with pages of 4096 bytes, 500 resident pages are 2000 KiB. If the file
  // cannot be read, the answer is 0.
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The 0 asks glibc to keep no spare room at the top of the heap.
void return_freed_memory() { ::malloc_trim(0); }

}  // namespace warden::bench
