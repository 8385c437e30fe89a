// Writing a laid-out form into a document, the readers of what an earlier layout left, and the
// layout on open end to end over small generated forms.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/pdf/emit.hpp"
#include "quorvant_xfa/pdf/strip.hpp"
#include "quorvant_xfa/script.hpp"
#include "quorvant_xfa/testing/fixture.hpp"

#include "helpers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace write_form_test {

namespace {

namespace items = quorvant_xfa::layout::items;
namespace pdf = quorvant_xfa::pdf;
namespace fx = quorvant_xfa::testing;
using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using Document = quorvant_cos::document::Document;

// Copies out the dictionary of an object, or that of a stream. Anything else gives an empty
// dictionary, so chained lookups end in an empty result instead of a crash. Since it is a copy, an
// edit has no effect until it is stored with doc.set.
Dict as_dict(const Object& o) {
    if (const auto* d = o.as_dict()) return *d;
    if (const auto* s = o.as_stream()) return s->dict;
    return {};
}

// Needs a document that has a root: the root reference is dereferenced unchecked.
Dict catalog_of(const Document& doc) { return as_dict(*doc.get(doc.root()->num)); }

// Follows a reference if the value is one, so a test need not know whether the entry is direct or
// indirect. A missing key gives an empty dictionary; tests that care about the difference look at
// the raw value instead.
Dict entry(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    return v ? as_dict(*doc.resolve(*v)) : Dict{};
}

Dict acroform_of(const Document& doc) { return entry(doc, catalog_of(doc), "AcroForm"); }

// Like entry, but for arrays: a missing key or a value that is no array gives an empty one.
Array array_of(const Document& doc, const Dict& d, std::string_view key) {
    const auto* v = d.get(key);
    if (!v) return {};
    const auto r = doc.resolve(*v);
    return r->as_array() ? *r->as_array() : Array{};
}

// A document read back from our writer's bytes, with the catalog changed by `change` first.
Document document_with(const std::function<void(Document&, Dict& catalog)>& change) {
    auto doc = fx::open_xfa_pdf(fx::XfaPdf{});
    auto cat = catalog_of(doc);
    // The callback edits a copy of the catalog, which is stored once it returns. It must change
    // the catalog through this argument, since a catalog it set in the document itself would be
    // overwritten by the next line.
    change(doc, cat);
    doc.set(doc.root()->num, doc.root()->generation, cat);
    return doc;
}

items::Form form_of(std::vector<items::Page> pages) {
    items::Form f;
    f.pages = std::move(pages);
    return f;
}

// The path is built from the name as a direct child of form1: "a" becomes form1[0].a[0].
items::Item text_widget(std::string name) {
    items::Widget w;
    w.name = name;
    w.som = "form1[0]." + name + "[0]";
    w.kind = {items::WidgetKind::Text{}};
    w.rect = {10, 10, 50, 10};
    return items::Item{w};
}

// Gives the field's own T, not a full dotted name; a missing T or one that is no string gives an
// empty text.
std::string text_of_field(const Document& doc, const Object& ref) {
    const auto d = as_dict(*doc.resolve(ref));
    const auto* t = d.get("T");
    return t && t->as_string() ? t->as_string()->to_text() : "";
}

// The record sits in the document and may hold anything, so the reader has to bring odd values
// into range instead of failing. Each row pairs raw entries with what must come out.
TEST(ExistingLayout, ReadsTheRecordBack) {
    auto with_record = [](Object pages, Object fields, std::size_t warnings) {
        return document_with([&](Document& doc, Dict& cat) {
            Dict record;
            record.set("Pages", pages);
            record.set("Fields", fields);
            Array w;
            for (std::size_t i = 0; i < warnings; ++i)
                w.emplace_back(PdfString::text("w" + std::to_string(i)));
            w.emplace_back(Object(5)); // not a string: skipped
            // Warnings is stored as an object of its own while Pages and Fields are direct, so the
            // reader has to follow this reference.
            record.set("Warnings", doc.add(Object(w)));
            Dict form;
            form.set("QVXfaLayout", record);
            cat.set("AcroForm", doc.add(Object(form)));
        });
    };
    struct Row {
        const char* name;
        Object pages, fields;
        std::size_t warnings;
        std::uint64_t want_pages, want_fields, want_warnings;
    };
    // A whole real counts as its integer, while a fraction, a negative number, infinity, a name or
    // a reference reads as 0. Large finite values are held at a cap: 200000 pages become 100000,
    // and 1e300 or 5000000 fields become 1,000,000. At most 100 warnings are read, so 150 give
    // 100.
    const Row rows[] = {
        {"whole real", Object::real(3.0), Object(7), 2, 3, 7, 2},
        {"fractional real", Object::real(2.5), Object::real(1e300), 0, 0, 1'000'000, 0},
        {"negative", Object(-4), Object(5000000), 150, 0, 1'000'000, 100},
        {"not a number, and a reference", Object::name("x"), Object(ObjRef{1, 0}), 0, 0, 0, 0},
        {"above the pages cap", Object(200000), Object::real(-0.0), 1, 100000, 0, 1},
        {"not finite", Object::real(std::numeric_limits<double>::infinity()), Object(1), 0, 0, 1, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto r = pdf::strip::existing_layout(with_record(row.pages, row.fields, row.warnings));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->pages, row.want_pages);
        EXPECT_EQ(r->fields, row.want_fields);
        EXPECT_EQ(r->warnings.size(), row.want_warnings);
        // The record built here has no entry for the XFA size, so it reads as 0.
        EXPECT_EQ(r->xfa_bytes, 0u);
        if (!r->warnings.empty()) { EXPECT_EQ(r->warnings.front(), "w0"); }
    }
    // With no record the result is empty rather than a record of zeros, so callers can tell "not
    // laid out here" from "laid out to nothing".
    EXPECT_FALSE(pdf::strip::existing_layout(fx::open_xfa_pdf(fx::XfaPdf{})));
    EXPECT_FALSE(pdf::strip::existing_layout(Document::new_empty()));
}

// Removing the usage rights entries UR and UR3 must not take DocMDP with them, since that entry
// belongs to a certifying signature. Perms itself goes when nothing else is left in it.
TEST(DropUsageRights, KeepsWhatElsePermsHolds) {
    struct Row {
        const char* name;
        std::vector<std::string> keys;
        bool indirect;
        bool removed;
        std::optional<std::vector<std::string>> left; // none: no Perms in the catalog
    };
    const Row rows[] = {
        {"DocMDP and UR3, direct", {"DocMDP", "UR3"}, false, true, std::vector<std::string>{"DocMDP"}},
        {"DocMDP and UR, indirect", {"UR", "DocMDP"}, true, true, std::vector<std::string>{"DocMDP"}},
        {"only UR3", {"UR3"}, false, true, std::nullopt},
        {"only UR3, indirect", {"UR3"}, true, true, std::nullopt},
        {"neither", {"DocMDP"}, false, false, std::vector<std::string>{"DocMDP"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto doc = Document::new_empty();
        Dict perms;
        // The test never stores an object 9: the keys alone decide what is removed, so the targets
        // do not matter.
        for (const auto& k : row.keys) perms.set(k, Object(ObjRef{9, 0}));
        Dict cat;
        std::optional<ObjRef> ref;
        if (row.indirect) {
            ref = doc.add(Object(perms));
            cat.set("Perms", *ref);
        } else {
            cat.set("Perms", perms);
        }
        // The catalog is passed in and changed there; the checks below look at this local cat,
        // which is never stored in the document.
        EXPECT_EQ(pdf::strip::drop_usage_rights(doc, cat), row.removed);
        // An emptied Perms is taken out of the catalog entirely, for a direct and an indirect one
        // alike, rather than left as an empty dictionary.
        if (!row.left) {
            EXPECT_FALSE(cat.get("Perms"));
            continue;
        }
        ASSERT_TRUE(cat.get("Perms"));
        const auto kept = as_dict(*doc.resolve(*cat.get("Perms")));
        std::vector<std::string> keys;
        for (const auto& [k, v] : kept) keys.push_back(k);
        EXPECT_EQ(keys, *row.left);
        // An indirect Perms is rewritten under its own number, so the catalog keeps the same
        // reference.
        if (ref) { EXPECT_EQ(*cat.get("Perms"), Object(*ref)); }
    }
    // A catalog without Perms counts as nothing removed and must not fail.
    Dict none;
    auto doc = Document::new_empty();
    EXPECT_FALSE(pdf::strip::drop_usage_rights(doc, none));
}

TEST(WriteForm, ReplacesThePageTreeAndRecordsTheLayout) {
    // The catalog without Pages gets a new root; a direct AcroForm stays direct; DR keeps its
    // fonts, gains the missing faces and ZaDb, all indirect; an existing DA stays.
    auto doc = document_with([](Document& d, Dict& cat) {
        (void)cat.remove("Pages");
        Dict helv;
        helv.set("Type", Object::name("Font"));
        helv.set("BaseFont", Object::name("Arial"));
        // Helv is put in directly and Mine by reference, so the later check that each font is a
        // reference proves that direct ones are moved out into objects.
        Dict fonts;
        fonts.set("Helv", helv);
        fonts.set("Mine", d.add(Object(helv)));
        Dict dr;
        dr.set("Font", fonts);
        Dict form;
        form.set("DR", dr);
        form.set("DA", PdfString::text("/Mine 9 Tf 0 g"));
        // Object 999 stands for a field the writer knows nothing about. It has to stay in the list
        // although there is nothing to read behind it.
        form.set("Fields", Array{Object(ObjRef{999, 0})});
        cat.set("AcroForm", form);
    });
    const auto before = catalog_of(doc);
    // The first page is empty and the second holds one widget, which gives the expected two pages
    // and one field.
    auto w = pdf::write_form(doc, form_of({items::Page{}, {.items = {text_widget("a")}}}));
    ASSERT_TRUE(w) << w.error().message();
    EXPECT_EQ(w->pages, 2u);
    EXPECT_EQ(w->fields, 1u);
    EXPECT_FALSE(w->usage_rights_removed);
    // The catalog is read again because the helpers return copies: the one taken before the write
    // does not show the new entries.
    const auto cat = catalog_of(doc);
    ASSERT_TRUE(cat.reference("Pages"));
    const auto root = entry(doc, cat, "Pages");
    EXPECT_EQ(root.name("Type"), std::optional<std::string_view>("Pages"));
    EXPECT_EQ(*root.get("Count"), Object(2));
    EXPECT_EQ(array_of(doc, root, "Kids").size(), 2u);
    ASSERT_TRUE(cat.get("AcroForm")->as_dict());
    const auto form = acroform_of(doc);
    const auto fields = array_of(doc, form, "Fields");
    ASSERT_EQ(fields.size(), 2u);
    // The earlier entry keeps its place and the new field is appended after it.
    EXPECT_EQ(fields[0], Object(ObjRef{999, 0}));
    EXPECT_EQ(text_of_field(doc, fields[1]), "a");
    EXPECT_EQ(*form.get("DA"), Object(PdfString::text("/Mine 9 Tf 0 g")));
    const auto fonts = entry(doc, entry(doc, form, "DR"), "Font");
    std::vector<std::string> names;
    for (const auto& [k, v] : fonts) {
        names.push_back(k);
        EXPECT_TRUE(v.as_ref()) << k;
    }
    // The two fonts already there come first, then the missing ones in a fixed order. The full set
    // is twelve text faces and ZaDb; Helv is present already, so twelve are added to two, giving
    // 14.
    EXPECT_EQ(names, (std::vector<std::string>{"Helv", "Mine", "HeBo", "HeOb", "HeBO", "Cour", "CoBo",
                                               "CoOb", "CoBO", "TiRo", "TiBo", "TiIt", "TiBI", "ZaDb"}));
    // A font already listed under a standard key is not replaced: Helv is still Arial.
    EXPECT_EQ(entry(doc, fonts, "Helv").name("BaseFont"), std::optional<std::string_view>("Arial"));
    EXPECT_EQ(entry(doc, fonts, "ZaDb").name("BaseFont"),
              std::optional<std::string_view>("ZapfDingbats"));
    // ZapfDingbats has a built-in encoding of its own, so the font dictionary carries none; a text
    // encoding would map its codes to the wrong glyphs.
    EXPECT_FALSE(entry(doc, fonts, "ZaDb").get("Encoding"));
    const auto record = entry(doc, form, "QVXfaLayout");
    EXPECT_EQ(*record.get("Pages"), Object(2));
    EXPECT_EQ(*record.get("Fields"), Object(1));
    EXPECT_EQ(*record.get("Warnings"), Object(Array{}));
    (void)before;
}

// When the catalog points at the AcroForm, the form must be updated under the same object number,
// so that other references to it stay good. The second pass adds usage rights, which do force a
// change to the catalog.
TEST(WriteForm, AnIndirectAcroFormIsRewrittenInPlace) {
    for (const bool usage_rights : {false, true}) {
        SCOPED_TRACE(usage_rights);
        ObjRef form_ref{};
        auto doc = document_with([&](Document& d, Dict& cat) {
            form_ref = d.add(Object(Dict{}));
            cat.set("AcroForm", form_ref);
            if (usage_rights) {
                Dict perms;
                perms.set("UR3", Object(ObjRef{5, 0}));
                cat.set("Perms", perms);
            }
        });
        // Edits so far are in memory; the catalog is only written again when it changes.
        const auto cat_before = catalog_of(doc);
        auto w = pdf::write_form(doc, form_of({{.items = {text_widget("x")}}}));
        ASSERT_TRUE(w);
        EXPECT_EQ(w->usage_rights_removed, usage_rights);
        EXPECT_EQ(catalog_of(doc).get("AcroForm")->as_ref(), std::optional<ObjRef>(form_ref));
        // Perms held only UR3: nothing of it remains.
        EXPECT_FALSE(catalog_of(doc).get("Perms"));
        EXPECT_TRUE(as_dict(*doc.get(form_ref.num)).get("QVXfaLayout"));
        // The form had no DA, so a default is written. A font size of 0 tells the viewer to choose
        // the size from the field's box.
        EXPECT_EQ(*as_dict(*doc.get(form_ref.num)).get("DA"),
                  Object(PdfString::text("/Helv 0 Tf 0 g")));
        // Without usage rights the catalog stays exactly equal: the new pages and fields are
        // reached through references it already had.
        if (!usage_rights) { EXPECT_EQ(catalog_of(doc), cat_before); }
    }
}

TEST(WriteForm, FailuresAndDamagedTrees) {
    auto none = Document::new_empty();
    auto r = pdf::write_form(none, form_of({items::Page{}}));
    // The check applies just where an empty document comes without a root; if it has one, this
    // case is passed over.
    if (!none.root()) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "the document has no catalog");
    }
    // A catalog that is no dictionary.
    auto bad = fx::open_xfa_pdf(fx::XfaPdf{});
    // The root reference is still there but leads to a number, which has to give a different
    // message from a missing catalog.
    bad.set(bad.root()->num, 0, Object(5));
    auto b = pdf::write_form(bad, form_of({items::Page{}}));
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().message(), "the catalog is not a dictionary");

    // A direct Pages dictionary, a Fields list that loops on itself 50,000 times deep and wide,
    // and a DR Font that is a stream: all read without failing.
    auto doc = document_with([](Document& d, Dict& cat) {
        Dict pages;
        pages.set("Type", Object::name("Pages"));
        cat.set("Pages", pages);
        // The number is reserved before the object exists, because the field's Kids have to point
        // back at the field itself.
        const auto loop = d.allocate_num();
        Dict field;
        field.set("T", PdfString::text("l"));
        Array kids;
        // Each of the 50,000 kids is the field itself, so a walk that did not remember what it had
        // visited, or bound its work, would never finish.
        for (int i = 0; i < 50000; ++i) kids.emplace_back(ObjRef{loop, 0});
        field.set("Kids", kids);
        d.set(loop, 0, Object(field));
        Dict form;
        form.set("Fields", Array{Object(ObjRef{loop, 0})});
        Dict dr;
        dr.set("Font", quorvant_cos::Stream::from_raw(Dict{}, {}));
        form.set("DR", dr);
        cat.set("AcroForm", form);
    });
    auto w = pdf::write_form(doc, form_of({{.items = {text_widget("x")}}}));
    ASSERT_TRUE(w) << w.error().message();
    // The direct Pages dictionary has been replaced by a reference to a page tree object.
    EXPECT_TRUE(catalog_of(doc).get("Pages")->as_ref());
    const auto fonts = entry(doc, entry(doc, acroform_of(doc), "DR"), "Font");
    // The stream under Font contributes no entries, so the count is just the standard set: twelve
    // text faces and ZaDb.
    EXPECT_EQ(fonts.size(), 13u);
}

// ---- twice over one document, with pictures and signatures ----

std::vector<std::uint8_t> png_bytes() {
    const auto r = quorvant_testkit::run_tool({"convert", "-size", "3x3", "xc:blue", "png:-"});
    // EXPECT is used because ASSERT returns without a value and so does not compile in a function
    // that returns one. After a failed run the caller therefore carries on with whatever bytes
    // came out.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return {r.out.begin(), r.out.end()};
}

// Each call makes its own copy of the bytes, so two pictures built from the same PNG share content
// but not a pointer.
items::Item picture(const std::vector<std::uint8_t>& bytes) {
    items::Item::Image im;
    im.data = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    im.width = im.height = 10;
    return items::Item{im};
}

// The name is the same for each signature while the path is given by the caller.
items::Item signature(std::string som) {
    items::Widget w;
    w.name = "sig";
    w.som = std::move(som);
    w.kind = {items::WidgetKind::Signature{}};
    return items::Item{w};
}

// A document may be laid out again after someone has signed it. The second write must find the
// picture embedded by the first, and carry a signature's value and appearance over to the field
// that takes its place.
TEST(WriteForm, ASecondLayoutReusesPicturesAndKeepsSignatures) {
    const auto png = png_bytes();
    auto doc = fx::open_xfa_pdf(fx::XfaPdf{});
    const auto form = form_of({{.items = {picture(png), signature("form1[0].s[0]")}}});
    ASSERT_TRUE(pdf::write_form(doc, form));
    // Looks up the first picture of the first page through the current catalog on each call, so it
    // can be used again after the second layout to compare references.
    auto first_image = [&]() -> std::optional<ObjRef> {
        const auto root = entry(doc, catalog_of(doc), "Pages");
        const auto kids = array_of(doc, root, "Kids");
        const auto page = as_dict(*doc.resolve(kids.at(0)));
        return entry(doc, entry(doc, page, "Resources"), "XObject").reference("Im0");
    };
    const auto image = first_image();
    ASSERT_TRUE(image);
    // The first layout's signature field is signed now.
    const auto fields = array_of(doc, acroform_of(doc), "Fields");
    const auto node = as_dict(*doc.resolve(fields.back()));
    ASSERT_TRUE(node.get("QVXfaNode"));
    // The last entry in Fields is a name node marked QVXfaNode, and the signature field itself is
    // its first kid.
    const auto sig_ref = *array_of(doc, node, "Kids").at(0).as_ref();
    auto sig = as_dict(*doc.get(sig_ref.num));
    // An empty dictionary is enough to stand as the signature's value: what matters is that V is
    // present, and its reference is compared later. AP gets a fixed reference for the same reason.
    const auto value = doc.add(Object(Dict{}));
    sig.set("V", value);
    sig.set("AP", Object(ObjRef{3, 0}));
    // sig is a copy, so the signed state has to be stored back before the second layout reads it.
    doc.set(sig_ref.num, 0, Object(sig));

    auto again = pdf::write_form(doc, form);
    ASSERT_TRUE(again);
    // The same reference means the picture was found again and not embedded a second time.
    EXPECT_EQ(first_image(), image);
    const auto later = array_of(doc, acroform_of(doc), "Fields");
    // The earlier fields stay listed; the new name node holds the kept signature.
    ASSERT_EQ(later.size(), fields.size() + 1);
    const auto new_node = as_dict(*doc.resolve(later.back()));
    const auto kept = as_dict(*doc.resolve(array_of(doc, new_node, "Kids").at(0)));
    EXPECT_EQ(*kept.get("V"), Object(value));
    EXPECT_EQ(*kept.get("AP"), Object(ObjRef{3, 0}));
    // Ff 1 is the read-only bit of a PDF field, so the kept signature can no longer be edited.
    EXPECT_EQ(*kept.get("Ff"), Object(1));
}

// An embedded picture carries its digest as hex text in QVXfaSHA256, and a later layout reuses the
// picture on the strength of it. A damaged mark must lead to a fresh copy rather than to a wrong
// match.
TEST(WriteForm, PictureMarksMustBeSixtyFourHexDigits) {
    const auto png = png_bytes();
    auto image_of = [](const Document& doc) {
        const auto root = entry(doc, catalog_of(doc), "Pages");
        const auto page = as_dict(*doc.resolve(array_of(doc, root, "Kids").at(0)));
        return *entry(doc, entry(doc, page, "Resources"), "XObject").reference("Im0");
    };
    enum Mark { Short, Long, NotHex, Upper };
    for (const Mark m : {Short, Long, NotHex, Upper}) {
        SCOPED_TRACE(m);
        auto doc = fx::open_xfa_pdf(fx::XfaPdf{});
        ASSERT_TRUE(pdf::write_form(doc, form_of({{.items = {picture(png)}}})));
        const auto ref = image_of(doc);
        auto image = *doc.get(ref.num);
        auto mark = image.as_stream()->dict.get("QVXfaSHA256")->as_string()->bytes;
        // The first three changes leave 63 digits, 65 digits, or 64 characters with one that is
        // not hex. The last changes only the case of the letters, which leaves the digest's value
        // as it was.
        if (m == Short) mark.pop_back();
        if (m == Long) mark += "0";
        if (m == NotHex) mark[10] = 'g';
        if (m == Upper)
            for (auto& c : mark) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The altered mark goes into a copy of the image object, which is then put back under the
        // same number, so the pages still point at it.
        image.as_stream_mut()->dict.set("QVXfaSHA256", Object::string(mark));
        doc.set(ref.num, 0, image);
        ASSERT_TRUE(pdf::write_form(doc, form_of({{.items = {picture(png)}}})));
        // A reused picture keeps its reference and a new one gets another, so the references match
        // for the uppercase mark alone.
        EXPECT_EQ(image_of(doc) == ref, m == Upper);
    }
}

// ---- laying out on open ----

using xfa_test::dynamic_form;

// One letter page with a content area 10 inches high. The two fields take 0.6 inches one below the
// other, so the form lays out to a single page.
constexpr std::string_view kTwoFields = R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>
  <field name="Name" w="2in" h="0.3in"><ui><textEdit/></ui></field>
  <field name="Agree" w="0.3in" h="0.3in"><ui><checkButton/></ui>
    <items><integer>1</integer><integer>0</integer></items></field>
</subform>)";

TEST(RenderInto, LaysOutOnceAndReports) {
    auto doc = fx::open_xfa_pdf(dynamic_form(kTwoFields, "<form1><Name>Ada</Name></form1>"));
    ASSERT_TRUE(quorvant_xfa::is_dynamic(doc));
    auto r = quorvant_xfa::render_into(doc);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->pages, 1u);
    EXPECT_EQ(r->fields, 2u);
    EXPECT_GT(r->xfa_bytes, 0u);
    const auto form = acroform_of(doc);
    // XFA and NeedsRendering are left alone; the record says the form was laid out here.
    EXPECT_TRUE(form.get("XFA"));
    EXPECT_TRUE(catalog_of(doc).get("NeedsRendering"));
    // The layout record turns the document into one that no longer counts as dynamic, although XFA
    // and NeedsRendering are still there. This is what stops a second open from laying it out
    // again.
    EXPECT_FALSE(quorvant_xfa::is_dynamic(doc));
    const auto again = quorvant_xfa::render_into(doc);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "the document is not an XFA form");
    const auto read_back = pdf::strip::existing_layout(doc);
    ASSERT_TRUE(read_back);
    EXPECT_EQ(read_back->pages, 1u);
    EXPECT_EQ(read_back->fields, 2u);
    // The bound value reached its field.
    bool found = false;
    for (const auto& f : array_of(doc, form, "Fields")) {
        const auto d = as_dict(*doc.resolve(f));
        if (text_of_field(doc, f) == "Name") {
            found = true;
            EXPECT_EQ(d.get("V")->as_string()->to_text(), "Ada");
        }
    }
    EXPECT_TRUE(found);
}

// The overrides are saved in the document first and are not passed to render_into, which has to
// read them back by itself.
TEST(RenderInto, StoredOverridesHideTheirFields) {
    auto names_after = [](bool hide) {
        auto doc = fx::open_xfa_pdf(dynamic_form(kTwoFields));
        if (hide) {
            quorvant_xfa::script::Overrides o;
            o.presence["form1[0].Agree[0]"] = "hidden";
            EXPECT_TRUE(quorvant_xfa::script::set_overrides(doc, o));
        }
        EXPECT_TRUE(quorvant_xfa::render_into(doc));
        std::vector<std::string> names;
        for (const auto& f : array_of(doc, acroform_of(doc), "Fields"))
            names.push_back(text_of_field(doc, f));
        return names;
    };
    EXPECT_EQ(names_after(false), (std::vector<std::string>{"Name", "Agree"}));
    // A hidden field is left out of the form altogether, not written with a hidden flag, so Agree
    // is missing from the list.
    EXPECT_EQ(names_after(true), std::vector<std::string>{"Name"});
}

TEST(RenderInto, FailuresLeaveTheDocumentAlone) {
    struct Row {
        const char* name;
        fx::XfaPdf pdf;
        std::string error;
    };
    fx::XfaPdf blank = dynamic_form(kTwoFields);
    // The template packet is there but blank. NeedsRendering is set so that the document still
    // counts as dynamic and gets as far as reading the template, which gives the longer message.
    blank.packets = {{"template", " \n", true}};
    blank.needs_rendering = Object::boolean(true);
    fx::XfaPdf static_form;
    static_form.packets = fx::standard_packets(kTwoFields);
    static_form.fields = {"Name"};
    const Row rows[] = {
        {"no XFA", fx::XfaPdf{}, "the document is not an XFA form"},
        {"static form", static_form, "the document is not an XFA form"},
        {"no template", blank, "the XFA template could not be read: the XFA packets hold no template"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty document is used for the first row, so that row's pdf value is never opened.
        // The name is turned into a std::string so that the text is compared and not the pointers.
        auto doc = row.name == std::string("no XFA") ? Document::new_empty() : fx::open_xfa_pdf(row.pdf);
        // The set of changed objects is taken just before the call; finding it equal afterwards
        // shows that a refused layout wrote nothing.
        const auto edited = doc.modified_objects();
        auto r = quorvant_xfa::render_into(doc);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.error);
        EXPECT_EQ(doc.modified_objects(), edited);
    }
}

// Nested repeating subforms of a few lines make more fields than an open can draw, write and
// read back in the time anyone waits: the layout is refused with its count, nothing written.
TEST(RenderInto, RefusesALayoutOfMoreFieldsThanAnOpenDraws) {
    // `levels` subforms inside each other, each of a field and at least 1000 instances (the
    // layout makes 50 of each).
    const auto nested = [](int levels) {
        std::string body = R"(<subform name="form1" layout="tb">
  <pageSet><pageArea name="P"><contentArea x="0.25in" y="0.25in" w="8in" h="10in"/>
    <medium stock="letter" short="8.5in" long="11in"/></pageArea></pageSet>)";
        // Each level adds a field and opens a subform inside the one before, so the counts
        // multiply: the field at level n appears 50 to the power n times.
        for (int i = 0; i < levels; ++i)
            body += "<subform name=\"s" + std::to_string(i) +
                    R"(" layout="tb"><occur min="1000" max="-1"/><field name="f" w="2in" h="0.02in"><ui><textEdit/></ui></field>)";
        for (int i = 0; i < levels; ++i) body += "</subform>";
        return body + "</subform>";
    };
    struct Row {
        int levels;
        std::string error; // empty: laid out
        std::uint64_t fields = 0;
    };
    const Row rows[] = {
        // 50 + 50 * 50 + 50 * 50 * 50 fields.
        {3, "the form lays out to 127550 fields, more than the 50000 an open can draw"},
        {2, "", 2550},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.levels);
        auto doc = fx::open_xfa_pdf(dynamic_form(nested(row.levels)));
        const auto edited = doc.modified_objects();
        auto r = quorvant_xfa::render_into(doc);
        if (row.error.empty()) {
            ASSERT_TRUE(r) << r.error().message();
            // Two levels give 50 + 50 * 50 = 2,550 fields, under the limit of 50,000, so the same
            // shape of form is still laid out.
            EXPECT_EQ(r->fields, row.fields);
            continue;
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), row.error);
        // The count is checked before the writer runs, so the document has no half-written pages
        // or fields.
        EXPECT_EQ(doc.modified_objects(), edited);
    }
}

// The text is a Greek alpha, which the standard text fonts have no glyph for, so the writer has a
// note of its own. Together with the UR3 entry this yields two warnings whose order can be
// checked.
TEST(RenderInto, TheUsageRightsSentenceComesLast) {
    auto doc = fx::open_xfa_pdf(dynamic_form(
        R"(<subform name="form1"><draw name="d" w="2in" h="1in"><value><text>&#x3B1;</text></value></draw></subform>)"));
    auto cat = catalog_of(doc);
    Dict perms;
    perms.set("UR3", Object(ObjRef{1, 0}));
    cat.set("Perms", perms);
    doc.set(doc.root()->num, 0, cat);
    auto r = quorvant_xfa::render_into(doc);
    ASSERT_TRUE(r) << r.error().message();
    // At least two, not exactly two, because the layout may add notes of its own ahead of them;
    // the checks therefore count from the end.
    ASSERT_GE(r->warnings.size(), 2u);
    EXPECT_TRUE(r->warnings[r->warnings.size() - 2].starts_with(
        "some of the form's text has characters the standard fonts can't draw"));
    EXPECT_EQ(r->warnings.back(),
              "the form's usage rights were removed: laying it out voids them, and a form with "
              "void usage rights can open with every field locked");
    EXPECT_FALSE(catalog_of(doc).get("Perms"));
    // The writer's notes are recorded; the layout's own and the sentence are not.
    const auto stored = pdf::strip::existing_layout(doc);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->warnings.size(), 1u);
}

} // namespace

} // namespace write_form_test
