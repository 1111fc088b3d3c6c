// The processor information page as a command has it after a boot: read back from the simulated
// HII database through the setup-browser view, or from the firmware's page checker, as UTF-8
// text; and its text, lines and table formats (the JSON object is in PageFields.h).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Simulator/Hii/FormBrowserView.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"

namespace zorvane::tool {

enum class PageFormat { kText, kLines, kJson, kTable };
inline constexpr std::string_view kPageFormatNames[] = {"text", "lines", "table", "json"};
// One of kPageFormatNames as its format.
[[nodiscard]] PageFormat PageFormatNamed(std::string_view name);

// The page's text: what both commands print, whichever database it came from.
struct PageText {
  std::string title;
  std::string language;
  std::vector<std::string> lines;  // every statement of the form, in form order
  size_t statements_without_string = 0;  // statements whose prompt is 0: lines whose string the
                                         // driver could not create
};

struct ProcessorPage {
  EFI_HII_HANDLE handle = nullptr;  // null: the driver registered no page
  std::optional<PageText> page;
  std::string error;  // why a registered page could not be read
  std::vector<std::string> languages;
};

// Finds the page's package list by its form set GUID and views it in `language`.
[[nodiscard]] ProcessorPage ReadProcessorPage(const sim::SimulatedHiiDatabase& hii,
                                              const std::string& language);

[[nodiscard]] PageText PageTextOf(const sim::BrowserPage& page);

// text: the page laid out as the browser shows it; lines: one line per statement of the form in
// form order and nothing else; table: one row per processor (ProcessorTable.h). Not json: the
// commands write the page inside their report document.
void WritePage(std::ostream& out, const PageText& page, PageFormat format);

}  // namespace zorvane::tool
