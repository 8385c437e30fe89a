// A built-in stamp clicked onto a real page, the page drawn again from the document with it and
// shown in a real window (SDL's offscreen driver unless another is asked for): the stamp's
// green frame stands where it was clicked.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "gl_util.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/texture.hpp"
#include "rig.hpp"

namespace shot_test {

namespace {

namespace tk = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;

// Clicks an Approved stamp onto the rig's copy of a page, applies the resulting edit to the
// session, renders the edited document and captures that picture in a window. The rig and the
// window both put the page's corner at (50, 50) at a scale of 1, so the click, the stamp's
// rectangle and the captured pixels can be compared by shifting 50 and flipping y. The final
// checks count green pixels inside and outside that rectangle.
TEST(PlacedStampShot, TheStampAppearsWhereItWasClicked) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "corpus";
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::string text =
        quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / "pdfjs/autoprint.pdf").string());
    quorvant_engine::Session session;
    auto id = session.open("autoprint.pdf", {},
                           std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()),
                           std::nullopt);
    ASSERT_TRUE(id);
    auto doc = session.find(*id);
    ASSERT_TRUE(doc);

    // The click, 200 points in and 150 down from the page's top-left corner.
    place_rig::Rig rig;
    rig.tool = cv::tool_kind::kStamp;
    rig.payload = quorvant_annot::StampKind::Approved;
    const auto& page = (*doc)->info.pages.at(0);
    rig.spec = place_rig::PageSpec{page.visible_box.x0, page.visible_box.y0, page.visible_box.x1,
                                   page.visible_box.y1, page.rotation, 0, 1};
    rig.start();
    // Set after start(), which writes its own data for page 1.
    rig.info.pages[1] = page;
    rig.click({250, 200});
    ASSERT_EQ(rig.edits.size(), 1u);
    ed::Edit edit = *rig.edits[0];
    // The rig's page 1 is page 0 of the document. std::get throws if the tool made another kind of
    // edit.
    std::get<ed::AddAnnotation>(edit.value).annotation.page = 0;
    const auto rect = std::get<quorvant_annot::types::shape::Stamp>(
                          std::get<ed::AddAnnotation>(edit.value).annotation.shape)
                          .rect;
    ASSERT_TRUE(session.apply(*id, edit));
    // Looked up again after the edit, so that the bytes rendered below are those with the stamp.
    doc = session.find(*id);
    ASSERT_TRUE(doc);

    quorvant_render::raster::PageRenderer renderer((*doc)->display_bytes, (*doc)->render_config);
    quorvant_render::raster::RenderRequest req;
    req.scale = 1;
    auto drawn = renderer.render(req);
    ASSERT_FALSE(drawn.error) << *drawn.error;
    auto image = std::make_shared<tk::ImageData>(tk::ImageData::from_premultiplied(
        static_cast<int>(drawn.width), static_cast<int>(drawn.height), std::move(drawn.pixels)));

    tk::WindowOptions o;
    o.title = "Stamp placed";
    // The 612 × 792 page with a margin of 50 on each side: 612 + 100 and 792 + 100.
    o.inner_size = {712, 892};
    o.vsync = false;
    auto shot = gltest::capture(o, [&](tk::Context& ctx) {
        // The frame function shares ownership of the handle and the image, so both last as long as
        // it can still be called to draw.
        auto handle = std::make_shared<tk::TextureHandle>(ctx.textures().load("page", *image));
        return std::function<void(tk::Ui&)>([handle, image](tk::Ui& ui) {
            ui.painter().rect_filled(ui.max_rect(), {}, tk::Color::from_premultiplied(200, 200, 205, 255));
            ui.painter().image(handle->id(), {{50, 50}, {50.0f + float(image->width), 50.0f + float(image->height)}});
        });
    });
    ASSERT_TRUE(shot) << shot.error().message();
    ASSERT_TRUE(shot->shot.rgba);
    const auto& s = shot->shot;
    // Keeping the picture is optional, and a failure to encode it does not fail the test.
    if (const char* keep = std::getenv("QV_KEEP_SHOTS")) {
        if (auto png = tk::encode_png(s.width, s.height, *s.rgba)) {
            std::ofstream(std::string(keep) + "/placed-stamp.png", std::ios::binary)
                .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        }
    }
    // Green pixels inside the stamp's rectangle on screen, none far from it.
    const auto green = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
        const auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                        static_cast<std::size_t>(x)) * 4;
        const int r = (*s.rgba)[i], g = (*s.rgba)[i + 1], b = (*s.rgba)[i + 2];
        // Green has to lead both other channels by more than 40. The window's background of (200,
        // 200, 205) and any grey or white of the page therefore do not count.
        return g > r + 40 && g > b + 40;
    };
    const int sx0 = 50 + static_cast<int>(rect[0]), sx1 = 50 + static_cast<int>(rect[2]);
    // The rectangle's y runs upwards from the page's bottom, so its top edge rect[3] gives the
    // smaller screen y. A click 150 points down is y = 642 in the page, and 50 + (792 - 642) = 200
    // on screen.
    const int sy0 = 50 + static_cast<int>(792 - rect[3]), sy1 = 50 + static_cast<int>(792 - rect[1]);
    int inside = 0, outside = 0;
    // Three pixels of slack take up smoothed edges and the truncation to whole pixels above.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (green(x, y)) (x >= sx0 - 3 && x <= sx1 + 3 && y >= sy0 - 3 && y <= sy1 + 3 ? inside : outside)++;
    EXPECT_GT(inside, 100);
    // A count of zero outside also relies on the page having no green of its own.
    EXPECT_EQ(outside, 0);
    // Centred on the click at (250, 200).
    EXPECT_NEAR((sx0 + sx1) / 2.0, 250, 1.5);
    EXPECT_NEAR((sy0 + sy1) / 2.0, 200, 1.5);
}

}  // namespace

}  // namespace shot_test
