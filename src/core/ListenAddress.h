#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orlavec {

// Where a server of the program listens: a numeric address and a TCP port.
struct TListenAddress {
    std::string Host; // IPv4 dotted quad, or IPv6 without its brackets
    std::uint16_t Port = 0;
    bool IPv6 = false;

    bool operator==(const TListenAddress&) const = default;
};

// "PORT", "IPV4:PORT" or "[IPV6]:PORT", the port from 1 to 65535. The address is the
// loopback one unless given, so that nothing reaches the network unless asked. Host names
// are refused: a listening address that depends on name resolution at start-up is fragile.
std::optional<TListenAddress> ParseListenAddress(std::string_view text);

// The address as the user writes it: "127.0.0.1:9101", "[::1]:9101".
std::string ListenAddressText(const TListenAddress& address);

} // namespace orlavec
