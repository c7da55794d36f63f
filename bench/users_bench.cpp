// User browse benchmarks: a page down and a line down in the real user
// browse (its window, its row builder with the level and work-group lookups
// in the Access table) over 1,000,000 operators, against the same move over
// 1,000 in the same function, with users added in key order and in random
// order (neighbours in key order then lie on different pages of the file);
// and the memory an open user browse holds, from a cold start. Every step
// is a keyset step of the record store and the page is the only thing
// held, so the two sizes should cost about the same.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench_browsing.h"
#include "common/text.h"
#include "store/security_tables.h"
#include "store/tables.h"
#include "ui/browse_engine.h"
#include "users/operator_browse.h"

namespace {

using namespace warden;
namespace browse = ui::browse;

// An open user browse over one file, as WD_OPERATORBROWSE builds it; the
// row builder reads levels and work groups through the library's Access
// table, which is this file's while the browse moves.
OperatorRecord user{};  // the browse's record, as the window keeps its own

std::unique_ptr<bench::OpenBrowse> open_user_browse(bench::BrowseFile& file) {
  store::Table* access = file.access;
  access_table.handle = access;
  browse::ListDef list;
  list.table = &file.operators;
  list.key = kOpeKey;
  list.record = &user;
  list.label = "wd_operators";
  list.list = 1;
  list.build_row = [](const void* record) {
    return operator_browse_row(bench::kBrowseApplication, *static_cast<const OperatorRecord*>(record));
  };
  list.restore_row = [](const browse::PageRow& row) {
    set_field(user.firstname, row.columns[0]);
    set_field(user.surname, row.columns[1]);
  };
  list.fill_writes = true;
  auto open = std::make_unique<bench::OpenBrowse>(operator_browse_definition(), list);
  open->when_active([access] { access_table.handle = access; });
  open->when_ended([] { access_table.handle = nullptr; });
  return open;
}

void BM_UserBrowsePageDown(benchmark::State& state) {
  bench::measure_moves(state, bench::Move::Page, open_user_browse);
}
BENCHMARK(BM_UserBrowsePageDown)->Apply(bench::big_browse_sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UserBrowseLineDown(benchmark::State& state) {
  bench::measure_moves(state, bench::Move::Line, open_user_browse);
}
BENCHMARK(BM_UserBrowseLineDown)->Apply(bench::big_browse_sizes)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UserBrowseMemory(benchmark::State& state) { bench::measure_memory(state, open_user_browse); }
BENCHMARK(BM_UserBrowseMemory)->Apply(bench::browse_sizes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
