// The comment composer in the real program's window under Xvfb: a sticky note's composer opens
// 12 points right of its point (screenshot), typed text and Ctrl+Enter post it, a text box is
// typed the same way, and the saved file holds both comments as qpdf reads them.

#include "quorvant_engine/document.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/comments/geometry.hpp"

#include "app_driver.hpp"
#include "env_var.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace composer_window_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
using nlohmann::json;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// The file's annotations of one subtype as qpdf reads them.
std::vector<json> annotations(const std::string& file, std::string_view subtype) {
    const auto q = run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
    std::vector<json> out;
    if (q.exit_code != 0) return out;
    const json doc = json::parse(q.out);
    for (const auto& [key, v] : doc["qpdf"][1].items()) {
        const json& value = v.contains("value") ? v["value"] : json();
        if (value.is_object() && value.value("/Type", "") == "/Annot" &&
            value.value("/Subtype", "") == subtype)
            out.push_back(value);
    }
    return out;
}

// The first page drawn by mutool at 72 dpi: width, height and RGB rows from the top.
struct Picture {
    int width = 0, height = 0;
    std::string rgb;
};
Picture draw_first_page(const std::string& file, const std::string& out) {
    Picture p;
    if (run_tool({"mutool", "draw", "-q", "-r", "72", "-c", "rgb", "-F", "pnm", "-o", out, file, "1"}).exit_code != 0)
        return p;
    const std::string bytes = quorvant_testkit::read_file(out);
    // "P6", width, height, 255, one white-space byte, then the samples.
    std::size_t at = 0;
    std::vector<int> header;
    while (header.size() < 4 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        const std::size_t start = at;
        while (at < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
        const std::string token = bytes.substr(start, at - start);
        header.push_back(token == "P6" ? 6 : std::atoi(token.c_str()));
    }
    if (header.size() < 4 || header[0] != 6) return p;
    p.width = header[1];
    p.height = header[2];
    p.rgb = bytes.substr(at + 1);
    return p;
}
// How many pixels inside the user-space rectangle (an unturned page whose box starts at 0)
// differ between two drawings of the page.
int changed_inside(const Picture& a, const Picture& b, const json& rect) {
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return -1;
    const int x0 = static_cast<int>(std::floor(rect[0].get<double>()));
    const int x1 = static_cast<int>(std::ceil(rect[2].get<double>()));
    const int y0 = a.height - static_cast<int>(std::ceil(rect[3].get<double>()));
    const int y1 = a.height - static_cast<int>(std::floor(rect[1].get<double>()));
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(a.height, y1); ++y)
        for (int x = std::max(0, x0); x < std::min(a.width, x1); ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.width) +
                                   static_cast<std::size_t>(x)) * 3;
            n += a.rgb.compare(i, 3, b.rgb, i, 3) != 0;
        }
    return n;
}

std::size_t comments_in_app(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.active ? app.tab_document(*app.active) : nullptr;
    return doc ? doc->info.annotations.size() : 0;
}

}  // namespace

TEST(ComposerWindow, TypedNoteAndTextBoxArePostedAndSaved) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf", "mutool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("review.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey_with_annotations.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(annotations(file, "/Text").size(), 0u);
    const Picture before_drawing = draw_first_page(file, dir.file("before.pnm"));
    ASSERT_GT(before_drawing.width, 0);

    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "composer");
    const std::array<double, 2> note_at{100, 700}, box_at{300, 650};
    auto run = quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
        std::size_t before = 0;
        std::optional<qt::Vec2> anchor;
        // What a sticky-note click hands over: the composer at the note's point.
        d.on_main([&](auto& app) {
            before = comments_in_app(app);
            anchor = quorvant_test::page_to_window(app, 0, note_at[0], 792 - note_at[1]);
            app.docs[*app.active].composer =
                cv::Composer{.kind = cv::Composer::Kind::StickyNote, .page = 0, .point = note_at};
        });
        ASSERT_TRUE(anchor);
        auto field = d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Add a comment"; }, 30s);
        ASSERT_TRUE(field) << d.labels_seen();
        auto card = d.wait_label(qt::Role::Group, [](const std::string& l) { return l == "Sticky note"; }, 5s);
        ASSERT_TRUE(card);
        EXPECT_NEAR(card->bounds.min.x, anchor->x + 12, 1.5);
        EXPECT_NEAR(card->bounds.min.y, anchor->y, 1.5);
        d.settle(4);
        d.screenshot(shots + "/composer-open.png");

        d.xdotool({"type", "--delay", "30", "Looks good"});
        d.settle(4);
        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(d.wait_main([&](auto& app) { return comments_in_app(app) == before + 1; }, 60s))
            << d.labels_seen();
        EXPECT_TRUE(d.wait_main([](auto& app) { return !app.docs[*app.active].composer; }, 5s));

        // xdotool cannot type "Ä" into the window under Xvfb (no key of the server's map makes
        // it), so the composer opens holding it and the rest is typed after it.
        d.on_main([&](auto& app) {
            app.docs[*app.active].composer = cv::Composer{
                .kind = cv::Composer::Kind::TextBox, .text = "\u00c4", .page = 0, .point = box_at};
        });
        ASSERT_TRUE(d.wait_label(qt::Role::TextField, [](const std::string& l) { return l == "Type text"; }, 30s));
        d.settle(4);
        d.xdotool({"key", "End"});
        d.settle(2);
        d.xdotool({"type", "--delay", "30", "ndern"});
        d.settle(4);
        d.screenshot(shots + "/composer-typed.png");
        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(d.wait_main([&](auto& app) { return comments_in_app(app) == before + 2; }, 60s));
        // The page's new picture shows both comments.
        d.settle(30);
        d.screenshot(shots + "/posted.png");

        d.xdotool({"key", "ctrl+s"});
        EXPECT_TRUE(d.wait_label_ever([](const std::string& l) { return l == "Saved review.pdf"; }, 90s))
            << d.labels_seen();
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 60s));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    EXPECT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const auto notes = annotations(file, "/Text");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].value("/Contents", ""), "u:Looks good");
    EXPECT_EQ(notes[0].value("/Name", ""), "/Comment");
    EXPECT_TRUE(notes[0].contains("/T") && notes[0].contains("/M")) << notes[0];
    std::optional<json> box;
    for (const json& a : annotations(file, "/FreeText"))
        if (a.value("/Contents", "") == "u:\u00c4ndern") box = a;
    ASSERT_TRUE(box) << "no text box with the typed text";
    const auto want = quorvant_ui::tools::comments::geometry::text_box_rect(box_at, "\u00c4ndern", 0, 12);
    const json rect = (*box)["/Rect"];
    ASSERT_TRUE(rect.is_array() && rect.size() == 4) << rect;
    const double lo_x = std::min(want[0], want[2]), lo_y = std::min(want[1], want[3]);
    const double hi_x = std::max(want[0], want[2]), hi_y = std::max(want[1], want[3]);
    EXPECT_NEAR(rect[0].get<double>(), lo_x, 0.01) << rect;
    EXPECT_NEAR(rect[1].get<double>(), lo_y, 0.01) << rect;
    EXPECT_NEAR(rect[2].get<double>(), hi_x, 0.01) << rect;
    EXPECT_NEAR(rect[3].get<double>(), hi_y, 0.01) << rect;

    // Both comments have an appearance another renderer draws inside their rectangles.
    const Picture after_drawing = draw_first_page(file, dir.file("after.pnm"));
    EXPECT_GT(changed_inside(before_drawing, after_drawing, notes[0]["/Rect"]), 20);
    EXPECT_GT(changed_inside(before_drawing, after_drawing, rect), 20);
}

// Dark pixels of the screenshot inside the rectangle (window points; the test window is drawn
// at one pixel a point).
static int ink_inside(const qt::Screenshot& shot, float x0, float y0, float x1, float y1) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(y0)); y < std::min(shot.height, static_cast<int>(y1));
         ++y) {
        for (int x = std::max(0, static_cast<int>(x0));
             x < std::min(shot.width, static_cast<int>(x1)); ++x) {
            const auto* p = shot.rgba->data() + (static_cast<std::size_t>(y) * shot.width + x) * 4;
            if (p[0] + p[1] + p[2] < 3 * 110) ++n;
        }
    }
    return n;
}

// Typed past the field's width and rows, the text wraps: its first letters stay at the field's
// left edge, nothing typed is lost, and the row with the caret is the one shown at the bottom.
TEST(ComposerWindow, ALongLineWrapsInTheFieldAndTheCaretStaysInView) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("review.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "composer");
    const std::string first =
        "xyz second thoughts on the loop header trace and what it means for nesting";
    const std::string more =
        " https://example.com/a/very/long/address/that/does/not/break/anywhere/at/all"
        " and more words after it to fill a fifth and sixth row of the field";
    auto run =
        quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
            ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
            d.on_main([&](auto& app) {
                app.docs[*app.active].composer = cv::Composer{
                    .kind = cv::Composer::Kind::TextBox, .page = 0, .point = {300, 650}};
            });
            const auto is_field = [](const std::string& l) { return l == "Type text"; };
            auto field = d.wait_label(qt::Role::TextField, is_field, 30s);
            ASSERT_TRUE(field) << d.labels_seen();
            d.settle(4);
            for (const std::string& typed : {first, first + more}) {
                d.xdotool({"type", "--delay", "15", typed == first ? first : more});
                const auto done = d.wait_node(
                    [&](const std::vector<qt::AccessNode>& nodes) -> const qt::AccessNode* {
                        for (const auto& n : nodes)
                            if (n.role == qt::Role::TextField && is_field(n.label) &&
                                n.value_text == typed)
                                return &n;
                        return nullptr;
                    },
                    30s);
                ASSERT_TRUE(done) << "the field lost typed characters";
                d.settle(6);
                const auto shot = d.screenshot(
                    shots + (typed == first ? "/composer-long-line.png" : "/composer-longer.png"));
                ASSERT_TRUE(shot && shot->rgba);
                const qt::Rect b = done->bounds;
                // The first row's first letters at the left edge ("xyz", or "https" once the text
                // has moved up a row or more) ...
                EXPECT_GT(ink_inside(*shot, b.min.x + 2, b.min.y + 2, b.min.x + 14, b.min.y + 20),
                          4);
                // ... and text down to the last row: the caret's row is shown.
                if (typed != first) {
                    EXPECT_GT(
                        ink_inside(*shot, b.min.x + 2, b.max.y - 20, b.max.x - 2, b.max.y - 2), 20);
                }
            }
        });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
}

// A text box in scripts WinAnsi lacks, posted from the composer and saved: the page shows the
// typed letters (screenshot), and MuPDF reads them back from the saved file.
TEST(ComposerWindow, ATextBoxInOtherScriptsIsDrawnAsTyped) {
    QV_REQUIRE_CORPUS();
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "mutool");
    quorvant_test::WindowHome home;
    const quorvant_testkit::TempDir& dir = home.dir;
    const std::string file = dir.file("review.pdf");
    fs::copy_file(quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf", file);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    quorvant::Launch launch;
    launch.files = {file};
    const std::string shots = quorvant_test::screenshot_dir(dir.file("shots"), "composer");
    const std::string typed =
        "\u041f\u0440\u0438\u0432\u0435\u0442 \u4f60\u597d \u0393\u03b5\u03b9\u03ac";
    auto run =
        quorvant_test::run_program(x.display(), launch, dir.file("settings"), [&](Driver& d) {
            ASSERT_TRUE(d.page_with_text_focused(0, 120s)) << "the page never showed";
            std::size_t before = 0;
            // xdotool cannot type these under Xvfb: the composer opens holding them.
            d.on_main([&](auto& app) {
                before = comments_in_app(app);
                app.docs[*app.active].composer = cv::Composer{.kind = cv::Composer::Kind::TextBox,
                                                              .text = typed,
                                                              .page = 0,
                                                              .point = {300, 760}};
            });
            ASSERT_TRUE(d.wait_label(
                qt::Role::TextField, [](const std::string& l) { return l == "Type text"; }, 30s));
            d.settle(4);
            d.xdotool({"key", "ctrl+Return"});
            ASSERT_TRUE(
                d.wait_main([&](auto& app) { return comments_in_app(app) == before + 1; }, 60s));
            d.settle(30);
            d.screenshot(shots + "/other-scripts-posted.png");
            d.xdotool({"key", "ctrl+s"});
            ASSERT_TRUE(
                d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 90s));
        });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;
    const auto text = run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", file, "1"});
    EXPECT_NE(text.out.find(typed), std::string::npos) << text.out.substr(0, 400);
    const auto boxes = annotations(file, "/FreeText");
    ASSERT_EQ(boxes.size(), 1u);
}

}  // namespace composer_window_test
