/*
 * Holds the built-in texts as a map from id to a UTF-8 literal, built once on first use, and
 * returns each one as a newly decoded QString. The ids have gaps, so an id that is not in the map
 * gives nullopt rather than an empty text. DropMismatchedFormats holds language files to the
 * conversions in these texts: a file's text for 1182 must contain %d and then %d, or it is
 * dropped.
 */
#include "viewer/lang/StringTable.h"

#include <map>

namespace {

// The function-local static is built once, on the first call, and lasts until the program ends.
const std::map<UINT, const char*>& builtInStrings() {
  // The backslash and "n" of 1051 are two characters of the text: the
  // password dialog turns them into a line break itself.
  static const std::map<UINT, const char*> table = {
      {1000, "Ovidex"},
      {1001, "Norvale PDF Viewer"},
      {1002, "Ready"},
      {1003, "Page: %d / %d"},
      {1004, "PDF Files (*.pdf)|*.pdf|All Files (*.*)|*.*||"},
      {1005, "Failed to open file."},
      {1006, "Decryption failed."},
      {1007, "No permission to access this file."},
      {1008, "Zoom: %d%%"},
      {1050, "PDF Password"},
      {1051, "This PDF file is password-protected.\\nPlease enter the password."},
      {1052, "Incorrect password. Please try again."},
      {1062, "Signature"},
      {1070, "Signature(&S)"},
      {1071, "Verify Signature(&V)"},
      {1072, "Verify Signature"},
      {1073, "Select a signature to verify."},
      {1074, "Signature %d"},
      {1075, "Valid"},
      {1076, "Invalid"},
      {1077, "Unknown"},
      {1078, "Verifying..."},
      {1079, "Not all signatures could be read: %s"},
      {1080, "the form-field reader (ovidex-fieldreader) could not be run."},
      {1081, "the form-field reader crashed."},
      {1082, "the form-field reader was ended at its time limit."},
      {1083, "the form-field reader could not read this file."},
      {1084, "the form-field reader's answer could not be read."},
      {1086, "Every signature found in the file is listed, without its place on the page."},
      {1087, "No signature was found in the file."},
      {1088, "Form fields are shown as the file draws them: %s"},
      {1089, "the page copier (ovidex-pagecopier) could not be run."},
      {1090, "the page copier crashed on this file."},
      {1091, "the page copier was ended at its time limit."},
      {1092, "the page copier could not read this file."},
      {1113, "Utility(&U)"},
      {1114, "Save as Image(&I)..."},
      {1115, "PDF Merge(&M)..."},
      {1116, "PDF Split(&S)..."},
      {1117, "Extract Text(&T)..."},
      {1177,
       "The signatures were not carried into the new files: a signature is valid only in the "
       "file that was signed, so the signature fields of the copies are unsigned."},
      {1180, "Enter a page range."},
      {1181, "Invalid page number: %s"},
      {1182, "Page %d exceeds the total page count (%d)."},
      {1183, "Invalid page range format: %s"},
      {1184, "The start page (%d) is greater than the end page (%d)."},
      {1185, "No valid page range."},
      {1186, "Enter a new password."},
      {1187, "The source file cannot be the output. Choose another file."},
      {1188,
       "The form fields of %s are nested more than %d levels deep, deeper than forms are made; "
       "nothing was written."},
      {1189, "The work was cancelled; no file was written."},
      {1190, "Merging..."},
      {1191, "Splitting..."},
      {1192, "Cancelled: %d files were written before."},
      {1193, "Stopping..."},
      {1194, "Failed to load PDF: %s (the file changed on disk while it was read)"},
  };
  // Entries such as 1008 write a literal percent sign as %%. FormatConversions leaves it out, and
  // FormatLangText turns it into a single '%'.
  return table;
}

}  // namespace

std::optional<QString> LoadBuiltInString(UINT id) {
  const auto& table = builtInStrings();
  auto it = table.find(id);
  // Returning nullopt rather than an empty string lets callers tell an absent id from an empty
  // text; LangText turns it into an empty string.
  if (it == table.end()) return std::nullopt;
  // Each call decodes the literal again; nothing is cached.
  return QString::fromUtf8(it->second);
}
