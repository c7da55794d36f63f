// The library's own windows on the real Qt backend, offscreen: built at their
// dialog-unit places with their fonts, driven through the real widgets, and
// saved as screenshots (in <tmp>/warden-qt-screens) for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "common/build_variant.h"
#include "store/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "ui/qt/qt_backend.h"
#include "warden/warden.hpp"
#include "wdinit/wdinit.h"

namespace warden {
namespace {

// Runs `action` on the visible top-level dialog captioned `caption`, as soon
// as it shows (from inside the loop of whichever window waits then).
void when_dialog(const QString& caption, std::function<void(QDialog*)> action) {
  QTimer::singleShot(10, [caption, action] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == caption)
        return action(d);
    when_dialog(caption, action);
  });
}

template <typename T>
T* child_with_text(QWidget* parent, const QString& text) {
  for (T* w : parent->findChildren<T*>())
    if (w->text() == text) return w;
  return nullptr;
}

// The pixel position of a dialog-unit point in the dialog's font.
QPoint pixels(QWidget* dialog, int x, int y) {
  QFontMetrics metrics(dialog->font());
  return QPoint(x * metrics.averageCharWidth() / 4, y * metrics.height() / 8);
}

std::filesystem::path screenshot(QWidget* widget, const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / "warden-qt-screens";
  std::filesystem::create_directories(folder);
  const auto file = folder / name;
  EXPECT_TRUE(widget->grab().save(QString::fromStdString(file.string()), "PNG"));
  EXPECT_GT(std::filesystem::file_size(file), 500u);
  return file;
}

class QtWindows : public test::WardenTest {
 protected:
  static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
  void SetUp() override {
    WardenTest::SetUp();
    ui::install_backend(&ui::qt::backend());
    ASSERT_EQ(getcwd(old_folder, sizeof old_folder), old_folder);
    ASSERT_EQ(chdir(work.c_str()), 0);  // the real backend's working directory
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_folder), 0);
    WardenTest::TearDown();
  }
  char old_folder[4096] = {};
};

TEST_F(QtWindows, WdInitShowsItsWindowAndEndsOnOk) {
  std::filesystem::create_directories(data);
  bool checked = false;
  when_dialog("WdInit", [&](QDialog* dialog) {
    QLabel* text = child_with_text<QLabel>(dialog, "Security Access Files Created");
    QPushButton* ok = child_with_text<QPushButton>(dialog, "Ok");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(ok, nullptr);
    if (!compatibility_build) {
      EXPECT_EQ(dialog->font().family(), "Arial");
      EXPECT_EQ(dialog->font().pointSize(), 10);
    }
    EXPECT_EQ(dialog->size(), QSize(pixels(dialog, 139, 37).x(), pixels(dialog, 139, 37).y()));
    EXPECT_EQ(text->pos(), pixels(dialog, 21, 2));
    EXPECT_EQ(ok->pos(), pixels(dialog, 54, 18));
    bool logo = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (!label->pixmap().isNull() && label->pos() == pixels(dialog, 123, 21)) logo = true;
    EXPECT_TRUE(logo) << "the logo stands at 123, 21";
    screenshot(dialog, compatibility_build ? "wdinit_compat.png" : "wdinit.png");
    checked = true;
    ok->click();
  });
  wdinit::run();
  EXPECT_TRUE(checked);
  for (const store::TableDef* def : {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable}) {
    store::Table* handle = nullptr;
    EXPECT_EQ(store::open(handle, *def, data + "/Ward\\!" + def->name), 0) << def->name;
    store::close(handle);
  }
}

TEST_F(QtWindows, AnnLogsInThroughTheRealLoginWindow) {
  create_security_file();
  int16_t ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
  test::set_access(data, 1, ann, kLevelHash, kOperator);
  warden::set_default_font({.typeface = "DejaVu Sans", .size = 11});
  bool about_seen = false;
  when_dialog("User Login", [&](QDialog* dialog) {
    EXPECT_EQ(dialog->font().family(), "DejaVu Sans") << "the default font is applied";
    EXPECT_EQ(dialog->font().pointSize(), 11);
    QLabel* login_prompt = child_with_text<QLabel>(dialog, "Login");
    QPushButton* ok = child_with_text<QPushButton>(dialog, "OK");
    ASSERT_NE(login_prompt, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(login_prompt->pos(), pixels(dialog, 34, 12));
    EXPECT_EQ(ok->geometry(), QRect(pixels(dialog, 22, 62), QSize(pixels(dialog, 47, 17).x(),
                                                                     pixels(dialog, 47, 17).y())));
    auto entries = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(entries.size(), 2);
    QLineEdit* login = entries[0]->pos() == pixels(dialog, 78, 11) ? entries[0] : entries[1];
    QLineEdit* password = login == entries[0] ? entries[1] : entries[0];
    EXPECT_EQ(password->pos(), pixels(dialog, 78, 29));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->maxLength(), 8);
    login->setText("ann");
    password->setText("S3cret");
    screenshot(dialog, compatibility_build ? "login_compat.png" : "login.png");
    if (!compatibility_build) {
      when_dialog("About Warden", [&](QDialog* about) {
        EXPECT_NE(child_with_text<QLabel>(about, "Version 1.7"), nullptr);
        EXPECT_EQ(child_with_text<QLabel>(about, "Version 1.7")->pos(), pixels(about, 73, 19));
        screenshot(about, "about.png");
        about_seen = true;
        child_with_text<QPushButton>(about, "OK")->click();
        when_dialog("User Login", [](QDialog* back) { child_with_text<QPushButton>(back, "OK")->click(); });
      });
      // The logo region lies over the bottom right corner.
      QPoint corner = pixels(dialog, 140, 75);
      QWidget* region = dialog->childAt(corner);
      ASSERT_NE(region, nullptr);
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(region->mapFrom(dialog, corner)),
                        QPointF(dialog->mapToGlobal(corner)), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(region, &press);
      QMouseEvent release(QEvent::MouseButtonRelease, QPointF(region->mapFrom(dialog, corner)),
                          QPointF(dialog->mapToGlobal(corner)), Qt::LeftButton, Qt::NoButton,
                          Qt::NoModifier);
      QApplication::sendEvent(region, &release);
    } else {
      ok->click();
    }
  });
  EXPECT_EQ(warden::login("PAYROLL"), 1);
  EXPECT_EQ(about_seen, !compatibility_build);
  EXPECT_EQ(warden::current_level(1), kOperator);
}

}  // namespace
}  // namespace warden
