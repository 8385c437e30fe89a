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
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <algorithm>

namespace quorvant_ui::app {
namespace {

namespace qt = quorvant_toolkit;
namespace cmd = quorvant_engine::commands;
namespace cat = quorvant_engine::catalog;

// Applied after sorting, so it limits what is shown and not what is scored.
constexpr std::size_t kMaxHits = 12;
// Lower scores rank first, so this pushes a match on the id alone behind label matches of similar
// quality: an id score of 3 counts as 53.
constexpr std::uint32_t kIdPenalty = 50;

// Gives a view into the caller's text and copies nothing.
std::string_view trim(std::string_view s) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// These three ids key values kept in the context's memory from frame to frame: the chosen row, the
// query it was chosen for and the palette's rectangle.
qt::Id selected_id() { return qt::Id::root().with("palette_selected"); }
qt::Id selected_query_id() { return qt::Id::root().with("palette_selected_query"); }
qt::Id rect_id() { return qt::Id::root().with("palette_rect"); }

}  // namespace

// Scores commands, then tool groups, then tool items, and returns the best hits with the lowest
// score first. It changes nothing, so the palette can call it again on each frame.
std::vector<PaletteHit> QuorvantApp::palette_hits(std::string_view raw_query) const {
    // Trimmed and case-folded once here, since the same query is scored against every label and id
    // below.
    const std::string q = quorvant_render::text::fold_case(trim(raw_query));
    const auto& score = services_.palette_score;
    std::optional<DocId> doc;
    // Stays empty without a valid active tab; labels and enabled states are then worked out for no
    // document.
    if (active && *active < docs.size()) doc = docs[*active].doc;
    std::vector<PaletteHit> hits;

    // Commands, in registry order. Translated and untranslated labels are the same text until
    // the catalogue has translations, so one scoring serves both.
    for (const auto& spec : cmd::table()) {
        const std::string label = i18n::command_label(cmd::current_label(spec, session, doc));
        auto s = score(q, label);
        if (!s) {
            // The id is tried only when the label didn't match, so a command gets at most one hit
            // and never a penalty on a label match.
            if (auto by_id = score(q, spec.id)) s = *by_id + kIdPenalty;
        }
        if (!s) continue;
        PaletteHit h;
        h.score = *s;
        h.label = label;
        // The row's detail is the shortcut if there is one, else the menu, else the general word
        // for a command.
        if (spec.shortcut) {
            h.detail = spec.shortcut->label(false);
        } else if (spec.menu) {
            h.detail = i18n::words(*spec.menu);
        } else {
            h.detail = i18n::words(texts::kCommand);
        }
        h.icon = spec.icon;
        h.command = spec.id;
        // A command that can't run now is still listed, but as a disabled row.
        h.enabled = cmd::is_enabled(spec, session, doc);
        hits.push_back(std::move(h));
    }
    // Tool groups.
    for (const auto& g : cat::groups()) {
        const std::string label = i18n::words(g.title);
        auto s = score(q, label);
        if (!s) continue;
        PaletteHit h;
        h.score = *s;
        h.label = label;
        h.detail = i18n::words(texts::kTool);
        h.icon = g.icon;
        // Only the tool is set for a group, so choosing it selects the tool and runs no command.
        h.tool = g.id;
        h.enabled = g.availability.kind != cat::Availability::Kind::Planned;
        hits.push_back(std::move(h));
    }
    // Tool items, except those whose command is listed as a command already.
    for (const auto& g : cat::groups()) {
        for (const auto& section : g.sections) {
            for (const auto& item : section.items) {
                // Without this test such an item would appear twice. An item whose command the
                // registry doesn't know is still listed here.
                if (!item.command.empty() && cmd::command(item.command)) continue;
                const std::string label = i18n::words(item.label);
                auto s = score(q, label);
                if (!s && !item.command.empty()) {
                    if (auto by_id = score(q, item.command)) s = *by_id + kIdPenalty;
                }
                if (!s) continue;
                PaletteHit h;
                // The extra point puts an item behind a command or group with an equal score.
                // Matched by id with a score of 3, it ends at 3 + 50 + 1 = 54.
                h.score = *s + 1;
                h.label = label;
                h.detail = i18n::words(g.title);
                h.icon = item.icon;
                // An item carries its group's tool and, where it has one, its own command;
                // choosing it acts on both.
                h.tool = g.id;
                if (!item.command.empty()) h.command = item.command;
                h.enabled = item.availability.kind != cat::Availability::Kind::Planned;
                hits.push_back(std::move(h));
            }
        }
    }
    // On equal scores enabled hits go before disabled ones. The sort is stable, so remaining ties
    // keep the order in which the hits were added.
    std::stable_sort(hits.begin(), hits.end(), [](const PaletteHit& a, const PaletteHit& b) {
        if (a.score != b.score) return a.score < b.score;
        return a.enabled && !b.enabled;
    });
    if (hits.size() > kMaxHits) hits.resize(kMaxHits);
    return hits;
}

// Draws one frame of the palette and handles its input. Keys and outside presses are read before
// the area is drawn; the chosen hit is run after it, when the rows are finished.
void QuorvantApp::show_palette(qt::Ui& ui) {
    qt::Context& c = ui.ctx();
    auto& input = c.input();
    // 1.
    if (input.key_pressed(qt::Key::Escape)) {
        palette_open = false;
        return;
    }
    // 2–6.
    auto hits = palette_hits(palette_query);
    // 7. The selection belongs to the query it was made for.
    auto& mem = c.memory();
    // A changed query starts again at the first row.
    std::size_t sel = 0;
    if (const auto* stored_q = mem.get_temp<std::string>(selected_query_id());
        stored_q && *stored_q == palette_query) {
        sel = mem.get_temp_or<std::size_t>(selected_id(), 0);
    }
    // With no hits, size() - 1 would wrap to a huge number, so the last row is given as 0.
    const std::size_t last = hits.empty() ? 0 : hits.size() - 1;
    // The same query can match fewer rows than on the last frame, for example when labels change
    // with the document, so the stored row is brought back into range.
    sel = std::min(sel, last);
    if (input.key_pressed(qt::Key::ArrowDown)) {
        sel = std::min(sel + 1, last);
    } else if (input.key_pressed(qt::Key::ArrowUp)) {
        sel = sel > 0 ? sel - 1 : 0;
    }
    mem.insert_temp<std::size_t>(selected_id(), sel);
    // Stored before the field below can edit the query. Text typed in this frame therefore differs
    // from the stored query on the next one, and the selection returns to the top.
    mem.insert_temp<std::string>(selected_query_id(), palette_query);
    // 8. A press outside last frame's palette closes it.
    if (const auto* r = mem.get_temp<qt::Rect>(rect_id())) {
        for (const auto& ch : input.pointer.changes) {
            if (ch.button == qt::PointerButton::Primary && ch.pressed && !r->contains(ch.pos)) {
                palette_open = false;
                palette_query.clear();
                return;
            }
        }
    }
    // 9.
    const qt::Rect screen = ui.max_rect();
    // At most 640 wide with 40 kept free, but never under 120: a screen 500 wide gives 460, one
    // 100 wide gives 120.
    const float width = std::min(640.0f, std::max(screen.width() - 40, 120.0f));
    qt::AreaOptions o;
    o.id = qt::Id::root().with("palette");
    o.order = qt::Order::Foreground;
    o.pos = {screen.center().x - width / 2, screen.min.y + 96};
    std::optional<std::size_t> chosen;
    // The empty test must come before hits[sel], since sel is 0 even without hits. Return on a
    // disabled row does nothing.
    if (input.key_pressed(qt::Key::Enter) && !hits.empty() && hits[sel].enabled) chosen = sel;
    auto shown = qt::area(c, o, [&](qt::Ui& inner) {
        inner.set_spacing({8, 4});
        const qt::TextEditOutput field = qt::TextEdit::single_line(palette_query)
                                             .id_salt("palette_query")
                                             .label("Find tools and commands")
                                             .desired_width(width - 20)
                                             .show(inner);
        // The field takes typing from the moment the palette opens: nothing else in it wants
        // the keyboard (the arrows and Enter are read above whatever has the focus).
        if (!c.has_focus(field.response.id)) c.request_focus(field.response.id);
        for (std::size_t i = 0; i < hits.size(); ++i) {
            const auto& h = hits[i];
            // The row number keeps the ids of rows with the same label apart.
            inner.push_id(std::to_string(i), [&](qt::Ui& row) {
                row.add_enabled_ui(h.enabled, [&](qt::Ui& r) {
                    auto resp = r.button(h.label, i == sel ? qt::ButtonClass::Primary
                                                           : qt::ButtonClass::Frameless);
                    // A click replaces a choice made with Return in the same frame.
                    if (resp.clicked()) chosen = i;
                });
            });
        }
    });
    mem.insert_temp<qt::Rect>(rect_id(), shown.rect);
    // 10.
    if (chosen && *chosen < hits.size()) {
        const PaletteHit h = hits[*chosen];
        // Closed before the hit is run, so a command that opens the palette again isn't undone by
        // this line.
        palette_open = false;
        palette_query.clear();
        // The tool is selected first, so an item's command runs with its tool already chosen.
        if (h.tool) select_tool(*h.tool);
        if (h.command) run_command(*h.command);
    }
}

}  // namespace quorvant_ui::app
