// The warning catalogue. Texts are joined exactly as they stand: caller texts
// and the error text lose their trailing blanks and nothing is put between
// the pieces.
#include "ui/warnings.h"

#include "common/build_variant.h"
#include "common/library_lock.h"
#include "common/text.h"
#include "store/record_store.h"
#include "store/settings.h"

namespace warden::ui {

// Turns a warning number, up to three caller texts and the record store's last error into a
// message box, shows it and acts on the answer. store_error_text words the error, standard_warning
// fills it into the catalogue entry, and show_standard_warning shows the box, then halts the
// program or returns the button. The error is read while the entry is built, so a warning should
// be raised before other store work can replace it. The remaining functions show boxes of their
// own, for security messages, settings problems and typed text that breaks the rules.
std::string store_error_text() {
  if (store::error_code() == store::kFileSystemError)
    return std::string(clip(store::driver_text())) + " (" +
           std::string(clip(std::to_string(store::driver_code()))) + ")";
  return std::string(clip(store::error_text())) + " (" + std::to_string(store::error_code()) + ")";
}

// Leaves the code off the store's own errors, where store_error_text adds it. A file system error
// reads the same from both: driver text "disk full" with driver code 13 gives "disk full (13)".
std::string store_failure_text() {
  if (store::error_code() == store::kFileSystemError) return store_error_text();
  return std::string(clip(store::error_text()));
}

namespace {

constexpr int32_t kOk = kButtonOk, kYesNo = kButtonYes | kButtonNo,
                  kYesNoCancel = kButtonYes | kButtonNo | kButtonCancel,
                  kOkCancel = kButtonOk | kButtonCancel, kRetryCancel = kButtonRetry | kButtonCancel;

// The defaults make a plain notice with one OK button, after which the program goes on. Passing
// exit_text is what makes show_standard_warning halt once the box is answered.
Warning box(std::string caption, std::string text, Icon icon = Icon::Exclamation,
            int32_t buttons = kOk, int32_t default_button = kButtonOk,
            std::optional<std::string> exit_text = std::nullopt) {
  return Warning{MessageBox{std::move(caption), std::move(text), icon, buttons, default_button},
                 std::move(exit_text)};
}

Warning invalid_request(const char* what, const char* verb) {
  return box("Invalid Request", std::string("This procedure was called to ") + what +
                                    " a record, however " + verb +
                                    " are not allowed for this procedure.  Press OK to return to "
                                    "the calling procedure");
}

}  // namespace

std::optional<Warning> standard_warning(int32_t number, std::string_view text1,
                                        std::string_view text2, std::string_view text3) {
  // The comparisons with "Down" and "Put" below are exact, so a blank-padded "Put   " from a
  // caller matches only because its trailing blanks are removed here.
  const std::string t1(clip(text1)), t2(clip(text2)), t3(clip(text3));
  // Built for every number, even those that do not quote it. Entries that put it in brackets show
  // two pairs: "disk full (13)" in warning 1 reads "Error: (disk full (13)) accessing ...".
  const std::string error = store_error_text();
  const Icon question = Icon::Question;
  switch (number) {
    case 1:
      return box("Invalid File", "Error: (" + error + ") accessing " + t1 +
                                     ".  Press OK to end this application.",
                 Icon::Exclamation, kOk, kButtonOk, "Invalid File!");
    // No exit text is set, because only the answer No ends the program, and show_standard_warning
    // sees to that. Yes is the default button.
    case 2:
      return box("Invalid Key", t1 + " key file is invalid.  Do you " + "want to rebuild the key?",
                 question, kYesNo, kButtonYes);
    case 3:
      return box("Key Rebuild Error", "Error: (" + error + ") repairing key for " + t1 +
                                          ".  Press OK to end this application.",
                 Icon::Exclamation, kOk, kButtonOk, "Error Rebuilding Key!");
    case 4:
      return box("File Creation Error", "Error: (" + error + ") creating " + t1 +
                                            ".  Press OK to end this application.",
                 Icon::Exclamation, kOk, kButtonOk, "File Creation Error!");
    case 5:
      return box("File Creation Error", "Error: (" + error + ") opening created " + "file:" + t1 +
                                            ".  Press OK to end this application.",
                 Icon::Exclamation, kOk, kButtonOk, "File Creation Error!");
    case 6:
      return box("Procedure not defined", "The Procedure " + t1 + " has not " + "been defined.");
    case 7:
      return box("", "Unable to read keyed record.  Error: " + error + ".  Insert Aborted",
                 Icon::Exclamation, kOk, 0);
    case 8:
      return box("Range Error", "The value of " + t1 + " must" + " be lower than " + t2 + ".");
    case 9:
      return box("Range Error", "The value of " + t1 + " must be" + " higher than " + t2 + ".");
    case 10:
      return box("Range Error", "The value of " + t1 + " must be " + "between " + t2 + " and " +
                                    t3 + ".");
    case 11:
      return box("Field Contents Error",
                 "The value for " + t1 + " must be " + "found in the " + t2 + " file.");
    // The box only reports that the fields were reset. Nothing here touches the record, so
    // restoring the values is the caller's work.
    case 12:
      return box("Referential Integrity Update Error",
                 "This record is referenced from the file " + t1 +
                     ".  Linking field(s) have been restricted" +
                     " from change and have been reset to original values.");
    case 13:
      return box("Referential Integrity Delete Error",
                 "This record is referenced from the file " + t1 +
                     ".  This record cannot be deleted while" + " these references exist.");
    case 14:
      return box("Record Insert Error",
                 "An error was experienced during the update of record.  Error: " + error + ".");
    case 15: {
      int32_t code = store::error_code();
      // Both codes are reported as a change by another station. Without this test a code of 0
      // would reach the general text below and be shown as an error numbered 0.
      if (code == 0 || code == store::kRecordChanged)
        return box("Update Operation Error", "This record was changed by another station.");
      return box("Update Operation Error",
                 "An error (" + error + ") was experienced" +
                     " when attempting to update a record from the file.  Probable Cause: " + t1 +
                     ".");
    }
    // The answer goes back to the caller, which has to do any retry itself. Cancel is the default,
    // so accepting the default does not ask for another save. Warning 18 works the same way for
    // deletes.
    case 16:
      return box("Record Update Error",
                 "An error was experienced changing this record.  Do you want to try to save "
                 "again?",
                 Icon::Exclamation, kYesNoCancel, kButtonCancel);
    case 17:
      return box("Delete Operation Error",
                 "An error (" + error + ") was experienced" +
                     " when attempting to delete a record from the file " + t1 + ".");
    case 18:
      return box("Record Update Error",
                 "An error was experienced deleting this record.  Do you want to try to save "
                 "again?",
                 Icon::Exclamation, kYesNoCancel, kButtonCancel);
    case 19:
      return invalid_request("insert", "inserts");
    case 20:
      return invalid_request("change", "changes");
    case 21:
      return invalid_request("delete", "deletions");
    case 22:
      return box("File Creation Not Allowed",
                 "The File " + t1 + "was not found, " + "and creation of the file is not allowed.  " +
                     "Press OK to end " + "this application.",
                 Icon::Exclamation, kOk, kButtonOk, "File Creation Error!");
    case 23:
      return box("Update Cancelled", "Are you sure you want to cancel?", question, kYesNo, kButtonNo);
    case 24:
      return box("Duplicate Key Error",
                 "Adding this record creates a duplicate entry for the key:" + t1);
    case 25:
      return box("Auto Increment Error",
                 "Attempts to automatically number this record have failed.  Error: " + error + ".",
                 Icon::Exclamation, kRetryCancel, kButtonCancel);
    case 26:
      return box("File Load Error", t1 + " File Load Error.  " + "Error: " + error + ".");
    case 27:
      return box("Cancel Request", "Are you certain you want to stop loading " + t1 + "?", question,
                 kOkCancel, kButtonCancel);
    case 28:
      return box("File Load Error",
                 t1 + " File Load Error.  " + "The file you've requested contains no text.");
    case 29:
      // Only an exact "Down" selects the end-of-file text. Any other value, "down" or an empty
      // text included, gets the beginning-of-file text.
      if (t1 == "Down")
        return box("End of File Error",
                   "The end of the viewed file was encountered.  Do you want to start again from "
                   "the beginning?",
                   question, kYesNo, kButtonYes);
      return box("Beginning of File Error",
                 "The beginning of the viewed file was encountered.  Do you want to start again "
                 "from the end of the file?",
                 question, kYesNo, kButtonYes);
    case 30:
      return box("File Access Error",
                 "File (" + t1 + ") could not be " + "opened.  Error: " + error + ".");
    case 31:
      // Text 1 picks the operation and is not shown; the file name comes from text 2. Anything but
      // an exact "Put" is reported as a delete.
      if (t1 == "Put")
        return box("Process PUT Error", "An error was experienced when making changes to the " +
                                            t2 + " file.  Error: " + error);
      return box("Process DELETE Error", "An error was experienced when deleting a record from the " +
                                             t2 + " file.  Error: " + error);
    case 32:
      return box("Confirm Delete",
                 "You've selected to delete the highlighted record.  Press OK to confirm deletion "
                 "of this record.",
                 question, kOkCancel, kButtonCancel);
    // The caption is that of warning 23 but the question is reversed: there Yes confirms the
    // cancelling, here Yes saves the changes and No is the default.
    case 33:
      return box("Update Cancelled", "Do you want to save the changes to this record?", question,
                 kYesNoCancel, kButtonNo);
    case 34:
      // With nothing returned, show_standard_warning opens no box and gives 0, so in the
      // compatibility build a caller cannot tell this from an unknown number. Warning 35 does the
      // same.
      if (compatibility_build) return std::nullopt;
      return box("Transaction Framing Error",
                 "Error: (" + error + ") attempting to frame the " + [&] {
                   std::string lower = t1;
                   // Text 1 appears in lower case inside the sentence and as given at its end:
                   // "Insert" and "Orders" give "frame the insert transaction on Orders.  Insert
                   // transaction cancelled." The cast to unsigned char is needed because
                   // std::tolower is undefined for negative char values other than EOF.
                   for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                   return lower;
                 }() + " transaction on " + t2 + ".  " + t1 + " transaction cancelled.");
    case 35:
      if (compatibility_build) return std::nullopt;
      return box("Record Retrieval Error", "Error: (" + error + ") attempting to access a " +
                                               "record from the " + t1 + " file.  Returning to " +
                                               "previous window.");
    default:
      return std::nullopt;
  }
}

void show_security_message(std::string_view text) {
  message_box({"Security", std::string(text), Icon::Exclamation, kButtonOk, kButtonOk});
}

bool typed_text_is_text(std::string_view typed, std::string_view what) {
  // An empty result means the text is good. Otherwise it describes the fault and is set into the
  // sentence as it stands; the | after it breaks the line.
  const std::string fault = text_fault(typed);
  if (fault.empty()) return true;
  message_box({"Not Text",
               "The " + std::string(what) + " holds " + fault +
                   ".|A name or login is text without tabs, line ends or other control characters.",
               Icon::Exclamation, kButtonOk, kButtonOk});
  return false;
}

int32_t show_standard_warning(int32_t number, std::string_view text1, std::string_view text2,
                           std::string_view text3, std::string_view /*text4*/) {
  std::optional<Warning> warning = standard_warning(number, text1, text2, text3);
  if (!warning) return 0;
  int32_t answer = message_box(warning->box);
  if (warning->exit_text) halt(*warning->exit_text);
  // Warning 2 ends the program on No only. Any other answer is returned as Yes, so a caller that
  // gets control back may go on to the rebuild.
  if (number == 2) {
    if (answer == kButtonNo) halt("Invalid Key!");
    return kButtonYes;
  }
  return answer;
}

void show_settings_problems() {
  // Once per reading of the settings that found them, not at every login.
  static std::vector<std::string> shown GUARDED_BY(library_mutex);
  // Whole lists are compared, so a new reading that finds the same problems shows nothing more.
  // The list starts empty, which keeps the first call silent when there are no problems.
  if (settings().problems == shown) return;
  // An empty list is remembered too: calls that see one problem, then none, then the same one
  // again show it twice.
  shown = settings().problems;
  for (const std::string& problem : shown) show_security_message(problem);
}

}  // namespace warden::ui
