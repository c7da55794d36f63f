// The list benchmarks' shared pieces; see bench_browsing.h.
#include "bench_browsing.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "bench_server.h"
#include "bench_support.h"
#include "common/text.h"
#include "store/tables.h"
#include "ui/window_request.h"

namespace warden::bench {
namespace {

// Makes the browse data files, on disk or on the server, and times list moves over them.
// browse_file() and server_browse_file() look a file up in the maps of Files and open it when its
// operators handle is null, building it first if need be. OpenBrowse runs the list engine over
// such a file, and the measure functions drive two of them in turns, or one for the memory
// figures. A failed set-up step ends the process through give_up(), so no figure comes from a
// half-made file.
[[noreturn]] void give_up(const char* why) {
  std::fprintf(stderr, "warden_bench: %s\n", why);
  std::abort();
}

std::string table_name(const std::string& folder, const store::TableDef& def) {
  return folder + "/Ward\\!" + def.name;
}


// Fills both tables, each in a batch of its own: 1,000 users get 2,000 access records, while
// 1,000,000 users get 64,000, since user numbers repeat after 32,000.
void build(const std::string& folder, int records, bool scattered) {
  const std::string ope = table_name(folder, kOperatorsTable), access = table_name(folder, kAccessTable);
  if (store::create(kOperatorsTable, ope) != 0 || store::create(kAccessTable, access) != 0)
    give_up("cannot create the tables");
  store::Table* operators = nullptr;
  store::Table* levels = nullptr;
  store::open(operators, kOperatorsTable, ope);
  store::open(levels, kAccessTable, access);
  add_operators(operators, records, scattered);
  {
    // The inner block ends the batch's life before its table is closed below.
    store::Batch batch(levels);
    for (int number = 1; number <= std::min(records, 32000); ++number)
      for (int16_t hash : {kLevelHash, kWorkgroupHash}) {
        AccessRecord a{static_cast<int16_t>(kBrowseApplication), static_cast<int16_t>(number), hash,
                       hash == kLevelHash ? kOperator : 0};
        if (store::add(levels, &a) != 0) give_up("cannot add a level");
      }
    if (batch.commit() != 0) give_up("cannot commit the levels");
  }
  store::close(operators);
  store::close(levels);
}

// The operator `i` of add_operators() (in key order), into `data`.
void server_operator(int i, void* data) {
  // Here `i` counts from 1: row 1 gives "S00000000", "F0", login "00000000" and number 1, and row
  // 32001 has number 1 again. This must stay in step with add_operators() in key order.
  auto& r = *static_cast<OperatorRecord*>(data);
  store::clear(kOperatorsTable, &r);
  char text[32];
  std::snprintf(text, sizeof text, "S%08u", static_cast<unsigned>(i - 1));
  set_field(r.surname, text);
  std::snprintf(text, sizeof text, "F%d", i - 1);
  set_field(r.firstname, text);
  std::snprintf(text, sizeof text, "%08d", i - 1);
  set_field(r.login, text);
  r.number = static_cast<int16_t>((i - 1) % 32000 + 1);
}

// The tables made by the store (its layout and keys), the rows streamed in.
void build_on_server(const std::string& conninfo, int records) {
  // The store's options are process-wide, so the server is chosen just for the two creates and the
  // defaults are put back before the rows are copied over a raw connection.
  store::configure(server_options(conninfo));
  const std::string folder = "/bench";
  if (store::create(kOperatorsTable, table_name(folder, kOperatorsTable)) != 0 ||
      store::create(kAccessTable, table_name(folder, kAccessTable)) != 0)
    give_up("cannot create the tables on the server");
  store::configure(store::Options{});
  RawServer raw(conninfo);
  raw.copy(kOperatorsTable, "ward", kOperatorsTable.name, records, server_operator);
  const int numbers = std::min(records, 32000);
  // Two rows for each number, odd rows the level and even ones the work group: rows 1 and 2 belong
  // to number 1, row 3 to number 2, and row 64000 to number 32000.
  raw.copy(kAccessTable, "ward", kAccessTable.name, numbers * 2, [](int i, void* data) {
    auto& a = *static_cast<AccessRecord*>(data);
    const bool level = i % 2 == 1;
    a = AccessRecord{static_cast<int16_t>(kBrowseApplication), static_cast<int16_t>((i + 1) / 2),
                     level ? kLevelHash : kWorkgroupHash, level ? kOperator : 0};
  });
}

// The one owner of the open browse files, which live until the process exits unless closed
// earlier.
class Files {
 public:
  static Files& get() {
    static Files files;
    return files;
  }
  ~Files() {
    for (auto& [which, file] : files_) close_browse_file(file);
    for (auto& [which, file] : server_files_) close_browse_file(file);
  }
  // Keyed by record count and scattered. A map keeps references to its entries valid when others
  // are added, which measure_moves() needs as it holds two at once.
  std::map<std::pair<int, bool>, BrowseFile> files_;
  std::map<int, BrowseFile> server_files_;

 private:
  Files() { cache_folder(); }  // made first, so it is removed last
};

}  // namespace

// Only the surnames are shuffled; first name, login and number follow the order of adding. If
// order[5] is 812, the sixth user is "S00000812", "F5", "00000005" with number 6.
void add_operators(store::Table* table, int records, bool scattered) {
  std::vector<unsigned> order(static_cast<size_t>(records));
  std::iota(order.begin(), order.end(), 0u);
  // The fixed seed makes a rebuilt file get the same order under the same standard library.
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
    // 0 would mean the session's user.
    r.number = static_cast<int16_t>(i % 32000 + 1);
    if (store::add(table, &r) != 0) give_up("cannot add an operator");
  }
  if (batch.commit() != 0) give_up("cannot commit the operators");
}

// A first call creates an empty entry whose null handle leads on to the opening; later calls
// return at once.
BrowseFile& browse_file(int records, bool scattered) {
  BrowseFile& file = Files::get().files_[{records, scattered}];
  if (file.operators.handle) return file;
  // The name carries both choices, as in "browse1000s" for scattered and "browse1000o" for
  // ordered, so that the fixtures never share a folder.
  const std::string folder = cached_fixture(
      "browse" + std::to_string(records) + (scattered ? "s" : "o"),
      [&](const std::string& scratch) { build(scratch, records, scattered); });
  file.db = folder + "/Ward.db";
  file.operators.def = &kOperatorsTable;
  file.operators.full_name = table_name(folder, kOperatorsTable);
  if (store::open(file.operators.handle, kOperatorsTable, file.operators.full_name) != 0 ||
      store::open(file.access, kAccessTable, table_name(folder, kAccessTable)) != 0)
    give_up("cannot open a browse file");
  return file;
}

BrowseFile& server_browse_file(int records) {
  BrowseFile& file = Files::get().server_files_[records];
  if (file.operators.handle) return file;
  const std::string conninfo = server_database("bench_browse" + std::to_string(records),
                                               [&](const std::string& c) { build_on_server(c, records); });
  const std::string folder = "/bench";
  // The options are switched to the server for the two opens only. They are put back before the
  // result is checked, and the open handles go on being used after that.
  store::configure(server_options(conninfo));
  file.db.clear();
  file.connection = conninfo;
  file.operators.def = &kOperatorsTable;
  file.operators.full_name = table_name(folder, kOperatorsTable);
  const bool opened = store::open(file.operators.handle, kOperatorsTable, file.operators.full_name) == 0 &&
                      store::open(file.access, kAccessTable, table_name(folder, kAccessTable)) == 0;
  store::configure(store::Options{});
  if (!opened) give_up("cannot open a browse file on the server");
  return file;
}

// The library's global Access table may have been lent this file's handle. It is cleared first,
// while the two can still be compared, or it would be left pointing at a closed table.
void close_browse_file(BrowseFile& file) {
  if (access_table.handle == file.access) access_table.handle = nullptr;
  store::close(file.operators.handle);
  store::close(file.access);
}

void big_browse_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"operators", "scattered"});
  for (int scattered : {0, 1}) b->Args({1000000, scattered});
}

void browse_sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"operators", "scattered"});
  // Runs both sizes in key order, then both scattered. The measure functions read the size as
  // range(0) and the scattering as range(1), so the order within each pair matters.
  for (int scattered : {0, 1})
    for (int records : {1000, 1000000}) b->Args({records, scattered});
}

OpenBrowse::OpenBrowse(ui::WindowDef window, ui::browse::ListDef list)
    : window_(std::move(window)), list_(std::move(list)) {
  // The backend must be in place before the engine begins, opens the list and draws its first
  // page.
  ui::install_backend(&backend_);
  rows_ = window_.control_def(list_.list).rows;
  store::clear(*list_.table->def, list_.record);
  ui::browse::begin(b_, window_, list_, ui::kRequestNone);
  ui::browse::open_list(b_);
  ui::browse::window_refresh(b_);
}

// Another browse may have moved last, so this one's backend and lent state come back before the
// engine ends. The backend is then uninstalled before the member itself is destroyed, and ended_
// runs last, when nothing reads through the lent state.
OpenBrowse::~OpenBrowse() {
  activate();
  ui::browse::end(b_);
  ui::install_backend(nullptr);
  if (ended_) ended_();
}

void OpenBrowse::activate() {
  ui::install_backend(&backend_);
  if (active_) active_();
}

// Rows still to fetch after a scroll mean that the table ran out, so the next move goes the other
// way: a page down that comes up short is followed by a page up.
void OpenBrowse::move(ui::EventKind down, ui::EventKind up) {
  activate();
  ui::browse::scroll(b_, going_down_ ? down : up);
  if (b_.to_fetch > 0) going_down_ = !going_down_;
}

void OpenBrowse::page() { move(ui::EventKind::PageDown, ui::EventKind::PageUp); }

void OpenBrowse::line() {
  // On the bottom (or top) row, so every move fetches a row.
  window_.control(list_.list).value = going_down_ ? rows_ : 1;
  move(ui::EventKind::ScrollDown, ui::EventKind::ScrollUp);
}

namespace {
void step(OpenBrowse& browse, Move move) {
  if (move == Move::Page)
    browse.page();
  else
    browse.line();
  // Makes the page count as used, so the compiler cannot drop the work that filled it.
  benchmark::DoNotOptimize(browse.engine().page.data());
}
// Untimed moves for each browse, so that opening and the first reads do not weigh on the figures.
constexpr int kWarmingMoves = 10;
}  // namespace

// With 1,000 as the size, `big` and `small` are the same BrowseFile, and the two browses share its
// tables.
void measure_moves(benchmark::State& state, Move move, const MakeBrowse& make) {
  const bool scattered = state.range(1) != 0;
  BrowseFile& big = browse_file(static_cast<int>(state.range(0)), scattered);
  BrowseFile& small = browse_file(1000, scattered);
  auto subject = make(big);
  auto baseline = make(small);
  for (int i = 0; i < kWarmingMoves; ++i) {
    step(*subject, move);
    step(*baseline, move);
  }
  measure_interleaved(state, [&] { step(*subject, move); }, [&] { step(*baseline, move); });
  state.SetItemsProcessed(state.iterations());
  state.counters["file_mib"] = file_mib(big.db);
  state.counters["baseline_file_mib"] = file_mib(small.db);
  set_label(state, "against 1000 operators");
}

void measure_server_moves(benchmark::State& state, Move move, const MakeBrowse& make) {
  if (!need_server(state)) return;
  BrowseFile& big = server_browse_file(static_cast<int>(state.range(0)));
  BrowseFile& small = server_browse_file(1000);
  auto subject = make(big);
  auto baseline = make(small);
  for (int i = 0; i < kWarmingMoves; ++i) {
    step(*subject, move);
    step(*baseline, move);
  }
  // The round trip has a connection of its own to the big file's database, apart from those the
  // browses use.
  RawServer raw(big.connection);
  bool done = true;
  const Limit limit{"one round trip to the server", [&] { done &= raw.round_trip(); }};
  measure_interleaved(state, [&] { step(*subject, move); }, [&] { step(*baseline, move); }, limit);
  if (!done) state.SkipWithError("the round trip failed");
  state.SetItemsProcessed(state.iterations());
  set_label(state, "postgresql, against 1000 operators", limit);
}

// The figures are declared outside the loop, so the last iteration's are reported. With 20000 KiB
// before, 26000 after and 26000 again, the delta is 6000 and the growth 0.
void measure_memory(benchmark::State& state, const MakeBrowse& make) {
  const int records = static_cast<int>(state.range(0));
  const bool scattered = state.range(1) != 0;
  double before = 0, after = 0, again = 0, page_bytes = 0;
  std::string db;
  for (auto _ : state) {
    // Opening before closing gets any building of the fixture done ahead of the first reading, so
    // the second opening is cold but finds the file made.
    close_browse_file(browse_file(records, scattered));
    return_freed_memory();
    before = static_cast<double>(resident_kib());
    BrowseFile& file = browse_file(records, scattered);
    db = file.db;
    auto browse = make(file);
    // One round is 400 moves. They turn back at the table's ends, so a small file gets as many as
    // a big one.
    const auto moves = [&] {
      for (int i = 0; i < 200; ++i) browse->page();
      for (int i = 0; i < 200; ++i) browse->line();
    };
    moves();
    after = static_cast<double>(resident_kib());
    moves();
    again = static_cast<double>(resident_kib());
    page_bytes = static_cast<double>(ui::browse::page_bytes(browse->engine()));
  }
  state.counters["rss_before_kib"] = before;
  state.counters["rss_after_kib"] = after;
  state.counters["rss_delta_kib"] = after - before;
  state.counters["rss_growth_kib"] = again - after;
  state.counters["page_bytes"] = page_bytes;
  state.counters["file_mib"] = file_mib(db);
}

}  // namespace warden::bench
