#include "Tools/ProcessorPage.h"

#include <nlohmann/json.hpp>

#include "Cpu/Dxe/Zorvane/ProcessorPagePackages.h"

namespace zorvane::tool {

namespace {

// The page: the total line, then eight lines for every processor.
constexpr size_t kLinesPerProcessor = 8;

}  // namespace

ProcessorPage ReadProcessorPage(const sim::SimulatedHiiDatabase& hii, const std::string& language) {
  ProcessorPage result;
  result.handle = hii.FindPackageList(ProcessorFormSetGuid);
  if (result.handle == nullptr) {
    return result;
  }
  if (auto languages = hii.Languages(result.handle)) {
    result.languages = *languages;
  }
  sim::BrowserViewResult view =
      sim::ViewFormSet(hii, result.handle, language, &ProcessorFormSetGuid);
  result.page = std::move(view.page);
  result.error = std::move(view.error);
  return result;
}

size_t StatementsWithoutString(const sim::BrowserPage& page) {
  size_t count = 0;
  for (const sim::BrowserStatement* statement : page.Statements()) {
    count += statement->prompt.resolution == sim::StringResolution::kNoString;
  }
  return count;
}

void WritePage(std::ostream& out, const sim::BrowserPage& page, PageFormat format) {
  switch (format) {
    case PageFormat::kText:
      out << sim::LayOutPage(page);
      return;
    case PageFormat::kLines:
      for (const std::string& line : sim::StatementLines(page)) {
        out << line << "\n";
      }
      return;
    case PageFormat::kJson: {
      const std::vector<std::string> lines = sim::StatementLines(page);
      nlohmann::ordered_json document;
      document["title"] = sim::DisplayText(page.title);
      document["language"] = page.language;
      document["total"] = lines.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(lines[0]);
      nlohmann::ordered_json processors = nlohmann::ordered_json::array();
      for (size_t first = 1; first < lines.size(); first += kLinesPerProcessor) {
        nlohmann::ordered_json block;
        block["block"] = processors.size();
        block["lines"] = nlohmann::ordered_json::array();
        for (size_t index = first; index < lines.size() && index < first + kLinesPerProcessor;
             ++index) {
          block["lines"].push_back(lines[index]);
        }
        processors.push_back(std::move(block));
      }
      document["processors"] = std::move(processors);
      out << document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
      return;
    }
  }
}

}  // namespace zorvane::tool
