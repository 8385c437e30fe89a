// Real files: the lookup against qpdf's reading of them, appearances we draw rendered by two
// peer rasterisers, and a stamp isolated on its page.

#include "quorvant_annot/appearance.hpp"
#include "quorvant_annot/lookup.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_model/page_tree.hpp"

#include "support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>

namespace {

using namespace annot_test;
namespace lookup = quorvant_annot::lookup;
namespace ap = quorvant_annot::appearance;
namespace tk = quorvant_testkit;

nlohmann::json qpdf_json(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

std::string ref_text(ObjRef r) {
    return r.to_string();
}

TEST(Corpus, LookupAgreesWithQpdf) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    for (const char* rel : {"qpdf/overlay-copy-annotations.pdf", "qpdf/annotations-rotated-180.pdf",
                            "qpdf/comment-annotation-direct.pdf", "pdfjs/quadpoints.pdf",
                            "perf/pdf-spec-1-100.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        const Doc doc = open_corpus(rel);
        const auto json = qpdf_json(path);
        const auto& objects = json["qpdf"][1];
        auto pages = lookup::page_refs(doc);
        ASSERT_TRUE(pages.has_value());
        ASSERT_EQ(pages->size(), json["pages"].size());
        std::size_t annotations = 0;
        for (std::size_t p = 0; p < pages->size(); ++p) {
            const std::string object = json["pages"][p]["object"];
            ASSERT_EQ(ref_text((*pages)[p]), object) << "page " << p;
            const auto& page = objects["obj:" + object]["value"];
            nlohmann::json expected = nlohmann::json::array();
            if (page.contains("/Annots")) {
                expected = page["/Annots"];
                if (expected.is_string())
                    expected = objects["obj:" + expected.get<std::string>()]["value"];
            }
            const auto ours = lookup::annots(doc, (*pages)[p]);
            ASSERT_EQ(ours.size(), expected.size()) << "page " << p;
            for (std::size_t i = 0; i < ours.size(); ++i) {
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
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    Doc original = open_corpus("qpdf/comment-annotation-direct.pdf");
    const ObjRef page = lookup::page_refs(original).value()[0];
    auto entries = lookup::annots(original, page);
    ASSERT_FALSE(entries.empty());
    const ObjRef first = *entries[0].as_ref();
    entries[0] = Object(lookup::annot_dict(original, first));
    ASSERT_TRUE(lookup::set_annots(original, page, entries));
    auto with_direct = quorvant_cos::writer::write_incremental(original, {});
    ASSERT_TRUE(with_direct.has_value());

    Doc doc = open_bytes(std::string(with_direct->begin(), with_direct->end()));
    ASSERT_NE(lookup::annots(doc, page)[0].as_dict(), nullptr);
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
    if (list.is_string()) list = json["qpdf"][1]["obj:" + list.get<std::string>()]["value"];
    ASSERT_EQ(list.size(), entries.size());
    EXPECT_EQ(list[0], ref_text(annot));
    EXPECT_EQ(json["qpdf"][1]["obj:" + ref_text(annot)]["value"].value("/Subtype", ""), "/Text");
}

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
    std::size_t pos = 2;
    int fields[3] = {0, 0, 0};
    for (int& f : fields) {
        while (pos < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[pos])))
            ++pos;
        while (pos < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[pos])))
            f = f * 10 + (bytes[pos++] - '0');
    }
    ++pos;
    p.width = fields[0];
    p.height = fields[1];
    p.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end());
    EXPECT_EQ(p.rgb.size(),
              static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    return p;
}

Picture pdftoppm(const std::string& pdf, const std::string& out) {
    const auto r =
        tk::run_tool({"pdftoppm", "-r", "144", "-f", "1", "-l", "1", "-singlefile", pdf, out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_ppm(out + ".ppm");
}

Picture mutool(const std::string& pdf, const std::string& out) {
    const auto r =
        tk::run_tool({"mutool", "draw", "-q", "-r", "144", "-o", out + ".ppm", pdf, "1"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return read_ppm(out + ".ppm");
}

bool differs(const Picture& a, const Picture& b, int x, int y, int levels) {
    for (int k = 0; k < 3; ++k) {
        if (std::abs(int{a.at(x, y)[k]} - int{b.at(x, y)[k]}) > levels) return true;
    }
    return false;
}

// The share of pixels that differ by more than 16 levels on some channel.
double share_differing(const Picture& a, const Picture& b) {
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
        const auto [page, annot] = lookup::annot_ref(doc, 0, i).value();
        Dict dict = lookup::annot_dict(doc, annot);
        const auto subtype = dict.name("Subtype");
        if (!subtype || !subtypes.contains(std::string(*subtype))) continue;
        dict.remove("AP");
        auto stream = ap::build(dict);
        EXPECT_TRUE(stream.has_value()) << *subtype;
        if (!stream) continue;
        const ap::Box bbox = {*stream->dict.get("BBox")->as_array()->at(0).as_f64(),
                              *stream->dict.get("BBox")->as_array()->at(1).as_f64(),
                              *stream->dict.get("BBox")->as_array()->at(2).as_f64(),
                              *stream->dict.get("BBox")->as_array()->at(3).as_f64()};
        rects.push_back(bbox);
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
    tk::write_file(path, bytes ? std::string(bytes->begin(), bytes->end()) : std::string());
    return path;
}

TEST(Corpus, DrawnMarkupAndBoxesRenderInsideTheirRectangles) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftoppm", "mutool"}) {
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
        ASSERT_GE(rects.size(), c.subtypes.size());
        const std::string ours = save(doc, dir, "ours.pdf");
        // The update adds no finding to what qpdf says of the file as it came.
        const auto check = tk::run_tool({"qpdf", "--check", ours});
        const auto before = tk::run_tool({"qpdf", "--check", (tk::corpus_dir() / c.rel).string()});
        EXPECT_EQ(check.exit_code, before.exit_code) << check.out << check.err;
        EXPECT_EQ(std::count(check.err.begin(), check.err.end(), '\n'),
                  std::count(before.err.begin(), before.err.end(), '\n'))
            << check.err;

        const Picture poppler = pdftoppm(ours, dir.file("poppler"));
        const Picture mupdf = mutool(ours, dir.file("mupdf"));
        ASSERT_EQ(poppler.width, mupdf.width);
        ASSERT_EQ(poppler.height, mupdf.height);
        EXPECT_LE(share_differing(poppler, mupdf), 0.02);

        // What changes against the page without them lies in the annotations' rectangles
        // (a pixel of slack for the rasterisers' rounding).
        Doc bare = open_corpus(c.rel);
        const ObjRef bare_page = lookup::page_refs(bare).value()[0];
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
                const double ux = crop.x0 + (x + 0.5) / scale;
                const double uy = crop.y1 - (y + 0.5) / scale;
                bool in = false;
                for (const auto& r : rects)
                    in = in ||
                         (ux >= r[0] - 1 && ux <= r[2] + 1 && uy >= r[1] - 1 && uy <= r[3] + 1);
                ++(in ? inside : outside);
            }
        }
        EXPECT_EQ(outside, 0u);
        EXPECT_GT(inside, 1000u);
        if (keep) {
            const std::string stem = std::filesystem::path(c.rel).stem().string();
            tk::write_file(std::string(keep) + "/" + stem + "-ours.pdf", tk::read_file(ours));
        }
    }
}

TEST(Corpus, AnIsolatedStampRendersAloneOnWhite) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
    Doc doc = open_corpus("pdfjs/tracemonkey_with_annotations.pdf");
    const auto pages = lookup::page_refs(doc).value();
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
    const auto rect = *ap::nums(*lookup::dict_of(*doc.resolve(entry)), "Rect");
    ASSERT_TRUE(lookup::isolate_annotation(doc, p, i).value());

    // The page alone: render only that page.
    tk::TempDir dir;
    const std::string saved = save(doc, dir, "stamp.pdf");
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
            if (px[0] > 240 && px[1] > 240 && px[2] > 240) continue;
            const double ux = crop.x0 + x + 0.5;
            const double uy = crop.y1 - y - 0.5;
            const bool in =
                ux >= std::min(rect[0], rect[2]) - 1 && ux <= std::max(rect[0], rect[2]) + 1 &&
                uy >= std::min(rect[1], rect[3]) - 1 && uy <= std::max(rect[1], rect[3]) + 1;
            ++(in ? inside : outside);
        }
    }
    EXPECT_EQ(outside, 0u);
    EXPECT_GT(inside, 100u);
}

} // namespace
