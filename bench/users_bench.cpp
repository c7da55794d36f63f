// User browse benchmarks: a page down and a line down in the real user
// browse (its window, its row builder with the level and work-group lookups
// in the Access table) over 1,000 and over 1,000,000 operators, and the
// memory an open user browse holds over each. The two sizes should cost
// about the same: every step is a keyset step of the record store, and the
// page is the only thing held.
// The files are built once per run, each with one batch of adds; users are
// added in key order, and also in random order as in a table that grew over
// years (neighbours in key order then lie on different pages of the file).
// Every user has his level and work-group records already, as after a first
// listing; a first listing also adds them, one commit per page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_browsing.h"
#include "common/text.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "store/tables.h"
#include "ui/browse_engine.h"
#include "ui/headless/headless_backend.h"
#include "users/operator_browse.h"

namespace {

using namespace warden;
namespace browse = ui::browse;

constexpr int32_t kApplication = 1;

// One data file: its Operators table and its Access table.
struct DataFile {
  SecurityTable operators;
  store::Table* access = nullptr;
};

class Files {
 public:
  static Files& get() {
    static Files files;
    return files;
  }
  ~Files() {
    access_table.handle = nullptr;
    for (auto& [which, file] : files_) {
      store::close(file.operators.handle);
      store::close(file.access);
    }
  }

  DataFile& file(int records, bool scattered) {
    const std::pair<int, bool> which{records, scattered};
    if (auto found = files_.find(which); found != files_.end()) return found->second;
    DataFile& f = files_[which];
    const std::string base = folder_.path() + "/Ward" + std::to_string(records) + (scattered ? "s" : "o") + "\\!";
    f.operators.def = &kOperatorsTable;
    f.operators.full_name = base + kOperatorsTable.name;
    store::create(kOperatorsTable, f.operators.full_name);
    store::create(kAccessTable, base + kAccessTable.name);
    store::open(f.operators.handle, kOperatorsTable, f.operators.full_name);
    store::open(f.access, kAccessTable, base + kAccessTable.name);

    bench::add_operators(f.operators.handle, records, scattered);
    store::Batch batch(f.access);
    // Every user has been listed before: his level and work group exist, so
    // scrolling only reads. (A first listing adds them, one commit a page.)
    for (int number = 1; number <= std::min(records, 32000); ++number) {
      for (int16_t hash : {kLevelHash, kWorkgroupHash}) {
        AccessRecord a{static_cast<int16_t>(kApplication), static_cast<int16_t>(number), hash,
                       hash == kLevelHash ? kOperator : 0};
        store::add(f.access, &a);
      }
    }
    batch.commit();
    return f;
  }

 private:
  bench::BenchFolder folder_{"warden-users-bench"};
  std::map<std::pair<int, bool>, DataFile> files_;
};

// An open user browse over one file, as WD_OPERATORBROWSE builds it; the
// row builder reads levels and work groups through the library's Access
// table, which is this file's for as long as the browse is open.
std::unique_ptr<bench::OpenBrowse> open_user_browse(DataFile& file) {
  access_table.handle = file.access;
  browse::ListDef list;
  list.table = &file.operators;
  list.key = kOpeKey;
  list.record = &ope;
  list.label = "wd_operators";
  list.list = 1;
  list.build_row = [](const void* record) {
    return operator_browse_row(kApplication, *static_cast<const OperatorRecord*>(record));
  };
  list.restore_row = [](const browse::PageRow& row) {
    set_field(ope.firstname, row.columns[0]);
    set_field(ope.surname, row.columns[1]);
  };
  list.fill_writes = true;
  return std::make_unique<bench::OpenBrowse>(operator_browse_definition(), list);
}

DataFile& file_of(const benchmark::State& state) {
  return Files::get().file(static_cast<int>(state.range(0)), state.range(1) != 0);
}

void BM_UserBrowsePageDown(benchmark::State& state) {
  auto open = open_user_browse(file_of(state));
  bench::measure_page_down(state, *open);
}
BENCHMARK(BM_UserBrowsePageDown)->Apply(bench::browse_sizes)->Unit(benchmark::kMicrosecond);

void BM_UserBrowseLineDown(benchmark::State& state) {
  auto open = open_user_browse(file_of(state));
  bench::measure_line_down(state, *open);
}
BENCHMARK(BM_UserBrowseLineDown)->Apply(bench::browse_sizes)->Unit(benchmark::kMicrosecond);

void BM_UserBrowseMemory(benchmark::State& state) {
  bench::measure_memory(state, [&] { return open_user_browse(file_of(state)); });
}
BENCHMARK(BM_UserBrowseMemory)->Apply(bench::browse_sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
