// The addresses students can type to reach the hub: read from the system's interfaces
// (getifaddrs), then chosen, ordered and formatted by pure functions that tests drive with a table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Windows' headers define `interface` (COM's keyword) as a macro; whoever included them first,
// it is a field's name here.
#ifdef interface
#undef interface
#endif

namespace hub {

struct InterfaceAddress {
    std::string interface;  // "eth0"
    std::string address;    // numeric, IPv6 without brackets: "192.168.1.20", "2001:db8::5"
    bool ipv6 = false;
    bool loopback = false;
};

// What the system lists, before any choice: every up interface's IPv4 and IPv6 addresses.
struct AddressScan {
    std::vector<InterfaceAddress> addresses;
    std::string error;  // "" when the system answered; else one line naming the cause
};
AddressScan scan_interfaces();

// The addresses worth printing, in a fixed order: other interfaces before loopback, then by
// interface name, IPv4 before IPv6, then by address. Link-local, unspecified and multicast
// IPv6 are dropped (nobody can type a link-local address with its zone into a browser); an
// interface's IPv6 addresses are kept only when it has no IPv4 one, so that the list stays one
// line per interface on an ordinary network.
std::vector<InterfaceAddress> choose_addresses(std::vector<InterfaceAddress> found);

// What the hub listening on `host` can be reached at: 0.0.0.0 takes only the IPv4 ones, "::"
// all of them, and a named address itself only (the interfaces are not asked then).
std::vector<InterfaceAddress> reachable_addresses(const std::vector<InterfaceAddress>& chosen,
                                                  std::string_view host);

// A numeric IPv4 or IPv6 address in its one written form (an IPv4-mapped IPv6 address as
// IPv4); none for anything else.
std::optional<std::string> canonical_address(std::string_view text);
// The client that an X-Forwarded-For header names last (the one the nearest proxy saw); none
// when that entry is not a numeric address.
std::optional<std::string> forwarded_client(std::string_view header);

// scan_interfaces then choose_addresses.
AddressScan interface_addresses();

// One link per address: http://ADDRESS:PORT/ (IPv6 in brackets, ":80" left out), followed by
// join.html?class=CODE when a code is given (percent-encoded beyond letters, digits and -._~).
// `port` is the bound port: 0 throws std::invalid_argument.
std::vector<std::string> join_urls(const std::vector<InterfaceAddress>& addresses,
                                   std::uint16_t port, std::string_view code);

}  // namespace hub
