/*
 * Turns a typed listening address into a checked host and port, and back into text.
 * ParseListenAddress picks the form from a leading bracket or the last colon, has IsAddress check
 * a given host, and passes what remains to ParsePort; a failure at any step yields nothing.
 */
#include "core/ListenAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace orlavec {

namespace {

// The five-character limit keeps the value at 99999 or less, so the conversion cannot overflow and
// its result needs no check. Leading zeros pass: "00080" is 80.
std::optional<std::uint16_t> ParsePort(std::string_view text) {
    // Digits only: from_chars would take a sign, and a port never has one.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    unsigned value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool IsAddress(int family, const std::string& text) {
    // The IPv6 structure is large enough for an IPv4 result too; the bytes are discarded.
    in6_addr buffer{};
    return ::inet_pton(family, text.c_str(), &buffer) == 1;
}

} // namespace

std::optional<TListenAddress> ParseListenAddress(std::string_view text) {
    TListenAddress address;
    std::string_view port = text;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == text.npos) {
            return std::nullopt;
        }
        // For "[::1]:9101", close is 4: the host is the three characters from 1, and the port
        // starts at 6.
        address.Host = std::string(text.substr(1, close - 1));
        address.IPv6 = true;
        if (!IsAddress(AF_INET6, address.Host)) {
            return std::nullopt;
        }
        port = text.substr(close + 2);
    } else if (const auto colon = text.rfind(':'); colon != text.npos) {
        // An IPv6 address without brackets fails here, as does ":9101", whose empty host does not
        // fall back to loopback.
        address.Host = std::string(text.substr(0, colon));
        if (!IsAddress(AF_INET, address.Host)) {
            return std::nullopt;
        }
        port = text.substr(colon + 1);
    } else {
        address.Host = "127.0.0.1";
    }
    const auto number = ParsePort(port);
    if (!number) {
        return std::nullopt;
    }
    address.Port = *number;
    return address;
}

std::string ListenAddressText(const TListenAddress& address) {
    const std::string port = std::to_string(address.Port);
    return address.IPv6 ? "[" + address.Host + "]:" + port : address.Host + ":" + port;
}

} // namespace orlavec
