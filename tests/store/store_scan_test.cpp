// Record store tests of reading in order: key and physical order in both
// directions, positioning on a key value, position tokens, read-ahead, and
// that every scan statement walks an index instead of sorting or scanning.
//
// Expected orders come from a plain model of the records kept by the test
// (sorted by key values, then record number) and are compared with what the
// store returns.
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include <libpq-fe.h>

#include "store/pg_sql.h"
#include "store/sqlite_sql.h"
#include "store_testing.h"

namespace warden::store::testing {
namespace {

// Collects record numbers in the order the store returns them, from one end to the other.
// set_start serves both directions: the first next gives the lowest record and the first previous
// the highest.
std::vector<int64_t> scan(Table* t, int key, bool forward, bool quickscan) {
  EXPECT_EQ(command(t, quickscan ? "QUICKSCAN=on" : "QUICKSCAN=off"), 0);
  EXPECT_EQ(set_start(t, key), 0);
  std::vector<int64_t> numbers;
  // One raw buffer serves tables of different layouts. It has to be at least as large as the
  // largest record read through it.
  std::vector<unsigned char> record(1024);
  while ((forward ? next(t, record.data()) : previous(t, record.data())) == 0)
    numbers.push_back(record_number(t));
  // The loop ends on any nonzero result, so this tells reaching the end from a read that failed
  // halfway.
  EXPECT_EQ(error_code(), kRecordNotAvailable);
  return numbers;
}

// A table of Access and Log records with their numbers, as the store should
// hold them.
class StoreScan : public ::testing::Test {
 protected:
  struct Access {
    int64_t number;
    AccessRecord record;
    // The record number comes last and settles ties between equal keys, so the expected order
    // leaves no two records interchangeable.
    auto key() const {
      return std::tuple(record.application, record.operator_number, record.hashnumber, number);
    }
  };
  struct Log {
    int64_t number;
    LogRecord record;
    // Many entries share a date and time, so here the number decides much of the order.
    auto key() const { return std::tuple(record.date, record.time, number); }
  };

  void SetUp() override {
    ASSERT_EQ(create(kAccessTable, folder_.table_name("access")), 0);
    ASSERT_EQ(create(kLogTable, folder_.table_name("log")), 0);
    ASSERT_EQ(open(access_, kAccessTable, folder_.table_name("access")), 0);
    ASSERT_EQ(open(log_, kLogTable, folder_.table_name("log")), 0);

    // Added in shuffled order, with negative hash numbers and, in the log,
    // many entries sharing one date and time.
    std::mt19937 random(7);
    std::vector<AccessRecord> accesses;
    for (int16_t app = 1; app <= 3; ++app)
      for (int16_t op = 1; op <= 6; ++op)
        for (int16_t hash : {int16_t{-10}, int16_t{-1}, int16_t{0}, int16_t{4}, int16_t{300}})
          accesses.push_back(access_record(app, op, hash, app * 1000 + op * 10 + hash));
    // The 90 records, 3 applications by 6 operators by 5 hash numbers, are added out of key order.
    // Record numbers then disagree with the key, and physical order can be told from key order.
    std::shuffle(accesses.begin(), accesses.end(), random);
    // One batch opened on access_ also spans the log entries, since both tables are in the same
    // file.
    Batch batch(access_);
    for (AccessRecord& r : accesses) {
      ASSERT_EQ(add(access_, &r), 0);
      // The number is taken right after the add, while the new record is still the current one.
      access_model_.push_back({record_number(access_), r});
    }
    // The 150 entries fall on 3 dates and 4 times, so at most 12 different keys, and some key must
    // be shared by at least 13 entries.
    for (int i = 0; i < 150; ++i) {
      LogRecord r = log_record(20260100 + static_cast<int>(random() % 3),
                               static_cast<int>(random() % 4) * 100, "entry " + std::to_string(i));
      ASSERT_EQ(add(log_, &r), 0);
      log_model_.push_back({record_number(log_), r});
    }
    ASSERT_EQ(batch.commit(), 0);
    std::sort(access_model_.begin(), access_model_.end(),
              [](const Access& a, const Access& b) { return a.key() < b.key(); });
    std::sort(log_model_.begin(), log_model_.end(),
              [](const Log& a, const Log& b) { return a.key() < b.key(); });
  }
  void TearDown() override {
    close(access_);
    close(log_);
  }

  template <typename Model>
  static std::vector<int64_t> numbers_of(const std::vector<Model>& model) {
    std::vector<int64_t> out;
    for (const Model& m : model) out.push_back(m.number);
    return out;
  }

  TempFolder folder_;
  Table* access_ = nullptr;
  Table* log_ = nullptr;
  std::vector<Access> access_model_;
  std::vector<Log> log_model_;
};

TEST_F(StoreScan, ScansFollowKeyOrderInBothDirectionsWithOrWithoutReadAhead) {
  std::vector<int64_t> access_order = numbers_of(access_model_);
  std::vector<int64_t> log_order = numbers_of(log_model_);
  // Physical order is ascending record number, whatever the keys hold.
  std::vector<int64_t> physical = access_order;
  std::sort(physical.begin(), physical.end());
  for (bool quickscan : {false, true}) {
    SCOPED_TRACE(quickscan ? "QUICKSCAN=on" : "QUICKSCAN=off");
    EXPECT_EQ(scan(access_, kAccKey, true, quickscan), access_order);
    EXPECT_EQ(scan(log_, kLogKey, true, quickscan), log_order);
    EXPECT_EQ(scan(access_, kPhysicalOrder, true, quickscan), physical);
    std::reverse(access_order.begin(), access_order.end());
    std::reverse(log_order.begin(), log_order.end());
    std::reverse(physical.begin(), physical.end());
    EXPECT_EQ(scan(access_, kAccKey, false, quickscan), access_order);
    EXPECT_EQ(scan(log_, kLogKey, false, quickscan), log_order);
    EXPECT_EQ(scan(access_, kPhysicalOrder, false, quickscan), physical);
    // The expected lists are turned back so that the second pass, with read-ahead on, starts from
    // ascending order again.
    std::reverse(access_order.begin(), access_order.end());
    std::reverse(log_order.begin(), log_order.end());
    std::reverse(physical.begin(), physical.end());
  }
}

TEST_F(StoreScan, TextKeysOrderByTheirBytes) {
  ASSERT_EQ(create(kOperatorsTable, folder_.table_name("ope")), 0);
  Table* ope = nullptr;
  ASSERT_EQ(open(ope, kOperatorsTable, folder_.table_name("ope")), 0);
  // By unsigned bytes the order is A\x01, Ab, Abel, Zorn, abel, \xe9tienne, \xff. Ab comes before
  // Abel because its padding blank is less than e. Signed bytes would put the last two first, and
  // a language's collation could mix the cases.
  const char* surnames[] = {"\xe9tienne", "Zorn", "abel", "Abel", "Ab", "A\x01", "\xff"};
  std::vector<std::pair<std::string, int64_t>> model;
  for (const char* s : surnames) {
    OperatorRecord r = operator_record(s, "F", s);
    ASSERT_EQ(add(ope, &r), 0);
    model.push_back({text_of(r.surname), record_number(ope)});
  }
  std::sort(model.begin(), model.end(), [](const auto& a, const auto& b) {
    // memcmp compares bytes as unsigned. Taking the length from one side is enough because both
    // texts have the full width of the same field.
    return std::memcmp(a.first.data(), b.first.data(), a.first.size()) < 0;
  });
  std::vector<int64_t> expected;
  for (const auto& m : model) expected.push_back(m.second);
  EXPECT_EQ(scan(ope, kOpeKey, true, false), expected);
  close(ope);
}

TEST_F(StoreScan, SetFindsTheFirstRecordNotLessAndTheLastNotGreater) {
  struct Probe {
    int16_t application, op, hash;
  };
  // The probes cover both ends and the gaps. {0,0,0} lies before every record; {1,1,-5} falls
  // between hash -10 and -1; {2,3,301} is past its operator's last record, so next gives {2,4,-10}
  // and previous {2,3,300}; {9,0,0} lies after the last record.
  const Probe probes[] = {
      {0, 0, 0},    {1, 1, -10}, {1, 1, -5}, {2, 3, 0},
      {2, 3, 301},  {3, 6, 300}, {3, 6, 301}, {9, 0, 0},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(::testing::Message() << p.application << "," << p.op << "," << p.hash);
    AccessRecord key = access_record(p.application, p.op, p.hash, 0);
    auto probe_key = std::tuple(p.application, p.op, p.hash);
    // The model is sorted, so the first match from the front is the lowest record not less than
    // the probe, and the first match from the back is the highest not greater. The record number
    // is left out of both comparisons.
    auto first = std::find_if(access_model_.begin(), access_model_.end(), [&](const Access& a) {
      return std::tuple(a.record.application, a.record.operator_number, a.record.hashnumber) >= probe_key;
    });
    auto last = std::find_if(access_model_.rbegin(), access_model_.rend(), [&](const Access& a) {
      return std::tuple(a.record.application, a.record.operator_number, a.record.hashnumber) <= probe_key;
    });

    AccessRecord r;
    ASSERT_EQ(set(access_, kAccKey, &key), 0);
    if (first == access_model_.end()) {
      EXPECT_EQ(next(access_, &r), kRecordNotAvailable);
    } else {
      ASSERT_EQ(next(access_, &r), 0);
      EXPECT_EQ(record_number(access_), first->number);
      EXPECT_EQ(r.access, first->record.access);
    }
    // The position has to be set again because the read above has moved it.
    ASSERT_EQ(set(access_, kAccKey, &key), 0);
    if (last == access_model_.rend()) {
      EXPECT_EQ(previous(access_, &r), kRecordNotAvailable);
    } else {
      ASSERT_EQ(previous(access_, &r), 0);
      EXPECT_EQ(record_number(access_), last->number);
    }
  }
}

TEST_F(StoreScan, SetOnADuplicatedKeyTakesTheWholeGroup) {
  // An entry from the middle of the model is used to pick the date and time, and its group is then
  // gathered in record number order.
  const Log& some = log_model_[log_model_.size() / 2];
  std::vector<int64_t> group;
  for (const Log& l : log_model_)
    if (l.record.date == some.record.date && l.record.time == some.record.time) group.push_back(l.number);
  // With more than two entries, the front and back of the group differ from each other and from
  // those between, so landing anywhere else would show.
  ASSERT_GT(group.size(), 2u);

  LogRecord key = log_record(some.record.date, some.record.time, ""), r;
  ASSERT_EQ(set(log_, kLogKey, &key), 0);
  ASSERT_EQ(next(log_, &r), 0);
  EXPECT_EQ(record_number(log_), group.front());
  ASSERT_EQ(set(log_, kLogKey, &key), 0);
  ASSERT_EQ(previous(log_, &r), 0);
  EXPECT_EQ(record_number(log_), group.back());
}

TEST_F(StoreScan, ReadsGoOnFromTheLastRecordReadAndStopAtEitherEnd) {
  const std::vector<int64_t> order = numbers_of(access_model_);
  for (bool quickscan : {false, true}) {
    SCOPED_TRACE(quickscan ? "QUICKSCAN=on" : "QUICKSCAN=off");
    ASSERT_EQ(command(access_, quickscan ? "QUICKSCAN=on" : "QUICKSCAN=off"), 0);
    AccessRecord r;
    ASSERT_EQ(set_start(access_, kAccKey), 0);
    // Reading backwards from the start position gives the last record: set_start marks no
    // particular end, and the direction of the first read decides.
    ASSERT_EQ(previous(access_, &r), 0);
    EXPECT_EQ(record_number(access_), order.back());
    EXPECT_EQ(next(access_, &r), kRecordNotAvailable);
    EXPECT_EQ(next(access_, &r), kRecordNotAvailable);
    EXPECT_EQ(record_number(access_), order.back()) << "a failed read moves nothing";
    // The failed reads left the position on the last record, so going back gives the one before it
    // and not the last one again.
    ASSERT_EQ(previous(access_, &r), 0);
    EXPECT_EQ(record_number(access_), order[order.size() - 2]);

    ASSERT_EQ(set_start(access_, kAccKey), 0);
    ASSERT_EQ(next(access_, &r), 0);
    ASSERT_EQ(next(access_, &r), 0);
    ASSERT_EQ(next(access_, &r), 0);
    EXPECT_EQ(record_number(access_), order[2]);
    // Turning round after three reads forward must step back from order[2] to order[1], even when
    // read-ahead has already fetched records further on.
    ASSERT_EQ(previous(access_, &r), 0);
    EXPECT_EQ(record_number(access_), order[1]);
    ASSERT_EQ(previous(access_, &r), 0);
    ASSERT_EQ(previous(access_, &r), kRecordNotAvailable);
    // The position stayed on order[0] when the read before it failed, so next gives order[1].
    ASSERT_EQ(next(access_, &r), 0);
    EXPECT_EQ(record_number(access_), order[1]);
  }
}

TEST_F(StoreScan, AnExactReadPositionsInThatKeysOrder) {
  ASSERT_EQ(create(kOperatorsTable, folder_.table_name("ope")), 0);
  Table* ope = nullptr;
  ASSERT_EQ(open(ope, kOperatorsTable, folder_.table_name("ope")), 0);
  // Login order and name order disagree.
  OperatorRecord people[] = {operator_record("a", "Ann", "Zorn"), operator_record("b", "Bob", "Young"),
                             operator_record("c", "Cid", "Xu")};
  // By login the order is a, b, c; by surname it is Xu, Young, Zorn, which is c, b, a. The record
  // that follows b therefore shows which key the scan is using.
  for (OperatorRecord& p : people) ASSERT_EQ(add(ope, &p), 0);

  OperatorRecord r = operator_record("a", "", "");
  ASSERT_EQ(get(ope, kOpeLoginKey, &r), 0);
  ASSERT_EQ(next(ope, &r), 0);
  EXPECT_EQ(text_of(r.login), text_of(people[1].login));

  r = operator_record("", "Bob", "Young");
  ASSERT_EQ(get(ope, kOpeKey, &r), 0);
  ASSERT_EQ(next(ope, &r), 0);
  EXPECT_EQ(text_of(r.surname), text_of(people[0].surname));
  // The next above filled r with Zorn's record, so its own name now serves as the lookup key.
  ASSERT_EQ(get(ope, kOpeKey, &r), 0);  // Zorn, the last by name
  EXPECT_EQ(next(ope, &r), kRecordNotAvailable);
  close(ope);
}

TEST_F(StoreScan, ATokenReFindsItsRecordFromEitherDirection) {
  struct Order {
    Table* table;
    int key;
  };
  // The three orders cover a key without repeated values, a key with many, and plain record number
  // order.
  for (Order o : {Order{access_, kAccKey}, Order{log_, kLogKey}, Order{access_, kPhysicalOrder}}) {
    SCOPED_TRACE(o.key);
    std::vector<std::pair<Position, int64_t>> tokens;
    std::vector<unsigned char> r(1024);
    ASSERT_EQ(set_start(o.table, o.key), 0);
    while (next(o.table, r.data()) == 0) {
      // The token is taken while the record just read is current, and its number is stored beside
      // it as the answer to expect.
      tokens.push_back({position(o.table), record_number(o.table)});
      EXPECT_LE(tokens.back().first.size(), 512u);
    }
    // Shuffling makes each reset jump to an unrelated place, so a token cannot pass by merely
    // going on from the one before.
    std::shuffle(tokens.begin(), tokens.end(), std::mt19937(3));
    for (bool quickscan : {false, true}) {
      ASSERT_EQ(command(o.table, quickscan ? "QUICKSCAN=on" : "QUICKSCAN=off"), 0);
      for (const auto& [token, number] : tokens) {
        // After a reset the first read returns the token's own record in either direction, not its
        // neighbour. The second reset is needed because the read has used up the position.
        ASSERT_EQ(reset(o.table, token), 0);
        ASSERT_EQ(next(o.table, r.data()), 0);
        EXPECT_EQ(record_number(o.table), number);
        ASSERT_EQ(reset(o.table, token), 0);
        ASSERT_EQ(previous(o.table, r.data()), 0);
        EXPECT_EQ(record_number(o.table), number);
      }
    }
  }
}

TEST_F(StoreScan, TheTokenOfADeletedRecordLeadsToItsNeighbours) {
  // Three neighbours in key order, with the middle one deleted below.
  const Access& before = access_model_[9];
  const Access& gone = access_model_[10];
  const Access& after = access_model_[11];
  AccessRecord r;
  ASSERT_EQ(get_by_number(access_, gone.number, &r), 0);
  // get_by_number has filled r with the key values. Setting on them and reading forward reaches
  // the same record in kAccKey order, so the token belongs to that order.
  ASSERT_EQ(set(access_, kAccKey, &r), 0);
  ASSERT_EQ(next(access_, &r), 0);
  const Position token = position(access_);
  ASSERT_EQ(erase(access_), 0);

  ASSERT_EQ(reset(access_, token), 0);
  ASSERT_EQ(next(access_, &r), 0);
  EXPECT_EQ(record_number(access_), after.number);
  ASSERT_EQ(reset(access_, token), 0);
  ASSERT_EQ(previous(access_, &r), 0);
  EXPECT_EQ(record_number(access_), before.number);
  // Resetting to a missing record still gives a place between its neighbours, but reget asks for
  // the record itself and has none to return.
  EXPECT_EQ(reget(access_, token, &r), kRecordNotFound);
}

TEST_F(StoreScan, RegetFindsTheRecordOfATokenEvenWhenItsKeyChanged) {
  AccessRecord r;
  ASSERT_EQ(set_start(access_, kAccKey), 0);
  ASSERT_EQ(next(access_, &r), 0);
  const int64_t number = record_number(access_);
  const Position token = position(access_);
  // The new hash number moves the record away from the place it had when the token was taken, so
  // the token's old key values alone would no longer find it.
  r.hashnumber = 999;
  r.access = 42;
  ASSERT_EQ(put(access_, &r), 0);

  AccessRecord again;
  clear(kAccessTable, &again);
  ASSERT_EQ(reget(access_, token, &again), 0);
  EXPECT_EQ(record_number(access_), number);
  EXPECT_EQ(again.hashnumber, 999);
  EXPECT_EQ(again.access, 42);
}

TEST_F(StoreScan, MalformedTokensAreRefused) {
  AccessRecord r;
  ASSERT_EQ(set_start(access_, kAccKey), 0);
  ASSERT_EQ(next(access_, &r), 0);
  const Position good = position(access_);
  // In turn: an empty token, one a byte short, one a byte long, and one of the right length with
  // another first byte.
  const Position bad[] = {Position(), good.substr(0, good.size() - 1), good + "x",
                          "X" + good.substr(1)};
  for (const Position& token : bad) {
    EXPECT_EQ(reset(access_, token), kFileSystemError);
    EXPECT_EQ(reget(access_, token, &r), kFileSystemError);
  }
  LogRecord entry;
  ASSERT_EQ(set_start(log_, kLogKey), 0);
  ASSERT_EQ(next(log_, &entry), 0);
  // This token is well formed and was taken from the log, so it shows that a token is also checked
  // against the table it is used on.
  EXPECT_EQ(reset(access_, position(log_)), kFileSystemError) << "a token of another layout";
}

TEST_F(StoreScan, ReadAheadIsDroppedWhenTheFileIsWritten) {
  // A second handle on the same table writes through the same connection.
  Table* other = nullptr;
  ASSERT_EQ(open(other, kAccessTable, folder_.table_name("access")), 0);
  ASSERT_EQ(command(access_, "QUICKSCAN=on"), 0);
  AccessRecord r;
  ASSERT_EQ(set_start(access_, kAccKey), 0);
  ASSERT_EQ(next(access_, &r), 0);  // reads ahead

  AccessRecord changed;
  // Record 1 is the one the scan returns next and may already have been read ahead. The new value
  // -7 must still be seen.
  ASSERT_EQ(get_by_number(other, access_model_[1].number, &changed), 0);
  changed.access = -7;
  ASSERT_EQ(put(other, &changed), 0);
  ASSERT_EQ(next(access_, &r), 0);
  EXPECT_EQ(r.access, -7);

  ASSERT_EQ(get_by_number(other, access_model_[2].number, &changed), 0);
  // Record 2 is deleted before the scan reaches it, so the next read has to pass on to record 3.
  ASSERT_EQ(erase(other), 0);
  ASSERT_EQ(next(access_, &r), 0);
  EXPECT_EQ(record_number(access_), access_model_[3].number);

  // Its own write too.
  AccessRecord own;
  ASSERT_EQ(get_by_number(access_, access_model_[4].number, &own), 0);
  own.access = -8;
  ASSERT_EQ(put(access_, &own), 0);
  // get_by_number moved the position to record 4 but kept the key order of the scan. previous
  // therefore gives record 3, and the next after it reads record 4 again with its new value.
  ASSERT_EQ(previous(access_, &r), 0);
  EXPECT_EQ(record_number(access_), access_model_[3].number);
  ASSERT_EQ(next(access_, &r), 0);
  EXPECT_EQ(r.access, -8);
  close(other);
}

// Every scan and lookup seeks an index: no sort, no full scan, so one step
// costs the same whatever the size of the table.
TEST(StorePlans, EveryScanAndLookupWalksTheKeysIndex) {
  WARDEN_SQLITE_ONLY("the server's plans are checked by ServerPlans.EveryKeyLookupAndKeysetScanWalksAnIndex");
  TempFolder folder;
  const TableDef* defs[] = {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable};
  for (const TableDef* def : defs) {
    ASSERT_EQ(create(*def, folder.table_name(def->name)), 0);
  }
  sqlite3* db = nullptr;
  // The plans are made on a separate read-only connection, directly on the database file the store
  // created.
  ASSERT_EQ(sqlite3_open_v2(folder.db_path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // Column 3 of EXPLAIN QUERY PLAN holds the readable step, one per row. The statement is
  // explained and not run, so its parameters can stay unbound.
  auto plan = [&](const std::string& sql) {
    std::string out;
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &stmt, nullptr),
              SQLITE_OK)
        << sql;
    while (sqlite3_step(stmt) == SQLITE_ROW)
      out += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)) + std::string("\n");
    sqlite3_finalize(stmt);
    return out;
  };
  using sqlite::Statement;
  for (const TableDef* def : defs) {
    // The loop takes physical order first and then the keys from index 0, which relies on
    // kPhysicalOrder being the value just below 0.
    for (int key = kPhysicalOrder; key < def->key_count; ++key) {
      const std::string index = key == kPhysicalOrder ? "INTEGER PRIMARY KEY"
                                                      : std::string("INDEX ") + def->keys[key].name;
      for (Statement kind : {Statement::NextFrom, Statement::PrevFrom, Statement::Get,
                             Statement::Duplicate, Statement::NextAll, Statement::PrevAll}) {
        // Physical order has no key values to look up or compare, so these two statements do not
        // apply to it.
        if (key == kPhysicalOrder && (kind == Statement::Get || kind == Statement::Duplicate)) continue;
        const std::string sql = sqlite::statement_sql(*def, def->name, kind, key);
        const std::string p = plan(sql);
        SCOPED_TRACE(sql + "\n" + p);
        // SQLite reports a sorting step as a TEMP B-TREE.
        EXPECT_EQ(p.find("TEMP B-TREE"), std::string::npos);
        // These two read from an end of the order with no value to seek, so SEARCH is not expected
        // of them. In physical order they walk the table itself, and the plan need not name an
        // index.
        if (kind == Statement::NextAll || kind == Statement::PrevAll) {
          if (key != kPhysicalOrder) {
            EXPECT_NE(p.find(index), std::string::npos);
          }
        } else {
          EXPECT_NE(p.find("SEARCH"), std::string::npos);
          EXPECT_NE(p.find(index), std::string::npos);
        }
        // A key that keeps its records is scanned in its copy alone.
        const bool scan = kind != Statement::Get && kind != Statement::Duplicate;
        if (scan && key != kPhysicalOrder && def->keys[key].keeps_records) {
          // A covering index holds all the columns the statement needs, so SQLite does not visit
          // the table for each record.
          EXPECT_NE(p.find("COVERING INDEX " + sqlite::records_index_name(*def, key)), std::string::npos);
        }
      }
    }
    // A key with its copy of the records is looked up in the copy alone.
    for (int key = 0; key < def->key_count; ++key) {
      if (!def->keys[key].keeps_records) continue;
      const std::string p = plan(sqlite::statement_sql(*def, def->name, Statement::Get, key, true));
      EXPECT_NE(p.find("COVERING INDEX " + sqlite::records_index_name(*def, key)), std::string::npos) << p;
    }
    const std::string by_number = plan(sqlite::statement_sql(*def, def->name, Statement::ByNumber, 0));
    // The rowid=? in the plan shows a direct seek on the record number.
    EXPECT_NE(by_number.find("INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << by_number;
  }
  sqlite3_close(db);
}

// The server's plans for the driver's statements on tables of 20,000
// records (analysed): every lookup by key and every keyset step walks the
// key's index (the primary key for physical order), with no sequential
// scan and no sort; the writes find their record and check their unique
// keys through indexes too.
TEST(ServerPlans, EveryKeyLookupAndKeysetScanWalksAnIndex) {
  if (!test::on_postgresql()) GTEST_SKIP() << "PostgreSQL only: SQLite's plans are checked by StorePlans";
  TempFolder folder;
  const TableDef* defs[] = {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable};
  for (const TableDef* def : defs) {
    ASSERT_EQ(create(*def, folder.table_name(def->name)), 0) << driver_text();
    // Distinct values in every field, so every key stays unique.
    std::string columns, values;
    // Column names and value expressions are built side by side, so both lists have the same order
    // and the same commas.
    for (int f = 0; f < def->field_count; ++f) {
      const FieldDef& field = def->fields[f];
      columns += std::string(f ? ", " : "") + pg::quoted(field.name);
      values += f ? ", " : "";
      // The row number times f + 1 is written in hex, two digits per byte, and padded to the
      // field's width. Row 300 in the second field gives 600, hex 258, so an 8-byte text ends in
      // the bytes 02 58. The highest row, 20000, still fits a smallint.
      if (field.type == FieldType::Text)
        values += "decode(lpad(to_hex(i * " + std::to_string(f + 1) + "), " + std::to_string(2 * field.width) +
                  ", '0'), 'hex')";
      else
        values += field.type == FieldType::Short ? "i::smallint" : "i";
    }
    // ANALYZE gives the planner the real table size and value spread, without which its choice of
    // plan would rest on guesses. server_sql returns an empty string when all went well.
    ASSERT_EQ(test::server_sql("INSERT INTO ward." + pg::quoted(def->name) + " (" + columns + ") SELECT " + values +
                               " FROM generate_series(1, 20000) i; ANALYZE ward." + pg::quoted(def->name)),
              "");
  }
  PGconn* conn = PQconnectdb(test::test_connection().c_str());
  ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
  // The plan of `sql`, its parameters given values of the types the server
  // inferred for them.
  auto plan = [&](const std::string& sql) {
    std::string out;
    // Each call prepares its statement under the same name p, and PostgreSQL refuses a name
    // already in use.
    PQclear(PQexec(conn, "DEALLOCATE ALL"));
    PGresult* r = PQexec(conn, ("PREPARE p AS " + sql).c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << sql << ": " << PQerrorMessage(conn);
    PQclear(r);
    // The server has worked out the parameter types while preparing; unnest turns the list into
    // one row per parameter.
    r = PQexec(conn, "SELECT unnest(parameter_types)::text FROM pg_prepared_statements WHERE name = 'p'");
    std::string arguments;
    for (int i = 0; i < PQntuples(r); ++i) {
      const std::string type = PQgetvalue(r, i, 0);
      // A bytea parameter gets two bytes and the others get 7 cast to their type, for example
      // 7::bigint, '\x3030'::bytea. The values need not match a record, since the plan is shown
      // and not run.
      arguments += std::string(i ? ", " : "") + (type == "bytea" ? "'\\x3030'::bytea" : "7::" + type);
    }
    PQclear(r);
    // A statement without parameters must be executed without parentheses, because an empty pair
    // is a syntax error.
    r = PQexec(conn, ("EXPLAIN EXECUTE p" + (arguments.empty() ? "" : "(" + arguments + ")")).c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << sql << ": " << PQerrorMessage(conn);
    for (int i = 0; i < PQntuples(r); ++i) out += PQgetvalue(r, i, 0) + std::string("\n");
    PQclear(r);
    return out;
  };
  using pg::Statement;
  for (const TableDef* def : defs) {
    // PostgreSQL names a primary key's index after the table with _pkey added when no other name
    // is given.
    const std::string primary = std::string(def->name) + "_pkey";
    for (int key = kPhysicalOrder; key < def->key_count; ++key) {
      const std::string index = key == kPhysicalOrder ? primary : std::string(def->keys[key].name);
      for (Statement kind : {Statement::NextFrom, Statement::PrevFrom, Statement::Get, Statement::Duplicate,
                             Statement::NextAll, Statement::PrevAll}) {
        if (key == kPhysicalOrder && (kind == Statement::Get || kind == Statement::Duplicate)) continue;
        const std::string sql = pg::statement_sql(*def, "ward", def->name, kind, key);
        const std::string p = plan(sql);
        SCOPED_TRACE(sql + "\n" + p);
        EXPECT_EQ(p.find("Seq Scan"), std::string::npos);
        // A unique key's lookup sorts the one record it can find, no more.
        if (!(kind == Statement::Get && def->keys[key].unique)) {
          EXPECT_EQ(p.find("Sort"), std::string::npos);
        }
        // This matches the several kinds of index access, such as Index Scan and Index Only Scan;
        // the check after it makes sure it is the right index.
        EXPECT_NE(p.find("Index"), std::string::npos);
        EXPECT_NE(p.find(index), std::string::npos);
      }
    }
    for (Statement kind : {Statement::ByNumber, Statement::Update, Statement::UpdateIf, Statement::Delete,
                           Statement::DeleteIf}) {
      const std::string sql = pg::statement_sql(*def, "ward", def->name, kind, 0);
      const std::string p = plan(sql);
      SCOPED_TRACE(sql + "\n" + p);
      EXPECT_EQ(p.find("Seq Scan"), std::string::npos);
      // The conditional writes may find their record through any index
      // their remembered values match.
      if (kind == Statement::UpdateIf || kind == Statement::DeleteIf) {
        // The text also matches a Bitmap Index Scan, so either way of reaching the record through
        // an index is accepted.
        EXPECT_NE(p.find("Index Scan"), std::string::npos);
      } else {
        EXPECT_NE(p.find(primary), std::string::npos);
      }
    }
  }
  PQfinish(conn);
}

}  // namespace
}  // namespace warden::store::testing
