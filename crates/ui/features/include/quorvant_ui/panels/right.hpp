#pragma once
// The Inspector pane: the header with the open kind's title, counts and toolbar, the bookmark
// search row, the thumbnail size control, and the open kind's body in a scroll area. It changes
// no document: every control leaves a request in the frame's record, which the pane host
// carries out after the pane is drawn.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_engine/edit.hpp"
#include "quorvant_render/inspect.hpp"
#include "quorvant_ui/panels/bookmarks.hpp"
#include "quorvant_ui/panels/side_panels.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/theme/theme.hpp"

namespace quorvant_toolkit {
class Context;
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_ui::services {
struct Workbench;
}
namespace quorvant_ui::workflows::compare_ui {
struct CompareState;
}  // namespace quorvant_ui::workflows::compare_ui
namespace quorvant_ui::canvas {
struct DocView;
}  // namespace quorvant_ui::canvas
namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}  // namespace quorvant_ui::tools::comments
namespace quorvant_sign {
struct SignatureInfo;
}  // namespace quorvant_sign
namespace quorvant_ui::workflows::a11y_ui {
struct A11yState;
}  // namespace quorvant_ui::workflows::a11y_ui
namespace quorvant_ui::tools::tags_ui {
struct State;
struct TagList;
}  // namespace quorvant_ui::tools::tags_ui
namespace quorvant_a11y::tags {
struct TagContentItem;
}  // namespace quorvant_a11y::tags

namespace quorvant_ui::panels::right {

using state::RightPanel;
using DocInfo = quorvant_render::inspect::DocInfo;

// ---- title and counts ----

struct Heading {
    std::string_view title;              // English
    std::optional<std::uint64_t> count;  // shown after the title
    std::optional<std::uint64_t> of;     // the whole number, when filters hide some
    std::uint64_t replies = 0;           // Comments: the reply line when at least 1
};
// The comparison the Compare count reads: its newer document and its number of differences.
struct HeldComparison {
    side_panels::DocId newer;
    std::uint64_t differences = 0;
};
// The header's title and counts for `kind`. `signatures` may be null (no list read yet).
Heading heading(RightPanel kind, const DocInfo& info,
                const std::vector<quorvant_sign::SignatureInfo>* signatures,
                std::optional<HeldComparison> comparison, side_panels::DocId doc);

// ---- the bookmark search ----

// The query typed for the document, empty when none; lasts for the run, never saved.
std::string bookmark_query(quorvant_toolkit::Context& ctx, side_panels::DocId doc);
void set_bookmark_query(quorvant_toolkit::Context& ctx, side_panels::DocId doc, std::string query);
// The query trimmed of white space and case-folded.
std::string fold_query(std::string_view query);
// The rows shown for a folded query: every item whose folded title holds it, with all its
// ancestors; and the row being renamed with its ancestors. Empty for an empty query (apart from
// the renamed row).
std::set<bookmarks::Path> visible_set(std::span<const quorvant_render::inspect::OutlineItem> outline,
                                      std::string_view folded,
                                      const std::optional<bookmarks::Rename>& rename);

// ---- parts other screens provide ----

// Panes that come with later work; each default draws nothing and answers nothing.
struct Seams {
    // The Pages kind's thumbnail size control: the value chosen this frame, if any.
    std::function<std::optional<float>(quorvant_toolkit::Ui&, bool enabled, float value)>
        thumbnail_size;
    // The Page tools menu: the command chosen among (id, text) entries, if any.
    std::function<std::optional<std::string>(
        quorvant_toolkit::Ui&, bool enabled, std::span<const std::pair<std::string_view, std::string>>)>
        page_tools;
    // The comment list's "More options" and "Filter comments" menus: a command id, if any.
    std::function<std::optional<std::string>(quorvant_toolkit::Ui&, const DocInfo&,
                                             canvas::DocView&, bool comments_hidden)>
        comment_header_controls;
    // The body of the kinds built elsewhere (Fields, Signatures, Accessibility, Tags, Compare):
    // false when it drew nothing, and the empty state shows. Empty (the default) while those
    // panes are not built: each kind then says it isn't available yet and shows no count.
    std::function<bool(quorvant_toolkit::Ui&, RightPanel, const DocInfo&, canvas::DocView&,
                       side_panels::InspectorRequests&)>
        body;
    // The shared colour grid of the bookmark Colour submenu.
    bookmarks::SwatchGrid swatch_grid;

    static Seams defaults();
};

// Whether `kind`'s body comes from `Seams::body`.
bool built_elsewhere(RightPanel kind);

// What the Inspector keeps for a document between frames until the panes that own it land:
// the thumbnail scale.
struct PaneState {
    float thumbnail_scale = 1.0f;
    bool pane_page_cleared = false;
    // The view's thumbnail zoom the pane last took; a new one there replaces the pane's scale.
    float view_zoom_taken = 1.0f;
};
PaneState& pane_state(quorvant_toolkit::Context& ctx, side_panels::DocId doc);
// The same without making it: null while the document's panes have kept nothing.
const PaneState* find_pane_state(quorvant_toolkit::Context& ctx, side_panels::DocId doc);
// The thumbnail scale a control returned, kept within 0.5…1.5; none when it changes nothing.
std::optional<float> thumbnail_scale(float shown, float stored, std::optional<float> chosen);

// ---- the frame ----

struct FrameInput {
    RightPanel kind = RightPanel::Comments;
    side_panels::DocId doc;
    const DocInfo* info = nullptr;
    const std::vector<quorvant_sign::SignatureInfo>* signatures = nullptr;
    // The signature verdicts are an earlier state's, awaiting the listing of this one.
    bool signatures_checking = false;
    // The application's expanded Signatures rows; null: none expanded, nothing kept.
    std::vector<std::string>* expanded_signatures = nullptr;
    std::optional<HeldComparison> comparison;
    // The application's comparison the Compare pane draws; null without one.
    const workflows::compare_ui::CompareState* compare_state = nullptr;
    canvas::DocView* view = nullptr;
    bool modal = false;
    bool can_edit = false;
    bool can_modify = false;  // modifying is allowed and the document loaded without an error
    bool can_annotate = false;  // comments may be added and changed
    // The user's author name and comment tool styles; null reads as the defaults.
    const quorvant_ui::tools::comments::CommentPrefs* comment_prefs = nullptr;
    bool comments_hidden = false;
    bool page_drag = false;  // pages are being dragged in the Pages list
    // The document's whole inspection is still on its way: the kinds read from it (bookmarks,
    // comments, layers, attachments) show an empty body rather than saying there are none.
    bool info_pending = false;
    std::optional<bookmarks::Rename>* rename = nullptr;
    const Seams* seams = nullptr;
    // The document's form fields (their widgets' pages and tab positions); null reads as none.
    const std::vector<quorvant_forms::Field>* form_fields = nullptr;
    bool preparing = false;  // the form is being prepared: the Fields rows select
    // The accessibility records the Accessibility pane shows; null reads as no check yet.
    workflows::a11y_ui::A11yState* a11y = nullptr;
    // The Tags pane: its state (null: only the header shows), the document's tag list (null
    // while its first list is built), the selected tag's content and whether it may be edited.
    quorvant_ui::tools::tags_ui::State* tags_state = nullptr;
    std::shared_ptr<const quorvant_ui::tools::tags_ui::TagList> tags;
    std::shared_ptr<const std::vector<quorvant_a11y::tags::TagContentItem>> tag_content;
    bool tags_editable = false;
};

// The whole pane for one frame: header, search row, thumbnail control and body.
void right_panel(quorvant_toolkit::Ui& ui, FrameInput& in, side_panels::InspectorRequests& out);

// The pane for the application's active tab, with the default seams: what the pane host draws.
void inspector_body(quorvant_toolkit::Ui& ui, services::Workbench& bench,
                    side_panels::InspectorInput& input, side_panels::InspectorRequests& out);

// The standard block of an empty kind: a large tinted icon ("square" when the set lacks it) and
// the translated sentence under it, 40 points below what was drawn before.
void empty(quorvant_toolkit::Ui& ui, const theme::Tokens& tokens, std::string_view icon,
           std::string_view english);

}  // namespace quorvant_ui::panels::right
