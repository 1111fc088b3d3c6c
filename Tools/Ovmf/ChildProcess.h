// A child process with pipes to its standard input and output, ended by its own process id.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvane::ovmf {

class ChildProcess {
 public:
  // Starts argv[0] (looked up in PATH) with stdin and stdout on pipes and stderr appended to
  // stderr_file. Throws std::runtime_error when it cannot be started.
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& stderr_file);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  [[nodiscard]] pid_t pid() const { return pid_; }
  [[nodiscard]] int InputFd() const { return input_fd_; }
  [[nodiscard]] int OutputFd() const { return output_fd_; }

  // The exit status once the process has ended (without waiting), else nothing.
  [[nodiscard]] std::optional<int> Poll();
  // Waits up to timeout for the process to end by itself.
  [[nodiscard]] std::optional<int> WaitFor(std::chrono::milliseconds timeout);
  // Ends the process (SIGKILL to its own pid) and reaps it.
  void Kill();
  void CloseInput();

 private:
  pid_t pid_ = -1;
  int input_fd_ = -1;
  int output_fd_ = -1;
  std::optional<int> exit_status_;
};

struct CommandResult {
  int exit_status = -1;
  std::string output;  // stdout and stderr together
};

// Runs a short command to its end and collects what it printed; Environment_additions
// ("NAME=value") come before this process's own variables, so they take precedence. Throws
// std::runtime_error when it cannot be started.
[[nodiscard]] CommandResult RunCommand(const std::vector<std::string>& argv,
                                       const std::vector<std::string>& environment_additions = {});

}  // namespace zorvane::ovmf
