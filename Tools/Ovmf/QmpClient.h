// A client of QEMU's machine protocol (QMP) on a unix socket: the harness asks QEMU itself for
// screen dumps instead of reading the guest's frame buffer.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace zorvane::ovmf {

class QmpClient {
 public:
  // Connects (retrying until Timeout while QEMU creates the socket, and giving up as soon as
  // Peer_alive says QEMU has ended) and leaves the greeting and capability negotiation behind.
  // Throws std::runtime_error on failure; the socket is closed then.
  QmpClient(const std::filesystem::path& socket_path, std::chrono::milliseconds timeout,
            const std::function<bool()>& peer_alive);
  ~QmpClient();
  QmpClient(const QmpClient&) = delete;
  QmpClient& operator=(const QmpClient&) = delete;

  // Runs one command and returns its "return" value; a QMP error becomes std::runtime_error
  // with QEMU's description.
  nlohmann::json Execute(const std::string& command, const nlohmann::json& arguments = nullptr);

 private:
  nlohmann::json ReadMessage();

  int fd_ = -1;
  std::string buffer_;
  std::chrono::milliseconds timeout_;
};

}  // namespace zorvane::ovmf
