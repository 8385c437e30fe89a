// Field and document scripts written into small forms and real files, and the listing of the
// document's scripts, checked in our reading and in qpdf's.

#include "quorvant_forms/script_actions.hpp"

#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "values/values_fixture.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace script_actions_test {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_forms::scripting::document_scripts_named;
using quorvant_forms::scripting::set_document_script;
using quorvant_forms::scripting::set_field_script;
using values_fixture::Doc;
using values_fixture::entry;
using Scripts = std::vector<std::pair<std::string, std::string>>;

// The vector keeps each fetched object alive for the thread, so a returned pointer can still be
// read after the document has moved on. It shows the object as fetched, so the tests call this
// again after each edit. A stream gives its dictionary, and an object that is neither dictionary
// nor stream gives null.
const Dict* dict_in(const Doc& doc, std::uint32_t num) {
    static thread_local std::vector<quorvant_cos::document::ObjectPtr> held;
    held.push_back(doc.get(num));
    const auto& o = *held.back();
    if (o.as_dict()) return o.as_dict();
    return o.as_stream() ? &o.as_stream()->dict : nullptr;
}

// The script of the JavaScript action `value` refers to; "<…>" when it is not one.
std::string action_script(const Doc& doc, const Object* value) {
    // Each way of not being the expected action gives its own bracketed text instead of a crash or
    // a bare false, so a failed comparison prints the reason.
    if (value == nullptr) return "<none>";
    const auto ref = value->as_ref();
    if (!ref) return "<not a reference>";
    const Dict* action = dict_in(doc, ref->num);
    // Exactly two entries are allowed, so an extra key written into a new action, such as /Type or
    // /Next, would fail the tests too.
    if (action == nullptr || action->size() != 2) return "<not a two-entry action>";
    // The position is checked as well as the value: /S must be the first entry written, with /JS
    // after it.
    if (action->entries()[0].first != "S" || action->name("S") != "JavaScript")
        return "<no /S /JavaScript first>";
    const auto* js = action->get("JS");
    // Only a string written in the action itself counts. A /JS that refers to another object, such
    // as a stream, ends here.
    if (js == nullptr || !js->as_string()) return "<no /JS string>";
    return js->as_string()->to_text();
}

// A /CO entry that is not a reference becomes -1 instead of being dropped, so the result keeps the
// length and order of the array and a stray entry shows up in the comparison.
std::vector<std::int64_t> co_numbers(const Doc& doc) {
    std::vector<std::int64_t> out;
    for (const auto& e : quorvant_forms::calc_order::co_entries(doc))
        out.push_back(e.as_ref() ? e.as_ref()->num : -1);
    return out;
}

// Follows one script through its whole life: set, read back through the field reader, then
// removed. Keystroke scripts sit under /K of the field's /AA.
TEST(FieldScripts, KeystrokeComesAndGoesWithADirectAa) {
    Doc doc = values_fixture::form({"<< /FT /Tx /T (a) /Subtype /Widget /Rect [0 0 50 20] >>"});
    ASSERT_TRUE(set_field_script(doc, "a", "keystroke", "event.rc = true;"));
    // The fixture numbers its fields from 10, so the first field given to form() is object 10 and
    // the second is object 11.
    const Dict* field = dict_in(doc, 10);
    const Object* aa = field->get("AA");
    ASSERT_NE(aa, nullptr);
    ASSERT_NE(aa->as_dict(), nullptr) << "/AA is written directly";
    EXPECT_EQ(aa->as_dict()->size(), 1u);
    EXPECT_EQ(action_script(doc, aa->as_dict()->get("K")), "event.rc = true;");
    // Read back as the field's keystroke script.
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    EXPECT_EQ(fields[0].actions.keystroke_script, "event.rc = true;");

    ASSERT_TRUE(set_field_script(doc, "a", "keystroke", std::nullopt));
    // /K was the only entry, so removing it takes the whole /AA away and leaves no empty
    // dictionary behind.
    EXPECT_EQ(dict_in(doc, 10)->get("AA"), nullptr);
    // Removing what is not there drops an empty /AA and keeps the rest.
    Doc empty = values_fixture::form({"<< /FT /Tx /T (a) /AA << >> /TU (tip) >>"});
    // The field has no validate script to remove, yet the call succeeds and still tidies up. /TU
    // stands for the entries that must survive.
    ASSERT_TRUE(set_field_script(empty, "a", "validate", std::nullopt));
    EXPECT_EQ(dict_in(empty, 10)->get("AA"), nullptr);
    EXPECT_NE(dict_in(empty, 10)->get("TU"), nullptr);
}

TEST(FieldScripts, AnIndirectAaBecomesADirectCopyWithItsOtherEntries) {
    // Two fields could share one indirect /AA object, so changing it in place could reach beyond
    // the named field. The expected result is a direct copy inside field 10, with object 20
    // untouched.
    Doc doc = values_fixture::form({"<< /FT /Tx /T (a) /AA 20 0 R >>"},
                                   "20 0 obj << /F 21 0 R /K 22 0 R >> endobj\n"
                                   "21 0 obj << /S /JavaScript /JS (f()) >> endobj\n"
                                   "22 0 obj << /S /JavaScript /JS (k()) >> endobj\n");
    ASSERT_TRUE(set_field_script(doc, "a", "format", "g();"));
    const Object* aa = dict_in(doc, 10)->get("AA");
    ASSERT_TRUE(aa && aa->as_dict());
    EXPECT_EQ(action_script(doc, aa->as_dict()->get("F")), "g();");
    // The copy is shallow: /K still points at action 22, and only /F gets a new target.
    EXPECT_EQ(aa->as_dict()->get("K")->as_ref(), (ObjRef{22, 0}));
    EXPECT_FALSE(doc.is_edited(20)) << "the old /AA object is left alone";
    EXPECT_NE(aa->as_dict()->get("F")->as_ref(), (ObjRef{21, 0})) << "a new action object";
    // A script that is not printable ASCII is stored as UTF-16BE with a byte-order mark.
    ASSERT_TRUE(set_field_script(doc, "a", "validate", "app.alert('Größe');"));
    // By now /AA is direct, from the format call above, and /V joins /F and /K in it. The raw
    // bytes are read here because to_text() would hide how the string is stored.
    const auto v = dict_in(doc, 10)->get("AA")->as_dict()->get("V")->as_ref();
    const auto& bytes = dict_in(doc, v->num)->get("JS")->as_string()->bytes;
    EXPECT_EQ(bytes.substr(0, 2), "\xFE\xFF");
    // The same string decoded again gives back the original text, so the encoding loses nothing.
    EXPECT_EQ(action_script(doc, dict_in(doc, 10)->get("AA")->as_dict()->get("V")),
              "app.alert('Größe');");
}

// /CO lists the fields in the order in which their values are calculated, so the tests compare it
// as a sequence and not as a set.
TEST(FieldScripts, CalculateKeepsTheCalculationOrder) {
    Doc doc = values_fixture::form({"<< /FT /Tx /T (a) >>", "<< /FT /Tx /T (b) >>"});
    ASSERT_TRUE(set_field_script(doc, "b", "calculate", "event.value = 1;"));
    EXPECT_EQ(co_numbers(doc), (std::vector<std::int64_t>{11}));
    ASSERT_TRUE(set_field_script(doc, "a", "calculate", "event.value = 2;"));
    // Field a comes before b in the form but got its script later, so it goes to the end: 11 then
    // 10. Entries already listed keep their places.
    EXPECT_EQ(co_numbers(doc), (std::vector<std::int64_t>{11, 10}));
    // Keystroke, format and validate leave /CO alone.
    ASSERT_TRUE(set_field_script(doc, "b", "keystroke", std::nullopt));
    EXPECT_EQ(co_numbers(doc), (std::vector<std::int64_t>{11, 10}));
    ASSERT_TRUE(set_field_script(doc, "b", "calculate", std::nullopt));
    // Only b's own entry leaves, and a's stays. The keystroke removal above left the same list
    // alone, so it is the calculate event that ties a field to /CO.
    EXPECT_EQ(co_numbers(doc), (std::vector<std::int64_t>{10}));

    // Every occurrence goes when the script goes.
    Doc listed = values_fixture::form(
        {"<< /FT /Tx /T (a) /AA << /C 20 0 R >> >>"},
        "20 0 obj << /S /JavaScript /JS (event.value = 3;) >> endobj\n", "/CO [10 0 R 10 0 R]");
    // Field 10 starts out listed twice. Removing only the first match would leave one entry for a
    // field that no longer has a calculate script.
    ASSERT_TRUE(set_field_script(listed, "a", "calculate", std::nullopt));
    EXPECT_TRUE(co_numbers(listed).empty());
}

// Mouse-up differs from the other events: the script goes into /A of each widget, not into /AA of
// the field. The field here is object 10, with three separate widgets as kids.
TEST(FieldScripts, MouseUpGoesIntoEveryWidget) {
    Doc doc = values_fixture::form_with(
        "10 0 R", "10 0 obj << /FT /Btn /Ff 65536 /T (go) /Kids [11 0 R 12 0 R 13 0 R] >> endobj\n"
                  "11 0 obj << /Subtype /Widget /Parent 10 0 R /Rect [0 0 10 10] /AA << /U 20 0 R >> >> endobj\n"
                  "12 0 obj << /Subtype /Widget /Parent 10 0 R /Rect [0 20 10 30] >> endobj\n"
                  "13 0 obj << /Subtype /Widget /Parent 10 0 R /Rect [0 40 10 50] >> endobj\n"
                  "20 0 obj << /S /JavaScript /JS (old()) >> endobj\n",
        "11 0 R 12 0 R 13 0 R");
    ASSERT_TRUE(set_field_script(doc, "go", "mouse_up", "this.print();"));
    // Collects the action numbers over all widgets. With one shared action the set would end with
    // size 1, and with one each it ends with 3.
    std::set<std::uint32_t> actions;
    for (std::uint32_t w : {11u, 12u, 13u}) {
        SCOPED_TRACE(w);
        const Object* a = dict_in(doc, w)->get("A");
        EXPECT_EQ(action_script(doc, a), "this.print();");
        // The guard lets a widget without a usable /A fail the expectation above and the count
        // below, without reading through a null pointer.
        if (a && a->as_ref()) actions.insert(a->as_ref()->num);
    }
    EXPECT_EQ(actions.size(), 3u) << "one action object per widget";
    // Widget 11 had its own mouse-up action under /AA /U before. Setting /A does not replace it,
    // and the removal further down leaves it as well.
    EXPECT_EQ(dict_in(doc, 11)->get("AA")->as_dict()->get("U")->as_ref(), (ObjRef{20, 0}));
    EXPECT_EQ(dict_in(doc, 10)->get("AA"), nullptr);

    ASSERT_TRUE(set_field_script(doc, "go", "mouse_up", std::nullopt));
    for (std::uint32_t w : {11u, 12u, 13u}) EXPECT_EQ(dict_in(doc, w)->get("A"), nullptr);
    EXPECT_NE(dict_in(doc, 11)->get("AA"), nullptr);
}

// The event name and the field name must both match exactly. "Format" and "mouseup" are refused,
// and "A" does not find the field "a".
TEST(FieldScripts, RefusalsChangeNothing) {
    Doc doc = values_fixture::form({"<< /FT /Tx /T (a) >>", "<< /FT /Tx /T (lone) /Kids [] >>"});
    struct Row {
        const char* field;
        const char* event;
        const char* error;
    };
    const Row rows[] = {
        {"a", "Format",
         "unknown field event \"Format\" (keystroke, format, validate, calculate, mouse_up)"},
        {"a", "", "unknown field event \"\" (keystroke, format, validate, calculate, mouse_up)"},
        {"a", "mouseup",
         "unknown field event \"mouseup\" (keystroke, format, validate, calculate, mouse_up)"},
        {"b", "keystroke", "there is no field named \"b\""},
        {"A", "keystroke", "there is no field named \"A\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.event);
        // Each row works on a fresh clone of a document without edits, so an empty edits() proves
        // that the refusal happened before anything was written.
        Doc copy = doc.clone();
        const auto r = set_field_script(copy, row.field, row.event, "x()");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.error);
        EXPECT_TRUE(copy.edits().empty());
    }
    // A field without widgets has nowhere to put a mouse-up script: nothing changes.
    const auto fields = quorvant_forms::read::fields_with_adopted(doc).fields;
    const auto* lone = form_fixture::named(fields, "lone");
    ASSERT_NE(lone, nullptr);
    // This makes sure the case is the intended one. If the reader gave the field a widget, the
    // call below would have somewhere to write and would test something else.
    ASSERT_TRUE(lone->widgets.empty());
    Doc copy = doc.clone();
    // This is success and not a refusal: the field and the event are both valid, there are just no
    // widgets to loop over.
    ASSERT_TRUE(set_field_script(copy, "lone", "mouse_up", "x()"));
    EXPECT_TRUE(copy.edits().empty());
}

TEST(DocumentScripts, InitReplacesEveryEarlierInitAndTheTreeIsSorted) {
    // Keys: (b), (init) twice, a reference to (zzz), a reference to (init), (a).
    Doc doc = values_fixture::form(
        {"<< /FT /Tx /T (a) >>"},
        "30 0 obj << /JavaScript 31 0 R /Dests 40 0 R >> endobj\n"
        "31 0 obj << /Names [(b) 20 0 R (init) 21 0 R 32 0 R 22 0 R (init) 23 0 R 33 0 R 24 0 R "
        "(a) 25 0 R (odd)] /Extra 1 >> endobj\n"
        "32 0 obj (zzz) endobj\n33 0 obj (init) endobj\n"
        "20 0 obj << /S /JavaScript /JS (b()) >> endobj\n"
        "21 0 obj << /S /JavaScript /JS (old1()) >> endobj\n"
        "22 0 obj << /S /JavaScript /JS (z()) >> endobj\n"
        "23 0 obj << /S /JavaScript /JS (old2()) >> endobj\n"
        "24 0 obj << /S /JavaScript /JS (old3()) >> endobj\n"
        "25 0 obj << /S /JavaScript /JS (a()) >> endobj\n"
        "40 0 obj << >> endobj\n");
    // Object 1 is the fixture's catalog. The edit is made on a clone that then replaces the
    // document, so what follows starts from a catalog whose /Names is a reference to object 30.
    auto with_names = doc.clone();
    // The catalog gets /Names written there.
    ASSERT_TRUE(with_names.update_dict(1, 0, [](Dict& d) { d.set("Names", Object(ObjRef{30, 0})); }));
    doc = std::move(with_names);
    ASSERT_TRUE(set_document_script(doc, "init", "start();"));
    const Object* names = dict_in(doc, 1)->get("Names");
    ASSERT_TRUE(names && names->as_dict()) << "the name dictionary is written directly";
    // The name dictionary was object 30 and is now copied into the catalog. Its other entries come
    // along, with /Dests still a reference.
    EXPECT_EQ(names->as_dict()->get("Dests")->as_ref(), (ObjRef{40, 0}));
    const Object* tree = names->as_dict()->get("JavaScript");
    ASSERT_TRUE(tree && tree->as_dict()) << "the tree is written directly";
    // Keys of the tree's root that the code has no use for are carried over too.
    EXPECT_NE(tree->as_dict()->get("Extra"), nullptr);
    const Array& pairs = *tree->as_dict()->get("Names")->as_array();
    // The old array has 13 entries: six pairs and the lone (odd). Three pairs are named init, one
    // of them through reference 33, and they go together with (odd). Three pairs stay and one new
    // init joins them, which makes four pairs or 8 entries.
    ASSERT_EQ(pairs.size(), 8u);
    // The reference key sorts first (as the empty text), then a, b, init; the unpaired entry
    // is gone.
    EXPECT_EQ(pairs[0].as_ref(), (ObjRef{32, 0}));
    // The value moves together with its key, so action 22 still belongs to the reference that
    // reads as zzz.
    EXPECT_EQ(pairs[1].as_ref(), (ObjRef{22, 0}));
    EXPECT_EQ(pairs[2].as_string()->to_text(), "a");
    EXPECT_EQ(pairs[4].as_string()->to_text(), "b");
    EXPECT_EQ(pairs[6].as_string()->to_text(), "init");
    EXPECT_EQ(action_script(doc, &pairs[7]), "start();");
    // The listing resolves reference keys before it sorts, so zzz comes last here although its
    // pair is first in the written array.
    EXPECT_EQ(document_scripts_named(doc),
              (Scripts{{"a", "a()"}, {"b", "b()"}, {"init", "start();"}, {"zzz", "z()"}}));

    // Removing takes the name out; removing a name not there still leaves the sorted form.
    ASSERT_TRUE(set_document_script(doc, "init", std::nullopt));
    EXPECT_EQ(document_scripts_named(doc), (Scripts{{"a", "a()"}, {"b", "b()"}, {"zzz", "z()"}}));
    // Removing an unknown name is no error, and the remaining scripts stay as they were.
    ASSERT_TRUE(set_document_script(doc, "nothing", std::nullopt));
    EXPECT_EQ(document_scripts_named(doc), (Scripts{{"a", "a()"}, {"b", "b()"}, {"zzz", "z()"}}));
}

// The scripts for document and page events that nothing raises: JavaScript actions only, a
// chain's later JavaScript counted, in the fixed order, each page's with its index.
TEST(UnrunScripts, DocumentAndPageEventsInOrder) {
    using quorvant_forms::scripting::unrun_scripts;
    using U = quorvant_forms::scripting::UnrunScript;
    // The doubled backslashes put (x\(\)) into the file text, which a PDF reader takes as the
    // script x().
    const std::string js = "<< /S /JavaScript /JS (x\\(\\)) >>";
    // Each event tests one case. /WS has its script in a stream and a /Next that points back at
    // itself, so the chain must end and count once. /DS holds only a URI action and gives nothing.
    // /DP reaches its JavaScript as the second action of a /Next array. The last page has its /AA
    // in a separate object, where /O counts and the named action under /C does not.
    Doc doc = form_fixture::doc_of(
        "1 0 obj << /Type /Catalog /Pages 2 0 R /AA << /WP " + js + " /WS 7 0 R /DS << /S /URI /URI (u) >> "
        "/DP << /S /URI /URI (u) /Next [<< /S /Named /N /Print >> " + js + "] >> >> >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >> endobj\n"
        "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /AA << /C " + js + " >> >> endobj\n"
        "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /AA 8 0 R >> endobj\n"
        "7 0 obj << /S /JavaScript /JS 9 0 R /Next 7 0 R >> endobj\n"
        "8 0 obj << /O " + js + " /C << /S /Named /N /NextPage >> >> endobj\n"
        "9 0 obj << /Length 3 >>\nstream\nx()\nendstream\nendobj\n");
    // "will save" comes before "will print" although the catalog writes /WP first, so the order
    // belongs to the listing and not to the file. Page indexes start at 0, and the page without
    // /AA still takes up index 1.
    EXPECT_EQ(unrun_scripts(doc), (std::vector<U>{{"will save", std::nullopt},
                                                   {"will print", std::nullopt},
                                                   {"did print", std::nullopt},
                                                   {"page close", 0},
                                                   {"page open", 2}}));
    EXPECT_TRUE(unrun_scripts(values_fixture::form({"<< /FT /Tx /T (a) >>"})).empty());
}

TEST(DocumentScripts, StartsATreeAndRefusesKidsAndADirectRoot) {
    Doc doc = values_fixture::form({"<< /FT /Tx /T (a) >>"});
    // The catalog has no name dictionary yet, so the first call has to create the whole path. The
    // second call adds to the tree the first one made.
    ASSERT_TRUE(set_document_script(doc, "b", "two();"));
    ASSERT_TRUE(set_document_script(doc, "a", "one();"));
    EXPECT_EQ(document_scripts_named(doc), (Scripts{{"a", "one();"}, {"b", "two();"}}));

    Doc kids = values_fixture::form(
        {"<< /FT /Tx /T (a) >>"},
        "30 0 obj << /JavaScript << /Names [(x) 20 0 R] /Kids [31 0 R] >> >> endobj\n"
        "31 0 obj << /Names [(y) 20 0 R] >> endobj\n"
        "20 0 obj << /S /JavaScript /JS (x()) >> endobj\n");
    ASSERT_TRUE(kids.update_dict(1, 0, [](Dict& d) { d.set("Names", Object(ObjRef{30, 0})); }));
    // The setup above already counts as an edit, so the count is compared with this starting value
    // and not with zero.
    const auto edits = kids.edits().size();
    // The name x stands in the root's own /Names, yet the call is refused: having /Kids is enough,
    // wherever the name is found.
    const auto refused = set_document_script(kids, "x", "y()");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(),
              "the document's JavaScript name tree has kids; edit it with a full editor");
    EXPECT_EQ(kids.edits().size(), edits) << "nothing added or changed";
    // The listing reads both levels.
    EXPECT_EQ(document_scripts_named(kids), (Scripts{{"x", "x()"}, {"y", "x()"}}));

    Doc direct = values_fixture::form({"<< /FT /Tx /T (a) >>"});
    // With the catalog written straight into the trailer there is no catalog object to update.
    // Setting a script reports an error, while listing just finds nothing.
    direct.trailer_mut().set("Root", Object(Dict{}));
    const auto no_root = set_document_script(direct, "x", "y()");
    ASSERT_FALSE(no_root);
    EXPECT_EQ(no_root.error().kind, quorvant_forms::FormError::Kind::NoFields);
    EXPECT_TRUE(document_scripts_named(direct).empty());
}

TEST(DocumentScripts, ListingSurvivesLoopsLargeTreesAndLargeStreams) {
    // Kids pointing back at the root and at each other: each script once.
    Doc loop = values_fixture::form(
        {"<< /FT /Tx /T (a) >>"},
        "30 0 obj << /JavaScript 31 0 R >> endobj\n"
        "31 0 obj << /Kids [32 0 R 31 0 R] /Names [(r) (root())] >> endobj\n"
        "32 0 obj << /Kids [31 0 R 32 0 R] /Names [(k) 20 0 R (k) 21 0 R (n) 5] >> endobj\n"
        "20 0 obj << /S /JavaScript /JS (b()) >> endobj\n"
        "21 0 obj << /S /JavaScript /JS (a()) >> endobj\n");
    // Without a record of visited nodes, objects 31 and 32 would lead to each other and to
    // themselves forever.
    ASSERT_TRUE(loop.update_dict(1, 0, [](Dict& d) { d.set("Names", Object(ObjRef{30, 0})); }));
    // A value that is a plain string is no action and gives nothing; one name sorts by script.
    EXPECT_EQ(document_scripts_named(loop), (Scripts{{"k", "a()"}, {"k", "b()"}}));

    // More than 10,000 nodes: the walk stops and keeps what it found. The root counts one and
    // the kids are walked last first, so kids 10,005 down to 7 are read.
    Doc big = values_fixture::form({"<< /FT /Tx /T (a) >>"});
    Array kids;
    // Every kid holds one pair named after its number, so the names in the listing tell exactly
    // which nodes were visited.
    for (int i = 1; i <= 10'005; ++i) {
        Dict action;
        action.set("S", Object::name("JavaScript"));
        action.set("JS", Object(PdfString::text("s" + std::to_string(i))));
        Dict kid;
        kid.set("Names", Object(Array{Object(PdfString::text(std::to_string(i))),
                                      Object(std::move(action))}));
        kids.push_back(big.add(Object(std::move(kid))));
    }
    Dict root;
    root.set("Kids", Object(std::move(kids)));
    Dict names;
    names.set("JavaScript", Object(std::move(root)));
    ASSERT_TRUE(big.update_dict(1, 0, [&](Dict& d) { d.set("Names", Object(std::move(names))); }));
    const auto listed = document_scripts_named(big);
    // The limit of 10,000 nodes less the root leaves 9,999 kids with one script each. Counting
    // down from 10,005, the last one read is 7, and 6 is the first one left out.
    ASSERT_EQ(listed.size(), 9'999u);
    std::set<std::string> found;
    for (const auto& [name, script] : listed) found.insert(name);
    EXPECT_TRUE(found.contains("10005"));
    EXPECT_TRUE(found.contains("7"));
    EXPECT_FALSE(found.contains("6"));

    // A script stream decoding past the 64 MiB budget is left out, and as it used the budget
    // up, so is every stream after it; those before stay.
    Doc streams = values_fixture::form({"<< /FT /Tx /T (a) >>"});
    // 64 × 1024 × 1024 is 67,108,864, and one byte more goes past the budget. A run of equal
    // spaces compresses to very little, so the limit has to be on the decoded size and not on the
    // stored one.
    const std::vector<std::uint8_t> huge(67'108'864 + 1, ' ');
    const auto big_js = streams.add(Object(quorvant_cos::Stream::flate(Dict{}, huge)));
    const std::string small = "small();";
    const auto small_js = streams.add(Object(quorvant_cos::Stream::flate(
        Dict{}, std::vector<std::uint8_t>(small.begin(), small.end()))));
    auto action_of = [&](ObjRef js) {
        Dict a;
        a.set("S", Object::name("JavaScript"));
        a.set("JS", Object(js));
        return Object(std::move(a));
    };
    Dict tree;
    // The names are deliberately not in sorted order, because the budget is spent in the order of
    // the array. "small" and "after" share one stream, so the loss of "after" can only come from
    // its place behind "big".
    tree.set("Names", Object(Array{Object(PdfString::text("small")), action_of(small_js),
                                   Object(PdfString::text("big")), action_of(big_js),
                                   Object(PdfString::text("after")), action_of(small_js)}));
    Dict names2;
    names2.set("JavaScript", Object(std::move(tree)));
    ASSERT_TRUE(streams.update_dict(1, 0, [&](Dict& d) { d.set("Names", Object(std::move(names2))); }));
    EXPECT_EQ(document_scripts_named(streams), (Scripts{{"small", "small();"}}));
}

// ---- real files, written and read back by qpdf ----

std::string qpdf_object(const std::string& file, const std::string& object) {
    // qpdf exits with 3 when it succeeded with warnings, which real files may well cause. Other
    // failures become a text that shows up in the failed expectation.
    const auto r = quorvant_testkit::run_tool({"qpdf", "--show-object=" + object, file});
    return r.exit_code == 0 || r.exit_code == 3 ? r.out : "<qpdf failed: " + r.err + ">";
}

// Writes the document, checks it with qpdf and opens the written bytes.
Doc written(const Doc& doc, const quorvant_testkit::TempDir& dir, const std::string& name) {
    // The update is appended to the original bytes, so qpdf has to find the new objects through
    // the appended cross-reference data.
    const auto bytes = quorvant_cos::writer::write_incremental(doc, {});
    EXPECT_TRUE(bytes);
    const std::string text(bytes->begin(), bytes->end());
    quorvant_testkit::write_file(dir.file(name), text);
    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file(name)});
    EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 3) << name << ": " << check.out << check.err;
    EXPECT_EQ(check.out.find("ERROR"), std::string::npos) << check.out;
    return form_fixture::open_bytes(text);
}

// The object number N of the first "<prefix>N 0 R" inside qpdf's dump; "" when none.
std::string number_after(const std::string& dump, const std::string& prefix) {
    // A match that is not followed by a reference does not end the search. With the prefix "/AA ",
    // a dump of "/AA << /K 9 0 R >>" gives nothing, while the prefix "/K " gives "9".
    for (std::size_t at = dump.find(prefix); at != std::string::npos;
         at = dump.find(prefix, at + 1)) {
        const std::size_t start = at + prefix.size();
        std::size_t end = start;
        while (end < dump.size() && dump[end] >= '0' && dump[end] <= '9') ++end;
        // At least one digit is required, and only generation 0 is recognised.
        if (end > start && dump.compare(end, 4, " 0 R") == 0) return dump.substr(start, end - start);
    }
    return "";
}

std::string ref_after(const std::string& dump, const std::string& key) {
    // The space after the key keeps short keys apart from longer ones: "K" does not match "/Kids".
    return number_after(dump, "/" + key + " ");
}

TEST(ScriptsOnRealFiles, FieldScriptsAsQpdfReadsThem) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    auto doc = form_fixture::open_file(quorvant_testkit::corpus_dir() / "qpdf/appearances-1.pdf");
    ASSERT_TRUE(doc);
    quorvant_testkit::TempDir dir;
    ASSERT_TRUE(set_field_script(*doc, "text", "keystroke", "AFSpecial_Keystroke(1);"));
    // The reopened copy is kept apart from the first document. The removal below works on the copy
    // and so starts from a script that was really saved and read.
    Doc once = written(*doc, dir, "keystroke.pdf");
    const std::string field = qpdf_object(dir.file("keystroke.pdf"), "4");
    const std::string action = ref_after(field, "K");
    ASSERT_FALSE(action.empty()) << field;
    // The closing brackets are part of the searched text, so /K must be the only entry of a direct
    // /AA.
    EXPECT_NE(field.find("/AA << /K " + action + " 0 R >>"), std::string::npos) << field;
    const std::string js = qpdf_object(dir.file("keystroke.pdf"), action);
    EXPECT_NE(js.find("/JS (AFSpecial_Keystroke\\(1\\);)"), std::string::npos) << js;
    EXPECT_NE(js.find("/S /JavaScript"), std::string::npos) << js;

    ASSERT_TRUE(set_field_script(once, "text", "keystroke", std::nullopt));
    written(once, dir, "removed.pdf");
    EXPECT_EQ(qpdf_object(dir.file("removed.pdf"), "4").find("/AA"), std::string::npos);

    // A calculate script on a field /CO does not list appends it there.
    ASSERT_TRUE(set_field_script(*doc, "text", "calculate", "event.value = 1;"));
    written(*doc, dir, "calculate.pdf");
    const std::string catalog = qpdf_object(dir.file("calculate.pdf"), "1");
    const std::string form = ref_after(catalog, "AcroForm");
    ASSERT_FALSE(form.empty()) << catalog;
    const std::string acroform = qpdf_object(dir.file("calculate.pdf"), form);
    EXPECT_NE(acroform.find("/CO [ 4 0 R ]"), std::string::npos) << acroform;
    // Appending to /CO must leave /Fields beginning as before, with the same field 4 in both
    // arrays.
    EXPECT_NE(acroform.find("/Fields [ 4 0 R 5 0 R"), std::string::npos) << acroform;
}

TEST(ScriptsOnRealFiles, DocumentScriptListedByUsAndByQpdf) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    auto doc = form_fixture::open_file(quorvant_testkit::corpus_dir() / "pdfjs/js-authors.pdf");
    ASSERT_TRUE(doc);
    // Taken before the change, so the check does not depend on what the file holds already. Adding
    // the new script at the end of this list fits the sorted listing only if no earlier name sorts
    // after init.
    const auto before = document_scripts_named(*doc);
    ASSERT_TRUE(set_document_script(*doc, "init", "var started = true;"));
    quorvant_testkit::TempDir dir;
    Doc again = written(*doc, dir, "init.pdf");
    auto expected = before;
    expected.emplace_back("init", "var started = true;");
    EXPECT_EQ(document_scripts_named(again), expected);
    // The catalog holds /Names << /JavaScript << /Names [ (init) N 0 R ] >> >> directly.
    const std::string root = ref_after(qpdf_object(dir.file("init.pdf"), "trailer"), "Root");
    const std::string catalog = qpdf_object(dir.file("init.pdf"), root);
    // The key is a string in an array and not a dictionary key, so the prefix is spelled out here
    // instead of going through ref_after.
    const std::string action = number_after(catalog, "/Names << /JavaScript << /Names [ (init) ");
    ASSERT_FALSE(action.empty()) << catalog;
    // The closing brackets right after the reference show that init is the only pair in the tree
    // and that nothing follows it in either dictionary.
    EXPECT_NE(catalog.find("/Names [ (init) " + action + " 0 R ] >> >>"), std::string::npos) << catalog;
    const std::string js = qpdf_object(dir.file("init.pdf"), action);
    EXPECT_NE(js.find("/JS (var started = true;)"), std::string::npos) << js;
}

}  // namespace

}  // namespace script_actions_test
