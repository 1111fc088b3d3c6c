// A setup browser's view of a form set: the IFR of a form package walked opcode by opcode
// (UEFI 2.10, section 33.3.8), each statement's prompt resolved in one language through the HII
// database, and the page laid out as the browser shows it.
//
// API summary
//   BrowserViewResult ViewFormSet(hii, handle, "en-US", &form_set_guid /* or null: the first */);
//     result.page    the page (title, then every form's statements in form order), or nullopt
//     result.error   why there is no page (unknown handle, no form set, malformed IFR ...)
//   BrowserViewResult ViewPackageList(list_bytes, resolver, form_set_guid);
//   BrowserViewResult ViewFormPackage(form_package_bytes, resolver, form_set_guid);
//     the same on a package list's bytes or one form package, strings resolved by a callback
//   std::string LayOutPage(page)       title line, a rule, then one statement per line (UTF-8)
//   std::vector<std::string> StatementLines(page)   one line per statement, nothing else
//
// What is read: FORM_SET (GUID, title, help), FORM and FORM_MAP (form id; FORM also the title),
// TEXT and SUBTITLE statements (prompt, help; TEXT also TextTwo), END (closes a scope),
// GUID opcodes and DEFAULTSTORE (kept as known, not shown), and any other opcode skipped by its
// length. An opcode shorter than its header or than its fixed fields, one that runs past the
// package, an END with no open scope, or a scope left open at the package end stops the walk
// with an error naming the offset.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Uefi/HiiIfr.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"

namespace zorvane::sim {

// How a string reference of the page came out.
enum class StringResolution {
  kResolved,  // the text is the string's text in the chosen language
  kNoString,  // the reference is 0: nothing to show
  kMissing,   // the id names no string in the chosen language
};

struct ResolvedString {
  EFI_STRING_ID id = 0;
  StringResolution resolution = StringResolution::kNoString;
  std::u16string text;  // empty unless kResolved
};

enum class StatementKind { kText, kSubtitle };

struct BrowserStatement {
  StatementKind kind = StatementKind::kText;
  EFI_FORM_ID form_id = 0;
  uint32_t package_offset = 0;  // where the opcode starts in its form package
  ResolvedString prompt;
  ResolvedString help;
  EFI_STRING_ID text_two = 0;  // TEXT only; not shown by the browser's page layout
};

struct BrowserForm {
  EFI_FORM_ID form_id = 0;
  ResolvedString title;  // FORM_MAP carries no title: kNoString
  std::vector<BrowserStatement> statements;
};

struct BrowserPage {
  EFI_GUID form_set_guid{};
  std::string language;
  ResolvedString title;
  ResolvedString help;
  std::vector<BrowserForm> forms;

  // Every statement of every form, in form order.
  [[nodiscard]] std::vector<const BrowserStatement*> Statements() const;
};

struct BrowserViewResult {
  std::optional<BrowserPage> page;
  std::string error;  // set when there is no page
};

// Looks a string up in the chosen language; nullopt when it is missing.
using StringResolver = std::function<std::optional<std::u16string>(EFI_STRING_ID)>;

// The form set `form_set_guid` (null: the first form set) of one form package.
[[nodiscard]] BrowserViewResult ViewFormPackage(std::span<const uint8_t> form_package,
                                                const StringResolver& resolve,
                                                const EFI_GUID* form_set_guid = nullptr);

// The form set `form_set_guid` (null: the first form set) of a package list as exported, found in
// its form packages in order. Every length is checked: a list whose header or packages do not fit
// the bytes given is an error, never a read past them.
[[nodiscard]] BrowserViewResult ViewPackageList(std::span<const uint8_t> list,
                                                const StringResolver& resolve,
                                                const EFI_GUID* form_set_guid = nullptr);

// The form set `form_set_guid` (null: the first form set) of a registered package list, found in
// its form packages in order, with strings in `language`.
[[nodiscard]] BrowserViewResult ViewFormSet(const SimulatedHiiDatabase& hii, EFI_HII_HANDLE handle,
                                            std::string_view language,
                                            const EFI_GUID* form_set_guid = nullptr);

// How a string shows on the page: its text; "" for no string; "<missing string N>" when missing.
[[nodiscard]] std::string DisplayText(const ResolvedString& string);

// The page as the browser lays it out: title, a rule as wide as the widest line, then one line
// per statement (its prompt). Lines end with '\n'. UTF-8.
[[nodiscard]] std::string LayOutPage(const BrowserPage& page);
// The same layout for a title and lines given as UTF-8 text (a page read back elsewhere).
[[nodiscard]] std::string LayOutLines(const std::string& title,
                                      const std::vector<std::string>& lines);

// One line per statement of the page, in form order, nothing else (no title, no rule).
[[nodiscard]] std::vector<std::string> StatementLines(const BrowserPage& page);

}  // namespace zorvane::sim
