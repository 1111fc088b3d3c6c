/*
 * Starts other programs in two ways. ChildProcess keeps a long-running program with pipes to its
 * input and output, and its owner polls, waits for or kills it; RunCommand runs a program to its
 * end and returns its collected output. Both take a pipe from MakePipe, build null-terminated
 * pointer arrays with ArgvPointers and reduce the wait status to one number with DecodeWaitStatus.
 * In ChildProcess the stored exit status also marks that the process has been reaped, after which
 * its pid must not be used again.
 */
#include "Tools/Ovmf/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace zorvane::ovmf {
namespace {

// The pointers borrow the strings' own storage, so the vector passed in must stay alive and
// unchanged while they are in use.
std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& argument : argv) {
    pointers.push_back(const_cast<char*>(argument.c_str()));
  }
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void Fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

void MakePipe(int fds[2]) {
  // Close-on-exec keeps the pipes' original descriptors out of the started program. If it
  // inherited the write end of its own input, it would never see end of file there.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    Fail("pipe", errno);
  }
}

// The program as execve needs it: a name without '/' is looked up in PATH.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    return name;
  }
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty PATH entry stands for the current folder.
    const std::string candidate = std::string(folder.empty() ? "." : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  throw std::runtime_error("cannot start " + name + ": not found in PATH");
}

int DecodeWaitStatus(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  // Follows the shell's convention for a process ended by a signal: SIGKILL, number 9, gives 137.
  return 128 + WTERMSIG(status);
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::filesystem::path& stderr_file) {
  // The lookup allocates memory and may throw, so it runs before the fork and before a pipe is
  // open.
  const std::string program = FindProgram(argv[0]);
  int input[2];
  int output[2];
  MakePipe(input);
  try {
    MakePipe(output);
  } catch (...) {
    close(input[0]);
    close(input[1]);
    throw;
  }
  std::vector<char*> pointers = ArgvPointers(argv);
  pointers[0] = const_cast<char*>(program.c_str());
  const pid_t parent = getpid();
  // fork rather than posix_spawn: the child asks to be killed when the harness dies, so that a
  // test killed by its time limit leaves no QEMU behind. Only async-signal-safe calls follow.
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died between fork and prctl, its death signal will not come; a changed parent
    // id reveals that case.
    if (getppid() != parent) {
      _exit(127);
    }
    const int error_fd = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // The copies made by dup2 do not carry close-on-exec, so they survive execve while the
    // originals close.
    if (dup2(input[0], STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 ||
        error_fd < 0 || dup2(error_fd, STDERR_FILENO) < 0) {
      _exit(127);
    }
    execve(pointers[0], pointers.data(), environ);
    _exit(127);
  }
  // Saved at once, because the close calls may overwrite errno.
  const int error = errno;
  close(input[0]);
  // While the parent held this write end, reading output_fd_ would never reach end of file.
  close(output[1]);
  if (pid_ < 0) {
    close(input[1]);
    close(output[0]);
    Fail("cannot start " + argv[0], error);
  }
  input_fd_ = input[1];
  output_fd_ = output[0];
  // A guest that stops reading must not stall the harness on a full pipe.
  fcntl(input_fd_, F_SETFL, fcntl(input_fd_, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
  Kill();
  CloseInput();
  if (output_fd_ >= 0) {
    close(output_fd_);
  }
}

std::optional<int> ChildProcess::Poll() {
  // waitpid hands out the status only once. Storing it lets later calls return it without waiting
  // on a pid the system may have given to another process.
  if (!exit_status_ && pid_ > 0) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exit_status_ = DecodeWaitStatus(status);
    }
  }
  return exit_status_;
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Poll comes first in the condition, so a zero timeout still checks once.
  while (!Poll() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return exit_status_;
}

void ChildProcess::Kill() {
  // Polling first keeps the real exit status of a process that has already ended, and avoids
  // signalling a reaped pid.
  if (pid_ > 0 && !Poll()) {
    kill(pid_, SIGKILL);
    int status = 0;
    if (waitpid(pid_, &status, 0) == pid_) {
      exit_status_ = DecodeWaitStatus(status);
    }
  }
}

void ChildProcess::CloseInput() {
  if (input_fd_ >= 0) {
    close(input_fd_);
    input_fd_ = -1;
  }
}

CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment_additions) {
  // The child's environment is this process's plus the additions; this process's own is left
  // as it is.
  std::vector<std::string> environment(environment_additions);
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.emplace_back(*entry);
  }
  std::vector<char*> environment_pointers = ArgvPointers(environment);
  int output[2];
  MakePipe(output);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
  std::vector<char*> pointers = ArgvPointers(argv);
  pid_t pid = -1;
  // posix_spawnp searches PATH itself and returns the error number instead of setting errno.
  const int error = posix_spawnp(&pid, pointers[0], &actions, nullptr, pointers.data(),
                                 environment_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // Must be closed before the loop below, or read would wait forever for an end of file.
  close(output[1]);
  if (error != 0) {
    close(output[0]);
    Fail("cannot start " + argv[0], error);
  }
  CommandResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(output[0], buffer, sizeof(buffer));
    if (count > 0) {
      result.output.append(buffer, static_cast<size_t>(count));
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  close(output[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = DecodeWaitStatus(status);
  return result;
}

}  // namespace zorvane::ovmf
