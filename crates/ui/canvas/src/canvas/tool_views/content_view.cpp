// The content tool's text box as the view keeps it: making it, the characters it cannot hold and
// the edit it ends in.

#include "quorvant_ui/canvas/tool_views/content_view.hpp"

#include <algorithm>

#include "quorvant_edit/added/layout.hpp"
#include "quorvant_engine/edit.hpp"

namespace quorvant_ui::tools::content_ui {

namespace ed = quorvant_engine::edit;
namespace layout = quorvant_edit::added::layout;

namespace {

constexpr double kNewBoxWidth = 200;
constexpr double kBoxLineHeight = 1.2;

bool white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// An empty string counts as blank too, since all_of is true for an empty range.
bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), white);
}

Rect4 ordered_box(Rect4 r) {
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

}  // namespace

TextContent TextDraft::content() const {
    TextContent c;
    c.text = text;
    c.rect = rect;
    c.size = size;
    c.colour = colour;
    c.char_spacing = char_spacing;
    c.bold = bold;
    c.italic = italic;
    c.family = family;
    c.align = align;
    return c;
}

TextDraft TextDraft::new_box(std::uint64_t page, std::array<double, 2> at, double page_width,
                             const TextContent& style) {
    TextDraft d;
    d.size = style.size;
    d.colour = style.colour;
    d.char_spacing = style.char_spacing;
    d.bold = style.bold;
    d.italic = style.italic;
    d.family = style.family;
    d.align = style.align;
    d.page = page;
    // The box hangs from the clicked point, one line high and at most kNewBoxWidth wide. A click
    // at (500, 700) with size 12 on a page 612 wide gives {500, 685.6, 612, 700}. A click beyond
    // page_width gives a right side left of the left one, which finish puts in order.
    d.rect = {at[0], at[1] - kBoxLineHeight * style.size, std::min(at[0] + kNewBoxWidth, page_width), at[1]};
    d.starting_rect = d.rect;
    d.focus = true;
    return d;
}

TextDraft TextDraft::of_item(std::uint64_t page, std::uint64_t index, const TextContent& item) {
    TextDraft d;
    // Setting editing marks the draft as an existing item; finish relies on it to choose between
    // adding and updating or deleting.
    d.editing = index;
    d.text = item.text;
    d.starting_text = item.text;
    d.starting_rect = item.rect;
    d.rect = item.rect;
    d.size = item.size;
    d.colour = item.colour;
    d.char_spacing = item.char_spacing;
    d.bold = item.bold;
    d.italic = item.italic;
    d.family = item.family;
    d.align = item.align;
    d.page = page;
    d.focus = true;
    return d;
}

std::string trimmed_end(std::string_view text) {
    while (!text.empty() && white(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The cache holds a single entry keyed by the whole trimmed content, so layout is asked again only
// after the text, box or style changes. A result of "nothing undrawable" is cached as well. It is
// written through a const view, so undrawable_cache has to stay mutable.
std::optional<char32_t> undrawable(const TextDraft& draft, const ContentView& cache) {
    TextContent c = draft.content();
    c.text = trimmed_end(c.text);
    if (cache.undrawable_cache && cache.undrawable_cache->first == c) return cache.undrawable_cache->second;
    const auto found = layout::first_undrawable(c);
    cache.undrawable_cache = std::pair(std::move(c), found);
    return found;
}

// Pairs each item with its index within the page, not within the span: for items on pages 0, 1, 0,
// page 0 yields indices 0 and 1. The pointers refer into the span, so they last only as long as
// its storage.
std::vector<std::pair<std::uint64_t, const Added*>> on_page(std::span<const Added> items,
                                                            std::uint64_t page) {
    std::vector<std::pair<std::uint64_t, const Added*>> out;
    for (const Added& a : items)
        if (a.page == page) out.emplace_back(out.size(), &a);
    return out;
}

std::optional<ed::Edit> finish(ContentView& view, TextDraft draft, std::span<const Added> items) {
    const std::string t = trimmed_end(draft.text);
    if (!draft.editing) {
        if (blank(t)) return std::nullopt;
        // The new box is expected to be last on its page: with three items there already, the
        // selection waits for index 3. The count must be taken from the items as they are before
        // the edit.
        view.pending_selection = std::pair(draft.page, static_cast<std::uint64_t>(on_page(items, draft.page).size()));
        TextContent c = draft.content();
        c.text = t;
        c.rect = ordered_box(c.rect);
        return ed::Edit{ed::AddText{quorvant_edit::added::Content(std::move(c)), draft.page}};
    }
    const std::uint64_t index = *draft.editing;
    // Emptying an existing box deletes it, whereas a new box left blank above produces no edit at
    // all.
    if (blank(t)) return ed::Edit{ed::DeleteAddedContent{draft.page, index}};
    const auto mine = on_page(items, draft.page);
    // The items may have changed since the draft was opened, so its index is checked before use,
    // and the item must still be text.
    if (index >= mine.size()) return std::nullopt;
    const TextContent* old = mine[index].second->content.text();
    if (!old) return std::nullopt;
    TextContent c = draft.content();
    c.text = t;
    // Unchanged content gives no edit. The comparison uses the trimmed text, so adding only spaces
    // at the end counts as no change.
    if (c == *old) return std::nullopt;
    return ed::Edit{ed::UpdateAddedContent{quorvant_edit::added::Content(std::move(c)), draft.page, index}};
}

std::optional<ed::Edit> ContentView::finish_draft(std::span<const Added> items) {
    // The draft is taken out of the view first, so it is closed even when finish returns no edit.
    auto d = std::exchange(draft, std::nullopt);
    if (!d) return std::nullopt;
    return finish(*this, std::move(*d), items);
}

// Returns true while the draft contains a character that cannot be drawn, and asks for focus again
// so that the user can correct it. The draft itself stays open.
bool ContentView::hold_blocked() {
    if (!draft || !undrawable(*draft, *this)) return false;
    draft->focus = true;
    return true;
}

}  // namespace quorvant_ui::tools::content_ui
