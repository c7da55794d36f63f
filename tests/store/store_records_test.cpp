// Record store tests of single records: adding, reading by key and by
// record number, rewriting, deleting, duplicate keys and the error state.
#include <thread>

#include "store_testing.h"
#include "support/stations.h"

namespace warden::store::testing {
namespace {

// The fixture creates and opens an operators table in its own temporary folder, so each test
// starts with no records and nothing it stores reaches another test. A test may close ope_ itself,
// and where it does not reopen it TearDown calls close on it a second time.
class StoreRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(create(kOperatorsTable, folder_.table_name("ope")), 0);
    ASSERT_EQ(open(ope_, kOperatorsTable, folder_.table_name("ope")), 0);
  }
  void TearDown() override { close(ope_); }

  // The number is read straight after the add because a successful add makes the new record the
  // current one. The helper returns a value, so it uses EXPECT: a googletest ASSERT needs a void
  // function. After a failed add the number returned means nothing.
  int64_t add_operator(std::string_view login, std::string_view first, std::string_view surname) {
    OperatorRecord r = operator_record(login, first, surname);
    EXPECT_EQ(add(ope_, &r), 0);
    return record_number(ope_);
  }

  TempFolder folder_;
  Table* ope_ = nullptr;
};

// Fields are compared one by one, since a byte comparison of the structs would also take in any
// padding between them. text_of gives a field at its full width, so blanks at the end count as
// well.
bool same_record(const OperatorRecord& a, const OperatorRecord& b) {
  return text_of(a.login) == text_of(b.login) && text_of(a.firstname) == text_of(b.firstname) &&
         text_of(a.surname) == text_of(b.surname) && text_of(a.password) == text_of(b.password) &&
         a.number == b.number;
}

TEST_F(StoreRecords, ARecordReadsBackByEachKeyAndByNumberWithEveryByteIntact) {
  // Scrambled text can hold any byte, NUL included.
  OperatorRecord r = operator_record("", "Ann", "Smith", -12345);
  // The first byte is NUL and the last a blank, so a store that treated the field as a C string or
  // trimmed it would change the value. It is copied with memcpy for the same reason: a string copy
  // would stop at the first byte.
  const unsigned char login[8] = {0x00, 0xff, 0x20, 0x7f, 0x80, 0x00, 0x01, 0x20};
  std::memcpy(r.login, login, sizeof login);
  // The bytes count down from 255, giving 0xff, 0xfe, 0xfd and so on, so neighbouring bytes differ
  // and a shifted or shortened password would be noticed.
  for (size_t i = 0; i < sizeof r.password; ++i) r.password[i] = static_cast<char>(255 - i);
  ASSERT_EQ(add(ope_, &r), 0);
  const int64_t number = record_number(ope_);
  EXPECT_GT(number, 0);

  // Just the name is filled in here. The login, the password and the number -12345 have to come
  // from the store for the comparison below to hold.
  OperatorRecord by_name = operator_record("", "Ann", "Smith");
  ASSERT_EQ(get(ope_, kOpeKey, &by_name), 0);
  EXPECT_TRUE(same_record(by_name, r));
  // A read by key makes the record found the current one, so its number must be the one the add
  // reported.
  EXPECT_EQ(record_number(ope_), number);

  OperatorRecord by_login;
  // Blanking first leaves the login as the one field with a value, so a match on the rest proves
  // that the read filled it in.
  clear(kOperatorsTable, &by_login);
  std::memcpy(by_login.login, login, sizeof login);
  ASSERT_EQ(get(ope_, kOpeLoginKey, &by_login), 0);
  EXPECT_TRUE(same_record(by_login, r));

  OperatorRecord by_number;
  clear(kOperatorsTable, &by_number);
  ASSERT_EQ(get_by_number(ope_, number, &by_number), 0);
  EXPECT_TRUE(same_record(by_number, r));
}

TEST_F(StoreRecords, AKeyMustMatchOnEveryComponentAndByteToBeFound) {
  add_operator("ann", "Ann", "Smith");
  const OperatorRecord misses[] = {
      operator_record("", "Ann", "Smit"),      // prefix of the surname
      operator_record("", "ann", "Smith"),     // other case
      operator_record("", "Ann", "Smith\t"),   // other padding
      operator_record("", "", "Smith"),        // one component only
  };
  for (const OperatorRecord& miss : misses) {
    // The lookup works on a copy because get writes into the record it is given; the untouched
    // original then shows whether a miss changed something.
    OperatorRecord r = miss;
    EXPECT_EQ(get(ope_, kOpeKey, &r), kRecordNotFound);
    EXPECT_EQ(error_text(), "Record Not Found");
    // Finding nothing is an outcome of the store's own and not a failure in the database beneath
    // it, so the driver's code stays 0.
    EXPECT_EQ(driver_code(), 0);
    EXPECT_TRUE(same_record(r, miss)) << "a failed read leaves the record as it was";
  }
  OperatorRecord r;
  EXPECT_EQ(get_by_number(ope_, 999, &r), kRecordNotFound);
}

TEST_F(StoreRecords, RecordNumbersAreNeverHandedOutTwice) {
  const int64_t ann = add_operator("ann", "Ann", "Smith");
  const int64_t bob = add_operator("bob", "Bob", "Jones");
  EXPECT_GT(bob, ann);

  OperatorRecord r;
  // erase takes no key and deletes the current record, so the record has to be read first.
  ASSERT_EQ(get_by_number(ope_, bob, &r), 0);
  ASSERT_EQ(erase(ope_), 0);
  EXPECT_EQ(get_by_number(ope_, bob, &r), kRecordNotFound);
  const int64_t cid = add_operator("cid", "Cid", "Brown");
  // Bob held the highest number when he was deleted. Taking the highest number still held plus one
  // would hand it out again: with ann at 1 and bob at 2, cid would also get 2.
  EXPECT_GT(cid, bob);

  // Not even after the table is emptied and the file reopened.
  for (int64_t n : {ann, cid}) {
    ASSERT_EQ(get_by_number(ope_, n, &r), 0);
    ASSERT_EQ(erase(ope_), 0);
  }
  EXPECT_EQ(count(ope_), 0);
  // Reopening drops what the handle knew, so the number given to dan shows that the highest number
  // is kept with the table itself.
  close(ope_);
  ASSERT_EQ(open(ope_, kOperatorsTable, folder_.table_name("ope")), 0);
  EXPECT_GT(add_operator("dan", "Dan", "White"), cid);
}

// What a copy carries over: a record under the number it had, and the
// highest number ever handed out, deleted records included.
TEST_F(StoreRecords, RecordNumbersCanBeCarriedOverAndAreStillNeverHandedOutTwice) {
  // A table that has not handed out a number yet reports 0, which is also why 0 cannot be used as
  // a record number further down.
  EXPECT_EQ(last_number(ope_), 0);
  OperatorRecord r = operator_record("ann", "Ann", "Smith", 5);
  ASSERT_EQ(add_numbered(ope_, 5, &r), 0);
  EXPECT_EQ(record_number(ope_), 5);
  EXPECT_EQ(last_number(ope_), 5);
  OperatorRecord back;
  ASSERT_EQ(get_by_number(ope_, 5, &back), 0);
  EXPECT_TRUE(same_record(back, r));
  EXPECT_EQ(add_operator("bob", "Bob", "Jones"), 6) << "add goes on above the number given";

  struct Refused {
    const char* name;
    int64_t number;
    const char* login;
    const char* surname;
    int32_t code;
    // The key expected from colliding_key, or -1 when it is the record number that is taken. It is
    // checked just for the rows that expect kDuplicateKey.
    int colliding;
  };
  // At this point ann holds 5 and bob holds 6. The two rows with number 9 therefore use a free
  // number, and their refusal can come from the key alone.
  const Refused refused[] = {
      {"a number held", 6, "cid", "Brown", kDuplicateKey, -1},
      {"a duplicate login", 9, "ann", "Other", kDuplicateKey, kOpeLoginKey},
      {"a duplicate name", 9, "dan", "Smith", kDuplicateKey, kOpeKey},
      {"number 0", 0, "eve", "Evans", kFileSystemError, -1},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.name);
    // The row whose login starts with d gets the first name Ann, which with the surname Smith
    // repeats ann's full name. The other rows get X, so they do not collide on the name by
    // accident.
    OperatorRecord other = operator_record(c.login, c.login[0] == 'd' ? "Ann" : "X", c.surname);
    EXPECT_EQ(add_numbered(ope_, c.number, &other), c.code);
    if (c.code == kDuplicateKey) {
      EXPECT_EQ(colliding_key(ope_), c.colliding);
    }
  }
  EXPECT_EQ(count(ope_), 2);

  // Kept numbers: never lowered, and not handed out after a delete either.
  ASSERT_EQ(keep_numbers_through(ope_, 20), 0);
  EXPECT_EQ(last_number(ope_), 20);
  // Asking for less than what is already kept succeeds and changes nothing: 8 after 20 leaves 20.
  ASSERT_EQ(keep_numbers_through(ope_, 8), 0);
  EXPECT_EQ(last_number(ope_), 20);
  const int64_t cid = add_operator("cid", "Cid", "Brown");
  // The highest number a record holds is 6, so 21 can come only from the kept mark of 20.
  EXPECT_EQ(cid, 21);
  ASSERT_EQ(get_by_number(ope_, cid, &back), 0);
  ASSERT_EQ(erase(ope_), 0);
  EXPECT_EQ(last_number(ope_), 21);
  close(ope_);
  ASSERT_EQ(open(ope_, kOperatorsTable, folder_.table_name("ope")), 0);
  // Number 21 belonged to the deleted cid and the table has been reopened since, yet it still
  // counts as used.
  EXPECT_EQ(add_operator("dan", "Dan", "White"), 22);
  // A number below the highest that no record holds may still be filled in.
  OperatorRecord low = operator_record("fay", "Fay", "Fox", 3);
  // Filling the gap at 3 leaves the mark at 22, so the next ordinary add gets 23 and not 4.
  ASSERT_EQ(add_numbered(ope_, 3, &low), 0);
  EXPECT_EQ(last_number(ope_), 22);
  EXPECT_EQ(add_operator("gus", "Gus", "Gray"), 23);
}

// Keeping numbers while other stations add: a keep must never move the
// next number back below one another station has drawn meanwhile, or that
// number (its record deleted again here) would be handed out a second time.
TEST_F(StoreRecords, KeepingNumbersWhileOtherStationsAddNeverHandsANumberOutTwice) {
  // The stations open handles of their own, so the fixture's handle is closed for the length of
  // the run and opened again at the end.
  close(ope_);
  constexpr int kRounds = 400;
  // Each station returns lines of the form name=value, and the result groups the values by name. A
  // number drawn twice thus appears as one name with two logins.
  auto seen = test::run_stations(3, [&](int station) {
    Table* t = nullptr;
    if (open(t, kOperatorsTable, folder_.table_name("ope")) != 0) return "open failed=" + error_text() + "\n";
    std::string out;
    for (int i = 0; i < kRounds; ++i) {
      if (station == 0) {
        // Just above what is handed out now: the other stations overtake it.
        const int64_t last = last_number(t);
        // A negative last_number is a failed read. The keep is then skipped, so that a mark worked
        // out from an error value is not written, and the error is reported in the same way.
        if (last < 0 || keep_numbers_through(t, last + 1) != 0)
          out += "keep failed=" + error_text() + " " + driver_text() + "\n";
        continue;
      }
      // The letter s, one digit for the station and six for the round make 8 characters, plus the
      // closing NUL. Round 17 of station 2 gives s2000017, which is unique across stations and
      // rounds, so no add fails on a duplicate key.
      char login[9];
      std::snprintf(login, sizeof login, "s%d%06d", station, i);
      OperatorRecord r = operator_record(login, "Add", login);
      if (add(t, &r) != 0) {
        out += "add failed=" + error_text() + " " + driver_text() + "\n";
        continue;
      }
      // The number has to be noted before the erase, because deleting the current record sets
      // record_number back to 0.
      out += "number " + std::to_string(record_number(t)) + "=" + login + "\n";
      // With the record gone, no stored row guards the number any more. If the next number were
      // moved back, the following add would draw it again without an error and the login would
      // differ.
      if (erase(t) != 0) out += "erase failed=" + error_text() + " " + driver_text() + "\n";
      // Room for the keeping station: two stations writing back to back
      // could keep it from the file's lock past its wait.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    close(t);
    return out;
  });
  int numbers = 0;
  for (const auto& [name, values] : seen) {
    // Failure lines carry names such as "add failed", so they fail this check and the message
    // shows the error text.
    EXPECT_EQ(name.rfind("number ", 0), 0u) << name << ": " << *values.begin();
    EXPECT_EQ(values.size(), 1u) << name << " was handed out to " << values.size() << " records";
    ++numbers;
  }
  // Two adding stations of 400 rounds each must give 800 different numbers. Station 0 adds no
  // records, and a failed add would make the total fall short.
  EXPECT_EQ(numbers, 2 * kRounds);
  ASSERT_EQ(open(ope_, kOperatorsTable, folder_.table_name("ope")), 0);
}

// Writes are not made under a read scope; one that is tried anyway is
// refused and must leave the scope's read transaction as it was.
TEST_F(StoreRecords, AWriteTriedUnderAReadScopeIsRefusedAndTheScopeReadsOn) {
  const int64_t ann = add_operator("ann", "Ann", "Smith");
  {
    // The inner block ends the scope before the writes at the bottom, which need the table free
    // for writing again.
    ReadScope scope(ope_);
    EXPECT_EQ(count(ope_), 1);
    EXPECT_EQ(keep_numbers_through(ope_, 50), kFileSystemError);
    OperatorRecord r;
    EXPECT_EQ(get_by_number(ope_, ann, &r), 0) << error_text() << " " << driver_text();
    // Ann's row is the only one, so the SELECT yields a single new row. rpad brings the new login
    // and surname to the width of the stored ones, and the 2 goes into the record's number field.
    if (test::on_postgresql()) {
      // The scope's one snapshot still holds: another station's add since
      // does not show in it. (A data file's read lock holds that add off.)
      test::sqlite3_exec_on(folder_.db_path(),
                            "INSERT INTO ope (login, firstname, surname, password, number) "
                            "SELECT convert_to(rpad('zed', octet_length(login)), 'UTF8'), firstname, "
                            "convert_to(rpad('Other', octet_length(surname)), 'UTF8'), password, 2 FROM ope");
      EXPECT_EQ(count(ope_), 1) << "the read scope's transaction was ended behind its back";
    }
  }
  // The refused keep must have left no trace: had its 50 been stored, it would show here.
  EXPECT_LT(last_number(ope_), 50);
  EXPECT_GT(add_operator("bob", "Bob", "Jones"), ann) << "the store is usable after it";
}

TEST_F(StoreRecords, PutRewritesTheCurrentRecordAndEraseDeletesIt) {
  add_operator("ann", "Ann", "Smith");
  const int64_t bob = add_operator("bob", "Bob", "Jones");

  OperatorRecord r = operator_record("", "Bob", "Jones");
  ASSERT_EQ(get(ope_, kOpeKey, &r), 0);
  set_text(r.surname, "Miller");
  r.number = 7;
  // put rewrites the current record, which the get above made Bob's. The surname is part of
  // kOpeKey, so the record has to move within that key while its record number stays the same.
  ASSERT_EQ(put(ope_, &r), 0);
  EXPECT_EQ(record_number(ope_), bob);

  OperatorRecord moved = operator_record("", "Bob", "Miller");
  ASSERT_EQ(get(ope_, kOpeKey, &moved), 0);
  EXPECT_EQ(moved.number, 7);
  OperatorRecord old_key = operator_record("", "Bob", "Jones");
  EXPECT_EQ(get(ope_, kOpeKey, &old_key), kRecordNotFound);

  // Bob is read again because the lookup just before failed, and the erase must act on him.
  ASSERT_EQ(get(ope_, kOpeKey, &moved), 0);
  ASSERT_EQ(erase(ope_), 0);
  EXPECT_EQ(count(ope_), 1);
  // Deleting leaves no current record, which shows as number 0, so a second erase is refused and
  // the count stays at 1.
  EXPECT_EQ(record_number(ope_), 0);
  EXPECT_EQ(put(ope_, &moved), kRecordNotAvailable) << "the deleted record is no longer current";
  EXPECT_EQ(erase(ope_), kRecordNotAvailable);
  EXPECT_EQ(count(ope_), 1);
}

TEST_F(StoreRecords, WritingWithoutACurrentRecordGives33) {
  // Nothing has been read or added through the fresh handle, so there is no current record to
  // rewrite or delete, however complete the record passed in is.
  OperatorRecord r = operator_record("ann", "Ann", "Smith");
  EXPECT_EQ(put(ope_, &r), kRecordNotAvailable);
  EXPECT_EQ(erase(ope_), kRecordNotAvailable);
  EXPECT_EQ(count(ope_), 0);
}

// A write that collides names the unique key it collided on.
struct Collision {
  const char* what;
  OperatorRecord record;
  int key;
};

TEST_F(StoreRecords, ADuplicateGives40AndNamesTheKeyThatCollided) {
  add_operator("ann", "Ann", "Smith");
  const int64_t bob = add_operator("bob", "Bob", "Jones");
  // Each row shares just one key with ann and differs in the other, so there is one possible
  // answer to which key collided.
  const Collision collisions[] = {
      {"same surname and first name", operator_record("zed", "Ann", "Smith"), kOpeKey},
      {"same login", operator_record("ann", "Zed", "Zimmer"), kOpeLoginKey},
  };
  for (const Collision& c : collisions) {
    SCOPED_TRACE(c.what);
    OperatorRecord r = c.record;
    EXPECT_EQ(add(ope_, &r), kDuplicateKey);
    EXPECT_EQ(error_code(), kDuplicateKey);
    EXPECT_EQ(colliding_key(ope_), c.key);
    EXPECT_EQ(count(ope_), 2);

    // Rewriting Bob into the same collision is refused and leaves him as he was.
    OperatorRecord b;
    // Reading Bob makes him the current record, so the put below tries to overwrite him with
    // values that collide with ann.
    ASSERT_EQ(get_by_number(ope_, bob, &b), 0);
    EXPECT_EQ(put(ope_, &r), kDuplicateKey);
    EXPECT_EQ(colliding_key(ope_), c.key);
    ASSERT_EQ(get_by_number(ope_, bob, &b), 0);
    EXPECT_EQ(text_of(b.login), text_of(operator_record("bob", "", "").login));

    // duplicate asks the question without writing. Bob is current here, so ann counts as another
    // record holding the same key.
    EXPECT_TRUE(duplicate(ope_, c.key, &r));
    // 1 - c.key picks the other key and relies on the two being numbered 0 and 1.
    EXPECT_FALSE(duplicate(ope_, 1 - c.key, &r));
  }
  OperatorRecord fresh = operator_record("cid", "Cid", "Brown");
  ASSERT_EQ(add(ope_, &fresh), 0);
  // A write that succeeds clears the key left over from the last collision.
  EXPECT_EQ(colliding_key(ope_), -1);
}

TEST_F(StoreRecords, ARecordIsNoDuplicateOfItself) {
  add_operator("ann", "Ann", "Smith");
  OperatorRecord r = operator_record("", "Ann", "Smith");
  ASSERT_EQ(get(ope_, kOpeKey, &r), 0);
  // The record just read is the current one, and it is left out when looking for others with the
  // same key values.
  EXPECT_FALSE(duplicate(ope_, kOpeKey, &r));
  EXPECT_FALSE(duplicate(ope_, kOpeLoginKey, &r));
  r.number = 3;
  EXPECT_EQ(put(ope_, &r), 0) << "rewriting a record with its own keys";
}

TEST_F(StoreRecords, DuplicatesOfANonUniqueKeyAreStored) {
  ASSERT_EQ(create(kLogTable, folder_.table_name("log")), 0);
  Table* log = nullptr;
  ASSERT_EQ(open(log, kLogTable, folder_.table_name("log")), 0);
  LogRecord first = log_record(20261222, 12073455, "first");
  LogRecord second = log_record(20261222, 12073455, "second");
  ASSERT_EQ(add(log, &first), 0);
  ASSERT_EQ(add(log, &second), 0);
  // The second entry has the same date and time, but kLogKey is not unique, so equal values in it
  // are not reported as duplicates.
  EXPECT_FALSE(duplicate(log, kLogKey, &first));
  EXPECT_EQ(count(log), 2);
  // An exact read gives the first one stored.
  LogRecord r = log_record(20261222, 12073455, "");
  ASSERT_EQ(get(log, kLogKey, &r), 0);
  EXPECT_EQ(text_of(r.description), text_of(first.description));
  close(log);
}

TEST_F(StoreRecords, ClearBlanksTextAndZeroesNumbers) {
  LogRecord r;
  // Filling the record with x first means no field starts out blank or zero, so clear has to set
  // every field checked below.
  std::memset(&r, 'x', sizeof r);
  clear(kLogTable, &r);
  EXPECT_EQ(text_of(r.operatorcode), std::string(8, ' '));
  EXPECT_EQ(text_of(r.description), std::string(40, ' '));
  EXPECT_EQ(text_of(r.machinename), std::string(8, ' '));
  EXPECT_EQ(r.application, 0);
  EXPECT_EQ(r.date, 0);
  EXPECT_EQ(r.time, 0);
}

TEST_F(StoreRecords, CountFollowsAddsAndDeletes) {
  EXPECT_EQ(count(ope_), 0);
  for (int i = 0; i < 5; ++i) add_operator("l" + std::to_string(i), "F", "S" + std::to_string(i));
  EXPECT_EQ(count(ope_), 5);
  OperatorRecord r;
  // set_start followed by next makes the first record current without needing a key, and that is
  // the record erase takes away.
  ASSERT_EQ(set_start(ope_, kPhysicalOrder), 0);
  ASSERT_EQ(next(ope_, &r), 0);
  ASSERT_EQ(erase(ope_), 0);
  EXPECT_EQ(count(ope_), 4);
  EXPECT_EQ(error_code(), 0);
}

TEST_F(StoreRecords, CommandsOtherThanQuickscanAreRefused) {
  // Both the command word and its value are accepted in either case.
  EXPECT_EQ(command(ope_, "QUICKSCAN=on"), 0);
  EXPECT_EQ(command(ope_, "quickscan=OFF"), 0);
  EXPECT_EQ(command(ope_, "FASTSCAN=on"), kFileSystemError);
  EXPECT_NE(driver_text().find("FASTSCAN"), std::string::npos);
  // The command word alone, with no = and value, is refused just like an unknown command.
  EXPECT_EQ(command(ope_, "QUICKSCAN"), kFileSystemError);
}

TEST_F(StoreRecords, TheErrorStateBelongsToTheCallingThread) {
  OperatorRecord r = operator_record("", "No", "Body");
  ASSERT_EQ(get(ope_, kOpeKey, &r), kRecordNotFound);
  // Starting at -1 means the 0 expected below must really have been read by the other thread. join
  // makes sure it has finished writing before the value is looked at.
  int32_t seen_by_other_thread = -1;
  std::thread([&] { seen_by_other_thread = error_code(); }).join();
  EXPECT_EQ(seen_by_other_thread, 0);
  EXPECT_EQ(error_code(), kRecordNotFound);
  close(ope_);
  EXPECT_EQ(error_code(), kRecordNotFound) << "closing keeps the error of the last operation";
}

}  // namespace
}  // namespace warden::store::testing
