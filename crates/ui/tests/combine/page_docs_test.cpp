// The Combine page's "Add open documents" menu in the whole application: with one open document
// the menu holds only that document, with two it starts with "All open documents", and choosing
// an entry stages the documents.
#include "app/app_fixture.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace page_docs_test {

namespace {

namespace qt = quorvant_toolkit;

std::vector<std::string> menu_items(const qt::Harness& h) {
    std::vector<std::string> out;
    for (const auto* n : h.tree().find_all(qt::Role::MenuItem)) out.push_back(n->label);
    return out;
}

// Shows the Combine tab with the documents open, then opens the pill's menu.
void open_menu(app_test::Fixture& f) {
    f.app->show_combine_tab();
    f.step();
    f.step();
    const qt::AccessNode& pill = f.h->get(qt::Role::Button, "Add open documents");
    EXPECT_FALSE(pill.disabled);
    f.h->click(pill.bounds.center());
    f.step();
    f.step();
}

TEST(CombinePageDocuments, TheMenuListsTheOpenDocuments) {
    {
        app_test::Fixture f;
        f.settle();
        f.open("a.pdf");
        open_menu(f);
        const auto items = menu_items(*f.h);
        EXPECT_EQ(std::count(items.begin(), items.end(), "All open documents"), 0);
        EXPECT_EQ(std::count(items.begin(), items.end(), "a.pdf"), 1);
    }
    {
        app_test::Fixture f;
        f.settle();
        f.open("a.pdf");
        f.open("b.pdf");
        open_menu(f);
        const auto items = menu_items(*f.h);
        ASSERT_GE(items.size(), 3u);
        EXPECT_EQ(std::count(items.begin(), items.end(), "All open documents"), 1);
        f.h->click_node(qt::Role::MenuItem, "All open documents");
        for (int i = 0; i < 200 && f.app->combine_files.size() < 2; ++i) {
            f.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(f.app->combine_files.size(), 2u);
        EXPECT_EQ(f.app->combine_files[0].name, "a.pdf");
        EXPECT_EQ(f.app->combine_files[1].name, "b.pdf");
        const auto after = menu_items(*f.h);
        EXPECT_EQ(std::count(after.begin(), after.end(), "All open documents"), 0)
            << "choosing closes the menu";
    }
}

} // namespace

}  // namespace page_docs_test
