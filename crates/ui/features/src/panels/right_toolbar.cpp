// The toolbar at the right end of the Inspector's header: Close for every kind, then the open
// kind's own controls, each leaving one request of the frame.

#include <array>
#include <limits>

#include "panels/right_parts.hpp"
#include "quorvant_toolkit/containers.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/popup.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/commands.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/panels/pages.hpp"
#include "quorvant_ui/widgets/icons.hpp"

namespace quorvant_ui::panels::right {
namespace {

namespace qt = quorvant_toolkit;
using BmKind = services::BmAction::Kind;

// Draws the header buttons for whichever Inspector kind is open and records what was clicked,
// mostly without acting on it. Clicks end up in the frame's InspectorRequests or in `expand_to`,
// which the caller reads afterwards; the exception is the comment search, which is switched
// directly in the view. Close comes first for every kind, then a switch adds the controls of the
// open one. The two helpers for popup menus work as a pair, with the popup id passed from one to
// the other so that a chosen entry can close its menu.
constexpr float kButton = 26;
constexpr float kMenuWidth = 200;

// A menu button of the toolbar: opens its popup under it, closes on a second click.
void menu(qt::Ui& ui, std::string_view salt, std::string_view tooltip,
          const std::function<void(qt::Ui&, qt::Id)>& entries) {
    // The salt separates this popup from others under the same Ui, so two menus there need
    // different salts.
    const qt::Id id = ui.id().with(salt);
    const qt::Response b = widgets::icons::button(ui, "ellipsis", false, tooltip, kButton);
    if (b.clicked()) ui.ctx().toggle_popup(id);
    qt::PopupOptions po;
    po.behavior = qt::PopupCloseBehavior::CloseOnClickOutside;
    po.min_width = kMenuWidth;
    // The popup's right edge meets the button's. With the button ending at x = 900, the popup
    // starts at 700 and stays clear of the window edge the toolbar sits against.
    po.pos = qt::Vec2{b.rect.max.x - kMenuWidth, b.rect.max.y + 4};
    // The entries receive the popup id because a click inside the popup does not close it by
    // itself.
    qt::popup(ui, id, b, po, [&](qt::Ui& m) { entries(m, id); });
}

// True only in the frame of the click. The menu is closed before the caller acts, and `english` is
// the translation key as well as the default text.
bool entry(qt::Ui& m, qt::Id menu_id, std::string_view english) {
    if (!qt::menu_item(m, i18n::t(english)).clicked()) return false;
    m.ctx().close_popup(menu_id);
    return true;
}

// The frame holds one bookmark action; a later one takes the place of an earlier one.
void set_bookmark(side_panels::InspectorRequests& out, services::BmAction a) {
    out.bookmark.reset();
    out.bookmark = std::move(a);
}

}  // namespace

void toolbar(qt::Ui& ui, FrameInput& in, const Seams& seams, side_panels::InspectorRequests& out,
             std::optional<std::uint64_t>& expand_to) {
    // 1. Close.
    if (widgets::icons::button(ui, "x", false, i18n::t("Close"), kButton).clicked())
        out.close_panel = true;
    // The caller must supply `info`; it is dereferenced for every kind, including those that do
    // not use it.
    const DocInfo& info = *in.info;
    switch (in.kind) {
    case RightPanel::Pages: {
        // 2. Page tools.
        static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kEntries{{
            {"page.insert_blank", "Insert a blank page after the selection"},
            {"page.insert", "Insert pages from a file after the selection…"},
            {"page.rotate_ccw", "Rotate the selected pages counterclockwise"},
            {"page.rotate", "Rotate the selected pages clockwise"},
            {"page.extract", "Extract the selected pages…"},
            {"page.delete", "Delete the selected pages"},
        }};
        // The ids in the list are views into the static table and stay valid, while the texts are
        // translated on each call so that a language change shows at once.
        std::vector<std::pair<std::string_view, std::string>> entries;
        for (const auto& [id, text] : kEntries) entries.emplace_back(id, std::string(i18n::t(text)));
        // The tools are off during a dialog, while pages are dragged (here or in the document's
        // own pane) and for a document that cannot be edited.
        const bool enabled = !in.modal && !in.page_drag && in.can_edit &&
                             !pages::pane_fields(ui.ctx(), in.doc).pane_dragging_pages;
        if (seams.page_tools) {
            // The seam returns a command only when an entry was picked, and `out.command` is left
            // alone otherwise.
            if (auto cmd = seams.page_tools(ui, enabled, entries); cmd && enabled) out.command = *cmd;
        }
        break;
    }
    case RightPanel::Comments: {
        // 3. The comment list's menus, then Search comments.
        if (seams.comment_header_controls)
            out.command = seams.comment_header_controls(ui, info, *in.view, in.comments_hidden);
        auto& cv = in.view->comments;
        if (widgets::icons::button(ui, "search", cv.search.has_value(),
                                   i18n::t("Search comments"), kButton)
                .clicked()) {
            // Whether `search` holds a value is what marks the search field as open. An empty
            // string means open with nothing typed, so closing must reset the optional, not clear
            // the text.
            if (cv.search) {
                cv.search.reset();
                cv.search_focus = false;
            } else {
                cv.search = std::string();
                // Asks for keyboard focus for the newly opened field; closing withdraws a request
                // that was not yet used.
                cv.search_focus = true;
            }
        }
        break;
    }
    case RightPanel::Bookmarks: {
        // 4. Bookmark options, then New bookmark.
        const bool has = !info.outline.empty();
        // A read-only document with bookmarks still gets the menu, for expanding and collapsing. A
        // read-only one without bookmarks would have an empty menu, so the button is left out.
        if (in.can_edit || has) {
            menu(ui, "bookmark-options", i18n::t("Bookmark options"), [&](qt::Ui& m, qt::Id id) {
                if (in.can_edit && entry(m, id, "New bookmarks from structure"))
                    set_bookmark(out, services::BmAction::of(BmKind::FromStructure));
                // Without an outline there is nothing to expand, so the menu ends after the
                // structure entry.
                if (!has) return;
                if (entry(m, id, "Expand all bookmarks"))
                    expand_to = std::numeric_limits<std::uint64_t>::max();
                // `expand_to` carries a depth: 0 closes everything, 1 opens the top level, and the
                // largest value opens every level however deep the outline goes.
                if (entry(m, id, "Expand top-level bookmarks")) expand_to = 1;
                if (entry(m, id, "Collapse all bookmarks")) expand_to = 0;
            });
        }
        if (in.can_edit) {
            // The tip is built through the command so that its {key} part can follow the shortcut
            // of "bookmark.add".
            const std::string tip = commands::command_tip("New bookmark ({key})", "bookmark.add");
            if (widgets::icons::button(ui, "bookmark-plus", false, tip, kButton).clicked())
                set_bookmark(out, services::BmAction::of(BmKind::Add));
        }
        break;
    }
    case RightPanel::Layers:
        // 5. Layer options.
        if (!info.layers.empty()) {
            menu(ui, "layer-options", i18n::t("Layer options"), [&](qt::Ui& m, qt::Id id) {
                if (entry(m, id, "Reset to Initial Visibility")) out.reset_layers = true;
            });
        }
        break;
    // These kinds have no controls of their own here and show just the Close button.
    case RightPanel::Fields:
    case RightPanel::Attachments:
    case RightPanel::Signatures:
    case RightPanel::Accessibility:
    case RightPanel::Tags:
    case RightPanel::Search:
    case RightPanel::Compare: break;
    }
}

}  // namespace quorvant_ui::panels::right
