#include "http/urls.h"

#include <gtest/gtest.h>

#include <string>

namespace tovrel {
namespace {

TEST(Urls, HostPortAndPath) {
    struct Row {
        TextView url;
        Text host;
        int port;
        Text path;
    };
    const Row rows[] = {
        {"http://host/a/b?x=1", "host", 80, "/a/b?x=1"},
        {"HTTP://Host:8080/Dir/F.txt", "host", 8080, "/Dir/F.txt"},
        {"https://host/x", "host", 443, "/x"},
        {"HTTPS://HOST/X", "host", 443, "/X"},
        {"host/x", "host", 80, "/x"},
        {"http://host", "host", 80, "/"},
        {"http://host/", "host", 80, "/"},
        // Without a "/" the query stays on the host.
        {"http://host?x=1", "host?x=1", 80, "/"},
        // Cut at the first colon; the port after the last one is no number.
        {"http://user:pw@host/", "user", 0, "/"},
        // The prefix is looked for anywhere, so the text before it is dropped.
        {"see http://host/p", "host", 80, "/p"},
        {"https://q:8443", "q", 8443, "/"},
        {"", "", 80, "/"},
        // The path starts at the first "/" after where the host stands.
        {"http://Ab.Example.com:81/Q/r", "ab.example.com", 81, "/Q/r"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(urlHost(row.url), row.host);
        EXPECT_EQ(urlPort(row.url), row.port);
        EXPECT_EQ(urlPath(row.url), row.path);
    }
}

TEST(Urls, HostOptions) {
    struct Row {
        TextView url;
        bool domainOnly, keepPort;
        Text host;
    };
    const Row rows[] = {
        {"http://a.b.c/", true, false, "b.c"},
        {"http://host/", true, false, "host"},
        {"http://a..c/", true, false, ".c"},
        {"http://host:81/", false, true, "host:81"},
        {"http://www.pan.example.com:81/", true, true, "example.com:81"},
        {"http://www.pan.example.com:81/", true, false, "example.com"},
        // The last two labels are taken before the port is cut.
        {"http://a.b:81.c/", true, false, "b"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(urlHost(row.url, row.domainOnly, row.keepPort), row.host);
    }
}

TEST(Urls, HostNames) {
    // Labels of 63 letters and dots: 4 x 63 + 3 = 255 bytes, cut to each length.
    const std::string labels = std::string(63, 'a') + '.' + std::string(63, 'b') + '.' +
                               std::string(63, 'c') + '.' + std::string(63, 'd');
    struct Row {
        std::string host;
        bool want;
    };
    const Row rows[] = {
        {labels.substr(0, 253), true},
        {labels.substr(0, 254), false},
        {"a", true},
        {"", false},
        {"127.0.0.1", true},
        {"under_score-dash.example", true},
        {"host:80", false},
        {"user@host", false},
        {"sp ace", false},
        {"h\xc3\xa9te", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host.size());
        EXPECT_EQ(isHostName(row.host), row.want) << row.host;
    }
}

}  // namespace
}  // namespace tovrel
