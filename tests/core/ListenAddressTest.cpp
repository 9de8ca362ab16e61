/*
 * Checks the parser for listen addresses and the function that writes them back as text. Accepted
 * texts must give the expected fields and then one normal written form; refused texts must give an
 * empty result.
 */
#include "core/ListenAddress.h"

#include <gtest/gtest.h>

using namespace orlavec;

namespace {

struct GoodCase {
    const char* Text;
    TListenAddress Expected;
    // May differ from Text: a bare port gains the loopback host, and 09101 loses its leading zero.
    const char* Written;
};

class GoodAddresses : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodAddresses, AreParsedAndWrittenBack) {
    const auto parsed = ParseListenAddress(GetParam().Text);
    // Must come before the dereferences below, and the row's text is printed on failure.
    ASSERT_TRUE(parsed.has_value()) << GetParam().Text;
    EXPECT_EQ(*parsed, GetParam().Expected) << GetParam().Text;
    EXPECT_EQ(ListenAddressText(*parsed), GetParam().Written);
}

// A lone port means 127.0.0.1. IPv6 hosts are stored without their brackets and with the flag set,
// so the writer knows to put the brackets back.
INSTANTIATE_TEST_SUITE_P(
    Table, GoodAddresses,
    ::testing::Values(
        GoodCase{"9101", {"127.0.0.1", 9101, false}, "127.0.0.1:9101"},
        GoodCase{"1", {"127.0.0.1", 1, false}, "127.0.0.1:1"},
        GoodCase{"65535", {"127.0.0.1", 65535, false}, "127.0.0.1:65535"},
        GoodCase{"09101", {"127.0.0.1", 9101, false}, "127.0.0.1:9101"},
        GoodCase{"0.0.0.0:80", {"0.0.0.0", 80, false}, "0.0.0.0:80"},
        GoodCase{"192.168.1.20:9101", {"192.168.1.20", 9101, false}, "192.168.1.20:9101"},
        GoodCase{"[::1]:9101", {"::1", 9101, true}, "[::1]:9101"},
        GoodCase{"[::]:9101", {"::", 9101, true}, "[::]:9101"},
        GoodCase{"[fe80::1:2]:443", {"fe80::1:2", 443, true}, "[fe80::1:2]:443"},
        GoodCase{"[::ffff:127.0.0.1]:9", {"::ffff:127.0.0.1", 9, true}, "[::ffff:127.0.0.1]:9"}));

class BadAddresses : public ::testing::TestWithParam<const char*> {};

TEST_P(BadAddresses, AreRefused) {
    EXPECT_FALSE(ParseListenAddress(GetParam()).has_value()) << GetParam();
}

// Ports run from 1 to 65535 in plain digits, so signs, spaces and hex are refused. Hosts must be
// numeric. An IPv6 host needs brackets, since ::1:9101 could itself be read as an address, and
// brackets around an IPv4 host or a zone such as %lo are refused.
INSTANTIATE_TEST_SUITE_P(Table, BadAddresses,
                         ::testing::Values("", "0", "65536", "99999", "123456", "-1", "+80", " 80",
                                           "80 ", "0x50", "port", ":9101", "localhost:9101",
                                           "example.org:80", "1.2.3:80", "1.2.3.4.5:80",
                                           "256.0.0.1:80", "127.0.0.1:", "127.0.0.1:0",
                                           "127.0.0.1:9101:1", "::1:9101", "[::1]", "[::1]9101",
                                           "[::1]:", "[127.0.0.1]:80", "[]:80", "[::1%lo]:80",
                                           "[fe80::1]:x", "1.2.3.4:80\n"));

} // namespace
