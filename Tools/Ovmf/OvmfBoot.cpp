/*
 * Prepares, starts and drives one firmware boot in a QEMU child process. The constructor checks
 * the inputs, makes the work folder, builds the volume with mtools, writes the flash and variable
 * store files, starts QEMU and connects to its QMP socket, in that order. Afterwards nothing reads
 * the console in the background: the waiting methods all go through Pump, which hands each chunk
 * to the raw bytes, the screen and the transcript. Every wait is bounded both by its own timeout
 * and by the boot's deadline_. The quiet waits depend on last_output_, which Pump and SendKeys
 * move forward.
 */
#include "Tools/Ovmf/OvmfBoot.h"

#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "Tools/Files/ToolFiles.h"
#include "Tools/Ovmf/ChildProcess.h"
#include "Tools/Ovmf/DispatchFlash.h"
#include "Tools/Ovmf/QmpClient.h"


namespace zorvane::ovmf {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The firmware's text console on the serial port is 100 x 31 in OVMF's default mode; the screen
// is emulated at that size so that absolute cursor placement lands where the firmware meant.
constexpr int kConsoleRows = 31;
constexpr int kConsoleColumns = 100;
// QEMU takes a plain -m number as mebibytes, so the machine gets 256 MiB.
constexpr const char* kMemory = "256";
constexpr milliseconds kQmpConnectTimeout{30'000};
// A FAT12 volume in the 2.88 MB floppy format: the images take a few tens of kilobytes.
constexpr const char* kVolumeFormat = "2880";
// The PCI address is hexadecimal: slot 1e is 30, so function 3 of it is the device 0:30.3.
constexpr const char* kLlcRegisterDevice = "pci-testdev,addr=1e.3";
constexpr size_t kQemuLogTailLines = 6;
// How long a QEMU whose QMP connection failed may take to exit by itself before it is killed.
constexpr milliseconds kQemuExitGrace{1000};

// A variable that is set but empty counts as unset, so the fallback applies.
fs::path EnvironmentPath(const char* name, const fs::path& fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != 0 ? fs::path(value) : fallback;
}

// mtools refuses a volume image whose geometry it does not recognise unless told to skip the
// check; only its own environment is given the variable.
const std::vector<std::string> kMtoolsEnvironment = {"MTOOLS_SKIP_CHECK=1"};

// The tool's output goes into the exception, since nothing else would show why mtools refused.
// Argv must hold at least the program name.
void RunChecked(const std::vector<std::string>& argv) {
  const CommandResult result = RunCommand(argv, kMtoolsEnvironment);
  if (result.exit_status != 0) {
    throw std::runtime_error(argv[0] + " failed (" + std::to_string(result.exit_status) +
                             "): " + result.output);
  }
}

void RequireFile(const fs::path& file, const std::string& what) {
  if (!fs::is_regular_file(file)) {
    throw std::runtime_error(what + " not found: " + file.string());
  }
}

}  // namespace

OvmfFirmwareFiles FindOvmfFirmware() {
  OvmfFirmwareFiles files{
      EnvironmentPath("ZORVANE_OVMF_CODE", "/usr/share/OVMF/OVMF_CODE_4M.fd"),
      EnvironmentPath("ZORVANE_OVMF_VARS", "/usr/share/OVMF/OVMF_VARS_4M.fd")};
  RequireFile(files.code, "OVMF firmware code (Debian package ovmf)");
  RequireFile(files.vars, "OVMF variable store (Debian package ovmf)");
  return files;
}

fs::path ProfileDriverImage(const std::string& profile) {
  // The name becomes one component of a path, so a name like "../x" is refused for its dots and
  // slash. "test-suite" passes the character check but is the folder of the loader and the
  // checkers, not a profile, and is refused by name.
  const bool plain = !profile.empty() && profile != "test-suite" &&
                     profile.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                               "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
                         std::string::npos;
  if (!plain) {
    throw std::runtime_error("'" + profile + "' is not a profile name");
  }
  return tool::ToolFilesRoot() / "Firmware" / profile / "Zorvane.efi";
}

BootImages DefaultBootImages() {
  const fs::path firmware = tool::ToolFilesRoot() / "Firmware";
  return BootImages{ProfileDriverImage(kDefaultOvmfProfile), firmware / "test-suite" / "BOOTX64.EFI",
                    firmware / "test-suite" / "PageCheck.efi",
                    firmware / "test-suite" / "HobRecords.efi"};
}

// All input files are checked before the work folder is made, so a missing image fails early and
// leaves nothing on disk.
OvmfBoot::OvmfBoot(BootOptions options)
    : options_(std::move(options)), screen_(kConsoleRows, kConsoleColumns) {
  // Only the files this kind of boot copies are required: with the page checker as boot
  // application, the driver is not put on the volume.
  if (options_.volume_boot != VolumeBoot::kPageChecker) {
    RequireFile(options_.images.driver, "driver image");
  }
  if (options_.volume_boot == VolumeBoot::kLoader) {
    RequireFile(options_.images.loader, "loader image");
  }
  // Needed in all three kinds of boot, either as the boot application or as PageCheck.efi.
  RequireFile(options_.images.page_check, "page checker image");
  if (!options_.firmware_code.empty()) {
    RequireFile(options_.firmware_code, "firmware flash image");
  }
  for (const auto& [name, source] : options_.extra_files) {
    RequireFile(source, "volume file " + name);
  }
  for (const fs::path& file : options_.dispatched_files) {
    RequireFile(file, "firmware file");
  }
  if (options_.platform_records) {
    RequireFile(options_.images.hob_records, "platform-record driver image");
  }
  const OvmfFirmwareFiles firmware = FindOvmfFirmware();
  if (options_.work_dir.empty()) {
    std::string pattern = (fs::temp_directory_path() / "zorvane-ovmf-XXXXXX").string();
    // mkdtemp replaces the X's in the string itself, so afterwards pattern holds the real folder
    // name.
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot create a temporary folder: " + pattern);
    }
    work_.path = pattern;
    work_.owned = true;
  } else {
    // The caller's folder is not marked as owned and so is never removed here. It may hold files
    // of an earlier boot, which is why the volume is deleted first and the variable store
    // overwritten.
    work_.path = options_.work_dir;
    fs::create_directories(work_.path);
  }
  BuildVolume();
  if (!options_.dispatched_files.empty()) {
    // The source image is chosen here and not by FlashCode, which with dispatched files names the
    // result, flash-code.fd.
    const fs::path code =
        options_.firmware_code.empty() ? firmware.code : options_.firmware_code;
    BuildDispatchFlash(code, options_.dispatched_files, FlashCode(firmware));
  }
  // The firmware writes its variables, so each boot gets its own copy of the template. The copy
  // takes over the template's permissions, and the owner's write permission is added because QEMU
  // opens this flash unit for writing.
  fs::copy_file(firmware.vars, work_.path / "vars.fd", fs::copy_options::overwrite_existing);
  fs::permissions(work_.path / "vars.fd", fs::perms::owner_read | fs::perms::owner_write,
                  fs::perm_options::add);

  // The time limit starts here, so building the volume and the flash does not use it up.
  // last_output_ starts at the same moment, giving the quiet waits a base before the first byte
  // arrives.
  started_ = Clock::now();
  deadline_ = started_ + options_.time_limit;
  last_output_ = started_;
  qemu_ = std::make_unique<ChildProcess>(QemuCommand(firmware), work_.path / "qemu.log");
  try {
    qmp_ = std::make_unique<QmpClient>(work_.path / "qmp.sock", kQmpConnectTimeout,
                                       [this] { return !qemu_->Poll().has_value(); });
  } catch (const std::exception& error) {
    // QEMU that refuses its command line may open the socket first and close it as it exits.
    const bool ended = qemu_->WaitFor(kQemuExitGrace).has_value();
    // Killed only after the grace period, so that "ended" means an exit of QEMU's own. In that
    // case the message says so instead of giving the socket error, which would only be a
    // consequence.
    qemu_->Kill();
    throw QemuFailure((ended ? std::string("QEMU ended as it started") : std::string(error.what())) +
                      QemuEndText());
  }
}

OvmfBoot::~OvmfBoot() {
  // The client goes before the process it talks to. The work folder is a member and is destroyed
  // after this body, so it is removed only once QEMU's handle is gone.
  qmp_.reset();
  qemu_.reset();  // ends QEMU by its process id if it still runs
}

OvmfBoot::WorkFolder::~WorkFolder() {
  if (owned && !keep && !path.empty()) {
    // A destructor must not throw, so a failed removal is ignored and the folder stays.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
}

std::optional<int> OvmfBoot::QemuExitStatus() { return qemu_->Poll(); }

namespace {

// A file that cannot be opened gives an empty string, which NicenessFromProcStat turns into
// nothing. That covers a process or thread that has ended meanwhile.
std::string FileText(const fs::path& path) {
  std::ifstream file(path);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<int> OvmfBoot::QemuNiceness() const {
  return NicenessFromProcStat(FileText("/proc/" + std::to_string(qemu_->pid()) + "/stat"));
}

std::optional<int> OvmfBoot::SetProcessorsNiceness(int niceness) {
  // QEMU names its threads (-name debug-threads=on); a virtual processor's under TCG is
  // "CPU <n>/TCG".
  std::optional<int> highest;
  std::error_code error;
  const fs::path tasks = "/proc/" + std::to_string(qemu_->pid()) + "/task";
  // With the error code, a task folder that cannot be opened gives an empty loop, and so no
  // result, instead of an exception.
  for (const auto& task : fs::directory_iterator(tasks, error)) {
    const std::string name = FileText(task.path() / "comm");
    // The kernel ends the comm text with a newline, so the suffix includes it: "CPU 0/TCG\n"
    // matches, QEMU's other threads do not.
    if (!name.starts_with("CPU ") || !name.ends_with("/TCG\n")) {
      continue;
    }
    // The folder's name is the thread id. On Linux setpriority acts on that single thread when
    // given one.
    const auto thread = static_cast<id_t>(std::stoul(task.path().filename().string()));
    (void)setpriority(PRIO_PROCESS, thread, niceness);
    // The value is read back because setpriority's result is ignored. The highest is the least
    // favoured thread: with threads at -5 and 0 the answer is 0, which shows that not all of them
    // were raised.
    const std::optional<int> now = NicenessFromProcStat(FileText(task.path() / "stat"));
    if (now && (!highest || *now > *highest)) {
      highest = now;
    }
  }
  return highest;
}

std::string OvmfBoot::QemuLogTail() const {
  std::ifstream log(work_.path / "qemu.log");
  std::deque<std::string> tail;
  for (std::string line; std::getline(log, line);) {
    tail.push_back(line);
    // Drops the oldest line once there are seven, so a log of eight lines gives lines three to
    // eight.
    if (tail.size() > kQemuLogTailLines) {
      tail.pop_front();
    }
  }
  std::string text;
  for (const std::string& line : tail) {
    text += (text.empty() ? "" : "; ") + line;
  }
  return text;
}

std::string OvmfBoot::QemuEndText() {
  std::string text;
  // While QEMU still runs there is no status, and the text holds only the log part.
  if (const std::optional<int> status = qemu_->Poll()) {
    text += " (QEMU exit status " + std::to_string(*status) + ")";
  }
  const std::string tail = QemuLogTail();
  return text + (tail.empty() ? "; QEMU wrote nothing to its log" : "; QEMU said: " + tail);
}

void OvmfBoot::BuildVolume() {
  const std::string volume = (work_.path / "volume.img").string();
  // Removing a file that does not exist is no error; a leftover volume must go so that mformat
  // starts from a new image.
  fs::remove(volume);
  RunChecked({"mformat", "-i", volume, "-C", "-f", kVolumeFormat, "::"});
  switch (options_.volume_boot) {
    case VolumeBoot::kLoader:
      // mcopy does not create folders, so both levels are made first, the outer one before the
      // inner.
      RunChecked({"mmd", "-i", volume, "::/EFI", "::/EFI/BOOT"});
      RunChecked(
          {"mcopy", "-i", volume, options_.images.loader.string(), "::/EFI/BOOT/BOOTX64.EFI"});
      break;
    case VolumeBoot::kPageChecker:
      RunChecked({"mmd", "-i", volume, "::/EFI", "::/EFI/BOOT"});
      RunChecked(
          {"mcopy", "-i", volume, options_.images.page_check.string(), "::/EFI/BOOT/BOOTX64.EFI"});
      break;
    case VolumeBoot::kShell: {
      const fs::path script = work_.path / "startup.nsh";
      // The stream is a temporary, closed at the end of this statement, so the script is complete
      // on disk before mcopy reads it.
      std::ofstream(script, std::ios::binary) << options_.startup_script;
      RunChecked({"mcopy", "-i", volume, script.string(), "::/startup.nsh"});
      break;
    }
  }
  if (options_.volume_boot != VolumeBoot::kPageChecker) {
    RunChecked({"mcopy", "-i", volume, options_.images.driver.string(), "::/Zorvane.efi"});
    RunChecked({"mcopy", "-i", volume, options_.images.page_check.string(), "::/PageCheck.efi"});
  }
  for (const auto& [name, source] : options_.extra_files) {
    RunChecked({"mcopy", "-i", volume, source.string(), "::/" + name});
  }
  if (options_.platform_records) {
    RunChecked({"mcopy", "-i", volume, options_.images.hob_records.string(), "::/HobRecords.efi"});
  }
}

std::vector<std::string> OvmfBoot::QemuCommand(const OvmfFirmwareFiles& firmware) const {
  std::vector<std::string> command;
  if (options_.niceness != 0) {
    // nice replaces itself with QEMU, so the process id stays that of QEMU.
    command = {"nice", "-n", std::to_string(options_.niceness)};
  }
  // The serial console is QEMU's standard input and output, the two descriptors SendKeys and Pump
  // use; signal=off lets a control-C byte through to the firmware instead of ending QEMU. wait=off
  // lets the machine start before the QMP client connects. The code flash is read-only, while the
  // variable store is this boot's own writable copy.
  command.insert(command.end(), {
      "qemu-system-x86_64",
      "-machine", "q35,accel=tcg",
      "-m", kMemory,
      "-smp", std::to_string(options_.processors),
      "-cpu", options_.cpu,
      "-net", "none",
      "-display", "none",
      "-monitor", "none",
      // A reset (a firmware crash) ends QEMU instead of booting again.
      "-no-reboot",
      "-drive", "if=pflash,format=raw,unit=0,readonly=on,file=" + FlashCode(firmware).string(),
      "-drive", "if=pflash,format=raw,unit=1,file=" + (work_.path / "vars.fd").string(),
      "-drive", "file=" + (work_.path / "volume.img").string() + ",format=raw,if=none,id=volume",
      "-device", "virtio-blk-pci,drive=volume,bootindex=0",
      "-chardev", "stdio,id=console,signal=off,logfile=" + (work_.path / "console.log").string(),
      "-serial", "chardev:console",
      "-qmp", "unix:" + (work_.path / "qmp.sock").string() + ",server=on,wait=off",
      // Threads by name, so that a virtual processor's thread can be found.
      "-name", "zorvane,debug-threads=on",
  });
  if (options_.llc_register_device) {
    command.insert(command.end(), {"-device", kLlcRegisterDevice});
  }
  return command;
}

// The constructor uses this path as the output of BuildDispatchFlash and QemuCommand as the flash
// to boot, so both must get the same answer. Dispatched files take precedence, then the caller's
// image, then the installed firmware.
fs::path OvmfBoot::FlashCode(const OvmfFirmwareFiles& firmware) const {
  if (!options_.dispatched_files.empty()) {
    return work_.path / "flash-code.fd";
  }
  return options_.firmware_code.empty() ? firmware.code : options_.firmware_code;
}

// True means that Done held or that time ran out, so callers must look at their condition again.
// Done is tested before the clock, so a condition that already holds succeeds even after the
// deadline.
bool OvmfBoot::Pump(Clock::time_point deadline, const std::function<bool()>& done) {
  deadline = std::min(deadline, deadline_);
  while (!done()) {
    const auto now = Clock::now();
    if (now >= deadline) {
      return true;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - now);
    pollfd waiting{qemu_->OutputFd(), POLLIN, 0};
    // Sleeps at most 100 ms at a time, even with 5000 ms left, because conditions such as quiet or
    // QEMU's exit can become true without any console byte.
    const int ready = poll(&waiting, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) {
      throw std::runtime_error("poll on the QEMU console failed");
    }
    // Timeouts and interrupted polls both come here. QEMU's end is checked only when nothing is
    // readable, so output still in the pipe is read first.
    if (ready <= 0) {
      if (qemu_->Poll()) {
        return false;
      }
      continue;
    }
    char chunk[4096];
    const ssize_t count = read(qemu_->OutputFd(), chunk, sizeof(chunk));
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;  // interrupted by a signal: QEMU is still there
    }
    // The console was closed. Waiting up to a second for the exit lets QemuEndText report a status
    // afterwards.
    if (count <= 0) {
      static_cast<void>(qemu_->WaitFor(milliseconds(1000)));
      return false;
    }
    const std::string_view bytes(chunk, static_cast<size_t>(count));
    last_output_ = Clock::now();
    console_bytes_.append(bytes);
    screen_.Feed(bytes);
    const size_t lines_before = transcript_.Lines().size();
    transcript_.Feed(bytes);
    if (options_.progress) {
      // Reports only what this chunk added: with 10 lines before and 12 after, those at index 10
      // and 11.
      for (size_t index = lines_before; index < transcript_.Lines().size(); ++index) {
        options_.progress(transcript_.Lines()[index]);
      }
    }
  }
  return true;
}

std::optional<size_t> OvmfBoot::WaitForLine(std::string_view prefix, milliseconds timeout,
                                            size_t from) {
  std::ptrdiff_t found = -1;
  // Lines already in the transcript count too, so a caller looking for a second occurrence passes
  // the previous index plus one. Pump's result is not needed, as found stays -1 unless a line
  // matched.
  Pump(Clock::now() + timeout, [&] {
    found = transcript_.Find(prefix, from);
    return found >= 0;
  });
  if (found < 0) {
    return std::nullopt;
  }
  return static_cast<size_t>(found);
}

bool OvmfBoot::WaitForScreen(std::string_view text, milliseconds timeout) {
  return WaitForScreenState([&](const TerminalScreen& screen) { return screen.Contains(text); },
                            timeout);
}

bool OvmfBoot::WaitForScreenState(const std::function<bool(const TerminalScreen&)>& holds,
                                  milliseconds timeout) {
  Pump(Clock::now() + timeout, [&] { return holds(screen_); });
  return holds(screen_);
}

void OvmfBoot::WaitForQuiet(milliseconds quiet, milliseconds timeout) {
  // Silence before the call counts: if the last byte was read 600 ms ago, a quiet of 500 ms holds
  // at once.
  Pump(Clock::now() + timeout, [&] { return Clock::now() - last_output_ >= quiet; });
}

// A partial write is an error as well, since the rest of an escape sequence would be missing.
void OvmfBoot::SendKeys(std::string_view keys) {
  // One write: an escape sequence (an arrow key) must reach the terminal driver in one piece.
  if (qemu_->InputFd() < 0 ||
      write(qemu_->InputFd(), keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
    throw std::runtime_error("cannot send keys to the QEMU console");
  }
  // Quiet is measured from the keys on: the firmware's answer comes after them.
  last_output_ = Clock::now();
}

bool OvmfBoot::SendKeysAndWaitForRedraw(std::string_view keys, milliseconds quiet,
                                        milliseconds timeout) {
  const std::vector<std::string> before = screen_.RowTexts();
  SendKeys(keys);
  const auto deadline = Clock::now() + timeout;
  // Both waits share one deadline, so Timeout bounds their sum. Only the rows' text is compared: a
  // redraw that leaves it the same does not count as a change.
  Pump(deadline, [&] { return screen_.RowTexts() != before; });
  const bool changed = screen_.RowTexts() != before;
  Pump(deadline, [&] { return Clock::now() - last_output_ >= quiet; });
  return changed;
}

// QEMU opens the file, not this process, so the path is made absolute.
void OvmfBoot::Screenshot(const fs::path& png) {
  // Debian's QEMU is built with libpng and writes the PNG itself.
  qmp_->Execute("screendump", {{"filename", fs::absolute(png).string()}, {"format", "png"}});
}

bool OvmfBoot::WaitForExit(milliseconds timeout) {
  // Waiting through Pump keeps the console drained, so QEMU cannot block on a full pipe and its
  // last output is still recorded.
  Pump(Clock::now() + timeout, [&] { return qemu_->Poll().has_value(); });
  return qemu_->Poll().has_value() || qemu_->WaitFor(milliseconds(0)).has_value();
}

std::optional<std::string> OvmfBoot::ReadVolumeFile(const std::string& name) const {
  // The prefix keeps the copy apart from the boot's own files: "console.log" is copied to
  // "volume-console.log". An older copy is removed so that it cannot pass for the result of a
  // failed mcopy.
  const fs::path copy = work_.path / ("volume-" + name);
  fs::remove(copy);
  const CommandResult result = RunCommand(
      {"mcopy", "-n", "-i", (work_.path / "volume.img").string(), "::/" + name, copy.string()},
      kMtoolsEnvironment);
  if (result.exit_status != 0 || !fs::is_regular_file(copy)) {
    return std::nullopt;
  }
  std::ifstream file(copy, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::chrono::milliseconds OvmfBoot::Elapsed() const {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - started_);
}

std::optional<int> NicenessFromProcStat(const std::string& stat) {
  // "pid (comm) state ...": the niceness is field 19 of proc(5), the 17th after the comm's
  // closing parenthesis (the last one: the comm may hold parentheses and spaces itself).
  const size_t comm_end = stat.rfind(')');
  if (comm_end == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(stat.substr(comm_end + 1));
  std::string field;
  // The state after the parenthesis is field 3, so skipping 16 fields passes 3 to 18 and leaves
  // the stream at 19. If the text ends early, the next read fails and the result is nothing.
  for (int index = 0; index < 16 && fields >> field; ++index) {
  }
  int niceness = 0;
  if (!(fields >> niceness)) {
    return std::nullopt;
  }
  return niceness;
}

}  // namespace zorvane::ovmf
