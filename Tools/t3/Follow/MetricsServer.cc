/*
 * Splits a listen address into host and port, and runs an HTTP server that answers with the text
 * of a callback. Start binds the port in the caller's thread, so a failure comes back as null with
 * a message; a second thread then accepts connections. A request passes the pre-routing check
 * before the route runs the callback on a pool thread, so the callback must bear two calls at
 * once.
 */
#include "t3/Follow/MetricsServer.h"

#include <httplib.h>

#include <chrono>
#include <utility>

namespace eyet3::tool {

namespace {

/// The exposition format's content type, version 0.0.4.
constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
/// Threads answering requests: a scrape takes a moment, and two may overlap.
constexpr std::size_t kServerThreads = 2;

}  // namespace

// `host` is overwritten even when the parse fails, `port` only on success.
bool ParseListenAddress(const std::string& text, std::string& host, int& port, std::string& error) {
  std::string portText = text;
  host = "127.0.0.1";
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find(']');
    // "[]" is refused here (close is 1). "[::1]:9100" has close 4: the host is "::1" and the port
    // text starts at 6.
    if (close == std::string::npos || close == 1 || close + 1 >= text.size() || text[close + 1] != ':') {
      error = "expected [ADDRESS]:PORT, got " + text;
      return false;
    }
    host = text.substr(1, close - 1);
    portText = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string::npos) {
    if (text.find(':') != colon) {
      error = "an IPv6 address goes in brackets: [ADDRESS]:PORT, got " + text;
      return false;
    }
    // ":9100" has its colon at 0 and keeps the loopback address.
    if (colon > 0) host = text.substr(0, colon);
    portText = text.substr(colon + 1);
  }
  // Five digits at most keep std::stoi within int, so it cannot throw: 99999 converts and then
  // fails the range check.
  const bool digits =
      !portText.empty() && portText.size() <= 5 && portText.find_first_not_of("0123456789") == std::string::npos;
  if (!digits || std::stoi(portText) > 65535) {
    error = "expected a port from 0 to 65535 in HOST:PORT, got " + text;
    return false;
  }
  port = std::stoi(portText);
  return true;
}

std::unique_ptr<MetricsServer> MetricsServer::Start(const std::string& host, int port,
                                                    std::function<std::string()> metrics, std::string& error) {
  std::unique_ptr<MetricsServer> server(new MetricsServer());
  server->fServer = std::make_unique<httplib::Server>();
  httplib::Server& http = *server->fServer;
  http.new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  // Decided before a body is read: only GET (and HEAD, its header) of /metrics is answered.
  http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    if (request.path != "/metrics") {
      response.status = 404;
    } else if (request.method != "GET" && request.method != "HEAD") {
      response.status = 405;
      response.set_header("Allow", "GET, HEAD");
    } else {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    // Tells the client not to reuse the connection, on which a refused request's body may still
    // lie unread.
    response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Get("/metrics", [metrics = std::move(metrics)](const httplib::Request&, httplib::Response& response) {
    response.set_content(metrics(), kMetricsType);
  });
  // A scraper that stops talking does not hold a thread for long.
  http.set_read_timeout(2, 0);
  http.set_keep_alive_timeout(2);
  server->fPort = port == 0 ? http.bind_to_any_port(host) : (http.bind_to_port(host, port) ? port : -1);
  if (server->fPort <= 0) {
    error = "cannot listen on " + host + " port " + std::to_string(port) +
            " (not an address of this machine, or the port is taken or not allowed)";
    return nullptr;
  }
  // The thread holds a reference to the server that fServer owns, so it must be joined before
  // fServer is destroyed.
  server->fThread = std::thread([&http] { http.listen_after_bind(); });
  // Stopped before it runs, the server would not see the stop.
  for (int i = 0; i < 1000 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return server;
}

MetricsServer::~MetricsServer() {
  if (!fServer) return;
  // Stopping makes listen_after_bind return; without it the join would wait forever.
  fServer->stop();
  if (fThread.joinable()) fThread.join();
}

}  // namespace eyet3::tool
