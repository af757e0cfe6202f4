// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for network tests: it
// answers GETs from a table of paths, counts hits, and can hold a request
// open without answering (a stalled server). One thread, started by the
// constructor and stopped by the destructor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LoopbackHttpServer {
 public:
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

  LoopbackHttpServer() {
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
    for (int fd : m_held) close(fd);
    close(m_listen);
  }

  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return m_port; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
  }

  void set(const std::string& path, Response response) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(response);
  }

  int hits(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_hits.find(path);
    return it == m_hits.end() ? 0 : it->second;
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
      if (client >= 0) Answer(client);
    }
  }

  static std::string ReadRequestHead(int client) {
    std::string head;
    char buffer[1024];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384) {
      pollfd readable{client, POLLIN, 0};
      if (poll(&readable, 1, 2000) <= 0) break;
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      head.append(buffer, static_cast<size_t>(n));
    }
    return head;
  }

  static std::string HeaderValue(const std::string& head, const std::string& name) {
    const size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return {};
    const size_t start = at + name.size() + 4;
    return head.substr(start, head.find("\r\n", start) - start);
  }

  void Answer(int client) {
    const std::string head = ReadRequestHead(client);
    const size_t pathStart = head.find(' ');
    const size_t pathEnd =
        pathStart == std::string::npos ? pathStart : head.find(' ', pathStart + 1);
    const std::string path = pathEnd == std::string::npos
                                 ? std::string()
                                 : head.substr(pathStart + 1, pathEnd - pathStart - 1);
    Response response;
    response.status = 404;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_hits[path];
      m_userAgent = HeaderValue(head, "User-Agent");
      const auto it = m_routes.find(path);
      if (it != m_routes.end()) response = it->second;
    }
    if (response.stall) {
      m_held.push_back(client);
      return;
    }
    std::string reply =
        "HTTP/1.1 " + std::to_string(response.status) + " Test\r\nConnection: close\r\n";
    if (!response.omitContentLength)
      reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    reply += response.extraHeaders + "\r\n";
    const size_t headLength = reply.size();
    reply += response.body;
    const size_t step = response.trickleStep ? response.trickleStep : reply.size();
    size_t sent = 0;
    while (sent < reply.size() && !m_stop) {
      if (sent >= headLength && response.trickleStep) {
        pollfd closed{client, POLLIN, 0};  // the client hung up: stop sending
        if (poll(&closed, 1, response.tricklePauseMs) > 0) break;
      }
      const size_t piece =
          sent < headLength ? headLength - sent : std::min(step, reply.size() - sent);
      const ssize_t n = send(client, reply.data() + sent, piece, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    close(client);
  }

  int m_listen = -1;
  std::uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  mutable std::mutex m_mutex;
  std::map<std::string, Response> m_routes;
  std::map<std::string, int> m_hits;
  std::string m_userAgent;
  std::vector<int> m_held;  // stalled connections, closed at the end
};

}  // namespace testsupport
