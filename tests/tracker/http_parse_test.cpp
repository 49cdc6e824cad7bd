/*
 * Checks the small HTTP helpers that split URLs, find header fields, read status codes and compare
 * text without regard to case. Results go into buffers of 256 bytes, so long parts are cut to 255
 * characters and a terminator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tessera/tracker.h"

namespace {

// The parts are compared only where the result is 1; in the other rows they are not checked.
struct UrlCase {
    const char* url;
    const char* base;
    int32_t result;
    const char* host;
    const char* port;
    const char* path;
};

TEST(ParseUrl, Table) {
    // A missing port becomes 80 and a missing path "/". A relative URL replaces what follows the
    // last slash of the base's path, so ctl/IPConn against /upnp/desc.xml gives /upnp/ctl/IPConn;
    // a base without a path fails.
    const UrlCase cases[] = {
        {"http://192.168.1.1:5000/rootDesc.xml", nullptr, 1, "192.168.1.1", "5000", "/rootDesc.xml"},
        {"http://10.0.0.1", nullptr, 1, "10.0.0.1", "80", "/"},
        {"/ctl/IPConn", "http://10.0.0.1:49152/desc.xml", 1, "10.0.0.1", "49152", "/ctl/IPConn"},
        {"ctl/IPConn", "http://10.0.0.1:49152/upnp/desc.xml", 1, "10.0.0.1", "49152", "/upnp/ctl/IPConn"},
        {"ctl/IPConn", "http://10.0.0.1:49152", 0, "10.0.0.1", "49152", ""},
        {"http://h:81/a\r\nrest", nullptr, 1, "h", "81", "/a"},
        {"", "http://h/x/y", 1, "h", "80", "/"},
        {"/x", nullptr, 0, "", "", ""},
        {"x", "", 0, "", "", ""},
    };
    for (const UrlCase& c : cases) {
        char host[256] = "", port[256] = "", path[256] = "";
        EXPECT_EQ(parse_url(c.url, c.base, host, port, path), c.result) << c.url;
        if (c.result != 1) continue;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_STREQ(port, c.port) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
    }
}

TEST(ParseUrl, LongPartsAreCut) {
    std::string longHost = "http://" + std::string(400, 'h') + ":" + std::string(300, '9') + "/";
    std::string base = "http://b/" + std::string(250, 'd') + "/x";
    char host[256], port[256], path[256];
    ASSERT_EQ(parse_url(longHost.c_str(), nullptr, host, port, path), 1);
    EXPECT_EQ(std::string(host), std::string(255, 'h'));
    EXPECT_EQ(std::string(port), std::string(255, '9'));
    ASSERT_EQ(parse_url(std::string(300, 'r').c_str(), base.c_str(), host, port, path), 1);
    // The base's directory takes 252 characters, so only 3 of the 300 r's fit.
    EXPECT_EQ(std::strlen(path), 255u);
    EXPECT_EQ(std::string(path, 9), "/" + std::string(8, 'd'));
}

TEST(ParseHeader, FieldsAndStatus) {
    const char* message = "HTTP/1.1 200 OK\r\nST: x\r\nLOCATION: y\r\nSERVER: \"quoted\"\r\nLOC: z\r\n\r\nLOCATION: body\r\n";
    char value[256];
    EXPECT_EQ(parse_header(message, "Location", value), 1);
    EXPECT_STREQ(value, "y");
    EXPECT_EQ(parse_header(message, "server", value), 1);
    EXPECT_STREQ(value, "quoted");
    EXPECT_EQ(parse_header(message, "Lo", value), 0);  // field names compare whole
    // A failed lookup empties the value left by the previous one.
    EXPECT_STREQ(value, "");
    EXPECT_EQ(parse_header(message, "Missing", value), 0);
    EXPECT_EQ(parse_header("no line end", "ST", value), 0);
    // A field whose line has no end counts as missing, so a truncated value is not returned.
    EXPECT_EQ(parse_header("HTTP/1.1 200 OK\r\nST: cut", "ST", value), 0);
    EXPECT_EQ(parse_header(("A\r\nX: " + std::string(300, 'v') + "\r\n").c_str(), "x", value), 1);
    EXPECT_EQ(std::strlen(value), 255u);

    EXPECT_EQ(parse_response("HTTP/1.1 200 OK"), 200);
    EXPECT_EQ(parse_response("HTTP/1.1   404"), 404);
    EXPECT_EQ(parse_response("HTTP/1.1 OK"), -1);
    EXPECT_EQ(parse_response("HTTP/1.1"), -1);
    // 4294967496 is 2^32 + 200, which would look like success in 32 bits; it is held at the
    // maximum instead.
    EXPECT_EQ(parse_response("HTTP/1.1 4294967496 OK"), INT32_MAX);  // never wraps to 200
}

TEST(CaselessCompare, Rules) {
    EXPECT_EQ(mystricmp("Content-Length", "CONTENT-length"), 0);
    EXPECT_GT(mystricmp("b", "A"), 0);
    // The result is the difference of the upper-cased characters, here the terminator 0 minus 'C'.
    EXPECT_EQ(mystricmp("ab", "abc"), -'C');
    EXPECT_EQ(mystrnicmp("abcX", "ABCy", 3), 0);
    EXPECT_NE(mystrnicmp("abcX", "ABCy", 4), 0);
    EXPECT_EQ(mystricmp("\xE9", "\xC9"), 0xE9 - 0xC9);  // only ASCII letters fold
}

}  // namespace
