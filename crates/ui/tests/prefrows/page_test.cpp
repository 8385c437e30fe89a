// The settings rows inside the Preferences page: reading colours reach every open tab, and the
// check boxes the page draws under them turn a preset into a custom choice.

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/workflows/js_ui.hpp"

#include "prefrows/support.hpp"
#include "prefs/support.hpp"

#include <fstream>
#include <iterator>

namespace page_test {

namespace {

namespace qt = quorvant_toolkit;
namespace i18n = quorvant_ui::i18n;
using prefrows_test::choose;
using prefrows_test::shown;
using quorvant_render::reading::ReadingParams;

// A file that cannot be opened gives an empty vector, not an error, so the caller checks for
// emptiness before use. The shared pointer lets both tabs open the same bytes.
std::shared_ptr<const std::vector<std::uint8_t>> corpus_file(const char* name) {
    std::ifstream in(quorvant_testkit::corpus_dir() / name, std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

// The mean luminance (0…255) of the first page as a document's pages are drawn now.
double page_brightness(const quorvant_engine::document::Document& d) {
    // Built from the document's own render_config, so the result reflects the reading colours that
    // tab has at the time of the call.
    quorvant_render::raster::PageRenderer renderer(d.display_bytes, d.render_config);
    quorvant_render::raster::RenderRequest request;
    request.scale = 0.5f;
    const auto page = renderer.render(request);
    // Not an ASSERT, because those return without a value and cannot be used in a function that
    // returns a double.
    EXPECT_FALSE(page.error) << page.error.value_or("");
    double sum = 0;
    const std::size_t n = page.pixels.size() / 4;
    for (std::size_t i = 0; i + 3 < page.pixels.size(); i += 4) {
        // The weights add up to 1, so a white pixel counts as 255 and a black one as 0. Pixels are
        // four bytes each, and the fourth is left out.
        sum += 0.2126 * page.pixels[i] + 0.7152 * page.pixels[i + 1] + 0.0722 * page.pixels[i + 2];
    }
    // A page without pixels gives 0 instead of a division by zero, and so fails the brightness
    // check.
    return n ? sum / static_cast<double>(n) : 0;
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
    // Two tabs are needed, as with one the test could not tell a change to every tab from a change
    // to the current one.
    ASSERT_EQ(app->session.documents.size(), 2u);
    qt::Harness h(
        [&](qt::Ui& ui) {
            // The preferences are fetched anew in each frame, so the rows show what the previous
            // click changed.
            quorvant_ui::workflows::js_ui::preferences_body(ui, app->preferences(),
                                                            quorvant_ui::theme::Tokens::light());
        },
        {900, 3000});
    h.run(2);
    EXPECT_EQ(shown(h, "Replace document colours"), "Off");
    EXPECT_GT(page_brightness(app->session.documents[0]), 128) << "a light page of its own";
    choose(h, "Replace document colours", "White on black");
    const ReadingParams white_on_black{{255, 255, 255}, {0, 0, 0}, false, true};
    for (const auto& d : app->session.documents)
        EXPECT_EQ(d.render_config.reading, white_on_black);
    EXPECT_EQ(shown(h, "Replace document colours"), "White on black");
    // This button is drawn only while colours are replaced; its absence is checked again after
    // Off.
    EXPECT_NE(h.tree().find(qt::Role::Button, "Page background"), nullptr);
    // The page's own box keeps the colours and makes the choice a custom one.
    h.click_node(qt::Role::CheckBox, "Only change the colour of black text or line art");
    h.run(2);
    EXPECT_EQ(shown(h, "Replace document colours"), "Custom");
    for (const auto& d : app->session.documents) {
        // Fatal, because the next line looks inside the optional.
        ASSERT_TRUE(d.render_config.reading);
        EXPECT_TRUE(d.render_config.reading->only_black);
    }
    // Off empties the setting in both tabs, and the key is still written, as an object whose
    // params are null.
    choose(h, "Replace document colours", "Off");
    for (const auto& d : app->session.documents)
        EXPECT_FALSE(d.render_config.reading);
    EXPECT_EQ(h.tree().find(qt::Role::Button, "Page background"), nullptr);
    EXPECT_EQ(prefs_test::written(*app)["reading_colors"],
              nlohmann::json::parse(R"({"params":null})"));
}

} // namespace

}  // namespace page_test
