// The presence and access values scripts set, kept in the AcroForm and put on the template;
// the SOM map of emitted fields; how a document carries its XFA.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/pdf/strip.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <string>

namespace overrides_test {

namespace {

namespace fx = quorvant_xfa::testing;
namespace script = quorvant_xfa::script;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using Document = quorvant_cos::document::Document;
using namespace quorvant_xfa::model;

Document form_doc() {
    fx::XfaPdf pdf;
    pdf.packets = fx::standard_packets(R"(<subform name="form1"/>)");
    return fx::open_xfa_pdf(pdf);
}

// Dereferences unchecked, so the trailer must hold Root as a reference.
ObjRef catalog_ref(const Document& doc) { return *doc.trailer().get("Root")->as_ref(); }

// The AcroForm moved into the catalog, as some writers keep it.
void make_acroform_direct(Document& doc) {
    // The pair's first part is the AcroForm's reference, empty when the dictionary sits directly
    // in the catalog. The second part is the dictionary itself, which is what gets copied into the
    // catalog here.
    const auto form = script::acroform(doc);
    ASSERT_TRUE(form && form->first);
    const ObjRef cat = catalog_ref(doc);
    ASSERT_TRUE(doc.update_dict(cat.num, cat.generation, [&](Dict& d) {
        d.set("AcroForm", Object(form->second));
    }));
}

const Dict* record_of(const Document& doc) {
    // acroform() returns its dictionary by value, so it has to outlive this call for the returned
    // pointer to stay valid. The next call on the same thread overwrites it, so a record pointer
    // must not be used after record_of() runs again.
    static thread_local std::optional<std::pair<std::optional<ObjRef>, Dict>> held;
    held = script::acroform(doc);
    if (!held) return nullptr;
    const Object* r = held->second.get("QVXfaOverrides");
    return r ? r->as_dict() : nullptr;
}

TEST(Overrides, RecordWrittenIntoAnIndirectOrADirectAcroForm) {
    script::Overrides o;
    o.presence = {{"form1[0].page[0].a[0]", "hidden"}, {"form1[0].b[0]", "invisible"}};
    o.access = {{"form1[0].page[0].a[0]", "readOnly"}};
    for (const bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "indirect");
        Document doc = form_doc();
        if (direct) make_acroform_direct(doc);
        const auto before = script::acroform(doc);
        ASSERT_TRUE(before);
        const std::uint32_t cat = catalog_ref(doc).num;
        // Noted before the write, because the catalog may already count as edited; the later check
        // can then tell whether set_overrides() itself touched it in the indirect case.
        const bool catalog_edited = doc.is_edited(cat);
        ASSERT_TRUE(script::set_overrides(doc, o));
        EXPECT_EQ(script::overrides(doc), o);
        const auto after = script::acroform(doc);
        ASSERT_TRUE(after);
        // The write keeps the AcroForm where it was: the same reference when indirect, still no
        // reference when direct.
        EXPECT_EQ(after->first, before->first);
        // An indirect AcroForm is replaced alone; a direct one goes back through the catalog.
        EXPECT_EQ(doc.is_edited(cat), direct || catalog_edited);
        if (!direct) {
            EXPECT_TRUE(doc.is_edited(before->first->num));
        }
        // Presence before Access, each a dictionary of text strings.
        const Dict* record = record_of(doc);
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(record->size(), 2u);
        EXPECT_EQ(record->entries()[0].first, "Presence");
        EXPECT_EQ(record->entries()[1].first, "Access");
        EXPECT_EQ(*record->get("Access")->as_dict()->get("form1[0].page[0].a[0]")->as_string(),
                  PdfString::text("readOnly"));
        // Empty maps take the record away.
        ASSERT_TRUE(script::set_overrides(doc, {}));
        // The whole QVXfaOverrides key is gone, not just emptied, while the XFA entry beside it in
        // the AcroForm survives.
        EXPECT_EQ(record_of(doc), nullptr);
        EXPECT_TRUE(script::acroform(doc)->second.get("XFA"));
    }
}

TEST(Overrides, OnlyAccessAndNoAcroForm) {
    Document doc = form_doc();
    script::Overrides o;
    o.access = {{"form1[0].x[0]", "protected"}};
    ASSERT_TRUE(script::set_overrides(doc, o));
    const Dict* record = record_of(doc);
    ASSERT_NE(record, nullptr);
    // An empty map leaves no key in the record, so a missing Presence and an empty one read back
    // the same.
    EXPECT_EQ(record->get("Presence"), nullptr);
    EXPECT_NE(record->get("Access"), nullptr);
    EXPECT_EQ(script::overrides(doc), o);

    // No AcroForm: nothing to write into, and nothing read.
    Document plain = Document::new_empty();
    // Success alone would not show that nothing happened; the unchanged number of edits shows that
    // no AcroForm was created for the values.
    const auto edits = plain.edits().size();
    ASSERT_TRUE(script::set_overrides(plain, o));
    EXPECT_EQ(plain.edits().size(), edits);
    EXPECT_EQ(script::overrides(plain), script::Overrides{});
}

TEST(Overrides, ReadingKeepsToTheRecordsRules) {
    Document doc = form_doc();
    const auto form = script::acroform(doc);
    ASSERT_TRUE(form && form->first);
    Dict presence;
    // 10,001 entries: the last is never read. A name value is skipped but counts.
    presence.set("n/0", Object::name("hidden"));
    for (int i = 1; i <= 10'000; ++i)
        presence.set("p" + std::to_string(i), Object(PdfString::text("hidden")));
    presence.set("late", Object(PdfString::text("hidden")));
    Dict access;
    // The byte 0xFF cannot occur in UTF-8, so this key exercises the replacement on reading. The
    // Access dictionary is stored as an object of its own to make the reader follow a reference.
    access.set("u\xff", Object(PdfString::text("readOnly")));
    const ObjRef access_ref = doc.add(Object(std::move(access)));
    Dict record;
    record.set("Presence", Object(std::move(presence)));
    record.set("Access", Object(access_ref));
    Dict acro = form->second;
    acro.set("QVXfaOverrides", Object(std::move(record)));
    doc.set(form->first->num, form->first->generation, Object(std::move(acro)));

    const auto o = script::overrides(doc);
    // The limit of 10,000 counts entries looked at, in the order they were set: "n/0" and p1 to
    // p9999. The name value uses up one place without being kept, which leaves 9,999. Both p10000
    // and "late" lie past the limit; with sorted keys "late" would have come first and been read.
    EXPECT_EQ(o.presence.size(), 9'999u);
    EXPECT_FALSE(o.presence.contains("n/0"));
    EXPECT_TRUE(o.presence.contains("p9999"));
    EXPECT_FALSE(o.presence.contains("p10000"));
    EXPECT_FALSE(o.presence.contains("late"));
    // Invalid UTF-8 in a key reads as U+FFFD; an entry held by reference is followed.
    EXPECT_EQ(o.access, (std::map<std::string, std::string>{{"u\xef\xbf\xbd", "readOnly"}}));

    // Writing keeps the first 10,000 of a map in key order.
    script::Overrides many;
    // Adding 100,000 gives the numbers equal width, so key order equals numeric order. The keys
    // run from k100000 to k110000, which is 10,001 of them, and the last one is dropped.
    for (int i = 0; i < 10'001; ++i) many.presence["k" + std::to_string(100'000 + i)] = "hidden";
    ASSERT_TRUE(script::set_overrides(doc, many));
    const auto back = script::overrides(doc);
    EXPECT_EQ(back.presence.size(), 10'000u);
    EXPECT_FALSE(back.presence.contains("k110000"));
    // Writing replaces the earlier record as a whole: the access value read above is gone because
    // the new map is empty.
    EXPECT_TRUE(back.access.empty());
}

TEST(Overrides, NamesWithBracketsSpacesAndHashesSurviveASave) {
    Document doc = form_doc();
    script::Overrides o;
    o.presence = {{"form1[0].#subform[0].my field[0]", "hidden"},
                  {"form1[0].caf\xc3\xa9[2]", "invisible"}};
    // Values are carried as text without being checked against the known access words, so a
    // non-ASCII value that means nothing as an access must come back unchanged too.
    o.access = {{"form1[0].a/b(c)[0]", "nonInteractive"}, {"form1[0].x[0]", "\xc3\xa9t\xc3\xa9"}};
    ASSERT_TRUE(script::set_overrides(doc, o));
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes) << bytes.error().message();
    // Delimiters, spaces and "#" in the names must be written escaped for a peer to read them.
    const std::string file(bytes->begin(), bytes->end());
    // This outside check runs where qpdf is installed; the reopening further down runs in either
    // case.
    if (quorvant_testkit::tool_exists("qpdf")) {
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("o.pdf"), file);
        const auto json = quorvant_testkit::run_tool({"qpdf", "--json", dir.file("o.pdf")});
        EXPECT_EQ(json.exit_code, 0) << json.err;
        EXPECT_NE(json.out.find("\"/QVXfaOverrides\""), std::string::npos);
        // The names searched for are in their decoded form, so a match means another reader undid
        // the escapes and arrived at the same bytes.
        EXPECT_NE(json.out.find("\"/form1[0].#subform[0].my field[0]\""), std::string::npos)
            << json.out;
        EXPECT_NE(json.out.find("\"/form1[0].caf\xc3\xa9[2]\""), std::string::npos);
        EXPECT_NE(json.out.find("\"/form1[0].a/b(c)[0]\""), std::string::npos);
    }
    auto reopened =
        Document::open_as(std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)),
                          {}, Document::kMaxDecodeLimit);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_EQ(script::overrides(*reopened), o);
}

// A form with named and unnamed fields, an exclusion group, a repeating subform and an
// unnamed subform, for the overrides to land on.
Template override_form() {
    return xfa_test::parse_body(R"(<subform name="form1"><subform name="page">
        <field name="a"/><field/><field/>
        <exclGroup name="g"><field name="r"/><field/></exclGroup>
        <exclGroup><field name="q"/></exclGroup>
        <subform name="row"><occur max="-1"/><field name="x"/></subform>
        <subform><field name="inner"/></subform>
        <draw name="d"/>
    </subform></subform>)")
        .form;
}

TEST(ApplyOverrides, PathsPresenceAndAccessAsTheLayoutMeetsThem) {
    const Template form = override_form();
    const auto& page = form.root.children.at(0).subform()->children;
    // The cases address the page's children by index: 0 is "a", 1 and 2 the unnamed fields, 3 the
    // group "g", 4 the unnamed group, 5 "row", 6 the unnamed subform and 7 the draw. Inserting a
    // child in the form shifts these, and this check stops the test before a wrong index is used.
    ASSERT_EQ(page.size(), 8u);
    auto at = [](const Template& t, std::size_t i) -> const Node& {
        return t.root.children.at(0).subform()->children.at(i);
    };
    struct Case {
        // One row: the two maps that make up the overrides, and a test on the template that
        // results from them.
        const char* what;
        std::map<std::string, std::string> presence, access;
        std::function<bool(const Template&)> holds;
    };
    const std::string p = "form1[0].page[0].";
    const std::vector<Case> cases = {
        {"presence trimmed", {{p + "a[0]", "  hidden  "}}, {},
         [&](const Template& t) { return at(t, 0).common().presence == Presence::Hidden; }},
        {"unknown presence is visible", {{p + "a[0]", "gone"}}, {},
         [&](const Template& t) { return at(t, 0).common().presence == Presence::Visible; }},
        {"access exact", {}, {{p + "a[0]", "readOnly"}},
         [&](const Template& t) { return at(t, 0).field()->access == Access::ReadOnly; }},
        {"access untrimmed stays open", {}, {{p + "a[0]", " readOnly"}},
         [&](const Template& t) { return at(t, 0).field()->access == Access::Open; }},
        {"two unnamed fields share field[0]", {{p + "field[0]", "invisible"}},
         {{p + "field[0]", "protected"}},
         [&](const Template& t) {
             // An unnamed field steps as "field" with index 0, without counting its unnamed
             // siblings. One entry therefore reaches both fields, for presence and for access
             // alike.
             return at(t, 1).common().presence == Presence::Invisible &&
                    at(t, 2).common().presence == Presence::Invisible &&
                    at(t, 2).field()->access == Access::Protected;
         }},
        {"group member takes presence only", {{p + "g[0].r[0]", "hidden"}, {p + "g[0].field[0]", "inactive"}},
         {{p + "g[0].r[0]", "readOnly"}},
         [&](const Template& t) {
             // The access entry names the member "r" by the same path as the presence entry, yet
             // its access stays Open. The unnamed member is reached as field[0] within the group.
             const auto& g = *at(t, 3).excl_group();
             return g.fields[0].common.presence == Presence::Hidden &&
                    g.fields[0].access == Access::Open &&
                    g.fields[1].common.presence == Presence::Inactive;
         }},
        {"unnamed group steps as group", {{p + "group[0]", "hidden"}, {p + "group[0].q[0]", "invisible"}}, {},
         [&](const Template& t) {
             // The step is "group", not the element name exclGroup. The group and its member are
             // set by separate entries, and the member keeps its own value, Invisible, although
             // the group around it is Hidden.
             return at(t, 4).common().presence == Presence::Hidden &&
                    at(t, 4).excl_group()->fields[0].common.presence == Presence::Invisible;
         }},
        {"first instance matches", {{p + "row[0].x[0]", "hidden"}}, {},
         [&](const Template& t) {
             // The template holds "row" once however often it may repeat, and that one node
             // answers to row[0]. The next case asks for row[1] and must leave the template equal
             // to a freshly parsed one.
             return at(t, 5).subform()->children[0].common().presence == Presence::Hidden;
         }},
        {"a later instance matches nothing", {{p + "row[1].x[0]", "hidden"}}, {},
         [&](const Template& t) { return t == override_form(); }},
        {"unnamed subform adds no step", {{p + "inner[0]", "hidden"}}, {},
         [&](const Template& t) {
             // The path runs from page[0] straight to inner[0]. The unnamed subform in between has
             // no step of its own and stays visible.
             return at(t, 6).subform()->children[0].common().presence == Presence::Hidden &&
                    at(t, 6).common().presence == Presence::Visible;
         }},
        {"draws and the root", {{p + "d[0]", "invisible"}, {"form1[0]", "inactive"}}, {},
         [&](const Template& t) {
             // The root is part of the path, so "form1[0]" alone addresses it.
             return at(t, 7).common().presence == Presence::Invisible &&
                    t.root.common.presence == Presence::Inactive;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is a new template and the form passed in is left as it is, which lets the
        // cases share one form without affecting one another.
        const auto out = script::apply_overrides(form, {c.presence, c.access});
        EXPECT_TRUE(c.holds(out));
    }
    EXPECT_EQ(script::apply_overrides(form, {}), form);
}

TEST(ApplyOverrides, StopsBelowSixtyFourLevels) {
    // Built by hand: the parser keeps to fewer levels than this.
    Field f;
    f.common.name = "f";
    Node inner(f);
    // Wraps the field from the inside out in 69 subforms. With the root that makes 70 nested
    // subforms named "s", the field lying below the innermost.
    for (int i = 0; i < 69; ++i) {
        Subform s;
        s.common.name = "s";
        s.children.push_back(std::move(inner));
        inner = Node(std::move(s));
    }
    Template form;
    form.root.common.name = "s";
    form.root.children.push_back(std::move(inner));
    std::string deep = "s[0]", shallow;
    for (int i = 1; i < 70; ++i) {
        deep += ".s[0]";
        // "deep" starts with one step, so after round 60 it has 61 steps, which is within the
        // limit of 64. After the last round it has 70, past the limit.
        if (i == 60) shallow = deep;
    }
    const auto out = script::apply_overrides(form, {{{shallow, "hidden"}, {deep + ".f[0]", "hidden"}}, {}});
    // The root's child is step 2 of the path, so 59 moves down lead to step 61, the target of
    // "shallow". The nine moves of the later loop lead to step 70, whose child is the field that
    // must stay visible.
    const Node* n = &out.root.children.at(0);
    for (int i = 1; i < 60; ++i) n = &n->subform()->children.at(0);
    EXPECT_EQ(n->common().presence, Presence::Hidden);
    for (int i = 60; i < 69; ++i) n = &n->subform()->children.at(0);
    EXPECT_EQ(n->subform()->children.at(0).common().presence, Presence::Visible);
}

TEST(XfaShape, ReadsTheCatalogAndTheAcroForm) {
    struct Case {
        const char* what;
        std::optional<Object> catalog_nr, acroform_nr;
        std::vector<std::string> fields;
        bool layout;
        quorvant_xfa::XfaShape shape;
    };
    // The first flag is true when either dictionary holds a boolean true, so a false in the
    // catalog does not cancel a true in the AcroForm. A name "true" or an integer 1 counts as
    // unset. The second flag tells whether there are fields, the third whether the QVXfaLayout key
    // is there.
    const std::vector<Case> cases = {
        {"plain dynamic", std::nullopt, std::nullopt, {}, false, {false, false, false}},
        {"catalog true", Object::boolean(true), std::nullopt, {"a"}, false, {true, true, false}},
        {"only the AcroForm", std::nullopt, Object::boolean(true), {}, false, {true, false, false}},
        {"catalog false, AcroForm true", Object::boolean(false), Object::boolean(true), {}, false,
         {true, false, false}},
        {"not a boolean", Object::name("true"), Object::integer(1), {}, false, {false, false, false}},
        {"laid out here", std::nullopt, std::nullopt, {"a", "b"}, true, {false, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::XfaPdf pdf;
        pdf.packets = fx::standard_packets(R"(<subform name="form1"/>)");
        pdf.needs_rendering = c.catalog_nr;
        pdf.acroform_needs_rendering = c.acroform_nr;
        pdf.fields = c.fields;
        Document doc = fx::open_xfa_pdf(pdf);
        if (c.layout) {
            const auto form = script::acroform(doc);
            Dict acro = form->second;
            // The value 0 still sets the third flag: it is the presence of the key that counts,
            // not a truthy value.
            acro.set("QVXfaLayout", Object::integer(0));
            doc.set(form->first->num, form->first->generation, Object(std::move(acro)));
        }
        EXPECT_EQ(quorvant_xfa::pdf::strip::xfa_shape(doc), c.shape);
    }
    // A document without XFA gives no shape at all, which differs from a shape with three false
    // flags, as the first case has.
    EXPECT_EQ(quorvant_xfa::pdf::strip::xfa_shape(Document::new_empty()), std::nullopt);
    // An AcroForm without XFA.
    Document doc = form_doc();
    const auto form = script::acroform(doc);
    Dict acro = form->second;
    acro.remove("XFA");
    doc.set(form->first->num, form->first->generation, Object(std::move(acro)));
    EXPECT_EQ(quorvant_xfa::pdf::strip::xfa_shape(doc), std::nullopt);
}

// Each node of the tree lists the same two kids, 40 levels deep: 2^40 paths, 80 objects.
TEST(FieldsBySom, SharedKidsAreVisitedOnce) {
    Document doc = form_doc();
    // The objects are first added as nulls to obtain their references, since a level's Kids must
    // name the objects of the next level before those are filled in.
    std::vector<std::array<ObjRef, 2>> levels(40);
    for (auto& l : levels)
        for (auto& r : l) r = doc.add(Object::null());
    for (std::size_t k = 0; k < levels.size(); ++k) {
        for (int side = 0; side < 2; ++side) {
            Dict d;
            const std::string name = std::string(side ? "b" : "a") + std::to_string(k);
            d.set("T", Object(PdfString::text(name)));
            d.set("QVSom", Object(PdfString::text("som." + name)));
            if (k + 1 < levels.size())
                d.set("Kids", Object(Array{Object(levels[k + 1][0]), Object(levels[k + 1][1])}));
            doc.set(levels[k][side].num, 0, Object(std::move(d)));
        }
    }
    const auto form = script::acroform(doc);
    Dict acro = form->second;
    acro.set("Fields", Object(Array{Object(levels[0][0]), Object(levels[0][1])}));
    doc.set(form->first->num, form->first->generation, Object(std::move(acro)));

    const auto map = script::fields_by_som(doc);
    // Two objects on each of 40 levels give 80 entries. An object takes its name from the first
    // path that reaches it: b1 is met under a0, so it is "a0.b1", and b0 later finds its kids
    // already visited.
    EXPECT_EQ(map.size(), 80u);
    EXPECT_EQ(map.at("som.a0"), "a0");
    EXPECT_EQ(map.at("som.b1"), "a0.b1");
    EXPECT_EQ(map.at("som.b39").substr(0, 6), "a0.a1.");
}

TEST(FieldsBySom, NamesComeFromTheFieldsOwnTitle) {
    Document doc = form_doc();
    Dict widget;
    widget.set("QVSom", Object(PdfString::text("form1[0].w[0]")));
    const ObjRef w = doc.add(Object(std::move(widget)));
    Dict kid;
    kid.set("T", Object(PdfString::text("k")));
    // The marker is stored as a separate string object, so the reader has to resolve the reference
    // to find it.
    kid.set("QVSom", Object(doc.add(Object(PdfString::text("form1[0].k[0]")))));
    const ObjRef k = doc.add(Object(std::move(kid)));
    Dict untitled;
    untitled.set("QVSom", Object(PdfString::text("form1[0].u[0]")));
    untitled.set("Kids", Object(Array{Object(k), Object(w)}));
    const ObjRef u = doc.add(Object(std::move(untitled)));
    Dict top;
    top.set("T", Object(PdfString::text("top")));
    // The integer here and the empty direct dictionary in Fields below are entries that yield no
    // field; the walk must pass over them and still find the kid.
    top.set("Kids", Object(Array{Object(u), Object::integer(3)}));
    const ObjRef t = doc.add(Object(std::move(top)));
    const auto form = script::acroform(doc);
    Dict acro = form->second;
    acro.set("Fields", Object(Array{Object(t), Object(Dict{})}));
    doc.set(form->first->num, form->first->generation, Object(std::move(acro)));

    const auto map = script::fields_by_som(doc);
    // The untitled node and its widget record nothing; the kid inherits the top's name.
    EXPECT_EQ(map, (std::unordered_map<std::string, std::string>{{"form1[0].k[0]", "top.k"}}));
    EXPECT_TRUE(script::fields_by_som(Document::new_empty()).empty());
}

TEST(Relayout, FieldsListFilterAndAcroFormWriter) {
    Document doc = form_doc();
    const ObjRef a = doc.add(Object(Dict{})), b = doc.add(Object(Dict{})), c = doc.add(Object(Dict{}));
    const auto form = script::acroform(doc);
    Dict acro = form->second;
    acro.set("Fields", Object(Array{Object(a), Object::integer(7), Object(b), Object(c)}));
    doc.set(form->first->num, form->first->generation, Object(acro));
    // The list comes back as stored, including the integer, which is why the size is 4. The filter
    // then drops entries that refer to a or c and keeps the rest in order.
    const auto fields = script::current_fields(doc);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(script::without_earlier(fields, {a, c}),
              (std::vector<Object>{Object::integer(7), Object(b)}));
    EXPECT_TRUE(script::current_fields(Document::new_empty()).empty());

    // The writer puts the AcroForm into the catalog directly; a catalog that is no dictionary
    // fails and stays.
    acro.set("Fields", Object(Array{Object(b)}));
    // The AcroForm was an indirect object until now. After the write its reference is empty, which
    // shows that the catalog holds the dictionary itself.
    ASSERT_TRUE(script::write_acroform(doc, acro));
    const auto direct = script::acroform(doc);
    ASSERT_TRUE(direct);
    EXPECT_FALSE(direct->first);
    EXPECT_EQ(direct->second, acro);
    const ObjRef cat = catalog_ref(doc);
    // An array in place of the catalog makes the write fail. The error names the catalog's
    // reference, and the array is still there afterwards.
    doc.set(cat.num, cat.generation, Object(Array{}));
    auto refused = script::write_acroform(doc, acro);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), quorvant_cos::CosError::not_dictionary(cat));
    EXPECT_EQ(*doc.get(cat.num), Object(Array{}));
}

TEST(Relayout, OnlyAppearancesMadeSinceTheOpenAreFreed) {
    // Object 1 of the file as opened stands in for an appearance stream the file holds.
    Document doc = form_doc();
    const ObjRef made = doc.add(Object(Dict{}));
    struct Case {
        const char* what;
        ObjRef normal;
        bool freed;
    };
    const std::vector<Case> cases = {{"made since the open", made, true},
                                     {"from the file as opened", ObjRef{1, 0}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dict ap;
        ap.set("N", Object(c.normal));
        Dict field;
        // The field refers to its AP dictionary, which in turn refers to the N object, so the
        // release has to follow the first reference to find the second.
        field.set("AP", Object(doc.add(Object(std::move(ap)))));
        const bool edited = doc.is_edited(c.normal.num);
        script::release_appearance(doc, field);
        // A freed object reads as null. Object 1 must still have its content after the call, and
        // the edit state compared below must not change: the object made here stays edited, and
        // object 1 gains no edit.
        EXPECT_EQ(doc.get(c.normal.num)->is_null(), c.freed);
        EXPECT_EQ(doc.is_edited(c.normal.num), edited);
    }
    // The freed number takes the next generation.
    const auto slot = doc.edits().find(made.num);
    ASSERT_NE(slot, doc.edits().end());
    const auto* freed = std::get_if<quorvant_cos::document::Slot::Freed>(&slot->second.value);
    ASSERT_NE(freed, nullptr);
    EXPECT_EQ(freed->next_generation, 1);
}

} // namespace

} // namespace overrides_test
