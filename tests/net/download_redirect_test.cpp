#include <gtest/gtest.h>

#include "net/download_fixture.h"

namespace {

// Redirects are followed to the final reply, on the same server or another one, at most ten in a row
// and only to http and https; only the final reply counts (its status, length and body). A redirect
// that cannot be followed fails the download like a server that cannot be reached: nothing is
// written and system values 43, 44, 48 and 51 read -1.
TEST_F(DownloadTest, RedirectsAreFollowedToTheFinalReplyAtMostTenAndOnlyToHttp) {
    LoopbackHttpServer server, other;
    ASSERT_TRUE(server.running() && other.running());
    const std::string body = "the final body";
    server.serve("/final.txt", {200, body});
    other.serve("/elsewhere.txt", {200, body});
    // The redirects carry a body of their own, which must not count.
    auto redirect = [](int status, const std::string& location) {
        LoopbackResponse response{status, "moved, with a body of its own"};
        response.location = location;
        return response;
    };
    // /hop0 -> /hop1 -> ... -> /hop11, which answers: eleven redirects from /hop0, ten from /hop1.
    for (int k = 0; k < 11; ++k)
        server.serve(std::string("/hop").append(std::to_string(k)),
                     redirect(302, std::string("/hop").append(std::to_string(k + 1))));
    server.serve("/hop11", {200, body});
    server.serve("/loop", redirect(301, "/loop"));
    server.serve("/gone", redirect(302, "/missing"));  // a redirect to a path that answers 404
    const std::string localFile = root_ + "local.txt";
    server.serve("/to-file", redirect(302, std::string("file://").append(localFile)));

    struct Case {
        std::string what, path;
        int status;  // of the redirect, or 0 for a path served as it is
        std::string location;
        bool done;
        int32_t lastStatus;  // system value 51 afterwards
        int finalServer;     // 0 the same server, 1 the other, -1 none: where the last GET went
    };
    std::vector<Case> cases;
    for (int code : {301, 302, 303, 307, 308}) {
        const std::string name = std::to_string(code);
        cases.push_back(
            {name + " to a path", std::string("/r").append(name), code, "/final.txt", true, 200, 0});
        cases.push_back({name + " to another port", std::string("/o").append(name), code,
                         other.localhostUrl() + "/elsewhere.txt", true, 200, 1});
    }
    cases.push_back({"ten in a row", "/hop1", 0, "", true, 200, 0});
    cases.push_back({"eleven in a row", "/hop0", 0, "", false, -1, -1});
    cases.push_back({"a loop", "/loop", 0, "", false, -1, -1});
    cases.push_back({"to file://", "/to-file", 0, "", false, -1, -1});
    cases.push_back({"to a missing path", "/gone", 0, "", false, 404, 0});

    {
        FILE* f = fopen(localFile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fputs("not for download", f);
        fclose(f);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.status != 0) server.serve(c.path, redirect(c.status, c.location));
        const size_t seenBefore = server.requests().size(), otherSeenBefore = other.requests().size();
        g_lastHttpStatus = 0;
        ASSERT_TRUE(startGet(server.localhostUrl() + c.path, "dl/"));
        const Published last = pollUntilIdle().back();
        const std::string saved = std::string("dl").append(c.path);
        if (c.done) {
            const int32_t size = static_cast<int32_t>(body.size());
            EXPECT_EQ(last, (Published{size, size, last[2], last[3], 0, 1}));
            EXPECT_EQ(read(saved), body);
        } else {
            job_.poll();
            EXPECT_EQ(published()[0], -1);
            EXPECT_EQ(published()[1], -1);
            EXPECT_EQ(published()[5], -1);
            EXPECT_FALSE(exists(saved));
        }
        EXPECT_EQ(g_lastHttpStatus, c.lastStatus);
        const std::vector<LoopbackRequest> seen = server.requests(), otherSeen = other.requests();
        // The first GET always reaches this server; every one after it follows a redirect.
        ASSERT_GT(seen.size(), seenBefore);
        EXPECT_EQ(seen[seenBefore].target, c.path);
        if (c.finalServer == 1) {
            ASSERT_EQ(otherSeen.size(), otherSeenBefore + 1);
            EXPECT_EQ(otherSeen.back().method, "GET");
            EXPECT_EQ(otherSeen.back().target, "/elsewhere.txt");
        } else {
            EXPECT_EQ(otherSeen.size(), otherSeenBefore);
        }
        if (c.finalServer == 0 && c.status != 0) {
            ASSERT_EQ(seen.size(), seenBefore + 2);
            EXPECT_EQ(seen.back().method, "GET");
            EXPECT_EQ(seen.back().target, "/final.txt");
        }
    }
    // Ten redirects were followed from /hop1; from /hop0 the eleventh was not.
    int hops = 0;
    for (const LoopbackRequest& request : server.requests()) hops += request.target == "/hop11";
    EXPECT_EQ(hops, 1);
    EXPECT_TRUE(reports().empty());  // every failure here ends silently
    EXPECT_EQ(read("local.txt"), "not for download");
}

}  // namespace
