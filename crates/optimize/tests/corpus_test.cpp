// The image pass on real files, checked with independent tools: effective resolutions against
// pdfimages' placements, and the Standard pass saved in full against qpdf --check, pdfimages'
// resolutions of the result, mutool renderings compared with ImageMagick, and the JPEG data taken
// out with pdfimages -j against identify and djpeg.

#include "quorvant_core/log.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_optimize/images.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace optimize_corpus_test {

namespace {

using Doc = quorvant_cos::document::Document;
using quorvant_cos::ObjRef;
namespace images = quorvant_optimize::images;

// One row of the tool's table. A row stands for a placement, not for an image, so an image drawn
// twice gives two rows with the same ref and possibly different resolutions; callers reduce the
// rows to one value per object number.
struct Listed {
    std::string type;
    int page = 0;
    ObjRef ref;
    std::uint32_t width = 0, height = 0;
    double x_ppi = 0, y_ppi = 0;
    std::string enc;
};

// The rows of `pdfimages -list` that name an object.
std::vector<Listed> listed(const std::string& path) {
    // A failing tool is recorded but does not stop the parse. Empty output then gives an empty
    // list, which the resolution test catches with its check that `lowest` is not empty.
    auto r = quorvant_testkit::run_tool({"pdfimages", "-list", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<Listed> out;
    std::istringstream lines(r.out);
    std::string line;
    int n = 0;
    while (std::getline(lines, line)) {
        // The first two lines are the column headings and the dashed rule beneath them.
        if (n++ < 2) continue;
        std::istringstream f(line);
        Listed l;
        std::string num, color, comp, bpc, interp, obj, gen, x, y;
        // Fourteen columns are read by position, up to the y resolution; what follows on the line
        // is ignored. A row that ends early, or has text where a number is expected, fails the
        // extraction and is dropped.
        if (!(f >> l.page >> num >> l.type >> l.width >> l.height >> color >> comp >> bpc >>
              l.enc >> interp >> obj >> gen >> x >> y))
            continue;
        // An inline image has a word instead of an object number here. It has no object to
        // compare, and std::stoul would throw on it, so the row must go before the conversions
        // below.
        if (obj.find_first_not_of("0123456789") != std::string::npos) continue;
        l.ref = {static_cast<std::uint32_t>(std::stoul(obj)),
                 static_cast<std::uint16_t>(std::stoul(gen))};
        l.x_ppi = std::stod(x);
        l.y_ppi = std::stod(y);
        out.push_back(l);
    }
    return out;
}

// Hands the document a shared copy of the bytes. When opening fails, the failure is recorded and
// an empty document returned, so the caller goes on without dereferencing an error.
Doc open(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Doc::open_as(buf, {}, Doc::kMaxDecodeLimit);
    EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
    return doc ? std::move(*doc) : Doc::new_empty();
}

// The ids come in the order of the page tree, which the rendering comparison relies on when it
// pairs the p-th id with the p-th picture.
std::vector<ObjRef> page_refs(const Doc& doc) {
    std::vector<ObjRef> refs;
    for (const auto& p : quorvant_model::pages(doc))
        refs.push_back(p.id);
    return refs;
}

// Takes the lowest resolution over both axes and all listed placements as the reference for each
// object, then asks effective_resolutions for the same set of objects and nearly the same values.
TEST(CorpusResolutions, EqualPdfimagesLowestPlacement) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "qpdf/encrypted-with-images.pdf",
                            "perf/abuild-manual-1-100.pdf"}) {
        SCOPED_TRACE(rel);
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        std::map<std::uint32_t, double> lowest;
        for (const Listed& l : listed(path))
            if (l.type == "image") {
                // try_emplace stores a value on the first row of an object and reports whether it
                // did; later rows can then lower it but not raise it. Rows of 300 x 310 and 150 x
                // 152 ppi for one object leave 300 and then 150.
                auto [it, fresh] = lowest.try_emplace(l.ref.num, std::min(l.x_ppi, l.y_ppi));
                if (!fresh) it->second = std::min(it->second, std::min(l.x_ppi, l.y_ppi));
            }
        ASSERT_FALSE(lowest.empty());
        const Doc doc = open(quorvant_testkit::read_file(path));
        const auto ours = images::effective_resolutions(doc, page_refs(doc));
        std::map<std::uint32_t, double> by_num;
        for (const auto& [ref, r] : ours)
            by_num[ref.num] = r;
        // Equal sizes, together with the lookup of each number below, prove that the two sets are
        // the same; the lookup alone would miss an extra image on our side.
        EXPECT_EQ(by_num.size(), lowest.size());
        for (const auto& [num, ppi] : lowest) {
            SCOPED_TRACE(num);
            ASSERT_TRUE(by_num.contains(num));
            // The tolerance of one leaves room for the rounded figures the tool prints.
            EXPECT_NEAR(by_num[num], ppi, 1.0);
        }
    }
}

// ImageMagick's normalised mean absolute error between two pictures.
double mae(const std::string& a, const std::string& b) {
    // The exit code is not checked, because compare also exits with a nonzero code when the
    // pictures merely differ. It prints something like "123.4 (0.00188)" on stderr, and the part
    // in parentheses, on a scale of 0 to 1, is parsed: here 0.00188. With no parenthesis the
    // answer is 1.0, so a failed comparison exceeds the limits the callers set.
    auto r = quorvant_testkit::run_tool({"compare", "-metric", "MAE", a, b, "null:"});
    const auto open = r.err.find('(');
    if (open == std::string::npos) return 1.0;
    return std::stod(r.err.substr(open + 1));
}

// Renders the file's pages at 72 dpi into a new subdirectory `name` and returns the picture paths
// in page order.
std::vector<std::string> drawn(const quorvant_testkit::TempDir& dir, const std::string& file,
                               const std::string& name) {
    std::filesystem::create_directory(dir.file(name));
    auto r = quorvant_testkit::run_tool(
        {"mutool", "draw", "-q", "-r", "72", "-o", dir.file(name) + "/%04d.png", file});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(name)))
        paths.push_back(e.path().string());
    // Directory iteration has no defined order. The zero-padded names make the order of the
    // strings the order of the pages, 0002 before 0010.
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Runs the pass with default options on each file and checks the result from four sides: the
// changed objects against the report and log, the saved file as pdfimages lists it, the rendered
// pages, and the JPEG data. Object numbers are comparable before the save but not after it, which
// decides how images are matched in each part.
TEST(CorpusPass, StandardOptionsSavedInFull) {
    QV_REQUIRE_CORPUS();
    // The kept images are checked through messages of the images module, so its level has to be
    // lowered to debug before the pass runs.
    ASSERT_TRUE(quorvant_core::log::set_filter("warn,quorvant_optimize::images=debug"));
    for (const char* rel :
         {"pdfjs/tracemonkey_with_editable_annotations.pdf", "pdfjs/issue19239.pdf",
          "pdfjs/comments.pdf", "qpdf/encrypted-with-images.pdf"}) {
        SCOPED_TRACE(rel);
        quorvant_testkit::TempDir dir;
        const auto source = (quorvant_testkit::corpus_dir() / rel).string();
        const std::string input = quorvant_testkit::read_file(source);
        Doc doc = open(input);
        const auto pages = page_refs(doc);
        const auto found = images::effective_resolutions(doc, pages);
        // Holding the shared pointers keeps the old objects alive after the pass puts others in
        // their place, so both the identity check and the old widths can be read afterwards.
        std::map<std::uint32_t, std::shared_ptr<const quorvant_cos::Object>> before;
        for (const auto& [ref, r] : found)
            before[ref.num] = doc.get(ref.num);

        // Answers true to each report, so the pass is not cancelled.
        struct Always final : quorvant_optimize::Progress {
            bool report(const quorvant_optimize::Stage&) override { return true; }
        } progress;
        quorvant_optimize::OptimizeReport report;
        // The capture has to exist before the run, or the messages searched for below would not be
        // in it.
        quorvant_core::log::Capture log;
        ASSERT_TRUE(
            images::run(doc, pages, quorvant_optimize::OptimizeOptions{}, report, progress));
        auto written = quorvant_cos::writer::write_full(doc, {});
        ASSERT_TRUE(written) << written.error().message();
        quorvant_testkit::write_file(dir.file("in.pdf"), input);
        quorvant_testkit::write_file(dir.file("out.pdf"),
                                     std::string(written->begin(), written->end()));
        auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("out.pdf")});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;

        // Which images changed, by their number in the input; resampled ones at about 150 ppi.
        std::set<std::uint32_t> replaced;
        // This compares pointers, not contents: an image counts as replaced when the document now
        // holds another object under its number. The sum in the check below also means that an
        // image both resized and re-encoded may be counted under one heading, not two.
        for (const auto& [num, old] : before)
            if (doc.get(num) != old) replaced.insert(num);
        EXPECT_EQ(replaced.size(), report.images_resampled + report.images_recompressed);
        for (const auto& [ref, r] : found) {
            // 225 is one and a half times the 150 ppi aimed at. Nothing is asked here of images at
            // or below it.
            if (r <= 225.0) continue;
            SCOPED_TRACE(ref.to_string());
            if (replaced.contains(ref.num)) {
                // The placement on the page stays the same, so the resolution changes in
                // proportion to the width: 300 ppi at 1000 pixels becomes 300 * 500 / 1000 = 150
                // at 500 pixels. Whole pixel counts cannot hit 150 exactly, hence the tolerance.
                const double now =
                    r * static_cast<double>(*doc.get(ref.num)->as_stream()->dict.integer("Width")) /
                    static_cast<double>(*before[ref.num]->as_stream()->dict.integer("Width"));
                EXPECT_NEAR(now, 150.0, 2.0);
            } else {
                // A high-resolution image may stay, but not silently: the log has to name it.
                EXPECT_TRUE(log.contains("image " + ref.to_string() + " left as it was"));
            }
        }
        // In the saved file, as pdfimages reads it (the full save renumbers objects, so images
        // are told apart by size): each resampled image's lowest row at about 150 ppi, and no
        // row above 225 ppi unless that image was left with a reason.
        std::set<std::pair<std::uint32_t, std::uint32_t>> resampled_sizes, kept_sizes;
        // Counts the images that stay above the threshold; any of them makes high rows in the
        // saved file legitimate.
        std::size_t kept_high = 0;
        for (const auto& [ref, r] : found) {
            const auto& now = doc.get(ref.num)->as_stream()->dict;
            const auto& was = before[ref.num]->as_stream()->dict;
            const std::pair size{static_cast<std::uint32_t>(now.integer("Width").value_or(0)),
                                 static_cast<std::uint32_t>(now.integer("Height").value_or(0))};
            // A change of width marks a resampled image. One that was only re-encoded keeps its
            // size and goes to the kept sizes with the untouched ones.
            if (now.integer("Width") != was.integer("Width"))
                resampled_sizes.insert(size);
            else
                kept_sizes.insert(size);
            kept_high += r > 225.0 && !replaced.contains(ref.num);
        }
        std::map<std::uint32_t, Listed> lowest_out;
        std::size_t high_rows = 0;
        for (const Listed& l : listed(dir.file("out.pdf"))) {
            if (l.type != "image") continue;
            // One more than 225, so that a rounded figure for an image right at the threshold is
            // not counted as high.
            high_rows += std::min(l.x_ppi, l.y_ppi) > 226.0;
            auto [it, fresh] = lowest_out.try_emplace(l.ref.num, l);
            // The whole row is replaced, not just its resolution, so that the width and height
            // used for matching belong to the same placement.
            if (!fresh && std::min(l.x_ppi, l.y_ppi) < std::min(it->second.x_ppi, it->second.y_ppi))
                it->second = l;
        }
        std::size_t checked = 0;
        for (const auto& [num, l] : lowest_out) {
            const std::pair size{l.width, l.height};
            // Size is the only link to the input here. A size that both a resampled and a kept
            // image have is ambiguous, and is skipped instead of being held to 150 ppi.
            if (!resampled_sizes.contains(size) || kept_sizes.contains(size)) continue;
            SCOPED_TRACE("output object " + std::to_string(num));
            EXPECT_NEAR(std::min(l.x_ppi, l.y_ppi), 150.0, 2.0);
            ++checked;
        }
        if (!resampled_sizes.empty()) {
            // Without this the loop above could pass by having skipped everything.
            EXPECT_GT(checked, 0u);
        }
        // With a kept high image the rows cannot be told apart by number, so the count of high
        // rows is judged only when there is none.
        if (kept_high == 0) {
            EXPECT_EQ(high_rows, 0u);
        }

        // Pages before and after: close, and identical where no replaced image is drawn.
        const auto a = drawn(dir, dir.file("in.pdf"), "a");
        const auto b = drawn(dir, dir.file("out.pdf"), "b");
        ASSERT_EQ(a.size(), b.size());
        // The pass changed `doc` in place. A fresh copy of the input gives the original placements
        // under the original numbers, the same numbers that `replaced` holds.
        const Doc reread = open(input);
        const auto input_pages = page_refs(reread);
        for (std::size_t p = 0; p < a.size() && p < input_pages.size(); ++p) {
            SCOPED_TRACE(p);
            bool touched = false;
            // A span of one page limits the answer to the images drawn on that page, so `touched`
            // tells whether any of them was replaced.
            for (const auto& [ref, r] :
                 images::effective_resolutions(reread, std::span(&input_pages[p], 1)))
                touched = touched || replaced.contains(ref.num);
            const double m = mae(a[p], b[p]);
            EXPECT_LE(m, 0.004);
            // A page without a replaced image has to render to the very same pixels; even a small
            // difference would mean that the pass or the save altered something else.
            if (!touched) {
                EXPECT_EQ(m, 0.0);
            }
        }
        // The JPEG data written: the quality asked, YCbCr for RGB, grey for grey; djpeg reads it.
        if (!replaced.empty()) {
            // pdfimages takes a file name prefix and writes into an existing directory, so this
            // one is made first.
            std::filesystem::create_directory(dir.file("j"));
            auto x = quorvant_testkit::run_tool(
                {"pdfimages", "-j", dir.file("out.pdf"), dir.file("j") + "/im"});
            ASSERT_EQ(x.exit_code, 0) << x.err;
            std::size_t ours = 0;
            for (const auto& e : std::filesystem::directory_iterator(dir.file("j"))) {
                // With -j, only images stored as JPEG come out as .jpg; the others are written in
                // another format and have no quality to read.
                if (e.path().extension() != ".jpg") continue;
                auto id = quorvant_testkit::run_tool(
                    {"identify", "-format", "%Q %[jpeg:colorspace]", e.path().string()});
                ASSERT_EQ(id.exit_code, 0) << id.err;
                auto dj = quorvant_testkit::run_tool(
                    {"djpeg", "-outfile", dir.file("d.pnm"), e.path().string()});
                EXPECT_EQ(dj.exit_code, 0) << e.path() << dj.err;
                // Our JPEGs are quality 60 (the Standard preset); RGB ones YCbCr (2), grey ones 1.
                if (id.out.rfind("60 ", 0) == 0) {
                    // Searching from position 0 for a match at 0 is a prefix test, so JPEGs of
                    // other qualities, such as ones already in the input, are passed over.
                    ++ours;
                    EXPECT_TRUE(id.out == "60 2" || id.out == "60 1") << id.out;
                }
            }
            // At least one image of the asked quality must turn up, or the check in the loop would
            // have tested nothing.
            EXPECT_GT(ours, 0u);
        }
    }
}

// The JPEG data the pass writes, taken out with pdfimages -j: identify reads the quality asked and
// the colour model (YCbCr for RGB, grey for grey), and djpeg decodes it.
TEST(WrittenJpeg, QualityAndColourModelAsAsked) {
    using namespace optimize_fixture;
    Built b;
    const ObjRef grey = b.flate_image(300, 200, 1);
    const ObjRef rgb = b.flate_image(300, 200, 3, "", 2);
    const ObjRef again = b.jpeg_image(300, 200, 3, "", 95); // resampled JPEG kept as JPEG
    Dict res;
    Dict x;
    x.set("G", Object(grey));
    x.set("C", Object(rgb));
    x.set("J", Object(again));
    res.set("XObject", Object(x));
    // The first two images put 300 pixels on 72 points, one inch, which is 300 ppi; the third puts
    // them on 36 points, which is 600 ppi. All three lie above 225, so three resampled images are
    // expected below.
    b.page("q 72 0 0 48 0 0 cm /G Do Q q 72 0 0 48 100 0 cm /C Do Q q 36 0 0 24 200 0 cm /J Do Q",
           res);
    quorvant_optimize::OptimizeOptions o;
    // Grey and colour get different qualities, so the number read back shows which setting was
    // applied. The third image starts at 95, so an 80 there proves it was encoded anew.
    o.gray_images.compression = quorvant_optimize::Compression::jpeg(45);
    o.color_images.compression = quorvant_optimize::Compression::jpeg(80);
    struct Always final : quorvant_optimize::Progress {
        bool report(const quorvant_optimize::Stage&) override { return true; }
    } progress;
    quorvant_optimize::OptimizeReport report;
    ASSERT_TRUE(images::run(b.doc, b.pages, o, report, progress));
    EXPECT_EQ(report.images_resampled, 3u);
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("out.pdf"), b.save());
    auto x_out =
        quorvant_testkit::run_tool({"pdfimages", "-j", dir.file("out.pdf"), dir.file("im")});
    ASSERT_EQ(x_out.exit_code, 0) << x_out.err;
    std::vector<std::string> seen;
    // The extracted files are numbered from 000 in the order listed, and the page draws grey, RGB
    // and then the JPEG, which is the order of the expected strings. A missing .jpg name means
    // that the image was not stored as JPEG.
    for (int k = 0; k < 3; ++k) {
        const std::string file = dir.file("im-00" + std::to_string(k) + ".jpg");
        ASSERT_TRUE(std::filesystem::exists(file)) << file;
        auto id =
            quorvant_testkit::run_tool({"identify", "-format", "%Q %[jpeg:colorspace]", file});
        ASSERT_EQ(id.exit_code, 0) << id.err;
        seen.push_back(id.out);
        auto dj = quorvant_testkit::run_tool({"djpeg", "-outfile", dir.file("d.pnm"), file});
        EXPECT_EQ(dj.exit_code, 0) << dj.err;
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"45 1", "80 2", "80 2"}));
}

// A 790-ppi CMYK picture that is a page's bulk (few pixels, a small MediaBox), in each form CMYK
// data takes, and grey: resampled in its own space, and pdftoppm, mutool and Ghostscript each
// draw the copy in the colours they draw the original in. An image the pass does not resize
// moves the page by at most 0.004.
TEST(PeerReaders, CmykAndGreyImagesKeepTheirColoursInEveryReader) {
    using namespace optimize_fixture;
    // The way the CMYK or grey samples are stored in the input; the switch below builds one image
    // for each.
    enum class Data : std::uint8_t { Flate, Jpeg, InvertedJpeg, Ycck };
    struct Row {
        const char* name;
        int n;
        Data data;
        std::uint32_t side; // pixels, drawn over the page's 36 points
        bool resized;
    };
    // The image covers 36 points, half an inch, so 395 pixels make 790 ppi and 100 pixels make 200
    // ppi. The last row lies below 225 and has to stay as it is.
    const Row rows[] = {
        {"DeviceCMYK, Flate, 790 ppi", 4, Data::Flate, 395, true},
        {"CMYK JPEG, 790 ppi", 4, Data::Jpeg, 395, true},
        {"inverted CMYK JPEG with a Decode array, 790 ppi", 4, Data::InvertedJpeg, 395, true},
        {"YCCK JPEG, 790 ppi", 4, Data::Ycck, 395, true},
        {"grey, Flate, 790 ppi", 1, Data::Flate, 395, true},
        {"CMYK JPEG, 200 ppi", 4, Data::Jpeg, 100, false},
    };
    // IN and OUT are placeholders filled in for each file. pdftoppm appends .png to its output
    // name by itself, so its OUT has no extension, while the other two are given one; all end up
    // writing the same kind of path.
    const std::vector<std::pair<std::string, std::vector<std::string>>> readers = {
        {"pdftoppm", {"pdftoppm", "-r", "150", "-png", "-singlefile", "IN", "OUT"}},
        {"mutool", {"mutool", "draw", "-q", "-r", "150", "-o", "OUT.png", "IN"}},
        {"gs", {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=png16m", "-r150",
                "-sOutputFile=OUT.png", "IN"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        quorvant_testkit::TempDir dir;
        Built b;
        const Samples inks = photo(row.side, row.side, row.n, 9);
        ObjRef im;
        switch (row.data) {
        case Data::Flate:
            im = b.flate_image(row.side, row.side, row.n, "", 9);
            break;
        case Data::Jpeg:
            im = b.raw_image(row.side, row.side, row.n, "/Filter /DCTDecode",
                             jpeg_of(inks, row.side, row.side, row.n));
            break;
        // The samples are stored inverted and the Decode array turns them back: an ink of 200 is
        // stored as 55 and read as 255 - 55 = 200. Losing the array, or applying it twice, would
        // show as inverted colours.
        case Data::InvertedJpeg: {
            Samples stored = inks;
            for (auto& v : stored)
                v = static_cast<std::uint8_t>(255 - v);
            im = b.raw_image(row.side, row.side, row.n,
                             "/Filter /DCTDecode /Decode [1 0 1 0 1 0 1 0]",
                             jpeg_of(stored, row.side, row.side, row.n));
            break;
        }
        case Data::Ycck:
            im = b.raw_image(row.side, row.side, row.n, "/Filter /DCTDecode",
                             ycck_jpeg(inks, row.side, row.side));
            break;
        }
        const ObjRef page = b.page("q 36 0 0 36 0 0 cm /Im0 Do Q", xobjects({{"Im0", im}}));
        // The page shrinks to the image's own 36 x 36 points. White paper around the image would
        // otherwise dilute the mean error and hide a change of colour.
        b.doc.update_dict(page.num, 0, [](Dict& d) { d.set("MediaBox", pdf("[0 0 36 36]")); })
            .value();
        // Has to be saved before the run, which changes the document in place.
        quorvant_testkit::write_file(dir.file("in.pdf"), b.save());
        struct Always final : quorvant_optimize::Progress {
            bool report(const quorvant_optimize::Stage&) override { return true; }
        } progress;
        quorvant_optimize::OptimizeReport report;
        ASSERT_TRUE(
            images::run(b.doc, b.pages, quorvant_optimize::OptimizeOptions{}, report, progress));
        EXPECT_EQ(report.images_resampled, row.resized ? 1u : 0u);
        // An image that simply needs no resizing is not reported as skipped either.
        EXPECT_EQ(report.skipped_total(), 0u);
        quorvant_testkit::write_file(dir.file("out.pdf"), b.save());
        for (const auto& [reader, args] : readers) {
            SCOPED_TRACE(reader);
            std::string drawn_as[2];
            for (const char* side : {"in", "out"}) {
                std::vector<std::string> command;
                // Taken by value, so the placeholders in the table are still there for the second
                // file and the next row.
                for (std::string a : args) {
                    if (const auto at = a.find("IN"); at != std::string::npos)
                        a.replace(at, 2, dir.file(std::string(side) + ".pdf"));
                    if (const auto at = a.find("OUT"); at != std::string::npos)
                        a.replace(at, 3, dir.file(reader + "-" + side));
                    command.push_back(a);
                }
                auto r = quorvant_testkit::run_tool(command);
                ASSERT_EQ(r.exit_code, 0) << r.err;
                // The comparison serves as the index: false, 0, for "in" and true, 1, for "out".
                drawn_as[std::string_view(side) == "out"] = dir.file(reader + "-" + side + ".png");
            }
            const double e = mae(drawn_as[0], drawn_as[1]);
            // Resampled: the same colours to the eye (inverted inks would be many times as far
            // off); not resized: within the bar for unchanged pages.
            EXPECT_LE(e, row.resized ? 0.03 : 0.004);
        }
    }
}

} // namespace

} // namespace optimize_corpus_test
