// The About dialog's tabs: the chosen tab and the Contributors view outlive the dialog, and the
// shipped build shows its empty credit tables as such.

#include "dialogs_fixture.hpp"
#include "quorvant_ui/dialogs/credits.hpp"

namespace dialogs_test {

namespace about_test {

namespace {

using K = st::DialogKind;

TEST(AboutDialog, TabAndViewSurviveReopeningAndEmptyTablesSaySo) {
    Fixture f;
    f.app->dialog = st::Dialog(K::About);
    f.run(8);
    EXPECT_TRUE(f.shows(Role::Label, "Kestrelon PDF"));
    f.h->click_node(Role::Button, "Contributors");
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "No contributor data was built into this copy."));
    EXPECT_TRUE(f.shows(Role::Label, "0 contributors \u00B7 0 commits"));
    f.h->click_node(Role::Button, "Table");
    f.run(3);
    f.h->click_node(Role::Button, "Close");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);

    f.app->dialog = st::Dialog(K::About);
    f.run(8);
    EXPECT_TRUE(f.shows(Role::Label, "No contributor data was built into this copy."))
        << "reopened on the Contributors tab";
    const auto view = f.h->ctx().memory().get_temp_or<quorvant_ui::dialogs::credits::View>(
        qt::Id::root().with("credits_view"), {});
    EXPECT_EQ(view.layout, 1) << "the table layout was kept";
    f.h->click_node(Role::Button, "Models");
    f.run(3);
    EXPECT_TRUE(f.shows(Role::Label, "% of all commits"));
    EXPECT_FALSE(f.shows(Role::Label, "Kestrelon PDF"));
}

// Every tab keeps the dialog inside the window, so its tabs and Close stay within reach; the
// Models tab lays its header out as six columns side by side.
TEST(AboutDialog, EveryTabFitsTheWindowAndModelsIsAGrid) {
    const qt::Vec2 window{1000, 700};
    Fixture f(true, window);
    f.app->dialog = st::Dialog(K::About);
    f.run(8);
    for (const char* tab : {"Contributors", "Models", "About", "Contributors"}) {
        SCOPED_TRACE(tab);
        f.h->click_node(Role::Button, tab);
        f.run(4);
        const qt::AccessNode* dialog = f.h->tree().find_all(Role::Dialog).at(0);
        EXPECT_GE(dialog->bounds.min.y, 0.0f);
        EXPECT_LE(dialog->bounds.max.y, window.y);
        for (const char* button : {"About", "Contributors", "Models", "Close"}) {
            const qt::AccessNode* b = f.h->tree().find(Role::Button, button);
            ASSERT_NE(b, nullptr) << button;
            EXPECT_LE(b->bounds.max.y, window.y) << button;
        }
    }
    f.h->click_node(Role::Button, "Models");
    f.run(3);
    float last = -1;
    for (const char* header :
         {"Company", "Model", "Version", "Commits", "% of all commits", "Lines +/\u2212"}) {
        const qt::AccessNode* cell = f.h->tree().find(Role::Label, header);
        ASSERT_NE(cell, nullptr) << header;
        EXPECT_GT(cell->bounds.min.x, last) << header;
        last = cell->bounds.min.x;
    }
}

}  // namespace

}  // namespace about_test

}  // namespace dialogs_test
