#include "platform/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string_view>

namespace platform {

namespace {

std::once_flag s_curlInitialised;
// Set by tests before any transfer; read by the transfers they start afterwards.
std::string s_trustedCertificateFile;

void initialiseCurl() {
    std::call_once(s_curlInitialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct Transfer {
    HttpResponseSink& sink;
    CURL* curl = nullptr;
    // The response whose headers are arriving carries a "Location:" header.
    bool hasLocation = false;
    // The response is a redirect that libcurl follows: neither its headers nor its body are the reply.
    bool redirecting = false;
    bool responded = false;
    bool refused = false;
    bool stopped = false;
};

// Tells the sink about the final response once; false when the sink refused it.
bool announceResponse(Transfer& t) {
    if (t.responded) return !t.refused;
    t.responded = true;
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
    if (!t.sink.onResponse(static_cast<int>(status), length < 0 ? -1 : static_cast<int64_t>(length)))
        t.refused = true;
    return !t.refused;
}

bool startsWithIgnoringCase(std::string_view line, std::string_view prefix) {
    if (line.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
    return true;
}

// True when the header line's value (after the colon) holds more than blanks.
bool hasValue(std::string_view line) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    return line.find_first_not_of(" \t\r\n", colon + 1) != std::string_view::npos;
}

size_t onHeaderLine(char* line, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    const std::string_view text(line, bytes);
    if (t.responded) return bytes;
    // Each response (an interim answer, a redirect, the reply) begins with its status line.
    if (startsWithIgnoringCase(text, "http/")) {
        t.hasLocation = false;
        t.redirecting = false;
        return bytes;
    }
    if (startsWithIgnoringCase(text, "location:")) {
        t.hasLocation = hasValue(text);
        return bytes;
    }
    const bool blank = text == "\r\n" || text == "\n";
    if (!blank) return bytes;
    // The end of one response's headers. Interim answers are not the reply, and neither is a
    // redirect: with a location libcurl follows it itself (its body is skipped), or fails the
    // transfer when it may not (too many, or to a scheme other than http and https).
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    // Nor is a proxy's answer to CONNECT, which sets no status of the server: the reply comes through
    // the tunnel after it. Such answers are kept from this callback (see runHttpRequest); this holds
    // should one arrive all the same.
    if (status == 0) return bytes;
    if (status >= 100 && status < 200) return bytes;
    if (status >= 300 && status < 400 && t.hasLocation) {
        t.redirecting = true;
        return bytes;
    }
    return announceResponse(t) ? bytes : 0;
}

size_t onBodyBytes(char* bytes, size_t size, size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (t.redirecting) return length;
    if (!announceResponse(t)) return 0;
    if (!t.sink.onBody(bytes, length)) {
        t.stopped = true;
        return 0;
    }
    return length;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Transfer& t = *static_cast<Transfer*>(user);
    if (t.sink.keepGoing()) return 0;
    t.stopped = true;
    return 1;
}

// The header lines of the request, plus an empty "Expect:" so that a post is sent at once.
curl_slist* headerList(const HttpRequest& request) {
    curl_slist* list = nullptr;
    size_t start = 0;
    const std::string& text = request.headers;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) {
            curl_slist* grown = curl_slist_append(list, line.c_str());
            if (!grown) {
                curl_slist_free_all(list);
                return nullptr;
            }
            list = grown;
        }
        start = end + 1;
    }
    curl_slist* grown = curl_slist_append(list, "Expect:");
    if (!grown) curl_slist_free_all(list);
    return grown;
}

}  // namespace

bool isHttpUrl(std::string_view url) {
    initialiseCurl();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) return false;
    const std::string text(url);
    if (text.find('\0') != std::string::npos) return false;
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) return false;
    const std::string name(scheme);
    curl_free(scheme);
    return name == "http" || name == "https";
}

void setHttpTrustedCertificateFile(const std::string& path) {
    s_trustedCertificateFile = path;
}

HttpResult runHttpRequest(const HttpRequest& request, HttpResponseSink& sink) {
    if (!isHttpUrl(request.url)) return HttpResult::BadUrl;
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return HttpResult::SetupFailed;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(headerList(request));
    if (!headers) return HttpResult::SetupFailed;

    Transfer transfer{sink};
    transfer.curl = curl.get();
    CURL* c = curl.get();
    bool ok = true;
    auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
    set(curl_easy_setopt(c, CURLOPT_URL, request.url.c_str()));
    set(curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https"));
    // Redirects are followed, at most ten in a row and only to http and https: a loop, an eleventh
    // redirect or one to another scheme fails the transfer.
    set(curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
    set(curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L));
    set(curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L));
    set(curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L));
    set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L));
    set(curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L));
    if (!s_trustedCertificateFile.empty()) {
        set(curl_easy_setopt(c, CURLOPT_CAINFO, s_trustedCertificateFile.c_str()));
        set(curl_easy_setopt(c, CURLOPT_CAPATH, nullptr));
    }
    set(curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 60L));
    // A connection that delivers nothing for a minute is broken off instead of holding the job.
    set(curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L));
    set(curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 4096L));
    set(curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str()));
    set(curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get()));
    if (request.proxyMode == HttpProxyMode::Direct) set(curl_easy_setopt(c, CURLOPT_PROXY, ""));
    if (request.proxyMode == HttpProxyMode::Manual)
        set(curl_easy_setopt(c, CURLOPT_PROXY, request.proxy.c_str()));
    // HTTPS through a proxy goes through a tunnel that the proxy opens with its answer to CONNECT
    // ("HTTP/1.1 200 Connection established"); that answer is not the reply.
    set(curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
    if (request.post) {
        set(curl_easy_setopt(c, CURLOPT_POST, 1L));
        set(curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size())));
        set(curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data()));
    } else {
        set(curl_easy_setopt(c, CURLOPT_HTTPGET, 1L));
    }
    set(curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeaderLine));
    set(curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer));
    set(curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBodyBytes));
    set(curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer));
    set(curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress));
    set(curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer));
    set(curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L));
    if (!ok) return HttpResult::SetupFailed;

    const CURLcode code = curl_easy_perform(c);
    if (transfer.refused) return HttpResult::Refused;
    if (transfer.stopped || code == CURLE_ABORTED_BY_CALLBACK) return HttpResult::Stopped;
    if (code == CURLE_OK) {
        // A response without a body reaches the sink here.
        if (!announceResponse(transfer)) return HttpResult::Refused;
        return HttpResult::Completed;
    }
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) return HttpResult::BadUrl;
    if (code == CURLE_OUT_OF_MEMORY || code == CURLE_FAILED_INIT) return HttpResult::SetupFailed;
    return transfer.responded ? HttpResult::ReadFailed : HttpResult::ConnectFailed;
}

}  // namespace platform
