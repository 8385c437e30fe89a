/*
 * Draws the in-window menu bar with its popups each frame and turns pointer presses, arrow keys,
 * access letters and Alt taps into at most one chosen command. MenuBarUi::show loads the Nav and
 * Keys records from the context's temporary memory, lays out the titles and lets Draw::level draw
 * the open popup, which recurses for submenus over the same Nav. Drawing records the rows that the
 * key handling then reads, so the keys must come after the popups. Either side leaves its choice
 * in Draw's result; show serves the library's own commands, returns the rest and stores both
 * records for the next frame.
 */
#include "morvo_menu/bar.hpp"

#include "morvo_quit/close.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/window.hpp"

#include <algorithm>
#include <cmath>

namespace morvo_menu::bar {

namespace {

using keys::Keys;
using keys::Piece;
using nav::Nav;
using nav::Row;

// Height of one scroll arrow strip. A scrolling menu gives up two of them, 32 points, from its row
// viewport.
constexpr float kArrowArea = 16;
constexpr float kArrowSpeed = 600;  // points per second
// Floor for a level's height limit, used when the window is too small or the computed space is not
// finite. With both arrows taken off, 32 points of rows remain.
constexpr float kMinLimit = 64;
// Margin kept free at the top and at the bottom of the screen when a popup's height and position
// are worked out.
constexpr float kScreenInset = 6;
constexpr float kSubmenuArrowWidth = 14;
constexpr float kShortcutGap = 24;

// Measuring and painting both take their font from here; if they differed, columns, underlines and
// popup widths would no longer fit the text.
tk::LabelFont button_font(const tk::Context& ctx) {
    tk::LabelFont f;
    f.size = ctx.style().body_size;
    return f;
}

float text_width(tk::Context& ctx, std::string_view text) {
    return ctx.labels().measure(text, button_font(ctx), 0).x;
}

// Paints the pieces from `pos` (top left), the underlined piece with a 1-point stroke.
void paint_pieces(const tk::Painter& painter, tk::Vec2 pos, const std::vector<Piece>& pieces,
                  tk::Color color) {
    tk::Context& ctx = painter.ctx();
    tk::LabelFont font = button_font(ctx);
    float x = pos.x;
    for (const Piece& p : pieces) {
        tk::Vec2 size = ctx.labels().measure(p.text, font, 0);
        ctx.labels().paint(painter, {x, pos.y}, p.text, font, color, 0);
        if (p.underline) {
            // Puts the line's centre on a half point, so a 1-point stroke fills one pixel row at
            // scale 1 instead of blurring over two. With pos.y 10 and height 17 this is
            // round(25.5) + 0.5 = 26.5.
            float y = std::round(pos.y + size.y - 1.5f) + 0.5f;
            painter.line({x, y}, {x + size.x, y}, tk::Stroke{1.0f, color});
        }
        x += size.x;
    }
}

// Measures a fixed sample with an ascender and a descender, so every row and title is centred by
// the same height whatever letters its label has.
float text_height(tk::Context& ctx) { return ctx.labels().measure("Ag", button_font(ctx), 0).y; }

// A record of one level's scrolling, kept under the menu's id.
struct LevelScroll {
    float content = -1;  // content height of the last frame; negative until measured
    // Points the rows are shifted up. Draw::level clamps it to 0..max_off each frame, because the
    // content or the window may have changed since it was stored.
    float offset = 0;
};

tk::Id level_scroll_id(tk::Id menu_id) { return menu_id.with("morvo-menu.scroll"); }

// Null arguments are part of the match: a command with the same id but with arguments is left to
// the application.
bool is_library(const std::optional<CommandRef>& c, std::string_view id) {
    return c && c->args.is_null() && c->id == id;
}

}  // namespace

// Maps a requested style to one of the three concrete ones. Any other value falls through to the
// choice made by the build's target platform.
ShortcutStyle resolve(ShortcutStyle style) {
    if (style == ShortcutStyle::Mac || style == ShortcutStyle::Windows ||
        style == ShortcutStyle::Other) {
        return style;
    }
#if defined(__APPLE__)
    return ShortcutStyle::Mac;
#elif defined(_WIN32)
    return ShortcutStyle::Windows;
#else
    return ShortcutStyle::Other;
#endif
}

BarStyle BarStyle::defaults(const tk::Style& s) {
    BarStyle b;
    b.padding = s.spacing.button_padding;
    b.title_color = s.visuals.inactive.fg_stroke.color;
    // Twelve row heights, so 240 points for rows of 20. Draw::level applies this minimum to a
    // title's own popup and not to submenus.
    b.min_width = 12 * s.spacing.interact_height;
    return b;
}

// Turns nodes into drawable entries that point into `nodes`, which must therefore outlive them
// unchanged. Standard nodes match no branch and yield no entry, so an entry's index can differ
// from its node's.
std::vector<Entry> entries(const std::vector<model::Node>& nodes) {
    std::vector<Entry> out;
    out.reserve(nodes.size());
    for (const model::Node& n : nodes) {
        if (const model::Item* i = n.as_item()) {
            out.push_back(Entry{Entry::Kind::Item, i, {}, nullptr});
        } else if (n.is_separator()) {
            out.push_back(Entry{Entry::Kind::Separator, nullptr, {}, nullptr});
        } else if (const model::Submenu* s = n.as_submenu()) {
            out.push_back(Entry{Entry::Kind::Submenu, nullptr, s->title, &s->children});
        }
    }
    return out;
}

// Presents whole menus as submenu entries; the synthetic overflow title uses this to show the
// menus that did not fit. The entries point into `menus`, so that vector has to stay alive while
// the popup is drawn.
std::vector<Entry> entries(const std::vector<model::Menu>& menus) {
    std::vector<Entry> out;
    out.reserve(menus.size());
    for (const model::Menu& m : menus) {
        out.push_back(Entry{Entry::Kind::Submenu, nullptr, m.title, &m.items});
    }
    return out;
}

// Tells whether anything under the node can be run now: the item's own flag and the gate must both
// agree. Separators and standard nodes count as disabled, and so does an empty submenu, since the
// overload for lists finds nothing in it.
bool any_enabled(const driver::Gate& gate, const model::Node& node) {
    if (const model::Item* i = node.as_item()) return i->enabled && gate.allows_command(i->command);
    if (const model::Submenu* s = node.as_submenu()) return any_enabled(gate, s->children);
    return false;
}

bool any_enabled(const driver::Gate& gate, const std::vector<model::Node>& nodes) {
    return std::any_of(nodes.begin(), nodes.end(),
                       [&](const model::Node& n) { return any_enabled(gate, n); });
}

// Fills an accessibility node. A `toggled` of 0 or 1 sets the state; any other value, such as the
// 2 that callers pass for plain rows, clears it. An absent letter or shortcut leaves that field of
// the node as it was.
void access(tk::AccessNode& n, tk::Role role, std::string_view label,
            std::optional<char32_t> letter, int toggled, std::optional<std::string_view> shortcut) {
    n.role = role;
    n.label = std::string(label);
    if (letter) n.access_key = *letter;
    if (toggled == 0 || toggled == 1) {
        n.toggled = toggled == 1;
    } else {
        n.toggled.reset();
    }
    if (shortcut) n.shortcut = std::string(*shortcut);
}

tk::Id nav_id(tk::Id bar_id) { return bar_id.with("morvo-menu.nav"); }
tk::Id keys_id(tk::Id bar_id) { return bar_id.with("morvo-menu.keys"); }

std::string Draw::tr(std::string_view english) const {
    return translate ? translate(english) : std::string(english);
}

// Gives each entry its final label and access letter, in vectors parallel to `es`. A first pass
// picks letters from the English names; a label without an ASCII letter or digit has that letter
// worked into it. A second pass then assigns over the finished labels, in the order
// keys::localized returns.
Draw::Lettered Draw::assign_mnemonics(const std::vector<MnemonicEntry>& es) const {
    Lettered out;
    out.labels.reserve(es.size());
    // Without mnemonics the labels stay as given, but `letters` is still filled with empty values
    // so callers can index both vectors alike.
    if (!mnemonics) {
        for (const MnemonicEntry& e : es) out.labels.push_back(e.shown);
        out.letters.assign(es.size(), std::nullopt);
        return out;
    }
    std::vector<std::string> english;
    std::vector<std::optional<char32_t>> explicit_letters;
    english.reserve(es.size());
    for (const MnemonicEntry& e : es) {
        std::optional<std::string> en = e.given;
        std::optional<char32_t> ex;
        // An entry with `given` already carries its English name, as the synthetic titles do, so
        // neither the english_label callback nor the fixed letter table is asked for it.
        if (!e.given) {
            if (english_label) en = english_label(e.ask);
            // The fixed letter table is looked up by command id for a command and by title for
            // anything else. If a key occurs twice in the table, the first one wins.
            std::string_view key = e.ask.kind == Labeled::Kind::Command && e.ask.command
                                       ? std::string_view(e.ask.command->id)
                                       : e.ask.title;
            for (const auto& [k, l] : letters) {
                if (k == key) {
                    ex = l;
                    break;
                }
            }
        }
        // An unknown English name becomes an empty string rather than being skipped, which keeps
        // `english`, `explicit_letters` and `es` aligned by index.
        english.push_back(en.value_or(std::string()));
        explicit_letters.push_back(ex);
    }
    // The bar and every open menu ask again each frame with the same entries: the letters are a
    // function of the English names, the fixed letters and the shown labels alone, so the last
    // few answers are kept (per thread, as the frames that ask are).
    struct Seen {
        // The full inputs are stored and compared, not a hash of them, so a cached answer is
        // returned for exactly equal input. The English names and fixed letters are looked up
        // before the comparison; a changed callback result or table therefore misses the cache.
        std::vector<std::string> english, shown;
        std::vector<std::optional<char32_t>> fixed;
        Lettered out;
    };
    thread_local std::vector<Seen> seen;
    // Slot to overwrite once all eight are filled, in turn: the ninth new answer replaces slot 0,
    // the tenth slot 1, and after slot 7 it starts again at 0.
    thread_local std::size_t next_slot = 0;
    constexpr std::size_t kSeen = 8;
    auto same_shown = [&](const Seen& s) {
        if (s.shown.size() != es.size()) return false;
        for (std::size_t j = 0; j < es.size(); ++j) {
            if (s.shown[j] != es[j].shown) return false;
        }
        return true;
    };
    for (const Seen& s : seen) {
        if (s.english == english && s.fixed == explicit_letters && same_shown(s)) return s.out;
    }
    auto first = keys::assign(english, explicit_letters);
    std::vector<std::optional<char32_t>> prefs = explicit_letters;
    for (std::size_t j = 0; j < es.size(); ++j) {
        std::string shown = es[j].shown;
        // A label with no ASCII letter or digit offers nothing to type, so the letter found from
        // its English name is added to it. That letter also becomes its preference, so the second
        // pass asks for the one now visible in the label.
        if (first[j] && !keys::has_ascii_alnum(shown)) {
            shown = keys::with_letter(shown, *first[j]);
            prefs[j] = first[j];
        }
        out.labels.push_back(std::move(shown));
    }
    // `order` holds indices into `es`, and both inputs of the second pass are permuted by it. The
    // results must be mapped back: with order {2, 0, 1}, second[0] belongs to entry 2.
    auto order = keys::localized(out.labels, english);
    std::vector<std::string> ordered;
    std::vector<std::optional<char32_t>> ordered_prefs;
    for (std::size_t i : order) {
        ordered.push_back(out.labels[i]);
        ordered_prefs.push_back(prefs[i]);
    }
    auto second = keys::assign(ordered, ordered_prefs);
    out.letters.assign(es.size(), std::nullopt);
    for (std::size_t k = 0; k < order.size(); ++k) out.letters[order[k]] = second[k];
    // The cache entry keeps the labels as they came in, not the ones in `out`, because same_shown
    // compares against the incoming ones.
    Seen entry{english, {}, explicit_letters, out};
    entry.shown.reserve(es.size());
    for (const MnemonicEntry& e : es) entry.shown.push_back(e.shown);
    if (seen.size() < kSeen) {
        seen.push_back(std::move(entry));
    } else {
        seen[next_slot] = std::move(entry);
        next_slot = (next_slot + 1) % kSeen;
    }
    return out;
}

namespace {

// Every menu's title as the bar shows it, with its access letter, and its width.
struct MeasuredTitles {
    Draw::Lettered lettered;
    std::vector<float> widths;
};

// Lets the letters be assigned before measuring, since working a letter into a label can widen it.
// Each width includes the padding on both sides: a 30-point label with padding 4 gives 38.
MeasuredTitles measure_titles(const std::vector<model::Menu>& menus, tk::Context& ctx,
                              const Draw& draw, float padding_x) {
    std::vector<MnemonicEntry> es;
    es.reserve(menus.size());
    for (const model::Menu& m : menus) {
        es.push_back(MnemonicEntry{m.title, std::nullopt, Labeled{Labeled::Kind::Title, m.title, nullptr}});
    }
    MeasuredTitles out{draw.assign_mnemonics(es), {}};
    out.widths.reserve(menus.size());
    for (const std::string& l : out.lettered.labels) out.widths.push_back(text_width(ctx, l) + 2 * padding_x);
    return out;
}

}  // namespace

// Gives the same widths that show uses for its layout, provided the Draw has the same mnemonics
// setting and the padding is that of the bar's style.
std::vector<float> MenuBarUi::title_widths(const std::vector<model::Menu>& menus, tk::Context& ctx,
                                           const Draw& draw, float padding_x) {
    return measure_titles(menus, ctx, draw, padding_x).widths;
}

// Draws one popup's rows, depth 1 for a title's popup, and recurses for the submenu open in it. It
// runs in a fixed order: limit the height from last frame's content, measure, draw and record the
// rows, settle hover and hold, then adjust the scroll offset for the next frame. A chosen command
// goes to `result`.
void Draw::level(tk::Ui& ui, std::size_t depth, const std::vector<Entry>& es, Nav& nav) {
    tk::Context& ctx = ui.ctx();
    const tk::Style& st = ctx.style();
    // Nav's lists count from 0 while depth counts from 1. The test keeps a depth of 0 from
    // wrapping around to a huge unsigned index.
    const std::size_t lv = depth > 0 ? depth - 1 : 0;
    const tk::Id menu_id = ui.id();

    // 1. Bookkeeping: this level's lists start afresh; deeper levels are dropped.
    nav.rows.resize(lv);
    // After the resize and this append, index `lv` exists and is the last. With lv 1 and three
    // levels stored, level 0 is kept, level 1 starts empty and level 2 is gone until its submenu
    // is drawn again in this pass.
    nav.rows.emplace_back();
    if (nav.menu_ids.size() > lv) nav.menu_ids.resize(lv);
    while (nav.menu_ids.size() < lv + 1) nav.menu_ids.push_back(menu_id);
    nav.menu_ids[lv] = menu_id;
    nav.rects.resize(lv);
    // Placeholder until the popup's outer rectangle is known near the end of the method.
    nav.rects.push_back(tk::Rect::nothing());
    nav.heights.resize(lv);
    nav.heights.push_back(0);
    // Anchors and holds are grown but not cleared: the parent row has just written this level's
    // anchor, and the hold is carried over from the last frame.
    if (nav.anchors.size() < lv + 1) nav.anchors.resize(lv + 1);
    if (nav.holds.size() < lv + 1) nav.holds.resize(lv + 1);

    // 2–7. The height limit.
    tk::Rect screen = ctx.input().screen_rect;
    // Treats the bar's lower edge as the top of the screen, so a tall popup scrolls rather than
    // claiming the height the bar occupies.
    if (nav.below) screen.min.y = std::max(screen.min.y, *nav.below);
    // Height the popup needs besides its rows: the menu margin above and below plus 2 points, so
    // 14 for a margin of 6.
    const float overhead = 2 * st.spacing.menu_margin + 2;
    float space = screen.height() - 2 * kScreenInset;
    LevelScroll mem = ctx.memory().get_temp_or<LevelScroll>(level_scroll_id(menu_id), {});
    // A submenu may use the room below its row's top or above its row's bottom. With a screen from
    // 0 to 600, a row at 500..520, margin 6 and content 300, there are 94 points below and 514
    // above; starting at the row it would end at 808, so the 514 above are used and the limit
    // becomes 500.
    if (depth >= 2 && nav.anchors[lv]) {
        const nav::Anchor a = *nav.anchors[lv];
        float below_space = (screen.max.y - kScreenInset) - a.top;
        // Before the first measurement the content counts as endless, so the roomier side is
        // already considered on the first frame.
        float content = mem.content < 0 ? INFINITY : mem.content;
        float above = a.bottom - (screen.min.y + kScreenInset);
        bool use_above = content > below_space && above > below_space &&
                         a.top - (overhead - 2) / 2 + std::min(content, above) + overhead > screen.max.y;
        space = std::min(space, use_above ? above : below_space);
    }
    float limit = space - overhead;
    // Also catches a negative limit, which arises when the window is lower than the insets and
    // margins together.
    if (!std::isfinite(limit) || limit <= kMinLimit) limit = kMinLimit;

    // Labels, letters and the marks gutter.
    const float gutter = std::max(text_width(ctx, style.check + " "), text_width(ctx, style.radio + " "));
    std::vector<MnemonicEntry> mes;
    // Separators get no letter and are missing from `mes`, so this maps back. For item, separator,
    // item it holds {0, 2}, and the second label and letter go to entry 2.
    std::vector<std::size_t> labelled;  // entry index of each mnemonic entry
    for (std::size_t i = 0; i < es.size(); ++i) {
        const Entry& e = es[i];
        if (e.kind == Entry::Kind::Item) {
            mes.push_back(MnemonicEntry{e.item->label, std::nullopt,
                                        Labeled{Labeled::Kind::Command, {}, &e.item->command}});
        } else if (e.kind == Entry::Kind::Submenu) {
            mes.push_back(MnemonicEntry{std::string(e.title), std::nullopt,
                                        Labeled{Labeled::Kind::Title, e.title, nullptr}});
        } else {
            continue;
        }
        labelled.push_back(i);
    }
    Lettered lettered = assign_mnemonics(mes);
    std::vector<std::string> label_of(es.size());
    std::vector<std::optional<char32_t>> letter_of(es.size());
    for (std::size_t k = 0; k < labelled.size(); ++k) {
        label_of[labelled[k]] = std::move(lettered.labels[k]);
        letter_of[labelled[k]] = lettered.letters[k];
    }

    // Which separators show: after a row, before a row, never twice in a row.
    std::vector<bool> shows(es.size(), true);
    {
        bool drew = false, last_sep = false;
        for (std::size_t i = 0; i < es.size(); ++i) {
            if (es[i].kind != Entry::Kind::Separator) {
                drew = true;
                last_sep = false;
                continue;
            }
            bool follows = false;
            for (std::size_t j = i + 1; j < es.size(); ++j) {
                if (es[j].kind != Entry::Kind::Separator) {
                    follows = true;
                    break;
                }
            }
            shows[i] = drew && follows && !last_sep;
            if (shows[i]) last_sep = true;
        }
    }

    // Widths and the content height.
    const float row_h = st.spacing.interact_height;
    const tk::Vec2 pad = st.spacing.button_padding;
    std::vector<std::string> shortcut_of(es.size());
    float label_w = 0, shortcut_w = 0, content = 0;
    bool any_sub = false;
    for (std::size_t i = 0; i < es.size(); ++i) {
        const Entry& e = es[i];
        if (e.kind == Entry::Kind::Separator) {
            // Counts exactly the separators that the drawing loop allocates. If the two disagreed,
            // the scroll range would end before or after the last row.
            if (shows[i]) content += style.separator_spacing;
            continue;
        }
        content += row_h;
        label_w = std::max(label_w, text_width(ctx, label_of[i]));
        if (e.kind == Entry::Kind::Item && e.item->key) {
            shortcut_of[i] = e.item->key->display_key(key_style != ShortcutStyle::Mac);
            shortcut_w = std::max(shortcut_w, text_width(ctx, shortcut_of[i]));
        }
        if (e.kind == Entry::Kind::Submenu) any_sub = true;
    }
    // Optional columns cost width only if some row uses them. With padding 4, gutter 16, labels 80
    // and shortcuts 50 the width is 8 + 16 + 80 + 24 + 50 = 178; one submenu row in the list adds
    // another 38 to the whole popup.
    float width = 2 * pad.x + gutter + label_w + (shortcut_w > 0 ? kShortcutGap + shortcut_w : 0) +
                  (any_sub ? kShortcutGap + kSubmenuArrowWidth : 0);
    if (depth == 1) width = std::max(width, style.min_width);
    // The half point of slack keeps float rounding from giving arrows to a menu that just fits.
    // With content 700 and limit 500, the arrows take 32, the viewport is 468 and the largest
    // offset 232.
    const bool scrolling = content > limit + 0.5f;
    if (scrolling) limit -= 2 * kArrowArea;
    const float view_h = scrolling ? limit : content;
    const float max_off = std::max(0.0f, content - view_h);

    // The up arrow, the rows' viewport, the down arrow.
    tk::Rect up_rect, down_rect;
    // The three allocations stack from top to bottom, so their order places the arrows. Without
    // scrolling both arrow rectangles stay unused.
    if (scrolling) up_rect = ui.allocate_space({width, kArrowArea});
    tk::Rect view = ui.allocate_space({width, view_h});
    if (scrolling) down_rect = ui.allocate_space({width, kArrowArea});
    mem.offset = std::clamp(mem.offset, 0.0f, max_off);

    // Filled through the `rows` Ui when a row asks to be brought into view, and read once all rows
    // are drawn.
    std::optional<tk::Ui::ScrollTarget> scroll_req;
    // The rows start above the viewport by the scroll offset, in a very tall child area, and the
    // clip rectangle hides what sticks out. Rows scrolled out of sight are still allocated and
    // recorded, so keyboard selection can reach them.
    tk::Ui rows = ui.child_ui(tk::Rect::from_min_size(view.min - tk::Vec2{0, mem.offset}, {width, 1e6f}),
                              tk::Flow::TopDown, menu_id.with("rows"));
    rows.set_clip_rect(ui.clip_rect().intersect(view));
    // No vertical gap between rows: the content height above is a plain sum of row and separator
    // heights.
    rows.set_spacing({st.spacing.item_spacing.x, 0});
    rows.set_scroll_request_slot(&scroll_req);

    // A copy, not a reference: it is last frame's decision, and it must survive the nested level
    // calls, which may resize nav.holds.
    const nav::Hold held = nav.holds[lv];
    const bool hold_active = held.state == nav::Hold::Held;
    // The menu's state is renewed every frame it is drawn; a state left alone expires.
    const tk::Id open_sub = nav::open_submenu(ctx, menu_id);
    nav::open_submenu_state(ctx, menu_id, open_sub);
    const tk::Visuals& vis = st.visuals;
    const float text_h = text_height(ctx);

    // One record per row, separators left out, in step with nav.rows[lv]; an index into one is
    // valid for the other.
    struct Drawn {
        std::size_t entry;
        tk::Response response;
        bool submenu;
        bool enabled;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(es.size());

    for (std::size_t i = 0; i < es.size(); ++i) {
        const Entry& e = es[i];
        if (e.kind == Entry::Kind::Separator) {
            if (!shows[i]) continue;
            tk::Rect r = rows.allocate_space({width, style.separator_spacing});
            float y = std::round(r.center().y) + 0.5f;
            rows.painter().line({r.min.x, y}, {r.max.x, y}, vis.noninteractive.bg_stroke);
            continue;
        }
        const bool is_sub = e.kind == Entry::Kind::Submenu;
        const bool enabled = is_sub ? any_enabled(gate, *e.children)
                                    : e.item->enabled && gate.allows_command(e.item->command);
        // Counts rows, while `i` counts entries: for item, separator, item the second item has i 2
        // and idx 1. Selections and holds use idx; the row's id uses i and so does not depend on
        // which separators are shown.
        const std::size_t idx = nav.rows[lv].size();
        const tk::Id row_id = menu_id.with("row").with(static_cast<std::uint64_t>(i));
        const bool selected = nav.selection(lv) == idx;
        // A disabled row cannot be clicked but still reports hovering, which is needed below to
        // close a sibling's submenu when the pointer moves onto it.
        tk::Response r = rows.allocate_with_id(row_id, {width, row_h},
                                               enabled ? tk::Sense::clicks_unfocusable() : tk::Sense::hover());
        const bool sub_open = is_sub && open_sub == nav::submenu_id(row_id);
        // During a hold the highlight stays on the held row although the pointer crosses its
        // siblings; otherwise it follows the selection.
        const bool lit = enabled && (hold_active ? held.index == idx : selected);

        tk::Painter p = rows.painter();
        if (!enabled) p = p.with_opacity(std::clamp(st.disabled_opacity, 0.0f, 1.0f));
        if (lit || (sub_open && enabled)) {
            const tk::WidgetLook& look = sub_open && !lit ? vis.open : vis.hovered;
            p.rect_filled(r.rect, look.rounding, look.weak_bg_fill);
        }
        const tk::Color text = vis.text;
        const float ty = r.rect.center().y - text_h / 2;
        float x = r.rect.min.x + pad.x;
        std::optional<std::string_view> mark;
        // The value 2 stands for no check state at all. A Plain item keeps it, and shows no mark,
        // even if its `checked` is set.
        int toggled = 2;
        if (!is_sub && e.item->kind != model::ItemKind::Plain) {
            toggled = e.item->checked ? 1 : 0;
            if (e.item->checked) {
                mark = e.item->kind == model::ItemKind::Check ? std::string_view(style.check)
                                                               : std::string_view(style.radio);
            }
        }
        if (mark) paint_pieces(p, {x, ty}, {Piece{std::string(*mark), false}}, text);
        std::vector<Piece> pieces;
        // The underline depends on keyboard use, but the accessibility node below gets the letter
        // either way.
        keys::append_underlined(pieces, label_of[i], nav.underline ? letter_of[i] : std::nullopt);
        paint_pieces(p, {x + gutter, ty}, pieces, text);
        if (!shortcut_of[i].empty()) {
            float sw = text_width(ctx, shortcut_of[i]);
            paint_pieces(p, {r.rect.max.x - pad.x - sw, ty}, {Piece{shortcut_of[i], false}}, vis.weak_text);
        }
        if (is_sub) {
            float ax = r.rect.max.x - pad.x - 4;
            float cy = r.rect.center().y;
            tk::Vec2 tri[3] = {{ax - 4, cy - 4}, {ax, cy}, {ax - 4, cy + 4}};
            p.path(tri, true, text, tk::Stroke{});
        }

        tk::AccessNode& node = rows.access_node(r, tk::Role::MenuItem, label_of[i]);
        if (is_sub) {
            access(node, tk::Role::MenuItem, label_of[i], letter_of[i], 2, std::nullopt);
            node.has_popup = true;
        } else {
            tk::Role role = e.item->kind == model::ItemKind::Check   ? tk::Role::CheckBox
                            : e.item->kind == model::ItemKind::Radio ? tk::Role::RadioButton
                                                                     : tk::Role::MenuItem;
            access(node, role, label_of[i], letter_of[i], toggled,
                   shortcut_of[i].empty() ? std::nullopt : std::optional<std::string_view>(shortcut_of[i]));
        }
        node.selected = lit;
        node.disabled = !enabled;

        // Recorded for the key handling in show: a row without a command is a submenu there, and
        // `enabled` decides whether it can be chosen.
        nav.rows[lv].push_back(Row{is_sub ? std::nullopt : std::optional<CommandRef>(e.item->command),
                                   row_id, r.rect, letter_of[i], enabled});
        // While held, the selection is pinned to the held row and after_row is skipped; otherwise
        // a sibling under the moving pointer would take the selection and break the hold's
        // purpose.
        if (hold_active && held.index < nav.rows[lv].size() + es.size()) {
            nav.select(lv, held.index);
        } else {
            nav.after_row(rows, lv, idx, selected, r, enabled);
        }

        // Choosing an item does not end the loop: the remaining rows are still drawn and recorded
        // in this pass, and show picks the result up afterwards.
        if (enabled && r.clicked()) {
            if (is_sub) {
                nav::open_submenu_state(ctx, menu_id, nav::submenu_id(row_id));
                nav.select(lv, idx);
                ctx.request_repaint();
            } else {
                result = e.item->command;
                ctx.close_all_popups();
            }
        }

        // The submenu's popup beside its row.
        bool shown = false;
        // Reads the state afresh rather than using `open_sub`, so a click handled just above shows
        // its submenu in this same pass.
        if (is_sub && enabled && nav::open_submenu(ctx, menu_id) == nav::submenu_id(row_id)) {
            const tk::Id sub = nav::submenu_id(row_id);
            if (nav.anchors.size() < lv + 2) nav.anchors.resize(lv + 2);
            // Must be set before the nested level call, which takes its height limit from this
            // row's top and bottom.
            nav.anchors[lv + 1] = nav::Anchor{r.rect.min.y, r.rect.max.y};
            // Raised by the menu margin so that the submenu's first row, which lies that far
            // inside its popup, is level with this row.
            tk::Vec2 pos{r.rect.max.x + st.spacing.menu_margin, r.rect.min.y - st.spacing.menu_margin};
            // Uses the submenu's size from the last frame to push it up when it would pass the
            // bottom inset. At y 494 with height 300 and bottom 594 it moves to 294, though not
            // above the top inset. Without a rectangle from the last frame it stays beside its
            // row.
            if (lv + 1 < nav.last_rects.size() && nav.last_rects[lv + 1].is_positive()) {
                float h = nav.last_rects[lv + 1].height();
                float bottom = ctx.input().screen_rect.max.y - kScreenInset;
                if (pos.y + h > bottom) pos.y = std::max(screen.min.y + kScreenInset, bottom - h);
            }
            ctx.move_to_top(tk::LayerId{tk::Order::Foreground, sub.value()});
            tk::AreaOptions o;
            o.id = sub;
            o.order = tk::Order::Foreground;
            o.pos = pos;
            const std::vector<model::Node>* children = e.children;
            tk::area(ctx, o, [&](tk::Ui& inner) {
                tk::AccessNode mn;
                mn.id = sub;
                mn.parent = row_id;
                mn.role = tk::Role::Menu;
                mn.label = label_of[i];
                ctx.access().add(std::move(mn));
                inner.set_parent_access(sub);
                // The nested call resizes Nav's vectors, so this level must go on addressing them
                // by index and keep no reference into them across the call. Entries up to `lv`
                // survive it.
                level(inner, depth + 1, entries(*children), nav);
            });
            shown = true;
        }
        // The nested popup may have added accessibility nodes since `node` was taken, so the row's
        // node is looked up again by id.
        if (tk::AccessNode* n = ctx.access().get_mut(row_id); n && is_sub) n->expanded = shown;
        drawn.push_back(Drawn{i, r, is_sub, enabled});
    }

    // The hold and the pointer's effect on this level's open submenu.
    const tk::PointerState& pointer = ctx.input().pointer;
    // With no pointer position the open submenu is left as it is, and the keyboard alone governs
    // it.
    if (pointer.pos) {
        std::optional<std::size_t> hovered;
        std::optional<std::size_t> open_row;
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            if (drawn[k].response.hovered) hovered = k;
            // Compares with the submenu that was open before the rows were drawn, so one opened by
            // a click in this pass counts as open from the next frame.
            if (drawn[k].submenu && open_sub == nav::submenu_id(drawn[k].response.id)) open_row = k;
        }
        bool kept = false;
        if (open_row) {
            bool over_sibling = hovered && *hovered != *open_row;
            kept = nav.hold(ctx, *pointer.pos, lv, *open_row, menu_id, open_sub,
                            drawn[*open_row].response, over_sibling);
            if (kept) nav.select(lv, *open_row);
            // A hold that has just ended over a sibling marks this level as settling. The sibling
            // under the pointer then takes effect even if the pointer has come to rest.
            if (!kept && over_sibling && held.state == nav::Hold::Held) nav.settle_level = lv;
        }
        const bool moved = pointer.is_moving() || nav.settle_level == lv;
        // Movement, or the settling above, is required so that a resting pointer does not undo a
        // submenu opened from the keyboard.
        if (!kept && hovered && moved && (!open_row || *hovered != *open_row)) {
            const Drawn& d = drawn[*hovered];
            // Hovering another usable submenu row replaces the open one; a plain or disabled row
            // merely closes it. The rows are already drawn with the old state, hence the repaint.
            if (d.submenu && d.enabled) {
                nav::open_submenu_state(ctx, menu_id, nav::submenu_id(d.response.id));
            } else if (open_row) {
                nav::close_submenu_state(ctx, menu_id);
            }
            ctx.request_repaint();
        }
    }

    // 9. What the next frame needs.
    float used_h = view_h + (scrolling ? 2 * kArrowArea : 0);
    // The outer rectangle including the margins. show tests presses against it to decide what lies
    // outside the menus, and the next frame reads it as last_rects.
    tk::Rect popup = tk::Rect::from_min_size(ui.max_rect().min - tk::Vec2{st.spacing.menu_margin, st.spacing.menu_margin},
                                             {width + 2 * st.spacing.menu_margin, used_h + 2 * st.spacing.menu_margin});
    nav.rects[lv] = popup;
    nav.heights[lv] = view_h;
    // Has to wait until the level's rows are recorded, because step looks for the first selectable
    // one among them.
    if (nav.pending_first == lv) {
        nav.pending_first.reset();
        nav.step(lv, true);
    }

    // 11. A keyboard step scrolls its row into view.
    if (scroll_req) {
        // Converts the request from screen to content coordinates. With the viewport at 100,
        // offset 40 and a row at 90..110, the row spans 30..50; its top lies above the offset, so
        // the offset becomes 30, the smallest move that shows it.
        float top = scroll_req->rect.min.y - view.min.y + mem.offset;
        float bottom = scroll_req->rect.max.y - view.min.y + mem.offset;
        float want = mem.offset;
        if (top < mem.offset) want = top;
        else if (bottom > mem.offset + view_h) want = bottom - view_h;
        want = std::clamp(want, 0.0f, max_off);
        if (want != mem.offset) {
            mem.offset = want;
            ctx.request_repaint();
        }
    }

    // 10. The arrows and the wheel.
    if (scrolling) {
        // Bounds one frame's arrow scrolling to 5..60 points at 600 points per second, so a long
        // pause between frames does not make the menu jump.
        const float dt = std::clamp(ctx.input().dt, 1.0f / 120, 0.1f);
        auto arrow = [&](tk::Rect area, bool up) {
            // An arrow with nothing left to scroll towards is drawn faded and does not react; half
            // a point of slack absorbs rounding.
            bool active = up ? mem.offset > 0.5f : mem.offset < max_off - 0.5f;
            tk::Color c = vis.text;
            if (!active) c = c.faded(0.5f);
            tk::Vec2 m = area.center();
            float dir = up ? -1.0f : 1.0f;
            tk::Vec2 tri[3] = {{m.x - 6, m.y - dir * 2.25f}, {m.x + 6, m.y - dir * 2.25f}, {m.x, m.y + dir * 2.25f}};
            ui.painter().path(tri, true, c, tk::Stroke{});
            tk::Response ar = ui.interact(area, menu_id.with(up ? "up" : "down"), tk::Sense::hover());
            ui.access_node(ar, tk::Role::Button, tr(up ? "Scroll menu up" : "Scroll menu down"));
            // Resting on the arrow is enough, no click is needed. The repaint keeps frames coming
            // while the pointer does not move.
            if (active && nav::pointer_on(ctx, ui.layer(), area)) {
                mem.offset = std::clamp(mem.offset + dir * kArrowSpeed * dt, 0.0f, max_off);
                ctx.request_repaint();
            }
        };
        arrow(up_rect, true);
        arrow(down_rect, false);
        if (nav::pointer_on(ctx, ui.layer(), view)) {
            tk::Vec2& wheel = ctx.input().wheel_delta;
            if (wheel.y != 0) {
                mem.offset = std::clamp(mem.offset - wheel.y, 0.0f, max_off);
                // Consumes the wheel movement, so whatever reads it later in the frame does not
                // scroll as well.
                wheel.y = 0;
            }
        }
    }
    // Saved after every change to the offset. The rows above were drawn with the earlier value, so
    // a scroll becomes visible in the next frame.
    mem.content = content;
    ctx.memory().insert_temp(level_scroll_id(menu_id), mem);
}

// Draws the bar and returns the command chosen in this frame, an empty list when there is none or
// when the library served it itself. It is callable on an rvalue, so a MenuBarUi is set up and
// used up in one go.
std::vector<CommandRef> MenuBarUi::show(tk::Ui& ui) && {
    tk::Context& ctx = ui.ctx();
    // Stands in for missing menus; being static, it gives the reference below something that lives
    // long enough.
    static const std::vector<model::Menu> kNone;
    const std::vector<model::Menu>& all = menus ? *menus : kNone;

    // 1. Style, and the drawing context.
    Draw draw;
    draw.style = style ? *style : BarStyle::defaults(ctx.style());
    draw.translate = translate;
    draw.letters = letters;
    draw.english_label = english_label;
    draw.id = id.with("morvo-menu.draw");
    draw.gate = gate;

    // 2. Navigation, reset when the open title changed behind its back.
    Nav nav = ctx.memory().get_temp_or<Nav>(nav_id(id), Nav{});
    {
        std::optional<std::size_t> open_now;
        for (std::size_t i = 0; i < nav.titles.size(); ++i) {
            if (ctx.is_popup_open(nav.titles[i])) {
                open_now = i;
                break;
            }
        }
        // Popups can be opened or closed elsewhere, so the popup state decides. On a mismatch
        // everything but the title ids is dropped, which keeps the rows and selections of one
        // title from showing up in another.
        if (open_now != nav.open) {
            Nav fresh;
            fresh.titles = nav.titles;
            fresh.open = open_now;
            nav = std::move(fresh);
        }
    }
    // Copied after the possible reset and before the levels overwrite `rects`: both the hold and
    // the submenu placement need last frame's positions.
    nav.last_rects = nav.rects;

    // 3. Keyboard state.
    Keys k = ctx.memory().get_temp_or<Keys>(keys_id(id), Keys{});
    if (keys::take_leave_request(ctx)) {
        k.focused = false;
        k.from_keys = false;
    }

    // 4–6. Shortcut style and keyboard handling.
    draw.key_style = resolve(shortcut_style);
    bool keyboard = false;
    // Clears focus and Alt state but keeps the mask of held pointer buttons, which later has to
    // match their releases.
    auto clear_keys = [&] {
        std::uint8_t b = k.buttons;
        k = Keys{};
        k.buttons = b;
    };
    // In the Mac style there are no access letters, no Alt or F10 handling; the arrow, Enter and
    // Escape keys of an open menu still work, as they run before the `keyboard` test.
    if (draw.key_style == ShortcutStyle::Mac) {
        draw.mnemonics = false;
        clear_keys();
    } else {
        draw.mnemonics = true;
        if (gate.modal || gate.exclusive) {
            clear_keys();
        } else {
            keyboard = true;
            if (!nav.open && !k.focused && !k.select_first) k.from_keys = false;
            // Opening a title from the keys sets select_first in Keys instead of pending_first in
            // Nav, because the reset above discards the Nav of the frame in which the title
            // opened. Here, one frame later, the wish is handed on to level 0.
            if (nav.open && k.select_first) {
                nav.pending_first = 0;
                k.select_first = false;
            }
        }
    }
    nav.underline = draw.mnemonics && (k.from_keys || k.focused || k.alt_down || ctx.input().modifiers.alt);

    // 7. The bar's width.
    const tk::Vec2 avail = ui.available_size();
    float w = avail.x;
    // Measured once a frame: the strip below lays the titles out with the same labels and widths.
    const MeasuredTitles measured = measure_titles(all, ctx, draw, draw.style.padding.x);
    const std::vector<float>& widths = measured.widths;
    if (fit) {
        w = std::min(avail.x, max_width);
        // Half a point of slack, so the strip's comparison of the summed widths with its own width
        // does not fail by rounding and fold the last title away.
        float sum = 0.5f;
        for (float x : widths) sum += x;
        w = std::min(w, sum);
    }
    // Written as a negation so that a NaN width ends up as 0 too.
    if (!(w > 0)) w = 0;
    const float h = ctx.style().spacing.interact_height;

    // 8. The strip and its body.
    const tk::Id press_flag = draw.id.with("press");
    tk::Rect region = ui.allocate_space({w, h});
    ui.put(region, [&](tk::Ui& holder) {
        // No horizontal gap between titles: the layout below adds up bare title widths.
        holder.set_spacing({0, holder.spacing().y});
        tk::menu_bar(holder, [&](tk::Ui& strip) {
            // Must be known before a popup is drawn, since Draw::level keeps its height below this
            // edge.
            nav.below = strip.max_rect().max.y;
            const tk::Vec2 pad = draw.style.padding;
            const float avail_w = region.width();

            // Title layout: all, or the leading ones beside "⋯", or one "Menu".
            float sum = 0;
            for (float x : widths) sum += x;
            // A real title points to its menu. A synthetic one leaves `menu` null and owns copies
            // in `held`, to which the entries of its popup point.
            struct Title {
                std::string shown;
                std::optional<std::string> given;
                std::vector<model::Menu> held;  // synthetic titles: the menus they hold
                const model::Menu* menu = nullptr;
            };
            std::vector<Title> titles;
            if (sum <= avail_w) {
                for (const model::Menu& m : all) titles.push_back(Title{m.title, std::nullopt, {}, &m});
            } else if (!all.empty()) {
                std::string dots = draw.tr("⋯");
                // Room for the overflow title is set aside first. With 200 points available, 30
                // reserved and titles of 60, 50 and 70, the first two use 110 of the 170 left; the
                // third would reach 180, so it moves under the overflow title.
                float reserve = 2 * pad.x + text_width(ctx, dots);
                float room = avail_w - reserve;
                std::size_t fit_n = 0;
                float run = 0;
                for (float x : widths) {
                    if (run + x > room) break;
                    run += x;
                    ++fit_n;
                }
                if (fit_n >= 1) {
                    for (std::size_t i = 0; i < fit_n; ++i) titles.push_back(Title{all[i].title, std::nullopt, {}, &all[i]});
                    titles.push_back(Title{dots, std::string("⋯"),
                                           std::vector<model::Menu>(all.begin() + static_cast<std::ptrdiff_t>(fit_n), all.end()), nullptr});
                } else {
                    titles.push_back(Title{draw.tr("Menu"), std::string("Menu"), all, nullptr});
                }
            }

            // Every title shown: the letters measured above. Otherwise the shown titles get
            // their own.
            Draw::Lettered tl;
            // Equal counts alone prove nothing: with three menus, two that fit plus the overflow
            // title also make three. Only when each title has its own menu do the measured letters
            // apply.
            if (titles.size() == all.size() && std::all_of(titles.begin(), titles.end(),
                                                           [](const Title& t) { return t.menu != nullptr; })) {
                tl = measured.lettered;
            } else {
                std::vector<MnemonicEntry> mes;
                for (const Title& t : titles) {
                    mes.push_back(MnemonicEntry{t.shown, t.given, Labeled{Labeled::Kind::Title, t.shown, nullptr}});
                }
                tl = draw.assign_mnemonics(mes);
            }

            std::vector<tk::Id> popup_ids;
            std::vector<tk::Rect> title_rects;
            const tk::PointerState& pointer = ctx.input().pointer;
            const tk::Visuals& vis = ctx.style().visuals;
            for (std::size_t i = 0; i < titles.size(); ++i) {
                const tk::Id tid = id.with("title").with(static_cast<std::uint64_t>(i));
                const tk::Id popup = tid.with("menu");
                popup_ids.push_back(popup);
                // Taken before the press is handled, so the title's look and its `expanded` state
                // show how things stood at the start of its turn.
                const bool was_open = ctx.is_popup_open(popup);
                const std::string& label = i < tl.labels.size() ? tl.labels[i] : titles[i].shown;
                const std::optional<char32_t> letter = i < tl.letters.size() ? tl.letters[i] : std::nullopt;
                float tw = text_width(ctx, label);
                tk::Response r = strip.allocate_with_id(tid, {tw + 2 * pad.x, h}, tk::Sense::clicks_unfocusable());
                title_rects.push_back(r.rect);
                const bool focused_title = k.focused && k.index == i;
                if (was_open) {
                    strip.painter().rect_filled(r.rect, vis.open.rounding, vis.open.weak_bg_fill);
                } else if (focused_title || r.hovered) {
                    strip.painter().rect_filled(r.rect, vis.hovered.rounding, vis.hovered.weak_bg_fill);
                }
                std::vector<Piece> pieces;
                keys::append_underlined(pieces, label, nav.underline ? letter : std::nullopt);
                float th = text_height(ctx);
                paint_pieces(strip.painter(), {r.rect.min.x + pad.x, r.rect.center().y - th / 2}, pieces,
                             draw.style.title_color);
                tk::AccessNode& n = strip.access_node(r, tk::Role::MenuItem, label);
                access(n, tk::Role::MenuItem, label, letter, 2, std::nullopt);
                n.has_popup = true;
                n.expanded = was_open;
                n.selected = focused_title;

                // Open on the press; the release that ends it does not close again.
                bool pressed_here = false;
                for (const auto& c : pointer.changes) {
                    // The layer test ignores a press on something that covers the title, such as a
                    // popup lying over the bar.
                    if (c.button == tk::PointerButton::Primary && c.pressed && r.rect.contains(c.pos) &&
                        ctx.layer_at(c.pos) == std::optional<tk::LayerId>(strip.layer())) {
                        pressed_here = true;
                    }
                }
                // The press has already toggled the menu, so the click completed by the primary
                // button's release is left out. A click from another source, without that button,
                // still toggles.
                bool toggle = pressed_here || (r.clicked() && !pointer.primary_clicked());
                if (toggle) {
                    if (ctx.is_popup_open(popup)) {
                        ctx.close_popup(popup);
                    } else {
                        ctx.open_popup(popup);
                        if (pressed_here) ctx.memory().insert_temp<bool>(press_flag, true);
                    }
                }

                const Title& t = titles[i];
                // The popup does not react to clicks by itself; closing is left to Draw::level,
                // the outside-press test and the keys below.
                tk::popup_below(strip, popup, r, tk::PopupCloseBehavior::IgnoreClicks, [&](tk::Ui& inner) {
                    tk::AccessNode mn;
                    mn.id = popup;
                    mn.parent = tid;
                    mn.role = tk::Role::Menu;
                    mn.label = label;
                    ctx.access().add(std::move(mn));
                    inner.set_parent_access(popup);
                    std::vector<Entry> es = t.menu ? entries(t.menu->items) : entries(t.held);
                    draw.level(inner, 1, es, nav);
                });
            }

            // A press outside every open popup and every title closes the menus.
            bool any_open = std::any_of(popup_ids.begin(), popup_ids.end(),
                                        [&](tk::Id p) { return ctx.is_popup_open(p); });
            if (any_open) {
                for (const auto& c : pointer.changes) {
                    if (!c.pressed) continue;
                    bool inside = std::any_of(nav.rects.begin(), nav.rects.end(),
                                              [&](const tk::Rect& pr) { return pr.contains(c.pos); }) ||
                                  std::any_of(title_rects.begin(), title_rects.end(),
                                              [&](const tk::Rect& tr) { return tr.contains(c.pos); });
                    if (!inside) {
                        ctx.close_all_popups();
                        break;
                    }
                }
            }

            // Pointer following: with a menu open, a moving pointer over another title opens it.
            std::optional<std::size_t> open_i;
            for (std::size_t i = 0; i < popup_ids.size(); ++i) {
                if (ctx.is_popup_open(popup_ids[i])) {
                    open_i = i;
                    break;
                }
            }
            // A resting pointer is ignored, so it does not pull the menu back after the arrow keys
            // have moved to another title.
            if (open_i && pointer.pos && pointer.is_moving()) {
                tk::Vec2 pos = *pointer.pos;
                for (std::size_t i = 0; i < title_rects.size(); ++i) {
                    const tk::Rect& tr = title_rects[i];
                    // The top edge is not tested, so a pointer above the title's rectangle still
                    // picks it as long as the strip is the topmost layer there.
                    if (tr.min.x <= pos.x && pos.x <= tr.max.x && pos.y <= tr.max.y &&
                        ctx.layer_at(pos) == std::optional<tk::LayerId>(strip.layer())) {
                        if (i != *open_i) {
                            ctx.open_popup(popup_ids[i]);
                            ctx.request_repaint();
                        }
                        break;
                    }
                }
            }

            // Stored before the early return, as the next frame finds the open title through these
            // ids. Past the return there is at least one title, which the modulo arithmetic below
            // relies on.
            nav.titles = popup_ids;
            if (titles.empty()) return;

            // The keys: first the open menu's, then the bar's own.
            const std::size_t n = titles.size();
            tk::InputState& in = ctx.input();
            // Matches the key without modifiers and removes it from the input, so later readers do
            // not act on it again.
            auto consume = [&](tk::Key key) { return in.consume_key(tk::Modifiers::none(), key) > 0; };
            auto open_title = [&](std::size_t i) {
                if (i >= nav.titles.size()) return;
                ctx.open_popup(nav.titles[i]);
                k.focused = false;
                k.from_keys = true;
                k.select_first = true;
                ctx.request_repaint();
            };
            // Clamps the active level to the levels drawn in this frame and steps out of those
            // without rows. If level 2 is remembered but just two levels were drawn, it returns 1
            // and writes that back.
            auto deepest = [&]() -> std::size_t {
                std::size_t L = std::min(nav.level, nav.rows.empty() ? 0 : nav.rows.size() - 1);
                while (L > 0 && nav.rows[L].empty()) --L;
                nav.level = L;
                return L;
            };
            // The result points into nav.rows and is valid until those lists change; null means no
            // selection or one beyond the rows.
            auto current_row = [&](std::size_t L) -> const Row* {
                auto s = nav.selection(L);
                if (!s || L >= nav.rows.size() || *s >= nav.rows[L].size()) return nullptr;
                return &nav.rows[L][*s];
            };
            auto choose = [&](std::size_t L, const Row& row) {
                if (row.command) {
                    draw.result = row.command;
                    ctx.close_all_popups();
                } else {
                    nav.open_sub(ctx, L, row.id);
                }
            };

            // One key is taken per frame, in the order of this chain.
            if (open_i) {
                const std::size_t L = deepest();
                const Row* row = current_row(L);
                bool any = true;
                if (consume(tk::Key::Escape)) {
                    ctx.close_all_popups();
                } else if (consume(tk::Key::ArrowDown)) {
                    nav.step(L, true);
                } else if (consume(tk::Key::ArrowUp)) {
                    nav.step(L, false);
                } else if (consume(tk::Key::ArrowRight)) {
                    // Right opens the submenu of a usable submenu row; on any other row it goes to
                    // the next title, wrapping from the last to the first. Clearing select_first
                    // leaves that menu open with no row preselected.
                    if (row && !row->command && row->selectable) {
                        nav.open_sub(ctx, L, row->id);
                    } else {
                        open_title((*open_i + 1) % n);
                        k.select_first = false;
                        k.from_keys = k.from_keys || keyboard;
                        nav.pending_first.reset();
                    }
                } else if (consume(tk::Key::ArrowLeft)) {
                    if (L == 0) {
                        // Adding n first keeps the unsigned subtraction from wrapping: with three
                        // titles, going left from 0 gives (0 + 3 - 1) % 3 = 2.
                        open_title((*open_i + n - 1) % n);
                        k.select_first = false;
                    } else {
                        // The parent menu stores which submenu is open, so the state to close is
                        // that of level L - 1. The shortened selection list keeps the parent's row
                        // selected.
                        if (L - 1 < nav.menu_ids.size()) nav::close_submenu_state(ctx, nav.menu_ids[L - 1]);
                        if (nav.selected.size() > L) nav.selected.resize(L);
                        nav.level = L - 1;
                    }
                } else if (consume(tk::Key::Enter) || consume(tk::Key::Space)) {
                    // On a disabled row, or with none selected, the key is consumed without effect
                    // and does not reach the application.
                    if (row && row->selectable) choose(L, *row);
                } else {
                    any = false;
                }
                if (any) ctx.request_repaint();
            }
            if (!keyboard) return;

            // Alt tracking over the raw events.
            bool tap = false;
            // An Alt press arms a tap and its release completes it; text, the wheel, another key
            // press, a pointer button or loss of focus in between disarms it. Alt, F, release is
            // therefore no tap.
            auto disarm = [&] { k.alt_tap = false; };
            for (const tk::Event& e : in.raw_events()) {
                if (std::holds_alternative<tk::event::Text>(e) || std::holds_alternative<tk::event::Wheel>(e)) {
                    disarm();
                } else if (const auto* ke = std::get_if<tk::event::KeyChanged>(&e)) {
                    if (ke->key == tk::Key::AltLeft || ke->key == tk::Key::AltRight) {
                        if (ke->pressed) {
                            // Auto-repeat is skipped, or a held Alt would arm itself again after
                            // another key had disarmed it.
                            if (!ke->repeat) {
                                k.alt_down = true;
                                k.alt_tap = k.buttons == 0;
                            }
                        } else {
                            tap = tap || k.alt_tap;
                            k.alt_down = false;
                            k.alt_tap = false;
                        }
                    } else if (ke->pressed) {
                        disarm();
                    }
                } else if (const auto* b = std::get_if<tk::event::PointerButtonChanged>(&e)) {
                    // One bit per button, so a button with value 1 sets 2. Alt arms a tap only
                    // while this mask is zero.
                    auto bit = static_cast<std::uint8_t>(1u << static_cast<unsigned>(b->button));
                    k.buttons = b->pressed ? static_cast<std::uint8_t>(k.buttons | bit)
                                           : static_cast<std::uint8_t>(k.buttons & ~bit);
                    disarm();
                    tap = false;
                } else if (const auto* f = std::get_if<tk::event::WindowFocus>(&e)) {
                    if (!f->focused) {
                        disarm();
                        // Releases that happen while another window has the focus may not arrive,
                        // so no button is assumed to be held any more.
                        k.buttons = 0;
                    }
                }
            }
            for (const tk::Event& e : in.events()) {
                const auto* b = std::get_if<tk::event::PointerButtonChanged>(&e);
                // A pointer press takes over from the keyboard: the bar loses its focus and the
                // underlines kept on by key use end.
                if (b && b->pressed) {
                    k.focused = false;
                    k.from_keys = false;
                }
            }

            struct Found {
                tk::Key key;
                char32_t letter;
            };
            // Finds the first pressed letter key whose Alt state matches. Chords with Ctrl or
            // Command are skipped and stay available as shortcuts, including Ctrl+Alt, which some
            // layouts use to type characters.
            auto find_letter = [&](bool with_alt) -> std::optional<Found> {
                for (const tk::Event& e : in.events()) {
                    const auto* ke = std::get_if<tk::event::KeyChanged>(&e);
                    if (!ke || !ke->pressed) continue;
                    const tk::Modifiers& m = ke->modifiers;
                    if (m.ctrl || m.command || m.mac_cmd) continue;
                    if (m.alt != with_alt) continue;
                    if (auto l = keys::key_char(ke->key)) return Found{ke->key, *l};
                }
                return std::nullopt;
            };

            // Alt with a letter opens that title, whatever is open.
            if (auto f = find_letter(true)) {
                for (std::size_t i = 0; i < n && i < tl.letters.size(); ++i) {
                    if (tl.letters[i] == f->letter) {
                        // The key is consumed only once a title has that letter, so other Alt
                        // chords still reach the application. Clearing alt_tap keeps the coming
                        // Alt release from closing the menu just opened.
                        keys::consume_letter(ctx, tk::Modifiers::alt_only(), f->key, f->letter);
                        k.alt_tap = false;
                        open_title(i);
                        return;
                    }
                }
            }

            // Holds if a menu was open before the keys ran and still is. The fallback index merely
            // keeps the lookup in range when nothing is open; the second condition then rejects
            // it.
            if (ctx.is_popup_open(nav.titles[std::min(open_i.value_or(0), n - 1)]) && open_i) {
                if (auto f = find_letter(false)) {
                    const std::size_t L = deepest();
                    if (L < nav.rows.size()) {
                        // Searches the deepest open level alone, and the first selectable row with
                        // the letter wins. The loop is left right after choosing, which changes
                        // the menu state.
                        for (const Row& row : nav.rows[L]) {
                            if (!row.selectable || row.letter != f->letter) continue;
                            keys::consume_letter(ctx, tk::Modifiers::none(), f->key, f->letter);
                            k.from_keys = true;
                            choose(L, row);
                            ctx.request_repaint();
                            break;
                        }
                    }
                }
                if (tap) {
                    ctx.close_all_popups();
                    k.from_keys = false;
                    ctx.request_repaint();
                }
                return;
            }

            if (in.consume_key(tk::Modifiers::none(), tk::Key::F10) > 0 || tap) {
                // F10 or an Alt tap switches the bar's focus on and off, starting at the first
                // title.
                k.focused = !k.focused;
                k.index = 0;
                k.from_keys = false;
                ctx.request_repaint();
                return;
            }
            if (!k.focused) return;
            // The stored index may be too large if the window has narrowed and fewer titles are
            // shown than in the last frame.
            const std::size_t i = std::min(k.index, n - 1);
            if (consume(tk::Key::Escape)) {
                k.focused = false;
            } else if (consume(tk::Key::ArrowRight)) {
                k.index = (i + 1) % n;
            } else if (consume(tk::Key::ArrowLeft)) {
                k.index = (i + n - 1) % n;
            } else if (consume(tk::Key::ArrowDown) || consume(tk::Key::Enter) || consume(tk::Key::Space)) {
                open_title(i);
            } else if (auto f = find_letter(false)) {
                // With a text field focused, a letter belongs to that field: the bar gives up its
                // focus and leaves the key unconsumed.
                if (gate.text_focus) {
                    k.focused = false;
                } else {
                    for (std::size_t t = 0; t < n && t < tl.letters.size(); ++t) {
                        if (tl.letters[t] == f->letter) {
                            keys::consume_letter(ctx, tk::Modifiers::none(), f->key, f->letter);
                            open_title(t);
                            break;
                        }
                    }
                }
            } else {
                return;
            }
            ctx.request_repaint();
        });
    });

    // 9. Marks and records.
    keys::write_focus_mark(ctx, k.focused);
    ctx.memory().insert_temp(keys_id(id), k);
    {
        std::optional<std::size_t> open_now;
        for (std::size_t i = 0; i < nav.titles.size(); ++i) {
            if (ctx.is_popup_open(nav.titles[i])) {
                open_now = i;
                break;
            }
        }
        // Either moment counts, so the frame in which a menu closes is still marked as open.
        nav::write_open_mark(ctx, nav.open.has_value() || open_now.has_value());
    }
    // Nav still holds the title that was open at the start of the frame; the comparison in the
    // next call notices a change and resets the levels.
    ctx.memory().insert_temp(nav_id(id), nav);

    // 10. The press flag lives while the opening press is held.
    const tk::PointerState& p = ctx.input().pointer;
    if (!(p.is_down(tk::PointerButton::Primary) && !p.released(tk::PointerButton::Primary))) {
        ctx.memory().remove(press_flag);
    }

    // 11. The library's own commands.
    std::vector<CommandRef> out;
    if (draw.result) {
        if (is_library(draw.result, "morvo-menu.minimize")) {
            // Served here and not returned, so the application does not see this command.
            ctx.send_command(tk::WindowCommand::minimize());
        } else if (is_library(draw.result, morvo_quit::kQuitCommand) &&
                   morvo_quit::close::on_menu_event(ctx, draw.result->id)) {
        } else {
            out.push_back(std::move(*draw.result));
        }
    }
    return out;
}

}  // namespace morvo_menu::bar
