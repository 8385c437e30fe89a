// The About dialog's tabs: the chosen tab and the Contributors view outlive the dialog, and the
// shipped build shows its empty credit tables as such.

#include "dialogs_fixture.hpp"
#include "quorvant_ui/dialogs/credits.hpp"

namespace dialogs_test {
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

}  // namespace
}  // namespace dialogs_test
