// Pruning the resources of rewritten content on store-built pages and forms: what the new
// operators (and the forms sharing their resources) still name stays, everything else goes,
// and shared dictionaries are never changed in place.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quorvant_redact/prune.hpp"

namespace prune_test {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using redact_test::Doc;
namespace prune = quorvant_redact::interp::prune;

// Gives the text of an indirect form XObject. `extra` is spliced into its dictionary, so a case
// can add /Resources or /Filter; with "" the form has no /Resources and depends on the resources
// of whatever draws it.
std::string form(int num, const std::string& extra, const std::string& data) {
    return std::to_string(num) + " 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 10 10] " +
           extra + " /Length {{len}} >>\nstream\n" + data + "\nendstream\nendobj";
}

// 10 an image; 11 a form without /Resources drawing Im2; 12-14 forms whose /Resources is null,
// a number and a name (all inheriting) drawing Im3; 15 a form with resources of its own drawing
// Im4; 16 a form that draws itself; 17 a form with a stray ")"; 18 a form marking P2; 19 a form
// whose data can't be decoded; 20 an XObject dictionary and 21 a /Properties dictionary, both
// indirect.
Doc store() {
    // The object numbers are fixed because the case tables refer to them: "/F 12 0 R" in a table
    // means the form with null /Resources here. Number 99 is left undefined so that a test can
    // name an object that isn't there. Form 16 comes back to itself only where the resources under
    // test map Fm16 to 16 0 R.
    return redact_test::doc_of({
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj",
        "10 0 obj << /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length {{len}} >>\nstream\n\x80\nendstream\nendobj",
        form(11, "", "/Im2 Do"),
        form(12, "/Resources null", "/Im3 Do"),
        form(13, "/Resources 5", "/Im3 Do"),
        form(14, "/Resources /Foo", "/Im3 Do"),
        form(15, "/Resources << /XObject << /Im4 10 0 R >> >>", "/Im4 Do"),
        form(16, "", "/Fm16 Do /Im2 Do"),
        form(17, "", "/Im2 Do )"),
        form(18, "", "/OC /P2 BDC EMC /Im2 Do"),
        form(19, "/Filter /FlateDecode", "not flate data"),
        "20 0 obj << /Im1 10 0 R /Im2 10 0 R >> endobj",
        "21 0 obj << /P1 30 0 R /P2 31 0 R >> endobj",
        "30 0 obj << /Type /OCG /Name (one) >> endobj",
        "31 0 obj << /Type /OCG /Name (two) >> endobj",
    });
}

// References in `text` are not looked up while it is parsed: 10 0 R stays a bare number here and
// gets its meaning when the test hands the dictionary on together with a store() document. `text`
// must be a dictionary, since the result of as_dict() is dereferenced unchecked.
Dict dict(Doc& doc, const std::string& text) {
    // Parse a dictionary through a scratch object of the store.
    auto parsed = redact_test::doc_of({"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj",
                                       "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj",
                                       "3 0 obj " + text + " endobj"});
    (void)doc;
    // Returned by value, because the scratch store that owns the parsed object ends with this
    // function.
    return *parsed.get(3)->as_dict();
}

// Joins the keys with single spaces in the dictionary's own order, so the expected strings check
// order as well as presence. "Im1 Im2 Fm1" is the order written in the source text, not a sorted
// one. An empty dictionary gives "".
std::string keys(const Dict& d) {
    std::string out;
    for (const auto& [k, v] : d) out += (out.empty() ? "" : " ") + k;
    return out;
}

// One text becomes one content stream, so a break between two texts is a break between streams.
// {"/Im", "1 Do"} therefore tests a token cut at a stream end.
std::vector<std::vector<std::uint8_t>> pieces(const std::vector<std::string>& texts) {
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& t : texts) out.emplace_back(t.begin(), t.end());
    return out;
}

// For prune_form_resources, which takes the data of one form instead of a list of streams.
std::vector<std::uint8_t> bytes(const std::string& t) { return {t.begin(), t.end()}; }

// The candidates limit what may go: a name outside the list stays even when nothing draws it. In
// the first case Im1 is drawn and stays, Im2 is an undrawn candidate and goes, and Fm1 stays
// because it wasn't offered.
TEST(Prune, CandidatesNoLongerDrawnGo) {
    struct Case {
        const char* name;
        std::vector<std::string> content;
        std::vector<std::string> candidates;
        // In the split-name case Do gets the number 1 as its operand, so Im1 counts as undrawn.
        // With "/Im1 /Im2 Do" the operand next to the operator decides, which keeps Im2 and drops
        // Im1.
        std::string want;  // XObject keys left
    } cases[] = {
        {"second unredacted Do keeps the name", {"q /Im1 Do Q"}, {"Im1", "Im2"}, "Im1 Fm1"},
        {"empty content removes every candidate", {}, {"Im1", "Im2", "Fm1"}, ""},
        {"absent candidate is nothing", {"/Im1 Do"}, {"Nope"}, "Im1 Im2 Fm1"},
        {"forms are not descended into", {"/Fm1 Do"}, {"Im2", "Fm1"}, "Im1 Fm1"},
        {"names compared as exact bytes", {"/im1 Do"}, {"Im1"}, "Im2 Fm1"},
        {"name as last operand only", {"/Im1 /Im2 Do"}, {"Im1", "Im2"}, "Im2 Fm1"},
        {"the name split over two streams is two tokens", {"/Im", "1 Do"}, {"Im1"}, "Im2 Fm1"},
        {"stray delimiter does not stop it", {"/Im1 Do )"}, {"Im1", "Im2"}, "Im1 Fm1"},
    };
    // One store can serve all the cases: prune gets the dictionary and the bytes but not the
    // document. It thus can't read form 11, which is why Im2 goes in the case that draws Fm1.
    auto doc = store();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case because prune removes entries from the dictionary it is given.
        Dict xobjects = dict(doc, "<< /Im1 10 0 R /Im2 10 0 R /Fm1 11 0 R >>");
        prune::prune(xobjects, c.candidates, pieces(c.content));
        EXPECT_EQ(keys(xobjects), c.want);
    }
}

// Unlike prune, this call gets the document and follows forms. In the first case the content draws
// Fm1, form 11 has no resources, and so its "/Im2 Do" is looked up in the dictionary under test:
// Im2 stays and Im1 goes.
TEST(Prune, FormResourcesKeepWhatTheFormAndItsInheritingFormsDraw) {
    struct Case {
        const char* name;
        std::string resources;
        std::string content;
        // Form 15 draws Im4 from its own /Resources, so the outer entry of the same name isn't
        // needed and goes. In the self-drawing case form 16 is entered once, which is enough to
        // find its Im2.
        std::string want;  // XObject keys left
    } cases[] = {
        {"inheriting form keeps its Do alive", "<< /XObject << /Fm1 11 0 R /Im1 10 0 R /Im2 10 0 R >> >>",
         "/Fm1 Do", "Fm1 Im2"},
        {"Resources null inherits", "<< /XObject << /F 12 0 R /Im3 10 0 R /Im9 10 0 R >> >>", "/F Do",
         "F Im3"},
        {"Resources a number inherits", "<< /XObject << /F 13 0 R /Im3 10 0 R /Im9 10 0 R >> >>",
         "/F Do", "F Im3"},
        {"Resources a name inherits", "<< /XObject << /F 14 0 R /Im3 10 0 R /Im9 10 0 R >> >>",
         "/F Do", "F Im3"},
        {"own Resources contribute nothing", "<< /XObject << /F 15 0 R /Im4 10 0 R >> >>", "/F Do",
         "F"},
        {"a form drawing itself ends", "<< /XObject << /Fm16 16 0 R /Im2 10 0 R /Im1 10 0 R >> >>",
         "/Fm16 Do", "Fm16 Im2"},
        {"empty result keeps an empty XObject", "<< /XObject << /Im1 10 0 R >> >>", "0 0 m", ""},
        {"absent XObject gains an empty one", "<< /Font << >> >>", "/Im1 Do", ""},
        {"indirect XObject becomes a direct copy", "<< /XObject 20 0 R >>", "/Im2 Do", "Im2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = store();
        Dict resources = dict(doc, c.resources);
        ASSERT_TRUE(prune::prune_form_resources(doc, resources, bytes(c.content)).has_value());
        // The value is read without resolving it, so an /XObject still stored as a reference would
        // fail the next check. That is how the case with 20 0 R proves that a direct copy took its
        // place.
        const Object* x = resources.get("XObject");
        ASSERT_TRUE(x && x->as_dict());
        EXPECT_EQ(keys(*x->as_dict()), c.want);
        // The shared dictionary stays as it was.
        EXPECT_EQ(keys(*doc.get(20)->as_dict()), "Im1 Im2");
    }
}

// A form's operators are added once for each object, not once for each name or each Do. Otherwise
// content that repeats a form would multiply the list.
TEST(Prune, ResourceOpsListsEachInheritingFormOnce) {
    auto doc = store();
    // Fm1 and Fm2 share object 11. Own has resources of its own, Im1 is an image and Gone points
    // at nothing, so these three add no operators and cause no error.
    Dict resources = dict(doc, "<< /XObject << /Fm1 11 0 R /Fm2 11 0 R /Own 15 0 R /Im1 10 0 R "
                               "/Gone 99 0 R >> >>");
    const auto ops = prune::resource_ops(doc, resources, pieces({"/Fm1 Do /Fm1 Do", "/Fm2 Do "
                                                                 "/Own Do /Im1 Do /Gone Do"}));
    ASSERT_TRUE(ops.has_value());
    // Six of the content, then the one Do of form 11 once (Fm2 names the same object).
    ASSERT_EQ(ops->size(), 7U);
    // The operators of inherited forms come after those of the content, so the last one is form
    // 11's "/Im2 Do".
    EXPECT_EQ(ops->back().operands.back().as_name(), "Im2");
}

// Removing an entry is right only if all uses were seen, so both functions refuse content they
// can't parse to its end. In the third case the page content parses well and the fault is in form
// 17, hence the different message.
TEST(Prune, RefusalsLeaveTheResourcesAsTheyWere) {
    struct Case {
        const char* name;
        std::string resources;
        std::string content;
        std::string message;
    } cases[] = {
        {"stray parenthesis", "<< /XObject << /Im1 10 0 R >> /Properties << /P1 30 0 R >> >>",
         "/OC /P1 BDC EMC )", "syntax error at byte 0: redaction could not fully inspect property resources"},
        {"operands without operator", "<< /XObject << /Im1 10 0 R >> /Properties << /P1 30 0 R >> >>",
         "/OC /P1 BDC EMC 1 2", "syntax error at byte 0: redaction could not fully inspect property resources"},
        {"inheriting form with a stray parenthesis",
         "<< /XObject << /F 17 0 R /Im2 10 0 R >> /Properties << /P1 30 0 R >> >>", "/F Do",
         "syntax error at byte 0: redaction could not fully inspect inherited form resources"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = store();
        Dict resources = dict(doc, c.resources);
        const Dict before = resources;
        // Both calls work on the same dictionary. The comparison with `before` after the second
        // one therefore covers both refusals.
        const auto props = prune::prune_properties(doc, resources, pieces({c.content}));
        ASSERT_FALSE(props.has_value());
        EXPECT_EQ(props.error().message(), c.message);
        const auto form = prune::prune_form_resources(doc, resources, bytes(c.content));
        ASSERT_FALSE(form.has_value());
        EXPECT_EQ(form.error().message(), c.message);
        EXPECT_EQ(resources, before);
        // prune reads the same content without complaint.
        Dict xobjects = *resources.get("XObject")->as_dict();
        // Neither name is drawn by the content, so prune drops both where they exist. In the third
        // case form 17 does draw Im2, but prune doesn't look into forms and removes it all the
        // same.
        prune::prune(xobjects, std::vector<std::string>{"Im1", "Im2"}, pieces({c.content}));
        EXPECT_EQ(xobjects.get("Im1"), nullptr);
        EXPECT_EQ(xobjects.get("Im2"), nullptr);
    }
}

// Form 19 claims /FlateDecode over data that isn't compressed. The decoder's own error kind must
// come through, not the syntax error used for content that decodes but doesn't parse.
TEST(Prune, UnreadableInheritingFormFailsWithItsDecodeError) {
    auto doc = store();
    Dict resources = dict(doc, "<< /XObject << /F 19 0 R >> >>");
    const Dict before = resources;
    const auto r = prune::prune_form_resources(doc, resources, bytes("/F Do"));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, quorvant_cos::CosError::Kind::Decode) << r.error().message();
    EXPECT_EQ(resources, before);
}

TEST(Prune, TooManyOperatorsAreRefused) {
    auto doc = store();
    std::string many;
    many.reserve(4'000'004);
    // Counting from 0 up to and including kMaxOps gives one operator more than allowed, at two
    // bytes each. The reserve above affects capacity only, not the count.
    for (std::size_t i = 0; i <= prune::kMaxOps; ++i) many += "n\n";
    // /Properties must hold an entry: with an empty one the content isn't read at all and the
    // bound would never be met.
    Dict resources = dict(doc, "<< /Properties << /P1 30 0 R >> >>");
    const auto r = prune::prune_properties(doc, resources, pieces({many}));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(),
              "syntax error at byte 0: redaction could not fully inspect property resources");
    // At the bound it passes.
    many.resize(many.size() - 2);
    // Cutting two bytes took away exactly one "n\n", which leaves kMaxOps operators.
    EXPECT_TRUE(prune::prune_properties(doc, resources, pieces({many})).has_value());
}

// A property is in use when it is the second operand of BDC or DP. In "/P1 /OC BDC" P1 is merely
// the tag, so it is removed.
TEST(Prune, PropertiesKeepWhatBdcAndDpName) {
    struct Case {
        const char* name;
        std::string resources;
        std::string content;
        std::string want;  // Properties keys left; "-" when /Properties is gone
        // There is one value for each removed entry, not for each object: P1 and P3 both point to
        // object 30, so removing both gives {30, 30}.
        std::vector<int> removed;  // object numbers of the removed values, in order
    } cases[] = {
        {"used by BDC and DP", "<< /Properties << /P1 30 0 R /P2 31 0 R /P3 30 0 R >> >>",
         "/OC /P2 BDC EMC /Tag /P3 DP", "P2 P3", {30}},
        {"removed in dictionary order", "<< /Properties << /P1 30 0 R /P2 31 0 R /P3 30 0 R >> >>",
         "/OC /P2 BDC EMC", "P2", {30, 30}},
        {"inline BDC dictionary keeps nothing", "<< /Properties << /P1 30 0 R >> >>",
         "/OC << /Type /OCG >> BDC EMC", "-", {30}},
        {"first operand is not the name", "<< /Properties << /P1 30 0 R >> >>", "/P1 /OC BDC EMC",
         "-", {30}},
        {"used inside an inheriting form", "<< /XObject << /F 18 0 R >> /Properties 21 0 R >>",
         "/F Do", "P2", {30}},
        {"indirect and all used becomes a direct copy", "<< /Properties 21 0 R >>",
         "/OC /P1 BDC EMC /OC /P2 BDC EMC", "P1 P2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = store();
        Dict resources = dict(doc, c.resources);
        const auto removed = prune::prune_properties(doc, resources, pieces({c.content}));
        ASSERT_TRUE(removed.has_value()) << removed.error().message();
        const Object* p = resources.get("Properties");
        // When nothing is left the key itself goes, unlike /XObject, which prune_form_resources
        // keeps as an empty dictionary.
        if (c.want == "-") {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_TRUE(p && p->as_dict()) << "stored as a direct dictionary";
            EXPECT_EQ(keys(*p->as_dict()), c.want);
        }
        std::vector<int> nums;
        // A removed value that isn't a reference shows as -1. No case expects that number, so such
        // a value fails the comparison.
        for (const auto& v : *removed) nums.push_back(v.as_ref() ? int(v.as_ref()->num) : -1);
        EXPECT_EQ(nums, c.removed);
        // Object 21 is shared by reference, so pruning has to work on a copy and leave it whole.
        EXPECT_EQ(keys(*doc.get(21)->as_dict()), "P1 P2");
    }
}

// The content here has stray parentheses and would be refused if it were parsed. Success thus
// shows that a missing, empty or non-dictionary /Properties is settled before the content is
// looked at.
TEST(Prune, EmptyPropertiesChangeNothingAndReadNothing) {
    auto doc = store();
    for (const std::string res : {"<< /XObject << /Im1 10 0 R >> >>", "<< /Properties << >> >>",
                                  "<< /Properties 5 >>"}) {
        Dict resources = dict(doc, res);
        const Dict before = resources;
        const auto r = prune::prune_properties(doc, resources, pieces({") unreadable ("}));
        ASSERT_TRUE(r.has_value()) << res;
        EXPECT_TRUE(r->empty());
        EXPECT_EQ(resources, before) << res;
    }
}

}  // namespace

}  // namespace prune_test
