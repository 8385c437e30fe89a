#pragma once
// The quick bar on the headless harness, over an application that runs the real command
// handlers on the real engine, with a fake for the saved-signature rows of the Fill & Sign menu.

#include "quorvant_testkit/fixture.hpp"
#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/quick_bar_host.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

#include "built_surfaces.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quickbar_test {

namespace qt = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;
using Kind = quorvant_ui::state::ActiveTool::Kind;
using quorvant_ui::tools::comments::CommentTool;

inline constexpr qt::Vec2 kCorner{40, 30};

// One page with, in its /Annots order: 0 a red rectangle, 1 a line with an arrowhead, 2 a
// Fill & Sign text mark, 3 an ordinary text box, 4 a locked Fill & Sign text mark, 5 a reply to
// the rectangle, 6 a locked rectangle.
inline std::string annotated_pdf() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /P 3 0 R >> endobj
5 0 obj << /Type /Annot /Subtype /Line /Rect [100 290 300 310] /L [100 300 300 300] /LE [/None /OpenArrow] /C [0 0 1] /P 3 0 R >> endobj
6 0 obj << /Type /Annot /Subtype /FreeText /Rect [100 400 250 420] /QVFillSign true /DA (/Helv 10 Tf 0 g) /Contents (Name) /P 3 0 R >> endobj
7 0 obj << /Type /Annot /Subtype /FreeText /Rect [100 450 250 470] /DA (/Helv 10 Tf 0 g) /Contents (Box) /P 3 0 R >> endobj
8 0 obj << /Type /Annot /Subtype /FreeText /Rect [100 500 250 520] /F 128 /QVFillSign true /DA (/Helv 10 Tf 0 g) /Contents (Locked) /P 3 0 R >> endobj
9 0 obj << /Type /Annot /Subtype /Text /Rect [220 100 240 120] /IRT 4 0 R /Contents (Reply) /P 3 0 R >> endobj
10 0 obj << /Type /Annot /Subtype /Square /Rect [300 100 400 200] /F 128 /C [1 0 0] /P 3 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

struct BarRig {
    std::unique_ptr<QuorvantApp> app;
    quorvant_ui::canvas::bars::QuickBarSeams seams;
    // The saved-signature rows as the fake draws them: how often, and what they choose next.
    int entries_drawn = 0;
    std::optional<std::string_view> entry_choice;
    std::unique_ptr<qt::Harness> h;

    BarRig() {
        quorvant_ui::app::FrameServices s;
        ui_test::with_built_surfaces(s);
        app = std::make_unique<QuorvantApp>(std::move(s));
        seams.signature_entries =
            [this](qt::Ui&, const quorvant_ui::theme::Tokens&) -> std::optional<std::string_view> {
            ++entries_drawn;
            return std::exchange(entry_choice, std::nullopt);
        };
        h = std::make_unique<qt::Harness>(
            [this](qt::Ui& ui) { quorvant_ui::canvas::bars::quick_bar(ui, *app, kCorner, seams); },
            qt::Vec2{1000, 800});
    }

    void open(const std::string& bytes, std::optional<std::string> password = std::nullopt) {
        auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto r = app->try_open("a.pdf", std::nullopt, data, std::move(password), true);
        ASSERT_TRUE(r) << r.error();
        ASSERT_TRUE(app->active);
    }
    void step(int n = 1) {
        for (int i = 0; i < n; ++i)
            h->step();
    }
    const qt::AccessTree& tree() const { return h->tree(); }
    const qt::AccessNode* node(qt::Role role, std::string_view label) const {
        return tree().find(role, label);
    }
    const qt::AccessNode* button(std::string_view label) const {
        return node(qt::Role::Button, label);
    }
    // Clicks the node and runs the frame that sees the click and the one after it.
    void click(qt::Role role, std::string_view label,
               qt::PointerButton b = qt::PointerButton::Primary) {
        ASSERT_TRUE(node(role, label)) << label;
        h->click(node(role, label)->bounds.center(), b);
        step(2);
    }
    void click_button(std::string_view label, qt::PointerButton b = qt::PointerButton::Primary) {
        click(qt::Role::Button, label, b);
    }
    std::vector<std::string> menu_rows() const {
        std::vector<std::string> out;
        for (const auto* n : tree().find_all(qt::Role::MenuItem))
            out.push_back(n->label);
        return out;
    }
    std::size_t undo_depth() const {
        const auto* doc = app->tab_document(*app->active);
        return doc && doc->editor ? doc->editor->undo.size() : 0;
    }
    std::string undo_label() const {
        const auto* doc = app->tab_document(*app->active);
        if (!doc || !doc->editor || doc->editor->undo.empty()) return {};
        return doc->editor->undo.back().label.text;
    }
    void select_comment(std::uint64_t index) {
        app->docs[*app->active].selected_comment = quorvant_ui::canvas::SelectedComment{0, index};
    }
};

} // namespace quickbar_test
