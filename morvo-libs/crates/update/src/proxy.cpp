/*
 * Decides which proxy, if any, connections go through. The environment variables are asked first;
 * only when none of them yields a usable address is the desktop settings tool run and its printed
 * text parsed. Both routes end in build, which checks host and port again and filters the list of
 * hosts to be reached without the proxy. The parsers return an empty optional for text they can't
 * use, so that the search moves on, and an empty final result means a direct connection. Nothing
 * is cached: each pick reads its sources afresh.
 */
#include "morvo_update/proxy.hpp"

#include "morvo_update/process.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/utf8.hpp"

#include "proxy_pick.hpp"
#include "text.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <chrono>
#include <cstdlib>

namespace morvo_update::proxy {

namespace {

using text::lower;
using text::trim;
constexpr const char* kLog = "morvo_update::proxy";
// Added to the bypass list for both sources, so that connections to this machine stay off the
// proxy whatever the user's own list says.
constexpr const char* kLoopback[] = {"localhost", "127.0.0.1", "[::1]"};
// The order is the precedence: the first variable that reads as an address wins, so ALL_PROXY
// beats HTTPS_PROXY, and upper case beats lower case of the same name.
constexpr const char* kProxyVariables[] = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                           "https_proxy", "HTTP_PROXY", "http_proxy"};
constexpr std::string_view kSettingsSource = "desktop proxy settings";
// Longer than any host name the name system allows (253) with room for an IPv6 zone.
constexpr std::size_t kMaxHost = 255;


bool ascii_alnum(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<Protocol> scheme_protocol(std::string_view scheme) {
    const std::string s = lower(scheme);
    if (s == "http") return Protocol::Http;
    if (s == "https") return Protocol::Https;
    if (s == "socks4") return Protocol::Socks4;
    if (s == "socks4a") return Protocol::Socks4a;
    if (s == "socks5") return Protocol::Socks5;
    if (s == "socks5h") return Protocol::Socks5h;
    return std::nullopt;
}

// Takes the address without brackets. inet_pton needs a terminated string, hence the copy.
// INET6_ADDRSTRLEN counts the terminator, so a text of that length is already too long.
bool ipv6(std::string_view text) {
    if (text.size() >= INET6_ADDRSTRLEN) return false;
    const std::string s(text);
    in6_addr addr{};
    return ::inet_pton(AF_INET6, s.c_str(), &addr) == 1;
}

// The host as an address writes it, or none when it is neither a name nor an address.
std::optional<std::string> host_form(std::string_view host) {
    if (host.empty() || host.size() > kMaxHost) return std::nullopt;
    if (host.front() == '[') {
        // The size test must come first, because size() - 2 would wrap around for a lone "[".
        if (host.size() < 3 || host.back() != ']' || !ipv6(host.substr(1, host.size() - 2))) {
            return std::nullopt;
        }
        return std::string(host);
    }
    // The port comes separately, so a colon can only belong to a bare IPv6 address. Brackets are
    // added so that a port can follow it without ambiguity: "::1" becomes "[::1]".
    if (host.find(':') != std::string_view::npos) {
        if (!ipv6(host)) return std::nullopt;
        std::string bracketed;
        bracketed.reserve(host.size() + 2);
        bracketed += '[';
        bracketed += host;
        bracketed += ']';
        return bracketed;
    }
    // Names, dotted addresses and names in their own script (the client converts those).
    for (char ch : host) {
        const auto c = static_cast<unsigned char>(ch);
        if (!(ascii_alnum(c) || c == '-' || c == '.' || c == '_' || c >= 0x80)) {
            return std::nullopt;
        }
    }
    if (!quorvant_core::utf8::is_valid(host)) return std::nullopt;
    return std::string(host);
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX escapes decoded; a "%" that starts none stays as it is.
std::string percent_decoded(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied unchanged. "%40"
        // gives 4 * 16 + 0 = 64, an "@".
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hex_value(s[i + 1]);
            const int lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// A decimal number from 0 to 65535, a leading "+" allowed when `plus` is.
std::optional<std::uint16_t> read_port(std::string_view s, bool plus) {
    if (plus && !s.empty() && s.front() == '+') s.remove_prefix(1);
    // Five digits keep the value below 100000, so from_chars can't overflow and its result needs
    // no check. "65536" passes here and fails the range test below. Zero is let through:
    // read_address refuses it, while usable takes it as no port.
    if (s.empty() || s.size() > 5) return std::nullopt;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    unsigned value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    if (value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The pointer refers to the environment itself and holds only until the variable is changed. A
// value that isn't UTF-8 counts as unset, but an empty one doesn't.
const char* env_text(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || !quorvant_core::utf8::is_valid(v)) return nullptr;
    return v;
}

// --- The settings tool's output: one "schema key value" line per key, values in GLib's text
// form of typed values.

// A quoted string ('…' or "…", with backslash escapes) at the start of `s`; `s` moves past it.
std::optional<std::string> read_quoted(std::string_view& s) {
    if (s.empty() || (s.front() != '\'' && s.front() != '"')) return std::nullopt;
    const char quote = s.front();
    std::string out;
    // The caller's view is moved only once the closing quote is found, so a failed read leaves it
    // as it was.
    std::size_t i = 1;
    while (i < s.size()) {
        const char c = s[i];
        if (c == quote) {
            s.remove_prefix(i + 1);
            return out;
        }
        if (c != '\\' || i + 1 >= s.size()) {
            out += c;
            ++i;
            continue;
        }
        const char e = s[i + 1];
        i += 2;
        switch (e) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case 'f':
            out += '\f';
            break;
        case 'v':
            out += '\v';
            break;
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'u':
        case 'U': {
            // Eight hex digits fill the 32 bits of code exactly, so it can't overflow.
            const std::size_t digits = e == 'u' ? 4 : 8;
            char32_t code = 0;
            std::size_t n = 0;
            for (; n < digits && i + n < s.size() && hex_value(s[i + n]) >= 0; ++n) {
                code = code * 16 + static_cast<char32_t>(hex_value(s[i + n]));
            }
            if (n != digits) {
                out += e;
                break;
            }
            i += n;
            // Surrogates and values above 0x10FFFF have no UTF-8 form, so the replacement
            // character goes in instead.
            const bool scalar = code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
            quorvant_core::utf8::append(out, scalar ? code : U'\uFFFD');
            break;
        }
        default:
            out += e;
            break;
        }
    }
    return std::nullopt; // no closing quote
}

// A value that is exactly one quoted string.
std::optional<std::string> string_value(std::string_view v) {
    auto s = read_quoted(v);
    if (!s || !trim(v).empty()) return std::nullopt;
    return s;
}

// A list of strings, "['a', 'b']", or the empty list "@as []".
std::optional<std::vector<std::string>> string_list(std::string_view v) {
    if (v.starts_with("@as")) v = trim(v.substr(3));
    if (v.empty() || v.front() != '[') return std::nullopt;
    v = trim(v.substr(1));
    std::vector<std::string> out;
    if (!v.empty() && v.front() == ']')
        return trim(v.substr(1)).empty() ? std::optional(out) : std::nullopt;
    // Each round takes one string and then needs a comma or the closing bracket. After a comma
    // another string must follow, so "['a',]" is refused, and one bad element refuses the whole
    // list.
    for (;;) {
        auto s = read_quoted(v);
        if (!s) return std::nullopt;
        out.push_back(std::move(*s));
        v = trim(v);
        if (v.empty()) return std::nullopt;
        if (v.front() == ']') break;
        if (v.front() != ',') return std::nullopt;
        v = trim(v.substr(1));
    }
    if (!trim(v.substr(1)).empty()) return std::nullopt;
    return out;
}

// Raw values, still quoted, as views into the text given to parse_gnome_proxy; they are valid only
// while that text lives.
struct SchemeKeys {
    std::optional<std::string_view> host;
    std::optional<std::string_view> port;
};

// The host and port of one scheme's settings, when they are usable.
std::optional<std::pair<std::string, std::optional<std::uint16_t>>> usable(const SchemeKeys& k) {
    if (!k.host) return std::nullopt;
    auto host = string_value(*k.host);
    if (!host || host->empty() || host->find_first_of(" /@") != std::string::npos) {
        return std::nullopt;
    }
    std::optional<std::uint16_t> port;
    if (k.port) {
        port = read_port(*k.port, true);
        // A port that can't be read makes the whole scheme unusable, so that parse_gnome_proxy can
        // turn from https to http instead of connecting to a wrong port.
        if (!port) return std::nullopt;
        // The settings keep 0 for "no port given".
        if (*port == 0) port.reset();
    }
    return std::pair{std::move(*host), port};
}

} // namespace

std::string_view protocol_name(Protocol protocol) {
    switch (protocol) {
    case Protocol::Http:
        return "HTTP";
    case Protocol::Https:
        return "HTTPS";
    case Protocol::Socks4:
        return "SOCKS4";
    case Protocol::Socks4a:
        return "SOCKS4a";
    case Protocol::Socks5:
        return "SOCKS5";
    case Protocol::Socks5h:
        return "SOCKS5h";
    }
    std::unreachable();
}

// Used when no port is named: a SOCKS address without one gets 1080, and desktop settings without
// one get 80, because pick_using treats them as HTTP.
std::uint16_t default_port(Protocol protocol) {
    switch (protocol) {
    case Protocol::Http:
        return 80;
    case Protocol::Https:
        return 443;
    case Protocol::Socks4:
    case Protocol::Socks4a:
    case Protocol::Socks5:
    case Protocol::Socks5h:
        return 1080;
    }
    std::unreachable();
}

// Takes the address apart in order: scheme, authority, credentials, host and port. After a socks5h
// scheme, "bob:p%40s@proxy:1081/" gives user "bob", password "p@s", host "proxy" and port 1081.
// Without a scheme, the protocol stays as a new Proxy has it.
std::optional<Proxy> read_address(std::string_view text) {
    std::string_view rest = trim(text);
    Proxy out;
    if (const auto sep = rest.find("://"); sep != std::string_view::npos) {
        const auto protocol = scheme_protocol(rest.substr(0, sep));
        if (!protocol) return std::nullopt;
        out.protocol = *protocol;
        rest.remove_prefix(sep + 3);
    }
    // The cut comes before credentials are looked for, so these characters must be percent-encoded
    // in a password: "bob:a/b@proxy" shrinks to "bob:a", and "a" then fails as a port.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // The last "@" divides, so an earlier one stays in the password. Decoding follows the
    // splitting, so that an encoded "@" or ":" isn't mistaken for a separator.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userinfo = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        const auto colon = userinfo.find(':');
        out.user = percent_decoded(userinfo.substr(0, colon));
        if (colon != std::string_view::npos) {
            out.password = percent_decoded(userinfo.substr(colon + 1));
        }
    }
    std::string_view host = authority;
    std::string_view port;
    bool has_port = false;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return std::nullopt;
            port = after.substr(1);
            has_port = true;
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        // An IPv6 address without brackets fails here: "::1" leaves an empty host, and "fe80::1"
        // leaves ":1" as the port.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        has_port = true;
    }
    auto shaped = host_form(host);
    if (!shaped) return std::nullopt;
    out.host = std::move(*shaped);
    out.port = default_port(out.protocol);
    // A colon with nothing after it leaves the default port in place.
    if (has_port && !port.empty()) {
        const auto n = read_port(port, false);
        if (!n || *n == 0) return std::nullopt;
        out.port = *n;
    }
    return out;
}

// A comma would split the entry in two once the list is joined, so it is refused, as are control
// characters and spaces inside the entry.
std::optional<std::string> read_no_proxy_entry(std::string_view text) {
    const std::string_view e = trim(text);
    if (e.empty()) return std::nullopt;
    for (char ch : e) {
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7f || c == ',') return std::nullopt;
    }
    return std::string(e);
}

// A bad host or a port of 0 fails the call, but a bad bypass entry is only skipped, so that one
// slip in the list doesn't cost the user the proxy. User and password are stored as given and must
// already be decoded.
quorvant_core::Result<Proxy, std::string> build(Protocol protocol, std::string_view host,
                                                std::uint16_t port, std::optional<std::string> user,
                                                std::optional<std::string> password,
                                                std::span<const std::string> entries) {
    auto shaped = host_form(host);
    if (!shaped)
        return std::unexpected(std::string("the proxy host is not a host name or address"));
    if (port == 0) return std::unexpected(std::string("the proxy port is 0"));
    Proxy out;
    out.protocol = protocol;
    out.host = std::move(*shaped);
    out.port = port;
    out.user = std::move(user);
    out.password = std::move(password);
    for (const std::string& e : entries) {
        if (auto entry = read_no_proxy_entry(e)) out.no_proxy.push_back(std::move(*entry));
    }
    return out;
}

std::optional<Proxy> from_environment() {
    for (const char* name : kProxyVariables) {
        const char* value = env_text(name);
        if (value == nullptr) continue;
        // An unreadable value doesn't end the search: with an unknown scheme in ALL_PROXY, a good
        // HTTPS_PROXY still counts.
        if (auto proxy = read_address(value)) return proxy;
    }
    return std::nullopt;
}

std::optional<SystemProxy> parse_gnome_proxy(std::string_view text) {
    constexpr std::string_view kBase = "org.gnome.system.proxy";
    std::optional<std::string_view> mode;
    std::optional<std::string_view> ignore_hosts;
    SchemeKeys http;
    SchemeKeys https;
    auto first = [](std::optional<std::string_view>& slot, std::string_view value) {
        if (!slot) slot = value;
    };
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const auto a = line.find(' ');
        if (a == std::string_view::npos) continue;
        const std::string_view schema = line.substr(0, a);
        // The rest is split at its first space only, so a value may hold spaces itself, as a list
        // does. "org.gnome.system.proxy.http port 8080" gives key "port" and value "8080".
        line = trim(line.substr(a + 1));
        const auto b = line.find(' ');
        if (b == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, b);
        const std::string_view value = trim(line.substr(b + 1));
        // Only the keys read below are looked at: the stored credentials are never kept.
        if (schema == kBase) {
            if (key == "mode") first(mode, value);
            if (key == "ignore-hosts") first(ignore_hosts, value);
        } else if (schema.starts_with(kBase) && schema.substr(kBase.size()) == ".http") {
            if (key == "host") first(http.host, value);
            if (key == "port") first(http.port, value);
        } else if (schema.starts_with(kBase) && schema.substr(kBase.size()) == ".https") {
            if (key == "host") first(https.host, value);
            if (key == "port") first(https.port, value);
        }
    }
    // The value still has its quotes, hence string_value. In any mode but manual, stored hosts and
    // ports are ignored.
    if (!mode || string_value(*mode) != "manual") return std::nullopt;
    auto chosen = usable(https);
    if (!chosen) chosen = usable(http);
    if (!chosen) return std::nullopt;
    SystemProxy out;
    out.host = std::move(chosen->first);
    out.port = chosen->second;
    if (ignore_hosts) {
        // A list that can't be read is dropped, and the proxy is used without exceptions.
        if (auto list = string_list(*ignore_hosts)) {
            for (std::string& e : *list) {
                if (!e.empty()) out.exceptions.push_back(std::move(e));
            }
        }
    }
    out.source = std::string(kSettingsSource);
    return out;
}

namespace detail {

std::optional<Proxy> pick_using(const std::string& settings_tool) {
    if (auto env = from_environment()) {
        std::vector<std::string> entries;
        const char* list = env_text("NO_PROXY");
        // An empty NO_PROXY still hides no_proxy, which is asked only when the first is unset or
        // not UTF-8.
        if (list == nullptr) list = env_text("no_proxy");
        for (std::string_view rest = list ? list : ""; !rest.empty();) {
            const auto comma = rest.find(',');
            const std::string_view piece = trim(rest.substr(0, comma));
            if (!piece.empty()) entries.emplace_back(piece);
            rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
        }
        for (const char* name : kLoopback)
            entries.emplace_back(name);
        // The host has already been through host_form, which accepts its own output, and
        // read_address never gives port 0. What this call adds is the filtered bypass list.
        auto built = build(env->protocol, env->host, env->port, env->user, env->password, entries);
        // User and password stay out of the log.
        QV_LOG_INFO(kLog, "HTTP proxy: {} {}:{} (from environment variables)",
                    protocol_name(env->protocol), env->host, env->port);
        if (built) return std::move(*built);
        return env;
    }

    auto printed = process::run(settings_tool, {"list-recursively", "org.gnome.system.proxy"},
                                std::chrono::seconds(kSettingsSeconds));
    if (!printed) return std::nullopt;
    auto settings = parse_gnome_proxy(*printed);
    if (!settings) return std::nullopt;
    std::vector<std::string> entries(std::begin(kLoopback), std::end(kLoopback));
    entries.insert(entries.end(), settings->exceptions.begin(), settings->exceptions.end());
    // The settings name no protocol, so the proxy is spoken to as HTTP even when the https keys
    // supplied it. usable tests a host less strictly than host_form, so this call can still fail.
    auto built =
        build(Protocol::Http, settings->host, settings->port.value_or(default_port(Protocol::Http)),
              std::nullopt, std::nullopt, entries);
    if (!built) {
        QV_LOG_WARN(kLog, "ignoring the proxy in {} ({}); connecting directly", settings->source,
                    built.error());
        return std::nullopt;
    }
    QV_LOG_INFO(kLog, "HTTP proxy: {} {}:{} (from {})", protocol_name(built->protocol), built->host,
                built->port, settings->source);
    return std::move(*built);
}

} // namespace detail

std::optional<Proxy> pick() {
    return detail::pick_using(detail::kSettingsTool);
}

} // namespace morvo_update::proxy
