// The composer editing a measurement's text in the real program's window under Xvfb, while an
// Undo brings back a comment before it in the page's list: the typed text goes into the
// measurement, the review-state reply beside it keeps its own, and the saved file says so.

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/comment_identity.hpp"

#include "app_driver.hpp"
#include "x_server.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace composer_undo_window_test {

namespace {

namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
namespace ed = quorvant_engine::edit;
using nlohmann::json;
using quorvant_test::Driver;
using quorvant_testkit::run_tool;
using namespace std::chrono_literals;

// One page with a rectangle, a distance measurement and a review-state reply to the measurement.
std::string review_file() {
    // The entry at position i becomes object i + 1, and the references in the text count on that,
    // so a new object belongs at the end. /Annots lists the rectangle, the measurement and the
    // reply in that order. The line is 200 points long, and 200 * 0.0138889 gives the 2.78 in of
    // its /Contents.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >>",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /NM (square-1) /C [1 0 0] >>",
        "<< /Type /Annot /Subtype /Line /Rect [100 100 300 120] /L [100 110 300 110] /IT "
        "/LineDimension /NM (measure-1) /Contents (2.78 in) /C [0 0 1] /Measure << /Type /Measure "
        "/Subtype /RL /R (1 in = 1 in) /X [<< /U (in) /C 0.0138889 /D 100 >>] /D [<< /U (in) "
        "/C 1 /D 100 >>] /A [<< /U (sq in) /C 1 /D 100 >>] >> >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 0 0] /F 34 /NM (state-1) /IRT 5 0 R /State "
        "(Accepted) /StateModel (Review) /T (Ana) /Contents (Accepted set by Ana) >>",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // Noted before the object is appended, so it points at the object's first byte. The header
        // line is nine bytes long, which puts object 1 at offset 9.
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = out.size();
    // The table also counts the free entry 0, so six objects make "0 7". Each entry has to be
    // exactly 20 bytes long, which is why a space stands before the newline.
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const auto o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1,
                       xref);
    return out;
}

// The file's annotations by /NM as qpdf reads them.
std::map<std::string, json> annotations(const std::string& file) {
    const auto q = run_tool({"qpdf", "--json=2", "--json-key=qpdf", file});
    std::map<std::string, json> out;
    // qpdf also exits with a nonzero code when it only has warnings, so such a file gives an empty
    // map too.
    if (q.exit_code != 0) return out;
    const json doc = json::parse(q.out);
    // Element 1 holds the objects by key. A stream has no "value" member and is passed over as
    // null.
    for (const auto& [key, v] : doc["qpdf"][1].items()) {
        const json& value = v.contains("value") ? v["value"] : json();
        // Two annotations with the same /NM would share one entry, so a size of 3 also shows that
        // the three names differ.
        if (value.is_object() && value.value("/Type", "") == "/Annot") out[value.value("/NM", "")] = value;
    }
    return out;
}

// Gives 0 while there is no document, so the waits simply go on. It counts the whole document,
// which equals the page's list because the file has one page.
std::size_t comments_on_page(quorvant_ui::app::QuorvantApp& app) {
    const auto* doc = app.tab_document(0);
    return doc ? doc->info.annotations.size() : 0;
}

}  // namespace

TEST(ComposerUndoWindow, TheTypedTextGoesIntoTheMeasurementAfterAnUndoMovedIt) {
    quorvant_test::XServer x;
    QV_REQUIRE_X(x);
    QV_REQUIRE_TOOLS("xdotool", "qpdf");
    quorvant_test::WindowHome home;
    const std::string file = home.dir.file("review.pdf");
    {
        // The stream is a temporary that closes at the end of the statement, so the bytes are
        // written before qpdf reads them. Binary mode keeps newlines as they are, and with them
        // the offsets.
        std::ofstream(file, std::ios::binary) << review_file();
    }
    // The offsets are made by hand, so the file is checked first; a later complaint from qpdf then
    // concerns what the program saved.
    ASSERT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const auto before = annotations(file);
    ASSERT_EQ(before.size(), 3u);

    quorvant::Launch launch;
    launch.files = {file};
    auto run = quorvant_test::run_program(x.display(), launch, home.dir.file("settings"), [&](Driver& d) {
        ASSERT_TRUE(d.wait_main([](auto& app) { return comments_on_page(app) == 3; }, 120s)) << d.labels_seen();
        // Delete the rectangle: the measurement is now first in the page's list.
        d.on_main([](auto& app) { EXPECT_TRUE(app.apply_edit(ed::DeleteComment{{0, 0}})); });
        // The composer takes its index from the list, so the shorter list has to be in place
        // first.
        ASSERT_TRUE(d.wait_main([](auto& app) { return comments_on_page(app) == 2; }, 30s));
        // Double-clicking the measurement opens the composer on it.
        d.on_main([](auto& app) {
            const auto& info = app.tab_document(0)->info;
            for (const auto& a : info.annotations) {
                if (a.subtype != "Line") continue;
                // The index is the measurement's place at this moment, 0. After the Undo the
                // rectangle is 0 again and the measurement 1, so the index alone would then name
                // the wrong comment; the identity is kept beside it. The text starts empty, so
                // what is typed is the whole new content.
                app.docs[*app.active].composer =
                    cv::Composer{.kind = cv::Composer::Kind::EditComment, .text = "", .page = 0,
                                 .point = {100, 120}, .comment = a.index,
                                 .identity = cv::CommentIdentity::of(a)};
            }
        });
        // The composer has to be open before the Undo, or the list would not shift under it.
        auto field = d.wait_label(qt::Role::TextField, [](const std::string& l) { return !l.empty(); }, 30s);
        ASSERT_TRUE(field) << d.labels_seen();
        // Edit › Undo brings the rectangle back before it.
        d.on_main([](auto& app) { app.undo(); });
        // Typing starts only once the rectangle is back, so the text is committed against the
        // shifted list.
        ASSERT_TRUE(d.wait_main([](auto& app) { return comments_on_page(app) == 3; }, 30s));
        d.settle(4);
        // The keys go to whatever has the focus, so this also needs the field to keep it through
        // the Undo.
        d.xdotool({"type", "--delay", "30", "measured"});
        d.settle(4);
        d.xdotool({"key", "ctrl+Return"});
        ASSERT_TRUE(d.wait_main(
            [](auto& app) {
                for (const auto& a : app.tab_document(0)->info.annotations) {
                    // Contents are optional, and an annotation without any never equals the typed
                    // text.
                    if (a.subtype == "Line" && a.contents == std::optional<std::string>("measured")) return true;
                }
                return false;
            },
            60s))
            << d.labels_seen();
        d.xdotool({"key", "ctrl+s"});
        // The file is read again after the run, so the save must be complete before the lambda
        // ends.
        ASSERT_TRUE(d.wait_main([](auto& app) { return !app.has_unsaved_work(*app.active); }, 60s));
    });
    ASSERT_TRUE(run.started);
    EXPECT_TRUE(run.error.empty()) << run.error;

    EXPECT_EQ(run_tool({"qpdf", "--check", file}).exit_code, 0);
    const auto after = annotations(file);
    ASSERT_EQ(after.count("u:measure-1"), 1u) << "names as qpdf writes them";
    EXPECT_EQ(after.at("u:measure-1").value("/Contents", ""), "u:measured");
    ASSERT_EQ(after.count("u:state-1"), 1u);
    // The reply stands next to the measurement in the list, so text that landed one place too far
    // would show here.
    EXPECT_EQ(after.at("u:state-1").value("/Contents", ""), "u:Accepted set by Ana");
    EXPECT_EQ(after.at("u:state-1").value("/State", ""), "u:Accepted");
    // The deletion was undone before saving, so the rectangle must be in the file as well.
    EXPECT_EQ(after.count("u:square-1"), 1u);
}

}  // namespace composer_undo_window_test
