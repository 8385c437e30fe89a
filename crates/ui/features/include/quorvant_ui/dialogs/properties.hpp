#pragma once
// The Document Properties dialog's body: the title, the tab strip and one tab of facts about
// the active document drawn in a two-column grid. It reads the document and writes only into
// the Properties drafts and the frame's requests; the host applies them after the frame.

#include "quorvant_ui/persist/units.hpp"
#include "quorvant_ui/state/dialog.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_toolkit {
class Ui;
struct Response;
}  // namespace quorvant_toolkit

namespace quorvant_render::inspect {
struct FontInfo;
}  // namespace quorvant_render::inspect

namespace quorvant_engine::queries {
struct SecuritySummary;
}  // namespace quorvant_engine::queries

namespace quorvant_organize {
enum class Navigation : std::uint8_t;
struct Magnification;
}  // namespace quorvant_organize

namespace quorvant_engine::document {
struct Document;
}  // namespace quorvant_engine::document
namespace quorvant_engine::edit {
struct Edit;
}  // namespace quorvant_engine::edit
namespace quorvant_engine::session {
class Session;
}  // namespace quorvant_engine::session

namespace quorvant_ui::dialogs {

struct Pending;

// The dialog's drafts: made while it is open, cleared when a dialog closes. Owned by the
// application.
struct PropertiesDrafts {
    std::optional<state::InfoDraft> info_draft;
    std::optional<state::ViewDraft> view_draft;
    std::optional<state::CustomDraftFor> custom_draft;
};

// Makes the drafts from document `id` of `session` unless they are already its; nothing when
// the document is gone.
void prepare_properties_drafts(PropertiesDrafts& drafts, state::DocId id,
                               quorvant_engine::session::Session& session);
// The edits the drafts would make to their document; none without drafts or once their
// document is gone.
std::optional<std::vector<quorvant_engine::edit::Edit>> draft_changes(
    const PropertiesDrafts& drafts, quorvant_engine::session::Session& session);

// What the host hands the body for one frame: the drafts, the active tab's document in the
// session (none: nothing but the title and the tabs), the unit sizes are shown in, and the
// Space Audit tab, which the application draws.
struct PropertiesFrame {
    PropertiesDrafts& drafts;
    const quorvant_engine::document::Document* doc = nullptr;
    persist::units::Unit units{};
    std::function<void(quorvant_toolkit::Ui&, const quorvant_engine::document::Document&)>
        space_audit;
};

// Draws the body for `tab`; false when the active document could not be found (the host then
// draws no footer). Main thread, once per frame while the dialog is open.
bool dialog_properties(quorvant_toolkit::Ui& ui, const PropertiesFrame& frame, state::PropsTab tab,
                       Pending& pending);

// ---- rows of the grid ----

// The label (translated) in the first column and the value (never translated) in the second,
// shifted right by `indent`; an empty value shows an em dash in the muted colour.
void value_row(quorvant_toolkit::Ui& ui, std::string_view english_label, std::string_view value,
               float indent);
// The same with the value laid out left to right whatever the language (file names, paths).
void path_row(quorvant_toolkit::Ui& ui, std::string_view english_label, std::string_view value,
              float indent);
// "Allowed" or "Not allowed", translated.
std::string allowed_text(bool allowed);
// Shows the translated reason as the hover text of a disabled widget, when there is one.
void disabled_reason(quorvant_toolkit::Ui& ui, const quorvant_toolkit::Response& response,
                     std::optional<std::string_view> english_reason);

// ---- the values the tabs show ----

// "1.5 KB (1536 bytes)": the short form and the exact one.
std::string file_size_text(std::uint64_t bytes);
// "8.50 × 11.00 in": a page's displayed size in points, in the unit.
std::string page_size_text(float width, float height, persist::units::Unit unit);
// The font's type, its substitution note and how it is embedded.
std::string font_text(const quorvant_render::inspect::FontInfo& font);
// The seven permission rows of a protected document: English label and translated value.
std::vector<std::pair<std::string_view, std::string>> permission_rows(
    const quorvant_engine::queries::SecuritySummary& summary);
// The earlier revisions offered as buttons for a file of `count` revisions: c − 1 down to 1,
// at most 12.
std::vector<std::uint64_t> earlier_revisions(std::uint64_t count);
// A zoom in percent in its shortest decimal form: "33.5%", "150%".
std::string percent_text(double percent);
// The closed Navigation box's English text ("Bookmarks", not its list item's).
std::string_view navigation_closed_text(quorvant_organize::Navigation navigation);
// The closed Magnification box's text, translated for the named zooms.
std::string magnification_text(const quorvant_organize::Magnification& zoom);

}  // namespace quorvant_ui::dialogs
