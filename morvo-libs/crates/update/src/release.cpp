/*
 * Reads releases in GitHub's JSON form and SHA-256 checksum lists, keeping only what passes its
 * checks. Both JSON entry points go through from_json, which needs a usable tag and drops, cuts or
 * replaces other fields that don't fit. Addresses are tied to the service and repository: an asset
 * must lie under the download prefix, and a release's link under the releases page. Asset names,
 * the file part of download addresses and the names in checksum lists all pass the same
 * valid_file_name test.
 */
#include "morvo_update/release.hpp"

#include "text.hpp"
#include "unicode_text.hpp"

#include <date/date.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>
#include <sstream>

#ifndef QV_UPDATE_API_BASE
// Set only when the build hasn't defined it, so another service can be compiled in. Addresses in
// an answer are compared with the web base, so both bases must belong to the same service.
#define QV_UPDATE_API_BASE "https://api.github.com"
#endif
#ifndef QV_UPDATE_WEB_BASE
#define QV_UPDATE_WEB_BASE "https://github.com"
#endif
#ifndef QV_UPDATE_REPOSITORY
#define QV_UPDATE_REPOSITORY "kestrelon-pdf/quorvant"
#endif

namespace morvo_update::release {

namespace {

using json = nlohmann::json;

// The limits count bytes. A tag over its limit makes the release unusable, while a name or body is
// merely cut.
constexpr std::size_t kTagLimit = 64;
constexpr std::size_t kNameLimit = 120;
constexpr std::size_t kBodyLimit = 65'536;
constexpr std::string_view kEllipsis = "\u2026";

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_hex(std::string_view s) {
    for (char c : s) {
        if (!is_hex(c)) return false;
    }
    return true;
}

// The ellipsis comes on top of the limit and takes three bytes in UTF-8, so a cut name can reach
// 123 bytes.
std::string cut(std::string_view s, std::size_t limit) {
    if (s.size() <= limit) return std::string(s);
    return std::string(s.substr(0, text::boundary_at_most(s, limit))) + std::string(kEllipsis);
}

// An RFC 3339 date-time with offset ("Z" or ±hh:mm), fractions of a second allowed.
// The date library's reader of seconds trips g++ 12's uninitialised-use analysis once inlined
// here (its value is always written before use).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
std::optional<std::int64_t> rfc3339(std::string_view text) {
    std::string s(text::trim_unicode(text));
    // Ten characters of date, the "T", eight of time and a "Z" make 20, the shortest valid form.
    // The test also keeps s[10] in range.
    if (s.size() < 20) return std::nullopt;
    if (s[10] == 't') s[10] = 'T';
    if (s[10] != 'T') return std::nullopt;
    if (s.back() == 'Z' || s.back() == 'z') {
        s.pop_back();
        s += "+00:00";
    }
    std::istringstream in(s);
    date::sys_time<std::chrono::microseconds> when;
    in >> date::parse("%FT%T%Ez", when);
    // Anything left after the offset makes the text invalid. Before 1970 floor still rounds
    // towards the past, where a plain cast would round towards zero: -0.5 s becomes -1.
    if (in.fail() || in.peek() != std::char_traits<char>::eof()) return std::nullopt;
    return std::chrono::floor<std::chrono::seconds>(when).time_since_epoch().count();
}
#pragma GCC diagnostic pop

// Without a valid name and address the asset is dropped. A digest or size that doesn't fit only
// leaves its field empty or 0.
std::optional<Asset> asset_from_value(const json& v, std::string_view prefix) {
    if (!v.is_object()) return std::nullopt;
    const auto name = v.find("name");
    if (name == v.end() || !name->is_string() || !valid_file_name(name->get_ref<const std::string&>())) {
        return std::nullopt;
    }
    const auto url = v.find("browser_download_url");
    if (url == v.end() || !url->is_string() ||
        !download_url_under(url->get_ref<const std::string&>(), prefix)) {
        return std::nullopt;
    }
    Asset asset{name->get<std::string>(), url->get<std::string>(), std::nullopt, 0};
    if (const auto d = v.find("digest"); d != v.end() && d->is_string()) {
        const auto& s = d->get_ref<const std::string&>();
        // Seven characters of "sha256:" and 64 hex digits make 71. The digits are stored in lower
        // case, as parse_sha256sums does, so the two can be compared as text.
        if (s.size() == 71 && s.starts_with("sha256:") && all_hex(std::string_view(s).substr(7))) {
            asset.digest = text::lower(std::string_view(s).substr(7));
        }
    }
    if (const auto size = v.find("size"); size != v.end() && size->is_number_unsigned()) {
        asset.size = size->get<std::uint64_t>();
    } else if (size != v.end() && size->is_number_integer() && size->get<std::int64_t>() >= 0) {
        asset.size = static_cast<std::uint64_t>(size->get<std::int64_t>());
    }
    return asset;
}

std::optional<Release> from_json(const json& v, const Service& service,
                                 std::string_view repository) {
    if (v.is_object()) {
        if (const auto d = v.find("draft"); d != v.end() && d->is_boolean() && d->get<bool>()) {
            return std::nullopt;
        }
        // GitHub reports an error as an object with a message text, which must not pass for a
        // release.
        if (const auto m = v.find("message"); m != v.end() && m->is_string()) return std::nullopt;
    }
    if (!v.is_object()) return std::nullopt;
    const auto tag = v.find("tag_name");
    if (tag == v.end() || !tag->is_string()) return std::nullopt;
    const auto& tag_text = tag->get_ref<const std::string&>();
    if (tag_text.empty() || tag_text.size() > kTagLimit) return std::nullopt;

    Release r;
    r.tag_name = tag_text;
    // The general releases page stays in place when html_url is absent or refused.
    r.html_url = service.releases_page(repository);
    if (const auto h = v.find("html_url"); h != v.end() && h->is_string()) {
        if (auto ok = safe_release_html_url(service, repository, h->get_ref<const std::string&>())) {
            r.html_url = std::move(*ok);
        }
    }
    if (const auto a = v.find("assets"); a != v.end() && a->is_array()) {
        const auto prefix = service.download_prefix(repository);
        for (const auto& element : *a) {
            if (auto asset = asset_from_value(element, prefix)) r.assets.push_back(std::move(*asset));
        }
    }
    // A tag that is no version isn't an error here: label falls back to the tag, and
    // parse_github_release_list skips the release.
    r.version = version::parse(tag_text);
    r.name = tag_text;
    if (const auto n = v.find("name"); n != v.end() && n->is_string() &&
                                       !n->get_ref<const std::string&>().empty()) {
        r.name = cut(n->get_ref<const std::string&>(), kNameLimit);
    }
    if (const auto p = v.find("published_at"); p != v.end() && p->is_string()) {
        r.published_at = rfc3339(p->get_ref<const std::string&>());
    }
    if (const auto b = v.find("body"); b != v.end() && b->is_string()) {
        r.body = cut(b->get_ref<const std::string&>(), kBodyLimit);
    }
    if (const auto p = v.find("prerelease"); p != v.end() && p->is_boolean()) {
        r.prerelease = p->get<bool>();
    }
    return r;
}

} // namespace

std::string Service::releases_page(std::string_view repository) const {
    return web_base + "/" + std::string(repository) + "/releases";
}

std::string Service::download_prefix(std::string_view repository) const {
    return releases_page(repository) + "/download/";
}

Service default_service() {
    return {QV_UPDATE_API_BASE, QV_UPDATE_WEB_BASE};
}

std::string default_repository() {
    return QV_UPDATE_REPOSITORY;
}

std::string Release::label() const {
    return version ? version->text() : tag_name;
}

// An answer that isn't a JSON array is an error, but an array with nothing suitable succeeds with
// an empty optional, so callers must tell the two apart. Versions decide which release wins, not
// the publishing dates.
quorvant_core::Result<std::optional<Release>, Error>
parse_github_release_list(std::string_view text, const Service& service,
                          std::string_view repository, bool allow_prerelease) {
    json value;
    try {
        // The reader accepts only space, tab, line feed and carriage return around the value.
        value = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
        return std::unexpected("unreadable answer from GitHub (" + std::string(e.what()) + ")");
    }
    if (!value.is_array()) return std::unexpected(Error("unexpected answer from GitHub"));
    std::optional<Release> best;
    for (const auto& element : value) {
        auto r = from_json(element, service, repository);
        if (!r || !r->version) continue;
        // Either sign is enough: the flag in the answer or a pre-release part in the version
        // itself.
        if (!allow_prerelease && (r->prerelease || !r->version->pre.empty())) continue;
        if (!best || version::newer(*r->version, *best->version)) best = std::move(r);
    }
    return best;
}

std::optional<Release> release_from_value(std::string_view element_json, const Service& service,
                                          std::string_view repository) {
    // With exceptions turned off, bad JSON comes back as a discarded value. Unlike the list, this
    // call neither needs a readable version nor filters pre-releases.
    const json v = json::parse(element_json.begin(), element_json.end(), nullptr, false);
    if (v.is_discarded()) return std::nullopt;
    return from_json(v, service, repository);
}

bool valid_file_name(std::string_view name) {
    // The test for a leading dot also covers "." and "..".
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    for (std::size_t i = 0; i < name.size();) {
        const auto d = text::decode_first(name.substr(i));
        // A name becomes a file name and a message text: it must be UTF-8.
        if (d.length == 0) return false;
        const char32_t c = d.c;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        // Windows doesn't allow these characters in file names. Refusing both slashes also keeps a
        // name from pointing into another directory.
        if (c < 0x80 && std::string_view("\"*/:<>?\\|").find(static_cast<char>(c)) !=
                            std::string_view::npos) {
            return false;
        }
        i += d.length;
    }
    return true;
}

// Exactly a tag and a file name must follow the prefix, as in "v1.2.0/app.zip": no slash or a
// second one refuses the address.
bool download_url_under(std::string_view address, std::string_view prefix) {
    if (!address.starts_with(prefix)) return false;
    const std::string_view rest = address.substr(prefix.size());
    if (rest.find_first_of("#?\\") != std::string_view::npos) return false;
    // An encoded slash or backslash would escape the count of slashes below and become a separator
    // only when decoded.
    for (std::size_t at = rest.find('%'); at != std::string_view::npos; at = rest.find('%', at + 1)) {
        const auto code = text::lower(rest.substr(at + 1, 2));
        if (code == "2f" || code == "5c") return false;
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || rest.find('/', slash + 1) != std::string_view::npos) {
        return false;
    }
    const auto tag = rest.substr(0, slash);
    if (tag.empty() || tag.size() > kTagLimit || tag == "." || tag == "..") return false;
    return valid_file_name(rest.substr(slash + 1));
}

bool safe_web_link(std::string_view address) {
    constexpr std::string_view kScheme = "https://";
    if (!address.starts_with(kScheme) || address.size() > 2000) return false;
    const auto rest = address.substr(kScheme.size());
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // With an "@" in the authority, the text before it could look like the host while the link
    // leads elsewhere.
    if (authority.empty() || authority.find_first_of("@\\") != std::string_view::npos) return false;
    for (std::size_t i = 0; i < address.size();) {
        const auto d = text::decode_first(address.substr(i));
        if (d.length == 0) return false;
        const char32_t c = d.c;
        if (c < 0x21 || (c >= 0x7F && c <= 0x9F) || text::is_unicode_space(c)) return false;
        if (c < 0x80 &&
            std::string_view("!\"$%&'()*;<>[]^`{|}").find(static_cast<char>(c)) !=
                std::string_view::npos) {
            return false;
        }
        i += d.length;
    }
    return true;
}

std::optional<std::string> safe_release_html_url(const Service& service,
                                                 std::string_view repository,
                                                 std::string_view address) {
    if (!safe_web_link(address)) return std::nullopt;
    const auto page = service.releases_page(repository);
    if (address == page) return std::string(address);
    if (!address.starts_with(page + "/")) return std::nullopt;
    std::string_view rest = address.substr(page.size() + 1);
    // safe_web_link has already refused any "%", so the test of the parts below can't be passed by
    // an encoded "..".
    if (rest.empty() || rest.find_first_of("#?\\") != std::string_view::npos) return std::nullopt;
    for (;;) {
        const auto slash = rest.find('/');
        const auto part = rest.substr(0, slash);
        // An empty part means a double or trailing slash; "." and ".." would change the path when
        // the link is resolved.
        if (part.empty() || part == "." || part == "..") return std::nullopt;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return std::string(address);
}

// Lines that don't fit are skipped without an error, so an empty result can also mean an
// unreadable list. Repeated names are all kept, in their order.
std::vector<Checksum> parse_sha256sums(std::string_view text) {
    std::vector<Checksum> out;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = text::trim_unicode(line);
        // The hash ends at the first white space.
        std::size_t at = 0;
        std::size_t space_len = 0;
        for (; at < line.size();) {
            const auto d = text::decode_first(line.substr(at));
            if (d.length != 0 && text::is_unicode_space(d.c)) {
                space_len = d.length;
                break;
            }
            // A length of 0 marks a byte that can't be decoded; stepping over it keeps the loop
            // moving.
            at += d.length == 0 ? 1 : d.length;
        }
        if (space_len == 0) continue;
        const auto hash = line.substr(0, at);
        if (hash.size() != 64 || !all_hex(hash)) continue;
        std::string_view name = text::trim_unicode(line.substr(at));
        while (name.starts_with('*')) name.remove_prefix(1);
        // The "*" removed above is the mark sha256sum puts before a name in binary mode. It has to
        // go first, since this test refuses it.
        if (!valid_file_name(name)) continue;
        out.push_back({text::lower(hash), std::string(name)});
    }
    return out;
}

} // namespace morvo_update::release
