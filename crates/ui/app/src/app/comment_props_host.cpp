// Opening the comment properties dialog, applying it, and making a comment's look the default
// of the tool that makes such comments.

#include "quorvant_annot/info.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_forms.hpp"
#include "quorvant_ui/dialogs/comment_props.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

#include <memory>
#include <functional>
#include <utility>

namespace quorvant_ui::app {
namespace {

namespace cp = dialogs::comment_props;
using tools::comments::CommentTool;
using tools::comments::ToolStyle;

// The comment's properties in the current tab's document; none without one or an editor.
std::optional<cp::Props> read_props(QuorvantApp& app, std::uint64_t page, std::uint64_t id) {
    if (!app.active) return std::nullopt;
    const auto* doc = app.tab_document(*app.active);
    if (!doc || !doc->editor) return std::nullopt;
    return quorvant_annot::info::props(doc->editor->doc, page, id);
}

// Runs `change` over the stored default style of `tool` (added from the defaults when the
// preferences hold none for it).
void with_tool_style(QuorvantApp& app, std::uint8_t tool, const std::function<void(ToolStyle&)>& change) {
    change(app.comment_prefs.style_mut(CommentTool(static_cast<CommentTool::Value>(tool))));
}

}  // namespace

void QuorvantApp::open_comment_props(std::uint64_t page, std::uint64_t id) {
    auto props = read_props(*this, page, id);
    if (!props) return;
    comment_props_draft = std::make_shared<cp::PropsDraft>(cp::draft_of(std::move(*props), page, id));
    dialog = Dialog(DialogKind::CommentProps);
}

void QuorvantApp::make_props_default(std::uint64_t page, std::uint64_t id, const cp::Props& props) {
    if (!active) return;
    const auto* doc = tab_document(*active);
    if (!doc) return;
    const auto maker = cp::default_tool(doc->info.annotations, page, id, props.line_endings);
    if (!maker) return;
    with_tool_style(*this, *maker, [&](ToolStyle& s) { cp::apply_default(s, *maker, props); });
    show_toast(cp::default_toast(*maker));
}

void QuorvantApp::make_comment_default(std::uint64_t page, std::uint64_t id) {
    if (auto props = read_props(*this, page, id)) make_props_default(page, id, *props);
}

}  // namespace quorvant_ui::app

namespace quorvant_ui::dialogs::comment_props {

void finish(app::QuorvantApp& app) {
    const std::shared_ptr<PropsDraft> draft = std::exchange(app.comment_props_draft, nullptr);
    if (!draft) return;
    if (auto edit = combined(changes(*draft))) {
        (void)app.services().commands.apply_edit(app, std::move(*edit));
    }
    if (draft->make_default && draft->props.redrawable) {
        app.make_props_default(draft->page, draft->id, draft->props);
    }
}

}  // namespace quorvant_ui::dialogs::comment_props
