// Settings by key of the window: the mode, the tools pane and the All tools screen, the side
// panel, the pointer's tool, the one open dialog, the command palette and the combine workspace.

#include "option_keys.hpp"

#include "quorvant_engine/catalog.hpp"
#include "quorvant_ui/app/quick_names.hpp"
#include "quorvant_ui/app/side_panels_host.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"
#include "quorvant_ui/tools/measure/measure_ui.hpp"

#include <fmt/format.h>

#include <array>

namespace quorvant_ui::app::option_keys {
namespace {

using state::DialogKind;
using state::ExportKind;
using state::PropsTab;
using MarkKind = state::MarkKind;

// The side panel's contents by name, in the order of `RightPanel`.
constexpr std::array<std::string_view, 11> kPanels = {
    "comments", "bookmarks", "pages",         "fields", "layers", "attachments",
    "signatures", "accessibility", "tags", "search", "compare"};

struct NamedDialog {
    std::string_view name;
    Dialog dialog;
};
// The dialogs by name; "sign", "certify" and "number-pages" start their work first (below).
constexpr std::array<NamedDialog, 30> kDialogs{{
    {"word-count", Dialog(DialogKind::WordCount)},
    {"properties", Dialog::properties(PropsTab::Description)},
    {"fonts", Dialog::properties(PropsTab::Fonts)},
    {"security", Dialog::properties(PropsTab::Security)},
    {"custom", Dialog::properties(PropsTab::Custom)},
    {"advanced", Dialog::properties(PropsTab::Advanced)},
    {"space-audit", Dialog::properties(PropsTab::SpaceAudit)},
    {"split", Dialog(DialogKind::Split)},
    {"protect", Dialog(DialogKind::Protect)},
    {"page-boxes", Dialog(DialogKind::PageBoxes)},
    {"shortcuts", Dialog(DialogKind::Shortcuts)},
    {"header-footer", Dialog::marks(MarkKind::HeaderFooter)},
    {"watermark", Dialog::marks(MarkKind::Watermark)},
    {"background", Dialog::marks(MarkKind::Background)},
    {"export-image", Dialog::export_of(ExportKind::Image)},
    {"export-text", Dialog::export_of(ExportKind::Text)},
    {"export-all-images", Dialog::export_of(ExportKind::AllImages)},
    {"signature", Dialog(DialogKind::Signature)},
    {"sign", Dialog(DialogKind::Sign)},
    {"certify", Dialog(DialogKind::Sign)},
    {"optimize", Dialog(DialogKind::Optimize)},
    {"pdfa", Dialog(DialogKind::PdfA)},
    {"number-pages", Dialog(DialogKind::NumberPages)},
    {"js-console", Dialog(DialogKind::JsConsole)},
    {"document-js", Dialog(DialogKind::DocumentJs)},
    {"preferences", Dialog(DialogKind::Preferences)},
    {"compare-files", Dialog(DialogKind::CompareFiles)},
    {"action-wizard", Dialog(DialogKind::ActionWizard)},
    {"recognize-text", Dialog(DialogKind::RecognizeText)},
    {"accessibility-options", Dialog(DialogKind::AccessibilityOptions)},
}};

canvas::DocView* active_view(QuorvantApp& app) {
    return app.active && *app.active < app.docs.size() ? &app.docs[*app.active] : nullptr;
}

// The pointer's tool, with what its own subsystem keeps beside it: a comment tool is its
// group's last-used tool; a measuring tool drops the sketch of the tool before it.
void use_quick_tool(QuorvantApp& app, const state::ActiveTool& tool) {
    using Kind = state::ActiveTool::Kind;
    if (tool.kind == Kind::Comment) {
        if (const auto t = tools::comments::CommentTool::from_index(static_cast<std::uint8_t>(tool.payload)))
            app.comment_prefs.remember(*t);
    }
    if (tool.kind == Kind::Measure) {
        const auto t = tools::measure_ui::Tool::from_byte(static_cast<std::uint8_t>(tool.payload));
        if (canvas::DocView* v = active_view(app); v && t) {
            v->measure.cancel();
            v->measure.last_tool = *t;
        }
    }
    app.tool = tool;
}

void open_named_dialog(QuorvantApp& app, std::string_view name) {
    if (name == "none") {
        app.dialog.reset();
        return;
    }
    if (name == "sign" || name == "certify") {
        const canvas::DocView* v = active_view(app);
        app.start_signing(v ? v->page : 0, std::nullopt, std::nullopt, name == "certify", 2);
        return;
    }
    if (name == "number-pages") (void)app.execute("page.number");
    // Through its command, which resets the draft and asks a restricted document's
    // permissions password first.
    if (name == "protect") {
        (void)app.execute("protect.password");
        return;
    }
    // Through its command, which drops the findings of an earlier opening.
    if (name == "pdfa") {
        (void)app.execute("standards.pdfa");
        if (app.dialog && app.dialog->kind == DialogKind::PdfA) return;
    }
    // Through their commands, which set the mode and let the preview follow the view again.
    if (name == "header-footer" || name == "watermark" || name == "background") {
        (void)app.execute(name == "header-footer" ? "edit.header_footer"
                          : name == "watermark"   ? "edit.watermark"
                                                  : "edit.background");
        return;
    }
    for (const NamedDialog& d : kDialogs) {
        if (d.name == name) {
            app.dialog = d.dialog;
            return;
        }
    }
    // Any other name, "about" among them.
    app.dialog = Dialog(DialogKind::About);
}

}  // namespace

std::optional<Answer> window_key(QuorvantApp& app, std::string_view key, std::string_view value) {
    if (key == "mode") {
        // A word that names no mode means all tools; documents that finish opening later keep
        // the option's mode too.
        app.mode = state::Mode::parse(value).value_or(state::Mode::AllTools);
        app.option_mode = app.mode;
        if (app.mode != state::Mode::AllTools) app.all_tools_expanded = false;
        return Answer{};
    }
    if (key == "tool") {
        const auto* group = quorvant_engine::catalog::group(value);
        if (!group) return fmt::format("unknown tool {}", value);
        app.select_tool(group->id);
        return Answer{};
    }
    if (key == "left") {
        app.left_panel_open = value != "closed";
        return Answer{};
    }
    if (key == "home") {
        app.active.reset();
        app.all_tools_expanded = false;
        return Answer{};
    }
    if (key == "tools") {
        if (value == "full") {
            app.expand_all_tools();
        } else {
            app.all_tools_expanded = false;
            app.more_tools_shown = value != "collapsed";
        }
        return Answer{};
    }
    if (key == "panel") {
        if (value == "none") {
            panels::side_panels::close_inspector(app);
            return Answer{};
        }
        const auto it = std::find(kPanels.begin(), kPanels.end(), value);
        if (it == kPanels.end()) return fmt::format("unknown panel {}", value);
        panels::side_panels::open_inspector(
            app, state::RightPanel(static_cast<state::RightPanel::Value>(it - kPanels.begin())));
        return Answer{};
    }
    if (key == "quick") {
        const auto tool = parse_quick_tool(value, app.custom_stamps.size());
        if (!tool) return tool.error();
        use_quick_tool(app, *tool);
        return Answer{};
    }
    if (key == "dialog") {
        open_named_dialog(app, value);
        return Answer{};
    }
    if (key == "palette") {
        app.palette_open = true;
        app.palette_query = std::string(value);
        return Answer{};
    }
    if (key == "tools-side") {
        using panels::side_panels::ToolsSide;
        if (value != "left" && value != "right") return std::string("tools-side must be left or right");
        app.side_panels.tools_side = value == "left" ? ToolsSide::Left : ToolsSide::Right;
        return Answer{};
    }
    if (key == "combine-view") {
        using quorvant_ui::persist::settings::CombineView;
        if (value != "grid" && value != "list") return std::string("combine-view must be grid or list");
        app.combine_view = value == "grid" ? CombineView::Grid : CombineView::List;
        return Answer{};
    }
    if (key == "combine-zoom") {
        const auto factor = read_percentage(value, 0.6f, 5.0f, "combine-zoom must be between 60 and 500");
        if (!factor) return factor.error();
        app.combine_zoom = *factor;
        return Answer{};
    }
    return std::nullopt;
}

}  // namespace quorvant_ui::app::option_keys
