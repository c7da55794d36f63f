// A driver for the headless backend that stands in for a person at a
// terminal: where there is no display, a program's window text and its
// message boxes are written to the terminal and every question takes its
// default answer, so a server without a display can still run WdInit.
#pragma once

#include <cstdio>

#include "ui/headless/headless_backend.h"

namespace warden::ui::headless {

class TerminalDriver final : public Driver {
 public:
  // Window texts go to `out`, message boxes to `err`.
  TerminalDriver(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  // Writes the window's visible prompts, then presses the button Enter
  // presses there (or asks to close the window when Enter presses none).
  Event next(Window& window) override;
  // Writes caption and text, and answers with the default button.
  int32_t answer(const MessageBox& box) override;

 private:
  std::FILE* out_;
  std::FILE* err_;
};

}  // namespace warden::ui::headless
