/*
 * Recognises a comment by its subtype, name and rectangle, so that it can be found again in an
 * inspection where its index may differ.
 */
#include "quorvant_ui/canvas/comment_identity.hpp"

#include "quorvant_render/inspect.hpp"

namespace quorvant_ui::canvas {

CommentIdentity CommentIdentity::of(const quorvant_render::inspect::Annotation& a) {
    return CommentIdentity{a.subtype, a.name, {a.rect.x0, a.rect.y0, a.rect.x1, a.rect.y1}};
}

std::optional<std::uint64_t> find_comment(const quorvant_render::inspect::DocInfo& info, std::uint64_t page,
                                          std::uint64_t index, const CommentIdentity& identity) {
    std::optional<std::uint64_t> found;
    for (const auto& a : info.annotations) {
        if (a.page != page || CommentIdentity::of(a) != identity) continue;
        // The place it had wins among look-alikes.
        if (a.index == index) return index;
        // The first match is only a fallback; the search goes on because a later one may hold the
        // asked index.
        if (!found) found = a.index;
    }
    return found;
}

}  // namespace quorvant_ui::canvas
