#include "Tools/SimulateCommand.h"

#include <fstream>

#include "Simulator/Machine/DefaultMachine.h"
#include "Simulator/Machine/MachineDescriptionReader.h"
#include "Tools/BootReport.h"
#include "Tools/CommandLine.h"

namespace zorvane::tool {

namespace {

constexpr const char* kCommand = "zorvane simulate";

constexpr const char* kHelp = R"(usage: zorvane simulate [options]

Boots the Zorvane driver on a simulated machine, then reports the driver's status, the pool
balance (the blocks still allocated after it returned, and what they are), what went out of the
debug UART, and the processor page the driver published in the HII database.

options:
  --machine FILE      boot the machine FILE describes (JSON; format in
                      Simulator/Machine/README.md); default: the built-in two-socket server
  --debug-level HEX   write HEX into the driver's PcdDebugPatchableLevel before its entry runs,
                      as a debugger would (e.g. 0x80000040 lets errors and information through)
  --driver PATH       the driver shared object to load; default: the build tree's
                      Driver/default/libZorvane.so
  --lang TAG          language of the page: en-US (default) or fr-FR
  --format FORMAT     text (default): the report, then the page as the setup browser lays it out
                      lines: one line per statement of the page's form, in form order, nothing
                             else (the report goes to standard error)
                      json:  title, total line and one object per processor block with its
                             eight lines (the report goes to standard error)
  --export-hii FILE   write the page's package list to FILE exactly as the HII database exports it
  --serial FILE       write the bytes the debug UART transmitted to FILE
  --help              show this text

exit status: 0 the driver returned EFI_SUCCESS; 1 nothing ran (bad arguments, machine file or
driver module); 2 the driver returned an error, or the boot could not finish.
)";

PageFormat ParseFormat(OptionCursor& cursor) {
  const std::string value = cursor.Value();
  if (value == "text") return PageFormat::kText;
  if (value == "lines") return PageFormat::kLines;
  if (value == "json") return PageFormat::kJson;
  cursor.Fail("--format must be text, lines or json, not '" + value + "'");
}

bool SameLanguage(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

void WriteFile(const std::filesystem::path& path, const void* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  file.close();
  if (!file) {
    throw std::runtime_error(path.string() + ": cannot be written");
  }
}

}  // namespace

SimulateOptions ParseSimulateOptions(std::span<const std::string> arguments) {
  SimulateOptions options;
  OptionCursor cursor(kCommand, arguments);
  while (cursor.Next()) {
    const std::string& name = cursor.Name();
    if (name == "--help" || name == "-h") {
      cursor.NoValue();
      options.help = true;
    } else if (name == "--machine") {
      options.machine = cursor.Value();
    } else if (name == "--debug-level") {
      const std::string value = cursor.Value();
      options.debug_level = ParseHex32(value);
      if (!options.debug_level) {
        cursor.Fail("--debug-level takes a 32-bit hex value such as 0x80000040, not '" + value +
                    "'");
      }
    } else if (name == "--driver") {
      options.driver = cursor.Value();
    } else if (name == "--lang") {
      options.language = cursor.Value();
    } else if (name == "--format") {
      options.format = ParseFormat(cursor);
    } else if (name == "--export-hii") {
      options.export_hii = cursor.Value();
    } else if (name == "--serial") {
      options.serial = cursor.Value();
    } else {
      cursor.Unknown();
    }
  }
  return options;
}

int RunSimulate(const SimulateOptions& options, std::ostream& out, std::ostream& err) {
  if (options.help) {
    out << kHelp;
    return kExitSuccess;
  }
  // Everything that can refuse to start is checked before the boot: a bad input runs nothing.
  std::optional<sim::Machine> machine;
  std::optional<sim::DriverModule> driver;
  BootReportContext context;
  try {
    sim::MachineDescription description =
        options.machine ? sim::ReadMachineDescriptionFile(*options.machine)
                        : sim::DefaultMachineDescription();
    context.machine_source =
        options.machine ? options.machine->string() : sim::kDefaultMachineSourceName;
    driver.emplace(options.driver.value_or(sim::DriverModule::DefaultPath()));
    context.driver_path = driver->Path().string();
    machine.emplace(std::move(description));
  } catch (const std::exception& error) {
    err << kCommand << ": " << error.what() << "\n";
    return kExitUsageOrSetupError;
  }

  sim::BootResult result;
  try {
    sim::BootOptions boot_options;
    boot_options.debug_level = options.debug_level;
    result = machine->BootDriver(*driver, boot_options);
  } catch (const sim::DriverModuleError& error) {
    err << kCommand << ": " << error.what() << "\n";
    return kExitUsageOrSetupError;
  }

  const ProcessorPage page = ReadProcessorPage(machine->Hii(), options.language);
  std::ostream& report = options.format == PageFormat::kText ? out : err;
  WriteBootReport(report, context, *machine, result);

  int status = (result.aborted || EFI_ERROR(result.status)) ? kExitDriverFailed : kExitSuccess;
  if (page.handle == nullptr) {
    report << "page: absent\n";
  } else if (!page.page) {
    report << "page: unreadable: " << page.error << "\n";
  } else if (!std::any_of(page.languages.begin(), page.languages.end(),
                          [&](const std::string& tag) {
                            return SameLanguage(tag, options.language);
                          })) {
    std::string available;
    for (const std::string& tag : page.languages) {
      available += (available.empty() ? "" : ", ") + tag;
    }
    err << kCommand << ": --lang " << options.language
        << ": the page has no strings in that language (it has " << available << ")\n";
    return kExitUsageOrSetupError;
  } else {
    const size_t statements = page.page->Statements().size();
    const size_t without_string = StatementsWithoutString(*page.page);
    report << "page: " << statements << " statements in " << page.page->language;
    if (without_string != 0) {
      report << "; " << without_string
             << " of them without a string (prompt 0): the driver could not create their text,"
                " e.g. because the package list ran out of string ids";
    }
    report << "\n";
    if (options.format == PageFormat::kText) {
      out << "\n";
    }
    WritePage(out, *page.page, options.format);
  }

  try {
    if (options.serial) {
      WriteFile(*options.serial, result.uart_output.data(), result.uart_output.size());
    }
    if (options.export_hii) {
      if (page.handle == nullptr) {
        err << kCommand << ": --export-hii: the driver registered no page, nothing to export\n";
        return kExitUsageOrSetupError;
      }
      const auto exported = machine->Hii().Export(page.handle);
      WriteFile(*options.export_hii, exported->data(), exported->size());
    }
  } catch (const std::exception& error) {
    err << kCommand << ": " << error.what() << "\n";
    return kExitUsageOrSetupError;
  }
  return status;
}

Subcommand SimulateSubcommand() {
  return MakeSubcommand("simulate", "boot the driver on a simulated machine and show what it did",
                        ParseSimulateOptions, RunSimulate);
}

}  // namespace zorvane::tool
