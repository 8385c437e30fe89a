// Every Fill & Sign mark on a real page through the session: each one undo step; saved, qpdf
// shows the annotation library's names and flag, pdftotext the typed text, and pdftoppm ink
// inside each mark's rectangle and none around it.

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_create/picture.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/tools/fill_sign/ops.hpp"

namespace page_marks_test {

namespace {

namespace fs = quorvant_ui::tools::fill_sign;
namespace an = quorvant_annot;
namespace ed = quorvant_engine::edit;
namespace tk = quorvant_testkit;

// Builds marks as edits, applies them to a Session and judges the saved bytes with external
// command-line tools. For the drawing tests, rect_of tells where an edit should draw, page_picture
// renders page one, and Ppm counts dark pixels, so a planned rectangle is compared with real ink.
// The order matters: a page turn goes in before the marks made for it, the session is saved once
// after the last edit, and the tools then read that file from a temporary directory. A test skips
// itself when a tool it names is absent.
quorvant_engine::doc_state::Bytes read_bytes(const std::string& rel) {
    auto text = tk::read_file((tk::corpus_dir() / rel).string());
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Dark pixels of a P6 picture of the page at 72 dpi inside a user-space rectangle (the page
// is 612 × 792, not turned).
struct Ppm {
    // At 72 dpi one pixel is one PDF point, so user-space coordinates serve as pixel positions
    // without scaling. px holds three bytes per pixel, row after row from the top.
    int w = 0, h = 0;
    std::string px;
    // The same on a page turned a quarter clockwise: user x runs down the picture, user y right.
    int dark_in_turned(std::array<double, 4> r, double grow) const {
        // dark_in subtracts from 792 again, which cancels the subtraction here and leaves user x
        // as the row. The rectangle {18, 100, 22, 136} becomes {100, 770, 136, 774}, which with no
        // growth covers rows 18 to 21 and columns 100 to 135.
        return dark_in({r[1], 792 - r[2], r[3], 792 - r[0]}, grow);
    }
    int dark_in(std::array<double, 4> r, double grow) const {
        int n = 0;
        // PDF y grows upward and picture rows grow downward, so the top edge r[3] gives the first
        // row. With no growth {20, 20, 32, 32} covers rows 760 to 771 and columns 20 to 31.
        // Clamping to the picture keeps the index below in bounds when grow reaches past an edge.
        for (int y = std::max(0, static_cast<int>(792 - r[3] - grow)); y < std::min(h, static_cast<int>(792 - r[1] + grow)); ++y)
            for (int x = std::max(0, static_cast<int>(r[0] - grow)); x < std::min(w, static_cast<int>(r[2] + grow)); ++x) {
                const auto* p = reinterpret_cast<const unsigned char*>(px.data()) + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3;
                // The three channels are summed, so a pixel counts as dark when its mean is below
                // 100. Pale antialiased edges are therefore left out.
                n += p[0] + p[1] + p[2] < 300;
            }
        return n;
    }
};

Ppm page_picture(const std::string& pdf, const std::string& out) {
    // The -singlefile switch makes the tool write exactly out + ".ppm" with no page number added,
    // which is the name read back below.
    const auto r = tk::run_tool({"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf, out});
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string t = tk::read_file(out + ".ppm");
    Ppm p;
    std::size_t at = 0;
    auto token = [&] {
        while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at]))) ++at;
        const std::size_t s = at;
        while (at < t.size() && !std::isspace(static_cast<unsigned char>(t[at]))) ++at;
        return t.substr(s, at - s);
    };
    // A P6 header is four tokens: the magic number, width, height and largest channel value. The
    // first and last are read only to move past them.
    token();
    p.w = std::stoi(token());
    p.h = std::stoi(token());
    token();
    // Exactly one whitespace byte separates the header from the pixels. Skipping more, as token()
    // does, could swallow pixel bytes that happen to equal a space or newline and shift the whole
    // picture.
    p.px = t.substr(at + 1);
    return p;
}

std::array<double, 4> rect_of(const ed::Edit& e) {
    // A picture mark arrives as a Batch whose first edit must be the stamp; with another kind
    // there, std::get throws and the test fails.
    if (const auto* b = std::get_if<ed::Batch>(&e.value)) return std::get<ed::AddPictureStamp>(b->edits[0].value).box;
    const auto& a = std::get<ed::AddAnnotation>(e.value).annotation;
    return std::visit(
        [](const auto& s) -> std::array<double, 4> {
            using S = std::decay_t<decltype(s)>;
            // The branch is chosen at compile time for each shape type, so shapes without a rect
            // member still compile.
            if constexpr (requires { s.rect; }) {
                return s.rect;
            } else if constexpr (std::is_same_v<S, an::shape::InkSignature>) {
                // Starts inside out so that the first point replaces all four bounds. The box
                // follows the stroke points alone and takes no account of pen width.
                std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
                for (const auto& st : s.strokes)
                    for (const auto& [x, y] : st) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
                return b;
            } else {
                // A shape with no known extent gives an all-zero rectangle. The blank-page check
                // would pass on it, but the ink check, grown by 1, would look at a single pixel in
                // the bottom left corner.
                return {};
            }
        },
        a.shape);
}

TEST(FillSignPage, EveryMarkOnARealPageIsOneStepAndDrawsInsideItsRectangle) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm", "pdftotext"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    const char* rel = "pdfjs/tracemonkey.pdf";
    quorvant_engine::Session session;
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    std::vector<std::uint8_t> rgba(120 * 40 * 4, 0);
    // Only alpha is set, which makes the picture opaque black and so certain to count as dark in
    // dark_in.
    for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i + 3] = 255;
    const fs::SavedSig picture{
        fs::SavedSig::Image{fs::SignatureImage::from_bytes(quorvant_create::picture::encode_rgba_png(rgba, 120, 40).value()).value()}};
    // Along the page's empty bottom margin and left edge, away from its own text.
    struct Row {
        const char* what;
        std::optional<ed::Edit> edit;
    };
    std::vector<Row> rows;
    // The symbol rectangles do not overlap: this one ends at x = 32 and the next starts at 40.
    // Even grown by one pixel, no symbol can lend its ink to its neighbour.
    rows.push_back({"check", fs::new_mark(0, an::shape::FillSignMark{an::FillSignSymbol::Check, {20, 20, 32, 32}}, {}, "Ann")});
    rows.push_back({"cross", fs::new_mark(0, an::shape::FillSignMark{an::FillSignSymbol::Cross, {40, 20, 52, 32}}, {}, "Ann")});
    rows.push_back({"dot", fs::new_mark(0, an::shape::FillSignMark{an::FillSignSymbol::Dot, {60, 20, 72, 32}}, {}, "Ann")});
    rows.push_back({"line", fs::new_mark(0, an::shape::FillSignMark{an::FillSignSymbol::Line, {80, 24, 116, 28}}, {}, "Ann")});
    rows.push_back({"text", fs::typed(0, {130, 40}, "Filled in", 0, 10, "Ann")});
    rows.push_back({"typed signature", fs::place(0, 0, {220, 30}, fs::SavedSig{fs::SavedSig::Typed{"Ada Lovelace"}}, false, "Ann")});
    rows.push_back({"drawn signature", fs::place(0, 0, {380, 30}, fs::SavedSig{fs::SavedSig::Drawn{{{{0, 0}, {0.3f, 0.2f}, {0.6f, 0}, {0.9f, 0.2f}}}}}, false, "Ann")});
    rows.push_back({"picture initials", fs::place(0, 0, {480, 30}, picture, true, "Ann")});
    tk::TempDir dir;
    tk::write_file(dir.file("bare.pdf"), tk::read_file((tk::corpus_dir() / rel).string()));
    // Rendered before any mark exists, as the baseline for the blankness check in the loop.
    const Ppm bare = page_picture(dir.file("bare.pdf"), dir.file("bare"));
    std::size_t steps = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(row.edit.has_value());
        // Without this check, text already on the page could later pass for a mark's ink.
        EXPECT_EQ(bare.dark_in(rect_of(*row.edit), 0), 0) << "the page is not blank there";
        const auto applied = session.apply(id, *row.edit);
        ASSERT_TRUE(applied) << applied.error().message();
        ++steps;
        // The undo stack must grow by one per row even when the edit is a Batch of several, so
        // after the eighth row it holds eight entries.
        EXPECT_EQ((*session.find(id))->editor->undo.size(), steps);
    }
    const auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string path = dir.file("signed.pdf");
    tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
    const Ppm marked = page_picture(path, dir.file("marked"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const auto r = rect_of(*row.edit);
        // Growing by 1 allows for rounding and antialiasing at the edges: the check mark's {20,
        // 20, 32, 32} is searched in rows 759 to 772 and columns 19 to 32.
        EXPECT_GT(marked.dark_in(r, 1), 0) << "no ink inside " << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    }
    // Nothing drawn outside the marks in the bottom band they share.
    EXPECT_EQ(marked.dark_in({0, 0, 612, 10}, 0), 0);
    // The names are found by plain text search, so the JSON version is pinned: the last entry
    // below depends on the exact quoting and spacing of the output.
    const auto json = tk::run_tool({"qpdf", "--json=1", "--json-key=objects", path});
    ASSERT_EQ(json.exit_code, 0) << json.err;
    for (const char* name : {"/FreeTextTypeWriter", "Checkmark", "/QVCheck", "/QVFillSign", "/QVTypedSignature", "/QVOutline", "/QVCustomInitials",
                             "/QVPicture", "\"/Subtype\": \"/Ink\""}) {
        EXPECT_NE(json.out.find(name), std::string::npos) << name;
    }
    const auto text = tk::run_tool({"pdftotext", "-f", "1", "-l", "1", path, "-"});
    EXPECT_NE(text.out.find("Filled in"), std::string::npos);
    const auto check = tk::run_tool({"qpdf", "--check", path});
    // qpdf exits with a nonzero code for warnings as well as errors, so 0 demands a file it has no
    // complaint about.
    EXPECT_EQ(check.exit_code, 0) << check.out;
}

TEST(FillSignPage, TheDateMarkHoldsTodayInTheConfiguredFormat) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftotext")) GTEST_SKIP() << "pdftotext missing";
    const char* rel = "pdfjs/tracemonkey.pdf";
    quorvant_engine::Session session;
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    ASSERT_TRUE(session.set_date_format("yyyy-mm-dd").has_value());
    const auto today = session.today_text_for_pdf(std::nullopt, std::nullopt);
    ASSERT_TRUE(today.has_value()) << today.error();
    const auto d = session.today();
    // Rebuilds the expected text from the date's numbers, independently of the session's
    // formatter. The padding matters: the seventh of March must give "03-07", not "3-7".
    EXPECT_EQ(*today, fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day));
    const ed::Edit mark = fs::typed(0, {40, 40}, *today, 0, 10, "Ann");
    ASSERT_TRUE(session.apply(id, mark));
    const auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    tk::TempDir dir;
    tk::write_file(dir.file("dated.pdf"), std::string((*saved)->begin(), (*saved)->end()));
    const auto text = tk::run_tool({"pdftotext", "-f", "1", "-l", "1", dir.file("dated.pdf"), "-"});
    EXPECT_NE(text.out.find(*today), std::string::npos);
}

TEST(FillSignPage, MarksOnAPageTurnedByOurOwnRotateEditReadUpright) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"pdftoppm", "pdftotext"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    const char* rel = "pdfjs/tracemonkey.pdf";
    quorvant_engine::Session session;
    const auto id = session.open(rel, {}, read_bytes(rel), {}).value();
    // Turned before the marks are added, so they land on a page that is already rotated, and the
    // 90 passed to typed and place below matches this angle.
    ASSERT_TRUE(session.apply(id, ed::RotatePages{{0}, 90}));
    // Points near the page's left edge (x small), which shows as its top edge once turned.
    std::vector<std::pair<const char*, std::optional<ed::Edit>>> rows;
    // Four points wide and 36 tall in user space, so it shows as a level line on the turned page.
    // new_mark is given no angle, so the rectangle itself has to be turned.
    rows.emplace_back("line", fs::new_mark(0, an::shape::FillSignMark{an::FillSignSymbol::Line, {18, 100, 22, 136}}, {}, "Ann"));
    rows.emplace_back("text", fs::typed(0, {14, 160}, "Turned text", 90, 10, "Ann"));
    rows.emplace_back("typed signature", fs::place(0, 90, {24, 300}, fs::SavedSig{fs::SavedSig::Typed{"Ada"}}, false, "Ann"));
    rows.emplace_back("drawn signature", fs::place(0, 90, {24, 480}, fs::SavedSig{fs::SavedSig::Drawn{{{{0, 0}, {0.5f, 0.2f}, {0.9f, 0}}}}}, false, "Ann"));
    tk::TempDir dir;
    for (const auto& [what, edit] : rows) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(edit.has_value());
        const auto applied = session.apply(id, *edit);
        ASSERT_TRUE(applied) << applied.error().message();
    }
    const auto saved = session.save_bytes(id);
    ASSERT_TRUE(saved) << saved.error().message();
    const std::string path = dir.file("turned.pdf");
    tk::write_file(path, std::string((*saved)->begin(), (*saved)->end()));
    const Ppm marked = page_picture(path, dir.file("turned"));
    // A quarter turn swaps 612 × 792 into 792 × 612. These are fatal because the mapping in
    // dark_in_turned holds only for that shape.
    ASSERT_EQ(marked.w, 792);
    ASSERT_EQ(marked.h, 612);
    for (const auto& [what, edit] : rows) {
        SCOPED_TRACE(what);
        const auto r = rect_of(*edit);
        // For the line this searches rows 17 to 22 and columns 99 to 136.
        EXPECT_GT(marked.dark_in_turned(r, 1), 0) << "no ink inside " << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    }
    // The typed text reads upright on the turned page.
    const auto text = tk::run_tool({"pdftotext", "-f", "1", "-l", "1", path, "-"});
    EXPECT_NE(text.out.find("Turned text"), std::string::npos) << text.out.substr(0, 300);
}

}  // namespace

}  // namespace page_marks_test
