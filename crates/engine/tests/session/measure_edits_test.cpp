// The measurement edits and page queries through the session with the real measurement
// library.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_measure/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace measure_edits_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;

// Sets a drawing scale on part of a page and follows it through undo and redo, with queries before
// and after each step. The query answers with the scale of a viewport that covers the point, or
// with the caller's fallback unit when none does, so the unit shows which state the document is
// in. The later parts check that view and user coordinates invert each other and that an empty
// rectangle is refused.
TEST(MeasureEdits, ViewportScaleIsUndoneAndRedone) {
    QV_REQUIRE_CORPUS();
    const auto text = tk::read_file((tk::corpus_dir() / "perf/pdf-spec-1-100.pdf").string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    Session session;
    auto id = session.open("spec.pdf", {}, bytes, std::nullopt);
    ASSERT_TRUE(id) << id.error().message();
    const auto scale = quorvant_measure::Scale::from_ratio({0, 0}, {1, 0},
                                                           quorvant_measure::PageUnit::In, "ft", 1,
                                                           10, 2);
    ASSERT_TRUE(scale);
    // Finds the document by id on each call, so each answer reflects the latest edit, undo or
    // redo. The fallback is millimetres per point: 25.4 mm to the inch over 72 points.
    const auto at = [&](quorvant_measure::Point p) {
        return queries::measurement_scale_or(session.services(), **session.find(*id), 0, p, "mm",
                                             25.4 / 72);
    };
    EXPECT_EQ(at({100, 100})->unit, "mm");
    auto applied = session.apply(*id, edit::SetMeasurementScale{"plan", *scale, 0, {50, 50, 300, 300}});
    ASSERT_TRUE(applied) << applied.error().message();
    EXPECT_EQ(at({100, 100}).value(), *scale);
    // 400 lies beyond the rectangle's far edge at 300, so the fallback still applies here.
    EXPECT_EQ(at({400, 400})->unit, "mm");
    ASSERT_TRUE(session.undo(*id));
    EXPECT_EQ(at({100, 100})->unit, "mm");
    ASSERT_TRUE(session.redo(*id));
    EXPECT_EQ(at({100, 100})->ratio, "1 in = 10 ft");

    auto view = queries::measurement_to_view(session.services(), **session.find(*id), 0, {100, 700});
    ASSERT_TRUE(view) << view.error();
    auto back = queries::measurement_to_user(session.services(), **session.find(*id), 0, *view);
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->first, 100, 1e-9);
    EXPECT_NEAR(back->second, 700, 1e-9);

    // The rectangle runs from x 5 to x 5: its height is 4 but its width is 0, so it is not
    // positive.
    auto refused = session.apply(*id, edit::SetMeasurementScale{"plan", *scale, 0, {5, 5, 5, 9}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "viewport needs a positive rectangle and a name of at most 256 bytes");
}

}  // namespace

}  // namespace measure_edits_test
