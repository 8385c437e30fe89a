// A real window on SDL's offscreen driver (EGL on llvmpipe): a texture let go of lends its
// storage to the next picture of the same size, which must show that picture and nothing of
// the old one; and a square-cornered shadow drawn as bands matches the stacked layers it
// replaces.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "gl_util.hpp"

namespace texture_reuse_test {

namespace qt = quorvant_toolkit;

namespace {

std::array<int, 3> pixel(const qt::Screenshot& s, int x, int y) {
    const std::uint8_t* p = s.rgba->data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                                              static_cast<std::size_t>(x)) * 4;
    return {p[0], p[1], p[2]};
}

struct Step {
    int side;
    std::array<std::uint8_t, 3> rgb;
};

// Each pass replaces the picture (the old handle drops) and photographs the window.
constexpr Step kSteps[] = {
    {32, {255, 0, 0}},   {32, {0, 255, 0}},   {32, {0, 0, 255}},   // same size: storage reused
    {16, {255, 255, 0}}, {32, {255, 0, 255}}, {16, {0, 255, 255}}, // sizes alternate
    {32, {90, 40, 200}}, {32, {10, 10, 10}},  {64, {200, 120, 30}},
};
constexpr int kStepCount = static_cast<int>(std::size(kSteps));

struct Shot {
    int step = -1;
    std::array<int, 3> centre{}, corner{};
};

class ReuseApp : public qt::App {
public:
    ReuseApp(qt::CreationContext& cc, std::vector<Shot>& shots, std::mutex& m) : shots_(shots), m_(m) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
    }
    void ui(qt::Ui& ui) override {
        if (pass_ < kStepCount) {
            const Step& s = kSteps[pass_];
            std::vector<std::uint8_t> px(static_cast<std::size_t>(s.side * s.side) * 4, 255);
            for (std::size_t i = 0; i < px.size(); i += 4) {
                px[i] = s.rgb[0], px[i + 1] = s.rgb[1], px[i + 2] = s.rgb[2];
            }
            tex_ = ui.ctx().textures().load("picture",
                                            qt::ImageData::from_premultiplied(s.side, s.side, std::move(px)));
            ui.painter().image(tex_.id(), {{0, 0}, {64, 64}});
            ui.ctx().send_command(qt::WindowCommand::screenshot([this, step = pass_](qt::Screenshot shot) {
                std::lock_guard lock(m_);
                shots_.push_back({step, pixel(shot, 32, 32), pixel(shot, 1, 62)});
            }));
        }
        ++pass_;
        bool all = false;
        {
            std::lock_guard lock(m_);
            all = static_cast<int>(shots_.size()) >= kStepCount;
        }
        if (all || pass_ > 500) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(pass_ < kStepCount ? 0 : 5));
    }

private:
    std::vector<Shot>& shots_;
    std::mutex& m_;
    qt::TextureHandle tex_;
    int pass_ = 0;
};

TEST(TextureReuse, ANewPictureInReusedStorageShowsOnlyItself) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gltest::pin_gl_libraries();
    std::vector<Shot> shots;
    std::mutex m;
    qt::WindowOptions o;
    o.title = "Reuse";
    o.inner_size = {64, 64};
    o.vsync = false;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        return std::make_unique<ReuseApp>(cc, shots, m);
    });
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(static_cast<int>(shots.size()), kStepCount);
    for (const Shot& s : shots) {
        const auto& want = kSteps[s.step].rgb;
        const std::array<int, 3> w{want[0], want[1], want[2]};
        EXPECT_EQ(s.centre, w) << "step " << s.step;
        EXPECT_EQ(s.corner, w) << "step " << s.step;
    }
}

// The same shadow twice, side by side: square corners (drawn as a ramp) and a radius too small
// to show (drawn as the stack of layers), on white.
constexpr int kW = 240, kH = 120;
const qt::Shadow kShadow{{0, 3}, 14, 2, qt::Color{0, 0, 0, 110}};
const qt::Rect kLeft = qt::Rect::from_min_size({20, 25}, {80, 60});
const qt::Rect kRight = kLeft.translate({120, 0});

// The stack's falloff: alpha 1 - (1 - a)^f at the fraction f of the blur inside the outer edge
// (square corners: the distance is to the nearest edge).
int expected_grey(int x, int y) {
    const qt::Rect outer = kLeft.translate(kShadow.offset).expand(kShadow.spread + kShadow.blur / 2);
    const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
    const float d = std::min({px - outer.min.x, outer.max.x - px, py - outer.min.y, outer.max.y - py});
    const float f = std::clamp(d / kShadow.blur, 0.0f, 1.0f);
    const float a = 1.0f - std::pow(1.0f - 110.0f / 255.0f, f);
    return static_cast<int>(std::lround(255.0f * (1.0f - a)));
}

TEST(TextureReuse, SquareShadowFollowsTheStackedFalloff) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    qt::WindowOptions o;
    o.title = "Shadow";
    o.inner_size = {kW, kH};
    o.vsync = false;
    auto c = gltest::capture(o, [](qt::Context&) {
        return std::function<void(qt::Ui&)>([](qt::Ui& ui) {
            qt::Painter p = ui.painter();
            p.rect_filled({{0, 0}, {kW, kH}}, {}, qt::Color::white());
            p.shadow(kLeft, {}, kShadow);
            p.shadow(kRight, qt::CornerRadius::same(0.01f), kShadow);
        });
    });
    ASSERT_TRUE(c) << c.error().message();
    ASSERT_TRUE(c->shot.rgba);
    int worst_model = 0, worst_at_x = 0, worst_at_y = 0;
    long off_stack = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW / 2; ++x) {
            const int v = pixel(c->shot, x, y)[0];
            if (std::abs(v - expected_grey(x, y)) > worst_model) {
                worst_model = std::abs(v - expected_grey(x, y));
                worst_at_x = x, worst_at_y = y;
            }
            off_stack += std::abs(v - pixel(c->shot, x + kW / 2, y)[0]);
        }
    }
    EXPECT_LE(worst_model, 3) << "at " << worst_at_x << ", " << worst_at_y;
    // The stack rounds each layer's alpha to 8 bits: its core ends a few levels off the model.
    EXPECT_LE(static_cast<double>(off_stack) / (kW / 2 * kH), 2.0);
}

}  // namespace

// A texture given new pixels with a changed part: only that part goes up, at its place, read
// from the whole image. The image's pixels outside the part are set apart (green) here, so a
// whole upload shows: the window must keep the earlier red there. A part given with pixels of
// another size, and a plain set, are whole uploads.
struct PartStep {
    int side;
    std::optional<qt::TexelRect> part;  // none: a plain set (or the first load)
    std::array<std::uint8_t, 3> inside, outside;
    // The colours the window must show inside the rectangle and outside it.
    std::array<int, 3> want_inside, want_outside;
};
const qt::TexelRect kPart{8, 40, 16, 12};
const PartStep kPartSteps[] = {
    {64, std::nullopt, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}, {255, 0, 0}},
    {64, kPart, {0, 0, 255}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0}},
    {64, qt::TexelRect{40, 4, 8, 8}, {0, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 0, 0}},
    {32, kPart, {0, 0, 255}, {0, 255, 0}, {0, 0, 255}, {0, 255, 0}},
    {64, std::nullopt, {0, 0, 255}, {0, 255, 0}, {0, 0, 255}, {0, 255, 0}},
};
constexpr int kPartStepCount = static_cast<int>(std::size(kPartSteps));

struct PartShot {
    int step = -1;
    std::array<int, 3> inside{}, outside{}, other_part{};
};

class PartApp : public qt::App {
public:
    PartApp(qt::CreationContext& cc, std::vector<PartShot>& shots, std::mutex& m) : shots_(shots), m_(m) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
    }
    void ui(qt::Ui& ui) override {
        if (pass_ < kPartStepCount) {
            const PartStep& s = kPartSteps[pass_];
            // The rectangle in the image's own texels: the 32-texel image is drawn twice as large.
            const int scale = 64 / s.side;
            std::vector<std::uint8_t> px(static_cast<std::size_t>(s.side * s.side) * 4, 255);
            for (int y = 0; y < s.side; ++y) {
                for (int x = 0; x < s.side; ++x) {
                    const bool in = x * scale >= kPart.x && x * scale < kPart.x + kPart.w &&
                                    y * scale >= kPart.y && y * scale < kPart.y + kPart.h;
                    const auto& c = in ? s.inside : s.outside;
                    const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.side) +
                                           static_cast<std::size_t>(x)) * 4;
                    px[o] = c[0], px[o + 1] = c[1], px[o + 2] = c[2];
                }
            }
            auto image = qt::ImageData::from_premultiplied(s.side, s.side, std::move(px));
            if (pass_ == 0) tex_ = ui.ctx().textures().load("picture", std::move(image), qt::TextureFilter::Nearest);
            else if (s.part) tex_.set_changed(std::move(image), *s.part, qt::TextureFilter::Nearest);
            else tex_.set(std::move(image), qt::TextureFilter::Nearest);
            ui.painter().image(tex_.id(), {{0, 0}, {64, 64}});
            ui.ctx().send_command(qt::WindowCommand::screenshot([this, step = pass_](qt::Screenshot shot) {
                std::lock_guard lock(m_);
                shots_.push_back({step, pixel(shot, kPart.x + 3, kPart.y + 3),
                                  pixel(shot, 2, 2), pixel(shot, 43, 7)});
            }));
        }
        ++pass_;
        bool all = false;
        {
            std::lock_guard lock(m_);
            all = static_cast<int>(shots_.size()) >= kPartStepCount;
        }
        if (all || pass_ > 500) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(pass_ < kPartStepCount ? 0 : 5));
    }

private:
    std::vector<PartShot>& shots_;
    std::mutex& m_;
    qt::TextureHandle tex_;
    int pass_ = 0;
};

TEST(TextureReuse, AChangedPartUploadsOnlyThatPart) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gltest::pin_gl_libraries();
    std::vector<PartShot> shots;
    std::mutex m;
    qt::WindowOptions o;
    o.title = "Part";
    o.inner_size = {64, 64};
    o.vsync = false;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        return std::make_unique<PartApp>(cc, shots, m);
    });
    ASSERT_TRUE(r) << r.error().message();
    ASSERT_EQ(static_cast<int>(shots.size()), kPartStepCount);
    for (const PartShot& s : shots) {
        SCOPED_TRACE(s.step);
        const PartStep& step = kPartSteps[s.step];
        EXPECT_EQ(s.inside, step.want_inside);
        EXPECT_EQ(s.outside, step.want_outside);
    }
    // The second part (step 2) lies where the image is green: it turned green there, while the
    // first part's square kept its blue (the image is black there).
    const std::array<int, 3> red{255, 0, 0}, green{0, 255, 0};
    for (const PartShot& s : shots) {
        if (s.step == 1) {
            EXPECT_EQ(s.other_part, red);
        } else if (s.step == 2) {
            EXPECT_EQ(s.other_part, green);
        }
    }
}

// An image whose lower rows are still empty goes up as its top rows into shorter storage, and
// grows (in place, then into taller storage) as parts below are filled: drawn scaled with the
// linear filter beside the same pixels uploaded whole, it shows exactly the same picture.
struct RowsStep {
    qt::TexelRect part;  // the texels this step fills, named as the changed part (the first loads)
};
const RowsStep kRowsSteps[] = {
    {{0, 0, 256, 10}},     // storage of 64 rows for the 256
    {{20, 30, 100, 20}},   // rows 10 to 50 go up whole
    {{5, 100, 50, 40}},    // the storage grows to the image's height
    {{60, 2, 30, 5}},      // a part within the rows in use
    {{0, 200, 256, 56}},   // the last rows
};
constexpr int kRowsStepCount = static_cast<int>(std::size(kRowsSteps));
constexpr int kRowsSide = 256;

class RowsApp : public qt::App {
public:
    RowsApp(qt::CreationContext& cc, std::vector<qt::Screenshot>& shots, std::mutex& m)
        : shots_(shots), m_(m), px_(static_cast<std::size_t>(kRowsSide * kRowsSide) * 4, 0) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
    }
    void ui(qt::Ui& ui) override {
        if (pass_ < kRowsStepCount) {
            const RowsStep& s = kRowsSteps[pass_];
            for (int y = s.part.y; y < s.part.y + s.part.h; ++y) {
                for (int x = s.part.x; x < s.part.x + s.part.w; ++x) {
                    const std::size_t o = (static_cast<std::size_t>(y) * kRowsSide + static_cast<std::size_t>(x)) * 4;
                    px_[o] = static_cast<std::uint8_t>(x * 7 + y * 3 + pass_ * 50);
                    px_[o + 1] = static_cast<std::uint8_t>(x * y);
                    px_[o + 2] = static_cast<std::uint8_t>(y * 11);
                    px_[o + 3] = 255;
                }
            }
            auto image = [this] { return qt::ImageData::from_premultiplied(kRowsSide, kRowsSide, px_); };
            if (pass_ == 0) {
                top_ = ui.ctx().textures().load_top_rows("top rows", image(), s.part.y + s.part.h);
                whole_ = ui.ctx().textures().load("whole", image());
            } else {
                top_.set_changed(image(), s.part);
                whole_.set(image());
            }
            ui.painter().image(top_.id(), {{0, 0}, {128, 128}});
            ui.painter().image(whole_.id(), {{128, 0}, {256, 128}});
            ui.ctx().send_command(qt::WindowCommand::screenshot([this](qt::Screenshot shot) {
                std::lock_guard lock(m_);
                shots_.push_back(std::move(shot));
            }));
        }
        ++pass_;
        bool all = false;
        {
            std::lock_guard lock(m_);
            all = static_cast<int>(shots_.size()) >= kRowsStepCount;
        }
        if (all || pass_ > 500) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(pass_ < kRowsStepCount ? 0 : 5));
    }

private:
    std::vector<qt::Screenshot>& shots_;
    std::mutex& m_;
    std::vector<std::uint8_t> px_;
    qt::TextureHandle top_, whole_;
    int pass_ = 0;
};

TEST(TextureReuse, TopRowsInShorterStorageShowAsAWholeUpload) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gltest::pin_gl_libraries();
    for (const char* renderer : {"gl3", "gl2"}) {
        SCOPED_TRACE(renderer);
        std::vector<qt::Screenshot> shots;
        std::mutex m;
        qt::WindowOptions o;
        o.title = "Rows";
        o.inner_size = {256, 128};
        o.vsync = false;
        o.renderer = renderer;
        auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
            return std::make_unique<RowsApp>(cc, shots, m);
        });
        ASSERT_TRUE(r) << r.error().message();
        ASSERT_EQ(static_cast<int>(shots.size()), kRowsStepCount);
        for (int step = 0; step < kRowsStepCount; ++step) {
            SCOPED_TRACE(step);
            const qt::Screenshot& shot = shots[static_cast<std::size_t>(step)];
            ASSERT_EQ(shot.width, 256);
            int differing = 0;
            for (int y = 0; y < 128; ++y) {
                for (int x = 0; x < 128; ++x) differing += pixel(shot, x, y) != pixel(shot, x + 128, y);
            }
            EXPECT_EQ(differing, 0);
            // The filled rows show (not the background alone).
            EXPECT_NE(pixel(shot, 64, 2), pixel(shot, 64, 120));
        }
    }
}

}  // namespace texture_reuse_test
