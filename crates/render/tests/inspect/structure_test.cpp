// The structure inspection reads through: lazy conversion from the document store, the shared
// reading defaults (references, page tree, page fonts) and decoding under a limit.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_render/inspect/structure.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "structure_fixtures.hpp"

namespace structure_test {

namespace {

using namespace quorvant_render::inspect;
using namespace quorvant_render::inspect::testing;

// n dictionaries, each the /A of the one around it.
std::string nested_dicts(int n) {
    // With n = 2 this gives `<< /A << /A >> >>`: all the openers come before all the closers, and
    // the innermost /A has no value after it.
    std::string out;
    for (int i = 0; i < n; ++i) out += "<< /A ";
    for (int i = 0; i < n; ++i) out += ">> ";
    return out;
}

// One structure serves the whole test, so the order of the steps matters. failed() must still be
// false after the wrong generation and after object 6, and the request for object 7 turns it true;
// asking for object 7 any earlier would spoil the checks before it.
TEST(LazyStructure, ConvertsOnRequestAndChecksTheGeneration) {
    auto s = lazy(pdf(R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
3 0 obj << /R 0.1 /H <414243> /L (abc) >> endobj
4 0 obj << /Length 5 0 R >> stream
hello world
endstream endobj
5 0 obj 99 endobj
6 0 obj )" + nested_dicts(50) + R"( endobj
7 0 obj )" + nested_dicts(51) + R"( endobj
)"));
    // lazy() returns null when opening or building fails, so the test has to stop here before it
    // dereferences s.
    ASSERT_TRUE(s);
    // Another generation: not found, and neither the slot nor the flag is touched.
    EXPECT_EQ(s->get_object({3, 1}).error().text, "object ID 3 1 not found");
    EXPECT_FALSE(s->failed());
    const InspDict* d = (*s->get_object({3, 0}))->as_dict();
    ASSERT_TRUE(d);
    // Compares exactly: the stored value must be the float nearest to 0.1, since the double 0.1 is
    // not equal to 0.1f.
    EXPECT_EQ(*d->get("R")->as_real(), 0.1f);
    // `<414243>` and `(abc)` are both strings once parsed; the hex flag keeps which notation the
    // file used.
    EXPECT_TRUE(d->get("H")->as_string()->hex);
    EXPECT_FALSE(d->get("L")->as_string()->hex);
    // A stream keeps its encoded bytes, and Length counts them whatever the file said.
    const InspStream* st = (*s->get_object({4, 0}))->as_stream();
    ASSERT_TRUE(st);
    EXPECT_EQ(std::string(st->data.begin(), st->data.end()), "hello world");
    // The file gives Length as a reference to object 5, which holds 99, while `hello world` has 11
    // bytes. The converted dictionary must report 11.
    EXPECT_EQ(*st->dict.get("Length")->as_int(), 11);
    // A dictionary counts two levels: 50 nested ones reach depth 99 and convert, 51 do not: that object stays absent and the flag is set.
    EXPECT_TRUE(s->get_object({6, 0}));
    EXPECT_FALSE(s->failed());
    EXPECT_FALSE(s->get_object({7, 0}));
    EXPECT_TRUE(s->failed());
    // Asking again must fail as well: a conversion that was refused once does not turn into a
    // value on the second request.
    EXPECT_FALSE(s->get_object({7, 0}));
    EXPECT_EQ(s->get_object({70, 0}).error().kind, InspError::Kind::ObjectNotFound);
}

// Root has to be a reference. With a dictionary in its place, catalog() reports the wrong type,
// while page_ids() has no error to return and gives an empty list. An empty trailer gives the
// other message, the one for a missing key.
TEST(Structure, InlineRootGivesNoCatalogAndNoPages) {
    InspDict cat;
    cat.set("Pages", InspObject{ObjId{2, 0}});
    InspDict trailer;
    trailer.set("Root", InspObject{std::move(cat)});
    MemoryStructure s(std::move(trailer), {});
    EXPECT_EQ(s.catalog().error().text,
              "object has wrong type; expected type Reference but found type Dictionary");
    EXPECT_TRUE(s.page_ids().empty());
    EXPECT_EQ(MemoryStructure(InspDict(), {}).catalog().error().text,
              "missing required dictionary key \"Root\"");
}

// A chain of n references ending in an integer.
MemoryStructure chain(std::uint32_t n) {
    // Objects 1 to n - 1 each point to the next number and object n holds 7. With n = 3 that is 1
    // to 2, 2 to 3, and 3 holds the integer.
    std::map<ObjId, InspObject> objects;
    for (std::uint32_t i = 1; i < n; ++i) objects[{i, 0}] = InspObject{ObjId{i + 1, 0}};
    objects[{n, 0}] = InspObject{std::int64_t{7}};
    return MemoryStructure(InspDict(), std::move(objects));
}

// The reference passed in counts as the first one followed. From object 1 in chain(127), that one
// and the 126 stored references make 127 and reach the integer; chain(128) needs one more and ends
// in ReferenceLimit.
TEST(Structure, FollowsAtMost127References) {
    auto ok = chain(127);
    auto got = ok.dereference(InspObject{ObjId{1, 0}});
    ASSERT_TRUE(got);
    EXPECT_EQ(*got->value->as_int(), 7);
    // The reported reference is the last one followed, that of the object which holds the value,
    // and not the one the caller passed in.
    EXPECT_EQ(got->reference, (ObjId{127, 0}));
    auto too_long = chain(128);
    EXPECT_EQ(too_long.dereference(InspObject{ObjId{1, 0}}).error().kind,
              InspError::Kind::ReferenceLimit);
    // A value that is no reference comes back as it is.
    const InspObject plain{std::int64_t{3}};
    // Compares addresses: the result points at the caller's own object and not at a copy, so that
    // object has to outlive the result.
    EXPECT_EQ(ok.dereference(plain)->value, &plain);
}

// Each case pairs a small file with the object numbers expected from page_ids(). The vectors are
// compared element by element, so a wrong order fails just as a missing or repeated page does.
TEST(Structure, PageTreeInPreOrderEachPageOnce) {
    struct Case {
        const char* what;
        std::string objects;
        std::vector<std::uint32_t> pages;
    } cases[] = {
        {"direct kids are no pages; an indirect Kids array is followed",
         R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids 3 0 R >> endobj
3 0 obj [<< /Type /Page >> 4 0 R 5 0 R] endobj
4 0 obj << /Type /Page >> endobj
5 0 obj << /Type /Page >> endobj
)",
         {4, 5}},
        {"no Type, or a Type by reference, skips the node and its subtree",
         R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 6 0 R] >> endobj
3 0 obj << /Kids [6 0 R] >> endobj
4 0 obj << /Type 5 0 R >> endobj
5 0 obj /Page endobj
6 0 obj << /Type /Page >> endobj
)",
         {6}},
        {"a page listed twice and a Kids loop",
         R"(1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R 3 0 R 2 0 R] >> endobj
3 0 obj << /Type /Page >> endobj
4 0 obj << /Type /Pages /Kids [2 0 R 5 0 R] >> endobj
5 0 obj << /Type /Page >> endobj
)",
         {3, 5}},
    };
    // In the second case object 3 has no Type, so its Kids are not visited; page 6 still counts
    // because the root lists it too. In the third the walk takes page 3, enters node 4, passes
    // over node 2 as already seen and takes page 5; back at the root, the second 3 and the 2 add
    // nothing.
    for (const auto& c : cases) {
        auto s = lazy(pdf(c.objects));
        ASSERT_TRUE(s) << c.what;
        std::vector<std::uint32_t> got;
        for (ObjId id : s->page_ids()) got.push_back(id.num);
        EXPECT_EQ(got, c.pages) << c.what;
    }
}

// The cut is silent: pages beyond the limit are left out and those above it are still returned.
// The page of node 255 lies at depth 256 and is the last one counted; that of node 256 would be at
// 257. So 256 of the 300 pages remain.
TEST(Structure, PageTreeDeeperThan256LevelsIsCut) {
    // Node k (k = 0 … 299) holds a page and node k + 1.
    std::map<ObjId, InspObject> objects;
    InspDict trailer;
    trailer.set("Root", InspObject{ObjId{1, 0}});
    InspDict cat;
    cat.set("Pages", InspObject{ObjId{10, 0}});
    objects[{1, 0}] = InspObject{cat};
    // Nodes take the numbers 10 to 309 and pages 1000 to 1299, so the two ranges and the catalog,
    // object 1, do not collide.
    for (std::uint32_t k = 0; k < 300; ++k) {
        InspDict node;
        node.set("Type", InspObject{InspName{"Pages"}});
        std::vector<InspObject> kids{InspObject{ObjId{1000 + k, 0}}};
        // The last node, k = 299, gets a page and no further node; otherwise it would refer to
        // object 310, which is not in the map.
        if (k + 1 < 300) kids.push_back(InspObject{ObjId{10 + k + 1, 0}});
        node.set("Kids", InspObject{std::move(kids)});
        objects[{10 + k, 0}] = InspObject{std::move(node)};
        InspDict page;
        page.set("Type", InspObject{InspName{"Page"}});
        objects[{1000 + k, 0}] = InspObject{std::move(page)};
    }
    MemoryStructure s(std::move(trailer), std::move(objects));
    // The page below node k is at depth k + 1.
    EXPECT_EQ(s.page_ids().size(), 256u);
}

// A page whose Parent chain has `ancestors` nodes, each with inline or referenced resources.
MemoryStructure page_with_ancestors(std::uint32_t ancestors, bool loop) {
    // Object 1 is the page, object 2 its parent, object 3 the grandparent and so on up to
    // ancestors + 1. Fonts and shared resources use 500 to 502, so the chain must stay below 500
    // objects; the longest one used here has 101.
    std::map<ObjId, InspObject> objects;
    // BaseFont is the font's sole entry. It lets a test tell which of two fonts under the same
    // resource name was chosen.
    const auto font = [](const char* base) {
        InspDict f;
        f.set("BaseFont", InspObject{InspName{base}});
        return InspObject{std::move(f)};
    };
    for (std::uint32_t k = 0; k <= ancestors; ++k) {
        InspDict node;
        // The topmost node has no Parent unless a loop is wanted; then it points back to the page.
        // With three ancestors the chain runs 1, 2, 3, 4 and again 1.
        if (k < ancestors) node.set("Parent", InspObject{ObjId{k + 2, 0}});
        else if (loop) node.set("Parent", InspObject{ObjId{1, 0}});
        objects[{k + 1, 0}] = InspObject{std::move(node)};
    }
    // The page: F2 inline, F10 and a Null entry; its parent: F2 again and F3 by reference;
    // the grandparent's inline resources are ignored.
    InspDict page_fonts;
    page_fonts.set("F2", font("PageF2"));
    page_fonts.set("F10", InspObject{ObjId{500, 0}});
    page_fonts.set("FNull", InspObject{InspNull{}});
    InspDict page_res;
    page_res.set("Font", InspObject{std::move(page_fonts)});
    // std::get throws if the object holds another type; the loop above has made object 1 a
    // dictionary. The same holds for objects 2 and 3 below, which exist from one and from two
    // ancestors on, hence the guards.
    auto& page = std::get<InspDict>(objects[{1, 0}].value);
    page.set("Resources", InspObject{std::move(page_res)});
    objects[{500, 0}] = font("F10");
    if (ancestors >= 1) {
        InspDict parent_fonts;
        parent_fonts.set("F2", font("ParentF2"));
        parent_fonts.set("F3", InspObject{ObjId{501, 0}});
        InspDict res;
        res.set("Font", InspObject{std::move(parent_fonts)});
        objects[{502, 0}] = InspObject{std::move(res)};
        std::get<InspDict>(objects[{2, 0}].value).set("Resources", InspObject{ObjId{502, 0}});
        objects[{501, 0}] = font("F3");
    }
    if (ancestors >= 2) {
        InspDict inline_fonts;
        inline_fonts.set("F9", font("F9"));
        InspDict res;
        res.set("Font", InspObject{std::move(inline_fonts)});
        std::get<InspDict>(objects[{3, 0}].value).set("Resources", InspObject{std::move(res)});
    }
    return MemoryStructure(InspDict(), std::move(objects));
}

// F2 comes from the page although its parent defines it too, F3 is added from the parent, and
// FNull and the grandparent's F9 are missing. The expected names are in byte order, so F10 stands
// before F2.
TEST(Structure, PageFontsNearestFirstWithinAHundredNodes) {
    auto s = page_with_ancestors(2, false);
    auto fonts = s.get_page_fonts({1, 0});
    ASSERT_TRUE(fonts) << fonts.error().text;
    std::vector<std::string> names;
    for (const auto& [name, dict] : *fonts) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"F10", "F2", "F3"}));
    EXPECT_EQ(fonts->at("F2")->get("BaseFont")->as_name()->bytes, "PageF2");

    // The page itself counts as a node: 99 ancestors make 100 nodes and pass, 100 ancestors make
    // 101 and hit the limit.
    EXPECT_TRUE(page_with_ancestors(99, false).get_page_fonts({1, 0}));
    EXPECT_EQ(page_with_ancestors(100, false).get_page_fonts({1, 0}).error().kind,
              InspError::Kind::RecursionLimit);
    // A loop is reported as a cycle, not as a chain that is too long, and the message names the
    // object reached a second time, here the page.
    EXPECT_EQ(page_with_ancestors(3, true).get_page_fonts({1, 0}).error().text,
              "reference cycle with object ID 1 0");
}

// Compresses a run of zero bytes and copies the encoded result into an inspection stream. The
// dictionary is not copied from the source stream, so Filter has to be set by hand for
// decode_within to know that the data is compressed.
InspStream flate_stream(std::size_t zeros) {
    const std::vector<std::uint8_t> data(zeros, 0);
    const auto s = quorvant_cos::Stream::flate(quorvant_cos::Dict(), data);
    const auto view = s.data.view();
    InspStream out;
    out.dict.set("Filter", InspObject{InspName{"FlateDecode"}});
    out.data.assign(view.begin(), view.end());
    return out;
}

// The limit is inclusive: 4096 decoded bytes fit a limit of 4096 and 4097 do not. A stream without
// a filter is held to it as well, so 10 raw bytes pass with 10 and fail with 9.
TEST(DecodeWithin, HoldsEachDecodingToTheLimit) {
    const InspStream exact = flate_stream(4096);
    EXPECT_EQ(decode_within(exact, 4096)->size(), 4096u);
    EXPECT_EQ(decode_within(flate_stream(4097), 4096).error().text, "couldn't decompress stream");
    InspStream raw;
    raw.data.assign(10, 'x');
    EXPECT_EQ(decode_within(raw, 10)->size(), 10u);
    EXPECT_EQ(decode_within(raw, 9).error().kind, InspError::Kind::Decompress);
}

}  // namespace

namespace {

// Setting k3 again replaces its value but keeps it at index 3 and leaves the size at n. Both sizes
// must behave alike. n has to be above 4, since with 4 the last key would be k3 itself and hold
// -1, not n - 1.
TEST(InspDict, RepeatedKeysKeepTheirFirstPlaceSmallOrLarge) {
    for (const int n : {5, 5000}) {
        quorvant_render::inspect::InspDict d;
        for (int i = 0; i < n; ++i) d.set("k" + std::to_string(i), quorvant_render::inspect::InspObject{std::int64_t{i}});
        d.set("k3", quorvant_render::inspect::InspObject{std::int64_t{-1}});
        ASSERT_EQ(d.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(d.entries()[3].first, "k3");
        EXPECT_EQ(*d.get("k3")->as_int(), -1);
        EXPECT_EQ(*d.get("k" + std::to_string(n - 1))->as_int(), n - 1);
        // "k" is a prefix of every key in the dictionary but not a key, so a lookup has to match
        // the whole name.
        EXPECT_FALSE(d.get("k"));
    }
}

}  // namespace

}  // namespace structure_test
