// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for network tests: it
// answers requests from a table of paths (a fixed reply, or a handler that
// sees the request with its body), counts hits, keeps every request head,
// and can hold a request open without answering (a stalled server). One
// thread, started by the constructor and stopped by the destructor. A
// channel factory can wrap each connection (TLS, see LoopbackTlsChannel.h).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// One accepted connection; the plain form reads and writes the socket.
class Channel {
 public:
  explicit Channel(int fd) : m_fd(fd) {}
  virtual ~Channel() { close(m_fd); }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  int fd() const { return m_fd; }
  virtual ssize_t receive(char* buffer, size_t size) { return read(m_fd, buffer, size); }
  virtual ssize_t transmit(const char* data, size_t size) {
    return send(m_fd, data, size, MSG_NOSIGNAL);
  }
  // Bytes already read from the socket but not yet handed out.
  virtual bool buffered() const { return false; }

 private:
  int m_fd;
};

// Wraps an accepted socket; null refuses the connection (e.g. a failed handshake).
using ChannelFactory = std::function<std::unique_ptr<Channel>(int fd)>;

class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    std::string head;  // request line and header lines, up to the blank line
    std::string body;  // Content-Length bytes after the head
  };

  struct Response {
    Response() = default;
    Response(int code, std::string content, std::string headers = {}, bool noLength = false)
        : status(code),
          body(std::move(content)),
          extraHeaders(std::move(headers)),
          omitContentLength(noLength) {}
    static Response Stall() {
      Response response;
      response.stall = true;
      return response;
    }
    // Sends the body `step` bytes at a time, `pauseMs` apart.
    static Response Trickle(std::string content, size_t step, int pauseMs) {
      Response response(200, std::move(content));
      response.trickleStep = step;
      response.tricklePauseMs = pauseMs;
      return response;
    }
    int status = 200;
    std::string body;
    bool stall = false;        // read the request, never answer
    std::string extraHeaders;  // "Name: value\r\n" lines
    bool omitContentLength = false;
    size_t trickleStep = 0;  // 0: the whole reply at once
    int tricklePauseMs = 0;
  };

  using Handler = std::function<Response(const Request&)>;

  explicit LoopbackHttpServer(ChannelFactory factory = {}) : m_factory(std::move(factory)) {
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen < 0 ||
        bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("loopback server: cannot listen");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
  }

  ~LoopbackHttpServer() {
    m_stop = true;
    m_thread.join();
    m_held.clear();
    close(m_listen);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return m_port; }
  std::string url(const std::string& path, const std::string& scheme = "http",
                  const std::string& host = "127.0.0.1") const {
    return scheme + "://" + host + ":" + std::to_string(m_port) + path;
  }

  void set(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(response);
  }

  // Answers requests for `path` with whatever the handler returns.
  void setHandler(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[path] = std::move(handler);
  }

  // Every request head received so far, oldest first.
  std::vector<std::string> requestHeads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heads;
  }

  static std::string HeaderValue(const std::string& head, const std::string& name) {
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
  }

  int hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_hits.find(path);
    return it == m_hits.end() ? 0 : it->second;
  }

  // Starts every count again from 0.
  void resetHits() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hits.clear();
  }

  std::string lastUserAgent() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_userAgent;
  }

 private:
  void Serve() {
    while (!m_stop) {
      pollfd waiting{m_listen, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      const int client = accept(m_listen, nullptr, nullptr);
      if (client < 0) continue;
      timeval limit{2, 0};  // a client that never speaks cannot hold the server
      setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::unique_ptr<Channel> channel =
          m_factory ? m_factory(client) : std::make_unique<Channel>(client);
      if (channel) Answer(std::move(channel));
    }
  }

  // Reads until `done` says the bytes are complete, the peer stops or 2 s pass.
  template <typename Done>
  static void ReadUntil(Channel& channel, std::string& data, Done done) {
    char buffer[4096];
    while (!done(data) && data.size() < (16u << 20)) {
      pollfd readable{channel.fd(), POLLIN, 0};
      if (!channel.buffered() && poll(&readable, 1, 2000) <= 0) break;
      const ssize_t n = channel.receive(buffer, sizeof buffer);
      if (n <= 0) break;
      data.append(buffer, static_cast<size_t>(n));
    }
  }

  static Request ReadRequest(Channel& channel) {
    std::string data;
    ReadUntil(channel, data, [](const std::string& d) {
      return d.find("\r\n\r\n") != std::string::npos || d.size() >= 16384;
    });
    Request request;
    const size_t headEnd = data.find("\r\n\r\n");
    request.head = data.substr(0, headEnd == std::string::npos ? data.size() : headEnd + 2);
    const size_t methodEnd = request.head.find(' ');
    const size_t pathEnd =
        methodEnd == std::string::npos ? methodEnd : request.head.find(' ', methodEnd + 1);
    if (pathEnd != std::string::npos) {
      request.method = request.head.substr(0, methodEnd);
      request.path = request.head.substr(methodEnd + 1, pathEnd - methodEnd - 1);
    }
    const std::string length = HeaderValue(request.head, "Content-Length");
    if (headEnd == std::string::npos || length.empty()) return request;
    const size_t wanted = std::stoul(length);
    request.body = data.substr(headEnd + 4);
    ReadUntil(channel, request.body, [wanted](const std::string& d) { return d.size() >= wanted; });
    return request;
  }

  void Answer(std::unique_ptr<Channel> channel) {
    const Request request = ReadRequest(*channel);
    const std::string& path = request.path;
    Response response;
    response.status = 404;
    Handler handler;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_hits[path];
      m_heads.push_back(request.head);
      m_userAgent = HeaderValue(request.head, "User-Agent");
      const auto it = m_routes.find(path);
      if (it != m_routes.end()) response = it->second;
      const auto handled = m_handlers.find(path);
      if (handled != m_handlers.end()) handler = handled->second;
    }
    if (handler) response = handler(request);
    if (response.stall) {
      m_held.push_back(std::move(channel));
      return;
    }
    char status[8];
    std::snprintf(status, sizeof status, "%03d", response.status % 1000);
    std::string reply = "HTTP/1.1 " + std::string(status) + " Test\r\nConnection: close\r\n";
    if (!response.omitContentLength)
      reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    reply += response.extraHeaders + "\r\n";
    const size_t headLength = reply.size();
    reply += response.body;
    const size_t step = response.trickleStep ? response.trickleStep : reply.size();
    size_t sent = 0;
    while (sent < reply.size() && !m_stop) {
      if (sent >= headLength && response.trickleStep) {
        pollfd closed{channel->fd(), POLLIN, 0};  // the client hung up: stop sending
        if (poll(&closed, 1, response.tricklePauseMs) > 0) break;
      }
      const size_t piece =
          sent < headLength ? headLength - sent : std::min(step, reply.size() - sent);
      const ssize_t n = channel->transmit(reply.data() + sent, piece);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
  }

  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  ChannelFactory m_factory;
  std::map<std::string, Response> m_routes;
  std::map<std::string, Handler> m_handlers;
  std::vector<std::string> m_heads;
  std::map<std::string, int> m_hits;
  std::string m_userAgent;
  std::vector<std::unique_ptr<Channel>> m_held;  // stalled connections, closed at the end
};

}  // namespace testsupport
