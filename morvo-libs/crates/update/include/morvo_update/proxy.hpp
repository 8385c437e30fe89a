#pragma once
// Which proxy the updater connects through: the standard proxy environment variables when one
// names a proxy, else the desktop's proxy settings, else none (direct connections). The chosen
// proxy always lets the loopback names through directly, besides the exceptions configured.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvo_update::proxy {

enum class Protocol : unsigned char { Http, Https, Socks4, Socks4a, Socks5, Socks5h };

// "HTTP", "HTTPS", "SOCKS4", "SOCKS4a", "SOCKS5", "SOCKS5h".
std::string_view protocol_name(Protocol protocol);
// 80 for HTTP, 443 for HTTPS, 1080 for the SOCKS kinds.
std::uint16_t default_port(Protocol protocol);

// The proxy the HTTP client connects through.
struct Proxy {
    Protocol protocol = Protocol::Http;
    // A host name, a dotted IPv4 address or an IPv6 address in brackets, as an address writes it.
    std::string host;
    std::uint16_t port = 80;
    // The credentials, when the address carried them (percent-escapes decoded). Never logged.
    std::optional<std::string> user;
    std::optional<std::string> password;
    // The hosts reached directly, in order, as the entry reader took them.
    std::vector<std::string> no_proxy;
};

// Reads a proxy address: [scheme://][user[:password]@]host[:port][/…], the scheme one of http,
// https, socks4, socks4a, socks5 and socks5h in any case (none: http); a path after the address
// is ignored. A missing or empty port is the protocol's default port. None when the text is not
// such an address. The result has no no-proxy entries.
std::optional<Proxy> read_address(std::string_view text);

// Reads one no-proxy entry: trimmed, without white space, control characters or ","; none when
// it can't be one.
std::optional<std::string> read_no_proxy_entry(std::string_view text);

// A proxy of `protocol` on `host` and `port` with the readable `entries` as its no-proxy list
// (the others left out without a word). Fails, with a lower-case sentence, when the host is not a
// host name or an address, or the port is 0. A bare IPv6 address is put in brackets.
quorvant_core::Result<Proxy, std::string> build(Protocol protocol, std::string_view host,
                                                std::uint16_t port, std::optional<std::string> user,
                                                std::optional<std::string> password,
                                                std::span<const std::string> entries);

// The proxy named by the first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY and
// http_proxy that holds a readable address; unreadable values (and values that are not UTF-8)
// are passed over.
std::optional<Proxy> from_environment();

// The proxy found in the desktop's settings.
struct SystemProxy {
    std::string host;                    // not empty; no space, "/" or "@"
    std::optional<std::uint16_t> port;   // absent when the settings give none (or 0)
    std::vector<std::string> exceptions; // the configured exceptions, in order, empty ones left out
    std::string source;                  // "desktop proxy settings"
};

// Reads what `gsettings list-recursively org.gnome.system.proxy` prints. A proxy only when the
// mode is 'manual'; the https host and port are tried before the http ones, and the exceptions
// are the ignore-hosts list. Passwords in the text are never kept.
std::optional<SystemProxy> parse_gnome_proxy(std::string_view text);

// The proxy to use, or none for direct connections; never fails. From the environment, with the
// no-proxy variable's entries (NO_PROXY, else no_proxy when NO_PROXY is unset or not UTF-8) then
// localhost, 127.0.0.1 and [::1]. Else from the desktop's settings through /usr/bin/gsettings
// (at most 3 seconds), with the loopback names then the exceptions. Logs the choice at info level
// under morvo_update::proxy, never with a user name or password.
std::optional<Proxy> pick();

} // namespace morvo_update::proxy
