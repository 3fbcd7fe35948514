/*
 * Serves one client at a time on a background thread: handle reads the request head, connects to
 * the loopback port named there and leaves the copying of bytes to relay. It closes the upstream
 * socket itself, while acceptEachConnection closes the client's. The waiting loops poll for 20 ms
 * at most and then look at stopping_, which lets the destructor join the thread. mutex_ guards
 * requestLines_, which the thread fills while a test may be reading it.
 */
#include "support/loopback_proxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/loopback_http_server.h"

namespace {

constexpr size_t MaxHeadBytes = 64 * 1024;

// "host:port" split into its parts; false when it is not of that form or the port is not a number.
bool splitHostAndPort(const std::string& authority, std::string& host, int& port) {
    // The last colon divides the two parts; "localhost:" fails because nothing follows it. host
    // and port may already be changed when the result is false.
    const size_t colon = authority.rfind(':');
    if (colon == std::string::npos || colon + 1 >= authority.size()) return false;
    host = authority.substr(0, colon);
    port = 0;
    for (size_t i = colon + 1; i < authority.size(); ++i) {
        const char c = authority[i];
        // Testing port before it grows keeps it far below the int limit: "700000" stops at its
        // sixth digit, with port at 70000, while "70000" leaves the loop and fails the range check
        // after it.
        if (c < '0' || c > '9' || port > 65535) return false;
        port = port * 10 + (c - '0');
    }
    return port > 0 && port <= 65535;
}

bool isLoopbackHost(const std::string& host) {
    return host == "localhost" || host == "127.0.0.1";
}

void answer(int fd, const std::string& statusLine) {
    const std::string reply = statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    sendAll(fd, reply.data(), reply.size());
}

}  // namespace

LoopbackProxy::LoopbackProxy() {
    listenFd_ = listenOnLoopback(port_);
    if (listenFd_ >= 0) thread_ = std::thread([this] { acceptLoop(); });
}

LoopbackProxy::~LoopbackProxy() {
    // The order matters: the flag lets the thread finish, and the listening socket is closed only
    // when no thread can still be using it.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

std::vector<std::string> LoopbackProxy::requestLines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestLines_;
}

void LoopbackProxy::acceptLoop() {
    acceptEachConnection(listenFd_, stopping_, [this](int fd) { handle(fd); });
}

void LoopbackProxy::handle(int client) {
    // The request head: its first line says where to go.
    std::string data;
    size_t headEnd = std::string::npos;
    char buffer[8192];
    // Only a guard against a client that never finishes its request.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        // These exits send no answer; the client just sees its connection close.
        if (stopping_ || std::chrono::steady_clock::now() > deadline || data.size() > MaxHeadBytes) return;
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<size_t>(n));
    }
    const size_t lineEnd = data.find("\r\n");
    const std::string requestLine = data.substr(0, lineEnd);
    {
        // Recorded before the line is parsed, so malformed and refused requests are listed too.
        std::lock_guard<std::mutex> lock(mutex_);
        requestLines_.push_back(requestLine);
    }
    const size_t space1 = requestLine.find(' ');
    // Without a first space the search starts at npos and finds nothing, so both positions are
    // npos.
    const size_t space2 = requestLine.find(' ', space1 == std::string::npos ? space1 : space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return answer(client, "HTTP/1.1 400 Bad Request");
    const std::string method = requestLine.substr(0, space1);
    const std::string target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    std::string host;
    int port = 0;
    if (method == "CONNECT") {
        if (!splitHostAndPort(target, host, port) || !isLoopbackHost(host))
            return answer(client, "HTTP/1.1 502 Bad Gateway");
        const int upstream = connectLoopback(port);
        if (upstream < 0) return answer(client, "HTTP/1.1 502 Bad Gateway");
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        // Whatever the client sent after its head already belongs to the tunnel.
        const std::string early = data.substr(headEnd + 4);
        if (sendAll(client, established.data(), established.size()) &&
            sendAll(upstream, early.data(), early.size()))
            relay(client, upstream);
        ::close(upstream);
        return;
    }
    // A plain request names the whole URL: "http://host:port/path".
    const std::string scheme = "http://";
    if (target.compare(0, scheme.size(), scheme) != 0) return answer(client, "HTTP/1.1 400 Bad Request");
    const size_t pathStart = target.find('/', scheme.size());
    const std::string authority = target.substr(scheme.size(), pathStart - scheme.size());
    if (!splitHostAndPort(authority, host, port) || !isLoopbackHost(host))
        return answer(client, "HTTP/1.1 502 Bad Gateway");
    const int upstream = connectLoopback(port);
    if (upstream < 0) return answer(client, "HTTP/1.1 502 Bad Gateway");
    const std::string path = pathStart == std::string::npos ? "/" : target.substr(pathStart);
    const std::string forwarded =
        method + " " + path + requestLine.substr(space2) + data.substr(requestLine.size());
    if (sendAll(upstream, forwarded.data(), forwarded.size())) relay(client, upstream);
    ::close(upstream);
}

void LoopbackProxy::relay(int client, int upstream) const {
    char buffer[16384];
    while (!stopping_) {
        pollfd p[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(p, 2, 20) <= 0) continue;
        for (int side = 0; side < 2; ++side) {
            // A hang-up or an error sets revents too; recv then reports it with a result of 0 or
            // less.
            if (p[side].revents == 0) continue;
            const ssize_t n = ::recv(p[side].fd, buffer, sizeof buffer, 0);
            // Either side closing ends the exchange; both sockets close after it.
            if (n <= 0) return;
            if (!sendAll(p[1 - side].fd, buffer, static_cast<size_t>(n))) return;
        }
    }
}
