// Real windows on SDL's offscreen driver (EGL on llvmpipe) drawn pass after pass without pacing,
// as a document view is while pages come and go: the memory the driver is handed must come back,
// not pile up from frame to frame.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "gl_util.hpp"

namespace texture_churn_test {

#if defined(__SANITIZE_ADDRESS__)
// From the address sanitizer's runtime (its header is not installed with the compiler).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace qt = quorvant_toolkit;

namespace {

// Bytes the process's allocator has handed out and not had back.
std::uint64_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = ::mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

constexpr int kSettled = 20;  // passes before the first measurement

// Paints one pass (numbered from 1).
using Draw = std::function<void(qt::Ui&, int pass)>;

// Draws `passes` passes and keeps the most the heap grew past what it held once they settled.
class GrowthApp : public qt::App {
public:
    GrowthApp(qt::CreationContext& cc, int passes, const std::function<Draw(qt::CreationContext&)>& setup,
              std::uint64_t& growth)
        : passes_(passes), growth_(growth) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
        draw_ = setup(cc);
    }
    void ui(qt::Ui& ui) override {
        ++pass_;
        draw_(ui, pass_);
        if (pass_ == kSettled) start_ = heap_in_use();
        if (pass_ > kSettled) {
            const std::uint64_t now = heap_in_use();
            growth_ = std::max(growth_, now > start_ ? now - start_ : 0);
        }
        if (pass_ >= passes_) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint();
    }

private:
    const int passes_;
    std::uint64_t& growth_;
    Draw draw_;
    int pass_ = 0;
    std::uint64_t start_ = 0;
};

// The heap's growth over `passes` passes of a 400 × 400 offscreen window.
std::uint64_t growth_over(const char* title, int passes,
                          const std::function<Draw(qt::CreationContext&)>& setup) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gltest::pin_gl_libraries();
    std::uint64_t growth = 0;
    qt::WindowOptions o;
    o.title = title;
    o.inner_size = {400, 400};
    o.vsync = false;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        return std::make_unique<GrowthApp>(cc, passes, setup, growth);
    });
    EXPECT_TRUE(r) << r.error().message();
    return growth;
}

constexpr int kSide = 1024;  // 4 MiB a texture
constexpr std::uint64_t kTextureBytes = std::uint64_t{kSide} * kSide * 4;

// A large texture replaced every pass, as a scroll through a long document does with its page
// pictures.
TEST(TextureChurn, ReplacedTexturesGiveTheirMemoryBack) {
    const std::uint64_t growth = growth_over("Churn", 120, [](qt::CreationContext&) -> Draw {
        auto tex = std::make_shared<qt::TextureHandle>();
        return [tex](qt::Ui& ui, int pass) {
            // The previous texture goes (its handle drops), a new one comes, and is drawn.
            std::vector<std::uint8_t> px(kTextureBytes, static_cast<std::uint8_t>(pass));
            *tex = ui.ctx().textures().load(
                "page", qt::ImageData::from_premultiplied(kSide, kSide, std::move(px)));
            ui.painter().image(tex->id(), {{0, 0}, {400, 400}});
        };
    });
    // 100 textures of 4 MiB went through after the first measurement; a handful may be in
    // flight at any time.
    EXPECT_LT(growth, 8 * kTextureBytes) << "grew by " << growth / (1024 * 1024) << " MiB";
}

// The same pictures drawn again and again, as a view waiting for pages is: a software driver
// keeps a frame's triangles, sorted into tiles, in the process's memory until the frame is
// handed over, and a swap to a surface that is never shown hands nothing over.
TEST(StillFrames, RedrawnFramesDoNotPileUpInTheDriver) {
    constexpr int kLayers = 120;  // translucent pictures over the whole window, none hides another
    const std::uint64_t growth = growth_over("Still", 300, [](qt::CreationContext& cc) -> Draw {
        // Half-covering premultiplied grey: every layer is blended, so none is left out as
        // hidden.
        std::vector<std::uint8_t> px(64 * 64 * 4);
        for (std::size_t i = 0; i < px.size(); i += 4) px[i] = px[i + 1] = px[i + 2] = px[i + 3] = 8;
        auto tex = std::make_shared<qt::TextureHandle>(
            cc.ctx.textures().load("layer", qt::ImageData::from_premultiplied(64, 64, std::move(px))));
        return [tex](qt::Ui& ui, int) {
            for (int i = 0; i < kLayers; ++i)
                ui.painter().image(tex->id(), {{static_cast<float>(i % 7), 0}, {400, 400}});
        };
    });
    // One frame's tiles are a few hundred kilobytes; 280 frames piled up were tens of MiB.
    EXPECT_LT(growth, std::uint64_t{8} << 20) << "grew by " << growth / (1024 * 1024) << " MiB";
}

} // namespace

}  // namespace texture_churn_test
