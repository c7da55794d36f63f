// Record store tests of relations between two tables of one file: the
// counts of related and unrelated records, and the values the unrelated
// ones hold, checked against the same answer worked out record by record.
#include <map>
#include <random>

#include "store_testing.h"

namespace warden::store::testing {
namespace {

class StoreRelations : public OperatorsAndAccess {
 protected:
  // logins_ gives each operator a login and surname of its own, l0 and S0, then l1 and S1, so both
  // unique keys stay distinct while the numbers may repeat. A failed ASSERT leaves just this
  // helper, not the test that called it.
  void add_operator(int16_t number) {
    OperatorRecord r = operator_record("l" + std::to_string(logins_), "F", "S" + std::to_string(logins_));
    ++logins_;
    r.number = number;
    ASSERT_EQ(add(ope_, &r), 0);
  }
  void add_access(int16_t application, int16_t number, int16_t hash, int32_t value) {
    AccessRecord a{application, number, hash, value};
    ASSERT_EQ(add(access_, &a), 0);
  }
  // The level records of `application`: hash 0.
  Relation levels(const AccessRecord& pattern) const {
    // The relation holds the address of the pattern, so the caller's record must outlive it.
    // Application and hash are matched against the pattern; the operator number comes from each
    // operator and the one in the pattern plays no part.
    return Relation{kOpeNumberField, access_, kAccOperatorField, &pattern, {kAccApplicationField, kAccHashField}};
  }

  int logins_ = 0;
};

TEST_F(StoreRelations, CountsAndUnrelatedValuesAgreeWithARecordByRecordReading) {
  // Numbers repeat and include 0 and negatives; access records of other
  // applications and other hash numbers must not count.
  std::mt19937 random(7);
  std::map<int16_t, int32_t> level;  // application 2, hash 0
  for (int16_t n = -3; n <= 40; ++n) {
    // About a third of the numbers get no level record, which is what makes operators with those
    // numbers unrelated.
    if (random() % 3 == 0) continue;
    // The values run from 0 to 2. An operator whose level is 0 is related but not nonzero, so it
    // belongs in neither count.
    const int32_t value = static_cast<int32_t>(random() % 3);
    level[n] = value;
    add_access(2, n, 0, value);
  }
  // These records have the right operator number but the wrong application or hash, and a value of
  // 5. A relation that ignored either field would count them as nonzero.
  for (int16_t n = -5; n <= 50; ++n) {
    add_access(1, n, 0, 5);
    add_access(2, n, -1, 5);
  }
  // The numbers run from -6 to 53, beyond the level records at both ends. The inner cast comes
  // before the subtraction because the generator's result is unsigned, and taking 6 from a smaller
  // value would wrap round.
  for (int i = 0; i < 300; ++i) add_operator(static_cast<int16_t>(static_cast<int>(random() % 60) - 6));

  int64_t nonzero = 0, unrelated = 0;
  std::map<int64_t, int64_t> expected_unrelated;
  OperatorRecord r;
  ASSERT_EQ(set_start(ope_, kPhysicalOrder), 0);
  while (next(ope_, &r) == 0) {
    const auto found = level.find(r.number);
    if (found == level.end()) {
      ++unrelated;
      // The map keeps its numbers in ascending order, so copied out it is also the order expected
      // from unrelated_values.
      ++expected_unrelated[r.number];
    } else if (found->second != 0) {
      ++nonzero;
    }
  }
  // Without both kinds present, the comparisons below would hold for a store that returns zeros.
  ASSERT_GT(nonzero, 0);
  ASSERT_GT(unrelated, 0);

  const AccessRecord pattern{2, 0, 0, 0};
  RelationCount counts;
  ASSERT_EQ(count_related(ope_, levels(pattern), kAccAccessField, counts), 0);
  EXPECT_EQ(counts.nonzero, nonzero);
  EXPECT_EQ(counts.unrelated, unrelated);

  std::vector<std::pair<int64_t, int64_t>> values;
  ASSERT_EQ(unrelated_values(ope_, levels(pattern), values), 0);
  const std::vector<std::pair<int64_t, int64_t>> expected(expected_unrelated.begin(), expected_unrelated.end());
  EXPECT_EQ(values, expected) << "ascending, with the records holding each";
}

TEST_F(StoreRelations, ABatchSeesItsOwnAddsAndAnEmptyTableCountsNothing) {
  const AccessRecord pattern{1, 0, 0, 0};
  // Starting from 9 shows that the call itself writes the zeros, even for empty tables.
  RelationCount counts{9, 9};
  ASSERT_EQ(count_related(ope_, levels(pattern), kAccAccessField, counts), 0);
  EXPECT_EQ(counts.nonzero, 0);
  EXPECT_EQ(counts.unrelated, 0);

  add_operator(4);
  add_operator(4);
  add_operator(5);
  // The batch is opened through access_, while the counts are asked of ope_. They must see the
  // access record before it is committed.
  Batch batch(access_);
  ASSERT_TRUE(batch.active());
  add_access(1, 4, 0, 2);
  ASSERT_EQ(count_related(ope_, levels(pattern), kAccAccessField, counts), 0);
  // The count is of operators and not of access records: one level record for number 4 relates two
  // operators, and the one with number 5 is left over.
  EXPECT_EQ(counts.nonzero, 2);
  EXPECT_EQ(counts.unrelated, 1);
  std::vector<std::pair<int64_t, int64_t>> values;
  ASSERT_EQ(unrelated_values(ope_, levels(pattern), values), 0);
  EXPECT_EQ(values, (std::vector<std::pair<int64_t, int64_t>>{{5, 1}}));
  EXPECT_EQ(batch.commit(), 0);
}

TEST_F(StoreRelations, ARelationTheStoreCannotAnswerGives90) {
  // Another file by name too: the server driver keeps files apart by name alone.
  TempFolder elsewhere;
  ASSERT_EQ(create(kAccessTable, elsewhere.table_name("access", "Other")), 0);
  Table* foreign = nullptr;
  ASSERT_EQ(open(foreign, kAccessTable, elsewhere.table_name("access", "Other")), 0);
  const AccessRecord pattern{1, 0, 0, 0};
  Relation text_field = levels(pattern);
  text_field.field = 0;  // the login: text
  Relation other_file = levels(pattern);
  other_file.other = foreign;
  Relation no_other = levels(pattern);
  no_other.other = nullptr;
  for (const Relation& wrong : {text_field, other_file, no_other}) {
    // The counts and the list start out filled, so a refused call has to empty them and cannot
    // leave old results looking like an answer.
    RelationCount counts{1, 1};
    EXPECT_EQ(count_related(ope_, wrong, kAccAccessField, counts), kFileSystemError);
    EXPECT_EQ(counts.nonzero + counts.unrelated, 0);
    std::vector<std::pair<int64_t, int64_t>> values{{1, 1}};
    EXPECT_EQ(unrelated_values(ope_, wrong, values), kFileSystemError);
    EXPECT_TRUE(values.empty());
  }
  RelationCount counts;
  // An access record has four fields, so an index of 7 lies outside it.
  EXPECT_EQ(count_related(ope_, levels(pattern), 7, counts), kFileSystemError) << "no such field";
  EXPECT_EQ(count_related(nullptr, levels(pattern), kAccAccessField, counts), kFileNotOpen);
  close(foreign);
}

}  // namespace
}  // namespace warden::store::testing
