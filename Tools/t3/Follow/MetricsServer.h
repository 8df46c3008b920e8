#pragma once
/// @file MetricsServer.h
/// @brief `--metrics HOST:PORT`: the run's counters over HTTP, for a Prometheus server to scrape.

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace eyet3::tool {

/// Where to listen, from "HOST:PORT", "[IPV6]:PORT", ":PORT" or "PORT" (the host then the loopback address
/// 127.0.0.1); false with `error` set for anything else (a port beyond 65535, an empty host in brackets, ...).
/// Port 0 asks the system for a free one.
bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error);

/// Answers GET /metrics with the text `metrics` makes, on a thread of its own (two, for scrapes that overlap);
/// every other path is not found, every other method on it not allowed. Nothing else is offered.
class MetricsServer {
 public:
  /// Listens on `host`:`port`; null with `error` set when it cannot. `metrics` is called on the server's threads.
  static std::unique_ptr<MetricsServer> Start(const std::string& host, int port, std::function<std::string()> metrics,
                                              std::string& error);
  /// Stops listening and waits for the server's threads.
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  /// The port listened on (the one the system chose for port 0).
  int Port() const { return fPort; }

 private:
  MetricsServer() = default;

  std::unique_ptr<httplib::Server> fServer;
  std::thread fThread;
  int fPort = 0;
};

}  // namespace eyet3::tool
