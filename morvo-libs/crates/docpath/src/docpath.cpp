#include "morvo_docpath/docpath.hpp"
#include "quorvant_core/utf8.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace morvo_docpath {
namespace {

using Kind = Root::Kind;

constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool equal_fold(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    }
    return true;
}

bool starts_with_fold(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_fold(text.substr(0, prefix.size()), prefix);
}

// Decodes one UTF-8 scalar at `i`, advancing it; nullopt for an invalid sequence.
std::optional<char32_t> next_scalar(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    std::size_t len = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, c = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, c = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return std::nullopt;
    }
    if (s.size() - i < len) return std::nullopt;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    i += len;
    return c;
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        if (!next_scalar(s, i)) return false;
    }
    return true;
}

// Control characters and slashes that only look like one; a path holding them means something
// other than what the user reads. Invalid UTF-8 is refused the same way.
bool screen(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = next_scalar(text, i);
        if (!c) return false;
        if (*c <= 0x1F || (*c >= 0x7F && *c <= 0x9F)) return false;
        if (*c == 0x2215 || *c == 0x29F5 || *c == 0xFF0F || *c == 0xFF3C) return false;
    }
    return true;
}

// Windows-1252 as the WHATWG Encoding Standard maps 0x80-0x9F; its five unassigned bytes map to
// the C1 control of the same value.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

int hex_value(char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Each run of consecutive escapes is read as UTF-8 when it is valid, else byte by byte as
// Windows-1252, so the result is always valid UTF-8.
std::string percent_decode(std::string_view text) {
    std::string out;
    std::string run;
    auto flush = [&] {
        if (run.empty()) return;
        if (valid_utf8(run)) {
            out += run;
        } else {
            for (const char b : run) {
                const auto u = static_cast<unsigned char>(b);
                quorvant_core::utf8::append(out, u >= 0x80 && u <= 0x9F ? kCp1252High[u - 0x80] : u);
            }
        }
        run.clear();
    };
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            run += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 3;
            continue;
        }
        flush();
        out += text[i++];
    }
    flush();
    return out;
}

bool dots_and_spaces(std::string_view piece) {
    return std::all_of(piece.begin(), piece.end(), [](char c) { return c == '.' || c == ' '; });
}

Result<void> check_piece(std::string_view piece) {
    if (is_dos_device(piece)) return std::unexpected(Refused::Device);
    if (dots_and_spaces(piece) && piece != "." && piece != "..") {
        return std::unexpected(Refused::Invalid);
    }
    return {};
}

// The text up to the first separator accepted by `sep`, and what follows that separator
// (nullopt when there is none).
template <class Sep>
std::pair<std::string_view, std::optional<std::string_view>> split_first(std::string_view text,
                                                                          Sep sep) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (sep(text[i])) return {text.substr(0, i), text.substr(i + 1)};
    }
    return {text, std::nullopt};
}

bool is_backslash(char c) { return c == '\\'; }

bool is_url_scheme_char(char c) {
    return is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
}

constexpr std::array<std::string_view, 25> kKnownSchemes = {
    "ws",    "ftp",   "jar",    "smb",    "sms",      "ssh",       "tel",
    "wss",   "blob",  "data",   "file",   "ftps",     "http",      "news",
    "nntp",  "sftp",  "about",  "https",  "shell",    "mailto",    "webdav",
    "vbscript", "search-ms", "javascript", "view-source"};

bool known_scheme(std::string_view part) {
    std::string lower(part);
    std::transform(lower.begin(), lower.end(), lower.begin(), to_lower);
    if (lower.starts_with("ms-")) return true;
    return std::find(kKnownSchemes.begin(), kKnownSchemes.end(), lower) != kKnownSchemes.end();
}

// Rewrites a file: URL as the path it names; the caller goes on with the result.
Result<std::string> file_url_path(std::string_view link) {
    std::string_view rest = link.substr(5);
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    std::string text = percent_decode(rest);
    if (text.empty() || !screen(text)) return std::unexpected(Refused::Invalid);

    if (text.size() >= 2 && is_sep(text[0]) && is_sep(text[1])) {
        const std::string_view after(text.data() + 2, text.size() - 2);
        std::size_t end = 0;
        while (end < after.size() && !is_sep(after[end])) ++end;
        const std::string_view authority = after.substr(0, end);
        const std::string_view path = after.substr(end);
        if (authority.size() == 2 && is_alpha(authority[0]) &&
            (authority[1] == '|' || authority[1] == ':')) {
            return std::string{authority[0], ':'} + std::string(path);
        }
        if (!authority.empty() && !equal_fold(authority, "localhost")) {
            return std::unexpected(Refused::OtherComputer);
        }
        if (path.empty()) return std::unexpected(Refused::Invalid);
        text = std::string(path);
    }
    if (text.size() >= 3 && is_sep(text[0]) && is_alpha(text[1]) &&
        (text[2] == '|' || text[2] == ':') && (text.size() == 3 || is_sep(text[3]))) {
        text = std::string{text[1], ':'} + text.substr(3);
    }
    return text;
}

// Refuses a link that is a URL of another scheme, or names a device before its first colon.
Result<void> screen_scheme(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon < 2) return {};
    const std::string_view prefix = text.substr(0, colon);
    if (!is_alpha(prefix[0]) || !std::all_of(prefix.begin(), prefix.end(), is_url_scheme_char)) {
        return {};
    }
    if (is_dos_device(prefix)) return std::unexpected(Refused::Device);
    const auto first_segment = split_first(text, is_sep).first;
    if (first_segment.ends_with(':')) return std::unexpected(Refused::NotFilePath);
    std::string_view parts = prefix;
    while (true) {
        const auto [part, more] = split_first(parts, [](char c) { return c == '+'; });
        if (!part.empty() && known_scheme(part)) return std::unexpected(Refused::NotFilePath);
        if (!more) break;
        parts = *more;
    }
    return {};
}

// The parent folder of a raw path: trailing separators and the last element removed, the root
// kept. Empty when the path has no parent.
std::string raw_parent(std::string_view path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    if (end == 1 && path[0] == '/') return {};
    const auto slash = path.substr(0, end).rfind('/');
    if (slash == std::string_view::npos) return {};
    std::size_t keep = slash;
    while (keep > 0 && path[keep - 1] == '/') --keep;
    return keep == 0 ? std::string("/") : std::string(path.substr(0, keep));
}

// Resolves a relative link against a base path that is not UTF-8, on its bytes.
Result<std::string> resolve_raw(std::string_view base, const std::vector<std::string>& link) {
    std::string path = raw_parent(base);
    for (const auto& c : link) {
        if (c == ".") continue;
        if (c == "..") {
            if (path.empty() || path.find_first_not_of('/') == std::string::npos) {
                return std::unexpected(Refused::Invalid);
            }
            path = raw_parent(path);
            continue;
        }
        if (!path.empty() && !path.ends_with('/')) path += '/';
        path += c;
    }
    return path;
}

// Drops "." and applies "..", never above a root.
Result<std::vector<std::string>> normalise(const Root& root, std::vector<std::string> in) {
    std::vector<std::string> out;
    out.reserve(in.size());
    for (auto& c : in) {
        if (c == ".") continue;
        if (c == "..") {
            if (!out.empty() && out.back() != "..") {
                out.pop_back();
                continue;
            }
            if (root.kind != Kind::Relative && root.kind != Kind::DriveRelative) {
                return std::unexpected(Refused::Invalid);
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && equal_fold(a, b);
}

std::string join(const Root& root, const std::vector<std::string>& comps) {
    std::string out;
    char sep = '\\';
    switch (root.kind) {
        case Kind::Relative:
            if (comps.empty()) return ".";
            sep = '/';
            break;
        case Kind::Rooted:
            out = "/";
            sep = '/';
            break;
        case Kind::DriveRelative:
            out = {root.letter, ':'};
            break;
        case Kind::Drive:
            out = {root.letter, ':', '\\'};
            break;
        case Kind::VerbatimDrive:
            out = std::string("\\\\?\\") + root.letter + ":\\";
            break;
        case Kind::Share:
            out = root.verbatim ? "\\\\?\\UNC\\" : "\\\\";
            out += root.server + '\\' + root.share + '\\';
            break;
    }
    for (std::size_t i = 0; i < comps.size(); ++i) {
        if (i > 0) out += sep;
        out += comps[i];
    }
    return out;
}

Parsed drive(Kind kind, char letter, std::vector<std::string> comps) {
    Parsed p;
    p.root.kind = kind;
    p.root.letter = letter;
    p.comps = std::move(comps);
    return p;
}

} // namespace

std::string_view message(Refused reason) {
    switch (reason) {
        case Refused::OtherComputer:
            return "the path is on another computer";
        case Refused::Device:
            return "the path names a device, not a file";
        case Refused::NotFilePath:
            return "the link is not a file path";
        case Refused::Invalid:
            return "the path is not valid";
    }
    std::unreachable();
}

bool is_dos_device(std::string_view name) {
    std::string_view stem = name.substr(0, name.find_first_of(".:"));
    while (stem.ends_with(' ')) stem.remove_suffix(1);
    if (stem.size() < 3) return false;
    for (const std::string_view d : {"aux", "con", "nul", "prn", "conin$", "conout$"}) {
        if (equal_fold(stem, d)) return true;
    }
    if (!starts_with_fold(stem, "com") && !starts_with_fold(stem, "lpt")) return false;
    const std::string_view tail = stem.substr(3);
    if (tail.size() == 1) return is_digit(tail[0]);
    // The superscripts one, two and three, which Windows also accepts as port numbers.
    return tail == "\u00B9" || tail == "\u00B2" || tail == "\u00B3";
}

Result<std::vector<std::string>> comps(std::string_view text, bool check_devices) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && !is_sep(text[end])) ++end;
        if (end > i) {
            const std::string_view piece = text.substr(i, end - i);
            if (check_devices) QV_TRY(check_piece(piece));
            out.emplace_back(piece);
        }
        i = end + 1;
    }
    return out;
}

Result<std::vector<std::string>> verbatim_comps(std::string_view text, bool check_devices) {
    std::vector<std::string> out;
    std::string_view rest = text;
    while (true) {
        const auto [piece, more] = split_first(rest, is_backslash);
        if (piece.empty()) {
            if (!more) break; // a trailing "\" (or no text at all)
            return std::unexpected(Refused::Invalid);
        }
        if (piece == "." || piece == ".." || piece.find('/') != std::string_view::npos) {
            return std::unexpected(Refused::Invalid);
        }
        if (check_devices) QV_TRY(check_piece(piece));
        out.emplace_back(piece);
        if (!more) break;
        rest = *more;
    }
    return out;
}

Result<Parsed> parse_share(std::string_view text, bool verbatim, bool check_devices) {
    auto sep = [verbatim](char c) { return verbatim ? c == '\\' : is_sep(c); };
    const auto [server, after_server] = split_first(text, sep);
    const auto [share, after_share] =
        split_first(after_server.value_or(std::string_view{}), sep);
    if (server.empty() || share.empty()) return std::unexpected(Refused::OtherComputer);
    const std::string_view rest = after_share.value_or(std::string_view{});
    Parsed p;
    p.root.kind = Kind::Share;
    p.root.server = std::string(server);
    p.root.share = std::string(share);
    p.root.verbatim = verbatim;
    p.comps = verbatim ? QV_TRY(verbatim_comps(rest, check_devices))
                       : QV_TRY(comps(rest, check_devices));
    return p;
}

Result<Parsed> parse(std::string_view text, bool check_devices) {
    if (text.empty()) return Parsed{};
    if (!is_sep(text[0])) {
        if (text.size() >= 2 && text[1] == ':' && is_alpha(text[0])) {
            if (text.size() == 2) return drive(Kind::DriveRelative, text[0], {});
            if (text.size() >= 3 && is_sep(text[2])) {
                return drive(Kind::Drive, text[0], QV_TRY(comps(text.substr(3), check_devices)));
            }
            return drive(Kind::DriveRelative, text[0],
                         QV_TRY(comps(text.substr(2), check_devices)));
        }
        return Parsed{Root{}, QV_TRY(comps(text, check_devices))};
    }
    if (text.size() < 2 || !is_sep(text[1])) {
        // \??\ is the native object namespace, which reaches devices.
        if (text.substr(1).starts_with("??") && (text.size() == 3 || is_sep(text[3]))) {
            return std::unexpected(Refused::Device);
        }
        Parsed p;
        p.root.kind = Kind::Rooted;
        p.comps = QV_TRY(comps(text.substr(1), check_devices));
        return p;
    }

    const std::string_view rest = text.substr(2);
    const auto [first, after_first] = split_first(rest, is_sep);
    if (first.size() != 1 || (first[0] != '?' && first[0] != '.')) {
        return parse_share(rest, false, check_devices);
    }
    if (text.starts_with("\\\\?\\")) {
        const std::string_view v = text.substr(4);
        const auto [f, after_f] = split_first(v, is_backslash);
        if (after_f && f.size() == 2 && is_alpha(f[0]) && f[1] == ':') {
            return drive(Kind::VerbatimDrive, f[0], QV_TRY(verbatim_comps(*after_f, check_devices)));
        }
        if (after_f && equal_fold(f, "UNC")) return parse_share(*after_f, true, check_devices);
        return std::unexpected(Refused::Device);
    }
    // \\.\ and the mixed-separator forms: only their UNC spelling names a file.
    if (after_first) {
        const auto [m, after_m] = split_first(*after_first, is_sep);
        if (equal_fold(m, "UNC")) {
            return parse_share(after_m.value_or(std::string_view{}), false, check_devices);
        }
    }
    return std::unexpected(Refused::Device);
}

std::vector<std::string> folder(std::vector<std::string> comps) {
    if (!comps.empty()) comps.pop_back();
    return comps;
}

Result<std::string> resolve(std::string_view link, std::optional<std::string_view> base) {
    if (link.empty() || !screen(link)) return std::unexpected(Refused::Invalid);
    std::string decoded;
    if (starts_with_fold(link, "file:")) {
        decoded = QV_TRY(file_url_path(link));
        link = decoded;
    }
    QV_TRY(screen_scheme(link));
    Parsed parsed = QV_TRY(parse(link, true));

    Root root = std::move(parsed.root);
    std::vector<std::string> joined = std::move(parsed.comps);
    std::optional<Root> base_share;
    if (base && valid_utf8(*base)) {
        const auto b = parse(*base, false);
        if (b && b->root.kind == Kind::Share) base_share = b->root;
        switch (root.kind) {
            case Kind::Relative:
                if (!b) return std::unexpected(b.error());
                {
                    auto c = folder(b->comps);
                    c.insert(c.end(), std::make_move_iterator(joined.begin()),
                             std::make_move_iterator(joined.end()));
                    joined = std::move(c);
                }
                root = b->root;
                break;
            case Kind::Rooted:
                if (b && b->root.kind != Kind::Relative && b->root.kind != Kind::DriveRelative) {
                    root = b->root;
                }
                break;
            case Kind::DriveRelative:
                if (b && (b->root.kind == Kind::Drive || b->root.kind == Kind::VerbatimDrive) &&
                    to_lower(b->root.letter) == to_lower(root.letter)) {
                    auto c = folder(b->comps);
                    c.insert(c.end(), std::make_move_iterator(joined.begin()),
                             std::make_move_iterator(joined.end()));
                    joined = std::move(c);
                    root = b->root;
                }
                break;
            default:
                break;
        }
    } else if (base && root.kind == Kind::Relative) {
        return resolve_raw(*base, joined);
    }

    joined = QV_TRY(normalise(root, std::move(joined)));
    // "/./??/x" and a relative "??\x" under a rooted base would otherwise come out as the
    // object-namespace prefix that parsing refuses.
    if (root.kind == Kind::Rooted && !joined.empty() && joined.front() == "??") {
        return std::unexpected(Refused::Device);
    }
    if (root.kind == Kind::Share) {
        if (!base_share || !same_name(base_share->server, root.server) ||
            !same_name(base_share->share, root.share)) {
            return std::unexpected(Refused::OtherComputer);
        }
    }
    return join(root, joined);
}

} // namespace morvo_docpath
