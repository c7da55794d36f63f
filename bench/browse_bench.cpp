// Browse list engine benchmarks: a page down and a line down of the bare
// engine (a plain row of name and login) over 1,000,000 operators, against
// the same move over 1,000 in the same function; keyset steps, so the two
// should cost about the same. And the memory an open browse holds, from a
// cold start. The files are the user browse's (its Operators table only).
// BM_ServerPageDown: the page down on the PostgreSQL driver, over 1,000 and
// 1,000,000 operators on the server against 1,000 there.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench_browsing.h"
#include "common/text.h"
#include "store/tables.h"
#include "ui/browse_engine.h"

namespace {

using namespace warden;
namespace browse = ui::browse;

constexpr int kRows = 20;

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

std::unique_ptr<bench::OpenBrowse> open_browse(bench::BrowseFile& file) {
  browse::ListDef list;
  list.table = &file.operators;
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

void BM_PageDown(benchmark::State& state) { bench::measure_moves(state, bench::Move::Page, open_browse); }
BENCHMARK(BM_PageDown)->Apply(bench::big_browse_sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LineDown(benchmark::State& state) { bench::measure_moves(state, bench::Move::Line, open_browse); }
BENCHMARK(BM_LineDown)->Apply(bench::big_browse_sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ServerPageDown(benchmark::State& state) {
  bench::measure_server_moves(state, bench::Move::Page, open_browse);
}
BENCHMARK(BM_ServerPageDown)->ArgName("operators")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OpenBrowseMemory(benchmark::State& state) { bench::measure_memory(state, open_browse); }
BENCHMARK(BM_OpenBrowseMemory)->Apply(bench::browse_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
