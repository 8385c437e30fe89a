// Added items measured and moved: the frame /Rect is written in, the placement rewritten in
// place, /MoveOrigin written on the first move and kept after, and the placements that cannot
// be measured or moved.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "objects_support.hpp"
#include "quorvant_content/matrix.hpp"
#include "quorvant_edit/added/read.hpp"

namespace added_test {

namespace {

using namespace objects_test;
using quorvant_content::Matrix;

// A page whose only stream is an added text box placed by `cm`, after `before` (a stream of
// ordinary content, left out when empty).
Doc added_page(const std::string& cm, const std::vector<double>& rect = {100, 200, 300, 260},
               const std::vector<double>& origin = {}, const std::string& before = "") {
    Doc doc = page_with_resources();
    std::vector<ObjRef> refs;
    if (!before.empty()) refs.push_back(add_stream(doc, before));
    refs.push_back(added_text(doc, cm, "Note", rect, origin));
    set_contents(doc, refs);
    return doc;
}

obj::AddedGeometry measured(const Doc& doc) {
    auto r = obj::added_geometry(doc, 0);
    EXPECT_TRUE(r.has_value()) << error_of(r);
    EXPECT_EQ(r ? r->items.size() : 0u, 1u);
    return r && !r->items.empty() ? r->items[0] : obj::AddedGeometry{};
}

std::vector<double> array_of(const Dict& d, std::string_view key) {
    std::vector<double> out;
    if (const Object* o = d.get(key))
        if (const auto* a = o->as_array())
            for (const Object& e : *a) out.push_back(e.as_f64().value_or(NAN));
    return out;
}

// The item stream's data, found through the page's /Contents.
std::string item_data(const Doc& doc) {
    return data_of(doc, content_refs(doc).back());
}

void expect_near(const std::array<double, 4>& a, const std::array<double, 4>& b) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-9) << i;
}

}  // namespace

TEST(AddedGeometry, UnmovedMovedAndMovedAgain) {
    Doc doc = added_page("1 0 0 1 0 0");
    const auto g = measured(doc);
    EXPECT_EQ(g.bounds, (std::array<double, 4>{100, 200, 300, 260}));
    EXPECT_EQ(g.placement, Matrix{});
    EXPECT_EQ(g.origin, Matrix{});
    EXPECT_EQ(g.base, Matrix{});
    EXPECT_EQ(g.stream, 0u);
    EXPECT_EQ(g.cm_op, 1u);
    const ObjRef old_stream = content_refs(doc)[0];

    const std::uint64_t first[] = {0};
    ASSERT_TRUE(obj::translate_added(doc, 0, first, 10, 20));
    // Only the cm changed: the item's drawing keeps its bytes.
    EXPECT_EQ(item_data(doc), "q 1 0 0 1 10 20 cm\nBT /F1 12 Tf 100.000000 200.000000 "
                              "Td (Note) Tj ET\nQ\n");
    const ObjRef new_stream = content_refs(doc)[0];
    EXPECT_NE(new_stream, old_stream);
    EXPECT_EQ(tag_of(doc, new_stream), "Added");
    const auto once = measured(doc);
    EXPECT_EQ(array_of(once.properties, "MoveOrigin"), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(array_of(once.properties, "Rect"), (std::vector<double>{110, 220, 310, 280}));
    expect_near(once.bounds, {110, 220, 310, 280});
    EXPECT_EQ(*once.properties.get("Text"), *g.properties.get("Text"));
    // The store still finds the item, as the same text box.
    const auto scan = quorvant_edit::added::scan_markers(doc);
    ASSERT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(scan.items[0].stream, new_stream);
    EXPECT_EQ(scan.items[0].content.text()->text, "Note");

    ASSERT_TRUE(obj::translate_added(doc, 0, first, 10, 20));
    const auto twice = measured(doc);
    EXPECT_EQ(array_of(twice.properties, "MoveOrigin"), (std::vector<double>{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(twice.placement, (Matrix{1, 0, 0, 1, 20, 40}));
    EXPECT_EQ(array_of(twice.properties, "Rect"), (std::vector<double>{120, 240, 320, 300}));
    expect_near(twice.bounds, {120, 240, 320, 300});
}

TEST(AddedGeometry, ScaledPlacementsAndTheMatrixAroundThem) {
    // /Rect is in the scaled frame: a move of 10 is 5 in it, and 10 in the cm's own frame.
    Doc scaled = added_page("2 0 0 2 0 0");
    expect_near(measured(scaled).bounds, {200, 400, 600, 520});
    const std::uint64_t first[] = {0};
    ASSERT_TRUE(obj::translate_added(scaled, 0, first, 10, 0));
    const auto s = measured(scaled);
    EXPECT_EQ(array_of(s.properties, "Rect"), (std::vector<double>{105, 200, 305, 260}));
    EXPECT_EQ(s.placement, (Matrix{2, 0, 0, 2, 10, 0}));
    EXPECT_EQ(array_of(s.properties, "MoveOrigin"), (std::vector<double>{2, 0, 0, 2, 0, 0}));
    expect_near(s.bounds, {210, 400, 610, 520});

    // Earlier content leaves a scale of 3 in force: both shifts are taken back through it.
    Doc based = added_page("1 0 0 1 0 0", {100, 200, 300, 260}, {}, "3 0 0 3 0 0 cm");
    const auto b = measured(based);
    EXPECT_EQ(b.base, (Matrix{3, 0, 0, 3, 0, 0}));
    expect_near(b.bounds, {300, 600, 900, 780});
    ASSERT_TRUE(obj::translate_added(based, 0, first, 30, -6));
    const auto moved = measured(based);
    expect_near(moved.bounds, {330, 594, 930, 774});
    EXPECT_EQ(moved.placement, (Matrix{1, 0, 0, 1, 10, -2}));
    // The earlier stream is not rewritten.
    EXPECT_EQ(data_of(based, content_refs(based)[0]), "3 0 0 3 0 0 cm");
}

TEST(AddedGeometry, PlacementsThatCannotBeMeasured) {
    struct Case {
        std::string data;
        std::string expected;
    };
    const std::string drawing = "BT /F1 12 Tf (x) Tj ET Q\n";
    const std::vector<Case> cases{
        {"/OC /L1 BDC q 1 0 0 1 0 0 cm " + drawing + " EMC", "an added item has an unsupported placement"},
        {"1 0 0 1 0 0 cm q " + drawing, "an added item has an unsupported placement"},
        {"q 0 0 1 rg " + drawing, "an added item has an unsupported placement"},
        {"q 1 0 0 1 0 cm " + drawing, "an added item has invalid geometry"},
        {"q 1 0 0 1 0 /X cm " + drawing, "an added item has invalid geometry"},
        {"", "an added item has no placement"},
        {"q", "an added item has no placement"},
    };
    for (const Case& c : cases) {
        Doc doc = page_with_resources();
        set_contents(doc, {added_stream(doc, c.data, text_box("Note", {0, 0, 10, 10}))});
        ASSERT_EQ(quorvant_edit::added::scan_markers(doc).items.size(), 1u);
        EXPECT_EQ(error_of(obj::added_geometry(doc, 0)), c.expected) << c.data;
        EXPECT_EQ(error_of(obj::editable_objects(doc, 0)), c.expected) << c.data;
    }
    // /MoveOrigin of seven numbers, or not numbers; a /Rect beyond 1e9 or empty.
    EXPECT_EQ(error_of(obj::added_geometry(
                  added_page("1 0 0 1 0 0", {0, 0, 10, 10}, {1, 0, 0, 1, 0, 0, 7}), 0)),
              "an added item has invalid geometry");
    {
        Doc doc = page_with_resources();
        Dict p = text_box("Note", {0, 0, 10, 10});
        p.set("MoveOrigin", Object(Array{Object::name("a"), Object::integer(0), Object::integer(0),
                                         Object::integer(1), Object::integer(0), Object::integer(0)}));
        set_contents(doc, {added_stream(doc, "q 1 0 0 1 0 0 cm Q", p)});
        EXPECT_EQ(error_of(obj::added_geometry(doc, 0)), "an added item has invalid geometry");
    }
    {
        // /QVAdded written as an indirect dictionary is followed.
        Doc doc = page_with_resources();
        const ObjRef params = doc.add(Object(text_box("Note", {0, 0, 10, 10})));
        Dict d = tag("Added");
        d.set("QVAdded", Object(params));
        set_contents(doc, {add_stream(doc, "q 1 0 0 1 5 5 cm Q", d)});
        ASSERT_EQ(quorvant_edit::added::scan_markers(doc).items.size(), 1u);
        expect_near(measured(doc).bounds, {5, 5, 15, 15});
        // Moved, the new parameters are written into the new stream directly.
        ASSERT_TRUE(obj::translate_added(doc, 0, std::vector<std::uint64_t>{0}, 1, 1));
        const auto moved = doc.get(content_refs(doc)[0].num);
        ASSERT_TRUE(moved->as_stream()->dict.get("QVAdded")->as_dict());
        expect_near(measured(doc).bounds, {6, 6, 16, 16});
    }
}

TEST(AddedGeometry, TinyAndDegeneratePlacements) {
    // A box of 1e-5 points lists, but cannot be moved: its frame has (almost) no area.
    Doc tiny = added_page("1e-7 0 0 1e-7 0 0");
    const auto g = measured(tiny);
    EXPECT_GT(g.bounds[2], g.bounds[0]);
    ASSERT_EQ(listed(tiny).size(), 1u);  // the item, not the text it draws
    const std::uint64_t first[] = {0};
    EXPECT_EQ(error_of(obj::translate_added(tiny, 0, first, 1, 1)), "an added item has no area");
    EXPECT_EQ(error_of(obj::move_objects(tiny, 0, std::vector{ObjectTarget::added_item(0)}, {1, 1})),
              "an added item has no area");

    // Six zeros measure as a point, which the listing refuses.
    Doc zero = added_page("0 0 0 0 0 0");
    const auto z = measured(zero);
    EXPECT_EQ(z.bounds, (std::array<double, 4>{0, 0, 0, 0}));
    EXPECT_EQ(error_of(obj::editable_objects(zero, 0)), "an object has invalid geometry");

    // A rectangle moved past 1e9.
    Doc far = added_page("1 0 0 1 0 0", {0, 0, 10, 10});
    EXPECT_EQ(error_of(obj::translate_added(far, 0, first, 1e9, 0)),
              "the added item move is too large");
    EXPECT_EQ(error_of(obj::translate_added(far, 0, std::vector<std::uint64_t>{1}, 1, 0)),
              "a selected added item no longer exists");
}

TEST(AddedGeometry, IndicesInAnyOrderAndTwice) {
    const auto two_items = [] {
        Doc doc = page_with_resources();
        set_contents(doc, {add_stream(doc, "0 0 m"),
                           added_text(doc, "1 0 0 1 0 0", "One", {10, 10, 50, 30}),
                           add_stream(doc, "q 2 0 0 2 0 0 cm"),
                           added_text(doc, "1 0 0 1 0 0", "Two", {60, 10, 90, 30}),
                           add_stream(doc, "Q")});
        return doc;
    };
    Doc forward = two_items(), backward = two_items(), doubled = two_items();
    ASSERT_TRUE(obj::translate_added(forward, 0, std::vector<std::uint64_t>{0, 1}, 4, 4));
    ASSERT_TRUE(obj::translate_added(backward, 0, std::vector<std::uint64_t>{1, 0}, 4, 4));
    ASSERT_TRUE(obj::translate_added(doubled, 0, std::vector<std::uint64_t>{1, 1, 0}, 4, 4));
    const auto a = obj::added_geometry(forward, 0), b = obj::added_geometry(backward, 0),
               c = obj::added_geometry(doubled, 0);
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->items.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(a->items[i].bounds, b->items[i].bounds);
        EXPECT_EQ(a->items[i].bounds, c->items[i].bounds);
        EXPECT_EQ(a->items[i].placement, c->items[i].placement);
    }
    // The second item lies under the scale of 2 the stream before it leaves open.
    expect_near(a->items[1].bounds, {124, 24, 184, 64});
    expect_near(a->items[0].bounds, {14, 14, 54, 34});
    // Streams without an item keep their objects.
    const auto before = content_refs(two_items()), after = content_refs(forward);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[4], before[4]);
}

TEST(AddedGeometry, APageWithoutItemsIsNotRead) {
    Doc doc = one_page();
    Dict flate;
    flate.set("Filter", Object::name("FlateDecode"));
    set_contents(doc, {add_stream(doc, "not deflate data", flate)});
    const auto r = obj::added_geometry(doc, 0);
    ASSERT_TRUE(r.has_value()) << error_of(r);
    EXPECT_TRUE(r->items.empty());
    EXPECT_TRUE(r->content.bytes.empty());
    EXPECT_TRUE(obj::translate_added(doc, 0, {}, 1, 1));
}

}  // namespace added_test
