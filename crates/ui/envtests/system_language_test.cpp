// The system's language, taken from the environment once per run: this program runs with
// LANG=de_DE.UTF-8 (and the other locale variables empty), so the preference "auto" means German.

#include "app/app_fixture.hpp"

#include "quorvant_ui/i18n/catalog.hpp"

#include <cstdlib>

namespace system_language_test {

namespace {

using namespace app_test;
namespace i18n = quorvant_ui::i18n;

TEST(SystemLanguage, AutoFollowsTheLocaleOfTheEnvironment) {
    ASSERT_STREQ(std::getenv("LANG"), "de_DE.UTF-8") << "run through CTest, which sets LANG";
    i18n::Catalog de;
    de.plain_entries = {{"Nothing to undo", "Nichts rückgängig zu machen"}};
    i18n::testing::ScopedCatalog catalog(*i18n::lang_of_pref("de"), de);
    Fixture f;
    ASSERT_EQ(f.app->language, "auto");
    f.settle();
    EXPECT_EQ(static_cast<i18n::Lang>(i18n::system_lang::SYSTEM).tag(), "de");
    f.app->notify_tr("Nothing to undo");
    EXPECT_EQ(f.app->toast, "Nichts rückgängig zu machen");
    f.app->notify_tr("A text the catalog lacks");
    EXPECT_EQ(f.app->toast, "A text the catalog lacks");
    f.app->language = "en";
    f.step();
    f.app->notify_tr("Nothing to undo");
    EXPECT_EQ(f.app->toast, "Nothing to undo");
}

}  // namespace

}  // namespace system_language_test
