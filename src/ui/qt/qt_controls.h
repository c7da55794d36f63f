// The small custom controls of the Qt backend: the transparent click region,
// the filled box, and the pixmaps of image resources. The ordinary controls
// are plain Qt widgets built by the window; these few need behaviour of their
// own, so they live apart from the window's building and syncing code.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

namespace warden::ui::qt {

// A transparent region that calls `on_click` when the left button is pressed
// and released inside it.
class ClickRegion final : public QWidget {
 public:
  ClickRegion(QWidget* parent, std::function<void()> on_click);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> on_click_;
  bool pressed_ = false;
};

// A box filled with one colour (0xBBGGRR; -1 = the window background). It
// lets mouse presses through to the window behind it.
class FilledBox final : public QFrame {
 public:
  explicit FilledBox(QWidget* parent);
  void set_fill(int32_t bgr);
};

// The pixmap of an image resource: "logo" is the product logo; any other name
// is read as an image file; an unknown name gives an empty pixmap.
QPixmap resource_pixmap(const std::string& name);

}  // namespace warden::ui::qt
