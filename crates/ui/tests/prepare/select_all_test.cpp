// Ctrl+A in the window while a form is being prepared selects the current page's widgets (not
// its text), on a real two-page form; outside the tool it still selects the page's text.

#include "dialogs/dialogs_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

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
