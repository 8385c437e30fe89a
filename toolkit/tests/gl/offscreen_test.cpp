// A real window on SDL's offscreen driver (EGL on llvmpipe): the gallery against its committed
// reference, premultiplied blending, no bright fringes, and the legacy renderer.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gallery.hpp"
#include "gl_util.hpp"

// Renders scenes into a hidden window through gltest::capture and judges the pixels of the
// returned screenshot. Gallery tests get their picture from shoot, then hand it to
// check_against_reference, which compares it with a stored PNG or, when QV_UPDATE_REFERENCE is
// set, rewrites that PNG. The one-to-one test builds its own texture and compares bytes exactly,
// without the PNG. The last test starts this same binary again with a changed environment and
// reads the verdict from its exit status.
extern char** environ;

namespace offscreen_test {

namespace qt = quorvant_toolkit;

namespace {

const std::string kReference = std::string(QV_TOOLKIT_TEST_DIR) + "/gl/gallery.png";

qt::WindowOptions options(const char* renderer) {
    qt::WindowOptions o;
    o.title = "Gallery";
    o.inner_size = {gallery::kWidth, gallery::kHeight};
    o.renderer = renderer;
    o.vsync = false;
    return o;
}

gltest::Captured shoot(const char* renderer, int shot_pass = 3) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto r = gltest::capture(options(renderer), [](qt::Context& ctx) {
        // The textures sit in a shared pointer because std::function needs a copyable callable;
        // the draw function then keeps them alive for as long as it exists itself.
        auto tex = std::make_shared<gallery::Textures>(gallery::make_textures(ctx));
        return std::function<void(qt::Ui&)>([tex](qt::Ui& ui) { gallery::draw(ui, *tex); });
    }, shot_pass);
    if (!r) {
        ADD_FAILURE() << r.error().message();
        return {};
    }
    return *r;
}

// Coordinates are truncated to a whole pixel and not checked against the picture, so the point
// must lie inside it. With a width of 100, (2.5, 1) reads from byte (1 * 100 + 2) * 4 = 408. Alpha
// is dropped.
std::array<int, 3> pixel(const qt::Screenshot& s, qt::Vec2 at) {
    auto x = static_cast<std::size_t>(at.x), y = static_cast<std::size_t>(at.y);
    const std::uint8_t* p = s.rgba->data() + (y * static_cast<std::size_t>(s.width) + x) * 4;
    return {p[0], p[1], p[2]};
}

// A failed ASSERT or the skip leaves only this function, not the calling test, so callers make it
// their last step.
void check_against_reference(const gltest::Captured& c) {
    ASSERT_TRUE(c.shot.rgba);
    ASSERT_EQ(c.shot.width, gallery::kWidth);
    ASSERT_EQ(c.shot.height, gallery::kHeight);
    if (std::getenv("QV_UPDATE_REFERENCE")) {
        auto png = qt::encode_png(c.shot.width, c.shot.height, *c.shot.rgba);
        ASSERT_TRUE(png);
        std::ofstream(kReference, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        GTEST_SKIP() << "reference written to " << kReference;
    }
    int w = 0, h = 0;
    auto ref = gltest::read_png_rgba(kReference, w, h);
    ASSERT_TRUE(ref) << kReference;
    ASSERT_EQ(w, c.shot.width);
    ASSERT_EQ(h, c.shot.height);
    gltest::Diff d = gltest::compare(*c.shot.rgba, *ref, 2);
    EXPECT_GE(d.within, 0.999) << "worst channel difference " << d.worst;
}

TEST(Offscreen, GalleryMatchesReferenceAndBlendsPremultiplied) {
    gltest::Captured c = shoot("gl3");
    ASSERT_TRUE(c.shot.rgba);
    EXPECT_EQ(c.renderer.backend, "gl3");
    EXPECT_GT(c.renderer.max_texture_side, 1024);
    EXPECT_FALSE(c.renderer.gl_renderer.empty());
    EXPECT_FALSE(c.on_main_thread) << "screenshots are delivered on another thread";
    // 50 % premultiplied red over white: (255, 128, 128) ± 1.
    auto red = pixel(c.shot, gallery::kRedOverWhite.center());
    EXPECT_NEAR(red[0], 255, 1);
    EXPECT_NEAR(red[1], 128, 1);
    EXPECT_NEAR(red[2], 128, 1);
    // No bright fringe where a filtered texture's transparent texels meet black.
    int brightest = 0;
    // The loops stay one pixel inside the patch on every side, so edge pixels that may mix with
    // the surroundings do not count.
    for (float y = gallery::kBlackPatch.min.y + 1; y < gallery::kBlackPatch.max.y - 1; ++y) {
        for (float x = gallery::kBlackPatch.min.x + 1; x < gallery::kBlackPatch.max.x - 1; ++x) {
            auto p = pixel(c.shot, {x, y});
            brightest = std::max({brightest, p[0], p[1], p[2]});
        }
    }
    EXPECT_LE(brightest, 2);
    check_against_reference(c);
}

// The renderer draws a shape of each kind in the back buffer before the first frame: the first
// frame shows none of it, on either renderer.
TEST(Offscreen, TheFirstFrameAfterTheDriversWarmUpIsTheGalleryAlone) {
    // With the variable set, check_against_reference would overwrite the PNG with these frames,
    // the gl2 one last; only the gl3 gallery test may write it.
    if (std::getenv("QV_UPDATE_REFERENCE")) GTEST_SKIP();
    for (const char* renderer : {"gl3", "gl2"}) {
        SCOPED_TRACE(renderer);
        gltest::Captured c = shoot(renderer, 1);
        ASSERT_TRUE(c.shot.rgba);
        check_against_reference(c);
    }
}

// An opaque picture drawn texel for texel shows in the window with every byte as it was: each
// value of each channel, rows not turned over, nothing moved by a pixel, on the renderer that
// draws into a kept picture of its own first (gl3 on this software driver) and on the one that
// draws straight (gl2).
TEST(Offscreen, APictureDrawnOneToOneReachesTheWindowUnchanged) {
    // 256 columns let x run through every value a byte can hold.
    constexpr int kW = 256, kH = 8;
    std::vector<std::uint8_t> texels(static_cast<std::size_t>(kW * kH * 4));
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            std::uint8_t* p = &texels[static_cast<std::size_t>((y * kW + x) * 4)];
            const auto v = static_cast<std::uint8_t>(x);
            const auto w = static_cast<std::uint8_t>(255 - x);
            // The row mark, 0 to 224 in steps of 32, differs in each row, so swapped or shifted
            // rows show. Texel (10, 1) becomes (245, 32, 245) and texel (10, 6) becomes (10, 10,
            // 192).
            const auto r = static_cast<std::uint8_t>(y * 32);
            p[0] = y % 2 == 0 ? v : w;
            p[1] = y < 4 ? r : v;
            p[2] = y < 4 ? w : r;
            // Full alpha makes premultiplied and plain colour the same, and blending leaves
            // nothing of the background.
            p[3] = 255;
        }
    }
    // Whole-number coordinates and a size equal to the texel count put each texel on exactly one
    // pixel.
    const qt::Vec2 at{37, 53};
    const qt::Vec2 size{static_cast<float>(kW), static_cast<float>(kH)};
    for (const char* renderer : {"gl3", "gl2"}) {
        SCOPED_TRACE(renderer);
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto r = gltest::capture(options(renderer), [&](qt::Context& ctx) {
            auto tex = std::make_shared<qt::TextureHandle>(ctx.textures().load(
                "ramps", qt::ImageData::from_premultiplied(kW, kH, texels), qt::TextureFilter::Nearest));
            return std::function<void(qt::Ui&)>([tex, at, size](qt::Ui& ui) {
                ui.painter().image(tex->id(), qt::Rect::from_min_size(at, size));
            });
        });
        ASSERT_TRUE(r) << r.error().message();
        const qt::Screenshot& shot = r->shot;
        ASSERT_TRUE(shot.rgba);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const auto sx = static_cast<std::size_t>(x + static_cast<int>(at.x));
                const auto sy = static_cast<std::size_t>(y + static_cast<int>(at.y));
                const std::uint8_t* got = shot.rgba->data() + (sy * static_cast<std::size_t>(shot.width) + sx) * 4;
                const std::uint8_t* want = &texels[static_cast<std::size_t>((y * kW + x) * 4)];
                // Three bytes are compared: alpha is left out.
                if (std::memcmp(got, want, 3) != 0) {
                    // Every mismatch is counted, but only the first is described, which keeps the
                    // failure message short.
                    if (wrong++ == 0) {
                        first = "texel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                                std::to_string(got[0]) + " " + std::to_string(got[1]) + " " +
                                std::to_string(got[2]) + " for " + std::to_string(want[0]) + " " +
                                std::to_string(want[1]) + " " + std::to_string(want[2]);
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << first;
    }
}

TEST(Offscreen, LegacyRendererDrawsTheGalleryWithinTolerance) {
    gltest::Captured c = shoot("gl2");
    ASSERT_TRUE(c.shot.rgba);
    EXPECT_EQ(c.renderer.backend, "gl2");
    // Skipped before the comparison so that the legacy renderer's picture never replaces the
    // reference.
    if (std::getenv("QV_UPDATE_REFERENCE")) GTEST_SKIP();
    check_against_reference(c);
}

// Mesa reads the override once per process, so the refusal runs in a child of its own.
TEST(Offscreen, Gl3ContextFailsWithItsOwnErrorKindUnderAnOldVersion) {
    // This branch runs in the child, marked by the variable the parent adds below. Its return
    // keeps the child from spawning another.
    if (std::getenv("QV_CHILD_GL_OVERRIDE")) {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        auto r = gltest::capture(options("gl3"), [](qt::Context&) {
            return std::function<void(qt::Ui&)>([](qt::Ui&) {});
        });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, qt::RunError::Kind::Gl3Context) << r.error().message();
        return;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("MESA_GL_VERSION_OVERRIDE=3.0");
    env.emplace_back("QV_CHILD_GL_OVERRIDE=1");
    std::vector<char*> envp;
    // envp points into the strings of env, so env must not change from here until the spawn. The
    // closing null ends the list.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    // The filter limits the child to this one test.
    std::string filter = "--gtest_filter=Offscreen.Gl3ContextFailsWithItsOwnErrorKindUnderAnOldVersion";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The exit status means something only after a normal exit, so WIFEXITED is tested first; a
    // child killed by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed";
}

}  // namespace

}  // namespace offscreen_test
