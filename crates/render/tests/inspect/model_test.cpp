/*
 * Exercises the inspection model on values built by hand, without opening a PDF. The geometry
 * tests convert between the displayed view, whose origin is the top left with y going down, and
 * the page's user space, where y goes up. The others cover destination operands, error texts,
 * reply links between annotations and the link list that copies of a description share. The
 * helpers `page` and `annot` fill in only the fields the tests need, and no state passes from one
 * test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_render/inspect.hpp"

namespace model_test {

namespace ins = quorvant_render::inspect;
using quorvant_render::OpenError;

namespace {

ins::PageInfo page(ins::Rect box, float w, float h, std::uint16_t rotation) {
    ins::PageInfo p;
    p.label = "1";
    p.visible_box = box;
    // The size is the displayed one, so for a quarter turn the caller has to swap width and height
    // itself; the box stays in user space.
    p.size = {w, h};
    p.rotation = rotation;
    return p;
}

// Stands for an operand that is present but not a usable number; the tests expect it to be treated
// like a missing one.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(InspectGeometry, ViewToUserFollowsRotation) {
    struct Row {
        std::uint16_t rotation;
        float x, y, ux, uy;
    };
    // Unturned, y is flipped: view (0, 0) is the user point (0, 800). At 90 degrees the axes swap,
    // so view (800, 0) gives user (0, 800). At 270 they swap and both run backwards, so view (0,
    // 0) gives (600, 800).
    const Row rows[] = {
        {0, 0, 0, 0, 800},     {0, 600, 800, 600, 0}, {90, 0, 0, 0, 0},
        {90, 800, 0, 0, 800},  {180, 0, 0, 600, 0},   {270, 0, 0, 600, 800},
        {45, 600, 800, 600, 0},  // an unknown rotation reads as 0
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.rotation << " " << r.x << "," << r.y);
        const bool turned = r.rotation == 90 || r.rotation == 270;
        const auto p = page({0, 0, 600, 800}, turned ? 800 : 600, turned ? 600 : 800, r.rotation);
        const auto [ux, uy] = p.view_to_user(r.x, r.y);
        EXPECT_FLOAT_EQ(ux, r.ux);
        EXPECT_FLOAT_EQ(uy, r.uy);
    }
}

TEST(InspectGeometry, RectToQuadIsInQuadPointsOrder) {
    const auto p = page({0, 0, 600, 800}, 600, 800, 0);
    // The corners go top left, top right, bottom left, bottom right, not around the edge.
    // Reordering them into a loop would cross the quad's sides.
    const std::array<double, 8> want{0, 800, 600, 800, 0, 0, 600, 0};
    EXPECT_EQ(p.view_rect_to_quad(0, 0, 600, 800), want);
}

TEST(InspectGeometry, XyzForViewPresenceFollowsRotation) {
    const auto flat = page({0, 0, 600, 800}, 600, 800, 0);
    auto [l0, t0] = flat.xyz_for_view(100.0f, std::nullopt);
    ASSERT_TRUE(l0);
    EXPECT_FLOAT_EQ(*l0, 100);
    EXPECT_FALSE(t0);

    const auto turned = page({0, 0, 600, 800}, 800, 600, 90);
    // At 90 degrees the view's x runs along user y, so a lone x gives a top and no left. Which
    // value is present has to follow the rotation, not the argument's position.
    auto [l1, t1] = turned.xyz_for_view(100.0f, std::nullopt);
    EXPECT_FALSE(l1);
    ASSERT_TRUE(t1);
    EXPECT_FLOAT_EQ(*t1, 100);  // the displayed left edge is the bottom of the user box

    auto [l2, t2] = flat.xyz_for_view(kNaN, 200.0f);
    EXPECT_FALSE(l2);
    ASSERT_TRUE(t2);
    // 800 - 200 = 600: the distance from the displayed top is turned into a height in user space.
    // The NaN drops only its own coordinate.
    EXPECT_FLOAT_EQ(*t2, 600);

    // A box away from the origin: the values are in the page's user space.
    const auto moved = page({100, 50, 700, 850}, 600, 800, 0);
    auto [l3, t3] = moved.xyz_for_view(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(*l3, 100);
    EXPECT_FLOAT_EQ(*t3, 850);
}

TEST(InspectGeometry, DestFraction) {
    const auto p = page({0, 0, 600, 800}, 600, 800, 0);
    {
        // 300 / 600 = 0.5 across. Down the page, (800 - 900) / 800 is negative and is clamped to
        // 0.
        auto [fx, fy] = p.dest_fraction(300.0f, 900.0f, 0);  // top above the box
        EXPECT_FLOAT_EQ(*fx, 0.5f);
        EXPECT_FLOAT_EQ(*fy, 0.0f);
    }
    {
        auto [fx, fy] = p.dest_fraction(kNaN, 200.0f, 0);
        EXPECT_FALSE(fx);
        // (800 - 200) / 800 = 0.75, measured from the top.
        EXPECT_FLOAT_EQ(*fy, 0.75f);
    }
    {
        auto q = page({0, 0, 600, 800}, 800, 600, 270);
        auto [fx, fy] = q.dest_fraction(150.0f, 600.0f, 90);  // 270 + 90 = row 0
        // The angles add up to 360, so the page counts as unturned: 150 / 600 = 0.25 across and
        // (800 - 600) / 800 = 0.25 down.
        EXPECT_FLOAT_EQ(*fx, 0.25f);
        EXPECT_FLOAT_EQ(*fy, 0.25f);
    }
    {
        auto q = page({0, 0, 600, 800}, 800, 600, 90);
        auto [fx, fy] = q.dest_fraction(150.0f, std::nullopt, 0);
        EXPECT_FALSE(fx);  // fx comes from the top on a quarter turn
        // On this turn the left operand gives the vertical fraction: 150 / 600 = 0.25.
        EXPECT_FLOAT_EQ(*fy, 0.25f);
    }
    {
        // A degenerate box divides by the floor, not by zero.
        auto q = page({5, 5, 5, 5}, 1, 1, 0);
        auto [fx, fy] = q.dest_fraction(5.0f, 5.0f, 0);
        EXPECT_FLOAT_EQ(*fx, 0.0f);
        EXPECT_FLOAT_EQ(*fy, 0.0f);
    }
}

TEST(InspectGeometry, ShownRectOfNoRotate) {
    ins::Annotation a;
    // 20 wide and 40 high. In each turn below, the upper left corner (10, 60) stays put and the
    // rectangle swings around it: at 90 degrees it becomes 40 by 20 with that point as its lower
    // left corner, at 180 its lower right, at 270 its upper right.
    a.rect = {10, 20, 30, 60};
    EXPECT_EQ(a.shown_rect(90), a.rect);  // not no_rotate: as it is
    a.no_rotate = true;
    EXPECT_EQ(a.shown_rect(90), (ins::Rect{10, 60, 50, 80}));
    EXPECT_EQ(a.shown_rect(180), (ins::Rect{-10, 60, 10, 100}));
    EXPECT_EQ(a.shown_rect(270), (ins::Rect{-30, 40, 10, 60}));
    EXPECT_EQ(a.shown_rect(0), a.rect);
}

TEST(InspectDestView, FromOperands) {
    using D = ins::DestView;
    using O = std::optional<float>;
    const auto make = [](std::optional<std::string_view> name, std::vector<O> ops) {
        return D::from_operands(name, ops);
    };
    // A zoom of 0 is stored as absent, so it equals a destination that gives no zoom.
    EXPECT_EQ(make("XYZ", {100.0f, std::nullopt, 0.0f}), D(D::Xyz{100.0f, std::nullopt, {}}));
    EXPECT_EQ(make("XYZ", {kNaN, 5.0f, 2.0f}), D(D::Xyz{std::nullopt, 5.0f, 2.0f}));
    EXPECT_EQ(make("XYZ", {}), D(D::Xyz{}));
    // FitR needs four usable numbers; with one missing or NaN the whole view is unspecified,
    // unlike XYZ, which drops single values.
    EXPECT_EQ(make("FitR", {1.0f, 2.0f, 3.0f}), D(D::Unspecified{}));
    // Corners given in the wrong order are sorted, so the smaller x and y come first.
    EXPECT_EQ(make("FitR", {30.0f, 40.0f, 10.0f, 20.0f}), D(D::FitR{10, 20, 30, 40}));
    EXPECT_EQ(make("FitR", {30.0f, kNaN, 10.0f, 20.0f}), D(D::Unspecified{}));
    // The FitB family reads as its plain counterpart, so FitBH becomes FitH.
    EXPECT_EQ(make("FitBH", {500.0f}), D(D::FitH{500.0f}));
    EXPECT_EQ(make("FitV", {std::nullopt}), D(D::FitV{}));
    EXPECT_EQ(make("FitB", {1.0f}), D(D::Fit{}));
    // Names are case-sensitive: "fit" is not Fit.
    EXPECT_EQ(make("fit", {}), D(D::Unspecified{}));
    EXPECT_EQ(make(std::nullopt, {1.0f}), D(D::Unspecified{}));
}

TEST(InspectModel, OpenErrorTexts) {
    EXPECT_EQ(OpenError::unreadable("x").message(), "the file is not a readable PDF: x");
    EXPECT_EQ(OpenError::password_required().message(), "the document is protected by a password");
    EXPECT_EQ(OpenError::wrong_password().message(), "the password is incorrect");
    // This kind passes its text through unchanged, whereas an unreadable file gets a fixed
    // lead-in.
    EXPECT_EQ(OpenError::decryption("encryption not supported: X").message(),
              "encryption not supported: X");
}

TEST(InspectModel, CloneSharesNothing) {
    ins::DocInfo d;
    d.pages.push_back(page({0, 0, 10, 10}, 10, 10, 0));
    d.outline.push_back({.title = "a", .children = {{.title = "b"}}});
    auto c = d.clone();
    // Changes a nested child, because a copy that shared the inner lists would pass a check on the
    // top level alone.
    c.outline[0].children[0].title = "changed";
    EXPECT_EQ(d.outline[0].children[0].title, "b");
    EXPECT_NE(c, d);
}

namespace {

ins::Annotation annot(std::uint64_t index, std::optional<std::uint64_t> reply_to,
                      std::string subtype = "Text") {
    ins::Annotation a;
    a.page = 0;
    a.index = index;
    a.subtype = std::move(subtype);
    // The key uses page 0 like the annotation itself, so `reply_to` needs only the index.
    if (reply_to) a.in_reply_to = ins::AnnotKey{0, *reply_to};
    return a;
}

}  // namespace

TEST(InspectModel, LinkRepliesClearsBrokenLinks) {
    // Each index equals its position in the list, so the checks below can address annotations by
    // number.
    std::vector<ins::Annotation> list{
        annot(0, std::nullopt), annot(1, 0),            // a valid reply
        annot(2, 2),                                   // to itself
        annot(3, std::nullopt, "Popup"), annot(4, 3),  // to a pop-up
        annot(5, 99),                                  // to a missing key
        annot(6, 7), annot(7, 6),                      // a cycle
    };
    ins::link_replies(list);
    EXPECT_TRUE(list[1].in_reply_to);
    // Only the link is cleared; the annotation stays in the list. In the cycle both ends lose
    // theirs.
    for (std::size_t i : {2, 4, 5, 6, 7}) EXPECT_FALSE(list[i].in_reply_to) << i;
}

TEST(InspectModel, LinkRepliesChainLimit) {
    // With 65 replies only the last one, 65 steps from the top, loses its link; the 64 before it
    // keep theirs.
    for (std::uint64_t replies : {64u, 65u}) {
        SCOPED_TRACE(replies);
        std::vector<ins::Annotation> list{annot(0, std::nullopt)};
        for (std::uint64_t i = 1; i <= replies; ++i) list.push_back(annot(i, i - 1));
        ins::link_replies(list);
        for (std::uint64_t i = 1; i <= replies; ++i)
            EXPECT_EQ(list[i].in_reply_to.has_value(), i <= 64) << i;
    }
}

TEST(InspectModel, ThreadTops) {
    EXPECT_TRUE(ins::thread_tops(std::vector{annot(0, std::nullopt)}).empty());
    const auto tops = ins::thread_tops(std::vector{annot(0, std::nullopt), annot(1, 0),
                                                   annot(2, 1), annot(3, 9)});
    // Only replies get an entry: 1, 2 and 3, but not 0. Annotation 2 is traced through 1 up to 0.
    EXPECT_EQ(tops.size(), 3u);
    EXPECT_EQ(tops.at({0, 2}), (ins::AnnotKey{0, 0}));
    EXPECT_EQ(tops.at({0, 3}), (ins::AnnotKey{0, 9}));  // a missing parent is its own top
}

// A description's copies share its links and stay values: changing one copy's links, or
// giving it others, leaves every other copy as it was, and equal lists compare equal whether
// shared or not.
TEST(InspectLinks, CopiesShareTheLinksUntilOneChangesThem) {
    auto link = [](std::uint64_t index, std::string uri) {
        return ins::Link{0, index, {0, 0, 10, 10}, {ins::LinkTarget::Uri{std::move(uri)}}};
    };
    ins::DocInfo first;
    EXPECT_TRUE(first.links.empty());
    first.links.push_back(link(0, "a"));
    first.links.push_back(link(1, "b"));

    ins::DocInfo second = first;
    // Comparing addresses shows that copying the description did not copy the list; equal contents
    // alone could not tell.
    EXPECT_EQ(&second.links.get(), &first.links.get());
    EXPECT_EQ(second, first);

    // The first change to a shared list separates this copy, leaving `first` with two links.
    second.links.push_back(link(2, "c"));
    ASSERT_EQ(first.links.size(), 2u);
    ASSERT_EQ(second.links.size(), 3u);
    EXPECT_NE(second, first);

    ins::DocInfo third = first;
    // edit() is the way to change a link in place, and it separates the copy just as push_back
    // does.
    third.links.edit()[0].index = 7;
    EXPECT_EQ(first.links[0].index, 0u);
    EXPECT_EQ(third.links[0].index, 7u);

    // Lists made apart with the same links are equal; one emptied or replaced changes alone.
    ins::DocInfo fourth;
    fourth.links = {link(0, "a"), link(1, "b")};
    // Separate storage with equal contents: equality must compare the links when the addresses
    // differ.
    EXPECT_NE(&fourth.links.get(), &first.links.get());
    EXPECT_EQ(fourth, first);
    ins::DocInfo fifth = first;
    fifth.links.clear();
    EXPECT_TRUE(fifth.links.empty());
    EXPECT_EQ(first.links.size(), 2u);
    fifth.links = std::vector<ins::Link>{link(9, "z")};
    EXPECT_EQ(fifth.links.back().index, 9u);
    EXPECT_EQ(first.links.back().index, 1u);

    // A moved description hands its list over.
    const ins::Link* held = &first.links.front();
    ins::DocInfo moved = std::move(first);
    EXPECT_EQ(&moved.links.front(), held);
}

}  // namespace model_test
