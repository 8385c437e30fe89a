// The shared widgets in a real window on SDL's offscreen driver (EGL on llvmpipe): docked and
// floating panes with their title bars in both directions, splitters hovered, focused and
// dragged, a rail with a selected, a badged and a disabled item, and a combo box open below and
// above; each picture against its committed reference. The badge dot is measured in pixels at
// 1× and 2×.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

#include "gl_util.hpp"
#include "morvo_ui/combo.hpp"
#include "morvo_ui/panes/rail.hpp"
#include "pane_host.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_toolkit/text_labels.hpp"

namespace gallery_test {

namespace {

namespace qt = quorvant_toolkit;
namespace rail = morvo_ui::panes::rail;
using morvo_ui::combo::ComboBox;
using qt::Rect;
using qt::Vec2;

constexpr int kWidth = 640;
constexpr int kHeight = 420;
const std::string kDir = std::string(QV_MORVO_UI_TEST_DIR) + "/gl/";

const rail::RailColors kRail{qt::Color::rgb(255, 255, 255), qt::Color::rgb(70, 70, 80),
                             qt::Color::rgb(0, 110, 230), qt::Color::rgb(40, 120, 220)};

qt::ImageSource icon(std::string_view name, std::string_view path) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                      R"(stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)";
    svg += path;
    svg += "</svg>";
    return {"gallery://" + std::string(name) + ".svg",
            std::make_shared<const std::vector<std::uint8_t>>(svg.begin(), svg.end())};
}

// The rail: selected, badged and disabled items, 32 points each, 4 apart.
constexpr Vec2 kRailAt{596, 40};
void draw_rail(qt::Ui& ui) {
    const rail::Rail r{32, false};
    const qt::ImageSource icons[] = {
        icon("comments", R"(<path d="M4 5h16v11H9l-5 4z"/>)"),
        icon("bookmarks", R"(<path d="M7 3h10v18l-5-4-5 4z"/>)"),
        icon("layers", R"(<path d="M12 3 3 8l9 5 9-5z"/><path d="m3 13 9 5 9-5"/>)"),
    };
    ui.put(Rect::from_min_size(kRailAt, {32, 200}), [&](qt::Ui& col) {
        col.set_spacing({4, 4});
        r.item_button(col, kRail, {icons[0], "Comments", true, "2 new", true},
                      qt::Id::root().with("rail-0"), true);
        r.item_button(col, kRail, {icons[1], "Bookmarks", true, "1 new", true},
                      qt::Id::root().with("rail-1"), false);
        r.item_button(col, kRail, {icons[2], "Layers", false, std::nullopt, false},
                      qt::Id::root().with("rail-2"), false);
    });
}

morvo_ui::layout::resize::ResizeHandle splitter(const qt::Style& st, std::string_view salt,
                                                 Rect rect) {
    morvo_ui::layout::resize::ResizeHandle h;
    h.rect = rect;
    h.label = "Resize panels";
    h.id = qt::Id::root().with(salt);
    h.hover_color = st.visuals.hovered.bg_fill;
    h.drag_color = qt::Color::rgb(0, 110, 230);
    h.focus_color = st.visuals.focus_ring;
    h.grab = 3;
    h.step = 8;
    h.axis = morvo_ui::layout::resize::Axis::Vertical;
    return h;
}

// Two scenes: left to right with a hovered and a focused splitter and the combo box open below;
// right to left with a dragged splitter and the second combo box open above.
struct Scene {
    bool rtl = false;
    pane_test::Host host;
    void draw(qt::Ui& ui) {
        qt::Context& ctx = ui.ctx();
        host.rtl = rtl;
        host.area = {{0, 0}, {580, kHeight}};
        host.frame = rtl ? Rect{{100, 20}, {330, 220}} : Rect{{250, 20}, {480, 220}};
        host.ui(ui);
        const float x = rtl ? 40 : 230;
        const qt::Style& st = ctx.style();
        splitter(st, "hover", {{x, 250}, {x + 100, 254}}).show(ui);
        splitter(st, "focus", {{x, 270}, {x + 100, 274}}).show(ui);
        splitter(st, "drag", {{x, 290}, {x + 100, 294}}).show(ui);
        const float cx = rtl ? 170 : 360;
        ui.put(Rect::from_min_size({cx, 240}, {200, 30}), [&](qt::Ui& u) {
            ComboBox::with("below", "Page box").selected_text("Crop box").show_ui(u, [](qt::Ui& l) {
                l.button("Media box");
                l.button("Crop box");
                l.button("Trim box");
            });
        });
        ui.put(Rect::from_min_size({cx, 380}, {200, 30}), [&](qt::Ui& u) {
            ComboBox::with("above", "Units").selected_text("Points").show_ui(u, [](qt::Ui& l) {
                l.button("Points");
                l.button("Millimetres");
                l.button("Inches");
            });
        });
        draw_rail(ui);
    }
};

struct Shots {
    std::mutex m;
    std::vector<qt::Screenshot> images;
};

// Runs the scene pass by pass: `input(pass)` adds events, the scene is drawn, and at the passes
// in `shoot_at` a screenshot is taken; exits after the last one arrived.
class GalleryApp final : public qt::App {
public:
    GalleryApp(qt::CreationContext& cc, std::function<void(int, qt::Context&, qt::RawInput&)> input,
               std::function<void(qt::Ui&, int)> draw, std::vector<int> shoot_at, Shots& out)
        : input_(std::move(input)), draw_(std::move(draw)), shoot_at_(std::move(shoot_at)), out_(out) {
        cc.ctx.set_label_painter(qt::make_text_label_painter(cc.ctx, std::make_shared<qt::text::Fonts>()));
        cc.ctx.style_mut().animation_time = 0;
    }
    void raw_input_hook(qt::Context& ctx, qt::RawInput& raw) override { input_(pass_, ctx, raw); }
    void ui(qt::Ui& ui) override {
        draw_(ui, pass_);
        for (int at : shoot_at_) {
            if (at == pass_) {
                ui.ctx().send_command(qt::WindowCommand::screenshot([this](qt::Screenshot s) {
                    std::lock_guard lock(out_.m);
                    out_.images.push_back(std::move(s));
                }));
            }
        }
        ++pass_;
        std::size_t got;
        {
            std::lock_guard lock(out_.m);
            got = out_.images.size();
        }
        if (got == shoot_at_.size() || pass_ > 2000) ui.ctx().send_command(qt::WindowCommand::exit());
        else ui.ctx().request_repaint_after(std::chrono::milliseconds(pass_ <= shoot_at_.back() ? 0 : 5));
    }

private:
    std::function<void(int, qt::Context&, qt::RawInput&)> input_;
    std::function<void(qt::Ui&, int)> draw_;
    std::vector<int> shoot_at_;
    Shots& out_;
    int pass_ = 0;
};

std::vector<qt::Screenshot> shoot(Vec2 size, std::function<void(int, qt::Context&, qt::RawInput&)> input,
                                  std::function<void(qt::Ui&, int)> draw, std::vector<int> at) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    gltest::pin_gl_libraries();
    qt::WindowOptions o;
    o.title = "Widgets";
    o.inner_size = size;
    o.vsync = false;
    Shots shots;
    auto r = qt::run(o, [&](qt::CreationContext& cc) -> std::unique_ptr<qt::App> {
        return std::make_unique<GalleryApp>(cc, input, draw, at, shots);
    });
    if (!r) ADD_FAILURE() << r.error().message();
    return shots.images;
}

void check_against(const qt::Screenshot& shot, const std::string& name) {
    ASSERT_TRUE(shot.rgba);
    const std::string path = kDir + name;
    if (std::getenv("QV_UPDATE_REFERENCE")) {
        auto png = qt::encode_png(shot.width, shot.height, *shot.rgba);
        ASSERT_TRUE(png);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        GTEST_SKIP() << "reference written to " << path;
    }
    int w = 0, h = 0;
    auto ref = gltest::read_png_rgba(path, w, h);
    ASSERT_TRUE(ref) << path;
    ASSERT_EQ(w, shot.width);
    ASSERT_EQ(h, shot.height);
    gltest::Diff d = gltest::compare(*shot.rgba, *ref, 2);
    EXPECT_GE(d.within, 0.999) << name << ": worst channel difference " << d.worst;
}

void move(qt::RawInput& raw, Vec2 at) { raw.events.emplace_back(qt::event::PointerMoved{at}); }
void button(qt::RawInput& raw, Vec2 at, bool down) {
    raw.events.emplace_back(qt::event::PointerButtonChanged{at, qt::PointerButton::Primary, down, {}});
}

TEST(Gallery, PanesSplittersRailAndCombosMatchTheirReferences) {
    Scene ltr;
    Scene rtl;
    rtl.rtl = true;
    // Left to right: click the lower combo box open (below), hover the first splitter, focus
    // the second. Right to left: click the upper combo box open (above), drag the third
    // splitter. Pressing outside the popup does not close it; only a click would.
    auto input = [&](int pass, qt::Context& ctx, qt::RawInput& raw) {
        if (pass == 1) {
            move(raw, {400, 250});
            button(raw, {400, 250}, true);
            button(raw, {400, 250}, false);
        }
        if (pass == 2) {
            move(raw, {280, 252});
            ctx.request_focus(qt::Id::root().with("focus"));
        }
        if (pass == 10) {
            ctx.close_all_popups();
            ctx.clear_focus();
            move(raw, {210, 390});
            button(raw, {210, 390}, true);
            button(raw, {210, 390}, false);
        }
        if (pass == 11) {
            move(raw, {80, 292});
            button(raw, {80, 292}, true);
        }
        if (pass == 12) move(raw, {90, 280});
    };
    auto draw = [&](qt::Ui& ui, int pass) { (pass < 10 ? ltr : rtl).draw(ui); };
    auto shots = shoot({kWidth, kHeight}, input, draw, {7, 18});
    ASSERT_EQ(shots.size(), 2u);
    check_against(shots[0], "widgets_ltr.png");
    check_against(shots[1], "widgets_rtl.png");
}

// The centre of the accent-coloured pixels in a box, in pixels.
std::optional<Vec2> accent_centre(const qt::Screenshot& s, Rect box) {
    double sx = 0, sy = 0, n = 0;
    for (int y = static_cast<int>(box.min.y); y < static_cast<int>(box.max.y); ++y) {
        for (int x = static_cast<int>(box.min.x); x < static_cast<int>(box.max.x); ++x) {
            const std::uint8_t* p = s.rgba->data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                                                      static_cast<std::size_t>(x)) * 4;
            // Weighted by how close the pixel is to the accent over the light background.
            int dist = std::abs(p[0] - kRail.accent.r) + std::abs(p[1] - kRail.accent.g) +
                       std::abs(p[2] - kRail.accent.b);
            if (dist > 60) continue;
            sx += x + 0.5;
            sy += y + 0.5;
            n += 1;
        }
    }
    if (n == 0) return std::nullopt;
    return Vec2{static_cast<float>(sx / n), static_cast<float>(sy / n)};
}

TEST(Gallery, BadgeDotCentreIsSixPointsFromTopAndSide) {
    for (float zoom : {1.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        auto input = [&](int pass, qt::Context& ctx, qt::RawInput&) {
            if (pass == 0) ctx.set_zoom_factor(zoom);
        };
        auto draw = [](qt::Ui& ui, int) {
            const rail::Rail r{32, false};
            ui.put(Rect::from_min_size({20, 20}, {32, 32}), [&](qt::Ui& at) {
                r.item_button(at, kRail, {icon("blank", ""), "Comments", true, "2 new", true},
                              qt::Id::root().with("dot"), false);
            });
        };
        auto shots = shoot({120, 120}, input, draw, {4});
        ASSERT_EQ(shots.size(), 1u);
        const Rect square{{20 * zoom, 20 * zoom}, {52 * zoom, 52 * zoom}};
        auto c = accent_centre(shots[0], square);
        ASSERT_TRUE(c);
        EXPECT_NEAR(c->x, (52 - 6) * zoom, 0.5);
        EXPECT_NEAR(c->y, (20 + 6) * zoom, 0.5);
    }
}

}  // namespace

}  // namespace gallery_test
