// Fragment merging on generated pages: columns of strips become one image drawn once, everything
// that is not an upright edge-to-edge column of plain 8-bit strips is left alone, and the merged
// page draws the same picture (mutool renderings compared with ImageMagick, qpdf --check).

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_edit/apply.hpp"
#include "quorvant_edit/marks.hpp"
#include "quorvant_filters/filters.hpp"
#include "quorvant_optimize/fragments.hpp"
#include "quorvant_optimize/images.hpp"
#include "quorvant_testkit/tool.hpp"

#include "image_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

namespace fragments_test {

namespace {

using namespace optimize_fixture;
namespace fragments = quorvant_optimize::fragments;
namespace images = quorvant_optimize::images;
using quorvant_optimize::OptimizeReport;
using quorvant_optimize::Stage;

// Progress stub for the merge: it checks that the stage reported is the merging one, counts the
// calls and returns `answer`, so a test can cancel by setting that to false.
struct Go final : quorvant_optimize::Progress {
    int calls = 0;
    bool answer = true;
    bool report(const Stage& s) override {
        EXPECT_EQ(s, Stage::merging_fragments());
        ++calls;
        return answer;
    }
};

// One strip of a test page. By default it has 1000 x 250 pixels on 400 x 100 points, which is 180
// ppi both ways: 1000 / (400 / 72) = 180 and 250 / (100 / 72) = 180. Tests spoil one property at a
// time.
struct Strip {
    double y;
    std::string extra_dict = ""; // more image dictionary entries
    std::string matrix = "";     // replaces "400 0 0 100 100 y"
    std::uint32_t width = 1000, height = 250;
    int n = 3;
    std::string before = ""; // operators written before the group
};

// A page drawing `strips` in order, each image named S0, S1, …
struct StripPage {
    Built b;
    ObjRef page;
    std::vector<ObjRef> images;

    // Writes a grey square, then one "q cm Do Q" group per strip, then `tail`. `extra_names` goes
    // into the XObject dictionary as written, and `inherit` puts the resources on the page tree
    // node instead of the page.
    explicit StripPage(const std::vector<Strip>& strips, std::string_view tail = "",
                       bool inherit = false, std::string_view extra_names = "") {
        std::string content = "0.5 g 0 0 50 50 re f\n";
        Dict x = pdf_dict(std::string("<<") + std::string(extra_names) + ">>");
        // The seed goes up with each strip, so the comparison of the merged samples does not have
        // to tell apart strips built from one seed.
        std::uint32_t seed = 1;
        for (std::size_t k = 0; k < strips.size(); ++k) {
            const Strip& s = strips[k];
            const ObjRef img = b.flate_image(s.width, s.height, s.n, s.extra_dict, seed++);
            images.push_back(img);
            x.set("S" + std::to_string(k), ref(img));
            // A matrix given by the test replaces the whole default, and `y` then has no effect on
            // the content.
            const std::string m =
                s.matrix.empty() ? "400 0 0 100 100 " + std::to_string(s.y) : s.matrix;
            content += s.before + "q " + m + " cm /S" + std::to_string(k) + " Do Q\n";
        }
        content += tail;
        Dict res;
        res.set("XObject", Object(std::move(x)));
        if (inherit) {
            // The page is first made with empty resources, and the entry is then removed. An empty
            // dictionary left on the page would take precedence over the parent's, and the strips'
            // names would not be found.
            page = b.page(content, Dict{});
            Object p = *b.doc.get(page.num);
            p.as_dict_mut()->remove("Resources");
            b.doc.set(page.num, 0, std::move(p));
            Dict tree = *b.doc.get(b.pages_ref.num)->as_dict();
            tree.set("Resources", Object(std::move(res)));
            b.doc.set(b.pages_ref.num, 0, Object(std::move(tree)));
        } else {
            page = b.page(content, std::move(res));
        }
    }

    // Returns how many strips were merged. An error fails the test and gives 0, so the tests that
    // expect an error call merge_page themselves.
    std::uint64_t merge(OptimizeReport& report) {
        Go go;
        auto r = fragments::merge_page(b.doc, page, report, go);
        EXPECT_TRUE(r);
        return r ? *r : 0;
    }

    // Read anew at each call, so after a merge it shows the page's new entries; the copy returned
    // does not follow later changes.
    Dict page_dict() const { return *b.doc.get(page.num)->as_dict(); }
    // Decodes the page's current content and parses it into operators, which lets the tests judge
    // the content by its operators and not by its bytes.
    std::vector<quorvant_content::Op> ops() const {
        const Dict d = page_dict();
        quorvant_cos::budget::DecodeBudget budget;
        const auto bytes = images::content_bytes(b.doc, *d.get("Contents"), budget);
        EXPECT_TRUE(bytes);
        return quorvant_content::parse_pieces(*bytes, {}).ops;
    }
};

// Builds default strips from their lower edges, in the order in which they are to be drawn.
std::vector<Strip> column(std::initializer_list<double> ys) {
    std::vector<Strip> out;
    for (double y : ys)
        out.push_back({y});
    return out;
}

// An operand that is no number becomes NaN. NaN equals nothing, so a comparison with the expected
// matrix then fails instead of passing on a made-up value.
std::vector<double> numbers(const quorvant_content::Op& op) {
    std::vector<double> out;
    for (const auto& o : op.operands)
        out.push_back(o.as_f64().value_or(std::nan("")));
    return out;
}

// The "q cm Do Q" the merge put in and the image it draws.
std::pair<std::vector<double>, ObjRef> placement(const StripPage& p, std::string_view name) {
    // Slides a window of four operators over the page and stops where the third is a Do of `name`.
    // The bound k + 3 keeps the last operator of the window in range, and the expectations check
    // that the neighbours are q, cm and Q.
    const auto ops = p.ops();
    for (std::size_t k = 0; k + 3 < ops.size(); ++k)
        if (ops[k + 2].name == "Do" && ops[k + 2].operands.at(0).as_name() == name) {
            EXPECT_EQ(ops[k].name, "q");
            EXPECT_EQ(ops[k + 1].name, "cm");
            EXPECT_EQ(ops[k + 3].name, "Q");
            const Dict x = *images::page_resources(p.b.doc, p.page)->get("XObject")->as_dict();
            return {numbers(ops[k + 1]), *x.reference(name)};
        }
    // Records the failure and returns an empty matrix, so the caller's comparison fails too but
    // nothing is dereferenced.
    ADD_FAILURE() << "no placement of " << name;
    return {};
}

// The pixels that differ (exact) or the normalised mean absolute error between mutool renderings
// of two files at `dpi`; the second file must pass qpdf --check.
double render_difference(const std::string& a_pdf, const std::string& b_pdf, bool exact,
                         int dpi = 150) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("a.pdf"), a_pdf);
    quorvant_testkit::write_file(dir.file("b.pdf"), b_pdf);
    auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("b.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    for (const char* f : {"a", "b"}) {
        auto r = quorvant_testkit::run_tool({"mutool", "draw", "-q", "-r", std::to_string(dpi),
                                             "-o", dir.file(std::string(f) + ".png"),
                                             dir.file(std::string(f) + ".pdf")});
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    // AE counts differing pixels and MAE averages the error. The exit code is left alone, since it
    // is nonzero for pictures that differ.
    auto r = quorvant_testkit::run_tool({"compare", "-metric", exact ? "AE" : "MAE",
                                         dir.file("a.png"), dir.file("b.png"), "null:"});
    // std::stod reads the leading number, which for AE is the pixel count; the normalised value in
    // parentheses is needed for MAE alone. Missing parentheses count as the largest error.
    if (exact) return std::stod(r.err);
    const auto open = r.err.find('(');
    return open == std::string::npos ? 1.0 : std::stod(r.err.substr(open + 1));
}

// The order in which the strips are drawn must not matter: both orders have to give the same
// placement and the same samples from top to bottom.
TEST(MergePage, FourStripsTopFirstOrBottomFirstBecomeOneImage) {
    for (const auto& ys :
         {std::vector<double>{700, 600, 500, 400}, std::vector<double>{400, 500, 600, 700}}) {
        SCOPED_TRACE(ys.front());
        std::vector<Strip> strips;
        for (double y : ys)
            strips.push_back({y});
        StripPage p(strips);
        // Saved first, because the merge changes the document in place.
        const std::string before = p.b.save();
        OptimizeReport report;
        EXPECT_EQ(p.merge(report), 4u);
        EXPECT_EQ(report.merged_images, 1u);
        EXPECT_EQ(report.merged_fragments, 0u); // the run adds the sum
        const auto [cm, image] = placement(p, "QVMerged1");
        // The strips cover y from 400 to 700 + 100 = 800, so the merged image is 400 points high
        // with its lower edge at 400. Width and x stay those of the strips.
        EXPECT_EQ(cm, (std::vector<double>{400, 0, 0, 400, 100, 400}));
        const auto ops = p.ops();
        ASSERT_EQ(ops.size(), 3u + 4u); // the grey square's g, re, f and the placement
        // The new content stream holds only its filter.
        const auto content = p.b.doc.get(p.page_dict().reference("Contents")->num);
        EXPECT_EQ(content->as_stream()->dict, pdf_dict("<< /Filter /FlateDecode >>"));
        // The merged image: strips top to bottom, exactly their samples.
        const auto merged = p.b.doc.get(image.num);
        const Stream& s = *merged->as_stream();
        EXPECT_EQ(s.dict.integer("Width"), 1000);
        EXPECT_EQ(s.dict.integer("Height"), 1000);
        EXPECT_EQ(s.dict.name("ColorSpace"), "DeviceRGB");
        const auto px = images::pixels(p.b.doc, s, 3);
        ASSERT_TRUE(px);
        // Image rows run downwards while page coordinates run upwards, so the expected samples
        // start with the strip at 700. Its place in the drawing order is looked up, since
        // images[k] follows that order and not the height. Four strips of 250 rows give the 1000
        // rows checked above.
        Samples want;
        for (double y : {700.0, 600.0, 500.0, 400.0}) {
            const std::size_t k =
                static_cast<std::size_t>(std::find(ys.begin(), ys.end(), y) - ys.begin());
            const auto strip =
                images::pixels(p.b.doc, *p.b.doc.get(p.images[k].num)->as_stream(), 3);
            want.insert(want.end(), strip->begin(), strip->end());
        }
        EXPECT_TRUE(*px == want);
        // At the strips' own 180 ppi every pixel is the same. At 150 dpi the rasteriser's
        // downscaler samples one tall image at other phases than four short ones.
        const std::string after = p.b.save();
        EXPECT_EQ(render_difference(before, after, true, 180), 0.0);
        EXPECT_LE(render_difference(before, after, false, 150), 0.004);
    }
}

TEST(MergePage, RunsThatAreNotColumnsOfPlainStripsStay) {
    // Apart from the first case, which is one strip short, the third of four strips is made unfit
    // or moved. That leaves no run of four, so the whole page has to stay as it was. In the gap
    // case the third strip's top is 498.9 + 100 = 598.9, which leaves 1.1 points below the strip
    // at 600, over 1 % of its height of 100; the fourth touches the third again.
    const std::vector<std::pair<std::string, std::vector<Strip>>> cases = {
        {"three strips", column({700, 600, 500})},
        {"rotation", {{700}, {600}, {500, "", "400 0.01 0 100 100 500"}, {400}}},
        {"skew", {{700}, {600}, {500, "", "400 0 0.01 100 100 500"}, {400}}},
        {"mirrored", {{700}, {600}, {500, "", "-400 0 0 100 500 500"}, {400}}},
        {"upside down", {{700}, {600}, {500, "", "400 0 0 -100 100 600"}, {400}}},
        {"grey among RGB", {{700}, {600}, {500, "", "", 1000, 250, 1}, {400}}},
        {"other colour space", {{700}, {600}, {500, "/ColorSpace [/ICCBased 999 0 R]"}, {400}}},
        {"gap over 1 %", {{700}, {600}, {498.9}, {398.9}}},
        {"operator between", {{700}, {600}, {500, "", "", 1000, 250, 3, "/G0 gs "}, {400}}},
        {"soft mask", {{700}, {600}, {500, "/SMask 1 0 R"}, {400}}},
        {"mask", {{700}, {600}, {500, "/Mask [0 10 0 10 0 10]"}, {400}}},
        {"inverted decode", {{700}, {600}, {500, "/Decode [1 0 1 0 1 0]"}, {400}}},
        {"16 bits", {{700}, {600}, {500, "/BitsPerComponent 16"}, {400}}},
    };
    for (const auto& [what, strips] : cases) {
        SCOPED_TRACE(what);
        StripPage p(strips);
        // The value is copied before the merge and compared afterwards, so a rewritten content
        // stream would show even if the merge reported 0.
        const Object contents = *p.page_dict().get("Contents");
        OptimizeReport report;
        EXPECT_EQ(p.merge(report), 0u);
        EXPECT_EQ(report.merged_images, 0u);
        EXPECT_EQ(*p.page_dict().get("Contents"), contents);
    }
    // A gap within 1 % still joins; the rows it leaves stay white.
    StripPage close(column({700, 600, 499.5, 399.5}));
    OptimizeReport report;
    // Here the third strip's top is 499.5 + 100 = 599.5, a gap of 0.5 points or 0.5 % of the
    // height.
    EXPECT_EQ(close.merge(report), 4u);
}

TEST(MergePage, StripsOfOtherWidthsAndDensitiesAreResampledToTheLargest) {
    std::vector<Strip> strips = column({700, 600, 500, 400});
    // The widest strip sets the width, 1000. The densest sets the rows, 250 per 100 points, so 400
    // points give 1000 rows although the strips hold only 250 + 250 + 125 + 250 = 875.
    strips[1].width = 500;
    strips[2].height = 125; // half the vertical density
    StripPage p(strips);
    const std::string before = p.b.save();
    OptimizeReport report;
    EXPECT_EQ(p.merge(report), 4u);
    const auto [cm, image] = placement(p, "QVMerged1");
    const auto merged = p.b.doc.get(image.num);
    EXPECT_EQ(merged->as_stream()->dict.integer("Width"), 1000);
    EXPECT_EQ(merged->as_stream()->dict.integer("Height"), 1000);
    // Two strips were resampled, so the pictures are compared by mean error and not pixel by
    // pixel.
    EXPECT_LE(render_difference(before, p.b.save(), false), 0.004);
}

TEST(MergePage, UnreadableContentLeavesThePageAlone) {
    // A stray delimiter anywhere on the page.
    StripPage stray(column({700, 600, 500, 400}), ") 0 0 m\n");
    OptimizeReport report;
    // The strips come before the stray delimiter and are intact, yet the page as a whole is
    // refused: rewriting content that was not fully understood could lose some of it.
    EXPECT_EQ(stray.merge(report), 0u);
    // A damaged second content stream.
    StripPage damaged(column({700, 600, 500, 400}));
    Dict d = pdf_dict("<< /Filter /FlateDecode >>");
    const ObjRef bad = damaged.b.add(Object(Stream::from_raw(d, {0x78, 0x9c, 0x01, 0x02})));
    Dict pd = damaged.page_dict();
    // Contents becomes an array of the good stream followed by the damaged one. The four strips
    // are readable in the first, but merging them would mean rewriting the page without the part
    // that cannot be decoded.
    pd.set("Contents", Object(Array{*pd.get("Contents"), ref(bad)}));
    damaged.b.doc.set(damaged.page.num, 0, Object(pd));
    EXPECT_EQ(damaged.merge(report), 0u);
    EXPECT_EQ(report.merged_images, 0u);
}

TEST(MergePage, NamesSkipTakenOnesAndCountOnAcrossRuns) {
    // Two columns with a fill between; QVMerged1 is taken already.
    std::vector<Strip> strips = column({700, 600, 500, 400});
    // The second column is 200 points wide at x = 300, with lower edges from 300 down to 0. Its
    // first strip is preceded by a path operator, which ends the run of the first column.
    for (double y : {300.0, 200.0, 100.0, 0.0})
        strips.push_back({y, "", "200 0 0 100 300 " + std::to_string(y), 1000, 250, 3,
                          y == 300 ? "0 0 m " : ""});
    StripPage p(strips, "", false, "/QVMerged1 1 0 R");
    OptimizeReport report;
    // Both columns count, four strips each, while merged_images counts the two results.
    EXPECT_EQ(p.merge(report), 8u);
    EXPECT_EQ(report.merged_images, 2u);
    // With QVMerged1 taken, numbering starts at 2 and goes on to 3 for the second column. Their
    // matrices show which is which: the first spans 400 to 800, the second 0 to 400.
    EXPECT_EQ(placement(p, "QVMerged2").first, (std::vector<double>{400, 0, 0, 400, 100, 400}));
    EXPECT_EQ(placement(p, "QVMerged3").first, (std::vector<double>{200, 0, 0, 400, 300, 0}));
}

TEST(MergePage, InheritedResourcesAreCopiedOntoThePage) {
    StripPage p(column({700, 600, 500, 400}), "", true);
    // A copy of the parent node from before the merge. The node has to stay equal to it, because
    // its resources can serve other pages as well.
    const Object parent = *p.b.doc.get(p.b.pages_ref.num);
    OptimizeReport report;
    EXPECT_EQ(p.merge(report), 4u);
    EXPECT_EQ(*p.b.doc.get(p.b.pages_ref.num), parent);
    const Dict own = *p.page_dict().get("Resources")->as_dict();
    const Dict& x = *own.get("XObject")->as_dict();
    // The page's own dictionary hides the inherited one entirely, so the old names must be copied
    // along with the new one; otherwise content that still uses them would draw nothing.
    EXPECT_TRUE(x.get("S0") && x.get("S3") && x.get("QVMerged1"));
}

TEST(MergePage, CancelStopsBeforeTheFirstMerge) {
    StripPage p(column({700, 600, 500, 400}));
    OptimizeReport report;
    Go stop;
    // The first report is already refused. The merge must then answer with an error, not with a
    // count of 0, which would look like a page with nothing to merge.
    stop.answer = false;
    auto r = fragments::merge_page(p.b.doc, p.page, report, stop);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message(), "the optimization was cancelled");
    EXPECT_EQ(report.merged_images, 0u);
}

// Marks and added items are found again by the tag of their own content stream: a page that
// carries one keeps its streams, so the footer can still be removed.
TEST(MergePage, PagesWithMarksAreNotMerged) {
    StripPage p(column({700, 600, 500, 400}));
    quorvant_edit::marks::HeaderFooter footer;
    footer.texts[4] = "page <<1>>";
    const std::vector<std::uint64_t> first{0};
    ASSERT_TRUE(
        quorvant_edit::apply::add_header_footer(p.b.doc, first, footer, false, {2024, 3, 5}));
    OptimizeReport report;
    // The strips alone would merge, as the other tests show, so the 0 here comes from the footer.
    EXPECT_EQ(p.merge(report), 0u);
    auto removed = quorvant_edit::apply::remove_marks(p.b.doc, first,
                                                      quorvant_edit::added::MarkKind::HeaderFooter);
    ASSERT_TRUE(removed);
    // Exactly the one mark added above is found and removed after the merge attempt.
    EXPECT_EQ(*removed, 1u);
}

TEST(Fragments, GroupsAndColumnsFromTheirParts) {
    auto parse = [](std::string_view text) {
        return quorvant_content::parse_pieces(
                   std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), {})
            .ops;
    };
    // Later cm matrices go in front: translate then scale gives scale × translate.
    const auto ops = parse("q 1 0 0 1 10 20 cm 2 0 0 3 0 0 cm /A Do Q q /A Do Q q 1 0 0 1 0 0 cm "
                           "/A Do Q q 1 0 0 1 0 0 cm /A Do");
    // The operators of the four groups start at indexes 0, 5, 8 and 12. The first is q, cm, cm,
    // Do, Q at 0 to 4, so the next one to look at is 5.
    const auto g = fragments::group_at(ops, ops.size(), 0);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->next, 5u);
    EXPECT_EQ(g->name, "A");
    // Combined the other way round, the offsets would be scaled too and come out as 20 and 60
    // instead of 10 and 20.
    EXPECT_EQ(g->matrix, (quorvant_content::Matrix{2, 0, 0, 3, 10, 20}));
    EXPECT_FALSE(fragments::group_at(ops, ops.size(), 5)); // no cm
    EXPECT_TRUE(fragments::group_at(ops, ops.size(), 8));
    EXPECT_FALSE(fragments::group_at(ops, 10, 8));          // the Q outside the count
    EXPECT_FALSE(fragments::group_at(ops, ops.size(), 12)); // no Q at the end

    using F = fragments::Fragment;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The fragments come in as bottom, top, middle. stacked also reorders the vector in place,
    // from the top down, so the upper edges read 30, 20, 10 afterwards.
    std::vector<F> upside{{0, 0, 10, 10}, {0, 20, 10, 30}, {0, 10, 10, 20}};
    EXPECT_TRUE(fragments::stacked(upside));
    EXPECT_EQ(upside[0].y1, 30);
    EXPECT_EQ(upside[2].y1, 10);
    // NaN compares false with every number, so such fragments have no consistent order; they have
    // to be refused wherever the NaN stands.
    std::vector<F> with_nan{{0, 0, 10, 10}, {0, nan, 10, 30}, {0, 10, 10, nan}};
    EXPECT_FALSE(fragments::stacked(with_nan));
    // A side edge that is off by 0.02 on a width of 10, or 0.2 %, is too much. The next case is
    // off by 0.005, or 0.05 %, with a gap of 0.05 between the fragments, 0.5 % of the height, and
    // passes.
    std::vector<F> narrow{{0, 0, 10, 10}, {0.02, 10, 10, 20}};
    EXPECT_FALSE(fragments::stacked(narrow));
    std::vector<F> nearly{{0, 0, 10, 10}, {0.005, 10.05, 10, 20}};
    EXPECT_TRUE(fragments::stacked(nearly));
}

} // namespace

} // namespace fragments_test
