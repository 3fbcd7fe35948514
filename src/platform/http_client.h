#pragma once
// One HTTP or HTTPS request through libcurl, run on the calling thread (the download worker). The
// server's certificate and host name are always verified against the system's certificate store.
// Redirects are followed (at most ten in a row, to http and https only); only the final reply counts.
// The caller hears of the response through a sink: once when the status line and headers of the final
// response have arrived, then for every chunk of the body; the sink can stop the transfer at any point.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

enum class HttpProxyMode {
    System,  // the proxy of the environment ("http_proxy" and the like), when there is one
    Direct,  // no proxy at all
    Manual,  // the proxy named by HttpRequest::proxy ("host:port")
};

struct HttpRequest {
    std::string url;  // "http://" or "https://"
    bool post = false;
    // Extra request header lines, each ended by "\r\n" or not ("Accept: */*", "Content-Type: text/x").
    std::string headers;
    std::string body;  // the optional data of a post
    std::string userAgent;
    HttpProxyMode proxyMode = HttpProxyMode::System;
    std::string proxy;
};

class HttpResponseSink {
  public:
    virtual ~HttpResponseSink() = default;
    // The final response has arrived (redirects already followed). contentLength is -1 when the server
    // announced none. False refuses the response: the body is not read.
    virtual bool onResponse(int status, int64_t contentLength) = 0;
    // A chunk of the body, at most a few KiB. False stops the transfer.
    virtual bool onBody(const char* bytes, size_t size) = 0;
    // Asked often while the transfer waits or runs; false stops it.
    virtual bool keepGoing() = 0;
};

enum class HttpResult {
    Completed,      // the whole body was handed to the sink
    BadUrl,         // the URL cannot be split, or its scheme is neither http nor https
    SetupFailed,    // the transfer could not be prepared (no memory, library failure)
    ConnectFailed,  // connecting, the TLS handshake, sending or receiving the headers failed
    Refused,        // the sink refused the response
    ReadFailed,     // the connection broke while the body was read
    Stopped,        // the sink stopped the transfer (onBody or keepGoing answered false)
};

// Runs the request to its end. Safe to call from any thread, from several threads at once.
HttpResult runHttpRequest(const HttpRequest& request, HttpResponseSink& sink);

// True when the URL splits into a known form with the scheme http or https.
bool isHttpUrl(std::string_view url);

// Tests: trust the certificates of this PEM file instead of the system store (empty: the system store
// again). Set it before any transfer starts.
void setHttpTrustedCertificateFile(const std::string& path);

}  // namespace platform
