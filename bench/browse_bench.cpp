// Browse list engine benchmarks: the cost of a page down and of a line down
// over 1,000 and over 1,000,000 operators (keyset steps: the two should cost
// about the same), and the memory an open browse holds over each (the
// engine's page bytes, and the growth of the process while it browses,
// which includes the record store's own page cache).
// The files live in a temporary folder, built once per run with one batch
// of adds each (the million-operator file takes some seconds).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/text.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "store/tables.h"
#include "ui/browse_engine.h"
#include "ui/headless/headless_backend.h"

namespace {

using namespace warden;
namespace browse = ui::browse;

constexpr int kRows = 20;

class Files {
 public:
  static Files& get() {
    static Files files;
    return files;
  }
  ~Files() {
    for (auto& [records, table] : tables_) store::close(table.handle);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // An open Operators table of `records` operators, made on first use.
  // Scattered: surnames in an order unlike the order of adding, as in a
  // table that grew over years, so neighbours in key order lie on different
  // pages of the file; otherwise added in key order.
  SecurityTable& table(int records, bool scattered = true) {
    const std::pair<int, bool> which{records, scattered};
    auto found = tables_.find(which);
    if (found != tables_.end()) return found->second;
    SecurityTable& t = tables_[which];
    t.def = &kOperatorsTable;
    const std::string file = folder_ + "/Ward" + std::to_string(records) + (scattered ? "s" : "o");
    t.full_name = file + "\\!ope";
    store::create(kOperatorsTable, t.full_name);
    store::open(t.handle, kOperatorsTable, t.full_name);
    store::Batch batch(t.handle);
    OperatorRecord r;
    for (int i = 0; i < records; ++i) {
      store::clear(kOperatorsTable, &r);
      char text[32];
      const unsigned order = scattered ? (static_cast<unsigned>(i) * 7919u) % 10000019u : static_cast<unsigned>(i);
      std::snprintf(text, sizeof text, "S%08u", order);
      set_field(r.surname, text);
      std::snprintf(text, sizeof text, "F%d", i);
      set_field(r.firstname, text);
      std::snprintf(text, sizeof text, "%08d", i);
      set_field(r.login, text);
      r.number = static_cast<int16_t>(i);
      store::add(t.handle, &r);
    }
    batch.commit();
    return t;
  }

 private:
  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : ".";
  }
  std::string folder_;
  std::map<std::pair<int, bool>, SecurityTable> tables_;
};

ui::WindowDef list_window() {
  ui::ControlDef list;
  list.kind = ui::ControlKind::List;
  list.rows = kRows;
  list.columns = {{"First Name", 90}, {"Surname", 85}, {"Login Code", 55}};
  ui::WindowDef def;
  def.caption = "Bench List";
  def.controls = {list};
  return def;
}

// An open browse over one table: window, list description, engine state.
struct OpenBrowse {
  explicit OpenBrowse(SecurityTable& table) : window(list_window()) {
    ui::install_backend(&backend);
    list.table = &table;
    list.key = kOpeKey;
    list.record = &record;
    list.label = "wd_operators";
    list.list = 1;
    list.build_row = [](const void* data) {
      const auto& r = *static_cast<const OperatorRecord*>(data);
      return browse::PageRow{{std::string(clip(field_text(r.firstname))),
                              std::string(clip(field_text(r.surname))),
                              std::string(clip(field_text(r.login)))},
                             {std::to_string(r.number)},
                             {}};
    };
    list.restore_row = [this](const browse::PageRow& row) {
      set_field(record.firstname, row.columns[0]);
      set_field(record.surname, row.columns[1]);
    };
    store::clear(kOperatorsTable, &record);
    browse::begin(b, window, list);
    browse::open_list(b);
    browse::window_refresh(b);
  }
  ~OpenBrowse() {
    browse::end(b);
    ui::install_backend(nullptr);
  }
  // One move down, turning back up at the end of the table (and down at
  // its start), so the big and the small table do the same work.
  void move(ui::EventKind down, ui::EventKind up) {
    browse::scroll(b, going_down ? down : up);
    if (b.to_fetch > 0) going_down = !going_down;
  }

  ui::headless::HeadlessBackend backend;
  ui::Window window;
  OperatorRecord record{};
  browse::ListDef list;
  browse::Browse b;
  bool going_down = true;
};

SecurityTable& table_of(const benchmark::State& state) {
  return Files::get().table(static_cast<int>(state.range(0)), state.range(1) != 0);
}

// Arguments: operators, scattered (1) or added in key order (0).
void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"operators", "scattered"});
  for (int scattered : {1, 0})
    for (int records : {1000, 1000000}) b->Args({records, scattered});
}

void BM_PageDown(benchmark::State& state) {
  OpenBrowse open(table_of(state));
  for (auto _ : state) {
    open.move(ui::EventKind::PageDown, ui::EventKind::PageUp);
    benchmark::DoNotOptimize(open.b.page.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PageDown)->Apply(sizes)->Unit(benchmark::kMicrosecond);

void BM_LineDown(benchmark::State& state) {
  OpenBrowse open(table_of(state));
  open.window.control(1).value = kRows;  // on the bottom row: every move fetches
  for (auto _ : state) {
    open.window.control(1).value = open.going_down ? kRows : 1;
    open.move(ui::EventKind::ScrollDown, ui::EventKind::ScrollUp);
    benchmark::DoNotOptimize(open.b.page.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LineDown)->Apply(sizes)->Unit(benchmark::kMicrosecond);

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Opens a browse, pages down 200 times and lines down 200 times, and
// reports what it holds: the page's bytes and the growth of the process.
void BM_OpenBrowseMemory(benchmark::State& state) {
  SecurityTable& table = table_of(state);
  double page_bytes = 0, rss_delta = 0;
  for (auto _ : state) {
    const long before = resident_kib();
    {
      OpenBrowse open(table);
      for (int i = 0; i < 200; ++i) open.move(ui::EventKind::PageDown, ui::EventKind::PageUp);
      open.window.control(1).value = kRows;
      for (int i = 0; i < 200; ++i) open.move(ui::EventKind::ScrollDown, ui::EventKind::ScrollUp);
      page_bytes = static_cast<double>(browse::page_bytes(open.b));
      rss_delta = static_cast<double>(resident_kib() - before);
    }
  }
  state.counters["page_bytes"] = page_bytes;
  state.counters["rss_delta_kib"] = rss_delta;
  state.counters["rss_kib"] = static_cast<double>(resident_kib());
}
BENCHMARK(BM_OpenBrowseMemory)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
