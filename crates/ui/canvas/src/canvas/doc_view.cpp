/*
 * Keeps the state of one document's view consistent as the document and its page count change. A
 * view is made from an inspection and default settings. After a change, cached content is dropped
 * first and then everything tied to a page is cut to the new page count; a replacement builds a
 * new view, carries the user's settings over and goes through that same change step. Scroll and
 * zoom wishes are only stored here, for the frame that lays out the pages to consume.
 */
#include "quorvant_ui/canvas/doc_view.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "quorvant_ui/canvas/organize/grid_model.hpp"

namespace quorvant_ui::canvas {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// Folds ASCII letters only; other bytes must match exactly.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The whole text as a float, or none; never locale-dependent.
std::optional<float> parse_float(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // A lone plus leaves empty text, which from_chars then refuses.
    if (s.front() == '+') s.remove_prefix(1);  // from_chars takes no plus sign
    float v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end check refuses trailing characters, so "120x" is no number.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

std::string_view fit_name(Fit fit) {
    switch (fit) {
    case Fit::Width:
        return "Width";
    case Fit::Page:
        return "Page";
    case Fit::Height:
        return "Height";
    case Fit::None:
        return "None";
    }
    // Reaching this with a value outside the enumeration is undefined behaviour, so a new Fit
    // needs its own case above.
    std::unreachable();
}

// Returns a changed copy, or none for text that is no zoom. The fit words keep the stored zoom
// number, while a number switches fitting off: " 125 % " loses its sign and spaces and gives zoom
// 1.25.
std::optional<ViewDefaults> ViewDefaults::with_zoom(std::string_view text) const {
    std::string_view t = trim(text);
    ViewDefaults out = *this;
    if (t.size() == 8 && iequals(t, "fit-page")) {
        out.fit = Fit::Page;
        return out;
    }
    if (t.size() == 9 && iequals(t, "fit-width")) {
        out.fit = Fit::Width;
        return out;
    }
    if (!t.empty() && t.back() == '%') t.remove_suffix(1);  // one sign only
    const auto v = parse_float(trim(t));
    // Both limits are allowed. from_chars also accepts "nan", which fails both comparisons and is
    // refused by the negation.
    if (!v || !(*v >= 8.0f && *v <= 6400.0f)) return std::nullopt;
    out.fit = Fit::None;
    out.zoom = *v / 100.0f;
    return out;
}

// The percentage is rounded to a whole number, so 1.256 gives "126%". A fit to height shares the
// name "fit-width", and with_zoom reads that back as Fit::Width.
std::string ViewDefaults::zoom_name() const {
    switch (fit) {
    case Fit::Page:
        return "fit-page";
    case Fit::None:
        return fmt::format("{}%", std::llround(static_cast<double>(zoom) * 100.0));
    case Fit::Width:
    case Fit::Height:
        return "fit-width";
    }
    std::unreachable();
}

namespace {

// Larger numbers stay at the 32-bit maximum instead of wrapping round to a low page.
std::uint32_t page_u32(std::uint64_t p) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(p, std::numeric_limits<std::uint32_t>::max()));
}

// The page count, the render cache's copy of it and the heights are set together so that they
// agree.
void take_pages(DocView& v, const DocInfo& info) {
    v.page_count = info.pages.size();
    v.render.page_count = page_u32(v.page_count);
    v.page_heights.clear();
    v.page_heights.reserve(info.pages.size());
    for (const auto& p : info.pages) v.page_heights.push_back(p.size.second);
}

}  // namespace

DocView::DocView() = default;
DocView::DocView(const DocView&) = default;
DocView::DocView(DocView&&) noexcept = default;
DocView& DocView::operator=(const DocView&) = default;
DocView& DocView::operator=(DocView&&) noexcept = default;
DocView::~DocView() = default;

DocView DocView::make(DocId doc, const DocInfo& info, const ViewDefaults& defaults) {
    DocView v;
    v.doc = doc;
    v.render.doc = doc.value;
    take_pages(v, info);
    v.zoom = defaults.zoom;
    v.fit = defaults.fit;
    v.layout = defaults.layout;
    v.continuous = defaults.continuous;
    v.page_gaps = defaults.page_gaps;
    v.highlight_fields = defaults.highlight_fields;
    return v;
}

// The new page count must be taken before the limits below, which all compare with the last page.
void DocView::document_changed(const DocInfo& info) {
    // Pictures stay on screen, marked out of date, until their new renders replace them;
    // the end of the frame sees layout_dirty and hands the pool a fresh queue.
    invalidate_content();
    layout_dirty = true;
    take_pages(*this, info);
    // Without the check, an empty document would wrap 0 - 1 to a huge page number.
    const PageIndex last = page_count == 0 ? 0 : page_count - 1;
    page = std::min(page, last);
    render.page = page_u32(page);
    // The set is ordered, so this drops everything after the last page: with 5 pages left, page 5
    // and up go.
    selected_pages.erase(selected_pages.upper_bound(last), selected_pages.end());
    // `last` is 0 for an empty document too, so the count is tested as well; otherwise a draft on
    // page 0 would survive.
    if (content.draft && (page_count == 0 || content.draft->page > last)) content.draft.reset();
    if (page_edges && page_edges->page > last) page_edges.reset();
    if (selection && selection->page() > last) selection.reset();
    // A page asked for before the column was laid out (a --page option, a restored tab that was
    // never shown) is still to be shown: dropping the request would leave the column at its top
    // once the page labels arrive with the whole inspection.
    if (scroll_to && scroll_to->page > last) scroll_to = ScrollTo{last, 0};
    dest_anchor.reset();
    zoom_anchor.reset();
    wheel_pager.total = 0;
    wheel_accel[0] = {};
    wheel_accel[1] = {};
}

// Whatever is not copied here falls back to its initial value, so a new setting that should
// outlive a reload has to be added to this list.
void DocView::document_replaced(const DocInfo& info) {
    DocView fresh = make(doc, info, ViewDefaults{});
    fresh.zoom = zoom;
    fresh.fit = fit;
    fresh.rotation = rotation;
    fresh.page = page;
    fresh.layout = layout;
    fresh.continuous = continuous;
    fresh.page_gaps = page_gaps;
    fresh.organize = organize;
    fresh.organize_zoom = organize_zoom;
    fresh.highlight_fields = highlight_fields;
    fresh.hide_notices = hide_notices;
    fresh.close_requested = close_requested;
    fresh.cover = cover;
    fresh.laid_out = laid_out;
    fresh.snapshot_of = snapshot_of;
    fresh.viewport_size = viewport_size;
    fresh.viewport = viewport;
    fresh.saved_view = std::exchange(saved_view, std::nullopt);
    fresh.back = std::move(back);
    fresh.forward = std::move(forward);
    fresh.find = std::exchange(find, std::nullopt);
    // The old pictures stay on screen until the new renders arrive; everything else of the
    // old caches goes (the end of the frame frees the textures no cache holds any more).
    fresh.render.pages = std::move(render.pages);
    fresh.render.thumbs = std::move(render.thumbs);
    *this = std::move(fresh);
    // The carried page number may lie past the new end until this call limits it. It also clears
    // the find's old matches while its query stays.
    document_changed(info);
    std::optional<std::string_view> label;
    if (page < info.pages.size()) label = info.pages[page].label;
    // Comes after the limiting above, so the label belongs to the page now shown.
    page_input = current_page_label(label);
    replaced = true;
}

void DocView::page_changed(PageIndex p) {
    render.page_changed(page_u32(p));
    if (selection && selection->page() == p) selection.reset();
}

// The find itself stays open; only its matches and the position among them go.
void DocView::invalidate_content() {
    render.invalidate_content();
    selection.reset();
    comments.drop_all();
    whole_document = false;
    // The matches come back page by page as the text is extracted again.
    if (find) {
        find->matches.clear();
        find->current.reset();
    }
}

// The current page moves to the lowest selected one, and stays where it is when no valid page was
// given.
void DocView::select_pages(std::span<const PageIndex> pages) {
    selected_pages = organize::valid_pages(pages, page_count);
    if (!selected_pages.empty()) page = *selected_pages.begin();
}

// A selection containing the current page is kept. Any other is cleared and the current page
// becomes the anchor for range clicks, or none if it is out of range.
void DocView::open_organize() {
    organize = true;
    if (!selected_pages.empty() && !selected_pages.contains(page)) {
        selected_pages.clear();
        selection_anchor = page < page_count ? std::optional<PageIndex>(page) : std::nullopt;
    }
    grid_scroll_to = page;
}

void DocView::click_page(PageIndex p, bool shift, bool command, bool include_current) {
    organize::click_page({selected_pages, selection_anchor, page, page_count}, p,
                         {.shift = shift, .command = command}, include_current);
}

// Built from the document id, so the field keeps its identity from frame to frame and differs
// between documents.
quorvant_toolkit::Id DocView::page_input_id(DocId doc) {
    return quorvant_toolkit::Id::root().with("page-input").with(doc.value).with(kPageFieldSalt);
}

void DocView::reset_wheel() {
    wheel_pager.total = 0;
    wheel_accel[0] = {};
    wheel_accel[1] = {};
}

// The document area asks this at the end of a frame to decide on a repaint; a new kind of request
// missing here could wait until some other input arrives.
bool DocView::has_view_requests() const {
    return scroll_to || zoom_anchor || dest_anchor || requested_offset || key_scroll != 0;
}

// A viewport without area, as before the first layout, has no useful centre and gives the origin.
Vec2 DocView::viewport_anchor() const {
    if (viewport.width() > 0 && viewport.height() > 0) return viewport.center();
    return {0, 0};
}

}  // namespace quorvant_ui::canvas
