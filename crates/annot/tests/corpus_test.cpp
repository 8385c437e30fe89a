// Real files: the lookup against qpdf's reading of them, appearances we draw rendered by two
// peer rasterisers, and a stamp isolated on its page.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/draw.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_testkit/tool.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

namespace corpus_test {

namespace {

using namespace annot_test;
namespace lookup = quorvant_annot::lookup;
namespace ap = quorvant_annot::appearance;
namespace draw = quorvant_annot::draw;
namespace tk = quorvant_testkit;

// The pages and what their /Annots lead to: the objects the lookup is checked against.
nlohmann::json qpdf_json(const std::string& path) {
    // The test support runs the tool and hands back its exit code, output and error text. Output
    // that is not JSON makes the parse throw, which gtest reports as a failure of the calling
    // test. The exit code is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    const auto r = qpdf_page_objects(path);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

std::string ref_text(ObjRef r) {
    // The text has to match qpdf's spelling of a reference exactly, because the tests compare it
    // with qpdf's strings and also build the "obj:" keys from it.
    return r.to_string();
}

TEST(Corpus, LookupAgreesWithQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("python3")) GTEST_SKIP() << "qpdf or python3 missing";
    for (const char* rel : {"qpdf/overlay-copy-annotations.pdf", "qpdf/annotations-rotated-180.pdf",
                            "qpdf/comment-annotation-direct.pdf", "pdfjs/quadpoints.pdf",
                            "perf/pdf-spec-1-100.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        const Doc doc = open_corpus(rel);
        const auto json = qpdf_json(path);
        // The second element of "qpdf" maps keys such as "obj:12 0 R" to the objects. The "pages"
        // array gives the same reference text without the "obj:" prefix, hence the prefix added at
        // each access.
        const auto& objects = json["qpdf"][1];
        auto pages = lookup::page_refs(doc);
        ASSERT_TRUE(pages.has_value());
        ASSERT_EQ(pages->size(), json["pages"].size());
        // Summed over the pages of one file, so that a file where both sides find nothing cannot
        // pass as agreement.
        std::size_t annotations = 0;
        for (std::size_t p = 0; p < pages->size(); ++p) {
            const std::string object = json["pages"][p]["object"];
            // This stops the test instead of carrying on, because the annotation lists compared
            // below only mean something when both sides talk about the same page.
            ASSERT_EQ(ref_text((*pages)[p]), object) << "page " << p;
            const auto& page = objects["obj:" + object]["value"];
            // Stays an empty array when the page has no /Annots, so the lookup must then return an
            // empty list too.
            nlohmann::json expected = nlohmann::json::array();
            if (page.contains("/Annots")) {
                expected = page["/Annots"];
                // A string here is a reference to an array held as an object of its own, so its
                // value is fetched from the object map. An array written directly in the page is
                // used as it is.
                if (expected.is_string())
                    expected = objects["obj:" + expected.get<std::string>()]["value"];
            }
            const auto ours = lookup::annots(doc, (*pages)[p]);
            ASSERT_EQ(ours.size(), expected.size()) << "page " << p;
            for (std::size_t i = 0; i < ours.size(); ++i) {
                // qpdf prints an indirect entry as a reference string and a direct one as an
                // object. The lookup has to keep that distinction: the same reference in the first
                // case, a dictionary in the second.
                if (expected[i].is_string()) {
                    ASSERT_TRUE(ours[i].as_ref().has_value()) << p << " " << i;
                    EXPECT_EQ(ref_text(*ours[i].as_ref()), expected[i].get<std::string>());
                } else {
                    EXPECT_TRUE(expected[i].is_object());
                    EXPECT_NE(ours[i].as_dict(), nullptr) << p << " " << i;
                }
            }
            annotations += ours.size();
        }
        EXPECT_GT(annotations, 0u);
    }
}

// A file whose /Annots holds a dictionary directly: its first annotation moved into the array.
TEST(Corpus, AnAddressedDirectAnnotationSavesAsAReference) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf") || !tk::tool_exists("python3")) GTEST_SKIP() << "qpdf or python3 missing";
    Doc original = open_corpus("qpdf/comment-annotation-direct.pdf");
    const ObjRef page = lookup::page_refs(original).value()[0];
    auto entries = lookup::annots(original, page);
    ASSERT_FALSE(entries.empty());
    // The reference is remembered to compare with later, and the dereference needs the first entry
    // to be indirect at this point.
    const ObjRef first = *entries[0].as_ref();
    // Puts the dictionary itself where the reference stood. The other entries stay as they were,
    // so the length of the list can be compared at the end.
    entries[0] = Object(lookup::annot_dict(original, first));
    ASSERT_TRUE(lookup::set_annots(original, page, entries));
    auto with_direct = quorvant_cos::writer::write_incremental(original, {});
    ASSERT_TRUE(with_direct.has_value());

    // Reopened from the saved bytes, so the direct dictionary is met as something read from a file
    // and not as an edit still held in memory.
    Doc doc = open_bytes(std::string(with_direct->begin(), with_direct->end()));
    ASSERT_NE(lookup::annots(doc, page)[0].as_dict(), nullptr);
    // Asking for the address of a direct annotation gives it an object number of its own. The
    // number differs from that of the object it was copied from, and the save below must write the
    // array entry as a reference to it.
    const auto [found_page, annot] = lookup::annot_ref(doc, 0, 0).value();
    EXPECT_EQ(found_page, page);
    EXPECT_NE(annot, first);

    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    tk::TempDir dir;
    const std::string path = dir.file("saved.pdf");
    tk::write_file(path, std::string(bytes->begin(), bytes->end()));
    const auto check = tk::run_tool({"qpdf", "--check", path});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto json = qpdf_json(path);
    auto list = json["qpdf"][1]["obj:" + ref_text(page)]["value"]["/Annots"];
    // As in the lookup test, /Annots may be written in the page or as a separate object; both
    // forms end up as the array here.
    if (list.is_string()) list = json["qpdf"][1]["obj:" + list.get<std::string>()]["value"];
    ASSERT_EQ(list.size(), entries.size());
    EXPECT_EQ(list[0], ref_text(annot));
    EXPECT_EQ(json["qpdf"][1]["obj:" + ref_text(annot)]["value"].value("/Subtype", ""), "/Text");
}

// Pixels lie row by row from the top, three bytes each and without padding between rows. With a
// width of 100, the pixel at x 5, y 2 starts at byte (2 * 100 + 5) * 3 = 615. Nothing checks the
// coordinates, so callers must stay inside the picture.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* at(int x, int y) const {
        return rgb.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x)) *
                                3;
    }
};

// A binary PPM as both rasterisers write it.
Picture read_ppm(const std::string& path) {
    const std::string bytes = tk::read_file(path);
    Picture p;
    // Starts after the two-byte magic number. The loop then reads width, height and the maximum
    // sample value, so a header of "P6", "1224 1584" and "255" gives fields 1224, 1584 and 255.
    std::size_t pos = 2;
    int fields[3] = {0, 0, 0};
    for (int& f : fields) {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
            f = f * 10 + (bytes[pos++] - '0');
    }
    // Exactly one whitespace byte separates the header from the pixels. Skipping all whitespace
    // here would swallow leading samples whose value happens to be that of a space or a newline.
    ++pos;
    p.width = fields[0];
    p.height = fields[1];
    p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    // A truncated file, or a header read wrongly, shows up here as a size mismatch before the
    // pixels are compared.
    EXPECT_EQ(p.rgb.size(),
              static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    return p;
}

// Draws the first page at 144 dpi, two pixels to the page unit, cut to the crop box. With
// -singlefile the tool adds ".ppm" to the name it is given and no page number, which is why the
// result is read from out plus ".ppm".
Picture pdftoppm(const std::string& pdf, const std::string& out) {
    const auto r =
        tk::run_tool({"pdftoppm", "-r", "144", "-cropbox", "-f", "1", "-l", "1", "-singlefile", pdf, out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_ppm(out + ".ppm");
}

// The counterpart of pdftoppm at the same resolution. This tool takes the complete output name, so
// the extension is added here, and the page number comes last on the command line.
Picture mutool(const std::string& pdf, const std::string& out) {
    const auto r =
        tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-o", out + ".ppm", pdf, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_ppm(out + ".ppm");
}

// True as soon as one channel is further apart than the given levels; a difference equal to the
// limit still counts as the same. The samples are widened to int so that the subtraction can go
// below zero.
bool differs(const Picture& a, const Picture& b, int x, int y, int levels) {
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int{a.at(x, y)[k]} - int{b.at(x, y)[k]}) > levels) return true;
    }
    return false;
}

// The share of pixels that differ by more than 16 levels on some channel.
double share_differing(const Picture& a, const Picture& b) {
    // The loops take their limits from a and read b at the same coordinates, so both pictures must
    // have the same size. In a picture of 1224 by 1584 pixels a share of 0.02 is about 38,776
    // pixels.
    std::size_t count = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            count += differs(a, b, x, y, 16);
    return static_cast<double>(count) / (static_cast<double>(a.width) * a.height);
}

// Every annotation of the listed subtypes on the first page gets the appearance we draw in place
// of its own. The rectangles of the redrawn annotations, in page space.
std::vector<ap::Box> redraw(Doc& doc, const std::set<std::string>& subtypes) {
    std::vector<ap::Box> rects;
    const auto entries = lookup::annots(doc, lookup::page_refs(doc).value()[0]);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Addressing the annotation by position yields an object number, which the doc.set call at
        // the end of the loop needs in order to replace it. The dictionary taken next is a
        // separate value, so the document keeps the old one until that call.
        const auto [page, annot] = lookup::annot_ref(doc, 0, i).value();
        Dict dict = lookup::annot_dict(doc, annot);
        const auto subtype = dict.name("Subtype");
        if (!subtype || !subtypes.contains(std::string(*subtype))) continue;
        // The appearance is built from the remaining keys alone, with nothing of the file's own
        // drawing in the input.
        dict.remove("AP");
        auto stream = ap::build(dict);
        EXPECT_TRUE(stream.has_value()) << *subtype;
        // The failure is already recorded above. Going on to the next annotation leaves this one
        // untouched in the document and out of the returned rectangles.
        if (!stream) continue;
        // Read while the stream is still held here, since it is moved into the document a few
        // lines further down. The order is x0, y0, x1, y1, which the pixel test relies on.
        const ap::Box bbox = {*stream->dict.get("BBox")->as_array()->at(0).as_f64(),
                              *stream->dict.get("BBox")->as_array()->at(1).as_f64(),
                              *stream->dict.get("BBox")->as_array()->at(2).as_f64(),
                              *stream->dict.get("BBox")->as_array()->at(3).as_f64()};
        rects.push_back(bbox);
        // PDF streams have to be indirect objects, so the drawing is added first and /N then
        // refers to it by number.
        const ObjRef drawn = doc.add(Object(std::move(*stream)));
        Dict ap_dict;
        ap_dict.set("N", Object(drawn));
        dict.set("AP", Object(std::move(ap_dict)));
        doc.set(annot.num, annot.generation, Object(std::move(dict)));
    }
    return rects;
}

std::string save(const Doc& doc, const tk::TempDir& dir, const std::string& name) {
    auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes.has_value());
    const std::string path = dir.file(name);
    // After a failed write an empty file is still created, so the returned path exists and the
    // failure recorded above is joined by those of the tools that read it.
    tk::write_file(path, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    return path;
}

TEST(Corpus, DrawnMarkupAndBoxesRenderInsideTheirRectangles) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
        // GTEST_SKIP returns from the test body, so the first missing tool ends the test even from
        // inside the loop.
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    struct Case {
        const char* rel;
        std::set<std::string> subtypes;
    };
    const Case cases[] = {
        {"pdfjs/quadpoints.pdf", {"Highlight", "Underline", "StrikeOut", "Squiggly"}},
        {"pdfjs/annotation-square-circle.pdf", {"Square", "Circle"}},
    };
    // QV_KEEP_RENDERS=folder keeps the pictures for a person to look at.
    const char* keep = std::getenv("QV_KEEP_RENDERS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        tk::TempDir dir;
        Doc doc = open_corpus(c.rel);
        const auto page = quorvant_model::pages(doc).at(0);
        const auto crop = page.crop(doc);
        const auto rects = redraw(doc, c.subtypes);
        // A check by count: with the four markup subtypes at least four annotations must have been
        // redrawn, though not necessarily one of each.
        ASSERT_GE(rects.size(), c.subtypes.size());
        const std::string ours = save(doc, dir, "ours.pdf");
        // The update adds no finding to what qpdf says of the file as it came.
        const auto check = tk::run_tool({"qpdf", "--check", ours});
        const auto before = tk::run_tool({"qpdf", "--check", (tk::corpus_dir() / c.rel).string()});
        EXPECT_EQ(check.exit_code, before.exit_code) << check.out << check.err;
        // Compares the number of lines on the error stream, not their text, since the two runs are
        // given different file names.
        EXPECT_EQ(std::count(check.err.begin(), check.err.end(), '\n'),
                  std::count(before.err.begin(), before.err.end(), '\n'))
            << check.err;

        const Picture poppler = pdftoppm(ours, dir.file("poppler"));
        const Picture mupdf = mutool(ours, dir.file("mupdf"));
        // Equal sizes are a precondition of the pixel comparison below, so a mismatch ends the
        // test here.
        ASSERT_EQ(poppler.width, mupdf.width);
        ASSERT_EQ(poppler.height, mupdf.height);
        EXPECT_LE(share_differing(poppler, mupdf), 0.02);

        // What changes against the page without them lies in the annotations' rectangles
        // (a pixel of slack for the rasterisers' rounding).
        Doc bare = open_corpus(c.rel);
        const ObjRef bare_page = lookup::page_refs(bare).value()[0];
        // Only the redrawn subtypes are taken away; everything else stays on the page. What then
        // differs between the two pictures comes from the redrawn annotations alone. An entry
        // without a dictionary or a /Subtype is kept as well.
        std::vector<Object> others;
        for (const Object& entry : lookup::annots(bare, bare_page)) {
            const Dict* d = lookup::dict_of(*bare.resolve(entry));
            const auto subtype = d ? d->name("Subtype") : std::nullopt;
            if (!subtype || !c.subtypes.contains(std::string(*subtype))) others.push_back(entry);
        }
        ASSERT_TRUE(lookup::set_annots(bare, bare_page, others));
        const Picture plain = pdftoppm(save(bare, dir, "bare.pdf"), dir.file("bare"));
        const double scale = 2; // 144 dpi
        std::size_t outside = 0, inside = 0;
        for (int y = 0; y < poppler.height; ++y) {
            for (int x = 0; x < poppler.width; ++x) {
                if (!differs(poppler, plain, x, y, 16)) continue;
                // Takes the centre of the pixel back to page space. Pixel rows count downwards
                // while page y counts upwards, so y is measured from the top of the crop box. With
                // a crop box from 0 to 792, pixel (100, 200) maps to x 100.5 / 2 = 50.25 and y 792
                // - 200.5 / 2 = 691.75. There is no term for rotation, so a new case needs a page
                // shown upright.
                const double ux = crop.x0 + (x + 0.5) / scale;
                const double uy = crop.y1 - (y + 0.5) / scale;
                bool in = false;
                // A pixel may lie in any of the rectangles. The slack of 1 is in page units, which
                // is two pixels at this scale.
                for (const auto& r : rects)
                    in = in ||
                         (ux >= r[0] - 1 && ux <= r[2] + 1 && uy >= r[1] - 1 && uy <= r[3] + 1);
                ++(in ? inside : outside);
            }
        }
        EXPECT_EQ(outside, 0u);
        // With nothing drawn both counters would be zero and the check above would hold anyway. A
        // thousand pixels at this scale is an area of 250 square units.
        EXPECT_GT(inside, 1000u);
        if (keep) {
            const std::string stem = std::filesystem::path(c.rel).stem().string();
            tk::write_file(std::string(keep) + "/" + stem + "-ours.pdf", tk::read_file(ours));
        }
    }
}

// The bounding box (x0, y0, x1, y1 in pixels, inclusive) of the pixels that differ by more than
// 16 levels; nothing when none does.
std::optional<std::array<int, 4>> changed_box(const Picture& a, const Picture& b) {
    std::optional<std::array<int, 4>> box;
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (!differs(a, b, x, y, 16)) continue;
            // The first changed pixel becomes a box of one pixel, which later ones can only widen.
            if (!box) box = std::array<int, 4>{x, y, x, y};
            auto& r = *box;
            // Pixels (10, 5) and (4, 9) give first 10, 5, 10, 5 and then 4, 5, 10, 9. The four new
            // values are worked out from the old box before it is overwritten.
            r = {std::min(r[0], x), std::min(r[1], y), std::max(r[2], x), std::max(r[3], y)};
        }
    }
    return box;
}

// Yields 1 for equal boxes and 0 for boxes that do not touch. Boxes 0, 0, 9, 9 and 5, 0, 14, 9
// cover 100 pixels each and share 5 * 10 = 50, which gives 50 / (100 + 100 - 50), a third.
double intersection_over_union(const std::array<int, 4>& a, const std::array<int, 4>& b) {
    auto area = [](int x0, int y0, int x1, int y1) {
        // Corners are inclusive, hence the added 1. Where the boxes do not overlap, the corners
        // handed in are the wrong way round and the area is zero.
        return x1 < x0 || y1 < y0 ? 0.0 : double(x1 - x0 + 1) * double(y1 - y0 + 1);
    };
    const double both = area(std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]),
                             std::min(a[3], b[3]));
    return both / (area(a[0], a[1], a[2], a[3]) + area(b[0], b[1], b[2], b[3]) - both);
}

// The first page's annotation entries whose subtype is one of these.
std::vector<Object> entries_of(const Doc& doc, const std::set<std::string>& subtypes,
                               bool wanted) {
    // With wanted set to false the function returns the remaining entries instead, including those
    // without a dictionary or a /Subtype. Entries come back in the form they have in the array,
    // reference or direct, so the list can be passed straight to set_annots.
    std::vector<Object> out;
    for (const Object& entry : lookup::annots(doc, lookup::page_refs(doc).value()[0])) {
        const Dict* d = lookup::dict_of(*doc.resolve(entry));
        const auto subtype = d ? d->name("Subtype") : std::nullopt;
        const bool is = subtype && subtypes.contains(std::string(*subtype));
        if (is == wanted) out.push_back(entry);
    }
    return out;
}

// Our appearance in place of the file's own: /AP dropped, then drawn and stored.
void redraw_ours(Doc& doc, ObjRef annot) {
    Dict dict = lookup::annot_dict(doc, annot);
    dict.remove("AP");
    // The dictionary without /AP has to be stored before drawing, because set_appearance is given
    // only the reference and works on what the document holds.
    doc.set(annot.num, annot.generation, Object(std::move(dict)));
    const auto drawn = draw::set_appearance(doc, annot);
    EXPECT_TRUE(drawn) << drawn.error().message();
}

TEST(Corpus, RegeneratedAppearancesCoverTheFilesOwn) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    struct Case {
        const char* rel;
        std::set<std::string> subtypes;
        // Marks a case where the drawing is checked against its place in /Rect instead of against
        // the picture the file brings along.
        bool icon = false;
    };
    const Case cases[] = {
        {"pdfjs/annotation-line.pdf", {"Line"}},
        {"pdfjs/inks_basic.pdf", {"Ink"}},
        {"pdfjs/rotated_ink.pdf", {"Ink"}},
        {"pdfjs/annotation-square-circle.pdf", {"Square", "Circle"}},
        {"pdfjs/issue17215.pdf", {"Caret"}},
        {"pdfjs/annotation-text-without-popup.pdf", {"Text"}, true},
    };
    const char* keep = std::getenv("QV_KEEP_RENDERS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rel);
        tk::TempDir dir;
        const Doc original = open_corpus(c.rel);
        const ObjRef page = lookup::page_refs(original).value()[0];
        const auto chosen = entries_of(original, c.subtypes, true);
        ASSERT_FALSE(chosen.empty());

        // Each variant below starts as a copy of the document and is edited on its own. This
        // relies on edits to a copy leaving the original alone, as the original is reused for
        // every annotation.
        Doc bare = original;
        ASSERT_TRUE(lookup::set_annots(bare, page, {}));
        const Picture plain = pdftoppm(save(bare, dir, "bare.pdf"), dir.file("bare"));

        // All of them redrawn: the saved file checks, and both rasterisers agree on it.
        Doc all = original;
        // Keeps just the chosen annotations, so that the agreement of the rasterisers is measured
        // on our drawings and the page content, not on foreign appearances.
        ASSERT_TRUE(lookup::set_annots(all, page, chosen));
        // Needs every chosen entry to be a reference; a file with direct annotations would have to
        // be given object numbers first.
        for (const Object& entry : chosen)
            redraw_ours(all, *entry.as_ref());
        const std::string ours_all = save(all, dir, "ours.pdf");
        const auto check = tk::run_tool({"qpdf", "--check", ours_all});
        const auto before = tk::run_tool({"qpdf", "--check", (tk::corpus_dir() / c.rel).string()});
        EXPECT_EQ(check.exit_code, before.exit_code) << check.out << check.err;
        const Picture poppler = pdftoppm(ours_all, dir.file("poppler"));
        const Picture mupdf = mutool(ours_all, dir.file("mupdf"));
        ASSERT_EQ(poppler.width, mupdf.width);
        ASSERT_EQ(poppler.height, mupdf.height);
        EXPECT_LE(share_differing(poppler, mupdf), 0.02);
        if (keep) {
            const std::string stem = std::filesystem::path(c.rel).stem().string();
            tk::write_file(std::string(keep) + "/" + stem + "-ours.pdf", tk::read_file(ours_all));
        }

        // One at a time, ours against the file's own.
        for (const Object& entry : chosen) {
            const ObjRef annot = *entry.as_ref();
            SCOPED_TRACE(annot.to_string());
            Doc theirs = original;
            ASSERT_TRUE(lookup::set_annots(theirs, page, {entry}));
            // Copied after the list has been cut down to one entry, so the appearance is the only
            // thing in which the two documents differ.
            Doc ours = theirs;
            redraw_ours(ours, annot);
            // The page without annotations is the common background: each box spans what the
            // annotation alone adds to it. Both sides use the same rasteriser, so its rounding
            // does not enter the comparison.
            const auto their_box =
                changed_box(pdftoppm(save(theirs, dir, "theirs1.pdf"), dir.file("theirs1")), plain);
            const auto our_box =
                changed_box(pdftoppm(save(ours, dir, "ours1.pdf"), dir.file("ours1")), plain);
            // Our drawing must always leave a mark. Whether the file's own does is asked only
            // after the icon branch, which makes no use of that box.
            ASSERT_TRUE(our_box.has_value());
            if (c.icon) {
                // At 144 dpi the 20 x 20 icon is 40 pixels across, at the top left of /Rect.
                const auto crop = quorvant_model::pages(ours).at(0).crop(ours);
                const auto rect = *ap::nums(lookup::annot_dict(ours, annot), "Rect");
                // For /Rect [100 700 120 720] on a crop box from 0, 0 up to 792 the icon starts at
                // pixel x 200 and y (792 - 720) * 2 = 144. Its 40 pixels end at 239 and 183, so
                // the limits leave one pixel of slack at the start and two at the end.
                const double px0 = (rect[0] - crop.x0) * 2;
                const double py0 = (crop.y1 - rect[3]) * 2;
                EXPECT_GE((*our_box)[0], px0 - 1);
                EXPECT_GE((*our_box)[1], py0 - 1);
                EXPECT_LE((*our_box)[2], px0 + 41);
                EXPECT_LE((*our_box)[3], py0 + 41);
                continue;
            }
            ASSERT_TRUE(their_box.has_value());
            // For two boxes of equal size shifted sideways, 0.8 allows a shift of a ninth of the
            // width: 90 pixels wide and 10 apart share 80 of 100 columns.
            EXPECT_GE(intersection_over_union(*their_box, *our_box), 0.8)
                << (*their_box)[0] << " " << (*their_box)[1] << " " << (*their_box)[2] << " "
                << (*their_box)[3] << " against " << (*our_box)[0] << " " << (*our_box)[1] << " "
                << (*our_box)[2] << " " << (*our_box)[3];
        }
    }
}

// The text of the first page as mutool reads it, appearance streams included.
std::string mutool_text(const std::string& pdf) {
    // The dash as output name sends the text to standard output, where run_tool collects it, so no
    // file is needed.
    const auto r = tk::run_tool({"mutool", "draw", "-q", "-F", "txt", "-o", "-", pdf, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST(Corpus, DrawnTextReachesThePage) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("mutool")) GTEST_SKIP() << "mutool missing";
    tk::TempDir dir;
    {
        // A line given a caption, and a stamp with a second line, on the line's page.
        Doc doc = open_corpus("pdfjs/annotation-line.pdf");
        const ObjRef page = lookup::page_refs(doc).value()[0];
        const ObjRef line = *entries_of(doc, {"Line"}, true).at(0).as_ref();
        Dict dict = lookup::annot_dict(doc, line);
        // In a line annotation /Cap asks for /Contents to be shown as a caption, so both are set.
        // They are stored before the redraw, which reads the annotation from the document.
        dict.set("Cap", Object::boolean(true));
        dict.set("Contents", Object::string("Span 42"));
        doc.set(line.num, line.generation, Object(std::move(dict)));
        redraw_ours(doc, line);
        // Adding the object does not put it on the page. It appears only once its reference is in
        // the /Annots list, which is done below by extending the current list so that the page's
        // own annotations stay.
        const ObjRef stamp = doc.add(Object(dict_of(
            "<< /Type /Annot /Subtype /Stamp /Rect [50 50 250 110] /QVStamp true "
            "/Name /QVDynApproved /QVByLine (By Ada on 2024-05-01) >>")));
        auto entries = lookup::annots(doc, page);
        entries.push_back(Object(stamp));
        ASSERT_TRUE(lookup::set_annots(doc, page, entries));
        ASSERT_TRUE(draw::set_appearance(doc, stamp));
        const std::string text = mutool_text(save(doc, dir, "line.pdf"));
        EXPECT_THAT(text, ::testing::HasSubstr("Span 42"));
        EXPECT_THAT(text, ::testing::HasSubstr("APPROVED"));
        EXPECT_THAT(text, ::testing::HasSubstr("By Ada on 2024-05-01"));
    }
    {
        Doc doc = open_corpus("pdfjs/annotation-freetext.pdf");
        std::vector<std::string> texts;
        for (const Object& entry : entries_of(doc, {"FreeText"}, true)) {
            const Dict d = lookup::annot_dict(doc, *entry.as_ref());
            // Null when /Contents is missing or is not a string. Such a box is still redrawn but
            // adds nothing to search for. The pointer leads into d, which therefore has to live
            // until the text has been copied.
            const auto* s = d.get("Contents") ? d.get("Contents")->as_string() : nullptr;
            if (s) texts.push_back(s->to_text());
            redraw_ours(doc, *entry.as_ref());
        }
        ASSERT_FALSE(texts.empty());
        const std::string text = mutool_text(save(doc, dir, "freetext.pdf"));
        for (const std::string& t : texts) {
            // The first word of each text box.
            const std::string word = t.substr(0, t.find_first_of(" \r\n"));
            // Only the first word is looked for, because wrapping may spread the rest over several
            // lines of the extracted text. Text without a space or line break is searched for as a
            // whole.
            EXPECT_THAT(text, ::testing::HasSubstr(word)) << t;
        }
    }
}

TEST(Corpus, DisplayCopiesShowWhatTheFileLacks) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    for (const char* rel : {"pdfjs/freetext_no_appearance.pdf", "pdfjs/issue20062.pdf"}) {
        SCOPED_TRACE(rel);
        tk::TempDir dir;
        // The bytes are taken straight from disk, independent of the document class, to prove
        // later that the opened document still holds the same file.
        const std::string on_disk = tk::read_file((tk::corpus_dir() / rel).string());
        const Doc doc = open_corpus(rel);
        const auto copy = draw::with_missing_appearances(doc);
        ASSERT_TRUE(copy.has_value());
        const std::string shown = save(*copy, dir, "shown.pdf");
        const auto check = tk::run_tool({"qpdf", "--check", shown});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        // The document itself is unchanged.
        EXPECT_TRUE(doc.modified_objects().empty());
        // Together with the empty list of modified objects this shows that the drawings live only
        // in the copy.
        EXPECT_EQ(std::string(doc.file()->begin(), doc.file()->end()), on_disk);

        Doc bare = doc;
        ASSERT_TRUE(lookup::set_annots(bare, lookup::page_refs(bare).value()[0], {}));
        const Picture plain = pdftoppm(save(bare, dir, "bare.pdf"), dir.file("bare"));
        const Picture pic = pdftoppm(shown, dir.file("shown"));
        const auto box = changed_box(pic, plain);
        ASSERT_TRUE(box.has_value());
        const auto crop = quorvant_model::pages(doc).at(0).crop(doc);
        // The changed box spans everything drawn for display, yet it is held against the first
        // annotation alone. A file added to this list must therefore have its missing drawing in
        // that one rectangle.
        const Object entry = lookup::annots(doc, lookup::page_refs(doc).value()[0]).at(0);
        const auto rect = *ap::nums(*lookup::dict_of(*doc.resolve(entry)), "Rect");
        // The corners of /Rect may come in either order, hence the min and max. With a crop box
        // from 0 to 792, /Rect [100 700 200 750] allows x from 200 to 400 and y from 84 to 184,
        // each with two pixels of slack.
        EXPECT_GE((*box)[0], (std::min(rect[0], rect[2]) - crop.x0) * 2 - 2);
        EXPECT_LE((*box)[2], (std::max(rect[0], rect[2]) - crop.x0) * 2 + 2);
        EXPECT_GE((*box)[1], (crop.y1 - std::max(rect[1], rect[3])) * 2 - 2);
        EXPECT_LE((*box)[3], (crop.y1 - std::min(rect[1], rect[3])) * 2 + 2);
    }
    // Nothing missing: no copy at all.
    EXPECT_FALSE(draw::with_missing_appearances(
                     open_corpus("pdfjs/tracemonkey_with_annotations.pdf"))
                     .has_value());
}

// Every kind the library draws, every built-in stamp and every icon on two pages of their own,
// filled in as a display copy: the file checks and both rasterisers draw it alike.
// QV_KEEP_RENDERS=folder keeps the sheet for a person to look at.
TEST(Corpus, ContactSheetOfEveryDrawing) {
    // The pages are written by the test itself, so the tools are needed but the corpus is not.
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    // The annotations of page one; the next list holds those of page two. Each string is the body
    // of one object and gets its number only when the file is put together.
    std::vector<std::string> first;
    std::vector<std::string> second;
    // Built-in stamps, four to a row.
    for (std::size_t k = 0; k < quorvant_annot::StampKind::kCount; ++k) {
        const quorvant_annot::StampKind kind(static_cast<quorvant_annot::StampKind::Value>(k));
        // Cells are 148 wide and 48 high for stamps of 140 by 40, which leaves a gap of 8. Stamp 5
        // lands in column 1, row 1: x 168 and y 692. The row comes from an integer division, done
        // before the conversion to double.
        const double x = 20 + double(k % 4) * 148;
        const double y = 740 - double(k / 4) * 48;
        // Stamps from index 17 on carry a second line. The index follows the order of StampKind,
        // so a kind inserted before that point shifts which stamps get one.
        first.push_back("<< /Type /Annot /Subtype /Stamp /QVStamp true /Name /" +
                        std::string(kind.name()) + " /Rect [" + std::to_string(x) + " " +
                        std::to_string(y) + " " + std::to_string(x + 140) + " " +
                        std::to_string(y + 40) + "]" +
                        (k >= 17 ? " /QVByLine (By Ada, 1 May 2024)" : "") + " >>");
    }
    // Stamps made elsewhere and the fill-and-sign marks.
    const char* others[] = {"/Name /TopSecret", "/Name /AsIs", "/Name /Foo",
                            "/Name /QVCheck", "/Name /QVCross", "/Name /QVDot", "/Name /QVLine"};
    for (std::size_t i = 0; i < std::size(others); ++i) {
        // Seven stamps 76 wide at a step of 82 end at 20 + 6 * 82 + 76 = 588, inside the page
        // width of 612. A longer list would run off the page.
        const double x = 20 + double(i) * 82;
        first.push_back("<< /Type /Annot /Subtype /Stamp " + std::string(others[i]) + " /Rect [" +
                        std::to_string(x) + " 400 " + std::to_string(x + 76) + " 430] >>");
    }
    // Note and attachment icons.
    const char* notes[] = {"Comment", "Note", "Help", "Insert", "Key", "NewParagraph",
                           "Paragraph", "Check", "Circle", "Cross", "CrossHairs", "Star",
                           "RightArrow", "UpArrow"};
    for (std::size_t i = 0; i < std::size(notes); ++i) {
        const double x = 20 + double(i) * 40;
        first.push_back("<< /Type /Annot /Subtype /Text /Name /" + std::string(notes[i]) +
                        " /Rect [" + std::to_string(x) + " 340 " + std::to_string(x + 20) +
                        " 360] >>");
    }
    const char* pins[] = {"PushPin", "Paperclip", "Graph", "Tag"};
    for (std::size_t i = 0; i < std::size(pins); ++i) {
        const double x = 20 + double(i) * 40;
        first.push_back("<< /Type /Annot /Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> /Name /" + std::string(pins[i]) +
                        " /Rect [" + std::to_string(x) + " 300 " + std::to_string(x + 20) +
                        " 320] >>");
    }
    // Lines with every ending, a caption and leaders.
    const char* endings[] = {"None", "Square", "Circle", "Diamond", "OpenArrow",
                             "ClosedArrow", "Butt", "ROpenArrow", "RClosedArrow", "Slash"};
    for (std::size_t i = 0; i < std::size(endings); ++i) {
        // The lines are 24 apart and each rectangle reaches 12 above and below its line, so
        // neighbouring rectangles meet without overlapping.
        const double y = 740 - double(i) * 24;
        // The same ending is used at both ends of the line, so each one is drawn pointing left as
        // well as right.
        second.push_back("<< /Type /Annot /Subtype /Line /C [0.8 0.1 0.1] /IC [1 0.8 0.2] "
                         "/BS << /W 2 >> /L [40 " + std::to_string(y) + " 260 " +
                         std::to_string(y) + "] /LE [/" + endings[i] + " /" + endings[i] +
                         "] /Rect [20 " + std::to_string(y - 12) + " 280 " +
                         std::to_string(y + 12) + "] >>");
    }
    second.push_back("<< /Type /Annot /Subtype /Line /C [0 0 0] /L [320 700 560 740] "
                     "/LE [/OpenArrow /ClosedArrow] /Cap true /Contents (Caption inline) "
                     "/LL 15 /LLE 5 /Rect [300 680 580 780] >>");
    second.push_back("<< /Type /Annot /Subtype /Line /C [0 0 1] /L [320 620 560 620] /Cap true "
                     "/CP /Top /Contents (On top) /Rect [300 600 580 650] >>");
    // Polygons, clouds, polylines, ink.
    second.push_back("<< /Type /Annot /Subtype /Polygon /C [0 0.5 0] /IC [0.8 1 0.8] "
                     "/Vertices [40 420 140 420 160 480 90 520 30 480] /Rect [20 400 170 530] >>");
    second.push_back("<< /Type /Annot /Subtype /Polygon /C [0.8 0.1 0.1] /BE << /S /C /I 1 >> "
                     "/Vertices [220 420 320 420 320 500 220 500] /Rect [200 400 340 520] >>");
    second.push_back("<< /Type /Annot /Subtype /PolyLine /C [0 0 1] /LE [/Circle /ClosedArrow] "
                     "/Vertices [380 420 440 500 500 420 560 500] /Rect [360 400 580 520] >>");
    // Two strokes in one annotation: a zigzag of five points and a straight line of only two.
    second.push_back("<< /Type /Annot /Subtype /Ink /C [0.5 0 0.5] /BS << /W 3 >> "
                     "/InkList [[40 300 60 340 90 320 120 360 150 310] [40 280 150 280]] "
                     "/Rect [20 260 170 380] >>");
    // Text boxes and a callout.
    second.push_back("<< /Type /Annot /Subtype /FreeText /DA (0 0 0.6 rg /Helv 12 Tf) "
                     "/C [1 1 0.85] /Border [0 0 1] /Contents (A text box whose words wrap "
                     "onto several lines inside its border.) /Rect [200 260 380 360] >>");
    second.push_back("<< /Type /Annot /Subtype /FreeText /IT /FreeTextTypeWriter "
                     "/DA (0 g /Helv 14 Tf) /Contents (Typewriter) /Rect [400 330 580 360] >>");
    // /RD starts the text box at x 470, inside a rectangle that begins at 400. The strip on the
    // left is where the callout line runs, from its arrow at 410 over the knee at 450 to the box.
    second.push_back("<< /Type /Annot /Subtype /FreeText /IT /FreeTextCallout "
                     "/DA (1 0 0 rg /Helv 10 Tf) /Border [0 0 1] /CL [410 200 450 260 480 260] "
                     "/RD [70 40 0 0] /LE /OpenArrow /Contents (Callout) "
                     "/Rect [400 180 580 320] /Q 1 >>");
    // Boxes, markup and carets.
    second.push_back("<< /Type /Annot /Subtype /Square /C [1 0 0] /IC [1 0.9 0.9] "
                     "/Rect [40 120 140 200] /BS << /W 3 /S /D /D [6 3] >> >>");
    second.push_back("<< /Type /Annot /Subtype /Circle /C [0 0 1] /Rect [180 120 300 200] >>");
    // The corners go top left, top right, bottom left, bottom right, so the points do not run
    // around the outline of the quadrilateral.
    second.push_back("<< /Type /Annot /Subtype /Highlight /C [1 1 0] "
                     "/QuadPoints [320 200 440 200 320 180 440 180] /Rect [320 180 440 200] >>");
    second.push_back("<< /Type /Annot /Subtype /Caret /C [0 0.47 0.84] /Sy /P "
                     "/Rect [460 170 500 200] >>");

    std::string objects = "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                          "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n";
    // Objects 1 to 4 are the catalog, the page tree and the two pages, so annotations are numbered
    // from 5. After the loop next is one past the last annotation, which the check for /AP below
    // uses as its limit.
    std::uint32_t next = 5;
    std::string refs[2];
    for (int p = 0; p < 2; ++p) {
        for (const std::string& a : p == 0 ? first : second) {
            objects += std::to_string(next) + " 0 obj " + a + " endobj\n";
            // The number is increased only here, after the line above has used it, so the object
            // and the reference to it always carry the same one.
            refs[p] += std::to_string(next++) + " 0 R ";
        }
    }
    for (int p = 0; p < 2; ++p)
        objects += std::to_string(3 + p) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox "
                   "[0 0 612 792] /Annots [" + refs[p] + "] >> endobj\n";
    const Doc doc = doc_of(objects);
    const auto copy = draw::with_missing_appearances(doc);
    ASSERT_TRUE(copy.has_value());
    // Not one annotation was given an /AP above, so each has to have gained one in the copy. A
    // kind the library does not draw is named in the message by number and subtype.
    for (std::uint32_t num = 5; num < next; ++num) {
        const Dict d = lookup::annot_dict(*copy, {num, 0});
        EXPECT_NE(d.get("AP"), nullptr) << num << " " << *d.name("Subtype");
    }
    tk::TempDir dir;
    const std::string sheet = save(*copy, dir, "sheet.pdf");
    const auto check = tk::run_tool({"qpdf", "--check", sheet});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    for (const char* page : {"1", "2"}) {
        SCOPED_TRACE(page);
        // Both rounds write to the same picture names, so the pictures are read before the next
        // page overwrites them. The option for the crop box is not needed, since these pages have
        // only a /MediaBox.
        const auto a = tk::run_tool({"pdftoppm", "-r", "144", "-f", page, "-l", page,
                                     "-singlefile", sheet, dir.file("p")});
        ASSERT_EQ(a.exit_code, 0) << a.err;
        const auto b = tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-o",
                                     dir.file("m.ppm"), sheet, page});
        ASSERT_EQ(b.exit_code, 0) << b.err;
        const Picture poppler = read_ppm(dir.file("p.ppm"));
        const Picture mupdf = read_ppm(dir.file("m.ppm"));
        ASSERT_EQ(poppler.width, mupdf.width);
        // The sheet is covered with frames and bold text far more densely than a page of the
        // corpus, and anti-aliased edges are where the two rasterisers differ.
        EXPECT_LE(share_differing(poppler, mupdf), 0.03);
    }
    if (const char* keep = std::getenv("QV_KEEP_RENDERS"))
        tk::write_file(std::string(keep) + "/contact-sheet.pdf", tk::read_file(sheet));
}

TEST(Corpus, AnIsolatedStampRendersAloneOnWhite) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    Doc doc = open_corpus("pdfjs/tracemonkey_with_annotations.pdf");
    const auto pages = lookup::page_refs(doc).value();
    // Page index and position in that page's list. The outer loop ends after the first page with a
    // stamp, but the inner one runs on, so the last stamp on that page is the one kept.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> stamp;
    for (std::uint64_t p = 0; p < pages.size() && !stamp; ++p) {
        const auto entries = lookup::annots(doc, pages[p]);
        for (std::uint64_t i = 0; i < entries.size(); ++i) {
            const Dict* d = lookup::dict_of(*doc.resolve(entries[i]));
            if (d && d->name("Subtype") == std::string_view("Stamp")) stamp = {p, i};
        }
    }
    ASSERT_TRUE(stamp.has_value());
    const auto [p, i] = *stamp;
    const auto entry = lookup::annots(doc, pages[p])[i];
    // Taken before the page is changed below, so the expected place comes from the file as it was
    // opened.
    const auto rect = *ap::nums(*lookup::dict_of(*doc.resolve(entry)), "Rect");
    ASSERT_TRUE(lookup::isolate_annotation(doc, p, i).value());

    // The page alone: render only that page.
    tk::TempDir dir;
    const std::string saved = save(doc, dir, "stamp.pdf");
    // The tool counts pages from one, the lookup from zero.
    const std::string page_no = std::to_string(p + 1);
    const auto r = tk::run_tool({"pdftoppm", "-r", "72", "-f", page_no, "-l", page_no,
                                 "-singlefile", saved, dir.file("stamp")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const Picture pic = read_ppm(dir.file("stamp.ppm"));
    const auto crop = quorvant_model::pages(doc).at(p).crop(doc);
    std::size_t inside = 0, outside = 0;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            const std::uint8_t* px = pic.at(x, y);
            // Nearly white pixels count as background. One channel at 240 or less is enough to
            // make a pixel count as painted.
            if (px[0] > 240 && px[1] > 240 && px[2] > 240) continue;
            // At 72 dpi a pixel is one page unit, so no scale is needed; the half moves to the
            // centre of the pixel, and y is again taken down from the top.
            const double ux = crop.x0 + x + 0.5;
            const double uy = crop.y1 - y - 0.5;
            const bool in =
                ux >= std::min(rect[0], rect[2]) - 1 && ux <= std::max(rect[0], rect[2]) + 1 &&
                uy >= std::min(rect[1], rect[3]) - 1 && uy <= std::max(rect[1], rect[3]) + 1;
            ++(in ? inside : outside);
        }
    }
    // No other paint may remain, neither page text nor another annotation. The lower limit below
    // rules out a page that passes by being blank.
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(inside, 100u);
}

} // namespace

namespace {

// The bytes a display copy writes, as the engine writes them; empty when nothing was drawn.
std::vector<std::uint8_t> display_written(const std::optional<Doc>& drawn) {
    // An empty result stands for a document where no drawing was missing, which also lets two runs
    // that both draw nothing compare as equal.
    if (!drawn) return {};
    quorvant_cos::writer::WriteOptions options;
    // All runs are written with the same seed and options, as the caller compares the outputs byte
    // by byte.
    options.id_seed = quorvant_cos::writer::kIdSeed;
    options.compact = true;
    options.skip_unlinked = false;
    auto written = quorvant_cos::writer::write_incremental(*drawn, options);
    EXPECT_TRUE(written.has_value());
    return written ? std::move(*written) : std::vector<std::uint8_t>{};
}

} // namespace

// The walk that draws missing appearances, told ahead which annotations lack one (every object
// asked, or only every other one, the rest read as usual), draws the same bytes as the walk
// that reads each annotation itself: on damaged files, forms and files full of comments alike.
TEST(Corpus, AppearanceNeedsKnownAheadDrawTheSame) {
    QV_REQUIRE_CORPUS();
    std::size_t compared = 0, drawn = 0;
    for (const auto& f : tk::corpus_files()) {
        // Leaves out files of more than 8 MiB (8 << 20 is 8,388,608 bytes) and those with a
        // password. Files that cannot be opened are passed over further down, and none of these
        // count as compared.
        if (f.bytes > (8 << 20) || !f.password.empty()) continue;
        SCOPED_TRACE(f.rel);
        const std::string file_text = quorvant_testkit::read_file(f.path.string());
        auto buf =
            std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
        auto opened = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
        if (!opened) continue;
        const Doc& doc = *opened;
        draw::AppearanceNeeds all, half;
        const auto numbers = doc.object_numbers();
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            const ObjRef ref{numbers[i], doc.generation(numbers[i])};
            const draw::AppearanceNeed needs = draw::appearance_need(doc, ref);
            // The two ways of asking must give the same answer for every object, whether or not it
            // is an annotation.
            EXPECT_EQ(needs.draws, draw::needs_appearance(doc, ref));
            all.emplace(ref, needs);
            // Positions 0, 2, 4 and so on are known ahead, so a single walk has to mix given
            // answers with ones it finds out itself.
            if (i % 2 == 0) half.emplace(ref, needs);
        }
        // One cache for each run. With a shared one, the later walks could take over the first
        // walk's drawings and the comparison would prove nothing.
        draw::AppearanceCache plain_cache, all_cache, half_cache;
        const auto plain = display_written(draw::with_missing_appearances_cached(doc, plain_cache));
        EXPECT_EQ(display_written(draw::with_missing_appearances_cached(doc, all_cache, &all)),
                  plain);
        EXPECT_EQ(display_written(draw::with_missing_appearances_cached(doc, half_cache, &half)),
                  plain);
        // Equal bytes alone would not show a walk that cached more or fewer drawings, so the
        // number of entries is compared too.
        EXPECT_EQ(all_cache.size(), plain_cache.size());
        ++compared;
        if (!plain.empty()) ++drawn;
    }
    // Many files may be skipped above, so these lower limits make sure that enough were compared
    // and that some of them really had something to draw.
    EXPECT_GT(compared, 200u);
    EXPECT_GE(drawn, 3u) << "the corpus holds files with comments drawn for display";
}

}  // namespace corpus_test
