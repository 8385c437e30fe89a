// The one entry point of commands, and the small state operations the shell's buttons call
// directly: tool groups, workspace modes, the right panel, the in-place text edit, and the
// bookmark actions of the bookmarks tree.

#include "quorvant_engine/catalog.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/readiness.hpp"
#include "quorvant_ui/app/worker_edit.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"
#include "save_texts.hpp"
#include "texts.hpp"
#include "quorvant_ui/i18n/i18n.hpp"

#include <limits>

namespace quorvant_ui::app {
namespace {

namespace catalog = quorvant_engine::catalog;
namespace commands = quorvant_engine::commands;
namespace e = quorvant_engine::edit;
using Kind = state::ActiveTool::Kind;

// Turns user intents into state changes and document edits. A command id is looked up, checked for
// readiness and then executed, or held back until a file has been picked. Mode switches move the
// tool, the left panel and the right panel together, and Read mode parks the right panel until it
// ends. Bookmark actions are first translated into engine edits by a function that touches no
// state, then applied directly or on the document's worker. Functions that use the active tab
// check its index against the open tabs first.
constexpr std::string_view kEllipsis = "\u2026";

// Undo and Redo count as not needing a document here, so choosing them with no tab open does not
// bring up a file picker.
bool needs_document(const commands::CommandSpec& spec) {
    using commands::Enable;
    const Enable k = spec.enable.kind;
    return k != Enable::Always && k != Enable::Undo && k != Enable::Redo;
}


// Follows one child index per level: the path {1, 0} gives the first child of the second top-level
// entry. An index past the end of its level, or an empty path, gives null. The pointer refers into
// the given tree and is valid only while that tree stays unchanged.
const quorvant_render::inspect::OutlineItem* outline_at(
    const std::vector<quorvant_render::inspect::OutlineItem>& top,
    const std::vector<std::uint64_t>& path) {
    const auto* level = &top;
    const quorvant_render::inspect::OutlineItem* found = nullptr;
    for (const std::uint64_t i : path) {
        if (i >= level->size()) return nullptr;
        found = &(*level)[i];
        level = &found->children;
    }
    return found;
}

}  // namespace

// An id found in the command table runs, asks for a file, or explains why its tool is not ready.
// An unknown id only produces a message.
void QuorvantApp::run_command(std::string_view id) {
    // 1, 2.
    if (const commands::CommandSpec* spec = commands::command(id)) {
        // A tool whose service is not built says so by its name instead of starting a step
        // that would refuse later (a tool that answers only once the page is clicked).
        if (const catalog::ToolItem* item = catalog::first_item(spec->id)) {
            if (const Readiness r = readiness(*this, spec->id); r != Readiness::Ready) {
                toast = not_ready_text(r, item->label);
                toast_age = 0;
                return;
            }
        }
        const bool tab = active && *active < docs.size();
        // All four conditions must hold: the command belongs to a catalogue tool, it needs a
        // document, no tab is active, and it is not enabled as things stand. Other commands go
        // straight to execute.
        if (catalog::first_item(spec->id) && needs_document(*spec) && !tab &&
            !command_enabled(*spec)) {
            // A tool that works on a document asks for one first and then runs on it.
            user_opened = true;
            std::string title = i18n::words(spec->label);
            while (title.ends_with(kEllipsis)) title.resize(title.size() - kEllipsis.size());
            platform::pickers::Ask request;
            request.title = std::move(title);
            request.filters = {
                {i18n::words(texts::kPdfFilter), {"pdf"}},
                {i18n::words(texts::kConvertFilter),
                 {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx", "txt",
                  "text"}},
            };
            ask_one(std::move(request), std::nullopt,
                    [command = spec->id](QuorvantApp& app, const std::string& path) {
                        app.open_path_then(path, command);
                    });
            // The request is made outside normal input to the page, so a repaint is asked for to
            // let the next frame take it up.
            if (ctx) ctx->request_repaint();
            return;
        }
        (void)execute(spec->id);
        return;
    }
    // 3. Nothing runs; the toast says why, by the tool's name where the catalogue has one.
    if (const catalog::ToolItem* item = catalog::first_item(id)) {
        toast = not_ready_text(readiness(*this, id), item->label);
        toast_age = 0;
        return;
    }
    notify_fmt(texts::kCommandWhen, {{"command", id}, {"when", i18n::words(texts::kWhenMissing)}});
}

// Opens the tool's left panel even with no document. With one, the page organizer follows the
// choice: "organize" opens it and any other tool closes it. The mode stays as it was.
void QuorvantApp::select_tool(std::string_view id) {
    all_tools_expanded = false;
    left_panel = state::LeftPanel::of_tool(id);
    left_panel_open = true;
    if (!active || *active >= docs.size()) return;
    if (id == "organize") {
        docs[*active].open_organize();
    } else {
        docs[*active].organize = false;
    }
}

// Changes the mode together with what depends on it. With apply false the left panel and the
// organizer are left alone, and only the tool and the right panel follow.
void QuorvantApp::switch_mode(state::Mode to, bool apply) {
    // 1.
    const state::Mode from = mode;
    mode = to;
    if (to != state::Mode::AllTools) all_tools_expanded = false;
    // 2.
    if (to == state::Mode::Edit) {
        tool = state::ActiveTool{Kind::EditText, 0};
    } else {
        // An in-place text edit is finished before the mode's other changes, so text already typed
        // becomes an edit instead of staying open under a tool that is no longer held.
        if (tool.kind == Kind::AddText || tool.kind == Kind::EditText) put_down_edit_text();
        if (to == state::Mode::Read) tool = state::ActiveTool{};
    }
    // 3.
    if (apply) {
        left_panel_open = true;
        if (active && *active < docs.size()) docs[*active].organize = false;
        switch (to) {
        case state::Mode::Edit: left_panel = state::LeftPanel::of_tool("edit"); break;
        case state::Mode::Convert: left_panel = state::LeftPanel::of_tool("export"); break;
        case state::Mode::Sign: left_panel = state::LeftPanel::of_tool("fill_sign"); break;
        case state::Mode::AllTools:
        case state::Mode::Read: left_panel = state::LeftPanel::all_tools(); break;
        }
    }
    // 4. Read mode hides the right panel and gives it back when it ends.
    if (to == state::Mode::Read && from != state::Mode::Read) {
        right_before_read = std::exchange(right_panel, std::nullopt);
    }
    // 5.
    if (from == state::Mode::Read && to != state::Mode::Read) {
        // A panel opened during Read wins over the parked one. The parked value is cleared in both
        // cases, so it cannot return after a later switch.
        if (!right_panel) right_panel = right_before_read;
        right_before_read.reset();
    }
}

void QuorvantApp::expand_all_tools() {
    // Goes through the mode switch without applying its left panel. The expanded flag is set
    // afterwards, so it holds whatever the switch did.
    if (mode != state::Mode::AllTools) switch_mode(state::Mode::AllTools, false);
    all_tools_expanded = true;
    const bool tab = active && *active < docs.size();
    // Records the tab state, document and combine tab at the time of expanding, giving later code
    // something to compare the current situation with. Without an active tab the document id is a
    // default one and the first field says so.
    all_tools_anchor = AllToolsAnchor{tab, tab ? docs[*active].doc : DocId{}, combine_tab.active};
}

void QuorvantApp::choose_right_panel(std::optional<state::RightPanel> panel) {
    if (!services_.commands.side_panels_drawn) {
        // Showing or hiding a panel that is never drawn would change nothing on screen.
        notify_tr(texts::kSidePanelsUnavailable);
        return;
    }
    if (panel) {
        panels::side_panels::open_inspector(*this, *panel);
    } else {
        panels::side_panels::close_inspector(*this);
    }
}

// Closes the open panel, or reopens the remembered choice. In Read mode with neither, it drops the
// parked panel, so leaving Read will not bring it back.
void QuorvantApp::toggle_side_panel() {
    if (!services_.commands.side_panels_drawn) {
        notify_tr(texts::kSidePanelsUnavailable);
        return;
    }
    if (right_panel) {
        panels::side_panels::close_inspector(*this);
    } else if (right_choice) {
        panels::side_panels::open_inspector(*this, *right_choice);
    } else if (mode == state::Mode::Read) {
        right_before_read.reset();
    }
}

// Puts the tool down even when no document is open. If a text edit was in progress, its finished
// form is applied; finished_edit may also yield nothing, and then the document is left untouched.
void QuorvantApp::put_down_edit_text() {
    tool = state::ActiveTool{};
    if (!active || *active >= docs.size()) return;
    // The editor is taken out of the view before the edit is applied, so the view no longer holds
    // an open editor while the document changes.
    auto editor = std::exchange(docs[*active].edit_text->open, std::nullopt);
    if (!editor) return;
    if (auto edit = tools::edit_text_ui::finished_edit(std::move(*editor)))
        (void)apply_edit(std::move(*edit));
}

// Translates a bookmark action into an engine edit without touching the application. An empty
// result means there is nothing to apply, either because the action concerns only the pane or
// because the entry cannot move that way.
std::optional<e::Edit> bookmark_edit(const BmAction& a, std::uint64_t top_level,
                                     std::uint64_t page, const BookmarkTarget& add_at) {
    using K = BmAction::Kind;
    const auto& path = a.path;
    switch (a.kind) {
    case K::Add: {
        e::AddBookmark add;
        add.title = std::string(texts::kUntitled);
        add.position = top_level;
        add.page = add_at.page;
        add.left = add_at.left;
        add.top = add_at.top;
        return add;
    }
    case K::StartRename: return std::nullopt;
    case K::Rename: return e::RenameBookmark{path, a.title};
    case K::SetPage: return e::SetBookmarkDestination{path, page};
    case K::SetStyle: return e::SetBookmarkStyle{path, a.bold, a.italic};
    case K::SetColor: return e::SetBookmarkColour{a.colour, path};
    case K::Delete: return e::DeleteBookmark{path};
    case K::MoveUp:
    case K::MoveDown: {
        if (path.empty()) return std::nullopt;
        const std::uint64_t last = path.back();
        // Positions count within the same parent. Moving {2, 3} up targets position 2 under {2},
        // and moving it down targets 4. The first entry of a level stays at 0, avoiding unsigned
        // wraparound.
        const std::uint64_t to = a.kind == K::MoveUp ? (last == 0 ? 0 : last - 1) : last + 1;
        return e::MoveBookmark{path, {path.begin(), path.end() - 1}, to};
    }
    case K::Indent: {
        // Under the previous sibling, as its last child; the first of a level has none.
        if (path.empty() || path.back() == 0) return std::nullopt;
        std::vector<std::uint64_t> parent = path;
        parent.back() -= 1;
        // The largest position stands for the end of the new parent's children, so their number
        // need not be known here. For {2, 3} the new parent is {2, 2}.
        return e::MoveBookmark{path, std::move(parent), std::numeric_limits<std::uint64_t>::max()};
    }
    case K::Outdent: {
        // Into the grandparent, just after the old parent; a top-level entry stays.
        if (path.size() < 2) return std::nullopt;
        // For {2, 3, 1} the new parent is {2} and the position 4, right after the old parent {2,
        // 3}.
        return e::MoveBookmark{path, {path.begin(), path.end() - 2}, path[path.size() - 2] + 1};
    }
    case K::FromStructure: return e::BookmarksFromStructure{};
    }
    return std::nullopt;
}

void QuorvantApp::bookmark_action(const BmAction& a) {
    using K = BmAction::Kind;
    if (!active || *active >= docs.size()) return;
    const auto* doc = tab_document(*active);
    if (!doc) return;
    const auto& outline = doc->info.outline;
    auto& view = docs[*active];
    if (a.kind == K::StartRename) {
        const auto* item = outline_at(outline, a.path);
        // Renaming starts as pane state only: the path and the current title as the starting text.
        // A path that no longer matches the outline starts with an empty title.
        bookmark_rename = std::pair{a.path, item ? item->title : std::string()};
        return;
    }
    // The current page is the fallback target. For a new bookmark the view's own position replaces
    // it when there is one, and each missing coordinate stays unset.
    BookmarkTarget at{view.page, std::nullopt, std::nullopt};
    if (a.kind == K::Add) {
        if (auto pos = view.bookmark_position(doc->info.pages)) {
            at.page = pos->page;
            if (pos->left) at.left = *pos->left;
            if (pos->top) at.top = *pos->top;
        }
    }
    // Copied before the edit, because applying it can change the outline. It is both the position
    // of a new bookmark and, afterwards, its path: with three top-level entries the new one is
    // {3}.
    const std::uint64_t top_level = outline.size();
    auto edit = bookmark_edit(a, top_level, view.page, at);
    if (!edit) return;
    if (a.kind == K::FromStructure) {
        // Reading the headings' titles decodes every page that holds one: the edit runs on the
        // document's worker, and the pane, open at once, shows the new tree once it is taken in.
        (void)apply_edit_on_worker(*this, DocJobKind::BookmarksFromStructure, view.doc, std::move(*edit));
        choose_right_panel(state::RightPanel::Bookmarks);
        return;
    }
    const bool applied = apply_edit(std::move(*edit));
    // Only a bookmark that was really added goes straight into renaming, since after a failed edit
    // the path {top_level} would point at nothing.
    if (a.kind == K::Add && applied) {
        bookmark_rename = std::pair{std::vector<std::uint64_t>{top_level},
                                    std::string(texts::kUntitled)};
        choose_right_panel(state::RightPanel::Bookmarks);
    }
}

}  // namespace quorvant_ui::app
