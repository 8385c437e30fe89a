// The right rail of a document tab: the Inspector kinds' buttons with their marks, and below
// them the view controls of the tab's view. The rail only reports: the side panels apply its
// request through the open and close rules and run the view menu's command afterwards.

#include "side_panels_rail.hpp"

#include <string>
#include <vector>

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/memory.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/region_replay.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/chrome/right_rail.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/side_panels.hpp"
#include "quorvant_ui/services/tabs.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_ui::panels::side_panels {
namespace {

namespace qt = quorvant_toolkit;
namespace rr = chrome::right_rail;

// The page labels the page field reads, copied once per document state rather than per frame.
struct Labels {
    std::uint64_t changes = 0;
    const void* pages = nullptr;  // the page list they were copied from
    std::size_t count = 0;
    std::vector<std::string> labels;
};

const std::vector<std::string>& page_labels(qt::Context& ctx, const quorvant_engine::document::Document& doc) {
    Labels& kept = ctx.memory().get_temp_mut_or_insert(
        qt::Id::root().with("quorvant_ui::rail-labels").with(doc.id.value), Labels{});
    const auto& pages = doc.info.pages;
    if (kept.changes != doc.changes || kept.pages != pages.data() || kept.count != pages.size() ||
        kept.labels.empty() != pages.empty()) {
        kept.labels.clear();
        kept.labels.reserve(pages.size());
        for (const auto& p : pages) kept.labels.push_back(p.label);
        kept.changes = doc.changes;
        kept.pages = pages.data();
        kept.count = pages.size();
    }
    return kept.labels;
}

// Everything the rail and its footer show: the kinds with their marks and the open one, the
// view's zoom, fit, layout, page (with its label), page count and history, the theme and the
// language. A document just replaced draws afresh (its page field takes the news).
std::uint64_t rail_key(const std::optional<state::RightPanel>& open, const theme::Tokens& tokens,
                       const std::vector<RailEntry>& entries, const canvas::DocView& view,
                       const std::vector<std::string>& labels) {
    qt::RegionKey key;
    key.add(i18n::CURRENT.tag()).add(tokens.dark);
    key.add(static_cast<std::uint64_t>(entries.size()));
    for (const RailEntry& e : entries) {
        key.add(static_cast<std::uint64_t>(e.value)).add(e.icon).add(e.label);
        key.add(e.mark.has_value()).add(e.mark.value_or(std::string_view{}));
    }
    key.add(open.has_value()).add(static_cast<std::uint64_t>(open ? *open : state::RightPanel{}));
    key.add(static_cast<std::uint64_t>(view.doc.value)).add(view.zoom);
    key.add(static_cast<std::uint64_t>(view.fit)).add(static_cast<std::uint64_t>(view.layout));
    key.add(static_cast<std::uint64_t>(view.rotation)).add(static_cast<std::uint64_t>(view.page));
    key.add(static_cast<std::uint64_t>(view.page_count)).add(static_cast<std::uint64_t>(labels.size()));
    key.add(view.page < labels.size() ? std::string_view(labels[view.page]) : std::string_view{});
    key.add(std::string_view(view.page_input)).add(view.replaced);
    key.add(view.back.empty()).add(view.forward.empty());
    return key.value();
}

}  // namespace

RailOutcome show_rail(qt::Ui& ui, services::Tabs& tabs, std::size_t tab,
                      const std::vector<RailEntry>& rail_entries_now,
                      const std::optional<state::RightPanel>& open, qt::Rect strip) {
    RailOutcome out;
    const quorvant_engine::document::Document* doc = tabs.document(tab);
    if (!doc || tab >= tabs.views().size()) return out;
    canvas::DocView& view = tabs.views()[tab];
    qt::Context& ctx = ui.ctx();
    const theme::Tokens tokens = theme::Tokens::get(ctx);

    const std::vector<std::string>& labels = page_labels(ctx, *doc);

    ui.painter().rect_filled(strip, {}, tokens.panel.color());
    ui.painter().line({strip.min.x + 0.5f, strip.min.y}, {strip.min.x + 0.5f, strip.max.y},
                      {1, tokens.divider.color()});
    std::optional<std::string> command;
    rr::Output shown;
    // A still rail repeats its last pass's output: what it reports comes only with input, and a
    // pass with input draws it.
    const std::uint64_t key = rail_key(open, tokens, rail_entries_now, view, labels);
    ui.put(strip, [&](qt::Ui& rail_ui) {
        qt::replay_region(rail_ui, qt::Id::root().with("right-rail-output"), key, [&](qt::Ui& inner) {
            // The buttons (their pictures looked up by name) only for a rail that draws.
            std::vector<rr::Item> items;
            for (const RailEntry& e : rail_entries_now)
                items.push_back(rr::item(e.value, e.icon, e.label, e.mark));
            const morvo_ui::panes::rail::Rail rail;
            shown = rail.show<state::RightPanel>(
                inner, rr::colors(tokens), qt::Id::root().with("right-rail"), items, open,
                [&](qt::Ui& foot) {
                    rr::footer(foot, view, command,
                               {tokens.border.color(), tokens.input_bg.color(), tokens.text.color()},
                               view.page_count, labels);
                });
        });
    });
    if (shown.request) {
        if (shown.request->kind == rr::Request::Kind::Open) {
            out.select = shown.request->value;
        } else {
            out.close = true;
        }
    }
    out.command = std::move(command);
    return out;
}

}  // namespace quorvant_ui::panels::side_panels
