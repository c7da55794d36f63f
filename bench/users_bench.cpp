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
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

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
    for (auto& [which, file] : files_) {
      store::close(file.operators.handle);
      store::close(file.access);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  DataFile& file(int records, bool scattered) {
    const std::pair<int, bool> which{records, scattered};
    if (auto found = files_.find(which); found != files_.end()) return found->second;
    DataFile& f = files_[which];
    const std::string base = folder_ + "/Ward" + std::to_string(records) + (scattered ? "s" : "o") + "\\!";
    f.operators.def = &kOperatorsTable;
    f.operators.full_name = base + kOperatorsTable.name;
    store::create(kOperatorsTable, f.operators.full_name);
    store::create(kAccessTable, base + kAccessTable.name);
    store::open(f.operators.handle, kOperatorsTable, f.operators.full_name);
    store::open(f.access, kAccessTable, base + kAccessTable.name);

    std::vector<unsigned> order(static_cast<size_t>(records));
    std::iota(order.begin(), order.end(), 0u);
    if (scattered) std::shuffle(order.begin(), order.end(), std::mt19937(20261222));
    store::Batch batch(f.operators.handle);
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
      store::add(f.operators.handle, &r);
    }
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
  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-users-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : ".";
  }
  std::string folder_;
  std::map<std::pair<int, bool>, DataFile> files_;
};

// An open user browse over one file, as WD_OPERATORBROWSE builds it.
struct OpenBrowse {
  explicit OpenBrowse(DataFile& file) : window(operator_browse_definition()) {
    ui::install_backend(&backend);
    access_table.handle = file.access;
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
    store::clear(kOperatorsTable, &ope);
    browse::begin(b, window, list);
    browse::open_list(b);
    browse::window_refresh(b);
  }
  ~OpenBrowse() {
    browse::end(b);
    access_table.handle = nullptr;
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
  browse::ListDef list;
  browse::Browse b;
  bool going_down = true;
};

DataFile& file_of(const benchmark::State& state) {
  return Files::get().file(static_cast<int>(state.range(0)), state.range(1) != 0);
}

// Arguments: operators, added in random order (1) or in key order (0).
void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"operators", "scattered"});
  for (int scattered : {0, 1})
    for (int records : {1000, 1000000}) b->Args({records, scattered});
}

void BM_UserBrowsePageDown(benchmark::State& state) {
  OpenBrowse open(file_of(state));
  for (auto _ : state) {
    open.move(ui::EventKind::PageDown, ui::EventKind::PageUp);
    benchmark::DoNotOptimize(open.b.page.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserBrowsePageDown)->Apply(sizes)->Unit(benchmark::kMicrosecond);

void BM_UserBrowseLineDown(benchmark::State& state) {
  OpenBrowse open(file_of(state));
  for (auto _ : state) {
    // On the bottom (or top) row: every move fetches a row.
    open.window.control(1).value = open.going_down ? kBrowseRows : 1;
    open.move(ui::EventKind::ScrollDown, ui::EventKind::ScrollUp);
    benchmark::DoNotOptimize(open.b.page.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UserBrowseLineDown)->Apply(sizes)->Unit(benchmark::kMicrosecond);

long resident_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Opens a user browse, pages down 200 times and lines down 200 times, and
// reports what it holds: the page's bytes and the growth of the process.
void BM_UserBrowseMemory(benchmark::State& state) {
  DataFile& file = file_of(state);
  double page_bytes = 0, rss_delta = 0;
  for (auto _ : state) {
    const long before = resident_kib();
    {
      OpenBrowse open(file);
      for (int i = 0; i < 200; ++i) open.move(ui::EventKind::PageDown, ui::EventKind::PageUp);
      for (int i = 0; i < 200; ++i) {
        open.window.control(1).value = open.going_down ? kBrowseRows : 1;
        open.move(ui::EventKind::ScrollDown, ui::EventKind::ScrollUp);
      }
      page_bytes = static_cast<double>(browse::page_bytes(open.b));
      rss_delta = static_cast<double>(resident_kib() - before);
    }
  }
  state.counters["page_bytes"] = page_bytes;
  state.counters["rss_delta_kib"] = rss_delta;
  state.counters["rss_kib"] = static_cast<double>(resident_kib());
}
BENCHMARK(BM_UserBrowseMemory)->Apply(sizes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
