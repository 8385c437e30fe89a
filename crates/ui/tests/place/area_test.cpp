// The document area's steps after the frame for the tools here: a finished signature rectangle
// starts signing over it and hands back to Select; a snapshot marquee is taken only at its
// size, with copying allowed, and its outcome is the toast.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "area/area_fixtures.hpp"

namespace area_test_file {

namespace {

namespace cv = quorvant_ui::canvas;
using area_test::Host;

// Stands in for the app and writes each request to the shared call list, so the tests can compare
// what was asked and in which order. Its answers come from the two fields below.
struct PlaceHost : Host {
    bool copy_allowed = true;
    // The pixel size a successful snapshot reports. Left empty, the snapshot fails with the error
    // text below.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> shot;
    bool may_copy(cv::DocId) override {
        calls.push_back("may copy");
        return copy_allowed;
    }
    // Records the page and the width cut to a whole number; the tab isn't recorded.
    quorvant_core::Result<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
        std::size_t, cv::PageIndex page, quorvant_toolkit::Rect r) override {
        calls.push_back("snapshot " + std::to_string(page) + " " + std::to_string(int(r.width())));
        if (shot) return *shot;
        return std::unexpected(std::string("the area is too large at this zoom"));
    }
    // Writes down the first and last of the four coordinates, so {10, 20, 110, 70} appears as
    // "10,70".
    void start_signing_over(std::size_t tab, cv::PageIndex page, std::array<double, 4> r,
                            bool certify) override {
        calls.push_back("sign " + std::to_string(tab) + " " + std::to_string(page) + " " +
                        std::to_string(int(r[0])) + "," + std::to_string(int(r[3])) +
                        (certify ? " certify" : ""));
    }
};

TEST(PlaceArea, ASignatureRectangleStartsSigningAndEndsTheTool) {
    for (const bool certify : {false, true}) {
        PlaceHost host;
        host.add(area_test::plain_doc(3));
        host.active = cv::ActiveTool{cv::tool::kSign, 0, certify};
        auto h = area_test::harness(host);
        // The first step lets the area run a frame before the rectangle is planted. The second
        // then handles it as one finished by a drag.
        h->step();
        host.views[0].place.sign_rect = cv::place::SignRect{2, {10, 20, 110, 70}};
        h->step();
        // The rectangle must be cleared once used, or the next frame would start signing again.
        EXPECT_FALSE(host.views[0].place.sign_rect);
        EXPECT_EQ(host.calls, std::vector<std::string>{std::string("sign 0 2 10,70") +
                                                       (certify ? " certify" : "")});
        EXPECT_EQ(host.active.code, cv::tool::kSelect);
    }
}

TEST(PlaceArea, TheSnapshotMarqueeIsConsumedAndReported) {
    struct Row {
        const char* name;
        quorvant_toolkit::Rect rect;
        bool copy_allowed;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> shot;
        std::vector<std::string> calls;
    };
    // A width of 1.9 is dropped before permission is even asked. The 100 × 50 area reports 200 ×
    // 100 because the toast shows the pixels returned by the snapshot, not the marquee's own size.
    // A refusal ends after the permission call, with no toast from the area itself.
    const Row rows[] = {
        {"too thin", {{0, 0}, {1.9f, 300}}, true, std::nullopt, {}},
        {"copied", {{0, 0}, {100, 50}}, true, std::pair<std::uint32_t, std::uint32_t>{200, 100},
         {"may copy", "snapshot 1 100", "toast The selected area has been copied (200 \u00d7 100 pixels)"}},
        {"failed", {{0, 0}, {100, 50}}, true, std::nullopt,
         {"may copy", "snapshot 1 100", "toast Couldn't take the snapshot: the area is too large at this zoom"}},
        {"not allowed", {{0, 0}, {100, 50}}, false, std::nullopt, {"may copy"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PlaceHost host;
        host.add(area_test::plain_doc(3));
        host.active.code = cv::tool::kSnapshot;
        host.copy_allowed = row.copy_allowed;
        host.shot = row.shot;
        auto h = area_test::harness(host);
        h->step();
        host.views[0].marquee = cv::DocView::Marquee{1, row.rect};
        h->step();
        // The marquee is cleared in each case, including a refusal or a failure, so one drag can't
        // be handled again in the next frame.
        EXPECT_FALSE(host.views[0].marquee);
        EXPECT_EQ(host.calls, row.calls);
    }
}

}  // namespace

}  // namespace area_test_file
