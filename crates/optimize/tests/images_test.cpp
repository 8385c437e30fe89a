// The image pass on generated documents: effective resolutions through pages, forms and
// UserUnit; what is never a candidate; which images qualify; new sizes; encodings; soft masks;
// keeping only shorter data; cancelling.

#include "quorvant_optimize/images.hpp"
#include "quorvant_testkit/tool.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace optimize_images_test {

namespace {

using namespace optimize_fixture;
namespace images = quorvant_optimize::images;
using quorvant_optimize::Compression;
using quorvant_optimize::ImageSkip;
using quorvant_optimize::OptimizeOptions;
using quorvant_optimize::OptimizeReport;
using quorvant_optimize::Stage;

// The value a resolution takes for the images still listed when the walk of the page contents
// could not be completed. It lies above any threshold, yet the pass must resample nothing then;
// the form depth and undecodable page tests check both halves of that.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Draws Im0 W × H at `ppi` (both axes).
std::string draw(const char* name, double w, double h, double ppi) {
    // A unit square scaled to w * 72 / ppi points shows w pixels at ppi pixels per inch: 600
    // pixels at 600 ppi cover 72 points, at 200 ppi they cover 216. The q and Q around it keep the
    // scale from leaking, so several draws can be joined in one content string without multiplying
    // their matrices.
    return "q " + std::to_string(w * 72.0 / ppi) + " 0 0 " + std::to_string(h * 72.0 / ppi) +
           " 0 0 cm /" + name + " Do Q\n";
}

// Stands in for a caller that watches the pass. It stores each stage before answering, so the
// stage that was refused is also in the list, and without stop_at it lets the pass run to its end.
class Recorder final : public quorvant_optimize::Progress {
  public:
    std::vector<Stage> seen;
    // A zero-based call index: 0 refuses the very first report, 4 the fifth.
    std::optional<std::size_t> stop_at; // the answer at this call is false
    bool report(const Stage& stage) override {
        seen.push_back(stage);
        // The stage was pushed just above, so size() - 1 is the index of the current call.
        return !(stop_at && *stop_at == seen.size() - 1);
    }
};

// Default options, which the tests treat as a preset. The expected sizes follow from a target of
// 150 ppi: 256 pixels drawn at 600 ppi become 256 * 150 / 600 = 64.
OptimizeOptions standard() {
    return OptimizeOptions{};
}

// Runs the pass with a recorder that never refuses, for tests that look at the document and the
// report but not at progress. The caller owns the report, so it can be read even when the result
// is an error.
quorvant_optimize::Result<void> run(Built& b, const OptimizeOptions& o, OptimizeReport& report) {
    Recorder progress;
    return images::run(b.doc, b.pages, o, report, progress);
}

// Gives the stream behind a reference without making the caller hold the shared pointer. The
// reference is good until the next call on the same thread, and width_of counts as such a call, so
// finish with one object before asking for another or copy what you need.
const Stream& stream_of(const Built& b, ObjRef r) {
    // Owns the object between calls; without it the returned reference could outlive its object
    // once the document replaces that entry.
    static thread_local std::shared_ptr<const Object> keep;
    keep = b.doc.get(r.num);
    EXPECT_TRUE(keep->as_stream());
    // Returned when the object is no stream, so that the test fails on the expectation above and
    // goes on instead of dereferencing null.
    static const Stream empty;
    return keep->as_stream() ? *keep->as_stream() : empty;
}

// Gives -1 when Width is absent or no integer, a value no test expects, so a missing entry shows
// up as a plain mismatch.
std::int64_t width_of(const Built& b, ObjRef r) {
    return stream_of(b, r).dict.integer("Width").value_or(-1);
}

// The mean absolute difference of two sample runs, in levels of 255.
double levels_apart(const Samples& a, const Samples& b) {
    EXPECT_EQ(a.size(), b.size());
    // Runs that cannot be compared count as the greatest possible distance, so a caller's upper
    // bound fails as well. For equal lengths, {10, 20} against {13, 20} gives (3 + 0) / 2 = 1.5.
    if (a.size() != b.size() || a.empty()) return 255.0;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int{a[i]} - int{b[i]});
    return sum / static_cast<double>(a.size());
}

// Each row places one 600 × 600 image and states the resolution the walk must find. The lowest
// figure counts, over both axes and over all placements, because an image may not lose detail that
// its largest drawing still shows.
TEST(EffectiveResolution, LowestPlacementUserUnitAndDegenerateMatrices) {
    struct Row {
        const char* name;
        std::string content;
        const char* page_extra;
        double want; // NaN: no entry
    };
    const double none = std::nan("");
    // Worked figures: a 72 point side shows 600 pixels per inch and a 144 point side 300, so the
    // uneven row gives 300. The rotated row has its lengths in b and c, which needs the length of
    // each matrix row and not just a and d. UserUnit 2 doubles a 72 point side to 144, hence 300
    // even after three surplus Q operators.
    const Row rows[] = {
        {"600 and 200 give 200", draw("Im0", 600, 600, 600) + draw("Im0", 600, 600, 200), "",
         200.0},
        {"UserUnit 2 halves", draw("Im0", 600, 600, 300), "/UserUnit 2", 150.0},
        {"UserUnit 0.5 counts as 1", draw("Im0", 600, 600, 300), "/UserUnit 0.5", 300.0},
        {"UserUnit 100000 counts as 75000", "q 72 0 0 72 0 0 cm /Im0 Do Q", "/UserUnit 100000",
         600.0 / 75000.0},
        {"the smaller axis", "q 72 0 0 144 0 0 cm /Im0 Do Q", "", 300.0},
        {"rotated", "q 0 72 -72 0 0 0 cm /Im0 Do Q", "", 600.0},
        {"cm applies before the current matrix", "2 0 0 2 0 0 cm q 36 0 0 36 0 0 cm /Im0 Do Q", "",
         600.0},
        {"Q never pops the page matrix", "Q Q Q 72 0 0 72 0 0 cm /Im0 Do", "/UserUnit 2", 300.0},
        {"a = b = 0 records nothing", "q 0 0 0 72 0 0 cm /Im0 Do Q", "", none},
        {"c = d = 0 records nothing", "q 72 0 0 0 0 0 cm /Im0 Do Q", "", none},
        {"inline images are passed over",
         "q 72 0 0 72 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 ID abcd EI Q", "", none},
        {"listed but never drawn", "0 0 1 rg 0 0 10 10 re f", "", none},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        const ObjRef im = b.flate_image(600, 600, 1);
        b.page(row.content, xobjects({{"Im0", im}}), row.page_extra);
        const auto r = images::effective_resolutions(b.doc, b.pages);
        // NaN is unequal even to itself, so the row without an expected entry has to be recognised
        // with isnan and not by comparison.
        if (std::isnan(row.want)) {
            EXPECT_FALSE(r.contains(im));
        } else {
            ASSERT_TRUE(r.contains(im));
            // The tolerance scales with the expected value, since the rows reach from 600 down to
            // 600 / 75000 = 0.008, where a fixed margin would check far less strictly.
            EXPECT_NEAR(r.at(im), row.want, 1e-6 * row.want);
        }
    }
}

// Images drawn only where the page content does not reach them are never candidates.
TEST(EffectiveResolution, AppearancesPatternsSoftMaskGroupsAreNotWalked) {
    // Builds one page that really uses a soft mask group, a tiling pattern and an annotation
    // appearance, each drawing its own image, besides one image drawn directly. The different
    // seeds give the four images different samples.
    Built b;
    const ObjRef in_ap = b.flate_image(600, 600, 3, "", 2);
    const ObjRef in_pattern = b.flate_image(600, 600, 3, "", 3);
    const ObjRef in_group = b.flate_image(600, 600, 3, "", 4);
    const ObjRef drawn = b.flate_image(600, 600, 3, "", 5);
    const ObjRef ap = b.form("q 72 0 0 72 0 0 cm /I Do Q", "");
    {
        // The form is made first and then stored again under the same number with a Resources
        // entry, because the entry is built as a dictionary while form() takes syntax text. The
        // dictionary is copied before stream_of is called again for the data.
        Dict f = stream_of(b, ap).dict;
        f.set("Resources", Object(xobjects({{"I", in_ap}})));
        b.doc.set(ap.num, 0, Object(Stream(f, stream_of(b, ap).data)));
    }
    Dict pattern_res = xobjects({{"I", in_pattern}});
    const ObjRef pattern = b.add(Object(Stream::from_raw(
        [&] {
            // The pattern is built in one go, as its resources are already known. It draws its
            // image at the scale of the pattern cell, where a walk that entered it would record a
            // resolution.
            Dict d = pdf_dict("<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 72 72] "
                              "/XStep 72 /YStep 72 >>");
            d.set("Resources", Object(pattern_res));
            return d;
        }(),
        Samples{'/', 'I', ' ', 'D', 'o'})));
    const ObjRef group = b.form("q 72 0 0 72 0 0 cm /I Do Q", "/Group << /S /Transparency >>");
    {
        Dict f = stream_of(b, group).dict;
        f.set("Resources", Object(xobjects({{"I", in_group}})));
        b.doc.set(group.num, 0, Object(Stream(f, stream_of(b, group).data)));
    }
    Dict res = xobjects({{"Im0", drawn}});
    Dict pat;
    pat.set("P0", ref(pattern));
    res.set("Pattern", Object(pat));
    // The graphics state reaches the group through SMask and its G entry, so the group's image can
    // be found by following references, although no Do operator in the page content names it.
    Dict gs = pdf_dict("<< /Type /ExtGState >>");
    Dict smask = pdf_dict("<< /S /Luminosity >>");
    smask.set("G", ref(group));
    gs.set("SMask", Object(smask));
    Dict gss;
    gss.set("GS0", Object(gs));
    res.set("ExtGState", Object(gss));
    const ObjRef annot =
        b.add(Object(pdf_dict("<< /Type /Annot /Subtype /Stamp /Rect [0 0 72 72] >>")));
    {
        // Replaces the bare annotation under its own number, so the reference put into the page's
        // Annots stays good and now leads to the appearance form.
        Dict a = pdf_dict("<< /Type /Annot /Subtype /Stamp /Rect [0 0 72 72] >>");
        Dict apd;
        apd.set("N", ref(ap));
        a.set("AP", Object(apd));
        b.doc.set(annot.num, 0, Object(a));
    }
    // The content selects the graphics state and fills with the pattern before drawing Im0. Both
    // indirect images therefore affect the page, and their absence from the result cannot be put
    // down to unused resources.
    const ObjRef page =
        b.page("/GS0 gs /Pattern cs /P0 scn 0 0 100 100 re f " + draw("Im0", 600, 600, 600), res);
    // Annots goes in after page() has built the page object, and value() is called so that a
    // failed update does not pass unnoticed.
    b.doc.update_dict(page.num, 0, [&](Dict& d) { d.set("Annots", Object(Array{ref(annot)})); })
        .value();

    const auto r = images::effective_resolutions(b.doc, b.pages);
    EXPECT_EQ(r.size(), 1u);
    EXPECT_TRUE(r.contains(drawn));
    // Holding these pointers does two jobs: equality later means the document still has the very
    // same object, and an old object kept alive cannot have its address reused by a replacement.
    std::vector<std::shared_ptr<const Object>> before;
    for (ObjRef i : {in_ap, in_pattern, in_group})
        before.push_back(b.doc.get(i.num));
    OptimizeReport report;
    ASSERT_TRUE(run(b, standard(), report));
    // Images that the walk does not reach are not even examined, so they appear in no count. The
    // drawn one is 600 ppi and gets resampled.
    EXPECT_EQ(report.images_examined, 1u);
    EXPECT_EQ(report.images_resampled, 1u);
    int k = 0;
    for (ObjRef i : {in_ap, in_pattern, in_group})
        EXPECT_EQ(b.doc.get(i.num), before[k++]);
}

// Covers how the walk ends inside forms: a form that draws itself just stops that branch and
// leaves real figures, while nesting that is too deep makes the whole result incomplete.
TEST(EffectiveResolution, FormsNestingSelfDrawingAndTheCompleteFlag) {
    // A form drawing itself ends that branch and clears nothing.
    {
        Built b;
        const ObjRef im = b.flate_image(600, 600, 1);
        // An empty form has to exist first, because its resources must name its own reference; the
        // finished stream is then stored under the same number.
        const ObjRef f = b.form("", "");
        Dict d = stream_of(b, f).dict;
        Dict res = xobjects({{"F", f}, {"Im0", im}});
        d.set("Resources", Object(res));
        d.set("Matrix", pdf("[0.5 0 0 0.5 0 0]"));
        const std::string body = "/F Do q 72 0 0 72 0 0 cm /Im0 Do Q";
        b.doc.set(f.num, 0, Object(Stream::from_raw(d, Samples(body.begin(), body.end()))));
        b.page("/F Do", xobjects({{"F", f}}));
        const auto r = images::effective_resolutions(b.doc, b.pages);
        ASSERT_TRUE(r.contains(im));
        // The matrix of 0.5 turns the 72 point side into 36 points, and 600 pixels over half an
        // inch are 1200 per inch. A self-drawing branch that was followed once more would halve
        // the size again and still leave 1200 as the lowest.
        EXPECT_NEAR(r.at(im), 1200.0, 1e-6); // the form's matrix halves the drawn size
    }
    // Forms nested 12 deep are walked; 13 deep clear the flag and every resolution is +inf.
    for (int depth : {12, 13}) {
        SCOPED_TRACE(depth);
        Built b;
        const ObjRef im = b.flate_image(600, 600, 1);
        const ObjRef other = b.flate_image(100, 100, 1, "", 9);
        ObjRef inner = b.form("q 72 0 0 72 0 0 cm /Im0 Do Q", "");
        {
            Dict d = stream_of(b, inner).dict;
            d.set("Resources", Object(xobjects({{"Im0", im}})));
            b.doc.set(inner.num, 0, Object(Stream(d, stream_of(b, inner).data)));
        }
        // The innermost form counts as the first level, so the loop adds depth - 1 wrappers, each
        // drawing the one before: 11 for a depth of 12, and 12 for a depth of 13.
        for (int k = 1; k < depth; ++k) {
            const ObjRef outer = b.form("/F Do", "");
            Dict d = stream_of(b, outer).dict;
            d.set("Resources", Object(xobjects({{"F", inner}})));
            b.doc.set(outer.num, 0, Object(Stream(d, stream_of(b, outer).data)));
            inner = outer;
        }
        // Im1 is drawn by the page itself at 50 ppi. It is reached at both depths, which lets the
        // test see that one branch cut short also changes the figure of an image outside that
        // branch.
        b.page("/F Do " + draw("Im1", 100, 100, 50), xobjects({{"F", inner}, {"Im1", other}}));
        const auto r = images::effective_resolutions(b.doc, b.pages);
        ASSERT_TRUE(r.contains(other));
        if (depth == 12) {
            EXPECT_NEAR(r.at(im), 600.0, 1e-6);
            EXPECT_NEAR(r.at(other), 50.0, 1e-6);
        } else {
            // The image inside the thirteenth form was not reached and so has no entry, while Im1
            // keeps its entry but at infinity.
            EXPECT_FALSE(r.contains(im));
            EXPECT_EQ(r.at(other), kInf);
        }
    }
}

TEST(EffectiveResolution, FormsWithoutOwnResourcesUseTheCallersAndRepeatsAreMemoised) {
    Built b;
    const ObjRef im = b.flate_image(600, 600, 1);
    const ObjRef f = b.form("q 72 0 0 72 0 0 cm /Im0 Do Q", ""); // no resources of its own
    // The form finds Im0 through the page's resources. Drawn at twice the scale its 72 point side
    // becomes 144 points, which is 300 ppi; drawn plainly it gives 600. The second, sharper
    // drawing must not replace the lower figure.
    b.page("q 2 0 0 2 0 0 cm /F Do Q /F Do", xobjects({{"F", f}, {"Im0", im}}));
    const auto r = images::effective_resolutions(b.doc, b.pages);
    ASSERT_TRUE(r.contains(im));
    EXPECT_NEAR(r.at(im), 300.0, 1e-6);

    // A form with its own resources drawn 200,000 times at one scale is walked once.
    Built many;
    const ObjRef im2 = many.flate_image(600, 600, 1);
    const ObjRef g = many.form("q 72 0 0 72 0 0 cm /Im0 Do Q", "");
    {
        Dict d = stream_of(many, g).dict;
        d.set("Resources", Object(xobjects({{"Im0", im2}})));
        many.doc.set(g.num, 0, Object(Stream(d, stream_of(many, g).data)));
    }
    // There is no q or Q here, so the translations add up and each drawing has a matrix of its
    // own, while the scale part stays the same. Results remembered by the whole matrix would never
    // be found again.
    std::string content;
    for (int k = 0; k < 200000; ++k)
        content += "1 0 0 1 1 1 cm /G Do ";
    many.page(content, xobjects({{"G", g}}));
    const auto r2 = images::effective_resolutions(many.doc, many.pages);
    ASSERT_TRUE(r2.contains(im2));
    EXPECT_NEAR(r2.at(im2), 600.0, 1e-6); // complete: translations never enter the key
}

// One page whose content does not decode (garbage Flate data, or a stream cut in the middle)
// turns resampling off; the 64 × 64 images found elsewhere are still re-encoded at their size.
TEST(ImagePass, UndecodablePageTurnsResamplingOffButNotRecompression) {
    for (const char* damage : {"garbage", "cut"}) {
        SCOPED_TRACE(damage);
        Built b;
        // At 600 ppi this image would go to 640 * 150 / 600 = 160 pixels if resolutions could be
        // relied on. The page with the damaged content might draw it larger, so it has to keep its
        // 640.
        const ObjRef big = b.flate_image(640, 640, 3);
        const ObjRef small = b.flate_image(64, 64, 3, "", 7);
        b.page(draw("Im0", 640, 640, 600) + draw("Im1", 64, 64, 600),
               xobjects({{"Im0", big}, {"Im1", small}}));
        // Four hundred rectangles make the compressed content long enough that half of it is still
        // a plausible start of a stream.
        std::string text = "0 0 1 rg ";
        for (int k = 0; k < 400; ++k)
            text += std::to_string(k) + " 0 10 10 re f ";
        const Stream good = Stream::flate(
            Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        Samples data(good.data.view().begin(), good.data.view().end());
        if (std::string_view(damage) == "garbage") {
            // The first two bytes form a valid zlib header, so the failure comes from the body and
            // not from the header check.
            data.assign({'x', 0x9c, 'n', 'o', 't', ' ', 'f', 'l', 'a', 't', 'e'});
        } else {
            // The deflated content cut in the middle, as dd would cut a file.
            quorvant_testkit::TempDir dir;
            quorvant_testkit::write_file(dir.file("whole"), std::string(data.begin(), data.end()));
            // With a block size of 1 the count is in bytes, so exactly half the data is copied.
            // The file is read back before the temporary directory goes out of scope.
            auto cut = quorvant_testkit::run_tool(
                {"dd", "if=" + dir.file("whole"), "of=" + dir.file("cut"), "bs=1",
                 "count=" + std::to_string(data.size() / 2), "status=none"});
            ASSERT_EQ(cut.exit_code, 0) << cut.err;
            const std::string half = quorvant_testkit::read_file(dir.file("cut"));
            data.assign(half.begin(), half.end());
        }
        const ObjRef bad = b.add(Object(Stream::from_raw(good.dict, data)));
        // page() gives every page a readable content stream, so the damaged one is put in its
        // place afterwards. The dictionary of the good stream is kept, which leaves its filter
        // entry naming Flate for the damaged data.
        const ObjRef page = b.page("", Dict{}, "");
        b.doc.update_dict(page.num, 0, [&](Dict& d) { d.set("Contents", ref(bad)); }).value();
        const auto r = images::effective_resolutions(b.doc, b.pages);
        // Both images stay in the map although the walk was incomplete; if they were dropped from
        // it, the pass would have nothing left to re-encode.
        ASSERT_EQ(r.size(), 2u);
        EXPECT_EQ(r.at(big), kInf);
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        EXPECT_EQ(report.images_resampled, 0u);
        EXPECT_EQ(report.images_recompressed, 2u);
        EXPECT_EQ(width_of(b, big), 640);
        EXPECT_EQ(stream_of(b, small).dict.name("Filter"), "DCTDecode");
    }
}

// Each row changes one property of an image that would otherwise go from 256 to 64 pixels, so an
// unchanged object can be put down to that property.
TEST(ImagePass, OnlyGreyAndRgbEightBitImagesTheCodecsReadAreChanged) {
    struct Row {
        const char* name;
        int n;
        std::string extra;
        bool changed;
    };
    // The DeviceCMYK and N 4 rows carry three samples for each pixel: 256 * 256 * 3 = 196,608
    // bytes where four components need 262,144. They stay because the data does not fill the
    // stated image; CMYK with full data is resampled in a later test.
    const Row rows[] = {
        {"RGB", 3, "", true},
        {"grey", 1, "", true},
        {"CMYK", 3, "/ColorSpace /DeviceCMYK", false},
        {"Indexed", 3, "/ColorSpace [/Indexed /DeviceRGB 255 <00>]", false},
        {"Lab", 3, "/ColorSpace [/Lab << /WhitePoint [1 1 1] >>]", false},
        {"resource name", 3, "/ColorSpace /CS0", false},
        {"ICC with N 4", 3, "/ColorSpace [/ICCBased 1 0 R]", false},
        {"16 bit", 3, "/BitsPerComponent 16", false},
        {"4 bit", 3, "/BitsPerComponent 4", false},
        {"8.0 written as a real", 3, "/BitsPerComponent 8.0", true},
        {"stencil mask", 1, "/ImageMask true", false},
        {"Mask", 3, "/Mask [0 10 0 10 0 10]", false},
        {"Decode [1 0]", 1, "/Decode [1 0]", false},
        {"identity Decode", 3, "/Decode [0 1 0 1 0 1.0]", true},
        {"JPX", 3, "/Filter /JPXDecode", false},
        {"JBIG2", 1, "/Filter /JBIG2Decode", false},
        {"CCITT", 1, "/Filter /CCITTFaxDecode", false},
        {"Crypt in the chain", 3, "/Filter [/Crypt /FlateDecode]", false},
        {"CalRGB", 3, "/ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>]", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        // The stream needs just its N entry here; its hundred equal bytes are no real colour
        // profile.
        const ObjRef icc = b.add(Object(Stream::flate(pdf_dict("<< /N 4 >>"), Samples(100, 1))));
        std::string extra = row.extra; // the row's "1 0 R" names the profile
        if (const auto at = extra.find("1 0 R"); at != std::string::npos)
            extra.replace(at, 1, std::to_string(icc.num));
        const ObjRef im = b.flate_image(256, 256, row.n, extra);
        b.page(draw("Im0", 256, 256, 600), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num);
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        // An image that ends up unchanged was still examined, as that count covers the images
        // considered and not the ones replaced.
        EXPECT_EQ(report.images_examined, 1u);
        // This compares object pointers: the pass stores a new object when it changes an image and
        // leaves the old one in place otherwise, so identity is a stricter check than equal
        // contents.
        EXPECT_EQ(b.doc.get(im.num) != before, row.changed);
        if (row.changed) {
            EXPECT_EQ(width_of(b, im), 64);
        }
    }
}

// The pixel minimum applies to re-encoding at an unchanged size. The last row has just 1,000
// pixels, below the 4,096 of the second row, and is still replaced because it is resized.
TEST(ImagePass, SizesAndTheSmallImageRule) {
    struct Row {
        std::uint32_t w, h;
        double ppi;
        std::int64_t want_w, want_h; // -1: unchanged
    };
    // New sizes at the 150 ppi target: 3000 * 150 / 300 = 1500 and 2000 * 150 / 300 = 1000. For
    // the narrow image 1 * 150 / 600 is 0.25, which must be raised to 1, since an image cannot
    // have a width of 0.
    const Row rows[] = {
        {63, 64, 100, -1, -1}, // 4,032 pixels: not re-encoded
        {64, 64, 100, 64, 64}, // 4,096 pixels: re-encoded at its size
        {3000, 2000, 300, 1500, 1000},
        {1, 1000, 600, 1, 250}, // a width that would be 0 becomes 1
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h));
        Built b;
        const ObjRef im = b.flate_image(row.w, row.h, 3);
        b.page(draw("Im0", row.w, row.h, row.ppi), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num);
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        if (row.want_w < 0) {
            EXPECT_EQ(b.doc.get(im.num), before);
            EXPECT_EQ(report.images_recompressed + report.images_resampled, 0u);
            continue;
        }
        const Stream& s = stream_of(b, im);
        EXPECT_EQ(s.dict.integer("Width"), row.want_w);
        EXPECT_EQ(s.dict.integer("Height"), row.want_h);
        EXPECT_EQ(s.dict.name("Filter"), "DCTDecode");
        // A replaced image is counted as resampled or as recompressed, never as both, so the two
        // expectations below mirror each other.
        const bool resized = row.want_w != row.w || row.want_h != row.h;
        EXPECT_EQ(report.images_resampled, resized ? 1u : 0u);
        EXPECT_EQ(report.images_recompressed, resized ? 0u : 1u);
        // The byte counts are those of the stored, encoded data and not of the decoded samples.
        // The old object is still available through the pointer taken before the run.
        EXPECT_EQ(report.image_bytes_before, before->as_stream()->data.size());
        EXPECT_EQ(report.image_bytes_after, s.data.size());
        EXPECT_LT(report.image_bytes_after, report.image_bytes_before);
        // The pass fills only its own fields of the report.
        OptimizeReport others = report;
        others.images_examined = others.images_resampled = others.images_recompressed = 0;
        others.image_bytes_before = others.image_bytes_after = 0;
        EXPECT_EQ(others, OptimizeReport{});
    }
}

// A target above the effective resolution enlarges; the result stays only when shorter.
TEST(ImagePass, EnlargingKeepsOnlyAShorterResult) {
    for (const Compression c : {Compression::jpeg(60), Compression::zip()}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        Built b;
        const ObjRef im = b.flate_image(100, 100, 3);
        b.page(draw("Im0", 100, 100, 100), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num);
        OptimizeOptions o = standard();
        // The target is 200 ppi and the threshold 50, so an image at 100 ppi passes the threshold
        // and is scaled to 100 * 200 / 100 = 200 pixels.
        o.color_images = {200.0, 50.0, c, true};
        OptimizeReport report;
        ASSERT_TRUE(run(b, o, report));
        // Doubling both sides means four times as many samples. Flate cannot get those below the
        // length of the stored original, so the old object stays, while JPEG at 60 can.
        if (c.kind == Compression::Kind::Zip) {
            EXPECT_EQ(b.doc.get(im.num), before);
        } else {
            EXPECT_EQ(width_of(b, im), 200);
            EXPECT_EQ(report.images_resampled, 1u);
        }
    }
}

// Separates what a compression setting does with and without a change of size. At 100 ppi nothing
// is resized, at 600 ppi the 200 pixels become 200 * 150 / 600 = 50.
TEST(ImagePass, CompressionKinds) {
    struct Row {
        const char* name;
        Compression compression;
        bool jpeg_data;
        double ppi;
        const char* want_filter; // nullptr: unchanged
        std::int64_t want_w;
    };
    const Row rows[] = {
        {"Zip leaves a Flate image at its size", Compression::zip(), false, 100, nullptr, 0},
        {"Zip resamples a Flate image", Compression::zip(), false, 600, "FlateDecode", 50},
        {"Retain: nothing without resampling", Compression::retain(), true, 100, nullptr, 0},
        {"Retain resamples JPEG as JPEG", Compression::retain(), true, 600, "DCTDecode", 50},
        {"Retain resamples Flate as Flate", Compression::retain(), false, 600, "FlateDecode", 50},
        {"Jpeg re-encodes JPEG at its size", Compression::jpeg(10), true, 100, "DCTDecode", 200},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        const ObjRef im = row.jpeg_data ? b.jpeg_image(200, 200, 3) : b.flate_image(200, 200, 3);
        b.page(draw("Im0", 200, 200, row.ppi), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num);
        OptimizeOptions o = standard();
        o.color_images.compression = row.compression;
        o.color_images.target_ppi = 150;
        o.color_images.threshold_ppi = 225;
        OptimizeReport report;
        ASSERT_TRUE(run(b, o, report));
        if (!row.want_filter) {
            EXPECT_EQ(b.doc.get(im.num), before);
            continue;
        }
        const Stream& s = stream_of(b, im);
        EXPECT_EQ(s.dict.name("Filter"), row.want_filter);
        EXPECT_EQ(s.dict.integer("Width"), row.want_w);
        // Parameters of the former filter must not survive, as a reader would apply them to the
        // new data.
        EXPECT_FALSE(s.dict.get("DecodeParms"));
    }
    // Zip turns a JPEG into Flate only when that is shorter: photo-like data stays JPEG, flat
    // data becomes Flate.
    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat);
        Built b;
        const ObjRef im = flat ? b.raw_image(128, 128, 3, "/Filter /DCTDecode",
                                             jpeg_of(Samples(128 * 128 * 3, 200), 128, 128, 3, 100))
                               : b.jpeg_image(128, 128, 3, "", 40);
        b.page(draw("Im0", 128, 128, 100), xobjects({{"Im0", im}}));
        OptimizeOptions o = standard();
        o.color_images.compression = Compression::zip();
        OptimizeReport report;
        ASSERT_TRUE(run(b, o, report));
        EXPECT_EQ(stream_of(b, im).dict.name("Filter"), flat ? "FlateDecode" : "DCTDecode");
    }
}

// The result replaces the stored image only when strictly shorter: stored JPEG data padded to
// exactly the length of its Flate form stays; one byte longer is replaced.
TEST(ImagePass, AnEqualLengthResultIsDropped) {
    const Samples jpeg = jpeg_of(photo(100, 100, 3), 100, 100, 3, 50);
    // What the pass makes of it, measured the same way.
    auto decoded = images::jpeg_samples(jpeg, 100, 100, 3, true);
    ASSERT_TRUE(decoded);
    const auto flate =
        images::image_stream(Dict{}, *decoded, 3, 100, 100, Compression::Kind::Zip, 0, true);
    ASSERT_TRUE(flate);
    // The padding below only works upwards; if the JPEG were the longer one, resize would cut into
    // its data.
    ASSERT_LT(jpeg.size(), flate->data.size());
    for (std::size_t extra : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(extra);
        Samples padded = jpeg;
        padded.resize(flate->data.size() + extra, 0); // after the end-of-image marker
        Built b;
        const ObjRef im = b.raw_image(100, 100, 3, "/Filter /DCTDecode", padded);
        b.page(draw("Im0", 100, 100, 100), xobjects({{"Im0", im}}));
        OptimizeOptions o = standard();
        o.color_images.compression = Compression::zip();
        OptimizeReport report;
        ASSERT_TRUE(run(b, o, report));
        EXPECT_EQ(stream_of(b, im).data.size(), extra ? flate->data.size() : padded.size());
        // With no extra byte, the old and the new data have the same length, so the size check
        // above cannot tell them apart. This count does: 0 for the tie, 1 when the new data is one
        // byte shorter.
        EXPECT_EQ(report.images_recompressed, extra);
    }
}

// At an unchanged size a lossy re-encoding stays only when it at least halves the data: a JPEG a
// little above the preset's quality is left alone, a photo stored losslessly still becomes JPEG,
// and a resized image needs no margin.
TEST(ImagePass, AnUnresizedLossyReEncodingMustHalveTheData) {
    struct Row {
        const char* name;
        int stored_quality; // 0: Flate
        double ppi;
        bool changed;
    };
    const Row rows[] = {
        {"JPEG at 75, drawn at 200 ppi", 75, 200, false},
        {"JPEG at 70, drawn at 100 ppi", 70, 100, false},
        {"Flate photo, drawn at 200 ppi", 0, 200, true},
        {"JPEG at 75, drawn at 600 ppi", 75, 600, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        const ObjRef im = row.stored_quality ? b.jpeg_image(400, 400, 3, "", row.stored_quality)
                                             : b.flate_image(400, 400, 3);
        b.page(draw("Im0", 400, 400, row.ppi), xobjects({{"Im0", im}}));
        // Kept so that the stored data can still be measured and compared after the run has
        // replaced the object.
        const auto before = b.doc.get(im.num);
        // What a plain re-encoding at the preset's quality would weigh: shorter, but not by half.
        if (row.stored_quality && row.ppi < 225) {
            // A check on the test itself. If the re-encoding were no shorter at all, the image
            // would stay for that reason, and the row would say nothing about the margin.
            auto decoded = images::pixels(b.doc, *before->as_stream(), 3);
            ASSERT_TRUE(decoded);
            const auto again = images::image_stream(Dict{}, *decoded, 3, 400, 400,
                                                    Compression::Kind::Jpeg, 60, true);
            ASSERT_TRUE(again);
            EXPECT_LT(again->data.size(), before->as_stream()->data.size());
            EXPECT_GT(again->data.size() * 2, before->as_stream()->data.size());
        }
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        EXPECT_EQ(b.doc.get(im.num) != before, row.changed);
        EXPECT_EQ(report.images_recompressed + report.images_resampled, row.changed ? 1u : 0u);
        if (row.changed) {
            EXPECT_EQ(stream_of(b, im).dict.name("Filter"), "DCTDecode");
        }
    }
}

// Under a preset, JPEG data re-encoded at its size must also stay within 0.004 of its samples on
// average; lossless data converted to JPEG, a resized image and a quality the user chose keep the
// halving rule alone.
TEST(ImagePass, APresetReEncodesJpegDataAtItsSizeOnlyWithinTheLossBar) {
    // A smooth grey picture, which JPEG keeps closely, and the textured photo, which it does not.
    auto smooth = [](std::uint32_t w, std::uint32_t h) {
        Samples s(static_cast<std::size_t>(w) * h);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x)
                s[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(
                    128.0 + 60.0 * std::sin(x / 70.0) * std::cos(y / 90.0));
        return s;
    };
    struct Row {
        const char* name;
        int n;
        bool textured;
        int stored_quality; // 0: Flate
        double ppi;
        bool custom;
        bool changed;
    };
    const Row rows[] = {
        {"textured JPEG at 100, its size", 3, true, 100, 200, false, false},
        {"textured grey JPEG at 100, its size", 1, true, 100, 200, false, false},
        {"textured JPEG at 100, its size, a quality the user chose", 3, true, 100, 200, true,
         true},
        {"textured JPEG at 100, resized", 3, true, 100, 600, false, true},
        {"smooth grey JPEG at 100, its size", 1, false, 100, 200, false, true},
        {"textured Flate, its size", 3, true, 0, 200, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        const Samples picture = row.textured ? photo(400, 400, row.n) : smooth(400, 400);
        const ObjRef im =
            row.stored_quality
                ? b.raw_image(400, 400, row.n, "/Filter /DCTDecode",
                              jpeg_of(picture, 400, 400, row.n, row.stored_quality))
                : b.flate_image(400, 400, row.n);
        // At 200 ppi the image is not resized and the loss check applies; at 600 ppi it goes from
        // 400 to 100 pixels, where there is no sample-by-sample original to compare with.
        b.page(draw("Im0", 400, 400, row.ppi), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num);
        if (row.stored_quality && row.ppi < 225) {
            // What the preset's re-encoding would be: at least halved, so only the loss decides.
            auto decoded = images::pixels(b.doc, *before->as_stream(), row.n);
            ASSERT_TRUE(decoded);
            const auto again = images::image_stream(Dict{}, *decoded, row.n, 400, 400,
                                                    Compression::Kind::Jpeg, 60, true);
            ASSERT_TRUE(again);
            EXPECT_LT(again->data.size() * 2, before->as_stream()->data.size());
        }
        OptimizeOptions o = standard();
        if (row.custom) o.discard_tags = true; // the same images, but not a preset
        OptimizeReport report;
        ASSERT_TRUE(run(b, o, report));
        EXPECT_EQ(b.doc.get(im.num) != before, row.changed);
        // Keeping an image because the new version would lose too much is a decision and not an
        // obstacle, so it does not count as skipped.
        EXPECT_EQ(report.skipped_total(), 0u);
    }
}

// The stored bytes are the same picture in all rows; what varies is how the dictionary and the
// Adobe segment say its three components are to be read. Where these conflict or have no known
// meaning, the image must stay, as guessing would change its colours.
TEST(ImagePass, ColourTransformsOfJpegData) {
    const Samples rgb = photo(96, 96, 3);
    const Samples plain = jpeg_of(rgb, 96, 96, 3);
    struct Row {
        const char* name;
        Samples data;
        std::string extra;
        bool changed;
    };
    const Row rows[] = {
        {"default YCbCr", plain, "", true},
        {"ColorTransform 0", plain, "/DecodeParms << /ColorTransform 0 >>", true},
        {"ColorTransform 0 in a one-element array", plain,
         "/Filter [/DCTDecode] /DecodeParms [<< /ColorTransform 0 >>]", true},
        {"Adobe transform 2", with_adobe(plain, 2), "", false},
        {"ColorTransform 1 against Adobe 0", with_adobe(plain, 0),
         "/DecodeParms << /ColorTransform 1 >>", false},
        {"ColorTransform 2", plain, "/DecodeParms << /ColorTransform 2 >>", false},
        {"a parameter array of two", plain, "/Filter [/DCTDecode] /DecodeParms [null null]", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        // A row that needs its filter written as an array supplies the whole entry itself; the
        // others get the plain name, so no dictionary text holds two Filter keys.
        const std::string extra = row.extra.find("/Filter") == std::string::npos
                                      ? "/Filter /DCTDecode " + row.extra
                                      : row.extra;
        const ObjRef im = b.raw_image(96, 96, 3, extra, row.data);
        b.page(draw("Im0", 96, 96, 100), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num);
        OptimizeOptions o = standard();
        // The low quality gets the new data under half of the stored data at the unchanged size of
        // 96 × 96, and being set by hand it is not a preset, so the loss check does not hold the
        // image back.
        o.color_images.compression = Compression::jpeg(30);
        OptimizeReport report;
        ASSERT_TRUE(run(b, o, report));
        EXPECT_EQ(b.doc.get(im.num) != before, row.changed);
        if (!row.changed) continue;
        const Stream& s = stream_of(b, im);
        // With ColorTransform 0 left in place, a reader would skip the conversion for the new data
        // as well and show wrong colours.
        EXPECT_FALSE(s.dict.get("DecodeParms"));
        EXPECT_EQ(s.dict.name("Filter"), "DCTDecode");
        // Without conversion the stored YCbCr values are the new image's RGB values.
        const auto stored = quorvant_create::jpeg_codec::decode(
            plain, {}, quorvant_create::jpeg_codec::Output::Stored);
        const auto now = images::jpeg_samples(s.data.view(), 96, 96, 3, true);
        ASSERT_TRUE(now);
        const bool converted = row.extra.find("ColorTransform 0") == std::string::npos;
        // For ColorTransform 0 the comparison is with the unconverted component values, because
        // the dictionary declares those to be the colours. In the other changed row it is the
        // picture the JPEG was made from.
        const Samples& want = converted ? rgb : stored.pixels;
        double err = 0;
        for (std::size_t i = 0; i < want.size(); ++i)
            err += std::abs(int{want[i]} - int{(*now)[i]});
        // The bound leaves room for two lossy encodings, at 90 and at 30. Mixing up YCbCr and RGB
        // values moves the mean much further than 12 levels.
        EXPECT_LT(err / static_cast<double>(want.size()), 12.0);
    }
}

// CMYK (device and ICC, Flate and JPEG in each stored form) and grey images are resampled in
// their own colour space: the same space, the same number of components, the inks as they were.
TEST(ImagePass, CmykAndGreyImagesAreResampledInTheirOwnSpace) {
    enum class Data : std::uint8_t { Flate, Jpeg, InvertedJpeg, Ycck, JpegNoMarker };
    struct Row {
        const char* name;
        int n;
        Data data;
        std::string extra;
        bool changed;
    };
    const Row rows[] = {
        {"DeviceCMYK, Flate", 4, Data::Flate, "", true},
        {"ICCBased N 4, Flate", 4, Data::Flate, "/ColorSpace [/ICCBased 1 0 R]", true},
        {"CMYK JPEG with the Adobe marker", 4, Data::Jpeg, "", true},
        {"CMYK JPEG without a marker", 4, Data::JpegNoMarker, "", true},
        {"inverted CMYK JPEG with Decode [1 0 1 0 1 0 1 0]", 4, Data::InvertedJpeg,
         "/Decode [1 0 1 0 1 0 1 0]", true},
        {"YCCK JPEG", 4, Data::Ycck, "", true},
        {"YCCK JPEG with ColorTransform 1", 4, Data::Ycck, "/DecodeParms << /ColorTransform 1 >>",
         true},
        {"grey, Flate", 1, Data::Flate, "", true},
        {"grey JPEG", 1, Data::Jpeg, "", true},
        // What the decoder cannot follow, or a Decode array that is neither form.
        {"CMYK JPEG without a marker, ColorTransform 1", 4, Data::JpegNoMarker,
         "/DecodeParms << /ColorTransform 1 >>", false},
        {"YCCK JPEG with ColorTransform 0", 4, Data::Ycck, "/DecodeParms << /ColorTransform 0 >>",
         false},
        {"CMYK with half a Decode inverted", 4, Data::Flate, "/Decode [1 0 1 0 0 1 0 1]", false},
        {"CMYK samples too short", 3, Data::Flate, "/ColorSpace /DeviceCMYK", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        const ObjRef icc = b.add(Object(Stream::flate(pdf_dict("<< /N 4 >>"), Samples(100, 1))));
        std::string extra = row.extra;
        if (const auto at = extra.find("1 0 R"); at != std::string::npos)
            extra.replace(at, 1, std::to_string(icc.num));
        // Seed 5 is also given to flate_image below; both must use the same seed, since the result
        // is compared with these samples.
        const Samples inks = photo(256, 256, row.n, 5);
        ObjRef im;
        switch (row.data) {
        case Data::Flate:
            im = b.flate_image(256, 256, row.n, extra, 5);
            break;
        case Data::Jpeg:
            im = b.raw_image(256, 256, row.n, "/Filter /DCTDecode " + extra,
                             jpeg_of(inks, 256, 256, row.n));
            break;
        case Data::JpegNoMarker:
            im = b.raw_image(256, 256, row.n, "/Filter /DCTDecode " + extra,
                             without_adobe(jpeg_of(inks, 256, 256, row.n)));
            break;
        case Data::InvertedJpeg: {
            // The stored values are the complements, so an ink of 200 is stored as 55, and the
            // Decode array of the row turns it back into 200.
            Samples stored = inks;
            for (auto& v : stored)
                v = static_cast<std::uint8_t>(255 - v);
            im = b.raw_image(256, 256, row.n, "/Filter /DCTDecode " + extra,
                             jpeg_of(stored, 256, 256, row.n));
            break;
        }
        case Data::Ycck:
            im = b.raw_image(256, 256, row.n, "/Filter /DCTDecode " + extra,
                             ycck_jpeg(inks, 256, 256));
            break;
        }
        b.page(draw("Im0", 256, 256, 600), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num);
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        EXPECT_EQ(b.doc.get(im.num) != before, row.changed);
        EXPECT_EQ(report.images_resampled, row.changed ? 1u : 0u);
        // An unchanged row must be counted as skipped exactly once, which tells an image the pass
        // gave up on from one it had no reason to touch.
        EXPECT_EQ(report.skipped_total(), row.changed ? 0u : 1u);
        if (!row.changed) continue;
        const Stream& s = stream_of(b, im);
        EXPECT_EQ(s.dict.integer("Width"), 64);
        EXPECT_EQ(s.dict.integer("Height"), 64);
        EXPECT_EQ(s.dict.name("Filter"), "DCTDecode");
        // The new samples are already the plain inks. An inverting Decode array carried over from
        // the old dictionary would turn them round a second time.
        EXPECT_FALSE(s.dict.get("Decode"));
        EXPECT_FALSE(s.dict.get("DecodeParms"));
        ASSERT_TRUE(s.dict.get("ColorSpace"));
        // Compared as written syntax, so an ICC space must still refer to the same profile object
        // and may not be exchanged for a device space.
        EXPECT_EQ(text_of(*s.dict.get("ColorSpace")),
                  text_of(*before->as_stream()->dict.get("ColorSpace")));
        // The new samples are the inks resampled; inverted or converted ones would be far off.
        const auto now = images::pixels(b.doc, s, row.n);
        ASSERT_TRUE(now);
        const auto want = images::resample(inks, row.n, 256, 256, 64, 64);
        ASSERT_TRUE(want);
        // The expected samples are resampled from the source without any JPEG step, so the margin
        // of 6 levels has to absorb the coding losses alone.
        EXPECT_LT(levels_apart(*now, *want), 6.0);
        if (row.n == 4) {
            // The result must be marked as CMYK with Adobe transform 0, so that a decoder takes
            // the four components as they are and does not look for YCCK in them.
            const auto head = quorvant_create::jpeg_codec::header(s.data.view());
            ASSERT_TRUE(head);
            EXPECT_EQ(head->space, quorvant_create::jpeg_codec::Stored::Cmyk);
            EXPECT_TRUE(head->adobe);
            EXPECT_EQ(head->transform, 0);
        }
    }
}

// What the pass leaves as it was although the options would have changed it is counted by why;
// what the options would not have changed anyway is not.
TEST(ImagePass, ImagesLeftAsTheyWereAreCountedByWhy) {
    struct Row {
        const char* name;
        std::uint32_t w, h;
        int n;
        std::string extra;
        double ppi;
        std::optional<ImageSkip> why;
    };
    const Row rows[] = {
        {"Indexed", 256, 256, 1, "/ColorSpace [/Indexed /DeviceRGB 255 <00>]", 600,
         ImageSkip::ColorSpace},
        {"Lab", 256, 256, 3, "/ColorSpace [/Lab << /WhitePoint [1 1 1] >>]", 600,
         ImageSkip::ColorSpace},
        {"Separation", 256, 256, 1, "/ColorSpace [/Separation /Spot /DeviceGray 1 0 R]", 600,
         ImageSkip::ColorSpace},
        {"ICC with N 2", 256, 256, 1, "/ColorSpace [/ICCBased 1 0 R]", 600,
         ImageSkip::ColorSpace},
        {"Decode [1 0] on grey", 256, 256, 1, "/Decode [1 0]", 600, ImageSkip::Decode},
        {"Mask", 256, 256, 3, "/Mask [0 10 0 10 0 10]", 600, ImageSkip::Mask},
        {"16 bit", 256, 256, 3, "/BitsPerComponent 16", 600, ImageSkip::Bits},
        {"stencil mask", 256, 256, 1, "/ImageMask true", 600, ImageSkip::Bits},
        {"JPX", 256, 256, 3, "/Filter /JPXDecode", 600, ImageSkip::Filter},
        {"JBIG2", 256, 256, 1, "/Filter /JBIG2Decode", 600, ImageSkip::Filter},
        {"past 80,000,000 pixels", 10000, 9000, 1, "", 600, ImageSkip::TooLarge},
        {"a width past 2^32", 256, 256, 3, "/Width 8589934592", 600, ImageSkip::Unreadable},
        {"damaged data", 256, 256, 3, "/Filter /LZWDecode", 600, ImageSkip::Unreadable},
        {"a soft mask with a Matte", 256, 256, 3, "/SMask 2 0 R", 600, ImageSkip::SoftMask},
        {"Indexed at its size, large enough to re-encode", 256, 256, 1,
         "/ColorSpace [/Indexed /DeviceRGB 255 <00>]", 100, ImageSkip::ColorSpace},
        // Nothing the options would do: neither resampled nor large enough to re-encode.
        {"small Indexed", 32, 32, 1, "/ColorSpace [/Indexed /DeviceRGB 255 <00>]", 100,
         std::nullopt},
        {"small 16 bit", 32, 32, 3, "/BitsPerComponent 16", 100, std::nullopt},
        {"RGB, changed", 256, 256, 3, "", 600, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Built b;
        const ObjRef profile =
            b.add(Object(Stream::flate(pdf_dict("<< /N 2 >>"), Samples(100, 1))));
        const ObjRef matte = b.flate_image(256, 256, 1, "/Matte [0 0 0]", 3);
        std::string extra = row.extra;
        // The rows write 1 0 R for the profile and 2 0 R for the mask with a Matte. Just the
        // leading digit is replaced by the number the document gave that object.
        if (const auto at = extra.find("1 0 R"); at != std::string::npos)
            extra.replace(at, 1, std::to_string(profile.num));
        if (const auto at = extra.find("2 0 R"); at != std::string::npos)
            extra.replace(at, 1, std::to_string(matte.num));
        // The 90,000,000 pixel row stores 16 bytes instead of real samples. It must still be
        // reported as too large and not as unreadable, so the size has to be judged before the
        // data is.
        const ObjRef im = row.w * row.h > 1'000'000
                              ? b.raw_image(row.w, row.h, row.n, extra, Samples(16, 0))
                              : b.flate_image(row.w, row.h, row.n, extra);
        b.page(draw("Im0", row.w, row.h, row.ppi), xobjects({{"Im0", im}}));
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        // The total is checked along with the single reason below, so an image with one obstacle
        // cannot be entered under a second one too.
        EXPECT_EQ(report.skipped_total(), row.why ? 1u : 0u);
        if (row.why) {
            EXPECT_EQ(report.skipped(*row.why), 1u);
        }
    }
}

// A soft mask has to match its image, so the pass treats the two as a unit: both are resized, or
// neither is.
TEST(ImagePass, SoftMasksFollowTheirImage) {
    // Resized with its image, as Flate, exactly the new size; not processed by itself even when
    // a page draws it.
    {
        Built b;
        const ObjRef mask = b.flate_image(400, 400, 1, "", 3);
        const ObjRef im = b.flate_image(400, 400, 3, "/SMask " + std::to_string(mask.num) + " 0 R");
        // Drawn by itself at 300 ppi, the mask would become 200 pixels wide. The expected 100 can
        // only come from its image, which goes to 400 * 150 / 600.
        b.page(draw("Im0", 400, 400, 600) + draw("M", 400, 400, 300),
               xobjects({{"Im0", im}, {"M", mask}}));
        Recorder progress;
        OptimizeReport report;
        ASSERT_TRUE(images::run(b.doc, b.pages, standard(), report, progress));
        // One image in the total shows that the mask is left out of the count, although the page
        // draws it like any other image.
        EXPECT_EQ(progress.seen, (std::vector<Stage>{Stage::image(0, 1), Stage::image(1, 1)}));
        EXPECT_EQ(report.images_examined, 1u);
        EXPECT_EQ(width_of(b, im), 100);
        // Taken after width_of has returned, because that call replaces the object this reference
        // relies on.
        const Stream& m = stream_of(b, mask);
        EXPECT_EQ(m.dict.integer("Width"), 100);
        EXPECT_EQ(m.dict.integer("Height"), 100);
        EXPECT_EQ(m.dict.name("Filter"), "FlateDecode");
        EXPECT_EQ(m.dict.name("ColorSpace"), "DeviceGray");
        auto samples = images::pixels(b.doc, m, 1);
        ASSERT_TRUE(samples);
        // Decoding the mask again proves that the data matches the new Width and Height, not just
        // that the dictionary was updated.
        EXPECT_EQ(samples->size(), 100u * 100u);
    }
    // A Matte keeps the image from being resized at all; a soft mask that is no stream too.
    for (const char* mask_extra : {"/Matte [0 0 0]", "/Decode [1 0]"}) {
        SCOPED_TRACE(mask_extra);
        Built b;
        const ObjRef mask = b.flate_image(400, 400, 1, mask_extra, 3);
        const ObjRef im = b.flate_image(400, 400, 3, "/SMask " + std::to_string(mask.num) + " 0 R");
        b.page(draw("Im0", 400, 400, 600), xobjects({{"Im0", im}}));
        const auto before = b.doc.get(im.num), mask_before = b.doc.get(mask.num);
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        EXPECT_EQ(b.doc.get(im.num), before);
        EXPECT_EQ(b.doc.get(mask.num), mask_before);
    }
    // At an unchanged size the soft mask is not touched.
    {
        Built b;
        // The same Matte that prevents resizing does not matter here: at 100 ppi the samples keep
        // their positions, so the image may be re-encoded alone.
        const ObjRef mask = b.flate_image(100, 100, 1, "/Matte [0 0 0]", 3);
        const ObjRef im = b.flate_image(100, 100, 3, "/SMask " + std::to_string(mask.num) + " 0 R");
        b.page(draw("Im0", 100, 100, 100), xobjects({{"Im0", im}}));
        const auto mask_before = b.doc.get(mask.num);
        OptimizeReport report;
        ASSERT_TRUE(run(b, standard(), report));
        EXPECT_EQ(report.images_recompressed, 1u);
        EXPECT_EQ(b.doc.get(mask.num), mask_before);
    }
}

// Puts three kinds of bad data next to a good image on one page. The pass must succeed as a whole,
// replace the good one and leave the others as they are, instead of stopping or storing partly
// decoded samples.
TEST(ImagePass, DamagedDataIsLeftAsItWas) {
    Built b;
    const ObjRef good = b.flate_image(300, 300, 3);
    // Both calls return the same stored object, since nothing changes the document in between, so
    // the two iterators belong to one buffer.
    Samples cut(stream_of(b, good).data.view().begin(), stream_of(b, good).data.view().end());
    cut.resize(cut.size() / 2);
    const ObjRef damaged = b.raw_image(300, 300, 3, "/Filter /FlateDecode", cut);
    Samples bad_jpeg = jpeg_of(photo(300, 300, 3), 300, 300, 3);
    bad_jpeg.resize(bad_jpeg.size() * 2 / 3);
    const ObjRef truncated = b.raw_image(300, 300, 3, "/Filter /DCTDecode", bad_jpeg);
    // The JPEG is intact, but its frame is 300 pixels wide and the dictionary says 301. Reading it
    // by the stated width would shift every row.
    const ObjRef wrong_size =
        b.raw_image(301, 300, 3, "/Filter /DCTDecode", jpeg_of(photo(300, 300, 3), 300, 300, 3));
    b.page(draw("A", 300, 300, 600) + draw("B", 300, 300, 600) + draw("C", 300, 300, 600) +
               draw("D", 301, 300, 600),
           xobjects({{"A", good}, {"B", damaged}, {"C", truncated}, {"D", wrong_size}}));
    const auto b1 = b.doc.get(damaged.num), b2 = b.doc.get(truncated.num),
               b3 = b.doc.get(wrong_size.num);
    OptimizeReport report;
    ASSERT_TRUE(run(b, standard(), report));
    EXPECT_EQ(report.images_examined, 4u);
    EXPECT_EQ(report.images_resampled, 1u);
    EXPECT_EQ(b.doc.get(damaged.num), b1);
    EXPECT_EQ(b.doc.get(truncated.num), b2);
    EXPECT_EQ(b.doc.get(wrong_size.num), b3);
}

TEST(ImagePass, ProgressAndCancelling) {
    // Makes a page with four images drawn in the order of their numbers, each of which the default
    // options resample, so the number of changed images tells how far the pass got. It returns
    // them in that same order.
    auto build = [](Built& b) {
        std::vector<ObjRef> ims;
        std::string content;
        Dict res;
        Dict x;
        for (int k = 0; k < 4; ++k) {
            ims.push_back(b.flate_image(200, 200, 3, "", static_cast<std::uint32_t>(k + 1)));
            x.set("I" + std::to_string(k), ref(ims.back()));
            content += draw(("I" + std::to_string(k)).c_str(), 200, 200, 600);
        }
        res.set("XObject", Object(x));
        b.page(content, res);
        return ims;
    };
    {
        Built b;
        build(b);
        Recorder progress;
        OptimizeReport report;
        ASSERT_TRUE(images::run(b.doc, b.pages, standard(), report, progress));
        // Four images give five reports: one before each image, carrying the number already done,
        // and a closing one with all four done.
        EXPECT_EQ(progress.seen,
                  (std::vector<Stage>{Stage::image(0, 4), Stage::image(1, 4), Stage::image(2, 4),
                                      Stage::image(3, 4), Stage::image(4, 4)}));
    }
    {
        Built b;
        b.page("", Dict{});
        Recorder progress;
        OptimizeReport report;
        ASSERT_TRUE(images::run(b.doc, b.pages, standard(), report, progress));
        // With nothing to do the opening and the closing report fall together, and a caller still
        // hears from the pass once.
        EXPECT_EQ(progress.seen, (std::vector<Stage>{Stage::image(0, 0)}));
    }
    // Refusing report k means that images 0 to k - 1 are finished. With k = 4 all the work is done
    // when the closing report is refused, and the run must still end as cancelled.
    for (std::size_t k = 0; k <= 4; ++k) {
        SCOPED_TRACE(k);
        Built b;
        const auto ims = build(b);
        std::vector<std::shared_ptr<const Object>> before;
        for (ObjRef i : ims)
            before.push_back(b.doc.get(i.num));
        Recorder progress;
        progress.stop_at = k;
        OptimizeReport report;
        auto r = images::run(b.doc, b.pages, standard(), report, progress);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, quorvant_optimize::OptimizeError::Kind::Cancelled);
        EXPECT_EQ(report.images_resampled, k);
        // Cancelling does not undo anything: images replaced before the refusal stay replaced, and
        // the rest keep their original objects. A caller that needs all or nothing has to keep its
        // own copy.
        for (std::size_t i = 0; i < ims.size(); ++i)
            EXPECT_EQ(b.doc.get(ims[i].num) != before[i], i < k) << i;
    }
}

// Checks the small readers the pass bases its decisions on, each with input in both its usual and
// its awkward forms.
TEST(Readers, IsDctComponentsAndDecodeArrays) {
    struct DctRow {
        const char* filter;
        images::Dct want;
    };
    // There are three answers because two would not do: the data is a JPEG to decode, it is
    // samples behind general filters, or the chain cannot be handled. A JPEG wrapped in another
    // filter falls into the last group, as does a filter entry that is not a name.
    for (const DctRow& row :
         {DctRow{"", images::Dct::No}, DctRow{"/Filter /DCT", images::Dct::Yes},
          DctRow{"/Filter /AHx", images::Dct::No}, DctRow{"/Filter []", images::Dct::No},
          DctRow{"/Filter [/A85 /DCTDecode]", images::Dct::CannotDecode},
          DctRow{"/Filter [/DCTDecode]", images::Dct::Yes},
          DctRow{"/Filter [/Fl /RL /LZW]", images::Dct::No},
          DctRow{"/Filter [/Fl 1]", images::Dct::CannotDecode},
          DctRow{"/Filter (DCTDecode)", images::Dct::CannotDecode},
          DctRow{"/Filter /JBIG2Decode", images::Dct::CannotDecode}}) {
        SCOPED_TRACE(row.filter);
        EXPECT_EQ(images::is_dct(pdf_dict(std::string("<<") + row.filter + ">>")), row.want);
    }
    Built b;
    const ObjRef icc3 = b.add(Object(Stream::flate(pdf_dict("<< /N 3 >>"), Samples(10, 0))));
    // A colour space may be a reference to a bare name, so the reader has to resolve it before
    // looking at it.
    const ObjRef gray = b.add(Object::name("DeviceGray"));
    struct CsRow {
        std::string cs;
        std::optional<int> want;
    };
    // CMYK yields no value from this reader, although the pass does resample CMYK images, so an
    // empty answer here does not by itself mean that an image is left alone.
    for (const CsRow& row : {CsRow{"/G", 1}, CsRow{"/RGB", 3}, CsRow{"/DeviceCMYK", std::nullopt},
                             CsRow{"[/CalGray << >>]", 1},
                             CsRow{"[/ICCBased " + std::to_string(icc3.num) + " 0 R]", 3},
                             CsRow{std::to_string(gray.num) + " 0 R", 1},
                             CsRow{"[/Indexed /DeviceRGB 1 <000000>]", std::nullopt},
                             CsRow{"[/Separation /Spot /DeviceGray 1 0 R]", std::nullopt},
                             CsRow{"[]", std::nullopt}}) {
        SCOPED_TRACE(row.cs);
        EXPECT_EQ(images::components(b.doc, pdf(row.cs)), row.want);
    }
    // The array needs a pair for every component, so two numbers are too few for three components.
    // Integers and reals are equal in meaning, but a string that looks like a number is refused.
    EXPECT_TRUE(images::is_identity_decode(b.doc, pdf("[0 1 0 1.0 0.0 1]"), 3));
    EXPECT_FALSE(images::is_identity_decode(b.doc, pdf("[0 1]"), 3));
    EXPECT_FALSE(images::is_identity_decode(b.doc, pdf("[1 0]"), 1));
    EXPECT_FALSE(images::is_identity_decode(b.doc, pdf("[0 (1)]"), 1));
}

// The answer is true for YCbCr data, false for components stored as they are, and empty when the
// markers or the parameters leave it open. Callers must keep false and empty apart, as only the
// former permits decoding.
TEST(Readers, YccEncodedMarkerScan) {
    const Samples plain = jpeg_of(photo(16, 16, 3), 16, 16, 3);
    auto stream = [](Samples data, std::string_view extra = "") {
        return Stream::from_raw(
            pdf_dict(std::string("<< /Filter /DCTDecode ") + std::string(extra) + " >>"),
            std::move(data));
    };
    Samples filled = plain; // fill bytes before the first marker after SOI
    filled.insert(filled.begin() + 2, {0xFF, 0xFF, 0xFF});
    // The length field of 12 includes its own two bytes, which leaves 10 for the payload. The
    // transform is the twelfth payload byte in with_adobe, so this segment ends before it.
    Samples short_adobe = plain; // an Adobe segment of 10 payload bytes
    short_adobe.insert(short_adobe.begin() + 2,
                       {0xFF, 0xEE, 0x00, 0x0C, 'A', 'd', 'o', 'b', 'e', 0, 0, 0, 0, 0});
    Samples many = {0xFF, 0xD8}; // 4,097 restart markers before the end
    for (int k = 0; k < 4097; ++k)
        many.insert(many.end(), {0xFF, 0xD0});
    many.insert(many.end(), {0xFF, 0xD9});
    // A segment length counts its own two bytes, so 1 is impossible. A scan that trusted it would
    // step to the middle of the length field and read the wrong bytes as markers.
    Samples bad_length = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0xFF, 0xD9};
    Samples unterminated(plain.begin(), plain.begin() + 30);
    // An empty document is enough, as the reader needs it to resolve references and these
    // dictionaries hold none.
    const Doc doc = Doc::new_empty();
    struct Row {
        const char* name;
        Stream s;
        std::optional<bool> want;
    };
    const Row rows[] = {
        {"JFIF", stream(plain), true},
        {"fill bytes", stream(filled), true},
        {"Adobe 1", stream(with_adobe(plain, 1)), true},
        {"Adobe 0", stream(with_adobe(plain, 0)), false},
        {"Adobe 0 agrees with ColorTransform 0",
         stream(with_adobe(plain, 0), "/DecodeParms << /ColorTransform 0 >>"), false},
        {"Adobe 2", stream(with_adobe(plain, 2)), std::nullopt},
        {"short Adobe payload", stream(short_adobe), std::nullopt},
        {"4,097 markers", stream(many), std::nullopt},
        {"length below 2", stream(bad_length), std::nullopt},
        {"no scan before the end", stream(unterminated), std::nullopt},
        {"no SOI", stream(Samples(plain.begin() + 2, plain.end())), std::nullopt},
        {"ColorTransform 1", stream(plain, "/DecodeParms << /ColorTransform 1 >>"), true},
        {"ColorTransform a name", stream(plain, "/DecodeParms << /ColorTransform /No >>"),
         std::nullopt},
        {"DecodeParms null", stream(plain, "/DecodeParms null"), true},
        {"DecodeParms a number", stream(plain, "/DecodeParms 3"), std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(images::ycc_encoded(doc, row.s), row.want);
    }
}

// The frame inside the data must agree with what the caller states, in width, height and number of
// components; any difference gives no samples at all.
TEST(Readers, JpegSamplesNeedTheStatedFrame) {
    const Samples grey = photo(32, 24, 1);
    const Samples g = jpeg_of(grey, 32, 24, 1);
    EXPECT_TRUE(images::jpeg_samples(g, 32, 24, 1, false));
    // Swapped sides give the same number of pixels, 768, so a check of the total length alone
    // would let this through with scrambled rows.
    EXPECT_FALSE(images::jpeg_samples(g, 24, 32, 1, false));
    EXPECT_FALSE(images::jpeg_samples(g, 32, 24, 3, false));
    const Samples c = jpeg_of(photo(32, 24, 3), 32, 24, 3);
    EXPECT_FALSE(images::jpeg_samples(c, 32, 24, 1, false));
    EXPECT_EQ(images::jpeg_samples(c, 32, 24, 3, true)->size(), 32u * 24u * 3u);
    // An Adobe transform-0 frame without JFIF holds RGB as stored: never converted as YCbCr.
    const Samples rgb = with_adobe(c, 0, true);
    EXPECT_FALSE(images::jpeg_samples(rgb, 32, 24, 3, true));
    EXPECT_TRUE(images::jpeg_samples(rgb, 32, 24, 3, false));
    // The data ends inside a marker, before any frame; the reader must answer with no samples.
    EXPECT_FALSE(images::jpeg_samples(Samples{0xFF, 0xD8, 0xFF}, 32, 24, 3, true));
}

} // namespace

} // namespace optimize_images_test
