// The organize grid's buttons on a hovered page, clicked with the pointer in the application's
// frame: each acts on its own page, as the panel's buttons do, and does not select it.

#include "app/app_fixture.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace organize_buttons_test {

namespace {

using namespace app_test;

struct Row {
    const char* button;
    std::size_t pages;        // left in the document
    std::uint16_t rotation;   // of the second page afterwards
};

TEST(OrganizeButtons, AHoverButtonClickedActsOnItsPage) {
    const Row rows[] = {
        {"Delete page 2", 2, 0},
        {"Rotate page 2 clockwise", 3, 90},
        {"Rotate page 2 counterclockwise", 3, 270},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.button);
        Fixture f;
        f.settle();
        f.open("a.pdf", 3);
        f.settle();
        f.app->docs[0].organize = true;
        f.settle();
        const auto cells = f.h->tree().find_all(qt::Role::ListItem);
        const qt::AccessNode* cell = nullptr;
        for (const auto* c : cells)
            if (c->label.find('2') != std::string::npos) cell = c;
        ASSERT_NE(cell, nullptr) << "no cell of page 2";
        f.h->move_to(cell->bounds.center());
        f.step();
        f.step();
        const qt::AccessNode* button = f.h->tree().find(qt::Role::Button, row.button);
        ASSERT_NE(button, nullptr) << "the hovered page shows no such button";
        f.h->move_to(button->bounds.center());
        f.step();
        f.h->click(button->bounds.center());
        f.step();
        f.step();
        f.settle();
        const auto& pages = f.app->tab_document(0)->info.pages;
        ASSERT_EQ(pages.size(), row.pages) << f.app->toast.value_or("");
        if (row.pages == 3) {
            EXPECT_EQ(pages[1].rotation, row.rotation);
        }
        EXPECT_FALSE(f.app->docs[0].selected_pages.contains(1)) << "the click selected the page";
    }
}

}  // namespace

}  // namespace organize_buttons_test
