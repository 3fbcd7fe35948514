#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

// Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed connection into
// a false result; without it SIGPIPE would by default end the whole test process.
bool sendAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Port 0 lets the kernel pick a free port, which getsockname then reads back into port. The caller
// owns the returned socket; on failure it is -1 and port keeps its old value.
int bindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenOnLoopback(int& port) {
    const int fd = bindLoopback(port);
    if (fd < 0) return -1;
    if (::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Serves one connection at a time on the calling thread. The 20 ms poll bounds how long an idle
// loop takes to see stopping; a blocking accept might never return. The socket is closed here, so
// serve must not close it.
void acceptEachConnection(int listenFd, const std::atomic<bool>& stopping,
                          const std::function<void(int)>& serve) {
    while (!stopping) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        serve(fd);
        ::close(fd);
    }
}

namespace {

bool canConnect(int port) {
    const int fd = connectLoopback(port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

constexpr int MaxRequestBytes = 16 * 1024 * 1024;

std::string lowerCase(std::string text) {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            // Any other code still gets a complete status line: 418 goes out as "418 Status".
            return "Status";
    }
}

// Runs a program with its arguments; its exit status, or -1 when it could not be run.
int runProgram(std::vector<std::string> arguments, bool quiet) {
    // argv points into the strings of arguments, which is taken by value so that they are writable
    // and outlive the spawn.
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    // A program ended by a signal has no exit status and counts as -1 too.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listenFd_ = listenOnLoopback(port_);
    // The socket is already listening, so clients that connect before the thread runs wait in the
    // backlog. If listening failed there is no thread, and the destructor skips the join and the
    // close.
    if (listenFd_ >= 0) thread_ = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The order matters: the thread polls listenFd_ until it sees stopping_, so the socket may be
    // closed only after the join.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

std::string LoopbackHttpServer::localhostUrl() const {
    return "http://localhost:" + std::to_string(port_);
}

std::string LoopbackHttpServer::addressUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackHttpServer::serve(const std::string& path, LoopbackResponse response) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[path] = std::move(response);
}

std::vector<LoopbackRequest> LoopbackHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void ChunkGate::letThrough(int chunks) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        allowed_ += chunks;
    }
    changed_.notify_all();
}

void ChunkGate::open() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

// Waits up to the given time for a chunk's permission. After letThrough(2) two calls succeed and a
// third times out, unless more are let through; once the gate is open, turns are no longer counted
// down.
bool ChunkGate::takeTurn(int milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                           [&] { return open_ || allowed_ > 0; }))
        return false;
    if (!open_) --allowed_;
    return true;
}

// Waits for the gate while watching the client: false when the server stops or the client hung up.
bool LoopbackHttpServer::waitForTurn(ChunkGate& gate, int fd) const {
    // Each failed turn lasts 20 ms, so a stop or a hangup is noticed about that soon even if the
    // test never moves the gate.
    while (!gate.takeTurn(20)) {
        if (stopping_) return false;
        // The client sends nothing after its request: a readable socket means it closed.
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) > 0) return false;
    }
    return !stopping_;
}

bool LoopbackHttpServer::pause(int milliseconds) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (stopping_) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !stopping_;
}

void LoopbackHttpServer::acceptLoop() {
    acceptEachConnection(listenFd_, stopping_, [this](int fd) { handle(fd); });
}

void LoopbackHttpServer::handle(int fd) {
    // Read the head, then as much body as Content-Length says.
    std::string data;
    size_t headEnd = std::string::npos;
    char buffer[8192];
    // Only a guard against a client that never finishes its request.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Returns true when reading may go on, which includes a poll that brought nothing, so callers
    // test their own condition again. Head and body together must stay below MaxRequestBytes; a
    // request that reaches it is dropped unanswered and unrecorded.
    auto readMore = [&]() {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) return !stopping_ && std::chrono::steady_clock::now() < deadline;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        data.append(buffer, static_cast<size_t>(n));
        return data.size() < MaxRequestBytes;
    };
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos)
        if (!readMore()) return;
    LoopbackRequest request;
    const std::string head = data.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos) return;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    // lineEnd stands on the line break before the next header. For "GET /a HTTP/1.1", a break and
    // "Host: x" it is 15, the line starts at 17, and "host" is stored with the value "x". Names
    // are lowered so that lookups need not care how the client wrote them; a repeated header keeps
    // its last value.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line =
            head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            size_t valueStart = colon + 1;
            while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
            request.headers[lowerCase(line.substr(0, colon))] = line.substr(valueStart);
        }
        lineEnd = next;
    }
    size_t wanted = 0;
    if (request.headers.count("content-length"))
        wanted = static_cast<size_t>(
            std::min<long long>(std::atoll(request.headers["content-length"].c_str()), MaxRequestBytes));
    // The 4 is the blank line's "\r\n\r\n" after the head; part of the body may have arrived
    // together with the head.
    while (data.size() - headEnd - 4 < wanted)
        if (!readMore()) return;
    request.body = data.substr(headEnd + 4, wanted);

    LoopbackResponse response;
    response.status = 404;
    response.body = "not here";
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The request is recorded before anything is sent, so a client that has its answer can
        // already find it in requests(). The route is found without the query ("/a?x=1" looks up
        // "/a") while the recorded target keeps it. Copying the response frees the lock before any
        // delay.
        requests_.push_back(request);
        const std::string path = request.target.substr(0, request.target.find('?'));
        auto found = routes_.find(path);
        if (found != routes_.end()) response = found->second;
    }
    if (response.delayBeforeHeadersMs > 0 && !pause(response.delayBeforeHeadersMs)) return;
    const int64_t bodyBytes =
        response.generatedBytes > 0 ? response.generatedBytes : static_cast<int64_t>(response.body.size());
    std::string headers = "HTTP/1.1 ";
    headers.append(std::to_string(response.status)).append(" ").append(reasonOf(response.status));
    headers.append("\r\nContent-Type: ").append(response.contentType).append("\r\nConnection: close\r\n");
    if (!response.location.empty()) headers.append("Location: ").append(response.location).append("\r\n");
    if (response.sendLength)
        headers.append("Content-Length: ").append(std::to_string(bodyBytes)).append("\r\n");
    headers += "\r\n";
    if (!sendAll(fd, headers.data(), headers.size())) {
        ++broken_;
        return;
    }
    // The headers still announce the length that a GET would receive.
    if (request.method == "HEAD") return;
    // Without a chunk size the whole body is one chunk. With chunkBytes 4, a body of 10 bytes goes
    // out as 4, 4 and 2, each after its own delay and gate turn.
    const int64_t chunk = response.chunkBytes > 0 ? response.chunkBytes : std::max<int64_t>(bodyBytes, 1);
    std::string generated;
    for (int64_t at = 0; at < bodyBytes; at += chunk) {
        if (response.chunkDelayMs > 0 && !pause(response.chunkDelayMs)) return;
        if (response.gate && !waitForTurn(*response.gate, fd)) {
            ++broken_;
            return;
        }
        const size_t size = static_cast<size_t>(std::min(chunk, bodyBytes - at));
        if (response.generatedBytes == 0) {
            if (!sendAll(fd, response.body.data() + at, size)) {
                ++broken_;
                return;
            }
            continue;
        }
        // A generated body is sent in pieces of at most 1 MiB cut from one pattern, whatever the chunk
        // size.
        if (generated.empty()) {
            // The 26 spare bytes let a full 1 MiB piece start at any phase from 0 to 25.
            generated.resize((1 << 20) + 26);
            for (size_t i = 0; i < generated.size(); ++i)
                generated[i] = generatedByte(static_cast<int64_t>(i));
        }
        for (size_t done = 0; done < size;) {
            const size_t piece = std::min<size_t>(size - done, 1 << 20);
            // Each piece starts where the last one stopped in the pattern: after the first 1048576
            // bytes the phase is 22. This relies on generatedByte repeating every 26 bytes.
            const size_t phase = static_cast<size_t>((at + static_cast<int64_t>(done)) % 26);
            if (!sendAll(fd, generated.data() + phase, piece)) {
                ++broken_;
                return;
            }
            done += piece;
        }
    }
    ::shutdown(fd, SHUT_WR);
    // Let the client read to the end before the socket closes.
    pollfd p{fd, POLLIN, 0};
    // Ends when the client closes; one that stays silent is given up after 100 polls of 10 ms,
    // about a second.
    for (int i = 0; i < 100 && !stopping_; ++i) {
        if (::poll(&p, 1, 10) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
    }
}

bool writeSelfSignedCertificate(const std::string& folder, const std::string& hostName,
                                bool withLoopbackAddress, std::string& certificatePath,
                                std::string& keyPath) {
    certificatePath = folder + "/" + hostName + "-cert.pem";
    keyPath = folder + "/" + hostName + "-key.pem";
    std::string names = "subjectAltName=DNS:" + hostName;
    if (withLoopbackAddress) names += ",IP:127.0.0.1";
    // -nodes leaves the key without a passphrase, so openssl has nothing to ask for. Both paths
    // are set even when this fails.
    return runProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out",
                       certificatePath, "-days", "2", "-subj", "/CN=" + hostName, "-addext", names},
                      true) == 0;
}

LoopbackHttpsServer::LoopbackHttpsServer(const std::string& certificatePath, const std::string& keyPath) {
    int port = 0;
    // The probe only learns a free port and is closed at once, since openssl has to bind that port
    // itself.
    const int probe = bindLoopback(port);
    if (probe < 0) return;
    ::close(probe);
    std::vector<std::string> arguments = {
        "openssl", "s_server",      "-accept", "127.0.0.1:" + std::to_string(port),
        "-cert",   certificatePath, "-key",    keyPath,
        "-www",    "-quiet"};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "openssl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return;
    // Kept before the wait, so the destructor ends the child even if it never becomes ready; port_
    // is set only once a connection succeeds.
    pid_ = pid;
    // Ready once it accepts connections (a minute at most, a guard for a busy machine).
    for (int i = 0; i < 3000; ++i) {
        if (canConnect(port)) {
            port_ = port;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
    // Without a child there is nothing to stop, and kill would take 0 as this process's whole
    // group.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting reaps the child, which would otherwise stay a zombie until the test process ends.
    int status = 0;
    ::waitpid(pid_, &status, 0);
}
