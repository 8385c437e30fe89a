// Comment outlines on turned pages against the rasteriser of a peer tool: for every selectable
// comment, the pixels that differ between the page drawn with that comment alone and with none
// lie inside the hover outline and the selection frame (within one pixel), at view rotations 0
// and 90. mutool removes the other comments (its script runner) and draws the pages.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/canvas/overlay_state.hpp"
#include "quorvant_ui/tools/comments/state.hpp"

namespace placement_test {

namespace {

namespace ins = quorvant_render::inspect;
namespace st = quorvant_ui::tools::comments::state;
namespace tk = quorvant_toolkit;
namespace fs = std::filesystem;
using quorvant_testkit::run_tool;

// Writes, for one page, a copy keeping only annotation k of the page for each index k given
// (k = -1: none), named <out>-<k>.pdf: the file is read once for all of the page's copies.
constexpr const char* kKeepScript = R"(var doc = new PDFDocument(scriptArgs[0]);
var page = doc.findPage(parseInt(scriptArgs[2]));
var annots = page.get("Annots");
for (var i = 3; i < scriptArgs.length; ++i) {
  var keep = parseInt(scriptArgs[i]);
  var arr = doc.newArray();
  if (keep >= 0) arr.push(annots.get(keep));
  page.put("Annots", arr);
  doc.save(scriptArgs[1] + "-" + scriptArgs[i] + ".pdf", "");
}
)";

// Pixels row by row from the top, three bytes each: pixel (x, y) starts at (y * w + x) * 3.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
};

// The file's bytes in one read (a byte-wise stream read costs more than the drawing here).
std::string read_whole(const std::string& path) {
    // Opened at its end, so that tellg gives the size for the buffer; the read then needs the seek
    // back to 0. A file that can't be opened gives an empty string, which read_ppm turns into
    // nullopt at its "P6" check.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Reads a binary PPM: the header as blank-separated words, then the pixels as they stand.
std::optional<Image> read_ppm(const std::string& path) {
    const std::string bytes = read_whole(path);
    std::size_t pos = 0;
    // Skips white space, then takes everything up to the next white space. At the end of the data
    // it returns an empty string.
    auto token = [&]() {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        const std::size_t b = pos;
        while (pos < bytes.size() && !std::isspace(static_cast<unsigned char>(bytes[pos]))) ++pos;
        return bytes.substr(b, pos - b);
    };
    if (token() != "P6") return std::nullopt;
    Image im;
    im.w = std::stoi(token());
    im.h = std::stoi(token());
    token();  // max value
    // Exactly one white-space byte separates the header from the pixels. Skipping more would eat
    // pixels whose value happens to be a blank's. With "P6\n612 792\n255\n" the last token ends at
    // 14 and the pixels start at 15.
    ++pos;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // pos may be one past the end when the file stops right after the header, so it is held to the
    // size before the pointer is formed.
    im.rgb.assign(data + std::min(pos, bytes.size()), data + bytes.size());
    // A file cut short is refused here, which lets diff_box index the pixels without checks of its
    // own.
    if (im.rgb.size() < static_cast<std::size_t>(im.w) * static_cast<std::size_t>(im.h) * 3)
        return std::nullopt;
    return im;
}

// Draws one page at 72 dpi, where a pixel is a point, so pixel positions compare directly with
// screen rectangles at scale 1. page counts from 0 and mutool draw from 1. The file at out is
// overwritten by each call with the same name.
std::optional<Image> draw(const std::string& pdf, std::uint64_t page, int rotation,
                          const std::string& out) {
    const auto r = run_tool({"mutool", "draw", "-q", "-c", "rgb", "-r", "72", "-R",
                             std::to_string(rotation), "-o", out, pdf, std::to_string(page + 1)});
    if (r.exit_code != 0) return std::nullopt;
    return read_ppm(out);
}

// The bounding box (min x, min y, max x + 1, max y + 1) of the pixels that differ.
std::optional<tk::Rect> diff_box(const Image& a, const Image& b) {
    if (a.w != b.w || a.h != b.h) return std::nullopt;
    // The box starts inside out, so the first differing pixel sets all four sides. x1 still at -1
    // after the loops means that no pixel differed.
    int x0 = a.w, y0 = a.h, x1 = -1, y1 = -1;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(a.w) + static_cast<std::size_t>(x)) * 3;
            if (a.rgb[i] != b.rgb[i] || a.rgb[i + 1] != b.rgb[i + 1] || a.rgb[i + 2] != b.rgb[i + 2]) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        }
    if (x1 < 0) return std::nullopt;
    // The far edges are exclusive: a single differing pixel at (10, 20) gives the box from (10,
    // 20) to (11, 21).
    return tk::Rect{{static_cast<float>(x0), static_cast<float>(y0)},
                    {static_cast<float>(x1 + 1), static_cast<float>(y1 + 1)}};
}

// Each side may fall short by one pixel, for antialiased edges and rounding: an outer left edge at
// 10 accepts ink from 9 but not from 8.
bool encloses(const tk::Rect& outer, const tk::Rect& inner) {
    return outer.min.x <= inner.min.x + 1 && outer.min.y <= inner.min.y + 1 &&
           outer.max.x >= inner.max.x - 1 && outer.max.y >= inner.max.y - 1;
}

// The box around all rectangles, two pixels larger on each side, the margin the overlay tests also
// expect of the hover outline and the selection frame. rects must not be empty, since the first
// one starts the union.
tk::Rect grown_union(const std::vector<tk::Rect>& rects) {
    tk::Rect u = rects.front();
    for (const auto& r : rects) {
        u.min = {std::min(u.min.x, r.min.x), std::min(u.min.y, r.min.y)};
        u.max = {std::max(u.max.x, r.max.x), std::max(u.max.y, r.max.y)};
    }
    return {{u.min.x - 2, u.min.y - 2}, {u.max.x + 2, u.max.y + 2}};
}

TEST(CommentPlacement, OutlinesEncloseWhatTheCommentDrawsOnTurnedPages) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    if (!quorvant_testkit::tool_exists("mutool")) GTEST_SKIP() << "mutool missing";
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("qv-placement-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string script = (dir / "keep.js").string();
    quorvant_testkit::write_file(script, kKeepScript);
    int compared = 0;
    for (const std::string rel : {"qpdf/overlay-copy-annotations.pdf", "pdfjs/rotated_ink.pdf"}) {
        const std::string src = (quorvant_testkit::corpus_dir() / rel).string();
        const std::string bytes = quorvant_testkit::read_file(src);
        auto shared = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        const auto info = ins::core::inspect(shared, std::nullopt);
        ASSERT_TRUE(info) << rel;
        // Replies, state entries and popups are left out, both when the copies are written and
        // when they are compared. The two loops must use the same test, or a copy or its page's
        // empty drawing would not be there.
        auto selectable = [](const ins::Annotation& a) {
            return !(a.in_reply_to || a.state || a.subtype == "Popup");
        };
        // Per page: the copies keeping one comment each and the copy keeping none, written in
        // one run; the page without comments is drawn once per rotation.
        std::map<std::uint64_t, std::vector<std::string>> keep;
        for (const ins::Annotation& a : info->annotations)
            if (selectable(a)) keep[a.page].push_back(std::to_string(a.index));
        const std::string stem = (dir / "keep").string();
        // Must build the same names as the script, which joins its second argument, "-" and the
        // index. Page 0 without comments is "keep-p0--1.pdf". The second source file reuses these
        // names, after the first one's comparisons are done.
        auto copy_of = [&](std::uint64_t page, const std::string& k) {
            return stem + "-p" + std::to_string(page) + "-" + k + ".pdf";
        };
        std::map<std::pair<std::uint64_t, int>, Image> without_comments;
        for (auto& [page, indices] : keep) {
            // Here the page goes in counting from 0, as findPage takes it, unlike in draw. The
            // "-1" asks for the copy without comments.
            std::vector<std::string> argv{"mutool", "run", script, src,
                                          stem + "-p" + std::to_string(page),
                                          std::to_string(page), "-1"};
            argv.insert(argv.end(), indices.begin(), indices.end());
            ASSERT_EQ(run_tool(argv).exit_code, 0) << rel;
            for (const int rotation : {0, 90}) {
                auto none = draw(copy_of(page, "-1"), page, rotation, (dir / "none.ppm").string());
                ASSERT_TRUE(none) << rel;
                // The pixels are kept in memory, because the next drawing overwrites none.ppm.
                without_comments[{page, rotation}] = std::move(*none);
            }
        }
        for (const ins::Annotation& a : info->annotations) {
            if (!selectable(a)) continue;
            const std::string one = copy_of(a.page, std::to_string(a.index));
            for (const int rotation : {0, 90}) {
                const auto with = draw(one, a.page, rotation, (dir / "one.ppm").string());
                // at() finds an entry for every selectable comment, since its page was put in keep
                // above and drawn at both rotations.
                const Image* without = &without_comments.at({a.page, rotation});
                ASSERT_TRUE(with) << rel;
                const auto box = diff_box(*with, *without);
                if (!box) continue;  // the comment draws nothing
                st::PageCx cx;
                cx.info = &*info;
                cx.page = a.page;
                const auto& page = info->pages[a.page];
                // At 90 degrees the screen rectangle swaps its sides while view_size keeps the
                // page's own: a 612 × 792 page lies on a 792 × 612 screen, the size mutool draws
                // it at.
                const bool side = rotation == 90;
                const float w = side ? page.size.second : page.size.first;
                const float h = side ? page.size.first : page.size.second;
                cx.xf.screen = {{0, 0}, {w, h}};
                cx.xf.view_size = {page.size.first, page.size.second};
                cx.xf.rotation = static_cast<std::uint16_t>(rotation);
                cx.xf.page_index = a.page;
                const auto rects = cx.screen_rects(a);
                ASSERT_FALSE(rects.empty());
                const std::string what = rel + " page " + std::to_string(a.page + 1) + " #" +
                                         std::to_string(a.index) + " " + a.subtype + " at " +
                                         std::to_string(rotation);
                // The hover outline is judged by the box around all its rectangles, so ink between
                // two quadrilaterals counts as enclosed. With the margin of 2 and the tolerance of
                // 1, ink may reach 3 pixels past the rectangles.
                EXPECT_TRUE(encloses(grown_union(rects), *box)) << what;
                const tk::Rect frame =
                    cx.adjusted_rect(a, quorvant_ui::canvas::CommentGrab{}, std::nullopt, false, nullptr);
                // A text markup with quadrilaterals is framed one by one along them, so its screen
                // rectangles stand for the frame; other comments have the single rectangle from
                // adjusted_rect.
                const bool markup = st::is_text_markup(a) && !a.quad_points.empty();
                EXPECT_TRUE(encloses(markup ? grown_union(rects) : grown_union({frame}), *box)) << what;
                ++compared;
            }
        }
    }
    fs::remove_all(dir);
    // Comments that draw nothing are passed over, so this makes sure that enough real comparisons
    // were made. Each comment counts once per rotation.
    EXPECT_GT(compared, 4);
}

}  // namespace

}  // namespace placement_test
