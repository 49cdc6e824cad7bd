// The picker's host check: the normal form it writes back and when the text can be resolved.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/resolver.h"
#include "tessera/internal/net.h"

namespace {

struct HostCase {
    const char* text;
    const char* normal;
    bool valid;
};

const HostCase kCases[] = {
    {"", "", false},
    {" \t ", "", false},
    {"host.example", "host.example", true},
    {"  host.example , 8080  ", "host.example:8080", true},
    {"host.example:", "host.example", true},
    {"10.0.0.1:65535", "10.0.0.1:65535", true},
    {"10.0.0.1:65536", "10.0.0.1:65536", false},
    {"host:80abc", "host:80", false},
    {"host:123456", "host:12345", false},
    {":80", ":80", true},
    {"a_b", "a:", false},
    {" : , ", "", false},  // separators alone: nothing to resolve
    {"my-host\t\t22", "my-host:22", true},
};

std::string Check(const char* text, bool* valid) {
    unsigned char buffer[256];
    buffer[0] = uint8_t(std::strlen(text));
    std::memcpy(buffer + 1, text, buffer[0]);
    *valid = _TCPIPValidateString(buffer) != 0;
    return std::string(reinterpret_cast<char*>(buffer + 1), buffer[0]);
}

TEST(PickerHostText, NormalFormAndValidity) {
    for (const HostCase& c : kCases) {
        bool valid = false;
        const std::string normal = Check(c.text, &valid);
        EXPECT_EQ(normal, c.normal) << '"' << c.text << '"';
        EXPECT_EQ(valid, c.valid) << '"' << c.text << '"';
        if (!valid) continue;
        // A valid text is its own normal form and reads as a resolver name.
        bool again = false;
        EXPECT_EQ(Check(normal.c_str(), &again), normal);
        EXPECT_TRUE(again);
        char host[256];
        uint16_t port = 0;
        EXPECT_TRUE(tessera::net::ResolverParseName(normal.data(), normal.size(), host, &port)) << normal;
    }
}

TEST(PickerHostText, LongestTextStaysInItsBuffer) {
    unsigned char buffer[256];
    buffer[0] = 255;
    std::memset(buffer + 1, 'h', 255);
    EXPECT_EQ(_TCPIPValidateString(buffer), 1);
    EXPECT_EQ(buffer[0], 255);
}

}  // namespace
