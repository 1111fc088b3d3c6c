/*
 * Talks to QEMU in JSON messages, one a line, over a unix stream socket. The constructor connects,
 * takes the greeting and sends qmp_capabilities, which QMP requires before other commands. Execute
 * then writes one request and reads messages until its answer comes. ReadMessage cuts them out of
 * buffer_, where bytes behind a newline wait for the next call. Nothing locks the socket or the
 * buffer, so calls must not overlap.
 */
#include "Tools/Ovmf/QmpClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace zorvane::ovmf {

QmpClient::QmpClient(const std::filesystem::path& socket_path, std::chrono::milliseconds timeout,
                     const std::function<bool()>& peer_alive)
    : timeout_(timeout) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  // The comparison keeps one byte for the terminating zero that the memcpy copies along.
  if (path.size() >= sizeof(address.sun_path)) {
    throw std::runtime_error("QMP socket path too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Each attempt takes a new socket, since POSIX leaves a socket's state unspecified after a
    // failed connect.
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
      throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      break;
    }
    close(fd_);
    fd_ = -1;
    // Asked before the deadline, so that a QEMU that has ended is reported as such and not as a
    // timeout.
    if (!peer_alive()) {
      throw std::runtime_error("QEMU ended before it opened its QMP socket");
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      throw std::runtime_error("QEMU did not open its QMP socket " + path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  try {
    const nlohmann::json greeting = ReadMessage();
    if (!greeting.contains("QMP")) {
      throw std::runtime_error("unexpected QMP greeting: " + greeting.dump());
    }
    Execute("qmp_capabilities");
  } catch (...) {
    // The destructor does not run for an object whose constructor throws.
    close(fd_);
    fd_ = -1;
    throw;
  }
}

QmpClient::~QmpClient() {
  if (fd_ >= 0) {
    close(fd_);
  }
}

nlohmann::json QmpClient::ReadMessage() {
  // One deadline for the whole message: bytes that trickle in do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout_;
  for (;;) {
    // The buffer is searched before waiting, because one read may have brought two messages and
    // the socket may then stay silent.
    const size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      const std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
      if (message.is_discarded()) {
        throw std::runtime_error("QEMU sent a QMP message that is not JSON: " + line.substr(0, 80));
      }
      return message;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd_, POLLIN, 0};
    // The cast drops fractions, so less than 1 ms left counts as expired. A negative timeout would
    // make poll wait without end.
    if (left.count() <= 0) {
      throw std::runtime_error("QEMU did not answer on QMP");
    }
    const int ready = poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      throw std::runtime_error("QEMU did not answer on QMP");
    }
    char chunk[4096];
    const ssize_t count = read(fd_, chunk, sizeof(chunk));
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (count <= 0) {
      throw std::runtime_error("QEMU closed its QMP connection");
    }
    buffer_.append(chunk, static_cast<size_t>(count));
  }
}

nlohmann::json QmpClient::Execute(const std::string& command, const nlohmann::json& arguments) {
  nlohmann::json request = {{"execute", command}};
  // Null arguments leave the key out of the request altogether.
  if (!arguments.is_null()) {
    request["arguments"] = arguments;
  }
  const std::string text = request.dump() + "\n";
  if (write(fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    throw std::runtime_error("cannot send the QMP command " + command);
  }
  // Requests carry no id, so the first return or error is taken as the answer. Each event skipped
  // gives the next message a full timeout again.
  for (;;) {
    nlohmann::json reply = ReadMessage();
    if (reply.contains("return")) {
      return reply["return"];
    }
    if (reply.contains("error")) {
      throw std::runtime_error("QMP " + command + ": " + reply["error"].value("desc", reply.dump()));
    }
    // Asynchronous events ("event") are not answers; skip them.
  }
}

}  // namespace zorvane::ovmf
