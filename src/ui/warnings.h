// The standard warnings: the numbered message catalogue through which table
// failures are reported and the standard questions asked, in the library and
// in WdInit alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/library_lock.h"
#include "ui/toolkit.h"

namespace warden::ui {

// What warning `number` shows, with the caller's texts and the record
// store's last error filled in; nothing for a number the catalogue lacks.
// `exit_text` is set for warnings that end the program after the box
// (warning 2 only when answered No).
struct Warning {
  MessageBox box;
  std::optional<std::string> exit_text;
};
std::optional<Warning> standard_warning(int32_t number, std::string_view text1 = {},
                                        std::string_view text2 = {}, std::string_view text3 = {});

// The error text of the record store's last error: its text and code, or for
// a file system error the driver's own text and code.
std::string store_error_text();

// The store's last error for a box that adds it to its own words: the
// store's text, or for a file system error (a lock, a full disk, a damaged
// page) the driver's own text and code, which say what went wrong.
std::string store_failure_text();

// The box of a library check: caption "Security", exclamation icon, OK.
void show_security_message(std::string_view text);

// Whether a name or login typed in a window keeps the one rule for such
// text (text_fault: UTF-8 text without control characters); if not, the
// box "Not Text" says which field (`what`), what breaks the rule and where.
// The caller keeps the typed text and gives the field the focus: nothing is
// stripped, so what is stored at last is what the person sees.
bool typed_text_is_text(std::string_view typed, std::string_view what);

// Shows, once per load, each thing Warden.Ini holds that could not be read
// (a key that is no number), in the box of a library check.
void show_settings_problems() REQUIRES(library_mutex);

// Shows warning `number` and returns the button pressed; warnings that end
// the program halt after the box and do not return. Text 4 is accepted and
// never shown. A number the catalogue lacks shows nothing and returns 0.
int32_t show_standard_warning(int32_t number, std::string_view text1 = {}, std::string_view text2 = {},
                           std::string_view text3 = {}, std::string_view text4 = {});

}  // namespace warden::ui
