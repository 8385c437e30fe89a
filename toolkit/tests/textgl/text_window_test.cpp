// The text engine in a real window on SDL's offscreen driver (EGL on llvmpipe): scripts and a
// field against a committed reference, and IME composition and commit arriving as SDL events.

#include "gl_util.hpp"
#include "quorvant_toolkit/text_edit.hpp"
#include "quorvant_toolkit/text_labels.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace text_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace tx = quorvant_toolkit::text;

const std::string kReference = std::string(QV_TEXT_TEST_DIR) + "/../textgl/window.png";

qt::WindowOptions options() {
    qt::WindowOptions o;
    o.title = "Text";
    // The right column starts at 268 and wraps at 240, so it ends at 508 and fits in the width, as
    // does the field's rectangle.
    o.inner_size = {520, 300};
    o.vsync = false;
    return o;
}

// The engine behind the labels, installed on the first pass (the shot app sets the fallback):
// the toolkit's faces and, behind them, the Devanagari face the application would borrow from
// the machine.
std::shared_ptr<tx::Fonts> shared_fonts() {
    // Built on the first call and shared by both tests, so the font file is read once per process.
    static auto fonts = [] {
        tx::FontDefinitions defs = tx::FontDefinitions::defaults();
        std::ifstream in("/usr/share/fonts/truetype/noto/NotoSansDevanagari-Regular.ttf",
                         std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
        // Without the Devanagari file the engine still works with the default faces, but the Hindi
        // paragraph can then no longer be expected to match the reference.
        if (!bytes.empty()) {
            defs.faces["Noto Sans Devanagari"] = tx::FaceData::from_owned(std::move(bytes));
            defs.append_to_all_families("Noto Sans Devanagari");
        }
        return std::make_shared<tx::Fonts>(std::move(defs));
    }();
    return fonts;
}

// Can be called on every pass: the painter is installed just when the context has none, and the
// dereference below relies on that having happened.
qt::TextPainting& painting(qt::Context& ctx) {
    if (!qt::text_painting(ctx)) ctx.set_label_painter(qt::make_text_label_painter(ctx, shared_fonts()));
    return *qt::text_painting(ctx);
}

struct Para {
    const char* text;
    float width;
    tx::BaseDirection dir;
};

TEST(TextWindow, ScriptsAndAFieldMatchTheReference) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string field = "Invoice «فاتورة» 2024";
    auto r = gltest::capture(options(), [&](qt::Context&) {
        return std::function<void(qt::Ui&)>([&](qt::Ui& ui) {
            qt::TextPainting& p = painting(ui.ctx());
            p.sync();
            const Para paras[] = {
                {"يستطيع المستخدم فتح الملف وتعديل النص ثم حفظه في مجلد آخر.", 240, tx::BaseDirection::Auto},
                {"फ़ाइल खोलें, पाठ बदलें और किसी अन्य फ़ोल्डर में सहेजें।", 240, tx::BaseDirection::Auto},
                {"ภาษาไทยเป็นภาษาที่ไม่มีการเว้นวรรคระหว่างคำ", 240, tx::BaseDirection::Auto},
                {"Open «ملف.pdf» now\nהזמנה מספר 12345 נשלחה", 240, tx::BaseDirection::Auto},
            };
            // Paragraphs fill two columns, and y moves on after the right one: the first two sit
            // at y 8, the next two at y 98. A third row would start at 188 and run into the field
            // at 200.
            float y = 8;
            for (std::size_t i = 0; i < std::size(paras); ++i) {
                // The job carries a placeholder colour; the style's text colour is handed over
                // separately when the galley is painted.
                auto job = tx::LayoutJob::simple(paras[i].text, tx::FontId{"proportional", 15},
                                                 tx::kPlaceholderColor, paras[i].width);
                job.direction = paras[i].dir;
                auto g = p.fonts().layout(std::move(job));
                const float x = i % 2 == 0 ? 8.f : 268.f;
                p.paint(ui.painter(), {x, y}, *g, ui.style().visuals.text);
                if (i % 2 == 1) y += 90;
            }
            ui.put(qt::Rect{{8, 200}, {508, 240}}, [&](qt::Ui& inner) {
                auto edit = qt::TextEdit::single_line(field);
                edit.id_salt("field").label("Field").desired_width(300).show(inner);
            });
            // An underlined access letter and a cut label, as menus and tabs draw them.
            tx::LayoutJob menu;
            tx::TextFormat plain;
            plain.color = tx::kPlaceholderColor;
            tx::TextFormat under = plain;
            under.underline = {1, tx::kPlaceholderColor};
            // Both pieces have a leading space of 0, so they read as the one label "Open recent"
            // with the line under its first letter alone.
            menu.append("O", 0, under);
            menu.append("pen recent", 0, plain);
            p.paint(ui.painter(), {8, 260}, *p.fonts().layout(menu), ui.style().visuals.text);
            auto cut = tx::LayoutJob::simple("A very long tab title that does not fit", tx::FontId{},
                                             tx::kPlaceholderColor, 150);
            // The title is wider than 150 points; with a single row allowed it is cut there
            // instead of wrapping onto a second line.
            cut.wrap.max_rows = 1;
            p.paint(ui.painter(), {268, 260}, *p.fonts().layout(cut), ui.style().visuals.text);
        });
    });
    ASSERT_TRUE(r) << r.error().message();
    const auto& shot = r->shot;
    ASSERT_TRUE(shot.rgba);
    // Written before any comparison, so a run that fails below still leaves its picture to look
    // at.
    if (const char* dump = std::getenv("QV_TEXT_SCREENSHOT_DIR")) {
        auto png = qt::encode_png(shot.width, shot.height, *shot.rgba);
        std::ofstream(std::string(dump) + "/window.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
    }
    // Replaces the committed reference with this run's picture, then skips: comparing the picture
    // with itself would prove nothing.
    if (std::getenv("QV_UPDATE_TEXT_REFERENCES")) {
        auto png = qt::encode_png(shot.width, shot.height, *shot.rgba);
        ASSERT_TRUE(png);
        std::ofstream(kReference, std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
        GTEST_SKIP() << "reference written";
    }
    int w = 0, h = 0;
    auto ref = gltest::read_png_rgba(kReference, w, h);
    ASSERT_TRUE(ref) << kReference;
    // The sizes must agree first, since compare receives the two pixel buffers without their
    // dimensions.
    ASSERT_EQ(w, shot.width);
    ASSERT_EQ(h, shot.height);
    // Small rasterising differences are tolerated: up to 2 per channel is within, and one part in
    // a thousand may lie outside that.
    const auto d = gltest::compare(*shot.rgba, *ref, 2);
    EXPECT_GE(d.within, 0.999) << "worst channel difference " << d.worst;
}

// Queues a composition or a commit as SDL itself would deliver it. Any type other than
// SDL_TEXTEDITING fills the text input member of the union.
void push_sdl_text(Uint32 type, const char* text) {
    SDL_Event e;
    // Zeroing the whole event also ends the text: strncpy copies at most size minus one bytes, so
    // the last byte stays zero even when a long text is cut.
    std::memset(&e, 0, sizeof e);
    e.type = type;
    if (type == SDL_TEXTEDITING) {
        std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
        e.edit.start = 0;
        e.edit.length = 0;
    } else {
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    }
    // SDL copies the event into its queue, so the local may go out of scope.
    SDL_PushEvent(&e);
}

// The passes form a script: pass 0 asks for focus, pass 1 queues the composition, pass 2 reads it
// and queues the commit, and a later pass puts the commit into the field. Each event is queued
// after the field was shown, so its effect can be seen in the next pass at the earliest.
TEST(TextWindow, ImeCompositionAndCommitArriveThroughSdl) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::string field;
    std::string preedit_seen;
    bool text_input_on = false;
    int pass = 0;
    auto r = gltest::capture(options(), [&](qt::Context&) {
        return std::function<void(qt::Ui&)>([&](qt::Ui& ui) {
            painting(ui.ctx());
            // Made from the same "ime" salt as the field below, so that the focus request reaches
            // that field.
            const qt::Id id = ui.make_id("ime");
            if (pass == 0) ui.ctx().request_focus(id);
            auto out = qt::TextEdit::single_line(field).id_salt("ime").label("Ime").show(ui);
            // Latched over the passes, because focus is requested in pass 0 and need not show in
            // that same pass.
            text_input_on = text_input_on || ui.ctx().wants_keyboard_input();
            if (pass == 1) push_sdl_text(SDL_TEXTEDITING, "にほ");
            if (pass == 2) {
                // Read before the commit is queued, since the commit ends the composition and the
                // preedit text with it.
                preedit_seen = out.state.preedit;
                push_sdl_text(SDL_TEXTINPUT, "日本");
            }
            ++pass;
        });
    });
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_TRUE(text_input_on);
    EXPECT_EQ(preedit_seen, "にほ");
    EXPECT_EQ(field, "日本");
}

} // namespace

}  // namespace text_window_test
