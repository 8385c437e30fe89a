// The area snapshot on the real engine and renderer: the picture put on the clipboard has the
// size the scale gives and matches the page drawn by mutool at that resolution; a size past the
// limit is refused before rendering; a document that forbids copying takes nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace app_snapshot_test {

namespace {

namespace qt = quorvant_toolkit;
namespace tk = quorvant_testkit;
using quorvant_ui::app::QuorvantApp;

// An app without a visible window: the harness supplies the context and a fake clipboard takes the
// pictures. The app gets a plain pointer to that context, so the fixture keeps both together.
struct Fixture {
    std::unique_ptr<QuorvantApp> app;
    qt::Harness harness{[](qt::Ui&) {}};
    // Shared with the context, so a test can read back what the app copied without touching the
    // desktop's clipboard.
    std::shared_ptr<qt::Clipboard> clipboard = qt::make_fake_clipboard();

    Fixture() {
        app = std::make_unique<QuorvantApp>(quorvant_ui::app::FrameServices{});
        harness.ctx().set_clipboard(clipboard);
        app->ctx = &harness.ctx();
    }
    // Opens a document from memory in the app's two steps: the session prepares it, with the
    // password if there is one, then the app takes over the prepared result and adds it to its
    // documents. A failure in the second step is recorded and gives a default id.
    quorvant_engine::doc_state::DocId open(const std::string& name, const std::string& bytes,
                                           std::optional<std::string> password = std::nullopt) {
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto prepared = app->session.prepare_open(name, std::nullopt, buf, password);
        EXPECT_TRUE(prepared) << prepared.error().message();
        auto id = app->finish_open(name, std::nullopt, bytes.size(), std::move(*prepared), true);
        EXPECT_TRUE(id) << id.error();
        return id ? *id : quorvant_engine::doc_state::DocId{};
    }
};

TEST(AppSnapshot, TheClipboardGetsTheAreaAtScreenResolution) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool";
    const std::string pdf = (tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string();
    Fixture f;
    f.open("reference.pdf", tk::read_file(pdf));
    ASSERT_EQ(f.app->docs.size(), 1u);
    const float ppp = f.harness.ctx().pixels_per_point();
    tk::TempDir dir;
    for (const float zoom : {1.0f, 4.0f}) {
        SCOPED_TRACE(zoom);
        f.app->docs[0].zoom = zoom;
        // Repeats the scale the snapshot should use: screen pixels per point times zoom, held
        // between 0.5 and 8. With one pixel per point, zoom 4 gives 4.
        const float s = std::clamp(ppp * zoom, 0.5f, 8.0f);
        // A fractional area over the first page's title.
        const std::array<float, 4> rect{70.4f, 210.6f, 330.4f, 250.6f};
        auto shot = f.app->snapshot(0, 0, rect);
        ASSERT_TRUE(shot) << shot.error();
        // The picture starts on a whole page pixel, rounded down. At scale 4 the left edge is 70.4
        // × 4 = 281.6, so column 0 of the picture is compared with column 281 of the page.
        const auto x0 = static_cast<std::uint32_t>(std::floor(rect[0] * s));
        const auto y0 = static_cast<std::uint32_t>(std::floor(rect[1] * s));
        // The size is rounded up from the floats as given (80.000008 × 4 is 321 pixels).
        const double ds = s;
        EXPECT_EQ(shot->first, static_cast<std::uint32_t>(std::ceil((double(rect[2]) - double(rect[0])) * ds)));
        EXPECT_EQ(shot->second, static_cast<std::uint32_t>(std::ceil((double(rect[3]) - double(rect[1])) * ds)));

        auto png = f.clipboard->png();
        ASSERT_TRUE(png);
        tk::write_file(dir.file("shot.png"), std::string(png->begin(), png->end()));
        // Setting this variable keeps a copy of each picture for looking at, with the value as the
        // start of the file name and the zoom at its end.
        if (const char* keep = std::getenv("QV_KEEP_SHOT"))
            tk::write_file(std::string(keep) + "-" + std::to_string(int(zoom)) + ".png",
                           std::string(png->begin(), png->end()));
        const auto got = quorvant_render::raster::read_image(dir.file("shot.png"));
        ASSERT_TRUE(got);
        ASSERT_EQ(got->width, shot->first);
        ASSERT_EQ(got->height, shot->second);
        // A PDF point is 1/72 inch, so 72 × s dots per inch gives s pixels per point; scale 4 is
        // 288. The tool counts pages from 1, so its page 1 is the snapshot's page 0.
        const auto d = tk::run_tool({"mutool", "draw", "-q", "-r", std::to_string(72 * s), "-o",
                                     dir.file("page.png"), pdf, "1"});
        ASSERT_EQ(d.exit_code, 0) << d.err;
        const auto page = quorvant_render::raster::read_image(dir.file("page.png"));
        ASSERT_TRUE(page);
        std::size_t close = 0, total = 0, dark = 0;
        for (std::uint32_t y = 0; y < got->height && y0 + y < page->height; ++y) {
            for (std::uint32_t x = 0; x < got->width && x0 + x < page->width; ++x) {
                // Both images hold four bytes per pixel, row after row. The second index is
                // shifted by the area's corner to reach the same spot on the full page.
                const std::size_t a = (static_cast<std::size_t>(y) * got->width + x) * 4;
                const std::size_t b = (static_cast<std::size_t>(y0 + y) * page->width + x0 + x) * 4;
                // A pixel matches when red, green and blue each differ by at most 16, which leaves
                // room for the two renderers to smooth edges differently. Alpha isn't compared.
                bool near = true;
                for (int c = 0; c < 3; ++c)
                    near = near && std::abs(int(got->rgba[a + c]) - int(page->rgba[b + c])) <= 16;
                close += near;
                dark += got->rgba[a] < 128;
                ++total;
            }
        }
        // Without enough overlap the share of matching pixels would prove little; with none, the
        // check below would pass on 0 ≥ 0.
        ASSERT_GT(total, 1000u);
        EXPECT_GE(static_cast<double>(close), 0.99 * static_cast<double>(total));
        // Two blank areas would also match, so some dark pixels are required.
        EXPECT_GT(dark, 0u) << "the area holds text";
    }
}

TEST(AppSnapshot, PastSixtyFourMillionPixelsNothingIsRendered) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    Fixture f;
    f.open("auto.pdf", tk::read_file((tk::corpus_dir() / "pdfjs/autoprint.pdf").string()));
    f.app->docs[0].zoom = 64;  // the scale stops at 8
    // At scale 8 the width is 1000.125 × 8 = 8001 pixels and the height 8000. That makes
    // 64,008,000, just past the limit of 64 million.
    auto shot = f.app->snapshot(0, 0, {0, 0, 1000.125f, 1000});  // 8001 × 8000
    ASSERT_FALSE(shot);
    EXPECT_EQ(shot.error(), "the area is too large at this zoom");
    EXPECT_FALSE(f.clipboard->png());
    // One document is open, so index 5 has none behind it and gives its own error.
    auto none = f.app->snapshot(5, 0, {0, 0, 10, 10});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no document");
}

TEST(AppSnapshot, ADocumentThatForbidsCopyingIsRefused) {
    if (!tk::corpus_available()) GTEST_SKIP() << "corpus";
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf";
    tk::TempDir dir;
    // Sets "u" as the user password and "o" as the owner password, with extraction forbidden. The
    // test then opens the file with "u", since the owner password would grant full rights.
    const auto enc = tk::run_tool({"qpdf", "--encrypt", "u", "o", "256", "--extract=n", "--",
                                   (tk::corpus_dir() / "pdfjs/autoprint.pdf").string(),
                                   dir.file("locked.pdf")});
    ASSERT_EQ(enc.exit_code, 0) << enc.err;
    Fixture f;
    const auto id = f.open("locked.pdf", tk::read_file(dir.file("locked.pdf")), "u");
    ASSERT_EQ(f.app->docs.size(), 1u);
    // Asking has a side effect: a refusal also sets the toast that the next check reads, so the
    // caller needn't explain it.
    EXPECT_FALSE(f.app->may_copy(id));
    EXPECT_EQ(f.app->toast.value_or(""),
              "The document's security settings don't allow copying text and images");
    EXPECT_FALSE(f.clipboard->png());
}

}  // namespace

}  // namespace app_snapshot_test
