/*
 * Draws the Inspector's right panel without the rest of the application, so that a test can set
 * inputs, run passes and read back what the panel drew or asked for. A test changes the public
 * fields of the pane, then steps the harness; each pass hands those fields to the panel afresh and
 * collects its requests. Results are read from the accessibility tree, from the view, which the
 * panel edits in place, or from the requests of the latest pass.
 */
#pragma once
// An Inspector drawn alone on the headless harness over a hand-made inspection and a view.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/bookmark_action.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/right.hpp"

namespace inspector_test {

namespace qt = quorvant_toolkit;
namespace right = quorvant_ui::panels::right;
namespace bm = quorvant_ui::panels::bookmarks;
namespace sp = quorvant_ui::panels::side_panels;
namespace inspect = quorvant_render::inspect;
using quorvant_ui::state::RightPanel;
using Kind = quorvant_ui::app::BmAction::Kind;

inline inspect::OutlineItem item(std::string title, std::optional<std::uint64_t> page,
                                 std::vector<inspect::OutlineItem> children = {}) {
    inspect::OutlineItem i;
    i.title = std::move(title);
    i.page = page;
    i.children = std::move(children);
    return i;
}

// Labels count from 1 while page indices count from 0, so the page labelled "3" is index 2.
inline inspect::DocInfo info_with_pages(std::size_t n) {
    inspect::DocInfo info;
    for (std::size_t p = 0; p < n; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        info.pages.push_back(pi);
    }
    return info;
}

// The pane over `info`, drawn in a 320 × 560 region at the harness's left; the requests of
// the last pass are kept.
struct Pane {
    inspect::DocInfo info;
    quorvant_ui::canvas::DocView view;
    RightPanel kind = RightPanel::Bookmarks;
    bool can_edit = true;
    bool can_modify = true;
    bool modal = false;
    bool info_pending = false;
    std::optional<bm::Rename> rename;
    right::Seams seams = right::Seams::defaults();
    sp::InspectorRequests last;
    // Declared last because its callback draws from the other members, which must exist first. The
    // callback holds this, so a copied Pane would go on drawing the original.
    qt::Harness h;

    explicit Pane(inspect::DocInfo i)
        : info(std::move(i)),
          view(quorvant_ui::canvas::DocView::make(sp::DocId{7}, info, {})),
          h([this](qt::Ui& ui) { draw(ui); }, {360, 600}) {}

    void draw(qt::Ui& ui) {
        right::FrameInput in;
        in.kind = kind;
        in.doc = view.doc;
        in.info = &info;
        in.view = &view;
        in.can_edit = can_edit;
        in.can_modify = can_modify;
        in.modal = modal;
        in.info_pending = info_pending;
        in.rename = &rename;
        in.seams = &seams;
        // Emptied on each pass: a request must be read before the next step, or it is lost.
        last = {};
        ui.put(qt::Rect{{10, 10}, {330, 590}}, [&](qt::Ui& u) { right::right_panel(u, in, last); });
    }
    const qt::AccessNode* node(qt::Role role, std::string_view label) {
        return h.tree().find(role, label);
    }
    // The titles of the rows drawn in the last pass, in order.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (const qt::AccessNode* n : h.tree().find_all(qt::Role::TreeItem)) out.push_back(n->label);
        return out;
    }
    void click_row(std::string_view title, qt::PointerButton b = qt::PointerButton::Primary) {
        const qt::AccessNode* n = node(qt::Role::TreeItem, title);
        // The assertion returns from this helper only; the calling test goes on.
        ASSERT_NE(n, nullptr) << title;
        h.click({n->bounds.min.x + 60, n->bounds.center().y}, b);
        h.step();
    }
};

}  // namespace inspector_test
