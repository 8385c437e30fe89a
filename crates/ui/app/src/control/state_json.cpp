// The window's state as one JSON object for the control channel: the documents and the files
// still opening, the active view, the combine workspace, the tool, the panels, the dialog and
// prompts, the look, the notice and the progress. Built afresh for every request and read-only.
//
// The JSON object type keeps its members sorted by key, so the order members are added in here
// does not show. Floats are assigned as floats, so they widen to double exactly (1.25 stays
// 1.25, 100 is written 100.0); a value that is not finite is written null.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quick_names.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/panels/side_panels_layout.hpp"
#include "quorvant_ui/state/dialog.hpp"

#include "quorvant_core/json.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

namespace quorvant_ui::app {
namespace {

using nlohmann::json;

json state_number(float v) { return std::isfinite(v) ? json(v) : json(nullptr); }

json rect(const quorvant_toolkit::Rect& r) {
    return json::array({state_number(r.min.x), state_number(r.min.y), state_number(r.max.x),
                        state_number(r.max.y)});
}

json text_or_null(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

constexpr std::array<std::string_view, 3> kThemeNames{"System", "Light", "Dark"};

std::string_view layout_name(canvas::PageLayout layout) {
    return layout == canvas::PageLayout::TwoUp ? "TwoUp" : "Single";
}

json raster_memory(const canvas::cache::RasterMemory& m) {
    return json{{"page_bytes", m.page_bytes},
                {"page_count", m.page_count},
                {"pending_requests", m.pending_requests},
                {"thumbnail_bytes", m.thumbnail_bytes},
                {"thumbnail_count", m.thumbnail_count},
                {"thumbnail_demand", m.thumbnail_demand},
                {"tile_bytes", m.tile_bytes},
                {"tile_count", m.tile_count}};
}

// The Pages panel's thumbnail zoom of the view's document, as the panel keeps it in the
// window's memory; its default before the panel kept anything or without a window.
float thumbnail_zoom(quorvant_toolkit::Context* frame, canvas::DocId doc) {
    if (!frame) return panels::right::PaneState{}.thumbnail_scale;
    const panels::right::PaneState* kept = panels::right::find_pane_state(*frame, doc);
    return kept ? kept->thumbnail_scale : panels::right::PaneState{}.thumbnail_scale;
}

json active_view(const canvas::DocView& v, quorvant_toolkit::Context* frame) {
    json page_errors = json::array();
    for (const auto& [page, error] : v.render.page_errors()) {
        page_errors.push_back(json{{"error", error}, {"page", std::uint64_t{page} + 1}});
    }
    json on_screen = json::array();
    for (const auto& [page, r] : v.placed) {
        on_screen.push_back(json{{"page", page + 1}, {"rect", rect(r)}});
    }
    json selected = json::array();
    for (const canvas::PageIndex p : v.selected_pages) selected.push_back(p + 1);
    json comment = nullptr;
    if (v.selected_comment) {
        comment = json{{"index", v.selected_comment->index + 1},
                       {"page", v.selected_comment->page + 1}};
    }
    json out = json::object();
    // The view has no page-column pan of its own; the organizer grid's pan lives in the
    // window's memory for the frame it runs in.
    out["auto_scrolling"] = false;
    out["comment_composer_open"] = v.composer.has_value();
    out["continuous"] = v.continuous;
    out["doc"] = v.doc.value;
    out["find_open"] = v.find.has_value();
    out["fit"] = std::string(canvas::fit_name(v.fit));
    out["grid_zoom"] = state_number(v.organize_zoom);
    out["layout"] = std::string(layout_name(v.layout));
    out["organize"] = v.organize;
    out["page"] = v.page + 1;
    out["page_errors"] = std::move(page_errors);
    out["page_gaps"] = v.page_gaps;
    out["pages_on_screen"] = std::move(on_screen);
    out["raster_memory"] = raster_memory(v.render.raster_memory());
    out["selected_comment"] = std::move(comment);
    out["selected_pages"] = std::move(selected);
    out["thumbnail_zoom"] = state_number(thumbnail_zoom(frame, v.doc));
    out["viewport"] = rect(v.viewport);
    // Halves go away from zero, as std::round does.
    out["zoom_percent"] = state_number(std::round(v.zoom * 100.0f));
    return out;
}

}  // namespace

nlohmann::json QuorvantApp::state() const {
    json out = json::object();

    // 1. One entry per tab whose document the session still holds; the numbering counts
    //    every tab.
    json documents = json::array();
    for (std::size_t tab = 0; tab < docs.size(); ++tab) {
        const quorvant_engine::document::Document* d = nullptr;
        for (const auto& held : session.documents) {
            if (held.id == docs[tab].doc) {
                d = &held;
                break;
            }
        }
        if (!d) continue;
        documents.push_back(json{{"active", active == tab},
                                 // A committed edit still queued for the next frame, or being
                                 // applied on the worker, counts.
                                 {"dirty", d->modified || docs[tab].pending_edit != nullptr ||
                                               edit_waiting(*this, d->id)},
                                 {"doc", d->id.value},
                                 {"name", d->name},
                                 {"pages", std::uint64_t{d->info.pages.size()}},
                                 {"path", text_or_null(d->path)},
                                 {"tab", std::uint64_t{tab}}});
    }
    out["documents"] = std::move(documents);

    // 2. The files the open worker holds.
    json pending = json::array();
    for (const PendingOpen& p : pending_opens) {
        const auto fraction = opening_fraction(p);
        pending.push_back(json{{"name", p.name},
                               {"path", text_or_null(p.path)},
                               {"progress", fraction ? json(*fraction) : json(nullptr)},
                               {"started", p.state && p.state->started.load()},
                               {"token", p.job}});
    }
    out["pending_opens"] = std::move(pending);

    // 3. The side-panel host's own report.
    out["side_panels"] = panels::side_panels::state(side_panels, right_panel, left_panel_open);

    // 4. The active view.
    const bool tab_active = active && *active < docs.size();
    out["active"] = tab_active ? active_view(docs[*active], ctx) : json(nullptr);

    // 5. The combine workspace: the staged files in their order, as the tab draws them.
    std::vector<std::string> files;
    json entries = json::array();
    for (const auto& f : combine_files) {
        files.push_back(f.name);
        entries.push_back(json{{"name", f.name},
                               {"pages", f.page_count},
                               {"problem", text_or_null(f.problem)},
                               {"range", f.range}});
    }
    json combine = json::object();
    json expanded = json::array();
    for (const std::size_t i : combine_expanded()) {
        if (i < files.size()) expanded.push_back(files[i]);
    }
    json selected = json::array();
    for (const std::size_t i : combine_selection()) selected.push_back(std::uint64_t{i});
    json thumbnails = json::array();
    for (const auto& t : combine_thumbnails()) {
        if (t) thumbnails.push_back(*t);
    }
    json preview = nullptr;
    if (const auto shown = combine_preview()) {
        preview = json{{"file", shown->file}, {"page", shown->page + 1}, {"render", shown->render}};
    }
    combine["entries"] = std::move(entries);
    combine["expanded"] = std::move(expanded);
    combine["files"] = files;
    combine["preview"] = std::move(preview);
    combine["selected"] = std::move(selected);
    combine["showing"] = !active && combine_tab.open && combine_tab.active;
    combine["thumbnails"] = std::move(thumbnails);
    combine["view"] = combine_view == quorvant_ui::persist::settings::CombineView::List ? "list" : "grid";
    combine["zoom"] = state_number(combine_zoom);
    out["combine"] = std::move(combine);

    // 6. The pointer's tool. Every tool the program selects has a name; "select" stands in
    //    for a payload no tool has.
    out["quick_tool"] = quick_tool_name(tool).value_or("select");

    // 7. Read directly.
    out["home"] = !active.has_value();
    out["mode"] = std::string(mode.debug_name());
    out["default_mode"] = std::string(default_mode.json_name());
    out["comment_tool_pinned"] = comment_prefs.comment_tool_pinned;
    out["left_panel"] = left_panel_open ? json(left_panel.debug_name()) : json(nullptr);
    out["tools_side"] =
        side_panels.tools_side == panels::side_panels::ToolsSide::Right ? "right" : "left";
    out["right_panel"] = right_panel ? json(std::string(right_panel->debug_name())) : json(nullptr);
    out["dialog"] = dialog ? json(state::debug_text(*dialog)) : json(nullptr);
    out["palette_open"] = palette_open;
    out["theme"] = dark ? "Dark" : "Light";
    out["theme_preference"] = std::string(kThemeNames[static_cast<std::size_t>(theme)]);
    out["language"] = language;
    out["notice"] = text_or_null(current_notice());
    // The last toast drawn, showing or faded, with its age in seconds on the window's clock.
    json last = nullptr;
    if (last_toast) {
        const double age = ctx ? std::max(0.0, ctx->now() - last_toast->second) : 0.0;
        last = json{{"age", std::isfinite(age) ? json(age) : json(nullptr)},
                    {"showing", toast.has_value() && *toast == last_toast->first},
                    {"text", last_toast->first}};
    }
    out["toast"] = std::move(last);
    out["progress"] = progress ? json{{"fraction", state_number(progress->fraction)},
                                      {"label", progress->title}}
                               : json(nullptr);
    out["password_prompt"] = password_prompt.has_value();
    out["close_prompt"] = close_request.has_value();
    return out;
}

}  // namespace quorvant_ui::app
