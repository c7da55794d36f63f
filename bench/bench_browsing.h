// What the list benchmarks share: the data files they browse (Operators
// and Access tables of many users, added in key order or scattered as in a
// table that grew over years), an open browse that moves to and fro, and
// the measurements taken on it: a move on the big file against the same
// move on the 1,000-user file in the same function, and the resident size
// around a fixed number of moves from a cold start.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <string>

#include "store/record_store.h"
#include "store/security_tables.h"
#include "ui/browse_engine.h"
#include "ui/headless/headless_backend.h"
#include "ui/toolkit.h"

namespace warden::bench {

// The application whose level and work-group records the files hold.
inline constexpr int32_t kBrowseApplication = 1;

// One data file of the list benchmarks, open. Its users' surnames are
// "S%08u" (in key order, or shuffled when scattered), numbers 1 to 32000
// repeating (16 bits in the record); every number has its level and
// work-group record, as after a first listing, so scrolling only reads.
struct BrowseFile {
  SecurityTable operators;
  store::Table* access = nullptr;
  std::string db;          // the file's path ("" on the server)
  std::string connection;  // on the server, its database's connection string
};

// Adds `records` users to an open Operators table in one batch, as the files
// below hold them (key order, or shuffled when scattered).
void add_operators(store::Table* table, int records, bool scattered);

// The file of `records` users, built into the cache folder on first use and
// opened (again, after close_browse_file) for this process.
BrowseFile& browse_file(int records, bool scattered);

// The same file on the PostgreSQL server (a database of its own, filled
// with COPY), opened; records in key order.
BrowseFile& server_browse_file(int records);

// Closes the file's tables, so its connection and page cache go: the next
// browse_file() of it starts cold.
void close_browse_file(BrowseFile& file);

// Benchmark arguments: operators 1,000,000 (measured against 1,000 in the
// same function), scattered 0 or 1.
void big_browse_sizes(benchmark::internal::Benchmark* b);
// Benchmark arguments: operators 1,000 and 1,000,000, scattered 0 or 1.
void browse_sizes(benchmark::internal::Benchmark* b);

// An open browse over one list, on a headless backend of its own. Each
// move turns back at either end of the table, so a big and a small table do
// the same work. Several may be open; each move makes its own backend, and
// what when_active() set, the library's.
class OpenBrowse {
 public:
  OpenBrowse(ui::WindowDef window, ui::browse::ListDef list);
  ~OpenBrowse();
  OpenBrowse(const OpenBrowse&) = delete;
  OpenBrowse& operator=(const OpenBrowse&) = delete;

  void page();  // one page down (or up, going back)
  void line();  // one line past the bottom row (or the top row, going back)
  const ui::browse::Browse& engine() const { return b_; }
  // Runs before each move (to lend the browse what it reads through), and
  // once after the browse has ended (to take it back).
  void when_active(std::function<void()> active) { active_ = std::move(active); }
  void when_ended(std::function<void()> done) { ended_ = std::move(done); }

 private:
  void move(ui::EventKind down, ui::EventKind up);
  void activate();
  ui::headless::HeadlessBackend backend_;
  ui::Window window_;
  ui::browse::ListDef list_;
  ui::browse::Browse b_;
  int rows_ = 0;
  bool going_down_ = true;
  std::function<void()> active_, ended_;
};

// Opens a browse over a file.
using MakeBrowse = std::function<std::unique_ptr<OpenBrowse>(BrowseFile&)>;

enum class Move { Page, Line };

// One move per iteration on the file of state.range(0) users (scattered
// when state.range(1)), interleaved with the same move on the 1,000-user
// file built the same way, the baseline; both browses are open at once and
// warmed by a few moves first. Reports the ratio big over small.
void measure_moves(benchmark::State& state, Move move, const MakeBrowse& make);

// The same on the server: one move over state.range(0) operators against
// the same move over 1,000, both on the server; limit: one round trip.
void measure_server_moves(benchmark::State& state, Move move, const MakeBrowse& make);

// From a cold start (the file's connection closed and freed memory handed
// back), the resident size before opening a browse, after 200 page downs
// and 200 line downs, and after 200 more of each: "rss_delta_kib" is what
// opening and the first moves took, "rss_growth_kib" what the second
// moves added (a browse that holds one page and a bounded cache adds
// nothing), "page_bytes" what the engine's page holds. Run it with one
// iteration; compare.sh runs each in a process of its own.
void measure_memory(benchmark::State& state, const MakeBrowse& make);

}  // namespace warden::bench
