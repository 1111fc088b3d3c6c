/*
 * Turns the form found in the simulated HII database into plain text and prints that text in the
 * chosen format. ReadProcessorPage looks up the package list, views it and hands the viewed page
 * to PageTextOf; WritePage then works from the resulting PageText alone, without the database.
 */
#include "Tools/ProcessorPage.h"

#include "Cpu/Dxe/Zorvane/Include/ZorvanePageIdentity.h"
#include "Tools/PageFields.h"
#include "Tools/ProcessorTable.h"

namespace zorvane::tool {

// With no package list the result keeps its null handle and everything else empty. Otherwise the
// languages are filled in even when the view yields no page, so an error can be reported beside
// them.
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
  if (view.page) {
    result.page = PageTextOf(*view.page);
  }
  result.error = std::move(view.error);
  return result;
}

// An unlisted name silently becomes kText, so a caller that wants to reject one must compare it
// with kPageFormatNames first.
PageFormat PageFormatNamed(std::string_view name) {
  return name == "lines"   ? PageFormat::kLines
         : name == "json"  ? PageFormat::kJson
         : name == "table" ? PageFormat::kTable
                           : PageFormat::kText;
}

PageText PageTextOf(const sim::BrowserPage& page) {
  PageText text;
  text.title = sim::DisplayText(page.title);
  text.language = page.language;
  text.lines = sim::StatementLines(page);
  for (const sim::BrowserStatement* statement : page.Statements()) {
    // The comparison adds 0 or 1: three statements, one of them with kNoString, give 1.
    text.statements_without_string +=
        statement->prompt.resolution == sim::StringResolution::kNoString;
  }
  return text;
}

void WritePage(std::ostream& out, const PageText& page, PageFormat format) {
  switch (format) {
    case PageFormat::kText:
      out << sim::LayOutLines(page.title, page.lines);
      return;
    case PageFormat::kLines:
      for (const std::string& line : page.lines) {
        out << line << "\n";
      }
      return;
    case PageFormat::kTable:
      // The table's values are parsed back out of the page's lines here, not taken from the
      // database.
      WriteProcessorTable(out, ReadPageFields(page));
      return;
    case PageFormat::kJson:
      return;
  }
}

}  // namespace zorvane::tool
