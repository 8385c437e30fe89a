// A real window on SDL's offscreen driver (EGL on llvmpipe) that replaces a large texture
// every pass, as a scroll through a long document does with its page pictures: the memory of
// the textures let go of must come back, not pile up in the driver.

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "gl_util.hpp"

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

constexpr int kSide = 1024;                                   // 4 MiB a texture
constexpr std::uint64_t kTextureBytes = std::uint64_t{kSide} * kSide * 4;
constexpr int kPasses = 120;
constexpr int kSettled = 20; // passes before the first measurement

class ChurnApp : public qt::App {
public:
    ChurnApp(qt::CreationContext& cc, std::uint64_t& growth) : growth_(growth) {
        cc.ctx.set_label_painter(qt::make_fallback_label_painter());
    }
    void ui(qt::Ui& ui) override {
        ++passes_;
        // The previous texture goes (its handle drops), a new one comes, and is drawn.
        std::vector<std::uint8_t> px(kTextureBytes, static_cast<std::uint8_t>(passes_));
        tex_ = ui.ctx().textures().load(
            "page", qt::ImageData::from_premultiplied(kSide, kSide, std::move(px)));
        ui.painter().image(tex_.id(), {{0, 0}, {400, 400}});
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

TEST(TextureChurn, ReplacedTexturesGiveTheirMemoryBack) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gltest::pin_gl_libraries();
    std::uint64_t growth = 0;
    qt::WindowOptions o;
    o.title = "Churn";
    o.inner_size = {400, 400};
    o.vsync = false;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        return std::make_unique<ChurnApp>(cc, growth);
    });
    ASSERT_TRUE(r) << r.error().message();
    // 100 textures of 4 MiB went through after the first measurement; a handful may be in
    // flight at any time.
    EXPECT_LT(growth, 8 * kTextureBytes) << "grew by " << growth / (1024 * 1024) << " MiB";
}

} // namespace
