// The page input routing with fake tool families that record their calls: which family gets
// the pointer for each tool, permission and mode, the three flags and the cursor.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "quorvant_ui/canvas/page_input.hpp"

namespace routing_test {

namespace {

namespace cv = quorvant_ui::canvas;
namespace tk = quorvant_toolkit;
namespace k = quorvant_ui::canvas::tool_kind;

// Records every entry called; the entries named in `takes` report that they used the pointer.
struct Recorder : cv::ToolFamilies {
    // Call names in call order; the tests compare the whole list, so an extra, missing or
    // reordered call fails.
    std::vector<std::string> calls;
    // Matched against the full recorded name, variant suffix included: "comment_claims" would not
    // match a call recorded as "comment_claims+grips".
    std::set<std::string> takes;
    // Reported by form_fill whether or not "fill" is in `takes`, so hover and taking can be tested
    // apart.
    bool hovered = false;
    // Left empty, the comment step sets no cursor and whatever an earlier family set stays visible
    // to the test.
    std::optional<tk::CursorIcon> cursor_by_comments;

    // Shared body of every entry but comments(). The crosshair is set even when the entry takes
    // nothing, so a cursor in the result shows that some family ran and that its choice was let
    // through.
    bool hit(const std::string& name, cv::PageCall& c) {
        calls.push_back(name);
        c.set_cursor(tk::CursorIcon::Crosshair);
        return takes.contains(name);
    }
    bool stamp(cv::PageCall& c) override { return hit("stamp", c); }
    bool measure(cv::PageCall& c) override { return hit("measure", c); }
    bool custom_stamp(cv::PageCall& c) override { return hit("custom_stamp", c); }
    // The kind becomes part of the name, so a row checks which rectangle tool was passed as well
    // as the call itself: kind 4 is recorded as "rect4".
    bool rect_tool(cv::PageCall& c, std::uint8_t kind) override {
        return hit("rect" + std::to_string(kind), c);
    }
    // The flag is folded into the name, which lets a plain list of strings tell placing from mere
    // preparation.
    bool form_prep(cv::PageCall& c, bool placing) override {
        return hit(placing ? "prep+place" : "prep", c);
    }
    bool added_content_claims(cv::PageCall& c) override { return hit("added_claims", c); }
    bool comment_claims(cv::PageCall& c, bool grips) override {
        return hit(grips ? "comment_claims+grips" : "comment_claims", c);
    }
    // The braces fill the result in order: first whether the pointer was used, then the hover.
    FillResult form_fill(cv::PageCall& c) override { return {hit("fill", c), hovered}; }
    bool area_marking(cv::PageCall& c) override { return hit("area", c); }
    bool objects(cv::PageCall& c) override { return hit("objects", c); }
    bool edit_content(cv::PageCall& c) override { return hit("content", c); }
    bool link_tool(cv::PageCall& c) override { return hit("link", c); }
    bool link_context(cv::PageCall& c) override { return hit("link_context", c); }
    // Doesn't go through hit(), because the crosshair set there would hide the cursor left by the
    // family called before it.
    bool comments(cv::PageCall& c) override {
        calls.push_back("comments");
        if (cursor_by_comments) c.set_cursor(*cursor_by_comments);
        return takes.contains("comments");
    }
};

// Baseline for the rows: every permission granted and the pointer over the page. A row then
// switches off or on just what it is about. Facts not set here, such as has_document, keep their
// defaults.
cv::RouteFacts all_allowed(std::uint8_t tool, std::uint8_t payload = 0) {
    cv::RouteFacts f;
    f.tool_kind = tool;
    f.tool_payload = payload;
    f.may_annotate = f.may_change_pages = f.may_fill_forms = f.may_modify = true;
    // Needed for the cursor checks: with this false the result carries no cursor.
    f.over_page = true;
    return f;
}

using Calls = std::vector<std::string>;

// One row of the routing table, filled by position, so the order of the fields must match the
// rows.
struct Case {
    const char* name;
    cv::RouteFacts facts;
    // What the fake families answer "yes" to; an empty set means that each one is asked and
    // declines.
    std::set<std::string> takes;
    Calls calls;
    // Stays false when only a claim entry answers yes: a claim keeps other families away but is
    // not itself a use of the input.
    bool taken;
    bool area_shown;
};

// Takes the facts by value and returns the changed copy, so a row can adjust the baseline inline.
// The parameter is a plain function pointer, so the lambdas can't capture anything.
cv::RouteFacts with(cv::RouteFacts f, void (*change)(cv::RouteFacts&)) {
    change(f);
    return f;
}

// In each row where a family other than a claim entry takes the pointer, the call list ends with
// that family and the comment step is absent. With "objects" taking under the edit text tool, for
// example, neither "content" nor "comments" follows.
TEST(PageInputRouting, FamilyCalledPerToolPermissionAndMode) {
    const Case cases[] = {
        {"hand: only the comment step", all_allowed(k::kHand), {}, {"comments"}, false, false},
        {"select: form filling, link context, comments", all_allowed(k::kSelect), {},
         {"comment_claims+grips", "fill", "link_context", "comments"}, false, false},
        {"select, field takes the press: comments skipped", all_allowed(k::kSelect), {"fill"},
         {"comment_claims+grips", "fill"}, true, false},
        {"select, a comment grip claims: no form filling", all_allowed(k::kSelect),
         {"comment_claims+grips"}, {"comment_claims+grips", "link_context", "comments"}, false, false},
        {"select with edit tools: added content tested first",
         with(all_allowed(k::kSelect), [](cv::RouteFacts& f) { f.edit_tools_on = true; }),
         {"added_claims"}, {"added_claims", "link_context", "comments"}, false, false},
        {"select, hidden comment and no annotation rights",
         with(all_allowed(k::kSelect),
              [](cv::RouteFacts& f) {
                  // Compared with the plain select row, both "comment_claims+grips" and
                  // "link_context" drop out, while form filling, whose permission is still set, is
                  // asked.
                  f.selected_comment_hidden = true;
                  f.may_annotate = false;
                  f.may_modify = false;
              }),
         {}, {"fill", "comments"}, false, false},
        {"select in form preparation: no form filling",
         with(all_allowed(k::kSelect), [](cv::RouteFacts& f) { f.form_prep_on = true; }), {},
         {"prep", "link_context", "comments"}, false, false},
        {"stamp places", all_allowed(k::kStamp), {"stamp"}, {"stamp"}, true, false},
        {"stamp without annotation rights: form preparation still gets the pointer",
         with(all_allowed(k::kStamp),
              [](cv::RouteFacts& f) {
                  // The armed custom stamp would be called with annotation rights, as the hand
                  // tool row shows; here neither stamp entry may appear.
                  f.may_annotate = false;
                  f.form_prep_on = true;
                  f.custom_stamp_armed = true;
              }),
         {"prep"}, {"prep"}, true, false},
        {"measure", all_allowed(k::kMeasure), {}, {"measure", "comments"}, false, false},
        {"measure without annotation rights measures nothing",
         with(all_allowed(k::kMeasure), [](cv::RouteFacts& f) { f.may_annotate = false; }), {},
         {"comments"}, false, false},
        {"measure without a document",
         with(all_allowed(k::kMeasure), [](cv::RouteFacts& f) { f.has_document = false; }), {},
         {"comments"}, false, false},
        {"custom stamp armed under any tool",
         with(all_allowed(k::kHand), [](cv::RouteFacts& f) { f.custom_stamp_armed = true; }),
         {"custom_stamp"}, {"custom_stamp"}, true, false},
        {"crop", all_allowed(k::kCrop), {"rect4"}, {"rect4"}, true, false},
        {"camera page", all_allowed(k::kCameraPage), {}, {"rect5", "comments"}, false, false},
        {"sign", all_allowed(k::kSign), {"rect14"}, {"rect14"}, true, false},
        {"marquee", all_allowed(k::kMarqueeZoom), {"rect15"}, {"rect15"}, true, false},
        {"snapshot", all_allowed(k::kSnapshot), {"rect16"}, {"rect16"}, true, false},
        {"fill and sign", all_allowed(k::kFillSign), {}, {"rect6", "comments"}, false, false},
        {"fill and sign without annotation rights",
         with(all_allowed(k::kFillSign), [](cv::RouteFacts& f) { f.may_annotate = false; }), {},
         {"comments"}, false, false},
        {"form fields tool places", with(all_allowed(k::kFormFields), [](cv::RouteFacts& f) {
             // With this tool the preparation entry is told to place, hence "prep+place"; the
             // select, stamp and edit text rows expect plain "prep".
             f.form_prep_on = true;
         }),
         {"prep+place"}, {"prep+place"}, true, false},
        {"redact marks areas, shown without a drag", all_allowed(k::kRedact), {},
         {"area", "comments"}, false, true},
        {"redact taking a drag", all_allowed(k::kRedact), {"area"}, {"area"}, true, true},
        {"redact without modify rights",
         with(all_allowed(k::kRedact), [](cv::RouteFacts& f) { f.may_modify = false; }), {},
         {"comments"}, false, false},
        {"highlight comment tool marks areas", all_allowed(k::kComment, k::kHighlightPayload), {},
         {"area", "comments"}, false, true},
        {"other comment tools go to the comment step", all_allowed(k::kComment, 5), {},
         {"comments"}, false, false},
        {"highlight without annotation rights",
         with(all_allowed(k::kComment, k::kHighlightPayload),
              [](cv::RouteFacts& f) { f.may_annotate = false; }),
         {}, {"comments"}, false, false},
        {"edit text: objects, then content", all_allowed(k::kEditText), {},
         {"objects", "content", "comments"}, false, false},
        {"edit text: objects take the press", all_allowed(k::kEditText), {"objects"}, {"objects"},
         true, false},
        {"edit text in form preparation",
         with(all_allowed(k::kEditText), [](cv::RouteFacts& f) { f.form_prep_on = true; }), {},
         {"prep", "objects", "comments"}, false, false},
        {"add text", all_allowed(k::kAddText), {"content"}, {"content"}, true, false},
        {"link tool", all_allowed(k::kLink), {}, {"link", "comments"}, false, false},
        {"link tool without modify rights",
         with(all_allowed(k::kLink), [](cv::RouteFacts& f) { f.may_modify = false; }), {},
         {"comments"}, false, false},
        {"column select: only comments", all_allowed(k::kColumnSelect), {}, {"comments"}, false,
         false},
        {"comment step taking", all_allowed(k::kHand), {"comments"}, {"comments"}, true, false},
    };
    for (const Case& c : cases) {
        // A new recorder for each row, since calls would otherwise pile up from one row to the
        // next.
        Recorder rec;
        rec.takes = c.takes;
        const auto r = cv::route_page_input(c.facts, rec, {});
        EXPECT_EQ(rec.calls, c.calls) << c.name;
        EXPECT_EQ(r.flags.input_taken, c.taken) << c.name;
        // Independent of taking: the redact row without a drag expects true here and false for
        // input_taken.
        EXPECT_EQ(r.flags.area_drag_shown, c.area_shown) << c.name;
        // Holds even where form filling runs or takes the press, because the recorder's `hovered`
        // is false in this table.
        EXPECT_FALSE(r.flags.field_hovered) << c.name;
    }
}

// The hover flag comes through although nothing took the input.
TEST(PageInputRouting, FieldHoveredOnlyFromFormFilling) {
    Recorder rec;
    rec.hovered = true;
    auto r = cv::route_page_input(all_allowed(k::kSelect), rec, {});
    EXPECT_TRUE(r.flags.field_hovered);
    EXPECT_FALSE(r.flags.input_taken);
    // A comment claiming the pointer keeps form filling, and so the hover, away.
    rec = Recorder{};
    rec.hovered = true;
    rec.takes = {"comment_claims+grips"};
    r = cv::route_page_input(all_allowed(k::kSelect), rec, {});
    // The fake would still report a hover, so false here means its answer was never used.
    EXPECT_FALSE(r.flags.field_hovered);
}

// Three runs of the link tool: both families set a cursor, only the link family does, and both
// would but the pointer is off the page.
TEST(PageInputRouting, CursorOnlyOverThePageAndLastWins) {
    Recorder rec;
    rec.cursor_by_comments = tk::CursorIcon::PointingHand;
    auto r = cv::route_page_input(all_allowed(k::kLink), rec, {});
    EXPECT_EQ(r.cursor, tk::CursorIcon::PointingHand);  // link set crosshair, comments later
    rec = Recorder{};
    r = cv::route_page_input(all_allowed(k::kLink), rec, {});
    EXPECT_EQ(r.cursor, tk::CursorIcon::Crosshair);
    auto off = all_allowed(k::kLink);
    off.over_page = false;
    rec = Recorder{};
    rec.cursor_by_comments = tk::CursorIcon::PointingHand;
    r = cv::route_page_input(off, rec, {});
    EXPECT_FALSE(r.cursor);
}

// Runs tool kinds 0 to 17 with everything allowed. An unset cursor matters as much as the untaken
// input: the standard families must leave both alone.
TEST(PageInputRouting, StandardFamiliesTakeNothing) {
    for (std::uint8_t tool = 0; tool <= 17; ++tool) {
        const auto r = cv::route_page_input(all_allowed(tool, 2), cv::standard_families(), {});
        EXPECT_FALSE(r.flags.input_taken);
        EXPECT_FALSE(r.cursor);
    }
}

}  // namespace

}  // namespace routing_test
