// The brand mark, the credit line and the community links.

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/catalog.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brand_test {

namespace {

namespace qt = quorvant_toolkit;
namespace i18n = quorvant_ui::i18n;
namespace widgets = quorvant_ui::widgets;

TEST(BrandMark, IsTheCompiledInDrawingAtTheAskedSize) {
    qt::Harness h([](qt::Ui& ui) {
        widgets::kestrelon_mark(ui, 48);
        widgets::kestrelon_mark(ui, 64);
    });
    h.step();
    const auto images = h.tree().find_all(qt::Role::Image);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0]->label, "Kestrelon");
    EXPECT_EQ(images[0]->bounds.size(), (qt::Vec2{48, 48}));
    EXPECT_EQ(images[1]->bounds.size(), (qt::Vec2{64, 64}));
    // The texture the toolkit made of it: the mark's accent in the middle, nothing in a corner
    // outside its rounded square.
    bool textured = false;
    for (const qt::ClippedBatch& b : h.output().primitives.batches) {
        textured |= b.texture != qt::kWhiteTexture && b.index_count > 0;
    }
    EXPECT_TRUE(textured) << "the SVG loaded";
}

TEST(MakerCredit, TranslatesItsWordsAndKeepsTheNames) {
    i18n::Catalog de;
    de.plain_entries = {{"Built by", "Erstellt von"}, {"Powered by", "Betrieben von"}};
    const i18n::Lang german = *i18n::lang_of_pref("de");
    i18n::testing::ScopedCatalog catalog(german, de);
    std::optional<std::string> link;
    bool german_now = false;
    qt::Harness h([&](qt::Ui& ui) {
        std::optional<i18n::ScopedLang> lang;
        if (german_now) lang.emplace(german);
        widgets::maker_credit(ui, 13);
        link = widgets::community_links(ui);
    });
    h.step();
    EXPECT_TRUE(h.tree().find(
        qt::Role::Label,
        "Built by Kestrelon PDF contributors \u00B7 Powered by the Kestrelon PDF project"));
    german_now = true;
    h.step();
    EXPECT_TRUE(h.tree().find(
        qt::Role::Label,
        "Erstellt von Kestrelon PDF contributors \u00B7 Betrieben von the Kestrelon PDF project"));
    // No community link exists, so the row offers nothing to open.
    EXPECT_FALSE(link);
    EXPECT_TRUE(h.tree().find_all(qt::Role::Button).empty());
    EXPECT_TRUE(h.tree().find_all(qt::Role::Link).empty());
}

}  // namespace

}  // namespace brand_test
