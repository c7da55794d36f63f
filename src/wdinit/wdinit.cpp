// WdInit's main procedure; see wdinit.h.
#include "wdinit/wdinit.h"

#include "store/key_check.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "ui/open_table.h"
#include "ui/warnings.h"
#include "ui/window_parts.h"

namespace warden::wdinit {

ui::WindowDef window_definition() {
  ui::WindowDef def;
  def.caption = "WdInit";
  def.width = 139;
  def.height = 37;
  def.font = ui::parts::own_font();
  ui::ControlDef text;
  text.kind = ui::ControlKind::Prompt;
  text.text = "Security Access Files Created";
  text.x = 21;
  text.y = 2;
  ui::ControlDef logo;
  logo.kind = ui::ControlKind::Image;
  logo.image = "logo";
  logo.x = 123;
  logo.y = 21;
  ui::ControlDef ok;
  ok.kind = ui::ControlKind::Button;
  ok.text = "Ok";
  ok.x = 54;
  ok.y = 18;
  ok.default_button = true;
  def.controls = {text, logo, ok};
  return def;
}

namespace {
constexpr int kOkButton = 3;

// In the order the file is completed: Access, Log, Names, Operators.
SecurityTable* const kTables[] = {&access_table, &log_table, &names_table, &operators_table};
}  // namespace

void run() {
  ui::set_open_rules(ui::OpenRules::Utility);
  ui::Window window(window_definition());
  set_file_names();
  // WdInit only completes a file: an existing one keeps its journal mode.
  store::Options options = store_options();
  options.keep_journal_mode = true;
  store::configure(options);
  ui::show_settings_problems();
  // A file WdInit completes gets the check of this station's store key; a
  // complete one is left as it is, but a key that disagrees is still said.
  // A check that was deleted or doubled is mended here only: WdInit is the
  // administrator's, run with the installation's key.
  bool completes = false;
  for (SecurityTable* table : kTables) {
    store::Table* probe = nullptr;
    if (store::open(probe, *table->def, table->full_name) != 0) completes = true;
    store::close(probe);
  }
  for (SecurityTable* table : kTables) {
    // WdInit is a program of its own, not a host: with the server out of
    // reach (warning 30 shown) it ends as on any other failed open.
    if (table->usage == 0 && !ui::open_security_table(*table, true)) ui::halt("Disk Error");
    ++table->usage;
  }
  KeyCheckUse use = completes ? KeyCheckUse::Complete : KeyCheckUse::Look;
  if (const KeyCheck found = check_store_key(use); found == KeyCheck::Removed || found == KeyCheck::Several)
    use = KeyCheckUse::Complete;
  if (const std::string refusal = store_key_refusal(use); !refusal.empty()) {
    ui::show_security_message(refusal);
    ui::halt();
  }

  window.open();
  while (auto event = window.accept()) {
    switch (event->kind) {
      case ui::EventKind::OpenWindow:
      case ui::EventKind::GainFocus:
        window.display();
        break;
      case ui::EventKind::Accepted:
        if (event->control == kOkButton) window.close();
        break;
      case ui::EventKind::CloseRequest:
      case ui::EventKind::CloseDown:
        window.close();
        break;
      default:
        break;
    }
  }
  for (SecurityTable* table : kTables) release(*table);
}

}  // namespace warden::wdinit
