#pragma once
// A small HTTP/1.1 server for tests, on 127.0.0.1 only, at a port the system chooses. It answers each
// path with a response the test set up (status, body, with or without a length, sent in slow chunks
// if asked) and remembers every request it received. One connection at a time; every response is
// followed by closing the connection. It stops by itself when destroyed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Holds back the chunks of a slow response until the test lets them through, so that the test sees
// each stage of a transfer (headers in, part of the body, the rest) however busy the machine is.
class ChunkGate {
  public:
    // Lets this many more chunks through.
    void letThrough(int chunks);
    // Lets every remaining chunk through.
    void open();
    // The server's side: waits at most the given time for the next chunk's turn; true when it may go.
    bool takeTurn(int milliseconds);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    bool open_ = false;
};

struct LoopbackResponse {
    int status = 200;
    std::string body;
    bool sendLength = true;  // false: no Content-Length, the body ends when the connection closes
    std::string contentType = "application/octet-stream";
    int chunkBytes = 0;    // 0: the body in one write; else in chunks of this size...
    int chunkDelayMs = 0;  // ...with this pause before each chunk
    int delayBeforeHeadersMs = 0;
    // When set, each chunk waits until the gate lets it through (after the pause above). A client
    // that goes away meanwhile ends the response.
    std::shared_ptr<ChunkGate> gate = nullptr;
    // Sent as a "Location:" header when not empty (a redirect).
    std::string location = std::string();
    // Above 0: the body is this many bytes of generatedByte(i), made while they are sent, in place of
    // `body` (a large reply that the server never holds).
    int64_t generatedBytes = 0;
};

// Byte i of a generated body: printable ASCII, no zero byte, so that it is also a text.
inline char generatedByte(int64_t i) {
    return static_cast<char>('a' + i % 26);
}

struct LoopbackRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class LoopbackHttpServer {
  public:
    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool running() const { return listenFd_ >= 0; }
    int port() const { return port_; }
    // "http://localhost:PORT" (no "/" at the end).
    std::string localhostUrl() const;
    // "http://127.0.0.1:PORT".
    std::string addressUrl() const;

    // The response for a path (without the query); other paths get 404.
    void serve(const std::string& path, LoopbackResponse response);
    std::vector<LoopbackRequest> requests() const;
    // Responses broken off because the client went away.
    int brokenResponses() const { return broken_.load(); }

  private:
    void acceptLoop();
    void handle(int fd);
    bool pause(int milliseconds) const;
    bool waitForTurn(ChunkGate& gate, int fd) const;

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> broken_{0};
    mutable std::mutex mutex_;
    std::map<std::string, LoopbackResponse> routes_;
    std::vector<LoopbackRequest> requests_;
    std::thread thread_;
};

// Socket helpers of the loopback test servers. sendAll sends every byte (false when the peer went away);
// bindLoopback gives a socket bound to 127.0.0.1 at a port the system chose (-1 on failure);
// connectLoopback a socket connected to that port of 127.0.0.1 (-1 on failure).
bool sendAll(int fd, const char* bytes, size_t size);
int bindLoopback(int& port);
int connectLoopback(int port);
// A socket bound as bindLoopback does and listening; -1 on failure.
int listenOnLoopback(int& port);
// Accepts connections on the listening socket one at a time, hands each to serve and closes it, until
// stopping is set (looked at every 20 ms).
void acceptEachConnection(int listenFd, const std::atomic<bool>& stopping,
                          const std::function<void(int)>& serve);

// A self-signed certificate and key written by the openssl tool into a folder.
// The certificate names `hostName` (as its common name and DNS name) and the address 127.0.0.1 when
// `withLoopbackAddress` is set.
bool writeSelfSignedCertificate(const std::string& folder, const std::string& hostName,
                                bool withLoopbackAddress, std::string& certificatePath, std::string& keyPath);

// "openssl s_server -www" on 127.0.0.1 with the given certificate: an HTTPS server whose every GET is
// answered with a status page. Stopped when destroyed.
class LoopbackHttpsServer {
  public:
    LoopbackHttpsServer(const std::string& certificatePath, const std::string& keyPath);
    ~LoopbackHttpsServer();
    LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
    LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;
    bool running() const { return pid_ > 0 && port_ > 0; }
    int port() const { return port_; }

  private:
    int pid_ = -1;
    int port_ = 0;
};
