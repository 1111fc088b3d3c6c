// One boot of QEMU's q35 machine (TCG, no network) with Debian's OVMF and a FAT test volume:
// the loader at \EFI\BOOT\BOOTX64.EFI starts the driver and the page checker (or, by the
// options, the page checker is the boot application, or the firmware's UEFI shell runs a
// script from the volume). The session
// reads the serial console into a terminal screen and a transcript, sends keys, takes QEMU's
// own screen dumps, and always ends its QEMU by the process id it started.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Tools/Ovmf/ConsoleTranscript.h"
#include "Tools/Ovmf/TerminalScreen.h"

namespace zorvane::ovmf {

class ChildProcess;
class QmpClient;

// QEMU ended before the boot was done, or never answered: what it said, with its exit status
// and the last lines of its own log in the message.
class QemuFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OvmfFirmwareFiles {
  std::filesystem::path code;  // read-only flash
  std::filesystem::path vars;  // variable store template, copied for every boot
};

// Debian's OVMF (package ovmf), or the files named by ZORVANE_OVMF_CODE / ZORVANE_OVMF_VARS.
// Throws std::runtime_error naming what is missing.
[[nodiscard]] OvmfFirmwareFiles FindOvmfFirmware();

// The images a boot puts on its volume; the defaults are the build's own.
struct BootImages {
  std::filesystem::path driver;      // \Zorvane.efi
  std::filesystem::path loader;      // \EFI\BOOT\BOOTX64.EFI
  std::filesystem::path page_check;  // \PageCheck.efi
  std::filesystem::path hob_records;  // \HobRecords.efi when platform records are wanted
};
[[nodiscard]] BootImages DefaultBootImages();

// The profile whose image a boot takes unless told otherwise: QEMU's q35 machine.
inline constexpr const char* kDefaultOvmfProfile = "qemu-q35";
// The build's image of a profile: Firmware/<profile>/Zorvane.efi. Throws std::runtime_error for
// a name that is not a plain profile name; the file need not exist.
[[nodiscard]] std::filesystem::path ProfileDriverImage(const std::string& profile);

// What the boot volume starts.
enum class VolumeBoot {
  kLoader,       // the loader (\EFI\BOOT\BOOTX64.EFI) starts the driver, then the page checker
  kPageChecker,  // the page checker is the boot application; the firmware itself holds the
                 // driver (BootOptions::firmware_code)
  kShell,        // no boot application: the boot manager moves on to the firmware's UEFI shell,
                 // which runs \startup.nsh; the driver and the checker are on the volume
};

struct BootOptions {
  unsigned processors = 4;
  // QEMU -cpu value: model and properties. An Intel model, so that MSR 0x8B carries the
  // microcode revision in its high half.
  std::string cpu = "Skylake-Server";
  BootImages images = DefaultBootImages();
  // Boot the platform-record driver before Zorvane (HobRecords.efi on the volume).
  bool platform_records = false;
  // Put a device at 0:30.3 so that the LLC register the platform record points at exists.
  bool llc_register_device = false;
  VolumeBoot volume_boot = VolumeBoot::kLoader;
  // More files for the volume's root folder, by the name they get there.
  std::map<std::string, std::filesystem::path> extra_files;
  // With VolumeBoot::kShell: the script the shell runs, written as \startup.nsh.
  std::string startup_script;
  // The flash image to boot instead of Debian's OVMF code.
  std::filesystem::path firmware_code;
  // Firmware files (FFS) put, in this order, into the DXE volume of a copy of the flash image
  // (Tools/Ovmf/DispatchFlash.h), which the boot then runs: its DXE dispatcher starts them.
  std::vector<std::filesystem::path> dispatched_files;
  // Folder for the volume, variable store, sockets and logs; a fresh temporary one if empty.
  // A temporary folder is removed at the end, also when the constructor fails, unless
  // KeepWorkDir was called.
  std::filesystem::path work_dir;
  std::chrono::seconds time_limit{240};  // the whole boot, after which QEMU is ended
  // The scheduling niceness QEMU is started at (nice(1)); below 0 it is favoured over the
  // host's other work, which needs the privilege to raise a priority: without it QEMU runs at
  // this process's own (QemuNiceness tells).
  int niceness = 0;
  std::function<void(std::string_view)> progress;  // firmware progress, for a terminal
};

class OvmfBoot {
 public:
  explicit OvmfBoot(BootOptions options);
  ~OvmfBoot();
  OvmfBoot(const OvmfBoot&) = delete;
  OvmfBoot& operator=(const OvmfBoot&) = delete;

  // Waits until a transcript line starting with Prefix appears (at or after line From);
  // returns its index, or nothing at the time limit or when QEMU ended.
  std::optional<size_t> WaitForLine(std::string_view prefix, std::chrono::milliseconds timeout,
                                    size_t from = 0);
  // Waits until the screen shows Text.
  bool WaitForScreen(std::string_view text, std::chrono::milliseconds timeout);
  // Waits until Holds is true of the screen; returns its last answer.
  bool WaitForScreenState(const std::function<bool(const TerminalScreen&)>& holds,
                          std::chrono::milliseconds timeout);
  // Sends Keys and waits until the screen differs from what it showed before them, then until
  // it has been quiet for Quiet: the firmware has taken the keys and finished drawing.
  bool SendKeysAndWaitForRedraw(std::string_view keys, std::chrono::milliseconds quiet,
                                std::chrono::milliseconds timeout);
  // Waits until the screen has been quiet (no console bytes) for Quiet.
  void WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  void SendKeys(std::string_view keys);
  // QEMU's own dump of the display, as PNG.
  void Screenshot(const std::filesystem::path& png);
  // Waits for QEMU to end by itself; true when it did within Timeout.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // The bytes of a file in the volume's root folder (what the firmware wrote there); nothing
  // when it is not there. Read it after QEMU has ended.
  [[nodiscard]] std::optional<std::string> ReadVolumeFile(const std::string& name) const;

  [[nodiscard]] const ConsoleTranscript& Transcript() const { return transcript_; }
  [[nodiscard]] const TerminalScreen& Screen() const { return screen_; }
  [[nodiscard]] const std::string& ConsoleBytes() const { return console_bytes_; }
  [[nodiscard]] const std::filesystem::path& WorkDir() const { return work_.path; }
  [[nodiscard]] std::chrono::milliseconds Elapsed() const;
  // Keeps the work folder after the boot (for a failed test to show its logs).
  void KeepWorkDir() { work_.keep = true; }
  // The niceness QEMU's main thread runs at, while it runs; nothing when it cannot be read.
  [[nodiscard]] std::optional<int> QemuNiceness() const;
  // Sets the niceness of every thread that runs a virtual processor ("CPU <n>/TCG") and gives
  // the highest niceness one of them then runs at; nothing when there is no such thread or
  // none can be read. Raising a priority needs the privilege to; without it a thread keeps its
  // own.
  std::optional<int> SetProcessorsNiceness(int niceness);
  // QEMU's exit status once it has ended, else nothing.
  [[nodiscard]] std::optional<int> QemuExitStatus();
  // The last lines QEMU wrote to its standard error (qemu.log), joined by "; ".
  [[nodiscard]] std::string QemuLogTail() const;
  // How QEMU ended, to follow a failure message: " (QEMU exit status N); QEMU said: ...".
  [[nodiscard]] std::string QemuEndText();

 private:
  // Reads what the console has until Deadline or until Done() holds; false if QEMU ended.
  bool Pump(std::chrono::steady_clock::time_point deadline, const std::function<bool()>& done);
  void BuildVolume();
  [[nodiscard]] std::vector<std::string> QemuCommand(const OvmfFirmwareFiles& firmware) const;
  [[nodiscard]] std::filesystem::path FlashCode(const OvmfFirmwareFiles& firmware) const;

  // Removes a temporary folder when the boot ends, or when the constructor throws after the
  // folder was made (members are destroyed then, the destructor does not run).
  struct WorkFolder {
    std::filesystem::path path;
    bool owned = false;
    bool keep = false;
    WorkFolder() = default;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();
  };

  BootOptions options_;
  WorkFolder work_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point deadline_;
  std::chrono::steady_clock::time_point last_output_;
  TerminalScreen screen_;
  ConsoleTranscript transcript_;
  std::string console_bytes_;
  std::unique_ptr<ChildProcess> qemu_;
  std::unique_ptr<QmpClient> qmp_;
};

// The niceness in the text of a /proc/PID/stat file; nothing when the text holds none.
[[nodiscard]] std::optional<int> NicenessFromProcStat(const std::string& stat);

}  // namespace zorvane::ovmf
