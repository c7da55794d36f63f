// The session user replacing his own password through the "Change User
// Password" window, driven like a person would.
#include <gtest/gtest.h>

#include <cstring>

#include "access/access.h"
#include "access/audit.h"
#include "common/text.h"
#include "login/change_password.h"
#include "session/sessions.h"
#include "store/passwords.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/tamper.h"
#include "ui/window_request.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

// Queues the typing for the password window, runs run_change_password until OK succeeds or Cancel
// is pressed, and then reads Ann's stored record to see what was written. The window works in
// stages: the old password opens the two new entries, their agreement enables OK, and OK writes
// the record. Since the response is kResponseCancelled even after a successful change, the tests
// rely on the stored verifier, the message boxes and a later login. The session decides whose
// password is changed, so most tests put Ann's session in place first.
constexpr int32_t kPayroll = 1;
constexpr const char* kWindow = "Change User Password";

class ChangePassword : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    ann = test::add_user(data, "ANN", "Ann", "Archer", "S3cret");
    test::set_access(data, kPayroll, ann, kLevelHash, kOperator);
    ASSERT_EQ(first_login_state(), kPayroll);
    // Taken once the user is complete, as the reference for password_unchanged().
    ann_before = stored_ann();
  }
  // Ann is logged in to PAYROLL, as the login leaves the session.
  void ann_is_logged_in(int32_t options = 0) {
    put_session({kPayroll, ann, kOperator, options, "ANN"});
  }
  // Ann's record as stored now.
  OperatorRecord stored_ann() {
    // Opens a table handle of its own, so the reading does not go through operators_table, whose
    // usage count a test checks.
    store::Table* table = nullptr;
    // EXPECT is used because ASSERT cannot return from a function with a result. On a failure the
    // test is marked failed and the zeroed record may come back.
    EXPECT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    OperatorRecord record{};
    EXPECT_EQ(store::get_by_number(table, ann, &record), 0);
    store::close(table);
    return record;
  }
  bool password_unchanged() {
    const OperatorRecord now = stored_ann();
    // Compares the stored verifier bytes, not a readable password, over the full field width.
    return std::memcmp(now.password, ann_before.password, kPasswordWidth) == 0;
  }
  // Another station sets Ann's password.
  void another_station_sets_password(const std::string& password) {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    OperatorRecord record{};
    // Reads the whole record first and replaces just the password, so that the write back keeps
    // Ann's other fields.
    ASSERT_EQ(store::get_by_number(table, ann, &record), 0);
    ASSERT_TRUE(make_password_verifiers(password, record.password));
    ASSERT_EQ(store::put(table, &record), 0);
    store::close(table);
  }
  // Ann gets past the old password.
  void types_old_password(const std::string& old_password = "S3cret") {
    // No button is needed: the entry is checked when it is left, and the following step already
    // finds the new entries enabled or a refusal box.
    user.in(kWindow).type("Old password", old_password);
  }
  // Fails the test unless there was exactly one box; at() throws if there was none. The result
  // refers to the recorded box itself, so use it before the boxes are forgotten.
  const ui::MessageBox& only_box() {
    EXPECT_EQ(ui.boxes().size(), 1u);
    return ui.boxes().at(0);
  }
  int16_t ann = 0;
  OperatorRecord ann_before{};
};

TEST_F(ChangePassword, AnnReplacesHerPasswordAndTheLoginFollows) {
  ann_is_logged_in();
  // At the start the old password is the one thing that can be entered.
  user.in(kWindow)
      .expect_enabled("New password", false)
      .expect_enabled("New password again", false)
      .expect_enabled("OK", false)
      .look([](const ui::Window& window) { EXPECT_EQ(window.focused(), window.find("Old password")); })
      .type("Old password", "S3cret");
  // Once accepted, the old password is locked and the focus moves on, but OK waits until the new
  // entries agree.
  user.in(kWindow)
      .expect_enabled("Old password", false)
      .expect_enabled("New password")
      .expect_enabled("New password again")
      .expect_enabled("OK", false)
      .look([](const ui::Window& window) { EXPECT_EQ(window.focused(), window.find("New password")); })
      .type("New password", "Twelve-chars")
      .type("New password again", "Twelve-chars");
  user.in(kWindow)
      .expect_enabled("OK")
      .look([](const ui::Window& window) { EXPECT_EQ(window.focused(), window.find("OK")); })
      .press("OK");
  const int32_t response = run_change_password(kPayroll);

  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(response, ui::kResponseCancelled) << "the host learns nothing";
  EXPECT_EQ(operators_table.usage, 0);
  EXPECT_FALSE(password_unchanged());

  // The old password and the new one cut short are refused; all 12 count.
  for (const char* refused : {"S3cret", "Twelve-char"}) {
    user.in("User Login").type("Login", "ann").type("Password", refused).press("OK");
    user.answer("Security", ui::kButtonOk);
  }
  user.in("User Login").type("Login", "ann").type("Password", "Twelve-chars").press("OK");
  // The two refused attempts and the good one are played within this single login call.
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  EXPECT_EQ(ui.boxes().size(), 2u);
}

TEST_F(ChangePassword, TheNewEntriesMustAgreeBeforeOkCanBePressed) {
  ann_is_logged_in();
  types_old_password();
  // The mismatch is reported on leaving the second entry, before OK could be pressed, and both new
  // entries are then emptied.
  user.in(kWindow).type("New password", "abc").type("New password again", "abd");
  user.answer("Security", ui::kButtonOk);
  user.in(kWindow)
      .look([](const ui::Window& window) {
        EXPECT_EQ(window.text(window.find("New password")), "");
        EXPECT_EQ(window.text(window.find("New password again")), "");
        EXPECT_EQ(window.focused(), window.find("New password"));
      })
      .expect_enabled("OK", false)
      .type("New password", "abc")
      .type("New password again", "abc");
  // Editing the first new entry again takes OK away until they agree anew.
  user.in(kWindow).expect_enabled("OK").type("New password", "abcd");
  // Changing the first entry to "abcd" disables OK without a message; the single box counted below
  // is the one for "abd".
  user.in(kWindow).expect_enabled("OK", false).type("New password again", "abcd");
  user.in(kWindow).expect_enabled("OK").press("Cancel");
  run_change_password(kPayroll);

  const ui::MessageBox& box = only_box();
  EXPECT_EQ(box.caption, "Security");
  EXPECT_EQ(box.text, "New passwords must match.  Please try again.");
  EXPECT_EQ(box.icon, ui::Icon::Exclamation);
  EXPECT_TRUE(password_unchanged()) << "Cancel writes nothing";
}

// The new entries agree when their first twelve characters do: bytes of
// accented letters do not decide it.
TEST_F(ChangePassword, TheNewEntriesAreComparedByCharacters) {
  // In UTF-8 "ä" takes two bytes, so six of them fill twelve bytes. "ääääääää" and "ääääääzz" are
  // therefore equal in their first 12 bytes but differ at the seventh character, and must not
  // agree. Twelve "ŝ" take 24 bytes, and the letter after them is the thirteenth character, which
  // does not count. In the last row the trailing blanks make no difference.
  struct Case {
    const char* fresh;
    const char* again;
    bool agree;
  } cases[] = {
      {"ääääääää", "ääääääzz", false},  // the same first 12 bytes
      {"ääääääää", "ääääää", false},
      {"ŝŝŝŝŝŝŝŝŝŝŝŝa", "ŝŝŝŝŝŝŝŝŝŝŝŝb", true},  // past the twelfth character
      {"äbc  ", "äbc", true},
  };
  ann_is_logged_in();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fresh) + " / " + c.again);
    ui.forget_boxes();
    types_old_password();
    user.in(kWindow).type("New password", c.fresh).type("New password again", c.again);
    // A box comes up just for the rows that disagree, so an answer is queued for those alone.
    if (!c.agree) user.answer("Security", ui::kButtonOk);
    // Leaving by Cancel stores nothing, so "S3cret" is still the old password in the next round
    // and after the loop.
    user.in(kWindow).expect_enabled("OK", c.agree).press("Cancel");
    run_change_password(kPayroll);
    EXPECT_EQ(ui.boxes().size(), c.agree ? 0u : 1u);
  }
  // Agreeing entries store a password that counts its twelve characters.
  types_old_password();
  user.in(kWindow).type("New password", "ääääääää").type("New password again", "ääääääää");
  user.in(kWindow).press("OK");
  run_change_password(kPayroll);
  const OperatorRecord now = stored_ann();
  // A verifier made from the first 12 bytes would accept both of these; counting characters tells
  // them apart.
  EXPECT_TRUE(verify_password("ääääääää", now.password, false));
  EXPECT_FALSE(verify_password("ääääääzz", now.password, false));
}

TEST_F(ChangePassword, ABlankNewPasswordIsRefused) {
  ann_is_logged_in();
  types_old_password();
  // An empty entry and three blanks count as equal, so OK is enabled and the refusal comes from
  // pressing it.
  user.in(kWindow).type("New password", "").type("New password again", "   ");
  user.in(kWindow).press("OK");
  user.answer("Security", ui::kButtonOk);
  user.in(kWindow)
      .look([](const ui::Window& window) { EXPECT_EQ(window.focused(), window.find("New password")); })
      .press("Cancel");
  run_change_password(kPayroll);

  const ui::MessageBox& box = only_box();
  EXPECT_EQ(box.text, "Password cannot be blank");
  // This box has no icon, unlike the exclamation mark on the mismatch and the wrong old password.
  EXPECT_EQ(box.icon, ui::Icon::None);
  EXPECT_TRUE(password_unchanged());
}

TEST_F(ChangePassword, TheOldPasswordMustMatchExactlyEvenWithOption32) {
  // With this option the login would take "s3cret" for "S3cret"; here the difference in case is
  // enough for a refusal.
  ann_is_logged_in(warden::login_options::ignore_password_case);
  types_old_password("s3cret");
  user.answer("Security", ui::kButtonOk);
  user.in(kWindow)
      .look([](const ui::Window& window) {
        EXPECT_EQ(window.text(window.find("Old password")), "s3cret") << "what was typed stays";
        EXPECT_EQ(window.focused(), window.find("Old password"));
      })
      .expect_enabled("New password", false)
      .type("Old password", "S3cret");
  // The exact spelling typed into the same entry opens the new entries without restarting the
  // window.
  user.in(kWindow).expect_enabled("New password").press("Cancel");
  run_change_password(kPayroll);

  const ui::MessageBox& box = only_box();
  EXPECT_EQ(box.caption, "Security");
  EXPECT_EQ(box.text, "Incorrect Old Password");
  EXPECT_EQ(box.icon, ui::Icon::Exclamation);
}

TEST_F(ChangePassword, WithoutALoggedInUserNoOldPasswordFits) {
  struct Row {
    const char* situation;
    // Empty means that no session is put in place. The second row has operator number 0 although
    // its level is Supervisor, and the third names number 77, for which no operator is stored.
    std::optional<Session> session;
  } rows[] = {
      {"no session", std::nullopt},
      {"nobody logged in", Session{kPayroll, 0, kSupervisor, 1, ""}},
      {"a user who is gone", Session{kPayroll, 77, kOperator, 0, "GONE"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    // Without this the session of the round before would remain, and the row without a session
    // would not test what it says.
    reset_sessions();
    if (row.session) put_session(*row.session);
    ui.forget_boxes();
    // This is Ann's real password, so the refusal can come only from the session not leading to a
    // stored user.
    types_old_password();
    user.answer("Security", ui::kButtonOk);
    user.in(kWindow).expect_enabled("New password", false).press("Cancel");
    run_change_password(kPayroll);
    EXPECT_EQ(only_box().text, "Incorrect Old Password");
  }
}

TEST_F(ChangePassword, TheWindowsUseIsAuditedWhenAskedFor) {
  // Fixes the day, so that the date in the audit entry can be compared exactly.
  platform::overrides().date = 20261222;
  platform::overrides().clock = 12073455;
  ann_is_logged_in();
  // The first round uses the window with auditing off and must leave no entry; the one entry found
  // below belongs to the second round.
  for (bool audited : {false, true}) {
    if (audited) warden::security(kPayroll, warden::audit_codes::use_on);
    user.in(kWindow).press("Cancel");
    run_change_password(kPayroll);
    if (audited) warden::security(kPayroll, warden::audit_codes::use_off);
  }
  const auto log = test::all_log(data);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(clip(field_text(log[0].description)), "wd_ChangePassword");
  EXPECT_EQ(log[0].action, kActionUsed);
  EXPECT_EQ(log[0].windownumber, 0);
  EXPECT_EQ(log[0].application, kPayroll);
  // The entry takes the login from the session.
  EXPECT_EQ(clip(field_text(log[0].operatorcode)), "ANN");
  EXPECT_EQ(log[0].date, 20261222);
}

TEST_F(ChangePassword, AFailedWriteIsShownAndTheWindowStaysOpen) {
  ann_is_logged_in();
  // Makes updates of the ope table fail with the text "no writes". The table can still be read, so
  // the old password is accepted and the failure comes at OK.
  test::refuse_writes(ward_db(), "refuse", "ope", "UPDATE", "no writes");
  types_old_password();
  user.in(kWindow).type("New password", "n3w").type("New password again", "n3w");
  user.in(kWindow).press("OK");
  user.answer("Process PUT Error", ui::kButtonOk);
  // The disk is writable again: OK stores the password this time.
  user.in(kWindow)
      .expect_enabled("OK")
      .look([this](const ui::Window&) { test::drop_refusal(ward_db(), "refuse", "ope"); })
      .press("OK");
  // Both presses of OK happen in this one run: after the failed write the window keeps the new
  // entries, so the second press needs no retyping.
  run_change_password(kPayroll);

  const ui::MessageBox& box = only_box();
  EXPECT_EQ(box.caption, "Process PUT Error");
  EXPECT_NE(box.text.find("wd_operators file.  Error: "), std::string::npos) << box.text;
  // The box carries the text given to refuse_writes, so the cause reaches the user.
  EXPECT_NE(box.text.find("no writes"), std::string::npos) << "the store's own error text";
  EXPECT_TRUE(verify_password("n3w", stored_ann().password, false));
}

TEST_F(ChangePassword, APasswordChangedAtAnotherStationIsNotOverwritten) {
  ann_is_logged_in();
  types_old_password();
  // The other station writes after the old password was accepted and before OK, so the change has
  // to be noticed when OK writes the record.
  user.in(kWindow)
      .look([this](const ui::Window&) { another_station_sets_password("fromAdmin"); })
      .type("New password", "n3w")
      .type("New password again", "n3w");
  user.in(kWindow).press("OK");
  user.answer("Update Operation Error", ui::kButtonOk);
  // The old password must be verified again against what is stored now.
  user.in(kWindow)
      .look([](const ui::Window& window) { EXPECT_EQ(window.text(window.find("Old password")), ""); })
      .expect_enabled("Old password")
      .expect_enabled("New password", false)
      .expect_enabled("OK", false)
      .press("Cancel");
  // The old password is empty again and the new entries are locked: the window is back at its
  // first stage, since the earlier check was made against a record that no longer holds.
  run_change_password(kPayroll);

  EXPECT_EQ(only_box().text, "This record was changed by another station.");
  // What the other station set stands, and "n3w" was not stored.
  EXPECT_TRUE(verify_password("fromAdmin", stored_ann().password, false));
}

}  // namespace
}  // namespace warden
