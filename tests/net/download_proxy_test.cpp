#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/download_fixture.h"
#include "platform/http_client.h"
#include "support/loopback_proxy.h"

namespace {

// Sets environment variables for the test's length and puts back what was there before. The download
// worker reads them only while a transfer runs, and the test waits for every transfer to end.
class EnvironmentPatch {
  public:
    void set(const char* name, const char* value) {
        if (saved_.end() ==
            std::find_if(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == name; })) {
            const char* old = getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentPatch() {
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Downloads go through the proxy that "Game.ini" names (Proxy=, ProxyPort=) or, without one, through
// the proxy of the environment: plain HTTP is sent to the proxy, HTTPS is tunnelled through it (CONNECT)
// with the server's certificate still checked, and the reply is the server's.
TEST_F(DownloadTest, DownloadsGoThroughTheProxyOfGameIniOrOfTheEnvironment) {
    std::string cert, key;
    ASSERT_TRUE(writeSelfSignedCertificate(root_.substr(0, root_.size() - 1), "localhost", true, cert, key))
        << "the openssl tool is needed (scripts/install-deps)";
    LoopbackHttpsServer httpsServer(cert, key);
    ASSERT_TRUE(httpsServer.running());
    LoopbackHttpServer httpServer;
    ASSERT_TRUE(httpServer.running());
    httpServer.serve("/plain.txt", {200, "through the proxy"});
    LoopbackProxy proxy;
    ASSERT_TRUE(proxy.running());
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.port());
    const std::string httpsUrl = "https://localhost:" + std::to_string(httpsServer.port()) + "/";

    EnvironmentPatch environment;
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        environment.set(name, nullptr);
    // The fixture puts the proxy host back; the port and the trusted certificate are put back here.
    struct Restore {
        std::string port = g_proxyPort;
        ~Restore() {
            g_proxyPort = port;
            platform::setHttpTrustedCertificateFile("");
        }
    } restore;

    struct Case {
        const char* what;
        bool fromEnvironment;
        std::string url;
        std::string target;  // "" keeps the reply in memory only
        std::string proxyLine;
        bool trusted = true;  // false: the server's certificate is not trusted and the download fails
    };
    const Case cases[] = {
        {"HTTP, proxy of Game.ini", false, httpServer.localhostUrl() + "/plain.txt", "",
         "GET " + httpServer.localhostUrl() + "/plain.txt HTTP/1.1"},
        {"HTTPS, proxy of Game.ini", false, httpsUrl, "",
         "CONNECT localhost:" + std::to_string(httpsServer.port()) + " HTTP/1.1"},
        {"HTTPS into a file, proxy of Game.ini", false, httpsUrl, "saved/page.html",
         "CONNECT localhost:" + std::to_string(httpsServer.port()) + " HTTP/1.1"},
        {"HTTPS, proxy of Game.ini, certificate not trusted", false, httpsUrl, "",
         "CONNECT localhost:" + std::to_string(httpsServer.port()) + " HTTP/1.1", false},
        {"HTTP, proxy of the environment", true, httpServer.localhostUrl() + "/plain.txt", "",
         "GET " + httpServer.localhostUrl() + "/plain.txt HTTP/1.1"},
        {"HTTPS, proxy of the environment", true, httpsUrl, "",
         "CONNECT localhost:" + std::to_string(httpsServer.port()) + " HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fromEnvironment) {
            g_proxyHost = "";
            environment.set("http_proxy", proxyUrl.c_str());
            environment.set("https_proxy", proxyUrl.c_str());
        } else {
            g_proxyHost = "127.0.0.1";
            g_proxyPort = std::to_string(proxy.port());
        }
        platform::setHttpTrustedCertificateFile(c.trusted ? cert : "");
        const size_t linesBefore = proxy.requestLines().size();
        g_lastHttpStatus = 0;
        g_variableStore.setString(ReplyVariable, "");
        const bool toFile = !c.target.empty();
        ASSERT_TRUE(job_.start(c.url, c.target, !toFile, toFile ? 0 : ReplyVariable, RunnerHandle{}, false,
                               std::string(), false));
        EXPECT_EQ(pollUntilIdle().back()[5], c.trusted ? 1 : -1);
        EXPECT_EQ(g_lastHttpStatus, c.trusted ? 200 : -1);
        EXPECT_TRUE(reports().empty());
        const std::string reply = toFile ? read(c.target) : g_variableStore.getString(ReplyVariable);
        if (!c.trusted)
            EXPECT_EQ(reply, "");
        else if (c.url == httpsUrl)
            EXPECT_NE(reply.find("s_server"), std::string::npos) << reply;  // the TLS server's own page
        else
            EXPECT_EQ(reply, "through the proxy");
        const std::vector<std::string> lines = proxy.requestLines();
        ASSERT_EQ(lines.size(), linesBefore + 1);
        EXPECT_EQ(lines.back(), c.proxyLine);
        environment.set("http_proxy", nullptr);
        environment.set("https_proxy", nullptr);
    }
}

}  // namespace
