#pragma once
// The part of a WHATWG URL parser that link screening needs: whether an absolute address parses,
// its scheme, and its host in the parser's serialised form. The special schemes http, https, ws,
// wss and ftp are read with full host parsing (IDNA, IPv4 in every number form, IPv6); other
// schemes other than file with an opaque host or an opaque path. Paths, queries and fragments
// never fail to parse and are not kept.

#include <optional>
#include <string>
#include <string_view>

namespace quorvant_engine::links::url {

struct Parsed {
    std::string scheme;              // lower case
    std::optional<std::string> host; // "example.com", "xn--...", "1.2.3.4", "[::1]"; "" for an
                                     // empty opaque host; none without an authority
};

// nullopt when the parser fails, and for "file:" addresses, which it does not read.
std::optional<Parsed> parse(std::string_view input);

// Domain to ASCII and to Unicode with the URL rules' options (UTS #46 non-transitional,
// CheckBidi and CheckJoiners on; hyphen, STD3 and DNS length rules off). nullopt on an error.
std::optional<std::string> domain_to_ascii(std::string_view domain);
std::optional<std::string> domain_to_unicode(std::string_view domain);

} // namespace quorvant_engine::links::url
