// Ctrl+A in the window while a form is being prepared selects the current page's widgets (not
// its text), on a real two-page form; outside the tool it still selects the page's text.

#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace select_all_test {

namespace {

using namespace dialogs_test;
using Refs = std::vector<quorvant_ui::canvas::WidgetRef>;

TEST(PrepareKeys, SelectAllTakesThePagesWidgetsWhilePreparing) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    std::ifstream in(quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    f.open("form_two_pages.pdf", bytes);
    f.run(3);
    auto& view = f.app->docs[*f.app->active];
    f.app->tool = st::ActiveTool{st::ActiveTool::Kind::Field, 0};
    ASSERT_TRUE(f.app->is_preparing());
    f.h->key(qt::Key::A, qt::Modifiers::command_only());
    f.run(2);
    EXPECT_EQ(view.prepare.current, (quorvant_ui::canvas::WidgetRef{"Text1", 0}));
    EXPECT_EQ(view.prepare.selection, (Refs{{"Text2", 0}, {"Button1", 0}}));
    EXPECT_FALSE(view.selection) << "the page's text is left alone";

    // On page 2 the next Ctrl+A takes page 2's widgets instead.
    view.go_to_page(1);
    f.run(3);
    f.h->key(qt::Key::A, qt::Modifiers::command_only());
    f.run(2);
    // In the form's field order: its /Fields lists Button2 second, before Text3 and Text4.
    EXPECT_EQ(view.prepare.current, (quorvant_ui::canvas::WidgetRef{"Button2", 0}));
    EXPECT_EQ(view.prepare.selection, (Refs{{"Text3", 0}, {"Text4", 0}}));
}

}  // namespace

namespace {

TEST(PrepareKeys, DeleteTakesTheSelectedFieldsAndEscapeLetsGo) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    std::ifstream in(quorvant_testkit::corpus_dir() / "pdfjs/form_two_pages.pdf", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const auto id = f.open("form_two_pages.pdf", bytes);
    f.run(3);
    auto& view = f.app->docs[*f.app->active];
    auto names = [&] {
        std::vector<std::string> out;
        const auto* doc = f.app->tab_document(*f.app->active);
        if (doc && doc->fields) {
            for (const auto& field : *doc->fields) out.push_back(field.name);
        }
        return out;
    };
    const std::vector<std::string> all = names();
    ASSERT_EQ(all.size(), 6u);
    f.app->tool = st::ActiveTool{st::ActiveTool::Kind::Field, 0};
    // Escape empties the selection and changes nothing.
    view.prepare.current = quorvant_ui::canvas::WidgetRef{"Text1", 0};
    view.prepare.selection = {{"Text2", 0}};
    f.h->key(qt::Key::Escape);
    f.run(2);
    EXPECT_FALSE(view.prepare.current);
    EXPECT_TRUE(view.prepare.selection.empty());
    EXPECT_EQ(names(), all);
    // Delete: one batch for the two names, one undo step.
    view.prepare.current = quorvant_ui::canvas::WidgetRef{"Text1", 0};
    view.prepare.selection = {{"Text2", 0}, {"Text1", 1}};
    f.h->key(qt::Key::Delete);
    ASSERT_TRUE(f.until([&] { return names().size() == 4; })) << f.app->toast.value_or("");
    EXPECT_FALSE(view.prepare.current);
    EXPECT_EQ(names(), (std::vector<std::string>{"Button2", "Button1", "Text3", "Text4"}));
    // Backspace with one field.
    view.prepare.current = quorvant_ui::canvas::WidgetRef{"Button1", 0};
    f.h->key(qt::Key::Backspace);
    ASSERT_TRUE(f.until([&] { return names().size() == 3; })) << f.app->toast.value_or("");
    auto undone = f.app->session.undo(id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, "Delete field");
    undone = f.app->session.undo(id);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->text, "Delete 2 fields");
    f.run(2);
    EXPECT_EQ(names(), all);
    // Outside the tool the keys leave the fields alone.
    f.app->tool = st::ActiveTool{st::ActiveTool::Kind::Select, 0};
    ASSERT_FALSE(f.app->is_preparing());
    view.prepare.current = quorvant_ui::canvas::WidgetRef{"Button1", 0};
    f.h->key(qt::Key::Delete);
    f.run(4);
    EXPECT_EQ(names(), all);
}

}  // namespace

}  // namespace select_all_test
