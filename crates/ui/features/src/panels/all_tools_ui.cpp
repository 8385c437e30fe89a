// The full-window All tools list: a header with the search field, then the groups of each
// category as cards that open the group in the Tools pane.

#include "quorvant_ui/panels/all_tools_ui.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/widgets/card_lift.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::panels::all_tools_ui {
namespace {

namespace qt = quorvant_toolkit;
namespace catalog = quorvant_engine::catalog;
using Kind = catalog::Availability::Kind;

// A card's width also sets the room for its text (148 - 16 = 132), and card plus gap gives the 162
// step from one card to the next in a row.
constexpr float kCardW = 148, kCardH = 118, kGap = 14;
// Both trim and the word split in label_hit use this set. It is ASCII only, so a no-break space
// counts as part of a word.
constexpr std::string_view kSpaces = " \t\n\r\f\v";

// Owns nothing: title and ids are views, so the storage behind them has to outlive the row.
struct CategoryRow {
    std::string_view title;
    std::span<const std::string_view> ids;
};
// The order of ids here is the order of the cards on screen. search looks each id up in the
// catalog and skips those it does not find.
constexpr std::array<std::string_view, 7> kCreate{"create", "edit", "export", "combine",
                                                  "organize", "scan", "compress"};
constexpr std::array<std::string_view, 4> kReview{"comment", "stamp", "compare", "measure"};
constexpr std::array<std::string_view, 3> kForms{"fill_sign", "form", "certificate"};
constexpr std::array<std::string_view, 5> kProtect{"protect", "redact", "accessibility",
                                                   "standards", "print_production"};
constexpr std::array<std::string_view, 4> kAutomate{"actions", "javascript", "search_index", "ai"};
// Titles stay in English here and are translated when drawn, so the table does not depend on the
// current language. The spans point at the static arrays above.
const std::array<CategoryRow, 5> kCategories{{
    {"Create & Edit", kCreate},
    {"Review & Compare", kReview},
    {"Forms & Signatures", kForms},
    {"Protect & Standardize", kProtect},
    {"Customize & Automate", kAutomate},
}};

// Uses the root locale so that matching does not change with the user's language: under Turkish
// rules "I" would become a dotless i and no longer match "i". The result can differ in byte length
// from the input, so offsets must not be carried between the two.
std::string lower(std::string_view text) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::string out;
    s.toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Returns a view into the caller's text, valid only as long as that text. For " ab " a is 1 and
// the last non-space is 2, giving substr(1, 2). Text made only of spaces has to return early,
// because npos cannot go into that subtraction.
std::string_view trim(std::string_view s) {
    const std::size_t a = s.find_first_not_of(kSpaces);
    if (a == std::string_view::npos) return {};
    return s.substr(a, s.find_last_not_of(kSpaces) - a + 1);
}

// An item matches by its own label or by the label of a command among its variants, so a query can
// find an item whose visible label does not contain it. Variant ids with no command are skipped.
// `q` must already be lower case, as label_hit requires.
bool item_hit(const catalog::ToolItem& item, std::string_view q, bool rtl) {
    if (label_hit(item.label, i18n::t(item.label), q, rtl)) return true;
    for (std::string_view id : item.variants) {
        const quorvant_engine::commands::CommandSpec* spec = quorvant_engine::commands::command(id);
        if (!spec) continue;
        if (label_hit(spec->label, i18n::menu_label(id, spec->label), q, rtl)) return true;
    }
    return false;
}

qt::LabelFont font(std::string_view family, float size) {
    qt::LabelFont f;
    f.family = std::string(family);
    f.size = size;
    return f;
}

// `text` on one line cut with "…" to `width`; whether it was cut.
std::pair<std::string, bool> one_line(qt::Context& ctx, std::string_view text, const qt::LabelFont& f,
                                      float width) {
    const std::string fitted = widgets::fit_rows(ctx.labels(), text, f, width, 1);
    // The flag is a plain comparison, so any change fit_rows makes to the text counts as a cut.
    return {fitted, fitted != text};
}

// Paints the lines of a text fitted to two rows, each centred on `cx`; the height painted.
float centred_rows(qt::Ui& ui, std::string_view fitted, const qt::LabelFont& f, qt::Color colour,
                   float cx, float top, float width) {
    qt::Context& ctx = ui.ctx();
    std::vector<std::string_view> lines;
    if (widgets::text_width(ctx, fitted, f) <= width) {
        lines.push_back(fitted);
    } else {
        // The longest run of whole words that fits the first row; the rest is the second.
        std::size_t split = std::string_view::npos;
        // Tries each space in turn and remembers the last one whose prefix still fits. The first
        // prefix that is too wide ends the search, since later ones are longer still.
        for (std::size_t at = fitted.find(' '); at != std::string_view::npos;
             at = fitted.find(' ', at + 1)) {
            if (widgets::text_width(ctx, fitted.substr(0, at), f) > width) break;
            split = at;
        }
        // No split means there is no space or even the first word is too wide; the text then stays
        // on one row, limited by the width passed to row_text.
        if (split == std::string_view::npos) {
            lines.push_back(fitted);
        } else {
            lines.push_back(fitted.substr(0, split));
            // The + 1 drops the space at the split, which would otherwise push the second row off
            // centre.
            lines.push_back(fitted.substr(split + 1));
        }
    }
    float y = top;
    for (std::string_view line : lines) {
        const qt::Vec2 size = ctx.labels().measure(line, f, 0);
        // Capping the width keeps an overlong line from starting left of cx - width / 2.
        const float w = std::min(size.x, width);
        widgets::row_text(ui, line, f, colour, cx - w / 2, y + size.y / 2, width);
        y += size.y;
    }
    return y - top;
}

// One card; whether it was clicked.
bool card(qt::Ui& ui, const theme::Tokens& t, qt::Rect rect, const Hit& hit, const Works& works) {
    qt::Context& ctx = ui.ctx();
    const catalog::ToolGroup& g = *hit.group;
    const std::string_view name = i18n::t(g.title);
    // 1.
    const qt::Response r = ui.interact(rect, ui.make_id("card").with(g.id), qt::Sense::clicks());
    // Kept by reference because the description is filled in further down, once the second line is
    // known.
    qt::AccessNode& node = ui.access_node(r, qt::Role::Button, name);
    const theme::Press press = theme::Press::track(ui, r);
    // 2.
    widgets::card_lift(ui, t, rect, press.hover, press.press);
    // The pressed shade is blended over the hover result, so a press starts from whatever hover
    // shade the card has reached.
    const theme::Rgba fill =
        theme::blend(theme::blend(t.surface, t.hover, press.hover), t.pressed, press.press);
    ui.painter().rect(rect, qt::CornerRadius::same(10), fill.color(), {1, t.border.color()},
                      qt::StrokeKind::Inside);
    // Icon, texts and badge are placed from `top`, so they sink together by press.press while the
    // card's rectangle and click area stay put.
    const float top = rect.min.y + press.press, cx = rect.center().x;
    // 3.
    const qt::Color accent{g.accent[0], g.accent[1], g.accent[2], 255};
    // The 32 box is centred 34 below `top`, so it covers 18 to 50 and leaves 10 before the name at
    // 60.
    widgets::icons::paint(ui, qt::Rect::from_min_size({cx - 16, top + 34 - 16}, {32, 32}), g.icon,
                          accent, 30);
    // 4.
    const float width = kCardW - 16;
    // Decides three things below: the name's colour, whether "Not available yet" may appear, and
    // whether the note becomes a badge.
    const bool ready = works(g);
    const qt::LabelFont name_font = font("medium", 13);
    const std::string fitted = widgets::fit_rows(ctx.labels(), name, name_font, width, 2);
    // The name takes one or two rows, so the height painted is kept to place the second line under
    // it.
    const float name_h = centred_rows(ui, fitted, name_font,
                                      (ready ? t.text : t.text_secondary).color(), cx, top + 60, width);
    // 5.
    std::string second;
    // Matched items come before the note or the unavailable text, because they tell the user why
    // the card was found. At most two are named: hits A, B and C show as "A · B".
    if (!hit.items.empty()) {
        for (std::size_t i = 0; i < std::min<std::size_t>(hit.items.size(), 2); ++i) {
            if (i) second += " \u00b7 ";
            second += i18n::t(hit.items[i]);
        }
    } else if (g.availability.kind == Kind::NeedsAi && g.note) {
        second = i18n::t(*g.note);
    } else if (!ready) {
        second = i18n::t("Not available yet");
    }
    // Set before the line is cut to the card, so the accessible description carries the whole
    // text.
    node.description = second;
    bool second_cut = false;
    if (!second.empty()) {
        const qt::LabelFont f = font("", 11);
        auto [line, cut] = one_line(ctx, second, f, width);
        second_cut = cut;
        centred_rows(ui, line, f, t.text_muted.color(), cx, top + 60 + name_h + 4, width);
    }
    // 6.
    if (ready && g.note) {
        const std::string_view badge = i18n::t(*g.note);
        const qt::LabelFont bf = font("semibold", 9.5f);
        const float bw = widgets::text_width(ctx, badge, bf);
        // The pill is the text plus 5 on each side, ending 8 inside the card's right edge: a badge
        // 30 wide gives a pill 40 wide starting at max.x - 48.
        const qt::Rect pill =
            qt::Rect::from_min_size({rect.max.x - 8 - (bw + 10), top + 8}, {bw + 10, 16});
        ui.painter().rect_filled(pill, qt::CornerRadius::same(4), t.accent.color());
        widgets::row_text(ui, badge, bf, qt::Color::white(), pill.min.x + 5, pill.center().y, bw + 1);
    }
    // 7, 8.
    if (fitted != name || second_cut) qt::tooltip(ui, r, std::string(name) + "\n" + second);
    if (r.hovered) ctx.set_cursor(qt::CursorIcon::PointingHand);
    // 9.
    return r.clicked();
}

// Changes the caller's state in place. show calls it before running the search, so a key typed in
// this frame already filters this frame's list.
void header(qt::Ui& ui, bool& expanded, std::string& query, const theme::Tokens& t) {
    qt::Context& ctx = ui.ctx();
    ui.horizontal([&](qt::Ui& row) {
        // Leaves room for the 28 wide collapse button and the spacing before it; the floor of 1
        // keeps the width positive in a very narrow pane.
        const float room = std::max(row.available_size().x - 28 - row.spacing().x, 1.0f);
        const qt::Response box = row.allocate({room, 28}, qt::Sense::hover());
        const std::string_view title = i18n::t("All tools");
        row.access_node(box, qt::Role::Label, title);
        widgets::row_text(row, title, font("semibold", 22), t.text.color(), box.rect.min.x,
                          box.rect.center().y, room);
        if (widgets::icons::button(row, "minimize-2", false, i18n::t("Collapse all tools"), 28).clicked()) {
            expanded = false;
            // The rest of this frame is still drawn expanded, so another frame is needed for the
            // new value to show.
            row.ctx().request_repaint();
        }
    });
    ui.add_space(10);
    const std::string_view hint = i18n::t("Search tools and commands\u2026");
    const qt::TextEditOutput field = qt::TextEdit::single_line(query)
                                         .id_salt("all-tools-query")
                                         .label(hint)
                                         .desired_width(std::min(ui.available_size().x, 520.0f))
                                         .show(ui);
    // Tested after the field has run, so the hint disappears in the same frame as the first
    // character arrives.
    if (query.empty()) {
        widgets::row_text(ui, hint, qt::LabelFont{}, t.text_muted.color(),
                          field.response.rect.min.x + 4, field.response.rect.center().y,
                          field.response.rect.width() - 8);
    }
    // Typing goes to the search at once.
    if (!ctx.focused()) ctx.request_focus(field.response.id);
}

}  // namespace

// Lower-cases both labels but not the query, so callers must pass it in lower case or capitals in
// it will not match. An empty query matches everything.
bool label_hit(std::string_view english, std::string_view translated, std::string_view query,
               bool rtl) {
    const std::string theirs = lower(translated);
    if (lower(english).find(query) != std::string::npos || theirs.find(query) != std::string::npos)
        return true;
    // The looser match is for right-to-left languages with a query of several words: each word
    // must occur in the translated label, in whatever order. The English label is not consulted
    // here.
    if (!rtl || query.find_first_of(kSpaces) == std::string_view::npos) return false;
    for (std::size_t at = query.find_first_not_of(kSpaces); at != std::string_view::npos;) {
        // The last word has no space after it, so npos is capped to the query's size. For "ab cd"
        // the words are [0, 2) and [3, 5); the next look-up from 5 gives npos and ends the loop.
        const std::size_t end = std::min(query.find_first_of(kSpaces, at), query.size());
        if (theirs.find(query.substr(at, end - at)) == std::string::npos) return false;
        at = query.find_first_not_of(kSpaces, end);
    }
    return true;
}

std::vector<Category> search(std::string_view raw_query) {
    // Trimming comes first so that a query of spaces alone counts as empty and lists every group
    // found in the catalog.
    const std::string q = lower(trim(raw_query));
    const bool rtl = i18n::CURRENT.rtl();
    std::vector<Category> out;
    for (const CategoryRow& c : kCategories) {
        Category cat{c.title, {}};
        for (std::string_view id : c.ids) {
            const catalog::ToolGroup* g = catalog::group(id);
            if (!g) continue;
            // A title match adds the group with no items and skips the item search, so its card
            // names no matches.
            if (q.empty() || label_hit(g->title, i18n::t(g->title), q, rtl)) {
                cat.hits.push_back({g, {}});
                continue;
            }
            Hit hit{g, {}};
            // Reached only when the title did not match. Every matching label is collected, in
            // catalog order, though the card names just the first two.
            for (const catalog::ToolSection& s : g->sections) {
                for (const catalog::ToolItem& item : s.items) {
                    if (item_hit(item, q, rtl)) hit.items.push_back(item.label);
                }
            }
            if (!hit.items.empty()) cat.hits.push_back(std::move(hit));
        }
        // Dropping empty categories avoids bare headings and lets show detect "no results" from an
        // empty list.
        if (!cat.hits.empty()) out.push_back(std::move(cat));
    }
    return out;
}

// Returns the id of the group clicked in this frame, or nothing; opening that group is left to the
// caller. `query` and `expanded` belong to the caller and are edited through the header.
std::optional<std::string_view> show(qt::Ui& ui, bool& expanded, std::string& query,
                                     const theme::Tokens& t, const Works& works) {
    const qt::Rect area = ui.max_rect();
    // 2. The header, inside its margins.
    float header_h = 0;
    // The right edge is kept at least 1 past the left one (37 against 36), so the box has positive
    // width even in a tiny pane.
    const qt::Rect header_box{{area.min.x + 36, area.min.y + 20},
                              {std::max(area.max.x - 28, area.min.x + 37), area.max.y}};
    ui.put(header_box, [&](qt::Ui& h) {
        header(h, expanded, query, t);
        header_h = h.min_rect().height();
    });
    // The header's height is known only once it has been drawn, so its space is reserved
    // afterwards: 20 above, the measured height, 12 below.
    ui.allocate_space({area.width(), 20 + header_h + 12});
    // 3.
    ui.separator();
    // 4.
    const std::vector<Category> found = search(query);
    std::optional<std::string_view> picked;
    qt::ScrollOptions o;
    o.id = ui.make_id("all-tools-list");
    qt::scroll_area(ui, o, [&](qt::Ui& s) {
        const qt::Rect full = s.max_rect();
        // The row is kept at least one card wide; in a narrower pane the card runs past the margin
        // instead of the width shrinking or going negative.
        const float left = full.min.x + 36, right = std::max(full.max.x - 28, left + kCardW);
        const float width = right - left;
        const bool rtl = s.right_to_left() || s.style().right_to_left;
        s.add_space(8);
        if (found.empty()) {
            // 5.
            s.add_space(24);
            const std::string_view none = i18n::t("No tools match your search.");
            const qt::Response line = s.allocate({full.width(), 18}, qt::Sense::hover());
            s.access_node(line, qt::Role::Label, none);
            const float w = std::min(widgets::text_width(s.ctx(), none, qt::LabelFont{}), width);
            widgets::row_text(s, none, qt::LabelFont{}, t.text_secondary.color(),
                              rtl ? right - w : left, line.rect.center().y, width);
        }
        // n cards need only n - 1 gaps, hence the gap added to the width. At 800 wide, 814 / 162
        // gives 5 cards, which take 796; at 795 it gives 4. The minimum of 1 also keeps the row
        // loop advancing.
        const std::size_t per_row =
            std::max<std::size_t>(1, static_cast<std::size_t>((width + kGap) / (kCardW + kGap)));
        for (const Category& c : found) {
            s.add_space(12);
            const qt::Rect title = s.allocate_space({full.width(), 20});
            const std::string_view text = i18n::t(c.title);
            const qt::LabelFont tf = font("semibold", 16);
            const float tw = std::min(widgets::text_width(s.ctx(), text, tf), width);
            widgets::row_text(s, text, tf, t.text.color(), rtl ? right - tw : left, title.center().y,
                              width);
            s.add_space(10);
            for (std::size_t first = 0; first < c.hits.size(); first += per_row) {
                // The layout's own spacing is taken off so that the two together make kGap between
                // rows, matching the gap between columns.
                if (first) s.add_space(kGap - s.spacing().y);
                // One band is reserved for the whole row and the cards are placed in it by hand,
                // so the layout cursor moves once per row.
                const qt::Rect band = s.allocate_space({full.width(), kCardH});
                for (std::size_t i = first; i < std::min(first + per_row, c.hits.size()); ++i) {
                    const float offset = static_cast<float>(i - first) * (kCardW + kGap);
                    // Right-to-left rows fill from the right edge: the second card has offset 162,
                    // so its left edge is right - 148 - 162.
                    const float x = rtl ? right - kCardW - offset : left + offset;
                    const qt::Rect rect = qt::Rect::from_min_size({x, band.min.y}, {kCardW, kCardH});
                    // When several cards are clicked in one frame the last one wins.
                    if (card(s, t, rect, c.hits[i], works)) picked = c.hits[i].group->id;
                }
            }
            s.add_space(8);
        }
        s.add_space(28);
    });
    // The pane that shows the chosen group was drawn before the list.
    if (picked) ui.ctx().request_repaint();
    // The id is a view of the catalog group's own id, not a copy.
    return picked;
}

}  // namespace quorvant_ui::panels::all_tools_ui
