// The command palette: every command, tool group and tool item scored against the query, the
// best twelve shown under a query field, chosen by click or Return.

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/widgets/icons.hpp"
#include "quorvant_ui/widgets/widgets.hpp"
#include "texts.hpp"

#include <algorithm>
#include <cmath>

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;
namespace cmd = quorvant_engine::commands;
namespace cat = quorvant_engine::catalog;
// The interface's widgets, named in full: app::widgets is the frame's own.
namespace ui_widgets = quorvant_ui::widgets;

constexpr std::size_t kMaxHits = 12;
// A match of the id ranks after every match of a title.
constexpr std::uint32_t kIdPenalty = 1000;
constexpr float kWidth = 560;
constexpr float kRowHeight = 36;

// Unicode white space at either end (the query's own spaces stay).
std::string_view trim(std::string_view s) {
    auto space_at_front = [](std::string_view v) -> std::size_t {
        if (v.empty()) return 0;
        const auto c = static_cast<unsigned char>(v[0]);
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
        if (v.starts_with("\u00A0")) return 2;
        if (v.starts_with("\u3000") || v.starts_with("\u2028") || v.starts_with("\u2029") ||
            v.starts_with("\u202F") || v.starts_with("\u205F") || v.starts_with("\u1680"))
            return 3;
        if (v.size() >= 3 && v.starts_with("\xE2\x80") &&
            static_cast<unsigned char>(v[2]) >= 0x80 && static_cast<unsigned char>(v[2]) <= 0x8A)
            return 3;
        return 0;
    };
    auto space_at_back = [](std::string_view v) -> std::size_t {
        if (v.empty()) return 0;
        const auto c = static_cast<unsigned char>(v.back());
        if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
        for (std::string_view w : {"\u00A0", "\u3000", "\u2028", "\u2029", "\u202F", "\u205F",
                                   "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004",
                                   "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200A"})
            if (v.ends_with(w)) return w.size();
        return 0;
    };
    while (const std::size_t n = space_at_front(s)) s.remove_prefix(n);
    while (const std::size_t n = space_at_back(s)) s.remove_suffix(n);
    return s;
}

qt::Id selected_id() { return qt::Id::root().with("palette_selected"); }
qt::Id selected_query_id() { return qt::Id::root().with("palette_selected_query"); }
qt::Id rect_id() { return qt::Id::root().with("palette_rect"); }
qt::Id shown_pass_id() { return qt::Id::root().with("palette_shown_pass"); }

// The first score of the candidates that match.
template <class Score>
std::optional<std::uint32_t> first_of(const Score& score, std::string_view q,
                                      std::initializer_list<std::string_view> labels) {
    for (const auto l : labels)
        if (auto s = score(q, l)) return s;
    return std::nullopt;
}

// The query as the titles spell it: three dots typed for the ellipsis the titles end with.
std::string as_titles_spell(std::string q) {
    for (std::size_t at = q.find("..."); at != std::string::npos; at = q.find("...", at + 3))
        q.replace(at, 3, "\u2026");
    return q;
}

}  // namespace

std::vector<PaletteHit> QuorvantApp::palette_hits(std::string_view raw_query) const {
    const std::string q = as_titles_spell(quorvant_render::text::fold_case(trim(raw_query)));
    const auto& score = services_.palette_score;
    std::optional<DocId> doc;
    if (active && *active < docs.size()) doc = docs[*active].doc;
    std::vector<PaletteHit> hits;

    // Commands, in registry order: the label as shown, then as written in English, then the id.
    for (const auto& spec : cmd::table()) {
        const std::string english = cmd::current_label(spec, session, doc);
        const std::string label = i18n::command_label(english);
        auto s = first_of(score, q, {label, english});
        if (!s) {
            if (auto by_id = score(q, spec.id)) s = *by_id + kIdPenalty;
        }
        if (!s) continue;
        PaletteHit h;
        h.score = *s;
        h.label = label;
        if (spec.shortcut) {
            h.detail = commands::shortcut_label(*spec.shortcut);
        } else if (spec.menu) {
            h.detail = i18n::words(*spec.menu);
        } else {
            h.detail = i18n::words(texts::kCommand);
        }
        h.icon = spec.icon;
        h.command = spec.id;
        h.enabled = command_enabled(spec);
        hits.push_back(std::move(h));
    }
    // Tool groups, by their labels only.
    for (const auto& g : cat::groups()) {
        const std::string label = i18n::words(g.title);
        auto s = first_of(score, q, {label, g.title});
        if (!s) continue;
        PaletteHit h;
        h.score = *s;
        h.label = label;
        h.detail = i18n::words(texts::kTool);
        h.icon = g.icon;
        h.tool = g.id;
        h.enabled = g.availability.kind == cat::Availability::Kind::Available;
        hits.push_back(std::move(h));
    }
    // Tool items one place after a command of equal score, except those whose id is a command
    // (listed above already).
    for (const auto& g : cat::groups()) {
        for (const auto& section : g.sections) {
            for (const auto& item : section.items) {
                if (!item.command.empty() && cmd::command(item.command)) continue;
                const std::string label = i18n::words(item.label);
                auto s = first_of(score, q, {label, item.label});
                if (!s && !item.command.empty()) {
                    if (auto by_id = score(q, item.command)) s = *by_id + kIdPenalty;
                }
                if (!s) continue;
                PaletteHit h;
                h.score = *s + 1;
                h.label = label;
                h.detail = i18n::words(g.title);
                h.icon = item.icon;
                h.tool = g.id;
                if (!item.command.empty()) h.command = item.command;
                h.enabled = item.availability.kind == cat::Availability::Kind::Available;
                hits.push_back(std::move(h));
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const PaletteHit& a, const PaletteHit& b) {
        if (a.score != b.score) return a.score < b.score;
        return a.enabled && !b.enabled;
    });
    if (hits.size() > kMaxHits) hits.resize(kMaxHits);
    return hits;
}

void QuorvantApp::show_palette(qt::Ui& ui) {
    qt::Context& c = ui.ctx();
    auto& input = c.input();
    // Escape closes before anything is collected; the typed text stays for the next opening.
    if (input.key_pressed(qt::Key::Escape)) {
        palette_open = false;
        return;
    }
    const theme::Tokens t = theme::Tokens::get(c);
    // The palette opens in a pass that follows one it was not shown in.
    const std::uint64_t pass = c.pass_number();
    const auto* shown_before = c.memory().get_temp<std::uint64_t>(shown_pass_id());
    const bool opening = !shown_before || *shown_before + 1 != pass;
    c.memory().insert_temp<std::uint64_t>(shown_pass_id(), pass);
    auto hits = palette_hits(palette_query);
    const std::string folded = quorvant_render::text::fold_case(trim(palette_query));
    // The selection belongs to the query it was made for.
    auto& mem = c.memory();
    std::size_t sel = 0;
    if (const auto* stored_q = mem.get_temp<std::string>(selected_query_id());
        stored_q && *stored_q == folded) {
        sel = mem.get_temp_or<std::size_t>(selected_id(), 0);
    }
    mem.insert_temp<std::string>(selected_query_id(), folded);
    const std::size_t last = hits.empty() ? 0 : hits.size() - 1;
    sel = std::min(sel, last);
    if (input.key_pressed(qt::Key::ArrowDown)) {
        sel = std::min(sel + 1, last);
    } else if (input.key_pressed(qt::Key::ArrowUp)) {
        sel = sel > 0 ? sel - 1 : 0;
    }
    mem.insert_temp<std::size_t>(selected_id(), sel);
    // A press outside last frame's palette closes it and forgets the text; nothing runs.
    if (const auto* r = mem.get_temp<qt::Rect>(rect_id())) {
        for (const auto& ch : input.pointer.changes) {
            if (ch.button == qt::PointerButton::Primary && ch.pressed && !r->contains(ch.pos)) {
                palette_open = false;
                palette_query.clear();
                return;
            }
        }
    }
    const qt::Rect screen = ui.max_rect();
    const float width = std::min(kWidth + 20, std::max(screen.width() - 40, 120.0f));
    const float inner_width = width - 20;
    qt::AreaOptions o;
    o.id = qt::Id::root().with("palette");
    o.order = qt::Order::Foreground;
    o.pos = {screen.center().x - width / 2, screen.min.y + 96};
    std::optional<std::size_t> chosen;
    const qt::LabelFont label_font{.size = 13.5f};
    const qt::LabelFont detail_font{.size = 12};
    auto shown = qt::area(c, o, [&](qt::Ui& inner) {
        inner.set_spacing({8, 4});
        inner.horizontal([&](qt::Ui& row) {
            const qt::Response icon = row.allocate({18, 18}, qt::Sense::hover());
            ui_widgets::icons::paint(row, icon.rect, "search", t.text_secondary.color(), 18);
            const qt::TextEditOutput field =
                qt::TextEdit::single_line(palette_query)
                    .id_salt("palette_query")
                    .label(i18n::t("Search tools and commands"))
                    .desired_width(std::max(inner_width - 26, 40.0f))
                    .show(row);
            if (palette_query.empty()) {
                ui_widgets::row_text(row, i18n::t("Search tools and commands\u2026"),
                                  qt::LabelFont{.size = 15},
                                  t.text_muted.color(), field.response.rect.min.x + 4,
                                  field.response.rect.center().y, field.response.rect.width());
            }
            // Enter while the field has the focus (or has just lost it to the key) chooses the
            // selected row; with no rows nothing happens.
            if ((c.has_focus(field.response.id) || field.response.lost_focus()) &&
                input.key_pressed(qt::Key::Enter) && !hits.empty())
                chosen = sel;
            // Nothing else in the palette wants the keyboard.
            if (!c.has_focus(field.response.id)) c.request_focus(field.response.id);
            // The text kept from the last opening is selected when the palette opens again,
            // so that typing replaces it instead of running on from it.
            if (opening && !palette_query.empty()) {
                qt::TextEditState state = field.state;
                state.anchor = 0;
                state.cursor = static_cast<std::size_t>(std::count_if(
                    palette_query.begin(), palette_query.end(),
                    [](char ch) { return (static_cast<unsigned char>(ch) & 0xC0) != 0x80; }));
                qt::TextEdit::store_state(c, field.response.id, std::move(state));
            }
        });
        inner.separator();
        if (hits.empty()) {
            inner.label_sized(i18n::t("No matching tools"), 13, t.text_secondary.color());
        }
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const auto& h = hits[i];
            inner.push_id(std::to_string(i), [&](qt::Ui& rows) {
                qt::Response r = rows.allocate({inner_width, kRowHeight}, qt::Sense::clicks());
                auto& node = rows.access_node(r, qt::Role::Button, h.label);
                node.disabled = !h.enabled;
                const theme::Press p = theme::Press::track(rows, r);
                theme::Press::wash(rows, r.rect, 6, i == sel, p.hover, p.press);
                ui_widgets::icons::paint(
                    rows, qt::Rect::from_min_size({r.rect.min.x + 8, r.rect.min.y + 9}, {18, 18}),
                    h.icon, t.text_secondary.color(), 17);
                const float room =
                    r.rect.width() > 0 && std::isfinite(r.rect.width())
                        ? std::min(r.rect.width() * 0.42f, 220.0f)
                        : 0.0f;
                const float detail_w =
                    room > 0 ? std::min(ui_widgets::text_width(c, h.detail, detail_font), room) : 0;
                if (room > 0) {
                    ui_widgets::paint_left(rows, r.rect.max.x - 10 - detail_w, r.rect.center().y,
                                        h.detail, detail_font, t.text_muted.color(), room);
                }
                ui_widgets::paint_left(rows, r.rect.min.x + 36, r.rect.center().y, h.label,
                                    label_font,
                                    h.enabled ? t.text.color() : t.text_muted.color(),
                                    std::max(r.rect.width() - 36 - detail_w - 24, 0.0f));
                if (r.hovered) c.set_cursor(qt::CursorIcon::PointingHand);
                if (r.clicked()) chosen = i;
            });
        }
        inner.add_space(2);
    });
    mem.insert_temp<qt::Rect>(rect_id(), shown.rect);
    // A disabled hit is chosen like any other: running it says why it can't run.
    if (chosen && *chosen < hits.size()) {
        const PaletteHit h = hits[*chosen];
        palette_open = false;
        palette_query.clear();
        if (h.tool) select_tool(*h.tool);
        if (h.command) run_command(*h.command);
    }
}

}  // namespace quorvant_ui::app
