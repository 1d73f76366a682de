// A static file server for the demo web application's folder over loopback
// HTTP, for the product's tests over the real engine.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace enginetest {

// A static file server for the demo's folder, enough for an engine's GETs:
// one request per connection.
class DemoServer {
 public:
  // On the given loopback port, or a free one for 0.
  explicit DemoServer(std::string root, uint16_t port = 0) : root_(std::move(root)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    socklen_t len = sizeof a;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd_, 16) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::perror("demo server");
      std::abort();
    }
    port_ = ntohs(a.sin_port);
    // Lives as long as the process: the engine may ask for files until the end.
    std::thread([this] { serve(); }).detach();
  }
  std::string address() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void serve() {
    for (;;) {
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      std::string req;
      char buf[4096];
      ssize_t n;
      while (req.find("\r\n\r\n") == std::string::npos && (n = read(c, buf, sizeof buf)) > 0)
        req.append(buf, static_cast<size_t>(n));
      std::string path = req.substr(4, req.find(' ', 4) - 4);
      path = path.substr(0, path.find('?'));
      if (path == "/") path = "/index.html";
      std::string body, status = "200 OK";
      std::ifstream in(root_ + path, std::ios::binary);
      if (path.find("..") != std::string::npos || !in) {
        status = "404 Not Found";
      } else {
        std::stringstream s;
        s << in.rdbuf();
        body = s.str();
      }
      std::string ext = path.substr(path.rfind('.') + 1);
      std::string type = ext == "html"  ? "text/html; charset=utf-8"
                         : ext == "css" ? "text/css"
                         : ext == "js"  ? "text/javascript"
                                        : "application/octet-stream";
      std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                         "\r\nContent-Length: " + std::to_string(body.size()) +
                         "\r\nConnection: close\r\n\r\n";
      std::string out = head + body;
      for (size_t at = 0; at < out.size();) {
        ssize_t w = write(c, out.data() + at, out.size() - at);
        if (w <= 0) break;
        at += static_cast<size_t>(w);
      }
      close(c);
    }
  }
  std::string root_;
  int fd_ = -1;
  uint16_t port_ = 0;
};

}  // namespace enginetest
