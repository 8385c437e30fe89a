// A real window on SDL's offscreen driver (EGL on llvmpipe) drawn again and again with the same
// pictures, as a document view does while it waits for pages: a software driver keeps a frame's
// triangles, sorted into tiles, in the process's memory until the frame is handed over, and a
// swap to a surface that is never shown hands nothing over. The memory must not pile up from
// frame to frame.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "gl_util.hpp"

#if defined(__SANITIZE_ADDRESS__)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qt = quorvant_toolkit;

namespace {

std::uint64_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

constexpr int kPasses = 300;
constexpr int kSettled = 20;  // passes before the first measurement
constexpr int kLayers = 120;  // translucent pictures over the whole window, none hides another

class StillApp : public qt::App {
public:
    StillApp(qt::CreationContext& cc, std::uint64_t& growth) : growth_(growth) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
        // Half-covering premultiplied grey: every layer is blended, so none is left out as
        // hidden.
        std::vector<std::uint8_t> px(64 * 64 * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = px[i + 3] = 8;
        tex_ = cc.ctx.textures().load("layer", qt::ImageData::from_premultiplied(64, 64, std::move(px)));
    }
    void ui(qt::Ui& ui) override {
        ++passes_;
        for (int i = 0; i < kLayers; ++i)
            ui.painter().image(tex_.id(), {{static_cast<float>(i % 7), 0}, {400, 400}});
        if (passes_ == kSettled) start_ = heap_in_use();
        if (passes_ > kSettled) {
            const std::uint64_t now = heap_in_use();
            growth_ = std::max(growth_, now > start_ ? now - start_ : 0);
        }
        if (passes_ >= kPasses) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint();
    }

private:
    std::uint64_t& growth_;
    qt::TextureHandle tex_;
    int passes_ = 0;
    std::uint64_t start_ = 0;
};

TEST(StillFrames, RedrawnFramesDoNotPileUpInTheDriver) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gltest::pin_gl_libraries();
    std::uint64_t growth = 0;
    qt::WindowOptions o;
    o.title = "Still";
    o.inner_size = {400, 400};
    o.vsync = false;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        return std::make_unique<StillApp>(cc, growth);
    });
    ASSERT_TRUE(r) << r.error().message();
    // One frame's tiles are a few hundred kilobytes; 280 frames piled up were tens of MiB.
    EXPECT_LT(growth, std::uint64_t{8} << 20) << "grew by " << growth / (1024 * 1024) << " MiB";
}

} // namespace
