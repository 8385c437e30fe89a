#pragma once
// Which comment an editor that stays open (the composer, a card's editor) aims at. Its place in
// the page's list shifts when another comment is added or deleted meanwhile (an Undo or Redo),
// so the editor also keeps what tells the comment apart, and finds its place again when the
// text is posted.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant_render::inspect {
struct Annotation;
struct DocInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_ui::canvas {

struct CommentIdentity {
    std::string subtype;
    std::optional<std::string> name;  // the comment's /NM
    std::array<float, 4> rect{};
    friend bool operator==(const CommentIdentity&, const CommentIdentity&) = default;

    static CommentIdentity of(const quorvant_render::inspect::Annotation& a);
};

// The place in `page`'s list of the comment `identity` describes, `index` when the comment there
// is still it; none when it is gone or changed kind (no comment of its kind, name and
// rectangle is left on the page).
std::optional<std::uint64_t> find_comment(const quorvant_render::inspect::DocInfo& info, std::uint64_t page,
                                          std::uint64_t index, const CommentIdentity& identity);

// The message a post aimed at a comment that is gone shows; the typed text stays.
inline constexpr std::string_view kCommentGone =
    "The comment was deleted or changed meanwhile, so the text wasn't applied. It is still in "
    "the editor.";

}  // namespace quorvant_ui::canvas
