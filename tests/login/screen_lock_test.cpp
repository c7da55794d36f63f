// Locking the screen while the user is away, and lifting the lock again,
// driven like a person would.
#include <gtest/gtest.h>

#include <deque>
#include <utility>

#include "access/access.h"
#include "common/build_variant.h"
#include "login/screen_lock.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "ui/window_request.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

// Sessions and access records in these tests are stored under this number, and SetUp asserts that
// registration really gives it.
constexpr int32_t kPayroll = 1;
constexpr const char* kWindow = "User Screen Lock";

// The text shown beside a prompt that labels plain text, not an entry.
std::string text_beside(const ui::Window& window, std::string_view prompt) {
  // Controls are numbered from 1, and the loop stops one before the last so that n + 1 is still a
  // control. With five controls, n reaches 4 and the text read is at most that of control 5.
  for (int n = 1; n < window.control_count(); ++n)
    if (window.control_def(n).kind == ui::ControlKind::Prompt && window.text(n) == prompt)
      return window.text(n + 1);
  // The empty text returned next could equal what a caller expects, so a missing prompt is
  // recorded as a failure of its own.
  ADD_FAILURE() << "no prompt " << prompt;
  return {};
}

// Each test first queues what the person will do and look at, then calls run_screen_lock, which
// plays the queue. The helpers below therefore only add steps; nothing happens in the window until
// that call.
class ScreenLock : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
    carl = test::add_user(data, "CARL", "Carl", "Cole", "Carl99");
    test::set_access(data, kPayroll, ann, kLevelHash, kOperator);
    test::set_access(data, kPayroll, carl, kLevelHash, kSupervisor);
    ASSERT_EQ(first_login_state(), kPayroll);
  }
  // Ann is logged in to PAYROLL, as the login leaves the session.
  void ann_is_logged_in(int32_t options = 0) {
    // Puts the session in place directly, without a login window, so a test can choose the login
    // options that the lock later reads from it.
    put_session({kPayroll, ann, kOperator, options, "ann"});
  }
  void types(const std::string& password) {
    user.in(kWindow).type("Password", password).press("OK");
  }
  // The refusal box comes up after OK, so its answer must be queued after the typing and before
  // any further step in the lock window.
  void mistypes(const std::string& password) {
    types(password);
    user.answer("Security", ui::kButtonOk);
  }
  // The session or the program ends.
  void closes_down() { user.in(kWindow).send({ui::EventKind::CloseDown}); }
  // Also checks the contents of each box, so a box with some other message fails even when the
  // count is right. With a count of 0 it checks that no box came up.
  void expect_only_invalid_password_boxes(size_t count) {
    EXPECT_EQ(ui.boxes().size(), count);
    for (const ui::MessageBox& box : ui.boxes()) {
      EXPECT_EQ(box.caption, "Security");
      EXPECT_EQ(box.text, "Invalid Password");
      EXPECT_EQ(box.icon, ui::Icon::Exclamation);
    }
  }
  int16_t ann = 0, carl = 0;
  int32_t response = ui::kResponseNone;  // what the window last returned
};

TEST_F(ScreenLock, OnlyAnnsOwnPasswordLiftsHerLock) {
  ann_is_logged_in();
  user.in(kWindow).look([this](const ui::Window& window) {
    EXPECT_EQ(text_beside(window, "Current Login"), "ann") << "readable, though stored scrambled";
    EXPECT_EQ(window.focused(), window.find("Password"));
    EXPECT_EQ(window.font()->typeface, "Arial");
    EXPECT_EQ(window.control(1).visible, !compatibility_build) << "the logo's About region";
    // Behind it, the black window covers the screen and everything else.
    ASSERT_EQ(ui.open_windows().size(), 2u);
    // Windows are listed in the order they were opened: the black one first, the lock window on
    // top of it.
    const ui::WindowDef& black = ui.open_windows()[0]->definition();
    EXPECT_TRUE(black.full_screen);
    EXPECT_TRUE(black.always_on_top);
    EXPECT_EQ(black.background, 0);
    EXPECT_EQ(ui.open_windows()[1], &window);
  });
  mistypes("Carl99");  // a Supervisor's password is still not Ann's
  user.in(kWindow).look([](const ui::Window& window) {
    EXPECT_EQ(window.text(window.find("Password")), "") << "cleared after a refusal";
  });
  mistypes("wrong");
  types("S3cret");
  // Everything queued above runs inside this call, including the checks in the look steps: two
  // refusals, then the password that lifts the lock.
  response = run_screen_lock(kPayroll);

  expect_only_invalid_password_boxes(2);
  EXPECT_EQ(response, ui::kResponseCompleted);
  EXPECT_TRUE(ui.open_windows().empty()) << "both windows are gone";
  // The lock has given back its use of the Operators table.
  EXPECT_EQ(operators_table.usage, 0);
  EXPECT_EQ(find_session(kPayroll)->operator_number, ann) << "the lock logs nobody out";
  EXPECT_EQ(find_session(kPayroll)->level, kOperator);
}

// The last row drops the final letter of the password: ignoring case must not turn into accepting
// a shortened one.
TEST_F(ScreenLock, LetterCaseCountsUnlessTheLoginIgnoresIt) {
  struct Row {
    int32_t options;
    const char* typed;
    bool lifts;
  } rows[] = {
      {0, "s3cret", false},
      {warden::login_options::ignore_password_case, "s3cret", true},
      {warden::login_options::ignore_password_case, "S3CRET", true},
      {warden::login_options::ignore_password_case, "S3cre", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.typed) + " options " + std::to_string(row.options));
    ann_is_logged_in(row.options);
    // Boxes add up over the rows, so they are cleared to let each row expect its own 0 or 1.
    ui.forget_boxes();
    if (row.lifts) {
      types(row.typed);
    } else {
      mistypes(row.typed);
      // A refused password leaves the lock standing, so the script must end it another way. The
      // response is then Cancelled instead of Completed.
      closes_down();
    }
    response = run_screen_lock(kPayroll);
    expect_only_invalid_password_boxes(row.lifts ? 0 : 1);
    EXPECT_EQ(response, row.lifts ? ui::kResponseCompleted : ui::kResponseCancelled);
  }
}

TEST_F(ScreenLock, TheLockWindowJumpsToARandomPlaceEveryMinute) {
  ann_is_logged_in();
  // Used in pairs, across and then down, one pair for each Timer event: (185, 1), (1, 140) and
  // (93, 70). The first two reach both ends of each range.
  std::deque<int32_t> draws = {185, 1, 1, 140, 93, 70};
  std::vector<std::pair<int32_t, int32_t>> bounds;
  // Replaces the random source, noting the bounds asked for and handing out the prepared numbers.
  // It holds the test's locals by reference and takes one number per call, so three jumps use up
  // exactly the six draws.
  platform::overrides().random = [&](int32_t low, int32_t high) {
    bounds.emplace_back(low, high);
    int32_t value = draws.front();
    draws.pop_front();
    return value;
  };
  std::vector<std::pair<int, int>> places;
  auto remember_place = [&](const ui::Window& window) {
    EXPECT_EQ(window.timer(), 6000) << "a minute, in hundredths";
    ASSERT_TRUE(window.position());
    places.push_back(*window.position());
  };
  // The first look comes before any Timer event, so there is no position yet. Each later step sees
  // the place chosen by the Timer event sent in the step before it, which is why three events give
  // three remembered places.
  user.in(kWindow)
      .look([](const ui::Window& window) { EXPECT_FALSE(window.position()) << "placed by default first"; })
      .send({ui::EventKind::Timer});
  user.in(kWindow).look(remember_place).send({ui::EventKind::Timer});
  user.in(kWindow).look(remember_place).send({ui::EventKind::Timer});
  user.in(kWindow).look(remember_place).send({ui::EventKind::CloseDown});
  response = run_screen_lock(kPayroll);

  const std::vector<std::pair<int, int>> expected = {{185, 1}, {1, 140}, {93, 70}};
  EXPECT_EQ(places, expected);
  // Even calls ask for the place across, from 1 to 185, and odd calls for the place down, from 1
  // to 140.
  for (size_t i = 0; i < bounds.size(); ++i)
    EXPECT_EQ(bounds[i], i % 2 == 0 ? std::make_pair(1, 185) : std::make_pair(1, 140)) << i;
  EXPECT_EQ(bounds.size(), 6u);
}

TEST_F(ScreenLock, EscAndCloseAreRefusedAndACloseDownRightAfterEscToo) {
  ann_is_logged_in();
  const ui::Event escape{ui::EventKind::AlertKey, 0, 0, ui::Key::Escape};
  // Both are refused. The close request is not a key, so Esc still counts as the last key when the
  // close-down of the next step arrives.
  user.in(kWindow).send(escape).close();
  user.in(kWindow).send({ui::EventKind::CloseDown});  // refused: Esc was the last key
  // Any other key first, and the close-down ends the lock.
  user.in(kWindow).type("Password", "x").send({ui::EventKind::CloseDown});
  response = run_screen_lock(kPayroll);

  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(response, ui::kResponseCancelled);
  // One for each of the three steps queued for the lock window. Had an earlier event ended the
  // lock, later steps would not have been reached.
  EXPECT_EQ(user.windows_seen().size(), 3u) << "the lock waited through Esc, close and the first close-down";
  EXPECT_TRUE(ui.open_windows().empty());
}

// The second row has a session at Supervisor level but with operator number 0. The level alone
// does not lift the lock; there must be a user whose password can be compared.
TEST_F(ScreenLock, WithoutALoggedInUserNoPasswordLiftsTheLock) {
  struct Row {
    const char* situation;
    std::optional<Session> session;
  } rows[] = {
      {"no session", std::nullopt},
      {"nobody logged in", Session{kPayroll, 0, kSupervisor, 1, ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    // Takes away the session left by the row before, so that the row without one really starts
    // with none.
    reset_sessions();
    if (row.session) put_session(*row.session);
    ui.forget_boxes();
    user.in(kWindow).look([](const ui::Window& window) {
      EXPECT_EQ(text_beside(window, "Current Login"), "");
    });
    mistypes("S3cret");
    // An empty password is tried as well, since with no user there is also no login, and blank
    // against blank must not count as a match.
    mistypes("");
    closes_down();
    response = run_screen_lock(kPayroll);
    expect_only_invalid_password_boxes(2);
    EXPECT_EQ(response, ui::kResponseCancelled);
  }
}

}  // namespace
}  // namespace warden
