// The Search kind of the Inspector, drawn each frame from the view's find state: the field and
// options edit it, a changed query or option searches again in the same frame, and a clicked
// result becomes the current match after the list is drawn.

#include "quorvant_ui/panels/search_ui.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/kit.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::search_ui {
namespace {

namespace qt = quorvant_toolkit;

constexpr std::size_t kContext = 36;
constexpr float kSnippetSize = 12.5f;

bool space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

bool blank(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return space(static_cast<unsigned char>(c)); });
}

qt::text::TextFormat format(std::string_view family, qt::Color colour) {
    qt::text::TextFormat f;
    f.font.family = family.empty() ? std::string(qt::text::kProportional) : std::string(family);
    f.font.size = kSnippetSize;
    f.color = qt::to_text_color(colour);
    return f;
}

// The snippets of the rows of earlier frames: taking a snippet copies and folds text, which
// for 2,000 rows is most of a frame. An entry holds only if its layer is the one still shown.
struct SnippetCache {
    struct Entry {
        std::weak_ptr<const quorvant_render::text::PageText> layer;
        Snippet snippet;
        std::string text;      // the row's whole text
        float width = -1;      // the list width the row was last laid out at
        float height = 0;      // its height then
    };
    std::map<std::tuple<std::uint64_t, std::size_t, std::size_t>, Entry> rows;
};
constexpr std::size_t kCacheRows = 4 * kMaxRows;

SnippetCache::Entry& cached_snippet(SnippetCache& cache,
                              const std::shared_ptr<const quorvant_render::text::PageText>& layer,
                              const canvas::find::Match& m) {
    const auto key = std::make_tuple(m.page, m.start, m.end);
    auto it = cache.rows.find(key);
    if (it != cache.rows.end() && it->second.layer.lock() == layer) return it->second;
    if (cache.rows.size() >= kCacheRows) cache.rows.clear();
    auto& e = cache.rows[key];
    e = {};
    e.layer = layer;
    e.snippet = snippet(*layer, m);
    e.text = "\u2026" + e.snippet.before + " " + e.snippet.hit + " " + e.snippet.after + "\u2026";
    return e;
}

}  // namespace

std::string summary(const canvas::find::Find& find, std::uint64_t searched, std::uint64_t pages) {
    if (blank(find.query)) return {};
    const std::uint64_t n = find.matches.size();
    const std::string count = i18n::trn(n, "{n} instance", "{n} instances");
    if (searched >= pages) return count;
    const std::string s = std::to_string(searched), p = std::to_string(pages);
    if (n > 0) return count + i18n::fmt(i18n::t(" (searching… {s} of {p} pages)"), {{"s", s}, {"p", p}});
    return i18n::fmt(i18n::t("Searching… {s} of {p} pages"), {{"s", s}, {"p", p}});
}

std::string fold_spaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool gap = false;
    for (char ch : text) {
        if (space(static_cast<unsigned char>(ch))) {
            gap = !out.empty();
            continue;
        }
        if (gap) out.push_back(' ');
        gap = false;
        out.push_back(ch);
    }
    return out;
}

Snippet snippet(const quorvant_render::text::PageText& text, const canvas::find::Match& match) {
    const std::size_t n = text.size();
    const std::size_t start = std::min(match.start, n);
    // A reversed range is empty: its end is taken as its start.
    const std::size_t end = std::max(start, std::min(match.end, n));
    const std::size_t from = start > kContext ? start - kContext : 0;
    const std::size_t to = end + std::min(kContext, n - end);
    Snippet s;
    s.before = fold_spaces(text.text_of(from, start));
    s.hit = fold_spaces(text.text_of(start, end));
    s.after = fold_spaces(text.text_of(end, to));
    return s;
}

void panel(qt::Ui& ui, const theme::Tokens& tokens, canvas::DocView& view, std::uint64_t page_count) {
    // 2, 3.
    if (!view.find) return;
    canvas::find::Find& find = *view.find;
    find.in_panel = true;
    qt::Context& ctx = ui.ctx();
    const float width = ui.available_size().x;

    // 4, 5. The question and the field.
    const std::string_view question = i18n::t("What word or phrase would you like to search for?");
    widgets::wrapped_text(ui, question, qt::LabelFont{}, tokens.text_secondary.color(), false);
    const std::string_view hint = i18n::t("Search");
    ui.push_id("search-pane", [&](qt::Ui& u) {
        const qt::Id field = u.id().with("query");
        if (find.focus) {
            ctx.request_focus(field);
            find.focus = false;
        }
        const qt::TextEditOutput out =
            qt::TextEdit::single_line(find.query).id_salt("query").label(hint).desired_width(width).show(u);
        if (find.query.empty() && out.galley)
            ctx.labels().paint(u.painter(), out.galley_pos, hint, qt::LabelFont{},
                               tokens.text_muted.color(), 0);
    });

    // 6. The options.
    ui.horizontal([&](qt::Ui& row) {
        bool changed = widgets::check_box(row, find.whole_words, i18n::t("Whole words only")).changed();
        changed |= widgets::check_box(row, find.case_sensitive, i18n::t("Case-sensitive")).changed();
        if (changed) find.searched.clear();
    });

    // 7, 8.
    // A long document is searched on a worker: the matches come in over the next frames.
    if (find.query != find.searched) view.search_in_background();
    if (!view.find) return;
    canvas::find::Find& f = *view.find;

    // 9, 10. The summary.
    ui.add_space(6);
    // Pages whose layer was let go of keep their search sequence and still count as searched.
    const std::uint64_t searched = view.render.pages_searched() - std::min<std::uint64_t>(
        view.render.pages_searched(), canvas::find::pages_pending(f));
    const std::string line = summary(f, searched, page_count);
    widgets::wrapped_text(ui, line, widgets::kit::font("semibold", kSnippetSize), tokens.text.color(), false);
    ui.add_space(4);
    if (blank(f.query)) return;

    // 11. The results.
    std::optional<std::size_t> clicked;
    SnippetCache& cache = ctx.memory().get_temp_mut_or_insert<SnippetCache>(
        qt::Id::root().with("search-pane-snippets").with(view.doc.value), SnippetCache{});
    const std::size_t rows = std::min(f.matches.size(), kMaxRows);
    std::optional<std::uint64_t> last_page;
    const qt::Rect clip = ui.clip_rect();
    for (std::size_t i = 0; i < rows; ++i) {
        const canvas::find::Match& m = f.matches[i];
        if (m.page != last_page) {
            ui.add_space(4);
            ui.label_sized(i18n::fmt(i18n::t("Page {label}"), {{"label", std::to_string(m.page + 1)}}),
                           ui.style().body_size, tokens.text_muted.color());
            last_page = m.page;
        }
        const auto layer = view.render.text_layers.find(static_cast<std::uint32_t>(std::min<std::uint64_t>(m.page, UINT32_MAX)));
        if (layer == view.render.text_layers.end() || !layer->second) continue;
        SnippetCache::Entry& e = cached_snippet(cache, layer->second, m);
        const Snippet& s = e.snippet;
        // A row outside the visible part takes the height it was laid out at before, unpainted;
        // the others are laid out (from the text engine's cache) and painted.
        const float top = ui.cursor().y;
        const bool known = e.width == width;
        const bool shown = !known || (top + e.height >= clip.min.y && top <= clip.max.y);
        std::optional<widgets::kit::Laid> laid;
        if (shown) {
            qt::text::LayoutJob job;
            job.wrap.max_width = std::max(width - 12, 40.0f);
            job.append("\u2026" + s.before + " ", 0, format("", tokens.text_secondary.color()));
            qt::text::TextFormat hit = format("semibold", tokens.text.color());
            hit.background = qt::to_text_color(qt::Color::from_premultiplied(90, 76, 0, 90));
            job.append(s.hit, 0, hit);
            job.append(" " + s.after + "\u2026", 0, format("", tokens.text_secondary.color()));
            laid = widgets::kit::lay_out(ctx, job);
            e.width = width;
            e.height = laid->size.y + 8;
        }
        const qt::Rect rect = qt::Rect::from_min_size(ui.cursor(), {width, e.height});
        const qt::Response r = ui.interact(rect, ui.id().with("result").with(i), qt::Sense::clicks());
        ui.advance(rect);
        if (laid && rect.max.y >= clip.min.y && rect.min.y <= clip.max.y) {
            const bool selected = f.current == i;
            const theme::Press press = theme::Press::track(ui, r);
            theme::Press::wash(ui, rect, 4, selected, press.hover, press.press);
            widgets::kit::paint(ctx, ui.painter(), {rect.min.x + 6, rect.min.y + 4}, *laid,
                                tokens.text.color());
        }
        qt::AccessNode& node = ui.access_node(r, qt::Role::Button, e.text);
        node.selected = f.current == i;
        qt::tooltip(ui, r, i18n::t("Go to this result"));
        widgets::kit::hand_cursor(ui, r);
        if (r.clicked()) clicked = i;
    }
    // 12.
    if (clicked) view.go_to_match(*clicked);
}

}  // namespace quorvant_ui::panels::search_ui
