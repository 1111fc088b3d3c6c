/*
 * Boots a driver module on a simulated machine and turns what happened into a report, an exit
 * status and optional output files. Parsing only fills a SimulateOptions value; RunSimulate then
 * loads the machine and driver, boots, and reads the processor page back from the machine's HII
 * database. Whatever is wrong is gathered as a list of strings, and that list decides the status:
 * empty means success, anything in it means a driver failure. The machine must stay alive after
 * the boot, because the report and the HII export still read from it.
 */
#include "Tools/SimulateCommand.h"

#include <fstream>

#include "Simulator/Hii/LanguageTag.h"
#include "Simulator/Description/DefaultMachine.h"
#include "Simulator/Description/MachineDescriptionReader.h"
#include "Tools/BootReport.h"
#include "Tools/CommandLine.h"
#include "Tools/Files/ToolFiles.h"
#include "Tools/PageFields.h"
#include "Tools/ReportDocument.h"

namespace zorvane::tool {

namespace {

using json = nlohmann::ordered_json;

constexpr const char* kCommand = "zorvane simulate";

// Printed verbatim with kExitStatusHelp directly after it, so the blank line at the end is what
// separates the two texts.
constexpr const char* kHelp = R"(usage: zorvane simulate [options]

Boots the Zorvane driver on a simulated machine, then reports the driver's status, the pool
balance (the blocks still allocated after it returned, and what they are), what went out of the
debug UART, and the processor page the driver published in the HII database.

options:
  --machine FILE      boot the machine FILE describes (JSON; format in
                      Simulator/Description/README.md); default: the built-in two-socket
                      server
  --debug-level HEX   write HEX into the driver's PcdDebugPatchableLevel before its entry runs,
                      as a debugger would (e.g. 0x80000040 lets errors and information through)
  --driver PATH       the driver shared object to load; default: Driver/default/libZorvane.so
                      next to the tool (the build tree, or lib/zorvane of an installed prefix)
  --lang TAG          language of the page: en-US (default) or fr-FR, in any case
  --format FORMAT     text (default): the report, then the page as the setup browser lays it out
                      lines: one line per statement of the page's form, in form order, nothing
                             else (the report goes to standard error)
                      table: one row per processor, its fields as columns, as lscpu -e
                             (the report goes to standard error)
                      json:  one document with the tool, machine, driver status, page (typed
                             fields per processor, or null), debug port, pool and faults;
                             schema in Tools/README.md (nothing goes to standard error but
                             errors)
  --export-hii FILE   write the page's package list to FILE exactly as the HII database exports it
  --serial FILE       write the bytes the debug UART transmitted to FILE
  --help              show this text

Every option is checked before the boot: a bad value, an unknown language or an output file
that cannot be written runs nothing.

)";

// Throws std::runtime_error naming the file.
void WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  // Binary mode keeps the bytes as they are, and trunc drops the contents of an existing file.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffered bytes, so the stream is tested only afterwards: a full disk may
  // not show until then. The single test also covers a failed open, since writing to an unopened
  // stream sets its error state.
  file.close();
  if (!file) {
    throw std::runtime_error(path.string() + ": cannot be written");
  }
}

// Why the page is absent, unreadable or incomplete; empty when it was read back whole.
std::vector<std::string> PageStateProblems(const ProcessorPage& page, const std::string& language) {
  // The two early returns guard what follows: without a handle or a decoded page there is nothing
  // to inspect, and page.page is dereferenced below.
  if (page.handle == nullptr) {
    return {"page: absent: the driver registered no package list with the page's form set"};
  }
  if (!page.page) {
    return {"page: unreadable: " + page.error};
  }
  std::vector<std::string> problems;
  // Tags are matched with LanguageTagsEqual, not as plain strings. A missing language is recorded
  // without returning, so the fields are still checked and one run can list both kinds of problem.
  if (!std::any_of(page.languages.begin(), page.languages.end(), [&](const std::string& tag) {
        return sim::LanguageTagsEqual(tag, language);
      })) {
    problems.push_back("page: no strings in " + language);
  }
  for (const std::string& problem : PageProblems(*page.page, ReadPageFields(*page.page))) {
    problems.push_back("page: incomplete: " + problem);
  }
  return problems;
}

// Prints one line and records no problem, so idle processors do not change the exit status from
// here. With 40 statements in en-US and processors 2 and 3 idle it reads "page: 40 statements in
// en-US; processors 2, 3 did not run (their blocks are empty)".
void WritePageSummary(std::ostream& report, const PageText& page) {
  report << "page: " << page.lines.size() << " statements in " << page.language;
  const std::vector<uint64_t> idle = ProcessorsThatDidNotRun(ReadPageFields(page));
  if (!idle.empty()) {
    report << "; " << (idle.size() == 1 ? "processor " : "processors ");
    for (size_t index = 0; index < idle.size(); ++index) {
      report << (index == 0 ? "" : ", ") << idle[index];
    }
    report << (idle.size() == 1 ? " did not run (its block is empty)"
                                : " did not run (their blocks are empty)");
  }
  report << "\n";
}

// A bad option, file or driver: said once, and the run stops with nothing booted or written.
int SetupFailed(std::ostream& err, const std::exception& error) {
  err << kCommand << ": " << error.what() << "\n";
  return kExitUsageOrSetupError;
}

// The machine from its description (or the built-in one) and the driver to boot on it, with the
// names the report gives them. Throws on a bad description or a driver that does not load.
void LoadMachineAndDriver(const SimulateOptions& options, std::optional<sim::Machine>& machine,
                          std::optional<sim::DriverModule>& driver, BootReportContext& context) {
  // The description is read before the driver is loaded, so when both are bad the description's
  // error is the one reported.
  sim::MachineDescription description = options.machine
                                            ? sim::ReadMachineDescriptionFile(*options.machine)
                                            : sim::DefaultMachineDescription();
  context.machine_source =
      options.machine ? options.machine->string() : sim::kDefaultMachineSourceName;
  // The argument of value_or is evaluated in either case, so ToolFilesRoot() runs even when
  // --driver is given.
  driver.emplace(
      options.driver.value_or(ToolFilesRoot() / "Driver" / "default" / "libZorvane.so"));
  context.driver_path = driver->Path().string();
  // Filled last, since the move empties the description; a driver that fails to load leaves the
  // machine unset.
  machine.emplace(std::move(description));
}

// Why the run failed, the boot's fault first; empty when the driver did its work.
std::vector<std::string> RunProblems(const sim::BootResult& result, const ProcessorPage& page,
                                     const std::string& language) {
  // Page problems are collected even after an aborted boot. An abort that left no page therefore
  // gives two entries: "boot aborted: ..." and then "page: absent: ...".
  std::vector<std::string> problems = PageStateProblems(page, language);
  if (result.aborted) {
    problems.insert(problems.begin(), "boot aborted: " + *result.aborted);
  } else if (EFI_ERROR(result.status)) {
    // Reached only when the boot was not aborted, so at most one boot entry is put in front.
    // EFI_ERROR holds for codes with the top bit set, which means a UEFI warning status does not
    // count as a failure.
    problems.insert(problems.begin(), "the driver returned an error");
  }
  return problems;
}

// What a finished boot left to report.
struct RunOutcome {
  // References only: a RunOutcome is built as a temporary in RunSimulate and must not outlive the
  // locals it points to.
  const BootReportContext& context;
  sim::Machine& machine;
  const sim::BootResult& result;
  const ProcessorPage& page;
  const std::vector<std::string>& problems;
};

void WriteRunJson(std::ostream& out, const SimulateOptions& options, const RunOutcome& run,
                  int status) {
  // ordered_json keeps insertion order, so the order of these statements is the key order of the
  // document. The update merges the boot report's top-level keys in after the first three, and
  // would overwrite a key of the same name.
  json document = {{"tool", ToolJson()}, {"command", "simulate"}, {"language", options.language}};
  document.update(BootReportJson(run.context, run.machine, run.result));
  document["page"] = PageJsonOrNull(run.page.page);
  document["phases"] = nullptr;
  document["problems"] = run.problems;
  document["exit_status"] = status;
  WriteJsonDocument(out, document);
}

// The report, then the page in the format asked for. Only the text format puts the report on
// standard output; the others keep it on standard error, so the page can be piped alone.
void WriteRunReport(std::ostream& out, std::ostream& err, const SimulateOptions& options,
                    const RunOutcome& run) {
  std::ostream& report = options.format == PageFormat::kText ? out : err;
  WriteBootReport(report, run.context, run.machine, run.result);
  if (run.page.page) {
    WritePageSummary(report, *run.page.page);
  }
  // Printed whether or not there is a page, since this is where the reason for a missing one
  // appears.
  for (const std::string& problem : run.problems) {
    report << problem << "\n";
  }
  if (run.page.page) {
    // Only in the text format do report and page share a stream, so only there is a separating
    // line needed; in the others it would put a stray blank line into the piped page.
    if (options.format == PageFormat::kText) {
      out << "\n";
    }
    WritePage(out, *run.page.page, options.format);
  }
}

// --serial and --export-hii. Throws naming a file that cannot be written.
void WriteRequestedFiles(std::ostream& err, const SimulateOptions& options, sim::Machine& machine,
                         const sim::BootResult& result, const ProcessorPage& page) {
  if (options.serial) {
    WriteFile(*options.serial, result.uart_output.data(), result.uart_output.size());
  }
  if (options.export_hii) {
    // With no handle a message replaces the export and nothing is thrown. The exit status already
    // reflects this case, because PageStateProblems reports a null handle.
    if (page.handle == nullptr) {
      err << kCommand << ": --export-hii: the driver registered no page, nothing to export\n";
    } else {
      const auto exported = machine.Hii().Export(page.handle);
      WriteFile(*options.export_hii, exported->data(), exported->size());
    }
  }
}

}  // namespace

// Walks the arguments one option at a time, each branch taking its own value from the cursor.
// Options are plain assignments, so when one is repeated the last value wins.
SimulateOptions ParseSimulateOptions(std::span<const std::string> arguments) {
  SimulateOptions options;
  OptionCursor cursor(kCommand, arguments);
  while (cursor.Next()) {
    const std::string& name = cursor.Name();
    if (cursor.IsHelp()) {
      options.help = true;
    } else if (name == "--machine") {
      options.machine = cursor.Value();
    } else if (name == "--debug-level") {
      // Kept as text because the error message quotes it. The test below asks whether a number was
      // parsed, not whether it is nonzero, so a parsed zero is accepted and stays distinct from
      // the option being absent.
      const std::string value = cursor.Value();
      options.debug_level = ParseHex32(value);
      if (!options.debug_level) {
        cursor.Fail("--debug-level takes a 32-bit hex value such as 0x80000040, not '" + value +
                    "'");
      }
    } else if (name == "--driver") {
      options.driver = cursor.Value();
    } else if (name == "--lang") {
      options.language = cursor.PageLanguage();
    } else if (name == "--format") {
      options.format = PageFormatNamed(cursor.Choice(kPageFormatNames));
    } else if (name == "--export-hii") {
      options.export_hii = cursor.OutputPath();
    } else if (name == "--serial") {
      options.serial = cursor.OutputPath();
    } else {
      cursor.Unknown();
    }
  }
  return options;
}

int RunSimulate(const SimulateOptions& options, std::ostream& out, std::ostream& err) {
  // Answered before anything is loaded, so help works without a driver module.
  if (options.help) {
    out << kHelp << kExitStatusHelp;
    return kExitSuccess;
  }
  // Everything that can refuse to start is checked before the boot: a bad input runs nothing.
  std::optional<sim::Machine> machine;
  // Both are optional so that they can be constructed inside the try block and still be used after
  // it.
  std::optional<sim::DriverModule> driver;
  BootReportContext context;
  try {
    LoadMachineAndDriver(options, machine, driver, context);
  } catch (const std::exception& error) {
    return SetupFailed(err, error);
  }

  sim::BootResult result;
  try {
    sim::BootOptions boot_options;
    // Passed on even when empty, so the boot can tell "no level given" from a level of zero.
    boot_options.debug_level = options.debug_level;
    result = machine->BootDriver(*driver, boot_options);
  } catch (const sim::DriverModuleError& error) {
    return SetupFailed(err, error);
  }

  const ProcessorPage page = ReadProcessorPage(machine->Hii(), options.language);
  const std::vector<std::string> problems = RunProblems(result, page, options.language);
  // Worked out once, so the JSON document's exit_status and the value returned below come from the
  // same problem list.
  const int status = problems.empty() ? kExitSuccess : kExitDriverFailed;
  if (options.format == PageFormat::kJson) {
    WriteRunJson(out, options, {context, *machine, result, page, problems}, status);
  } else {
    WriteRunReport(out, err, options, {context, *machine, result, page, problems});
  }

  try {
    WriteRequestedFiles(err, options, *machine, result, page);
  } catch (const std::exception& error) {
    return SetupFailed(err, error);
  }
  return status;
}

// ParseSimulateOptions throws UsageError without catching it; the wrapper made here prints it and
// returns the usage status. RunSimulate is called outside that catch, and only once parsing has
// succeeded.
Subcommand SimulateSubcommand() {
  return MakeSubcommand("simulate", "boot the driver on a simulated machine and show what it did",
                        ParseSimulateOptions, RunSimulate);
}

}  // namespace zorvane::tool
