/*
 * Turns the system's list of network interfaces into the addresses and join links the hub prints,
 * and reads client addresses out of request text. On POSIX systems scan_interfaces walks
 * getifaddrs and keeps each up interface's IPv4 and IPv6 addresses as numeric text.
 * choose_addresses filters, sorts and deduplicates that list, reachable_addresses narrows it to
 * the listening host, and join_urls formats one link per address. canonical_address and
 * forwarded_client normalise typed addresses by parsing them and writing them back out.
 */
#include "addresses.hpp"

#include "messages.hpp"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#undef interface  // COM's keyword, a macro of Windows' headers: the field's name here
#else
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <tuple>

namespace hub {
namespace {

// True for text inet_pton cannot read as IPv6, and for link-local, unspecified, multicast and
// IPv4-mapped addresses; the copy gives inet_pton the null-terminated string it needs.
bool ipv6_unusable(std::string_view address) {
    in6_addr a{};
    const std::string text(address);
    if (inet_pton(AF_INET6, text.c_str(), &a) != 1) return true;
    if (IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_UNSPECIFIED(&a) || IN6_IS_ADDR_MULTICAST(&a) ||
        IN6_IS_ADDR_V4MAPPED(&a))
        return true;
    return false;
}

// Numeric order of addresses, so that 10.0.0.9 comes before 10.0.0.10.
std::string address_key(const InterfaceAddress& a) {
    unsigned char bytes[16] = {};
    const std::string text = a.address;
    // Parsed addresses key as their 4 or 16 network-order bytes, which compare bytewise in numeric
    // order (0A 00 00 09 before 0A 00 00 0A); unparsable text keys as a 0xff byte and then the
    // text, so it lands late.
    if (inet_pton(a.ipv6 ? AF_INET6 : AF_INET, text.c_str(), bytes) != 1) return "\xff" + text;
    return std::string(reinterpret_cast<const char*>(bytes), a.ipv6 ? 16 : 4);
}

// Letters, digits and -._~ pass unchanged; every other byte, each UTF-8 byte included, becomes %
// and two uppercase hex digits, so a space gives %20 and "é" (C3 A9) gives %C3%A9.
std::string percent_encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Windows lists its interfaces with GetAdaptersAddresses: addresses_windows.cpp.
#ifndef _WIN32
namespace {
// Deleter for the unique_ptr below, so the list is freed on every return once getifaddrs has
// succeeded.
struct FreeIfaddrs {
    void operator()(ifaddrs* list) const { freeifaddrs(list); }
};
}  // namespace

AddressScan scan_interfaces() {
    AddressScan scan;
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        // errno is saved before the message is built, since tr and the string allocations may
        // change it.
        const int err = errno;
        scan.error = std::string(tr(N_("cannot list the network interfaces: "))) + std::strerror(err);
        return scan;
    }
    const std::unique_ptr<ifaddrs, FreeIfaddrs> list(raw);
    for (const ifaddrs* it = raw; it != nullptr; it = it->ifa_next) {
        if (it->ifa_addr == nullptr || (it->ifa_flags & IFF_UP) == 0) continue;
        const int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        char text[INET6_ADDRSTRLEN] = {};
        // The family picks the struct to read: sin_addr of sockaddr_in for IPv4, sin6_addr of
        // sockaddr_in6 for IPv6.
        const void* bytes =
            family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(it->ifa_addr)->sin6_addr);
        if (inet_ntop(family, bytes, text, sizeof text) == nullptr) continue;
        InterfaceAddress a;
        a.interface = it->ifa_name != nullptr ? it->ifa_name : "";
        a.address = text;
        a.ipv6 = family == AF_INET6;
        a.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        scan.addresses.push_back(std::move(a));
    }
    return scan;
}
#endif

std::vector<InterfaceAddress> choose_addresses(std::vector<InterfaceAddress> found) {
    // A first pass collects the interfaces that have IPv4, so the second pass can drop their IPv6
    // addresses.
    std::set<std::string> with_ipv4;
    for (const auto& a : found)
        if (!a.ipv6) with_ipv4.insert(a.interface);
    std::vector<InterfaceAddress> chosen;
    for (auto& a : found) {
        if (a.ipv6 && (with_ipv4.count(a.interface) != 0 || ipv6_unusable(a.address))) continue;
        chosen.push_back(std::move(a));
    }
    const auto key = [](const InterfaceAddress& a) {
        // Tuples compare field by field: false sorts before true, so non-loopback comes first,
        // then name, then IPv4 before IPv6, then the numeric key.
        return std::make_tuple(a.loopback, a.interface, a.ipv6, address_key(a));
    };
    std::sort(chosen.begin(), chosen.end(),
              [&](const InterfaceAddress& l, const InterfaceAddress& r) { return key(l) < key(r); });
    // std::unique removes only neighbours; the sort places equal interface and address side by
    // side, because both are part of the key.
    chosen.erase(std::unique(chosen.begin(), chosen.end(),
                             [](const InterfaceAddress& l, const InterfaceAddress& r) {
                                 return l.interface == r.interface && l.address == r.address;
                             }),
                 chosen.end());
    return chosen;
}

std::vector<InterfaceAddress> reachable_addresses(const std::vector<InterfaceAddress>& chosen,
                                                  std::string_view host) {
    if (host == "::") return chosen;
    if (host == "0.0.0.0") {
        std::vector<InterfaceAddress> out;
        for (const auto& a : chosen)
            if (!a.ipv6) out.push_back(a);
        return out;
    }
    InterfaceAddress only;
    only.address = std::string(host);
    // A host not among the chosen addresses comes back as it was typed, with no interface name and
    // marked IPv6 when it has a colon: "fe80::1" gives ipv6 true.
    only.ipv6 = host.find(':') != std::string_view::npos;
    for (const auto& a : chosen)
        if (a.address == host) return {a};
    return {only};
}

AddressScan interface_addresses() {
    AddressScan scan = scan_interfaces();
    scan.addresses = choose_addresses(std::move(scan.addresses));
    return scan;
}

std::vector<std::string> join_urls(const std::vector<InterfaceAddress>& addresses,
                                   std::uint16_t port, std::string_view code) {
    if (port == 0) throw std::invalid_argument("join_urls: port 0 is not a bound port");
    std::vector<std::string> urls;
    urls.reserve(addresses.size());
    for (const auto& a : addresses) {
        // Appended piece by piece: GCC 12 at -O3 rejects a concatenation of temporaries here
        // with a false -Wrestrict warning (as values.cpp found).
        std::string url = "http://";
        if (a.ipv6) url += '[';
        url += a.address;
        if (a.ipv6) url += ']';
        if (port != 80) {
            url += ':';
            url += std::to_string(port);
        }
        url += '/';
        if (!code.empty()) {
            url += "join.html?class=";
            url += percent_encoded(code);
        }
        urls.push_back(std::move(url));
    }
    return urls;
}

std::optional<std::string> canonical_address(std::string_view text) {
    // Empty text and text over 64 characters are rejected before they are copied and parsed.
    if (text.empty() || text.size() > 64) return std::nullopt;
    const std::string t(text);
    char out[INET6_ADDRSTRLEN] = {};
    in_addr v4{};
    // IPv4 is tried first; parsing and writing back yields one text for each address, whatever
    // form it was typed in.
    if (inet_pton(AF_INET, t.c_str(), &v4) == 1 && inet_ntop(AF_INET, &v4, out, sizeof out)) return std::string(out);
    in6_addr v6{};
    if (inet_pton(AF_INET6, t.c_str(), &v6) != 1) return std::nullopt;
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(v6.s6_addr, mapped, 12) == 0) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        if (inet_ntop(AF_INET, &v4, out, sizeof out)) return std::string(out);
        return std::nullopt;
    }
    if (!inet_ntop(AF_INET6, &v6, out, sizeof out)) return std::nullopt;
    return std::string(out);
}

std::optional<std::string> forwarded_client(std::string_view header) {
    const auto comma = header.rfind(',');
    std::string_view last = comma == std::string_view::npos ? header : header.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    return canonical_address(last);
}

}  // namespace hub
