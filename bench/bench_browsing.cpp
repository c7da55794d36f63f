// The list benchmarks' shared pieces; see bench_browsing.h.
#include "bench_browsing.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <vector>

#include "common/text.h"
#include "store/tables.h"

namespace warden::bench {

BenchFolder::BenchFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  path_ = ::mkdtemp(pattern.data()) ? pattern : ".";
}

BenchFolder::~BenchFolder() {
  std::error_code ignored;
  if (path_ != ".") std::filesystem::remove_all(path_, ignored);
}

void add_operators(store::Table* table, int records, bool scattered) {
  std::vector<unsigned> order(static_cast<size_t>(records));
  std::iota(order.begin(), order.end(), 0u);
  if (scattered) std::shuffle(order.begin(), order.end(), std::mt19937(20261222));
  store::Batch batch(table);
  OperatorRecord r;
  char text[32];
  for (int i = 0; i < records; ++i) {
    store::clear(kOperatorsTable, &r);
    std::snprintf(text, sizeof text, "S%08u", order[static_cast<size_t>(i)]);
    set_field(r.surname, text);
    std::snprintf(text, sizeof text, "F%d", i);
    set_field(r.firstname, text);
    std::snprintf(text, sizeof text, "%08d", i);
    set_field(r.login, text);
    // Operator numbers are 16 bits; 0 would mean the session's user.
    r.number = static_cast<int16_t>(i % 32000 + 1);
    store::add(table, &r);
  }
  batch.commit();
}

void browse_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"operators", "scattered"});
  for (int scattered : {0, 1})
    for (int records : {1000, 1000000}) b->Args({records, scattered});
}

OpenBrowse::OpenBrowse(ui::WindowDef window, ui::browse::ListDef list)
    : window_(std::move(window)), list_(std::move(list)) {
  ui::install_backend(&backend_);
  rows_ = window_.control_def(list_.list).rows;
  store::clear(*list_.table->def, list_.record);
  ui::browse::begin(b_, window_, list_);
  ui::browse::open_list(b_);
  ui::browse::window_refresh(b_);
}

OpenBrowse::~OpenBrowse() {
  ui::browse::end(b_);
  ui::install_backend(nullptr);
}

void OpenBrowse::move(ui::EventKind down, ui::EventKind up) {
  ui::browse::scroll(b_, going_down_ ? down : up);
  if (b_.to_fetch > 0) going_down_ = !going_down_;
}

void OpenBrowse::page() { move(ui::EventKind::PageDown, ui::EventKind::PageUp); }

void OpenBrowse::line() {
  // On the bottom (or top) row, so every move fetches a row.
  window_.control(list_.list).value = going_down_ ? rows_ : 1;
  move(ui::EventKind::ScrollDown, ui::EventKind::ScrollUp);
}

void measure_page_down(benchmark::State& state, OpenBrowse& browse) {
  for (auto _ : state) {
    browse.page();
    benchmark::DoNotOptimize(browse.engine().page.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void measure_line_down(benchmark::State& state, OpenBrowse& browse) {
  for (auto _ : state) {
    browse.line();
    benchmark::DoNotOptimize(browse.engine().page.data());
  }
  state.SetItemsProcessed(state.iterations());
}

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace warden::bench
