// The settings rows inside the Preferences page: reading colours reach every open tab, and the
// check boxes the page draws under them turn a preset into a custom choice.

#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"

#include "prefrows/support.hpp"
#include "prefs/support.hpp"

#include <fstream>
#include <iterator>

namespace {

namespace qt = quorvant_toolkit;
namespace i18n = quorvant_ui::i18n;
using prefrows_test::choose;
using prefrows_test::shown;
using quorvant_render::reading::ReadingParams;

std::shared_ptr<const std::vector<std::uint8_t>> corpus_file(const char* name) {
    std::ifstream in(quorvant_testkit::corpus_dir() / name, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

TEST(PreferencesPage, ReadingColoursReachEveryOpenTab) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    i18n::ScopedLang english{i18n::Lang()};
    auto app = prefs_test::make_app();
    app->inline_jobs = true;
    const auto bytes = corpus_file("pdfjs/Test-plusminus.pdf");
    ASSERT_FALSE(bytes->empty());
    ASSERT_TRUE(app->open_bytes_with_focus("one.pdf", bytes, true));
    ASSERT_TRUE(app->open_bytes_with_focus("two.pdf", bytes, true));
    ASSERT_EQ(app->session.documents.size(), 2u);
    qt::Harness h(
        [&](qt::Ui& ui) {
            quorvant_ui::workflows::js_ui::preferences_body(ui, *app,
                                                            quorvant_ui::theme::Tokens::light());
        },
        {900, 3000});
    h.run(2);
    EXPECT_EQ(shown(h, "Replace document colours"), "Off");
    choose(h, "Replace document colours", "White on black");
    const ReadingParams white_on_black{{255, 255, 255}, {0, 0, 0}, false, true};
    for (const auto& d : app->session.documents)
        EXPECT_EQ(d.render_config.reading, white_on_black);
    EXPECT_EQ(shown(h, "Replace document colours"), "White on black");
    EXPECT_NE(h.tree().find(qt::Role::Button, "Page background"), nullptr);
    // The page's own box keeps the colours and makes the choice a custom one.
    h.click_node(qt::Role::CheckBox, "Only change the colour of black text or line art");
    h.run(2);
    EXPECT_EQ(shown(h, "Replace document colours"), "Custom");
    for (const auto& d : app->session.documents) {
        ASSERT_TRUE(d.render_config.reading);
        EXPECT_TRUE(d.render_config.reading->only_black);
    }
    choose(h, "Replace document colours", "Off");
    for (const auto& d : app->session.documents)
        EXPECT_FALSE(d.render_config.reading);
    EXPECT_EQ(h.tree().find(qt::Role::Button, "Page background"), nullptr);
    EXPECT_EQ(prefs_test::written(*app)["reading_colors"],
              nlohmann::json::parse(R"({"params":null})"));
}

} // namespace
