// The processor information page as the driver left it in the simulated HII database, read back
// through the setup-browser view, and its three output formats.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Simulator/Hii/FormBrowserView.h"
#include "Simulator/Hii/SimulatedHiiDatabase.h"

namespace zorvane::tool {

enum class PageFormat { kText, kLines, kJson };

struct ProcessorPage {
  EFI_HII_HANDLE handle = nullptr;  // null: the driver registered no page
  std::optional<sim::BrowserPage> page;
  std::string error;  // why a registered page could not be read
  std::vector<std::string> languages;
};

// Finds the page's package list by its form set GUID and views it in `language`.
[[nodiscard]] ProcessorPage ReadProcessorPage(const sim::SimulatedHiiDatabase& hii,
                                              const std::string& language);

// Statements of the page whose prompt is 0: lines whose string the driver could not create.
[[nodiscard]] size_t StatementsWithoutString(const sim::BrowserPage& page);

// text: the page laid out as the browser shows it; lines: one line per statement of the form in
// form order and nothing else; json: title, total line and one object per processor block.
void WritePage(std::ostream& out, const sim::BrowserPage& page, PageFormat format);

}  // namespace zorvane::tool
