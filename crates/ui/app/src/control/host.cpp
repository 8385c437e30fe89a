// The application as the control channel's host: the two epochs that tell the channel when its
// target changed, the reset of half-finished pointer gestures, and the requests with side
// effects (a setting, an open, a quit, a command) and the command list. The state report is
// state_json.cpp's.

#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/control/quote.hpp"
#include "quorvant_ui/panels/side_panels_layout.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "quorvant_ui/tools/edit_text_ui/image_input.hpp"
#include "quorvant_ui/tools/prepare/page.hpp"

#include <algorithm>
#include <fmt/format.h>
#include "quorvant_core/json.hpp"

#include <cstdint>
#include <string>

namespace quorvant_ui::app {
namespace {

using nlohmann::json;
namespace cmd = quorvant_engine::commands;

// FNV-1a over the bytes of the facts. The values are only compared with earlier ones of the
// same run, so any stable mixing serves; this one allocates nothing and costs a few
// nanoseconds, which matters since both epochs are read every pass.
struct Hash {
    std::uint64_t h = 14695981039346656037ull;
    void byte(std::uint8_t b) {
        h ^= b;
        h *= 1099511628211ull;
    }
    void word(std::uint64_t v) {
        for (int i = 0; i < 8; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    // A tag byte first, so that "absent" and "present with value 0" differ.
    void optional_word(bool present, std::uint64_t v) {
        byte(present ? 1 : 0);
        if (present) word(v);
    }
};

constexpr std::string_view kPanelParams =
    "panel: tools or side; open: boolean; width: number (clamped to the panel's limits)";

}  // namespace

// ---- epochs ----

std::uint64_t QuorvantApp::capture_epoch() const {
    const bool tab = active && *active < docs.size();
    Hash h;
    h.optional_word(tab, tab ? docs[*active].doc.value : 0);
    h.byte(dialog ? 1 : 0);
    if (dialog) {
        h.byte(static_cast<std::uint8_t>(dialog->kind));
        h.byte(dialog->argument);
    }
    h.byte(password_prompt ? 1 : 0);
    h.byte(palette_open ? 1 : 0);
    h.byte(close_request ? 1 : 0);
    h.byte(tab && docs[*active].find ? 1 : 0);
    return h.h;
}

std::uint64_t QuorvantApp::input_epoch() const {
    Hash h;
    h.word(capture_epoch());
    // Before the first frame there is no context, and so no focus.
    const std::optional<quorvant_toolkit::Id> focus = ctx ? ctx->focused() : std::nullopt;
    h.optional_word(focus.has_value(), focus ? focus->value() : 0);
    return h.h;
}

// ---- gestures ----

void QuorvantApp::cancel_pointer_gestures() {
    for (canvas::DocView& v : docs) {
        // Comment tools: the shape, stroke or box being drawn, and a grab of a comment.
        v.comments.gesture.reset();
        v.comment_grab = {};
        v.grab_closed = false;
        // Areas being marked (redaction, highlight), the placing tools' rectangles, the
        // camera corner and the link being dragged out.
        v.area_drag.reset();
        v.place.crop_drag.reset();
        v.place.sign_drag.reset();
        v.place.marquee_drag.reset();
        v.place.camera_corner.reset();
        if (!v.place.hold_preview) v.place.preview.reset();
        v.link_tool.drag.reset();
        // The measuring tool's pressed points.
        v.measure.cancel();
        // The organizer's pages being dragged are dropped where they were.
        v.dragging_pages.reset();
        // A text drag selection stops where it is.
        v.selecting = false;
        // The edit-text tool's image move, resize, turn or crop-frame drag ends without an edit.
        tools::edit_text_ui::image::cancel_gestures(*v.edit_text);
        // The object selection's band or drag ends without selecting or moving anything.
        v.edit_text->objects.gesture = {};
        // The form-preparation tool's marquee gives back the selection it started from; its
        // move, resize or placement drag ends without an edit.
        if (ctx) {
            auto& drag = tools::prepare::drag_state(ctx->memory(), v.doc);
            if (drag.dragging()) tools::prepare::cancel_marquee(v.prepare, drag);
        }
    }
}

// ---- requests ----

control::Answer QuorvantApp::set(std::string_view key, std::string_view value) {
    if (auto refusal = set_option(key, value)) return std::unexpected(std::move(*refusal));
    return json{{"set", std::string(key)}, {"value", std::string(value)}};
}

control::Answer QuorvantApp::open(std::string_view path) {
    const std::string received(path);
    // A failure answers with the message this open showed; a message that was already on
    // screen (the start-up notice, an older toast) says nothing about this file.
    const std::uint64_t shown = notices_shown;
    switch (open_path_then(received, std::nullopt)) {
        case OpenOutcome::Focused:
            return json{{"focused", true}, {"opened", received}};
        case OpenOutcome::Opened:
            return json{{"opened", received}, {"password_prompt", password_prompt.has_value()}};
        case OpenOutcome::Pending:
            return json{{"accepted", received}, {"pending", true}};
        case OpenOutcome::Failed:
            break;
    }
    if (notices_shown != shown && current_notice()) return std::unexpected(*current_notice());
    return std::unexpected(fmt::format("couldn't open {}", received));
}

bool QuorvantApp::quit(quorvant_toolkit::Context& frame) {
    for (std::size_t i = 0; i < docs.size(); ++i) {
        if (!has_unsaved_work(i)) continue;
        // The same prompt as the window's close button; its answer closes or cancels.
        close_request = CloseRequest::quit();
        frame.request_repaint();
        return false;
    }
    // The path of the quit key: recovery ends, and the window closes, writing the store.
    services_.shutdown_recovery(*this);
    quitting = true;
    frame.send_command(quorvant_toolkit::WindowCommand::close());
    return true;
}

control::Answer QuorvantApp::command(std::string_view id) {
    const cmd::CommandSpec* spec = cmd::command(id);
    if (!spec) {
        return std::unexpected(
            fmt::format("unknown command {} (see ui.commands)", control::quoted(id)));
    }
    if (!command_enabled(*spec)) return std::unexpected(fmt::format("{} is disabled right now", id));
    // Runs inside execute's guard; its own failures go to the toast, not to this answer.
    (void)execute(spec->id);
    return json{{"ran", std::string(spec->id)}};
}

json QuorvantApp::commands() const {
    json list = json::array();
    const auto rows = cmd::table();
    for (const cmd::CommandSpec& row : rows) {
        json entry = json::object();
        entry["enabled"] = command_enabled(row);
        entry["id"] = std::string(row.id);
        entry["label"] = std::string(row.label);
        entry["menu"] = row.menu ? json(std::string(*row.menu)) : json(nullptr);
        entry["shortcut"] = row.shortcut ? json(row.shortcut->label(true)) : json(nullptr);
        list.push_back(std::move(entry));
    }
    // The side-panel method, which the channel answers itself.
    list.push_back(json{{"enabled", true},
                        {"id", "ui.panel"},
                        {"label", "Side panel"},
                        {"params", std::string(kPanelParams)}});
    return json{{"commands", std::move(list)}};
}

control::Answer QuorvantApp::panel_command(bool reset, const json& params) {
    auto r = panels::side_panels::command(side_panels, workbench(), reset, params);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*r);
}

// ---- the combine workspace ----
// Read only: the staged list, the tab's selection and expansion and the thumbnail cache.

std::vector<std::size_t> QuorvantApp::combine_selection() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < combine_files.size(); ++i)
        if (combine_tab.selected.contains(combine_files[i].id)) out.push_back(i);
    return out;
}

std::vector<std::size_t> QuorvantApp::combine_expanded() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < combine_files.size(); ++i)
        if (combine_tab.expanded.contains(combine_files[i].id)) out.push_back(i);
    return out;
}

std::vector<std::optional<std::string>> QuorvantApp::combine_thumbnails() const {
    namespace thumbs = workflows::combine_grid::thumbs;
    std::vector<std::optional<std::string>> out;
    out.reserve(combine_files.size());
    for (const auto& f : combine_files) {
        // The card's page: the first page the range takes, from the file's memo when it is
        // for the current text.
        std::optional<std::uint64_t> first;
        if (f.range_check && f.range_check->text == f.range) {
            if (f.range_check->result) first = f.range_check->result->second;
        } else if (const auto taken = f.pages_taken(); taken && !taken->empty()) {
            first = taken->front();
        }
        if (!first) {
            out.emplace_back();
            continue;
        }
        out.push_back(
            combine_thumbs.state(thumbs::ThumbKey{f.source, static_cast<std::size_t>(*first)})
                .text());
    }
    return out;
}

std::optional<CombinePreview> QuorvantApp::combine_preview() const {
    const auto& p = combine_tab.preview;
    if (!p || !p->page) return std::nullopt;
    const auto f = std::find_if(combine_files.begin(), combine_files.end(),
                                [&](const auto& x) { return x.id == p->file; });
    if (f == combine_files.end()) return std::nullopt;
    return CombinePreview{f->name, *p->page,
                          combine_thumbs.state(workflows::combine_grid::thumbs::kPreviewKey).text()};
}

}  // namespace quorvant_ui::app
