// The link tool's draft, the edit it stands for and its page input.

#include "quorvant_ui/tools/link_ui.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <variant>
#include <vector>

namespace link_tool_test {

namespace {

namespace lu = quorvant_ui::tools::link_ui;
namespace ed = quorvant_engine::edit;
using quorvant_toolkit::Rect;
using quorvant_toolkit::Vec2;
using K = quorvant_annot::LinkAction::Kind;

TEST(LinkDraft, AddressValidity) {
    struct Row {
        const char* url;
        bool invalid;
    };
    const Row rows[] = {
        {"", true},         {"abc", true},         {"https://", true},   {"  https://  ", true},
        {"\thttps://\n", true}, {"http://", false}, {"a.io", false},     {"  a.io ", false},
        {"https://x", false}, {"mailto:a@b.c", false}, {"   ab   ", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.url);
        EXPECT_EQ(lu::address_invalid(r.url), r.invalid);
        // The draft has no area and its rectangle is all zeros, yet it can be valid: the area
        // plays no part in draft_valid.
        lu::LinkDraft d = lu::LinkDraft::make_new(0, std::nullopt);
        d.url = r.url;
        EXPECT_EQ(lu::draft_valid(d), !r.invalid);
        // A page target or a kept action needs no address.
        d.web = false;
        EXPECT_TRUE(lu::draft_valid(d));
        // Web goes back on so that keep_action alone excuses the address; with web still off the
        // last check would pass whatever keep_action did.
        d.web = true;
        d.keep_action = true;
        EXPECT_TRUE(lu::draft_valid(d));
    }
}

TEST(LinkDraft, ClosedLabels) {
    // Both ends of each band are listed: 0.5 to 1 is thin, 1.5 to 2 medium, 2.5 to 3 thick.
    const std::pair<double, const char*> widths[] = {
        {0.5, "Thin"}, {1, "Thin"}, {1.5, "Medium"}, {2, "Medium"}, {2.5, "Thick"}, {3, "Thick"}};
    for (const auto& [w, label] : widths) {
        SCOPED_TRACE(w);
        EXPECT_EQ(lu::thickness_label(w), label);
    }
    lu::DraftStyle s;
    const char* styles[] = {"Solid", "Dashed", "Underline"};
    // One style passes through all three choices, so a choice has to replace the one before it:
    // after choice 1 has set dashed, choice 2 must still read as "Underline".
    for (std::uint8_t choice = 0; choice < 3; ++choice) {
        lu::choose_line_style(s, choice);
        EXPECT_EQ(lu::line_style_label(s), styles[choice]);
    }
    EXPECT_EQ(lu::highlight_label(0), "None");
    EXPECT_EQ(lu::highlight_label(3), "Inset");
    EXPECT_EQ(lu::type_label(false), "Invisible Rectangle");
}

TEST(LinkDraft, NewLinkUnchangedIsInvisibleInvertingBlue) {
    const auto d = lu::LinkDraft::make_new(4, lu::UserRect{10, 20, 110, 40});
    EXPECT_FALSE(d.existing);
    EXPECT_EQ(d.url, "https://");
    // The bare prefix is not an address, so the draft cannot be confirmed yet. edit_for below
    // builds its edit all the same: it does not check validity, and a caller has to ask
    // draft_valid first.
    EXPECT_FALSE(lu::draft_valid(d));
    EXPECT_EQ(d.target_page, 1u);
    const ed::Edit e = lu::edit_for(d);
    const auto* add = std::get_if<ed::AddLink>(&e.value);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->page, 4u);
    EXPECT_EQ(add->rect, (lu::UserRect{10, 20, 110, 40}));
    // An invisible link is written as a border of width 0; there is no separate flag for it in the
    // engine's style.
    EXPECT_EQ(add->style.border_width, 0.0);
    EXPECT_EQ(add->style.highlight, 1);
    EXPECT_EQ(add->style.colour, (quorvant_annot::Rgb{0, 0, 1}));
    EXPECT_FALSE(add->style.dashed);
    EXPECT_EQ(lu::LinkDraft::make_new(0, std::nullopt).rect, (lu::UserRect{0, 0, 0, 0}));
}

TEST(LinkDraft, EditForActions) {
    // A new link to a web page, trimmed; a new link to page 10; an existing link keeping an
    // action of another kind; an existing link moved to a page, with target 0 read as the first.
    auto web = lu::LinkDraft::make_new(0, lu::UserRect{0, 0, 50, 50});
    web.url = "  https://example.org/a \n";
    // The width of 2 reaches the edit only because the style is visible; an invisible one would be
    // written with width 0.
    web.style.visible = true;
    web.style.width = 2;
    web.style.dashed = true;
    const ed::Edit w = lu::edit_for(web);
    const auto& wa = std::get<ed::AddLink>(w.value);
    EXPECT_EQ(wa.action.kind, K::Uri);
    EXPECT_EQ(wa.action.target, "https://example.org/a");
    EXPECT_EQ(wa.style.border_width, 2.0);
    EXPECT_TRUE(wa.style.dashed);

    // The copy still holds the web address, so the web flag alone must decide which action is
    // written. The dialog counts pages from 1 and the action from 0: 10 becomes 9.
    auto to_page = web;
    to_page.web = false;
    to_page.target_page = 10;
    const ed::Edit p = lu::edit_for(to_page);
    EXPECT_EQ(std::get<ed::AddLink>(p.value).action.kind, K::GoToPage);
    EXPECT_EQ(std::get<ed::AddLink>(p.value).action.page, 9u);

    // The copy is still a web draft with a usable address, so keep_action has to win over both.
    // The change then carries no action and no area, only the style, and finds its link by page 3
    // and index 7, the draft's id.
    lu::LinkDraft kept = web;
    kept.existing = true;
    kept.id = 7;
    kept.page = 3;
    kept.keep_action = true;
    const ed::Edit k = lu::edit_for(kept);
    const auto& kc = std::get<ed::ChangeLink>(k.value);
    EXPECT_FALSE(kc.action.has_value());
    EXPECT_FALSE(kc.rect.has_value());
    EXPECT_EQ(kc.page, 3u);
    EXPECT_EQ(kc.index, 7u);
    ASSERT_TRUE(kc.style.has_value());
    EXPECT_EQ(kc.style->border_width, 2.0);

    kept.keep_action = false;
    kept.web = false;
    // Pages are unsigned, so taking 1 from 0 would wrap to a huge number; 0 has to give page 0,
    // just as 1 does.
    kept.target_page = 0;
    const ed::Edit m = lu::edit_for(kept);
    const auto& moved = std::get<ed::ChangeLink>(m.value);
    ASSERT_TRUE(moved.action.has_value());
    EXPECT_EQ(moved.action->kind, K::GoToPage);
    EXPECT_EQ(moved.action->page, 0u);
}

TEST(LinkDraft, InvisibleOrBadWidthWritesNoBorder) {
    lu::DraftStyle s;
    s.width = 3;
    EXPECT_EQ(lu::engine_style(s).border_width, 0.0);
    s.visible = true;
    EXPECT_EQ(lu::engine_style(s).border_width, 3.0);
    // The style stays visible here, so the zero comes from the width check alone. NaN compares
    // false with everything, so a plain "width <= 0" test would let it through, and infinity
    // passes a plain "width > 0".
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        s.width = bad;
        EXPECT_EQ(lu::engine_style(s).border_width, 0.0) << bad;
    }
    // A highlight beyond the last choice is brought down to 3, "Inset", so an unknown number
    // cannot reach the edit.
    s.highlight = 200;
    EXPECT_EQ(lu::engine_style(s).highlight, 3);
}

// ---- the page input ----

// A page shown at 100 … 700 × 50 … 850 on screen for a 600 × 800 page box: user x = screen x
// − 100, user y = 850 − screen y.
const Rect kPage{{100, 50}, {700, 850}};
// The mapping flips y: screen (150, 150) becomes user (50, 700). It answers for every point, so
// when a drag below makes no link, the reason is its size and not a failed mapping.
const lu::ToUser kToUser = [](Vec2 p) -> std::optional<std::array<double, 2>> {
    return std::array<double, 2>{double{p.x} - 100.0, 850.0 - double{p.y}};
};
// The first two share their top left corner and overlap, so that list order matters; the last
// stands apart for clicks that must hit one link only.
const lu::PageLink kLinks[] = {{3, Rect{{200, 100}, {300, 120}}},
                               {5, Rect{{200, 100}, {320, 140}}},
                               {8, Rect{{400, 400}, {450, 420}}}};

// One drag from `from` to `to` on page 2, released at `to`; the new link request it leaves.
std::optional<lu::LinkToolState::NewLink> drag(Vec2 from, Vec2 to) {
    // One state lives through three frames: the first records the drag, the second leaves it
    // running, and the release turns it into a request and clears it.
    lu::LinkToolState s;
    lu::LinkPointer start;
    start.pointer = from;
    start.press_origin = from;
    start.primary_down = true;
    start.drag_started = true;
    EXPECT_EQ(lu::page_input(s, 2, kPage, kLinks, start, kToUser), lu::LinkCursor::Crosshair);
    EXPECT_TRUE(s.drag.has_value());
    lu::LinkPointer moving;
    moving.pointer = to;
    // The button has to be reported as held in this frame, because a frame with the button up ends
    // the drag.
    moving.primary_down = true;
    lu::page_input(s, 2, kPage, kLinks, moving, kToUser);
    EXPECT_FALSE(s.new_link.has_value());
    lu::LinkPointer released;
    released.pointer = to;
    released.drag_stopped = true;
    lu::page_input(s, 2, kPage, kLinks, released, kToUser);
    EXPECT_FALSE(s.drag.has_value());
    return s.new_link;
}

TEST(LinkToolInput, Drags) {
    struct Row {
        const char* what;
        Vec2 from, to;
        std::optional<lu::UserRect> rect;
    };
    // Whichever corner the drag starts from, the result is ordered left, bottom, right, top: (150,
    // 150) and (250, 170) give {50, 680, 150, 700}. An end past the page is pulled back to its
    // edge first, so (900, 1000) counts as (700, 850). The minimum of 4 each way is measured after
    // that: from x = 698 only 2 remain, and no link is made.
    const Row rows[] = {
        {"down right", {150, 150}, {250, 170}, lu::UserRect{50, 680, 150, 700}},
        {"up left", {250, 170}, {150, 150}, lu::UserRect{50, 680, 150, 700}},
        {"up right", {150, 170}, {250, 150}, lu::UserRect{50, 680, 150, 700}},
        {"past the page", {650, 800}, {900, 1000}, lu::UserRect{550, 0, 600, 50}},
        {"mostly off the page", {698, 100}, {900, 200}, std::nullopt},
        {"too narrow", {150, 150}, {153.5f, 250}, std::nullopt},
        {"too low", {150, 150}, {250, 153}, std::nullopt},
        {"just big enough", {150, 150}, {154, 154}, lu::UserRect{50, 696, 54, 700}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const auto made = drag(r.from, r.to);
        ASSERT_EQ(made.has_value(), r.rect.has_value());
        if (!made) continue;
        EXPECT_EQ(made->page, 2u);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(made->rect[i], (*r.rect)[i], 1e-3) << i;
    }
}

TEST(LinkToolInput, DragEndsWhenButtonIsUpWithoutPointer) {
    lu::LinkToolState s;
    // The drag is planted directly, without a first frame, so its start is the only point known
    // when it ends.
    s.drag = lu::LinkToolState::Drag{2, {150, 150}};
    lu::LinkPointer gone; // the pointer left the window; the button is up
    lu::page_input(s, 2, kPage, kLinks, gone, kToUser);
    EXPECT_FALSE(s.drag.has_value());
    EXPECT_FALSE(s.new_link.has_value()); // start = end: nothing to make
    // A drag recorded for another page is left to that page.
    s.drag = lu::LinkToolState::Drag{1, {150, 150}};
    // The button is up here too, so the page number alone keeps the drag alive.
    lu::page_input(s, 2, kPage, kLinks, gone, kToUser);
    EXPECT_TRUE(s.drag.has_value());
}

// Sets one of the two click flags, never both; the time is in seconds and is what pairs two single
// clicks.
lu::LinkPointer click_at(Vec2 p, double t, bool twice = false) {
    lu::LinkPointer c;
    c.pointer = p;
    c.time = t;
    (twice ? c.double_click : c.primary_click) = true;
    return c;
}

TEST(LinkToolInput, HitsAndCursor) {
    lu::LinkToolState s;
    lu::LinkPointer over;
    over.pointer = Vec2{250, 110}; // inside links 3 and 5: the first in list order wins
    EXPECT_EQ(lu::page_input(s, 2, kPage, kLinks, over, kToUser), lu::LinkCursor::PointingHand);
    EXPECT_EQ(lu::link_at(kLinks, {250, 110}), 3u);
    // Link 5 ends at (320, 140), so this point is 1.9 beyond both edges. Link 3 comes first in the
    // list but ends at (300, 120), too far away to claim it.
    EXPECT_EQ(lu::link_at(kLinks, {321.9f, 141.9f}), 5u); // within the 2-point slop
    EXPECT_EQ(lu::link_at(kLinks, {322.5f, 130}), std::nullopt);
    over.pointer = Vec2{600, 600};
    EXPECT_EQ(lu::page_input(s, 2, kPage, kLinks, over, kToUser), lu::LinkCursor::Crosshair);
    over.pointer = Vec2{50, 600}; // off the page
    EXPECT_EQ(lu::page_input(s, 2, kPage, kLinks, over, kToUser), lu::LinkCursor::Unchanged);

    lu::LinkPointer menu;
    menu.pointer = Vec2{425, 410};
    menu.secondary_click = true;
    // A secondary click also selects the link it hits, so the menu and the selection name the same
    // one, but it does not open the properties.
    lu::page_input(s, 2, kPage, kLinks, menu, kToUser);
    EXPECT_EQ(s.selected, (lu::LinkRef{2, 8}));
    EXPECT_EQ(s.context, (lu::LinkRef{2, 8}));
    EXPECT_FALSE(s.open_props.has_value());
    // A secondary click off every link leaves the menu without one (its general entries show).
    menu.pointer = Vec2{600, 600};
    lu::page_input(s, 2, kPage, kLinks, menu, kToUser);
    EXPECT_FALSE(s.context.has_value());
}

TEST(LinkToolInput, ClicksOpenProperties) {
    const Vec2 a{425, 410}, b{250, 110}, off{600, 600};
    struct Row {
        const char* what;
        std::vector<lu::LinkPointer> clicks;
        std::optional<lu::LinkRef> opened;
        std::optional<lu::LinkRef> selected;
    };
    // Two single clicks open the properties when they hit the same link in quick succession: 0.4 s
    // is close enough, 0.6 s is not. Any click in between, on another link or on none, breaks the
    // pair, even though the outer two are 0.2 s apart. A reported double click needs no earlier
    // click. A second click dated before the first gives a negative gap, which must not count as a
    // short one.
    const Row rows[] = {
        {"two clicks 0.4 s apart", {click_at(a, 10), click_at(a, 10.4)}, lu::LinkRef{2, 8},
         lu::LinkRef{2, 8}},
        {"two clicks 0.6 s apart", {click_at(a, 10), click_at(a, 10.6)}, std::nullopt,
         lu::LinkRef{2, 8}},
        {"another link in between", {click_at(a, 10), click_at(b, 10.1), click_at(a, 10.2)},
         std::nullopt, lu::LinkRef{2, 8}},
        {"off any link in between", {click_at(a, 10), click_at(off, 10.1), click_at(a, 10.2)},
         std::nullopt, lu::LinkRef{2, 8}},
        {"a double click", {click_at(b, 3, true)}, lu::LinkRef{2, 3}, lu::LinkRef{2, 3}},
        {"a double click off links", {click_at(a, 3), click_at(off, 3.1, true)}, std::nullopt,
         std::nullopt},
        {"a click off clears", {click_at(a, 3), click_at(off, 5)}, std::nullopt, std::nullopt},
        {"the clock going back", {click_at(a, 10), click_at(a, 9.9)}, std::nullopt,
         lu::LinkRef{2, 8}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        lu::LinkToolState s;
        for (const auto& c : r.clicks) lu::page_input(s, 2, kPage, kLinks, c, kToUser);
        EXPECT_EQ(s.open_props, r.opened);
        EXPECT_EQ(s.selected, r.selected);
    }
    // A third click after an opening starts over rather than opening again.
    lu::LinkToolState s;
    // The clicks at 1.0 and 1.2 open the properties and are used up, so 1.4 is a first click
    // again. Nothing here takes open_props away, so it would look the same after a second opening;
    // the remembered time of 1.4 shows the difference.
    for (double t : {1.0, 1.2, 1.4}) lu::page_input(s, 2, kPage, kLinks, click_at(a, t), kToUser);
    EXPECT_TRUE(s.open_props.has_value());
    ASSERT_TRUE(s.last_click.has_value());
    EXPECT_EQ(s.last_click->time, 1.4);
}

} // namespace

}  // namespace link_tool_test
