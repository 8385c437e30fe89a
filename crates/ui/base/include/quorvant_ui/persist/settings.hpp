#pragma once
// The records the settings store keeps beside the plain preferences: the combine-files columns,
// the print paper names, digital IDs, custom stamps, the signature graphic and the session the
// program reopens. Plain values; their JSON forms live in settings_json.hpp.

#include "quorvant_print/settings.hpp"
#include "quorvant_ui/persist/combine_sort_key.hpp"
#include "quorvant_ui/persist/sign_graphic.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::persist::settings {

inline constexpr std::size_t kMaxLastViews = 100;
inline constexpr std::size_t kMaxSessionFiles = 64;
inline constexpr std::size_t kMaxPinnedFolders = 8;
inline constexpr std::size_t kMaxStampBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxAuthorChars = 200;

// The combine-files list's columns, by their stored names in this order.
using SortKey = ::quorvant_ui::workflows::combine_ui::files::SortKey;
using ::quorvant_ui::workflows::combine_ui::files::kSortKeyNames;

struct CombineColumns {
    std::array<SortKey, 5> order{SortKey::Name, SortKey::Pages, SortKey::Size, SortKey::Modified,
                                 SortKey::Warnings};
    std::optional<std::array<float, 5>> widths;  // none: the list's own widths
    friend bool operator==(const CombineColumns&, const CombineColumns&) = default;
};

enum class CombineView : std::uint8_t { Grid, List };

// The print dialog's papers, in list order: the names of the print library's paper table; the
// preference stores the name.
inline constexpr auto kPaperNames = [] {
    std::array<std::string_view, ::quorvant_print::settings::PAPERS.size()> out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = ::quorvant_print::settings::PAPERS[i].name;
    return out;
}();

// The comment tools by command id; a comment style's tool number is its index here.
inline constexpr std::array<std::string_view, 19> kCommentTools{
    "comment.note",     "comment.freetext", "comment.highlight", "comment.underline",
    "comment.strikeout", "comment.squiggly", "comment.ink",      "comment.line",
    "comment.arrow",    "comment.square",   "comment.circle",    "comment.polygon",
    "comment.polyline", "comment.cloud",    "comment.callout",   "comment.caret",
    "comment.replace",  "comment.attach",   "comment.eraser",
};

// A digital ID the user added from a file. Paths starting "keychain:" or "windows:" name
// identities of a system store, which are found again at each start and never stored.
struct DigitalIdEntry {
    std::string path, name, issuer, email, expires;
    std::optional<std::string> unusable;  // why it can't sign, when it can't
    friend bool operator==(const DigitalIdEntry&, const DigitalIdEntry&) = default;
};
bool is_system_identity(std::string_view path);

// A stamp the user made from a file: the file's bytes and, for a PDF, the page used.
struct CustomStamp {
    std::string category, name, file;
    std::uint64_t page = 0;
    std::vector<std::uint8_t> data;
    friend bool operator==(const CustomStamp&, const CustomStamp&) = default;
};

// The graphic of a digital signature's appearance.
using SignGraphic = ::quorvant_ui::tools::sign_ui::SignGraphic;

// The documents open at the last exit, in tab order, with the page each showed.
struct SessionFile {
    std::string path;
    std::uint64_t page = 0;
    friend bool operator==(const SessionFile&, const SessionFile&) = default;
};
struct LastSession {
    std::vector<SessionFile> files;
    std::optional<std::string> active;  // the active tab's path
    friend bool operator==(const LastSession&, const LastSession&) = default;
};

}  // namespace quorvant_ui::persist::settings
