#pragma once
// A small HTTP proxy for tests, on 127.0.0.1 only, at a port the system chooses. It tunnels
// "CONNECT host:port" to that port of the loopback interface (answering "HTTP/1.1 200 Connection
// established", as proxies do, then passing bytes both ways), and forwards a plain request
// ("GET http://host:port/path") there with its target cut to the path. Only the hosts "localhost" and
// "127.0.0.1" are reached; any other is answered with 502. It remembers the first line of every
// request. One connection at a time; it stops by itself when destroyed.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackProxy {
  public:
    LoopbackProxy();
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    bool running() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    // The first line of each request, as sent ("CONNECT localhost:443 HTTP/1.1").
    std::vector<std::string> requestLines() const;

  private:
    void acceptLoop();
    void handle(int client);
    // Passes bytes both ways until either side closes.
    void relay(int client, int upstream) const;

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requestLines_;
    std::thread thread_;
};
