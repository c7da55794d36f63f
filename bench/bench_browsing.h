// What the list benchmarks share: a temporary folder for their files, an
// Operators table of many users (added in key order, or scattered as in a
// table that grew over years), an open browse that moves to and fro, and
// the three measurements taken on it (page down, line down, memory).
#pragma once

#include <benchmark/benchmark.h>

#include <string>

#include "store/record_store.h"
#include "ui/browse_engine.h"
#include "ui/headless/headless_backend.h"
#include "ui/toolkit.h"

namespace warden::bench {

// A temporary folder, removed with its files at the end of the run.
class BenchFolder {
 public:
  explicit BenchFolder(const char* prefix);
  ~BenchFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Adds `records` users to `table` in one batch: surnames "S%08u" in key
// order, or in a shuffled order when `scattered` (neighbours in key order
// then lie on different pages of the file); numbers 1 to 32000, repeating.
void add_operators(store::Table* table, int records, bool scattered);

// Benchmark arguments: operators (1,000 and 1,000,000), scattered (0 or 1).
void browse_sizes(benchmark::internal::Benchmark* b);

// An open browse over one list, on the headless backend. Each move turns
// back at either end of the table, so a big and a small table do the same
// work.
class OpenBrowse {
 public:
  OpenBrowse(ui::WindowDef window, ui::browse::ListDef list);
  ~OpenBrowse();
  OpenBrowse(const OpenBrowse&) = delete;
  OpenBrowse& operator=(const OpenBrowse&) = delete;

  void page();  // one page down (or up, going back)
  void line();  // one line past the bottom row (or the top row, going back)
  const ui::browse::Browse& engine() const { return b_; }

 private:
  void move(ui::EventKind down, ui::EventKind up);
  ui::headless::HeadlessBackend backend_;
  ui::Window window_;
  ui::browse::ListDef list_;
  ui::browse::Browse b_;
  int rows_ = 0;
  bool going_down_ = true;
};

// One page down, or one line down, per iteration.
void measure_page_down(benchmark::State& state, OpenBrowse& browse);
void measure_line_down(benchmark::State& state, OpenBrowse& browse);

// The process's resident memory.
long resident_kib();

// Pages down 200 times and lines down 200 times in a fresh browse and
// reports what it holds: the page's bytes and the growth of the process.
template <typename Make>
void measure_memory(benchmark::State& state, Make make) {
  double page_bytes = 0, rss_delta = 0;
  for (auto _ : state) {
    const long before = resident_kib();
    {
      auto browse = make();
      for (int i = 0; i < 200; ++i) browse->page();
      for (int i = 0; i < 200; ++i) browse->line();
      page_bytes = static_cast<double>(ui::browse::page_bytes(browse->engine()));
      rss_delta = static_cast<double>(resident_kib() - before);
    }
  }
  state.counters["page_bytes"] = page_bytes;
  state.counters["rss_delta_kib"] = rss_delta;
  state.counters["rss_kib"] = static_cast<double>(resident_kib());
}

}  // namespace warden::bench
