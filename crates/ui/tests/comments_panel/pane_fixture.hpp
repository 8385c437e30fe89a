#pragma once
// The Comments pane drawn by the right panel alone on the headless harness, over a hand-made
// inspection and a tab view; the edits the pane hands on are kept in order.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/panels/right.hpp"
#include "quorvant_ui/tools/comments/tools.hpp"

namespace comments_pane_test {

namespace qt = quorvant_toolkit;
namespace right = quorvant_ui::panels::right;
namespace sp = quorvant_ui::panels::side_panels;
namespace inspect = quorvant_render::inspect;
namespace ed = quorvant_engine::edit;
using quorvant_ui::state::RightPanel;

inline inspect::DocInfo pages(std::size_t n) {
    inspect::DocInfo info;
    for (std::size_t p = 0; p < n; ++p) {
        inspect::PageInfo pi;
        pi.label = std::to_string(p + 1);
        pi.visible_box = {0, 0, 612, 792};
        info.pages.push_back(pi);
    }
    return info;
}

inline inspect::Annotation comment(std::uint64_t page, std::uint64_t index, std::string author,
                                   std::string contents, std::string subtype = "Text") {
    inspect::Annotation a;
    a.page = page;
    a.index = index;
    a.subtype = std::move(subtype);
    if (!author.empty()) a.author = std::move(author);
    if (!contents.empty()) a.contents = std::move(contents);
    a.rect = {100, 600, 120, 620};
    return a;
}

inline inspect::Annotation reply_to(inspect::Annotation a, inspect::AnnotKey to,
                                    std::optional<std::string> state = std::nullopt) {
    a.in_reply_to = to;
    a.state = std::move(state);
    return a;
}

struct Pane {
    inspect::DocInfo info;
    quorvant_ui::canvas::DocView view;
    quorvant_ui::tools::comments::CommentPrefs prefs;
    bool can_annotate = true;
    std::vector<ed::Edit> edits;  // every edit the pane handed on, in order
    bool comments_hidden = false;
    std::uint64_t revision = 0;  // the inspection's revision the pane is told
    std::vector<std::string> commands;  // every command the header menus chose, in order
    qt::Harness h;

    explicit Pane(inspect::DocInfo i)
        : info(std::move(i)),
          view(quorvant_ui::canvas::DocView::make(sp::DocId{3}, info, {})),
          h([this](qt::Ui& ui) { draw(ui); }, {420, 900}) {
        prefs.author = "Reviewer";
        h.run(2);
    }

    void draw(qt::Ui& ui) {
        right::FrameInput in;
        in.kind = RightPanel::Comments;
        in.doc = view.doc;
        in.info = &info;
        in.info_revision = revision;
        in.view = &view;
        in.can_edit = true;
        in.can_annotate = can_annotate;
        in.can_modify = true;
        in.comment_prefs = &prefs;
        in.comments_hidden = comments_hidden;
        sp::InspectorRequests out;
        ui.put(qt::Rect{{10, 10}, {400, 890}}, [&](qt::Ui& u) { right::right_panel(u, in, out); });
        if (out.edit) edits.push_back(std::move(*out.edit));
        if (out.command) commands.push_back(std::move(*out.command));
    }
    const qt::AccessNode* node(qt::Role role, std::string_view label) {
        return h.tree().find(role, label);
    }
    // The cards drawn in the last pass, top to bottom.
    std::vector<const qt::AccessNode*> cards() { return h.tree().find_all(qt::Role::ListItem); }
    // The authors and texts of the drawn cards, as "author: text".
    std::vector<std::string> card_texts() {
        std::vector<std::string> out;
        for (const qt::AccessNode* n : cards()) out.push_back(n->description + ": " + n->value_text);
        return out;
    }
    const qt::AccessNode* card(std::size_t i) {
        auto all = cards();
        return i < all.size() ? all[i] : nullptr;
    }
    // Clicks near the top of the i-th card (its header row).
    void click_card(std::size_t i, int times = 1) {
        const qt::AccessNode* n = card(i);
        ASSERT_NE(n, nullptr) << i;
        const qt::Vec2 at{n->bounds.min.x + 60, n->bounds.min.y + 22};
        for (int k = 0; k < times; ++k) h.click(at);
        h.step();
        h.step();
    }
    void click(qt::Role role, std::string_view label) {
        const qt::AccessNode* n = node(role, label);
        ASSERT_NE(n, nullptr) << label;
        h.click(n->bounds.center());
        h.step();
        h.step();
    }
    // Focuses a text field and types into it.
    void type_into(std::string_view field, std::string_view text) {
        click(qt::Role::TextField, field);
        h.type(text);
        h.step();
    }
    void key(qt::Key k, qt::Modifiers m = {}) {
        h.key(k, m);
        h.step();
        h.step();
    }
    bool has_label(std::string_view text) { return node(qt::Role::Label, text) != nullptr; }
};

}  // namespace comments_pane_test
