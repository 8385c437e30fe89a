// The attached file's entries of the comment menu, drawn headless: which entries a comment
// gets from the document's attachment list, and the request a choice leaves on the view.

#include <gtest/gtest.h>

#include "quorvant_toolkit/access.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/canvas/doc_view.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/tools/comments/menu.hpp"

namespace attachment_items_test {

namespace {

namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ri = quorvant_render::inspect;
namespace menu = quorvant_ui::tools::comments::menu;
using Rows = std::vector<std::string>;

// Builds an attachment that belongs to the annotation `index` on `page`. The menu has to match
// both numbers against the comment it is drawn for.
ri::Attachment on_comment(std::string name, std::uint64_t page, std::uint64_t index) {
    ri::Attachment a;
    a.name = std::move(name);
    a.source.value = ri::AttachmentSource::Annotation{page, index};
    return a;
}

// The harness callback holds `this` and reads `list`, `page` and `comment` while drawing. A test
// can therefore fill `list` after construction, but the object must stay where it is and not be
// copied or moved.
struct Items {
    cv::DocView view;
    std::vector<ri::Attachment> list;
    std::uint64_t page = 1, comment = 4;
    qt::Harness h{[this](qt::Ui& ui) { menu::attachment_items(ui, view, list, page, comment); }};

    // Draws one frame and returns its menu in tree order, with an em dash for a separator. Nodes
    // of other roles are skipped, so containers around the entries do not disturb the comparison.
    Rows step() {
        h.step();
        Rows out;
        for (const auto& n : h.tree().nodes()) {
            if (n.role == qt::Role::Separator) out.push_back("\u2014");
            if (n.role == qt::Role::MenuItem) out.push_back(n.label);
        }
        return out;
    }
};

// The menu is drawn for page 1, comment 4. In the second row "a.pdf" misses by the comment and
// "b.pdf" by the page, and the name-tree file has neither, so the menu stays empty without even a
// separator. The tab entry depends on the end of the name in any case: "REPORT.PDF" gets it,
// "a.pdf.zip" does not.
TEST(AttachmentItems, EntriesFollowTheFirstAttachmentOfTheComment) {
    const Rows both{"Save attachment\u2026", "Open in a new tab", "\u2014"};
    const Rows save{"Save attachment\u2026", "\u2014"};
    struct Row {
        const char* name;
        std::vector<ri::Attachment> list;
        Rows rows;
    } rows[] = {
        {"no attachments", {}, {}},
        {"another comment's and a name-tree file",
         {on_comment("a.pdf", 1, 3), on_comment("b.pdf", 0, 4), [] {
              ri::Attachment t;
              t.name = "tree.pdf";
              t.source.value = ri::AttachmentSource::NameTree{"tree.pdf"};
              return t;
          }()},
         {}},
        {"upper-case PDF", {on_comment("REPORT.PDF", 1, 4)}, both},
        {"text file", {on_comment("notes.txt", 1, 4)}, save},
        {"the first one decides", {on_comment("x.txt", 1, 4), on_comment("y.pdf", 1, 4)}, save},
        {"a name beyond ASCII", {on_comment("\u00c9T\u00c9.PDF", 1, 4)}, both},
        {"pdf only inside the name", {on_comment("a.pdf.zip", 1, 4)}, save},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Items m;
        m.list = row.list;
        EXPECT_EQ(m.step(), row.rows);
        // The value 2 is what the view holds while no entry was chosen; the choices leave 0 for
        // saving and 1 for opening in a tab. Drawing alone must not change it.
        EXPECT_EQ(m.view.attachment_request.code, 2) << "nothing chosen yet";
    }
}

TEST(AttachmentItems, AChoiceLeavesItsRequestOnTheView) {
    for (const auto& [label, code] : {std::pair{"Save attachment\u2026", 0}, std::pair{"Open in a new tab", 1}}) {
        SCOPED_TRACE(label);
        Items m;
        m.list = {on_comment("f.pdf", 1, 4)};
        // The first frame puts the entries into the tree, where the click looks them up by role
        // and label. The frame after the click lets the menu react and write its request.
        m.step();
        m.h.click_node(qt::Role::MenuItem, label);
        m.step();
        EXPECT_EQ(m.view.attachment_request.page, 1u);
        EXPECT_EQ(m.view.attachment_request.comment, 4u);
        EXPECT_EQ(m.view.attachment_request.code, code);
    }
}

}  // namespace

}  // namespace attachment_items_test
