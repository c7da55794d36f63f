// Browse list engine benchmarks: the cost of a page down and of a line down
// over 1,000 and over 1,000,000 operators (keyset steps: the two should cost
// about the same), and the memory an open browse holds over each (the
// engine's page bytes, and the growth of the process while it browses,
// which includes the record store's own page cache).
// The files live in a temporary folder, built once per run with one batch
// of adds each (the million-operator file takes some seconds).
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench_browsing.h"
#include "common/text.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "store/tables.h"
#include "ui/browse_engine.h"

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
    for (auto& [which, table] : tables_) store::close(table.handle);
  }

  // An open Operators table of `records` operators, made on first use.
  SecurityTable& table(int records, bool scattered) {
    const std::pair<int, bool> which{records, scattered};
    if (auto found = tables_.find(which); found != tables_.end()) return found->second;
    SecurityTable& t = tables_[which];
    t.def = &kOperatorsTable;
    t.full_name = folder_.path() + "/Ward" + std::to_string(records) + (scattered ? "s" : "o") + "\\!ope";
    store::create(kOperatorsTable, t.full_name);
    store::open(t.handle, kOperatorsTable, t.full_name);
    bench::add_operators(t.handle, records, scattered);
    return t;
  }

 private:
  bench::BenchFolder folder_{"warden-bench"};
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

OperatorRecord record{};

// The bare engine over one table: a plain row of name and login.
std::unique_ptr<bench::OpenBrowse> open_browse(const benchmark::State& state) {
  browse::ListDef list;
  list.table = &Files::get().table(static_cast<int>(state.range(0)), state.range(1) != 0);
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
  list.restore_row = [](const browse::PageRow& row) {
    set_field(record.firstname, row.columns[0]);
    set_field(record.surname, row.columns[1]);
  };
  return std::make_unique<bench::OpenBrowse>(list_window(), list);
}

void BM_PageDown(benchmark::State& state) {
  auto open = open_browse(state);
  bench::measure_page_down(state, *open);
}
BENCHMARK(BM_PageDown)->Apply(bench::browse_sizes)->Unit(benchmark::kMicrosecond);

void BM_LineDown(benchmark::State& state) {
  auto open = open_browse(state);
  bench::measure_line_down(state, *open);
}
BENCHMARK(BM_LineDown)->Apply(bench::browse_sizes)->Unit(benchmark::kMicrosecond);

void BM_OpenBrowseMemory(benchmark::State& state) {
  bench::measure_memory(state, [&] { return open_browse(state); });
}
BENCHMARK(BM_OpenBrowseMemory)->Apply(bench::browse_sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
