// Unlinking removed objects on store-built page trees: names in shared page-tree resources and
// in form resources go exactly when no content that uses them still draws or names them.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_redact/prune.hpp"

namespace unlink_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_redact::RedactError;
using redact_test::Doc;
namespace prune = quorvant_redact::interp::prune;

std::string stream_object(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length {{len}} >>\nstream\n" + data + "\nendstream";
}

// One pixel at 8 bits of grey takes one byte, so the single "A" is the complete image data.
std::string image() {
    return stream_object("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                         "/BitsPerComponent 8",
                         "A");
}

// A root /Pages holding shared resources (9) for page 3, which inherits them and draws
// content 20, and page 4, which has its own.
std::map<int, std::string> base() {
    // Page 3 draws /Im1 and neither page draws /Im2, so dooming 6 or 7 tests the kept and the
    // dropped name. /M0 is a reference and /M1 a direct dictionary, which gives retired values
    // both forms to match. Page 4 refers to 9 itself, so an edit made inside 9 would reach it too.
    return {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources 9 0 R >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 20 0 R >>"},
        {4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 9 0 R /Contents 21 0 R >>"},
        {6, image()},
        {7, image()},
        {8, "<< /MCID 3 >>"},
        {9, "<< /XObject << /Im1 6 0 R /Im2 7 0 R >> /Properties << /M0 8 0 R /M1 << /MCID 4 >> >> >>"},
        {20, stream_object("", "/Im1 Do")},
        {21, stream_object("", "0 g")},
    };
}

// Each map key becomes the object number, always with generation 0, so overriding an entry before
// the call replaces that object.
Doc build(const std::map<int, std::string>& objects) {
    std::vector<std::string> texts;
    for (const auto& [num, text] : objects)
        texts.push_back(std::to_string(num) + " 0 obj " + text + " endobj");
    return redact_test::doc_of(texts);
}

// The names of a category of a node's resources, resolved, in order; "indirect " first when
// the node still names its resources by reference.
std::string names_of(const Doc& doc, std::uint32_t node, const char* category) {
    const auto obj = doc.get(node);
    // The node must be a dictionary or a stream: a page-tree node is read directly, a form such as
    // 22 through its stream dictionary.
    const Dict& d = obj->as_dict() ? *obj->as_dict() : obj->as_stream()->dict;
    const Object* r = d.get("Resources");
    if (!r) return "<none>";
    // The prefix shows whether unlinking gave the node a dictionary of its own: "indirect Im1 Im2
    // " means it still points at 9, "Im1 " that it now holds a direct copy without /Im2.
    std::string out = r->as_ref() ? "indirect " : "";
    const auto res = doc.resolve(*r);
    const Dict* rd = res->as_dict();
    const Object* c = rd ? rd->get(category) : nullptr;
    const auto cat = c ? doc.resolve(*c) : nullptr;
    // A missing category gives "-", while one that is present but empty gives "", so the two
    // outcomes stay apart in the expectations.
    if (!cat || !cat->as_dict()) return out + "-";
    for (const auto& [key, value] : *cat->as_dict()) out += key + " ";
    return out;
}

TEST(Unlink, SharedPageTreeResources) {
    struct Case {
        const char* name;
        std::map<int, std::string> overrides;
        std::vector<ObjRef> doomed;
        // Property values to drop, matched as a reference (8 0 R removes /M0) or as an equal
        // direct dictionary (<< /MCID 4 >> removes /M1).
        std::vector<Object> retired;
        std::string xobjects;    // of the root node afterwards
        std::string properties;  // of the root node afterwards
    };
    // Having no /Resources, this form finds /Im2 in those of the page that draws it, so /Im2
    // counts as used although the page content names only /Fm.
    const std::string form = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/Im2 Do");
    std::map<int, std::string> nested;
    nested[9] = "<< /XObject << /Im2 7 0 R /F0 30 0 R >> >>";
    nested[20] = stream_object("", "/F0 Do");
    // Objects 30 to 80 form a chain: 30 draws /F1, 31 draws /F2, and so on until 80, which alone
    // draws /Im2. Whether /Im2 is used shows only at the innermost level.
    for (int i = 0; i < 51; ++i)
        nested[30 + i] = stream_object("/Type /XObject /Subtype /Form /BBox [0 0 1 1]",
                                       i == 50 ? "/Im2 Do" : "/F" + std::to_string(i + 1) + " Do");
    // Every form in the chain inherits its names, so all of /F0 (30) to /F50 (80) must stand in
    // the one shared dictionary.
    std::string names = "<< /XObject << /Im2 7 0 R ";
    for (int i = 0; i < 51; ++i) names += "/F" + std::to_string(i) + " " + std::to_string(30 + i) + " 0 R ";
    nested[9] = names + ">> >>";
    // In the third case page 3 has its own empty resources, so nobody inherits from node 2 and
    // /Im1 goes even though content 20 says "/Im1 Do". In the fourth, the empty dictionary matches
    // neither entry and only /M1 goes.
    const std::vector<Case> cases{
        {"a doomed image still drawn keeps its name", {}, {{6, 0}}, {}, "indirect Im1 Im2 ",
         "indirect M0 M1 "},
        {"a doomed image drawn by no page loses it", {}, {{7, 0}}, {}, "Im1 ", "M0 M1 "},
        {"a holder without pages loses every doomed name and retired key",
         {{3, "<< /Type /Page /Parent 2 0 R /Resources << >> /Contents 20 0 R >>"}},
         {{6, 0}, {7, 0}},
         {Object(ObjRef{8, 0})},
         "",
         "M1 "},
        {"a retired direct dictionary matches an equal entry only", {}, {},
         {Object(Dict{}), Object(*redact_test::open_bytes(redact_test::pdf_of(
                                    {"1 0 obj << /MCID 4 >> endobj"})).get(1))},
         "Im1 Im2 ", "M0 "},
        {"drawn through a form without resources", {{20, stream_object("", "/Fm Do")},
                                                     {9, "<< /XObject << /Im2 7 0 R /Fm 22 0 R >> >>"},
                                                     {22, form}},
         {{7, 0}}, {}, "indirect Im2 Fm ", "indirect -"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto objects = base();
        for (const auto& [n, t] : c.overrides) objects[n] = t;
        auto doc = build(objects);
        // Copied by value before the call, so that the comparison below sees any change made to
        // object 9 in place.
        const auto shared = *doc.get(9);
        const auto r = prune::unlink_doomed(doc, c.doomed, c.retired);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(names_of(doc, 2, "XObject"), c.xobjects);
        EXPECT_EQ(names_of(doc, 2, "Properties"), c.properties);
        // The shared object keeps serving page 4.
        EXPECT_EQ(*doc.get(9), shared);
    }
    {
        // Kept out of the table because its loop asserts success. Here the call must fail rather
        // than guess about /Im2, and the message is compared word for word.
        SCOPED_TRACE("51 nested inheriting forms can't be decided");
        auto objects = base();
        for (const auto& [n, t] : nested) objects[n] = t;
        auto doc = build(objects);
        const auto r = prune::unlink_doomed(doc, std::vector<ObjRef>{{7, 0}}, {});
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, RedactError::Kind::NotVerified);
        EXPECT_EQ(r.error().message(),
                  "redaction could not be verified: 1 item(s) were still found under the marks, so "
                  "nothing was changed");
    }
}

TEST(Unlink, FormResourcesAndOddTrees) {
    // Page 3 inherits only /Fm, and form 22 names both images itself but draws just /Im1. With
    // both doomed, /Im2 leaves the form, and node 2 stays indirect because none of its own names
    // is doomed.
    auto objects = base();
    objects[9] = "<< /XObject << /Fm 22 0 R >> >>";
    objects[20] = stream_object("", "/Fm Do");
    objects[22] = stream_object(
        "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Im1 6 0 R /Im2 "
        "7 0 R >> >>",
        "/Im1 Do");
    {
        auto doc = build(objects);
        ASSERT_TRUE(prune::unlink_doomed(doc, std::vector<ObjRef>{{6, 0}, {7, 0}}, {}));
        EXPECT_EQ(names_of(doc, 22, "XObject"), "Im1 ");
        EXPECT_EQ(names_of(doc, 2, "XObject"), "indirect Fm ");
    }
    {
        // A fresh document, since the block above changed its own. Dooming an image that is still
        // drawn, or nothing at all, must leave the written bytes identical.
        auto doc = build(objects);
        const auto before = redact_test::written(doc);
        ASSERT_TRUE(prune::unlink_doomed(doc, std::vector<ObjRef>{{6, 0}}, {}));
        ASSERT_TRUE(prune::unlink_doomed(doc, {}, {}));
        EXPECT_EQ(redact_test::written(doc), before);
    }
    {
        SCOPED_TRACE("a looping page tree and a catalog without pages");
        auto loop = base();
        // Node 2 lists itself among its kids, so the walk has to stop at a node it has already
        // entered and still drop the undrawn /Im2.
        loop[2] = "<< /Type /Pages /Kids [3 0 R 2 0 R] /Count 1 /Resources 9 0 R >>";
        auto doc = build(loop);
        ASSERT_TRUE(prune::unlink_doomed(doc, std::vector<ObjRef>{{7, 0}}, {}));
        EXPECT_EQ(names_of(doc, 2, "XObject"), "Im1 ");
        auto none = base();
        // Without /Pages there is no tree to walk, and that counts as success, not as an error.
        none[1] = "<< /Type /Catalog >>";
        auto bare = build(none);
        EXPECT_TRUE(prune::unlink_doomed(bare, std::vector<ObjRef>{{7, 0}}, {}));
    }
}

}  // namespace

}  // namespace unlink_test
