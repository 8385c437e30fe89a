// What a pinned folder shows about itself: where it lives, the names of cloud-storage folders,
// file sizes and how many of its files are drawn.

#include "quorvant_ui/home/folders_ui.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant_ui::home::folders_ui {
namespace {

constexpr std::string_view kCrumb = " \u203A ";
// The longest account text shown, in characters and with the ellipsis included.
constexpr std::size_t kAccountChars = 32;

struct Split {
    // Tells "/a/b" from "a/b", whose parts are equal once the separators are gone.
    bool absolute = false;
    std::vector<std::string_view> parts;
};

// The components of a path: "." and ".." kept as they stand, repeated separators dropped.
Split components(std::string_view path) {
    Split s;
    s.absolute = !path.empty() && path.front() == '/';
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t next = path.find('/', at);
        if (next == std::string_view::npos) next = path.size();
        if (next > at) s.parts.push_back(path.substr(at, next - at));
        at = next + 1;
    }
    return s;
}

// The path without its last component; the path itself when it has none.
std::string_view parent_of(std::string_view path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') --end;
    // Trailing slashes were skipped above, so "/a/b/" is treated as "/a/b" and gives "/a". A
    // top-level "/a" gives "/", and a single relative name gives an empty view.
    const std::size_t slash = path.substr(0, end).rfind('/');
    if (slash == std::string_view::npos) return end == 0 ? path : std::string_view{};
    if (slash + 1 == end) return path;  // "/" alone
    std::size_t cut = slash;
    while (cut > 0 && path[cut - 1] == '/') --cut;
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

// Joins the parts from index `from` on, with the separator only between them; a `from` at or past
// the end gives an empty text.
std::string crumbs_from(const std::vector<std::string>& parts, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (i > from) out += kCrumb;
        out += parts[i];
    }
    return out;
}

// The first `n` characters of a UTF-8 text and whether anything was left.
std::pair<std::string_view, bool> first_chars(std::string_view s, std::size_t n) {
    // Counts characters by stepping over continuation bytes, so the view returned ends on a
    // character boundary for valid UTF-8. A text of exactly `n` characters reports that nothing is
    // left.
    std::size_t at = 0, count = 0;
    while (at < s.size() && count < n) {
        ++at;
        while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
        ++count;
    }
    return {s.substr(0, at), at < s.size()};
}

}  // namespace

// Describes the folder that contains `path`, not `path` itself: relative to the home folder where
// possible, else in full. With home "/Users/me", "/Users/me/Docs/Work/Plans" gives "Docs › Work",
// and "/Users/me/Docs" gives "~".
std::string location_in(std::string_view path, std::optional<std::string_view> home) {
    // 1.
    const std::string_view dir = parent_of(path);
    // 2. An empty home folder is no home folder: every path would lie inside it.
    if (!home || home->empty()) return quorvant_core::utf8::lossy(dir);
    const Split d = components(dir), h = components(*home);
    // Compared by whole parts, so "/Users/me2" isn't taken to lie inside "/Users/me". The size
    // test must come before std::equal, which would otherwise read past the end of the shorter
    // list.
    const bool inside = d.absolute == h.absolute && d.parts.size() >= h.parts.size() &&
                        std::equal(h.parts.begin(), h.parts.end(), d.parts.begin());
    if (!inside) return quorvant_core::utf8::lossy(dir);
    // 3.
    if (d.parts.size() == h.parts.size()) return "~";
    // 4.
    std::vector<std::string> below;
    for (std::size_t i = h.parts.size(); i < d.parts.size(); ++i) {
        below.push_back(quorvant_core::utf8::lossy(d.parts[i]));
    }
    // 5.
    std::optional<std::string> head;
    // Cloud folders lie three levels below home, so `below` needs three entries before below[2]
    // may be read. Those three are then replaced by one readable name.
    if (below.size() >= 3 && below[0] == "Library") {
        if (below[1] == "CloudStorage") {
            head = cloud_drive(below[2]);
        } else if (below[1] == "Mobile Documents" && below[2] == "com~apple~CloudDocs") {
            head = "iCloud Drive";
        }
    }
    // 6.
    if (!head) return crumbs_from(below, 0);
    // The cloud folder itself is the parent, so no further crumbs follow; deeper folders start at
    // index 3.
    if (below.size() == 3) return *head;
    return *head + std::string(kCrumb) + crumbs_from(below, 3);
}

// Turns a folder name of the form provider-account into a label. "OneDrive-SharedLibraries-Team"
// gives "SharePoint · Team", and a name without a dash is just the provider.
std::string cloud_drive(std::string_view name) {
    // 1.
    const std::size_t dash = name.find('-');
    std::string provider(name.substr(0, dash));
    std::string_view rest = dash == std::string_view::npos ? std::string_view{} : name.substr(dash + 1);
    // 2.
    constexpr std::string_view kShared = "SharedLibraries-";
    if (provider == "GoogleDrive") {
        provider = "Google Drive";
    } else if (provider == "OneDrive" && rest.starts_with(kShared)) {
        provider = "SharePoint";
        rest.remove_prefix(kShared.size());
    }
    // 3.
    std::string_view account = rest.substr(0, rest.find('-'));
    // 4.
    std::string shown(account);
    if (const auto [head, more] = first_chars(account, kAccountChars); more) {
        // One character fewer than the limit leaves room for the ellipsis: an account of 40
        // characters is shown as 31 plus "…", 32 in all.
        shown = std::string(first_chars(account, kAccountChars - 1).first) + "\u2026";
    }
    // 5.
    if (shown.empty()) return provider;
    return provider + " \u00B7 " + shown;
}

// Units are powers of 1024, with one decimal from a kilobyte up: 1536 gives "1.5 KB". MB is the
// largest unit, so 5 * 1024 MB reads "5120.0 MB".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kKb = 1024, kMb = 1024 * 1024;
    if (bytes < kKb) return i18n::trn(bytes, "{n} byte", "{n} bytes");
    if (bytes < kMb) return fmt::format("{:.1f} KB", static_cast<double>(bytes) / kKb);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / kMb);
}

FolderRows folder_rows(const FolderListing& listing, bool expanded) {
    FolderRows r;
    const std::size_t n = listing.files.size();
    // `shown` never exceeds n, so the subtraction for `hidden` can't wrap.
    r.shown = expanded ? n : std::min(kRowsFolded, n);
    r.hidden = n - r.shown;
    // The listing keeps fewer files than it counted when the folder holds too many, so `total` can
    // be larger than n.
    r.truncated = listing.total > n;
    // An expanded list keeps its footer although nothing is hidden, so that it can be folded again
    // or can tell that files were left out. Were kRowsFolded 5, 8 files would show 5 and hide 3,
    // then show all 8 with the footer still there.
    r.footer = r.hidden > 0 || (expanded && (n > kRowsFolded || r.truncated));
    // A footer that is there only because the list was truncated gets no toggle: with n at or
    // below kRowsFolded, folding would change nothing.
    r.toggle = r.footer && !(r.hidden == 0 && n <= kRowsFolded);
    return r;
}

}  // namespace quorvant_ui::home::folders_ui
