// Taking the XFA out of a form: the packets named and freed, the private field keys, the count
// of data no field showed, the notes the user reads, and hostile documents.
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_xfa/pdf/strip.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace strip_test {

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::Stream;
using quorvant_cos::document::Document;
using quorvant_xfa::data::DataNode;
using quorvant_xfa::data::DataPath;
using quorvant_xfa::pdf::strip::Stripped;
using quorvant_xfa::testing::XfaPdf;
namespace strip = quorvant_xfa::pdf::strip;
namespace script = quorvant_xfa::script;

// The length comes from the view, so zero bytes inside a std::string are kept.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Strips `doc` in place and returns the record. A failure is reported but doesn't end the test:
// the caller then gets an empty record and its own comparisons fail as well.
Stripped stripped_ok(Document& doc) {
    auto r = strip::strip(doc);
    EXPECT_TRUE(r) << (r ? "" : r.error().message());
    return r ? *r : Stripped{};
}

// The AcroForm changed in place (it is an object of its own in every fixture).
template <class Fn> void edit_acroform(Document& doc, Fn&& change) {
    // `first` is the reference of the AcroForm and `second` its dictionary. The change is made on
    // a copy, which is stored back under the same number and generation so that the catalog's
    // reference still leads to it.
    const auto form = script::acroform(doc);
    ASSERT_TRUE(form && form->first);
    Dict acro = form->second;
    change(acro);
    doc.set(form->first->num, form->first->generation, Object(std::move(acro)));
}

// Needs a document that has a root; the optional is dereferenced unchecked.
ObjRef catalog_ref(const Document& doc) { return *doc.root(); }

// Returns a copy, so a dictionary fetched before a strip doesn't show what the strip changed.
Dict catalog_of(const Document& doc) { return *doc.dict(Object(catalog_ref(doc))); }

// The fixture's field objects, in /Fields order.
std::vector<ObjRef> field_refs(const Document& doc) {
    // Entries that are not references are skipped, so the positions match those of `pdf.fields`
    // only while each field is an object of its own.
    std::vector<ObjRef> out;
    for (const auto& f : script::current_fields(doc))
        if (const auto r = f.as_ref()) out.push_back(*r);
    return out;
}

void add_keys(Document& doc, ObjRef ref, std::initializer_list<std::pair<const char*, Object>> keys) {
    ASSERT_TRUE(doc.update_dict(ref.num, ref.generation, [&](Dict& d) {
        for (const auto& [k, v] : keys) d.set(k, v);
    }));
}

Object text(std::string_view s) { return Object(PdfString::text(std::string(s))); }

// Fields a and b under form1 give the paths form1[0].a[0] and form1[0].b[0] that the tests below
// write into QVSom and the data.
const char* kBody = R"(<subform name="form1"><field name="a"/><field name="b"/></subform>)";

// ---------------------------------------------------------------------------------------------

TEST(StripPackets, NamesAndFreedStreamsOfEachShapeOfXfa) {
    // With `xdp` set the XFA is one stream; without it, `array_names` becomes an array of name and
    // stream pairs. `names` is what the strip should report.
    struct Case {
        const char* what;
        std::optional<std::string> xdp;
        std::vector<std::string> array_names;
        std::vector<std::string> names;
    };
    std::string forty;
    std::vector<std::string> first_32;
    // Forty elements go in, but only p0 to p31 are expected back: at most 32 names are taken from
    // one stream.
    for (int i = 0; i < 40; ++i) {
        forty += "<p" + std::to_string(i) + "/>";
        if (i < 32) first_32.push_back("p" + std::to_string(i));
    }
    std::string nested;
    for (int i = 0; i < 1025; ++i) nested += "<a>";
    for (int i = 0; i < 1025; ++i) nested += "</a>";
    // An array is named by its own strings. A single stream is named by the elements directly
    // under an xdp root, skipping comments, text and processing instructions, or by the root
    // itself when that is a template. Where no name can be read, the record says "xdp".
    const Case cases[] = {
        {"four pairs", std::nullopt, {"preamble", "template", "datasets", "postamble"},
         {"preamble", "template", "datasets", "postamble"}},
        {"an empty array", std::nullopt, {}, {}},
        {"an xdp stream",
         quorvant_xfa::testing::xdp_text("<config/><!-- c --><template/>text<?pi x?><datasets/>"),
         {}, {"config", "template", "datasets"}},
        {"a template root", "<template xmlns=\"http://www.xfa.org/schema/xfa-template/3.3/\"/>", {},
         {"template"}},
        {"40 children", quorvant_xfa::testing::xdp_text(forty), {}, first_32},
        {"an xdp root without elements", quorvant_xfa::testing::xdp_text("text only"), {}, {"xdp"}},
        {"not XML", "<xdp:xdp><config></xdp:xdp>", {}, {"xdp"}},
        {"a document type", "<!DOCTYPE x [<!ENTITY e \"e\">]><x/>", {}, {"xdp"}},
        {"1,025 levels", nested, {}, {"xdp"}},
        {"not text", std::string("\xFF\xFE\x00\xD8", 4), {}, {"xdp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XfaPdf pdf;
        pdf.xdp = c.xdp;
        for (const auto& n : c.array_names) pdf.packets.push_back({n, "<" + n + "/>", true});
        Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
        // Taken before the strip, which removes the XFA entry and with it the way to find the
        // streams.
        const auto xfa = *script::acroform(doc)->second.get("XFA");
        std::vector<ObjRef> streams;
        // A reference here may also lead to the array, which is not itself a packet stream, so it
        // counts only in the single-stream cases.
        if (const auto r = xfa.as_ref(); r && c.xdp) streams.push_back(*r);
        const auto listed = doc.resolve(xfa);
        // The names in the array are strings and the packets are references, so picking the
        // references collects just the streams.
        if (const auto* a = listed->as_array())
            for (const auto& e : *a)
                if (const auto r = e.as_ref()) streams.push_back(*r);
        // Keeps the loop below from passing on an empty list: four pairs must give four streams
        // and an xdp exactly one.
        ASSERT_EQ(streams.size(), c.xdp ? 1u : c.array_names.size());

        const auto s = stripped_ok(doc);
        EXPECT_EQ(s.packets, c.names);
        for (const auto& r : streams) {
            EXPECT_TRUE(doc.resolve(Object(r))->is_null()) << r.num;
            // Freeing raises the generation by one, so an old reference to the number no longer
            // matches.
            EXPECT_EQ(doc.generation(r.num), r.generation + 1);
        }
        EXPECT_EQ(strip::xfa_shape(doc), std::nullopt);
        // Set even for the empty array, where no stream was freed.
        EXPECT_TRUE(doc.content_removed());
    }
}

TEST(StripPackets, NamingOfOneDecodedStream) {
    // A stream whose filter fails names "xdp" as the text that does not read does.
    XfaPdf pdf;
    pdf.xdp = quorvant_xfa::testing::xdp_text("<template/>");
    Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    const auto xfa = *script::acroform(doc)->second.get("XFA")->as_ref();
    Dict d;
    d.set("Filter", Object::name("FlateDecode"));
    // Replaces the stream under its own number and generation, so the XFA entry still points at
    // it. The bytes are not zlib data, so decoding fails.
    doc.set(xfa.num, xfa.generation, Object(Stream::from_raw(std::move(d), bytes_of("not zlib"))));
    const auto s = stripped_ok(doc);
    EXPECT_EQ(s.packets, std::vector<std::string>{"xdp"});
    // Absent, not zero: without a readable template it can't be told which values went unshown.
    EXPECT_EQ(s.unshown_values, std::nullopt);
    // UTF-16 with its byte-order mark reads as the text it encodes.
    const std::string utf16 = std::string("\xFE\xFF\x00<\x00x\x00/\x00>", 10);
    // The string is built with its length, 10, because its zero bytes would otherwise end it
    // early: two bytes of mark, then four characters of two bytes each.
    EXPECT_EQ(strip::xdp_packet_names(bytes_of(utf16)), std::vector<std::string>{"x"});
    // Empty input gets the same fallback name as unreadable text, not an empty list.
    EXPECT_EQ(strip::xdp_packet_names({}), std::vector<std::string>{"xdp"});
}

// An array that lists the catalog, the AcroForm or a stale reference where a packet stream
// belongs: the removal goes on, but those objects stay, and the document still saves.
TEST(StripPackets, ADamagedArrayNeverFreesTheCatalogOrTheAcroForm) {
    XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(kBody);
    Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    const auto form_ref = *script::acroform(doc)->first;
    const auto xfa_ref = *script::acroform(doc)->second.get("XFA")->as_ref();
    Array xfa = *doc.get(xfa_ref.num)->as_array();
    // Names sit at even positions and streams at odd ones: 0 and 1 are the preamble, 2 and 3 the
    // template.
    const auto template_ref = *xfa[3].as_ref();
    // The array had eight entries, so this name lands at 8 and the catalog at 9. The AcroForm then
    // stands at 10, where a name belongs, and the stale template reference at 11.
    xfa.push_back(text("catalog"));
    xfa.push_back(Object(catalog_ref(doc)));
    xfa.push_back(Object(form_ref));
    xfa.push_back(Object(ObjRef{template_ref.num, 7}));
    doc.set(xfa_ref.num, xfa_ref.generation, Object(std::move(xfa)));

    const auto s = stripped_ok(doc);
    // Four standard names and "catalog". The AcroForm's reference in a name's position adds none.
    EXPECT_EQ(s.packets.size(), 5u);
    EXPECT_FALSE(doc.get(catalog_ref(doc).num)->is_null());
    EXPECT_NE(doc.dict(Object(form_ref)), std::nullopt);
    // One, not two: the template stream was freed once through its proper entry, and the reference
    // with generation 7 had no further effect.
    EXPECT_EQ(doc.generation(template_ref.num), 1);
    // The array object itself is not freed, only no longer referred to.
    EXPECT_TRUE(doc.get(xfa_ref.num)->as_array());
    auto saved = quorvant_cos::writer::write_full(doc, {});
    ASSERT_TRUE(saved) << saved.error().message();
}

// ---------------------------------------------------------------------------------------------

TEST(StripFields, PrivateKeysGoAndFieldsWithoutThemAreNotWritten) {
    XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(kBody);
    pdf.fields = {"button", "image", "plain", "parent"};
    Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    const auto refs = field_refs(doc);
    // QVOn shares the prefix of the private keys but must survive, as checked below: keys are
    // removed by their full names, not by how they begin.
    add_keys(doc, refs[0], {{"QVXfaClick", Object::boolean(true)}, {"QVSom", text("form1[0].a[0]")},
                            {"QVOn", Object::name("On")}});
    add_keys(doc, refs[1], {{"QVXfaImage", Object::boolean(true)}, {"QVItems", Object(Array{})}});
    // Two parents list the same kid: it is cleaned and counted once.
    const ObjRef kid = doc.add(Object(Dict{}));
    add_keys(doc, kid, {{"QVXfaClick", Object::boolean(true)}, {"QVXfaNode", text("k")}});
    const ObjRef other = doc.add(Object(Dict{}));
    add_keys(doc, other, {{"Kids", Object(Array{Object(kid), Object(kid)})}});
    add_keys(doc, refs[3], {{"Kids", Object(Array{Object(kid), Object(other)})},
                            {"QVXfaNode", text("form1[0]")}});
    // A direct field dictionary in Kids is not followed.
    add_keys(doc, other, {{"Kids", Object(Array{Object(kid), Object([] {
                                                     // This dictionary's QVSom is left out of the count
                                                     // of removed keys below.
                                                     Dict d;
                                                     d.set("QVSom", text("direct"));
                                                     return d;
                                                 }())})}});
    edit_acroform(doc, [&](Dict& acro) {
        acro.set("QVXfaOverrides", Object(Dict{}));
        Dict record;
        record.set("Pages", Object(1));
        // Only texts can become notes: the string ends up in `kept`, the number 3 is passed over.
        record.set("Warnings", Object(Array{text("a picture was left out"), Object(3)}));
        acro.set("QVXfaLayout", Object(std::move(record)));
        acro.set("NeedsRendering", Object::boolean(true));
    });
    // Reopen so that only what strip changes counts as edited.
    auto bytes = quorvant_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes);
    auto reopened = Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)), {},
        Document::kMaxDecodeLimit);
    ASSERT_TRUE(reopened);
    doc = std::move(*reopened);
    // Read again from the reopened document, since the references taken before the rewrite belong
    // to the old one.
    const auto after = field_refs(doc);

    const auto s = stripped_ok(doc);
    // The button and the shared kid both carry QVXfaClick. The kid is reachable through two
    // parents but counts once.
    EXPECT_EQ(s.script_buttons, 2u);
    EXPECT_EQ(s.image_fields, 1u);
    // Two keys each from the button, the image field and the kid, and one from the parent: seven.
    // The keys taken from the AcroForm are not part of this count.
    EXPECT_EQ(s.keys_removed, 2u + 2u + 2u + 1u);
    EXPECT_EQ(s.kept, std::vector<std::string>{"a picture was left out"});
    // The field named "plain" had no private key, so its object stays untouched and isn't written
    // again.
    EXPECT_FALSE(doc.is_edited(after[2].num));
    const Dict button = *doc.dict(Object(after[0]));
    EXPECT_FALSE(button.get("QVXfaClick") || button.get("QVSom"));
    EXPECT_NE(button.get("QVOn"), nullptr);
    const Dict parent = *doc.dict(Object(after[3]));
    EXPECT_EQ(parent.get("QVXfaNode"), nullptr);
    const auto kids = doc.resolve(*parent.get("Kids"));
    // Covers both kids of the parent: the shared one, which had the keys, and the intermediate
    // one, which had none of its own.
    for (const auto& k : *kids->as_array()) {
        const Dict d = *doc.dict(k);
        EXPECT_EQ(d.get("QVXfaClick"), nullptr);
        EXPECT_EQ(d.get("QVXfaNode"), nullptr);
    }
    const Dict acro = script::acroform(doc)->second;
    for (const char* key : {"XFA", "NeedsRendering", "QVXfaLayout", "QVXfaOverrides"})
        EXPECT_EQ(acro.get(key), nullptr) << key;
    // The functions that read the layout record and the field paths find nothing either, so the
    // stripped form looks to them as if it had never been laid out.
    EXPECT_EQ(strip::existing_layout(doc), std::nullopt);
    EXPECT_EQ(script::fields_by_som(doc).size(), 0u);
}

TEST(StripFields, UsageRightsAndNeedsRenderingOfTheCatalog) {
    struct Case {
        const char* what;
        bool ur3, docmdp;
        bool removed;
        // Whether the catalog still has its Perms entry afterwards.
        bool perms_left;
    };
    // Perms goes only when removing UR3 empties it. In the last case it is empty from the start,
    // no right is removed, and the entry stays.
    const Case cases[] = {
        {"UR3 beside DocMDP", true, true, true, true},
        {"UR3 alone", true, false, true, false},
        {"neither", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XfaPdf pdf;
        pdf.packets = quorvant_xfa::testing::standard_packets(kBody);
        // This one is placed in the catalog; the AcroForm's key of the same name is covered by the
        // test above.
        pdf.needs_rendering = Object::boolean(true);
        Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
        Dict perms;
        if (c.ur3) perms.set("UR3", Object(doc.add(Object(Dict{}))));
        if (c.docmdp) perms.set("DocMDP", Object(doc.add(Object(Dict{}))));
        const ObjRef perms_ref = doc.add(Object(perms));
        // Perms is referred to, not embedded, so the test can look at the object even after the
        // catalog has dropped it.
        ASSERT_TRUE(doc.update_dict(catalog_ref(doc).num, catalog_ref(doc).generation,
                                    [&](Dict& cat) { cat.set("Perms", Object(perms_ref)); }));
        const auto s = stripped_ok(doc);
        EXPECT_EQ(s.usage_rights_removed, c.removed);
        const Dict cat = catalog_of(doc);
        EXPECT_EQ(cat.get("NeedsRendering"), nullptr);
        EXPECT_EQ(cat.get("Perms") != nullptr, c.perms_left);
        const auto left = doc.dict(Object(perms_ref));
        ASSERT_TRUE(left);
        // An emptied /Perms is only no longer referred to; one that keeps entries is rewritten.
        if (c.perms_left) {
            EXPECT_EQ(left->get("UR3"), nullptr);
        }
        // DocMDP has to outlive the removal of UR3 beside it.
        EXPECT_EQ(left->get("DocMDP") != nullptr, c.docmdp);
    }
}

// ---------------------------------------------------------------------------------------------

DataNode leaf(std::string name, std::string value) { return DataNode{std::move(name), std::move(value), {}}; }

// A chain of `levels` nodes below `root` ending in a leaf with a value.
DataNode chain(std::size_t levels) {
    // Built from the leaf outwards. The leaf is itself a level, so the loop adds `levels` - 1
    // groups: chain(1) is the data element with the leaf directly below it.
    DataNode node = leaf("v", "deep");
    for (std::size_t i = 1; i < levels; ++i) node = DataNode{"n", {}, {std::move(node)}};
    return DataNode{"data", {}, {std::move(node)}};
}

TEST(UnboundData, CountsNonBlankValuesNoFieldIsBoundTo) {
    using strip::unbound_data::BoundPaths;
    // Runs the walk from depth 0 with a fresh path and counter. The walk uses the one path for the
    // whole tree, so it must undo each step it adds; an empty path at the end shows that it did.
    const auto count = [](const DataNode& root, const BoundPaths& bound) {
        DataPath path;
        std::uint64_t n = 0;
        strip::unbound_data::walk(root, path, bound, n, 0);
        EXPECT_TRUE(path.empty());
        return n;
    };
    // Five leaves, of which three count: x = 1, x = 2 and y = 3. White space alone is treated like
    // an empty value.
    const DataNode flat{"data", {}, {leaf("x", "1"), leaf("x", "2"), leaf("blank", " \t\r\n"),
                                     leaf("empty", ""), DataNode{"g", {}, {leaf("y", "3")}}}};
    struct Case {
        const char* what;
        BoundPaths bound;
        std::uint64_t count;
    };
    // A path starts below the data element, and each step is a name with a zero-based index among
    // siblings of that name, so {"x", 1} is the second x and leaves two values. Binding the group
    // g doesn't cover the y inside it: the count stays at three.
    const Case cases[] = {
        {"nothing bound", {}, 3},
        {"the second x bound", {{{"x", 1}}}, 2},
        {"both x bound", {{{"x", 0}}, {{"x", 1}}}, 1},
        {"the nested value bound", {{{"g", 0}, {"y", 0}}}, 2},
        {"a path to a group alone", {{{"g", 0}}}, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(count(flat, c.bound), c.count) << c.what;
    // 65 levels below the data element are looked at, 66 are not.
    EXPECT_EQ(count(chain(65), {}), 1u);
    // A value beyond the limit is left out of the count without any error.
    EXPECT_EQ(count(chain(66), {}), 0u);
}

// A generated form with data: the values no emitted field carries are counted, and a template
// that does not read leaves the count absent.
TEST(UnboundData, CountOfAGeneratedForm) {
    XfaPdf pdf;
    // Besides the values of fields a and b, the data holds a blank c and a d for which the
    // template has no field.
    pdf.packets = quorvant_xfa::testing::standard_packets(
        kBody, "<form1><a>shown</a><b>unshown</b><c> </c><d>extra</d></form1>");
    pdf.fields = {"a"};
    Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    // Ties the only PDF field to the value of a; without this path a would count as unshown too.
    add_keys(doc, field_refs(doc)[0], {{"QVSom", text("form1[0].a[0]")}});
    Document copy = doc.clone();
    // b and d are counted: a is bound to the field and c is blank.
    EXPECT_EQ(stripped_ok(copy).unshown_values, 2u);

    XfaPdf broken = pdf;
    // Index 1 is the template packet, after the preamble. Its text now breaks off inside a tag.
    broken.packets[1].bytes = "<template><subform";
    Document bad = quorvant_xfa::testing::open_xfa_pdf(broken);
    const auto s = stripped_ok(bad);
    EXPECT_EQ(s.unshown_values, std::nullopt);
    // All four packets are still named and removed: taking the XFA out doesn't depend on reading
    // the template.
    EXPECT_EQ(s.packets.size(), 4u);

    XfaPdf no_data;
    no_data.packets = {{"template", quorvant_xfa::testing::template_packet(kBody), true}};
    Document empty = quorvant_xfa::testing::open_xfa_pdf(no_data);
    // Zero, not absent: the template reads, and with no datasets there is no value to lose.
    EXPECT_EQ(stripped_ok(empty).unshown_values, 0u);
}

// ---------------------------------------------------------------------------------------------

TEST(StrippedNotes, TheSentencesInTheirOrder) {
    const std::string packets_note =
        "The XFA was taken out of the form: its template, datasets, config packet(s) are gone "
        "from the saved file";
    const std::string rights =
        "Adobe Reader extended features were removed (changing the form voids them)";
    struct Case {
        const char* what;
        Stripped record;
        std::vector<std::string> notes;
    };
    const std::vector<std::string> three{"template", "datasets", "config"};
    // The records are filled by position: unshown values, packets, kept texts, script buttons,
    // image fields, keys removed, usage rights. Reordering the members of Stripped would change
    // what these rows mean.
    const Case cases[] = {
        {"the full record",
         Stripped{3, three, {}, 1, 0, 4, true},
         {packets_note, "3 value(s) the form's XFA data held that no field showed are gone with it",
          "1 button(s) that ran XFA scripts and 0 image field(s) do nothing now", rights}},
        {"an unreadable template",
         Stripped{std::nullopt, three, {"a link left as text"}, 0, 2, 0, false},
         {packets_note,
          "The template could not be read, so data the fields didn't show may be gone with the XFA",
          "0 button(s) that ran XFA scripts and 2 image field(s) do nothing now",
          "Kept as laid out: a link left as text"}},
        {"nothing lost", Stripped{0, three, {}, 0, 0, 9, false}, {packets_note}},
        {"nothing lost, rights removed", Stripped{0, three, {}, 0, 0, 0, true},
         {packets_note, rights}},
        {"no packets", Stripped{0, {}, {"a", "b"}, 0, 0, 0, false},
         {"Kept as laid out: a", "Kept as laid out: b"}},
    };
    // An unshown count of zero is silent, while an absent one gives a warning. Buttons and images
    // share one sentence, which appears when either count is above zero. The number of removed
    // keys never shows: 9 of them still leave only the packets note.
    for (const auto& c : cases) EXPECT_EQ(c.record.notes(), c.notes) << c.what;
}

// ---------------------------------------------------------------------------------------------

TEST(StripBadInput, DocumentsWithoutXfaAreLeftAlone) {
    struct Case {
        const char* what;
        // Applied to a sound form after it is opened, so each case differs from a working document
        // in one respect.
        std::function<void(Document&)> damage;
    };
    const Case cases[] = {
        {"no XFA entry", [](Document& d) { edit_acroform(d, [](Dict& a) { (void)a.remove("XFA"); }); }},
        {"no AcroForm",
         [](Document& d) {
             ASSERT_TRUE(d.update_dict(catalog_ref(d).num, catalog_ref(d).generation,
                                       [](Dict& c) { (void)c.remove("AcroForm"); }));
         }},
        {"a catalog that is an array",
         [](Document& d) { d.set(catalog_ref(d).num, catalog_ref(d).generation, Object(Array{})); }},
        {"an AcroForm that is a number",
         [](Document& d) {
             ASSERT_TRUE(d.update_dict(catalog_ref(d).num, catalog_ref(d).generation,
                                       [](Dict& c) { c.set("AcroForm", Object(5)); }));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        XfaPdf pdf;
        pdf.packets = quorvant_xfa::testing::standard_packets(kBody);
        Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
        c.damage(doc);
        // Taken after the damage, which itself modifies objects; what is compared is the effect of
        // the strip alone.
        const auto before = doc.modified_objects();
        // Having no XFA to remove is a success with an empty record, not an error.
        EXPECT_EQ(stripped_ok(doc), Stripped{});
        EXPECT_EQ(doc.modified_objects(), before);
        EXPECT_FALSE(doc.content_removed());
    }
    Document empty = Document::new_empty();
    EXPECT_EQ(stripped_ok(empty), Stripped{});
}

// A Flate bomb as the one XFA stream, private names of megabytes and more field objects than
// are visited: each is bounded, and the removal still goes through.
TEST(StripBadInput, HostileFormsAreBounded) {
    {
        XfaPdf pdf;
        pdf.xdp = std::string(100u << 20, ' ');  // 100 MiB of spaces: a stream of about 100 KB
        // Overwrites the first five spaces, so the size stays the same. The element is never
        // closed, so the text wouldn't read as XML even if it were decoded in full.
        pdf.xdp->replace(0, 5, "<xdp>");
        Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
        const auto s = stripped_ok(doc);
        EXPECT_EQ(s.packets, std::vector<std::string>{"xdp"});
        EXPECT_EQ(s.unshown_values, std::nullopt);
        EXPECT_EQ(strip::xfa_shape(doc), std::nullopt);
    }
    {
        XfaPdf pdf;
        pdf.packets = quorvant_xfa::testing::standard_packets(kBody, "<form1><a>1</a></form1>");
        pdf.fields = {"long"};
        Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
        // 2 MiB, or 2,097,152 characters, used both in a field's path and as a key of the
        // overrides.
        const std::string huge(2u << 20, 'n');
        add_keys(doc, field_refs(doc)[0], {{"QVSom", text("form1[0]." + huge + "[0]")}});
        edit_acroform(doc, [&](Dict& a) {
            Dict presence;
            presence.set("form1[0]." + huge, text("hidden"));
            Dict record;
            record.set("Presence", Object(std::move(presence)));
            a.set("QVXfaOverrides", Object(std::move(record)));
        });
        const auto s = stripped_ok(doc);
        // The field's path names something other than a, so the single data value stays unbound
        // and is counted.
        EXPECT_EQ(s.unshown_values, 1u);
        // Only the field's QVSom counts; the overrides record goes with the AcroForm and isn't
        // added.
        EXPECT_EQ(s.keys_removed, 1u);
        EXPECT_EQ(script::acroform(doc)->second.get("QVXfaOverrides"), nullptr);
    }
    {
        // 1,000,001 references in /Fields: only the first 1,000,000 are visited.
        XfaPdf pdf;
        pdf.packets = quorvant_xfa::testing::standard_packets(kBody);
        pdf.fields = {"first", "last"};
        Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
        const auto refs = field_refs(doc);
        // Both real fields get a private key, so the one that keeps it shows where the visit
        // stopped.
        for (const auto& r : refs) add_keys(doc, r, {{"QVSom", text("x")}});
        Array fields;
        fields.reserve(1'000'001);
        fields.push_back(Object(refs[0]));
        // Fills positions 1 to 999,999 with references to object numbers far above those of this
        // small form. The first field is then at position 0 and the last at 1,000,000, just past
        // the limit.
        for (std::uint32_t i = 1; i < 1'000'000; ++i) fields.push_back(Object(ObjRef{5'000'000 + i, 0}));
        fields.push_back(Object(refs[1]));
        edit_acroform(doc, [&](Dict& a) { a.set("Fields", Object(std::move(fields))); });
        const auto s = stripped_ok(doc);
        // Only the first field was cleaned. The references that lead nowhere use up visits but add
        // no keys.
        EXPECT_EQ(s.keys_removed, 1u);
        EXPECT_EQ(doc.dict(Object(refs[0]))->get("QVSom"), nullptr);
        EXPECT_NE(doc.dict(Object(refs[1]))->get("QVSom"), nullptr);
    }
}

TEST(StripService, TheServiceTakesTheXfaOut) {
    XfaPdf pdf;
    pdf.packets = quorvant_xfa::testing::standard_packets(kBody);
    Document doc = quorvant_xfa::testing::open_xfa_pdf(pdf);
    auto service = quorvant_xfa::default_service();
    const auto s = service->strip(doc);
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->packets, (std::vector<std::string>{"preamble", "template", "datasets", "postamble"}));
    EXPECT_EQ(service->xfa_shape(doc), std::nullopt);
    const auto again = service->strip(doc);
    ASSERT_TRUE(again);
    // A second strip finds no XFA and succeeds with an empty record, so repeating the call does no
    // harm.
    EXPECT_EQ(*again, quorvant_xfa::Stripped{});
}

} // namespace

} // namespace strip_test
