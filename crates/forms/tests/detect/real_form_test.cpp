// Detection on a real drawn form: the shapes of the 1040 form's pages, with its own fields
// ignored, give proposals that land where the form's authors put their widgets.

#include "quorvant_forms/detect.hpp"
#include "quorvant_forms/read.hpp"

#include "quorvant_testkit/corpus.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace real_form_test {

namespace {

namespace detect = quorvant_forms::detect;
using detect::Rect;

double iou(const Rect& a, const Rect& b) {
    const double w = std::min(a[2], b[2]) - std::max(a[0], b[0]);
    const double h = std::min(a[3], b[3]) - std::max(a[1], b[1]);
    if (w <= 0 || h <= 0) return 0;
    const double both = w * h;
    return both / ((a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - both);
}

Rect normal(const std::array<double, 4>& r) {
    return {std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
}

TEST(DetectRealForm, ProposalsLandOnTheAuthorsWidgets) {
    QV_REQUIRE_CORPUS();
    const auto doc = form_fixture::open_file(quorvant_testkit::corpus_dir() / "pdfjs/prefilled_f1040.pdf");
    ASSERT_TRUE(doc);
    const auto fields = quorvant_forms::read::fields_with_adopted(*doc).fields;
    std::size_t widgets = 0, widgets_matched = 0, proposals = 0, proposals_matched = 0;
    for (std::uint64_t page = 0; page < 2; ++page) {
        std::vector<Rect> originals;
        for (const auto& f : fields)
            for (const auto& w : f.widgets)
                if (w.page == page) originals.push_back(normal(w.rect));
        // No words (the text layer is the engine's) and no occupied rectangles: every shape
        // is free to become a field.
        const auto out = detect::detect({}, detect::page_shapes(*doc, page), {}, {});
        for (std::size_t i = 0; i < out.size(); ++i)
            for (std::size_t j = i + 1; j < out.size(); ++j)
                EXPECT_FALSE(detect::overlap(out[i].rect, out[j].rect)) << out[i].name << " " << out[j].name;
        std::vector<std::string> names;
        for (const auto& c : out) names.push_back(c.name);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
        widgets += originals.size();
        proposals += out.size();
        for (const auto& o : originals)
            if (std::any_of(out.begin(), out.end(), [&](const auto& c) { return iou(c.rect, o) >= 0.5; })) ++widgets_matched;
        for (const auto& c : out)
            if (std::any_of(originals.begin(), originals.end(), [&](const Rect& o) { return iou(c.rect, o) >= 0.5; }))
                ++proposals_matched;
    }
    std::printf("widgets %zu, matched by a proposal %zu; proposals %zu, matching a widget %zu\n", widgets,
                widgets_matched, proposals, proposals_matched);
    // Measured without words: 99 of the 242 widgets matched, 99 of 133 proposals on a widget.
    EXPECT_GE(widgets_matched, 90u);
    EXPECT_GE(proposals_matched * 10, proposals * 7);
}

} // namespace

}  // namespace real_form_test
