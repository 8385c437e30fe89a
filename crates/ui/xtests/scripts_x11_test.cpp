// One label per script of the interface languages, drawn with the interface's installed font
// set (the compiled-in faces and the faces borrowed from the machine): every character has a
// glyph, and a real window under Xvfb shows them (the screenshot is written beside the test
// program for a person to look at).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "gl_util.hpp"
#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/png_encode.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_ui/theme/fonts.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "x11_display.hpp"

namespace scripts_x11_test {

namespace {

namespace tk = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;
namespace theme = quorvant_ui::theme;

// The languages' own names, and a word of each script the interface languages write in.
struct Sample {
    const char* script;
    const char* text;
    std::uint8_t flavour;  // the general fallback the language's font set uses
};
const Sample kSamples[] = {
    {"Latin", "Français, Čeština, Tiếng Việt, Shqip", 0},
    {"Cyrillic", "Русский, Українська, Қазақша, Български", 0},
    {"Greek", "Ελληνικά", 0},
    {"Arabic", "العربية، فارسی، کوردیی ناوەندی", 0},
    {"Hebrew", "עברית", 0},
    {"Devanagari", "हिन्दी", 0},
    {"Telugu", "తెలుగు", 0},
    {"Thai", "ไทย ภาษาไทย", 0},
    {"Lao", "ພາສາລາວ", 0},
    {"Japanese", "日本語 ひらがな カタカナ", 0},
    {"Hangul", "한국어 힣", 0},
    {"Simplified Chinese", "简体中文 欢迎", 1},
    {"Traditional Chinese", "繁體中文 說明", 2},
};

TEST(InterfaceScripts, EveryScriptOfTheInterfaceLanguagesHasItsGlyphs) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(s.script);
        tx::Fonts fonts(theme::installed_font_definitions(s.flavour));
        fonts.begin_pass(1);
        tx::FontId font;
        font.size = 16;
        const auto galley = fonts.layout(tx::LayoutJob::simple(s.text, font, tx::kPlaceholderColor));
        std::size_t glyphs = 0;
        for (const tx::Row& row : galley->rows) {
            for (const tx::PositionedGlyph& g : row.glyphs) {
                ++glyphs;
                EXPECT_NE(g.glyph, 0u) << "missing glyph at byte " << g.cluster << " (face "
                                       << fonts.face_name(g.face) << ")";
            }
        }
        EXPECT_GT(glyphs, 0u);
    }
}

struct Shared {
    std::atomic<bool> ready{false}, done{false}, want_shot{false};
    std::atomic<std::uint64_t> frames{0};
    std::mutex m;
    std::optional<tk::Screenshot> shot;
    tk::Context* ctx = nullptr;
};

class ScriptsApp final : public tk::App {
public:
    ScriptsApp(tk::CreationContext& cc, Shared& s) : s_(s) {
        // The general fallback of the default kind; the Chinese rows' own faces come from the
        // Japanese slot's collection, which holds every Han character these rows use.
        cc.ctx.set_label_painter(tk::make_text_label_painter(
            cc.ctx, std::make_shared<tx::Fonts>(theme::installed_font_definitions(0))));
        theme::apply(cc.ctx, false);
        cc.ctx.style_mut().animation_time = 0;
    }

    void ui(tk::Ui& ui) override {
        const auto t = theme::Tokens::get(ui.ctx());
        ui.painter().rect_filled(ui.max_rect(), {}, t.panel.color());
        ui.put(ui.max_rect().expand(-20), [&](tk::Ui& page) {
            for (const Sample& s : kSamples) {
                page.horizontal([&](tk::Ui& row) {
                    row.label_sized(std::string(s.script) + ":", 16, t.text_muted.color());
                    row.label_sized(s.text, 16, t.text.color());
                });
            }
        });
        ++s_.frames;
        s_.ready = true;
        if (s_.want_shot.exchange(false)) {
            ui.ctx().send_command(tk::WindowCommand::screenshot([this](tk::Screenshot shot) {
                std::lock_guard lock(s_.m);
                s_.shot = std::move(shot);
            }));
        }
        ui.ctx().request_repaint_after(std::chrono::milliseconds(10));
        if (s_.done) ui.ctx().send_command(tk::WindowCommand::exit());
    }

private:
    Shared& s_;
};

template <class Pred>
bool wait_for(Pred pred, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(InterfaceScriptsX11, AWindowShowsOneLabelPerScript) {
    if (!use_x11_display()) GTEST_SKIP() << "no Xvfb";
    gltest::pin_gl_libraries();
    tk::WindowOptions o;
    o.title = "Kestrelon Interface Scripts";
    o.inner_size = {720, 520};
    o.vsync = false;
    Shared s;
    std::thread driver;
    auto r = tk::run(o, [&](tk::CreationContext& cc) -> std::unique_ptr<tk::App> {
        auto a = std::make_unique<ScriptsApp>(cc, s);
        s.ctx = &cc.ctx;
        driver = std::thread([&] {
            if (wait_for([&] { return s.ready.load(); })) {
                const std::uint64_t f = s.frames;
                wait_for([&] { return s.frames > f + 4; });
                s.want_shot = true;
                s.ctx->request_repaint();
                wait_for([&] {
                    std::lock_guard lock(s.m);
                    return s.shot.has_value();
                });
            }
            s.done = true;
            s.ctx->request_repaint();
        });
        return a;
    });
    if (driver.joinable()) driver.join();
    ASSERT_TRUE(r) << r.error().message();
    std::lock_guard lock(s.m);
    ASSERT_TRUE(s.shot && s.shot->rgba);
    auto png = tk::encode_png(s.shot->width, s.shot->height, *s.shot->rgba);
    ASSERT_TRUE(png);
    std::ofstream("interface-scripts.png", std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    // Text was drawn: the picture is not one flat colour.
    const auto& px = *s.shot->rgba;
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) differing += px[i] != px[0];
    EXPECT_GT(differing, 1000u);
}

}  // namespace

}  // namespace scripts_x11_test
