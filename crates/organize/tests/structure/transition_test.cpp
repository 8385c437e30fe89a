// Page transitions: the /Trans dictionary each style writes, /Dur, and the argument checks
// that come before any write.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_cos/writer.hpp"
#include "quorvant_organize/transition.hpp"

namespace transition_test {

namespace {

using namespace organize_test;
using quorvant_organize::TransitionEffect;
using quorvant_organize::TransitionSpec;
namespace transition = quorvant_organize::transition;

// Three pages (objects 3, 4, 5); the first already carries a transition and a display time.
Document three_pages() {
    // Page indices are zero-based, so index 0 is object 3, index 1 object 4 and index 2 object 5.
    // Object 3 starts with /Trans and /Dur so that their removal can be observed, and its /Rotate
    // must survive every edit.
    return open_body(
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /Trans << /S /Dissolve >> /Dur 3 /Rotate 90 >>"
        " endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R >> endobj\n"
        "5 0 obj << /Type /Page /Parent 2 0 R >> endobj\n");
}

// A missing key arrives as a null pointer and becomes "absent", so a failed lookup shows up as a
// readable mismatch instead of a null dereference.
std::string syntax(const Object* value) {
    if (!value) return "absent";
    std::vector<std::uint8_t> out;
    quorvant_cos::writer::serialize(*value, out);
    return std::string(out.begin(), out.end());
}

// Only the style is set; every other field keeps its default. The expected strings rely on that: a
// default duration of 1 writes no /D, and an unset direction gives /Di /None for Fly.
TransitionEffect effect(std::string style) {
    TransitionEffect e;
    e.style = std::move(style);
    return e;
}

// The comparison is on exact serialized text, so the order of keys counts as well as their values:
// /Type, /S, /D, /Dm, /M, /Di, /SS, /B.
TEST(Transition, WritesEachStylesKeys) {
    struct Row {
        const char* what;
        TransitionEffect effect;
        std::string trans;
    };
    // The generic lambda lets each row change a few fields of a fresh effect inside the
    // initializer, without one row's settings reaching the next.
    auto with = [](std::string style, auto change) {
        TransitionEffect e = effect(std::move(style));
        change(e);
        return e;
    };
    // A key can be missing for two reasons: its value equals the default, as with Fly and
    // direction 0, or the style has no use for it, as with /Dm on Box.
    const Row rows[] = {
        {"Wipe 90, duration 1: no /D", with("Wipe", [](auto& e) { e.direction = 90; }),
         "<</Type /Trans/S /Wipe/Di 90>>"},
        {"Split, vertical, outward, half a second",
         with("Split",
              [](auto& e) {
                  // Vertical gives /Dm /V and outward gives /M /O. Both differ from the defaults,
                  // so Split has to write them.
                  e.horizontal = false;
                  e.inward = false;
                  e.duration = 0.5f;
              }),
         "<</Type /Trans/S /Split/D 0.5/Dm /V/M /O>>"},
        {"Blinds keeps /Dm but has no /M",
         with("Blinds",
              [](auto& e) {
                  // The same two settings as in the Split row, but here inward = false must leave
                  // no trace.
                  e.horizontal = false;
                  e.inward = false;
              }),
         "<</Type /Trans/S /Blinds/Dm /V>>"},
        {"Box has no /Dm", with("Box", [](auto& e) { e.horizontal = false; }),
         "<</Type /Trans/S /Box>>"},
        {"Fly without a direction", effect("Fly"), "<</Type /Trans/S /Fly/Di /None>>"},
        {"Fly with direction 0", with("Fly", [](auto& e) { e.direction = 0; }),
         "<</Type /Trans/S /Fly>>"},
        {"Fly with every setting",
         with("Fly",
              [](auto& e) {
                  // Each field is away from its default, so all the optional keys Fly uses appear
                  // at once. The floats must come out as 0.3 and 0.1, without the extra digits
                  // they would show if widened to double.
                  e.direction = 315;
                  e.scale = 0.1f;
                  e.inward = false;
                  e.opaque = true;
                  e.duration = 0.3f;
              }),
         "<</Type /Trans/S /Fly/D 0.3/M /O/Di 315/SS 0.1/B true>>"},
        {"Dissolve ignores what it has no use for",
         with("Dissolve",
              [](auto& e) {
                  // The values still have to be valid, because direction and scale are checked
                  // before the style decides what to write; 90 and 2 pass and are then dropped.
                  e.direction = 90;
                  e.scale = 2;
                  e.opaque = true;
                  e.horizontal = false;
              }),
         "<</Type /Trans/S /Dissolve>>"},
        {"Glitter 270 and zero duration",
         with("Glitter",
              [](auto& e) {
                  // Negative zero counts as zero or more, so it is accepted, and it must be
                  // written as 0 without a sign. It also differs from the default of 1, which is
                  // why /D appears at all.
                  e.direction = 270;
                  e.duration = -0.0f;
              }),
         "<</Type /Trans/S /Glitter/D 0/Di 270>>"},
        {"R", effect("R"), "<</Type /Trans/S /R>>"},
        {"Uncover 180", with("Uncover", [](auto& e) { e.direction = 180; }),
         "<</Type /Trans/S /Uncover/Di 180>>"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new document for each row keeps the edits of one style from hiding a missing write in
        // the next.
        auto doc = three_pages();
        // The second member is the page's display time and ends up in /Dur; the effect's own
        // duration goes into /D inside /Trans.
        TransitionSpec spec{row.effect, 2.5f};
        ASSERT_TRUE(transition::set_transition(doc, {1, 2}, spec));
        for (std::uint32_t num : {4u, 5u}) {
            const Dict page = dict(doc, num);
            EXPECT_EQ(syntax(page.get("Trans")), row.trans);
            EXPECT_EQ(syntax(page.get("Dur")), "2.5");
        }
        // Index 0 was not in the list, so object 3 must not even be marked as edited.
        EXPECT_FALSE(doc.is_edited(3));
    }
}

TEST(Transition, NoEffectAndNoTimeRemoveBoth) {
    auto doc = three_pages();
    // Index 0 is listed twice: the second pass finds both keys already gone and must still
    // succeed.
    ASSERT_TRUE(transition::set_transition(doc, {0, 0}, TransitionSpec{}));
    const Dict page = dict(doc, 3);
    EXPECT_FALSE(page.get("Trans"));
    EXPECT_FALSE(page.get("Dur"));
    EXPECT_EQ(syntax(page.get("Rotate")), "90");
    // Each page holds its own direct dictionary, never a shared object.
    ASSERT_TRUE(transition::set_transition(doc, {0, 1}, TransitionSpec{effect("Fade"), {}}));
    EXPECT_EQ(syntax(dict(doc, 3).get("Trans")), "<</Type /Trans/S /Fade>>");
    EXPECT_EQ(syntax(dict(doc, 4).get("Trans")), "<</Type /Trans/S /Fade>>");
}

TEST(Transition, RefusesBeforeWriting) {
    // Comparisons with NaN are false, so a check that only asks whether a value is below zero
    // would let it through. The NaN rows guard against that for duration and scale.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The display time stays unset here, so the effect is the only possible cause of the error.
    auto with = [](std::string style, auto change) {
        TransitionEffect e = effect(std::move(style));
        change(e);
        return TransitionSpec{e, {}};
    };
    const std::string styles =
        "Split, Blinds, Box, Wipe, Dissolve, Glitter, R, Fly, Push, Cover, Uncover, Fade";
    struct Row {
        TransitionSpec spec;
        std::vector<std::uint64_t> pages;
        std::string error;
    };
    // The first two rows show that style names are case-sensitive and that an unknown name is
    // quoted with its quotes, backslashes and newlines escaped, keeping the message on one line.
    const Row rows[] = {
        {TransitionSpec{effect("split"), {}}, {0},
         "unknown transition style \"split\"; one of " + styles},
        {TransitionSpec{effect("a\"b\\c\n"), {}}, {0},
         "unknown transition style \"a\\\"b\\\\c\\n\"; one of " + styles},
        {with("Wipe", [&](auto& e) { e.duration = nan; }), {0},
         "the transition duration must be zero or more seconds"},
        {with("Wipe", [&](auto& e) { e.duration = inf; }), {0},
         "the transition duration must be zero or more seconds"},
        {with("Wipe", [&](auto& e) { e.duration = -1; }), {0},
         "the transition duration must be zero or more seconds"},
        {with("Wipe", [&](auto& e) { e.direction = 45; }), {0},
         "the direction must be one of [0, 90, 180, 270, 315] degrees"},
        // The scale is checked whatever the style.
        {with("Dissolve", [&](auto& e) { e.scale = 0; }), {0},
         "the Fly scale must be more than zero"},
        {with("Fly", [&](auto& e) { e.scale = nan; }), {0}, "the Fly scale must be more than zero"},
        {TransitionSpec{{}, -0.5f}, {0}, "the display time must be zero or more seconds"},
        {TransitionSpec{{}, inf}, {0}, "the display time must be zero or more seconds"},
        // Every index before the first write: page 1 is listed first but stays as it was.
        {TransitionSpec{effect("Box"), 1.0f}, {0, 3}, "page 4 does not exist"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.error);
        auto doc = three_pages();
        auto done = transition::set_transition(doc, row.pages, row.spec);
        // This must stop the row on an unexpected success, since the next line reads the error.
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error().message(), row.error);
        // In the last row index 0 is valid and index 3 is not (reported one-based as page 4), so
        // an empty list here shows that no page was written before the bad index was found.
        EXPECT_TRUE(doc.modified_objects().empty());
    }
}

TEST(Transition, PageTreeFailuresAndEmptyLists) {
    // An empty list writes nothing, but the checks and the walk still run.
    auto doc = three_pages();
    EXPECT_TRUE(transition::set_transition(doc, {}, TransitionSpec{effect("Fade"), {}}));
    EXPECT_TRUE(doc.modified_objects().empty());
    // The lowercase style is refused even though there is no page to apply it to.
    EXPECT_FALSE(transition::set_transition(doc, {}, TransitionSpec{effect("fade"), {}}));

    auto bare = open_body("1 0 obj << /Type /Catalog >> endobj\n");
    // With no pages and an empty spec, the missing /Pages entry is the only thing left to fail.
    EXPECT_EQ(transition::set_transition(bare, {}, {}).error().message(),
              "the document has no page tree");
    auto empty = open_body("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
    EXPECT_EQ(transition::set_transition(empty, {0}, {}).error().message(),
              "the document's page tree lists no pages: the file is damaged");
}

}  // namespace

}  // namespace transition_test
