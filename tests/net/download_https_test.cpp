#include <gtest/gtest.h>

#include "net/download_fixture.h"
#include "platform/http_client.h"

namespace {

// The certificate of an HTTPS server on the loopback interface is checked: a self-signed one is
// refused, and so is a trusted one that names another host. The same server with its certificate
// trusted and its name matching is accepted, so the refusals come from the checks.
TEST_F(DownloadTest, HttpsRefusesUntrustedCertificatesAndMismatchedHostNames) {
    std::string localCert, localKey, otherCert, otherKey;
    ASSERT_TRUE(
        writeSelfSignedCertificate(root_.substr(0, root_.size() - 1), "localhost", true, localCert, localKey))
        << "the openssl tool is needed (scripts/install-deps)";
    ASSERT_TRUE(writeSelfSignedCertificate(root_.substr(0, root_.size() - 1), "other.invalid", false,
                                           otherCert, otherKey));
    struct Case {
        const char* what;
        std::string serverCert, serverKey, trusted;
        int32_t state;
        int32_t status;
    };
    const Case cases[] = {
        {"self-signed, not trusted", localCert, localKey, "", -1, -1},
        {"trusted, names another host", otherCert, otherKey, otherCert, -1, -1},
        {"trusted, names this host", localCert, localKey, localCert, 1, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpsServer server(c.serverCert, c.serverKey);
        ASSERT_TRUE(server.running());
        platform::setHttpTrustedCertificateFile(c.trusted);
        g_lastHttpStatus = 0;
        g_variableStore.setString(ReplyVariable, "");
        ASSERT_TRUE(job_.start("https://localhost:" + std::to_string(server.port()) + "/", "", true,
                               ReplyVariable, RunnerHandle{}, false, std::string(), false));
        EXPECT_EQ(pollUntilIdle().back()[5], c.state);
        EXPECT_EQ(g_lastHttpStatus, c.status);
        EXPECT_EQ(g_variableStore.getString(ReplyVariable).empty(), c.state != 1);
        EXPECT_TRUE(reports().empty());  // a refused connection ends silently
        platform::setHttpTrustedCertificateFile("");
    }
    EXPECT_TRUE(filesInFolder() ==
                (std::vector<std::string>{"localhost-cert.pem", "localhost-key.pem", "other.invalid-cert.pem",
                                          "other.invalid-key.pem"}));
}

}  // namespace
