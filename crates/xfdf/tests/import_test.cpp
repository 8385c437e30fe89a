// The import entry: which reader a file reaches by its content, comments placed and linked
// before values are set, and files of which nothing applies refused.

#include "quorvant_xfdf/import.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/fdf.hpp"
#include "quorvant_xfdf/xfdf.hpp"
#include "support.hpp"

namespace import_test_file {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_xfdf::DataError;
using quorvant_xfdf::Report;
using xfdf_test::Document;
using xfdf_test::RecordingForms;
using xfdf_test::SetCall;

// Takes a view with an explicit length, so content holding NUL bytes, such as the UTF-16 case
// below, is copied whole instead of ending at the first zero.
quorvant_xfdf::SharedBytes bytes_of(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The expected text when a file was recognised but placed no comment and led to no call on the
// form. A value the form refuses still counts as a match, so that case ends in "ok". kNotData is
// for content that no reader takes up, here the empty file.
const std::string kNothing = "nothing in the file matches this document";
const std::string kNotData = "this file isn't XFDF, FDF, XML or text form data";

// `inner` is pasted in unescaped, so it has to be well-formed XML already. The text opens with the
// XML declaration, which lets a case put byte-order marks, blank lines or a bad byte in front of
// it.
std::string xfdf_fields(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">"
           "<fields>" + inner + "</fields></xfdf>\n";
}

// Unlike the `inner` of xfdf_fields, `fields` is a whole <fields> element or nothing. It lands
// after </annots>, so a test that needs values alongside comments gets them in one file with the
// comments first.
std::string xfdf_annots(const std::string& inner, const std::string& fields = "") {
    return "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + inner + "</annots>" + fields +
           "</xfdf>";
}

// Two pages. Page 1 lists a text field t (object 5) and a note named "old" (object 7); page 2
// a note named "only-doc" (object 8). A push button pb is listed by the form only.
Document two_pages() {
    // The tests lean on these exact contents. Each page starts with one annotation that is not a
    // widget, so an untouched document has two in all, and the first comment added to a page is
    // the second that annots_on returns. The /Ff value 65536 is 1 << 16, the flag that makes a
    // button field a push button, which holds no value to set.
    return xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 7 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [8 0 R] >> endobj
5 0 obj << /FT /Tx /T (t) /Subtype /Widget /Rect [0 0 10 10] /P 3 0 R >> endobj
6 0 obj << /FT /Btn /T (pb) /Ff 65536 /Subtype /Widget /Rect [0 0 10 10] >> endobj
7 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (old) /P 3 0 R >> endobj
8 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (only-doc) /P 4 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
}

// These repeat the object numbers written in two_pages, so renumbering the objects there means
// changing them here too.
constexpr ObjRef kPage1{3, 0}, kPage2{4, 0}, kOld{7, 0}, kOnlyDoc{8, 0};

// An FDF file with the given objects after its catalog (object 1), whose FDF dictionary holds
// `body`.
std::string fdf_file(const std::string& body, const std::string& objects) {
    // The catalog takes object 1, so `objects` must number its own from 2. These numbers belong to
    // the FDF alone: its 3 0 R has nothing to do with page 1 of the document, which is also object
    // 3.
    return quorvant_testkit::build_pdf("%FDF-1.2\n1 0 obj << /FDF << " + body +
                                       " >> >> endobj\n" + objects +
                                       "{{xref}}trailer << /Root 1 0 R >>\nstartxref\n"
                                       "{{startxref}}\n%%EOF\n");
}

// The reference is kept beside the dictionary so that links such as /IRT, /Popup and /Parent can
// be compared with the object they should point at.
struct Placed {
    ObjRef ref;
    Dict dict;
};

// The annotations the page lists, in order, widgets left out.
std::vector<Placed> annots_on(const Document& doc, ObjRef page) {
    std::vector<Placed> out;
    const auto d = doc.dict(Object(page));
    if (!d || !d->get("Annots")) return out;
    // /Annots may be an array or a reference to one, hence the resolve. The result is used as an
    // array without a check, so a page given to this helper must hold one there.
    const auto list = doc.resolve(*d->get("Annots"));
    for (const Object& item : *list->as_array()) {
        const auto ref = item.as_ref();
        const auto a = ref ? doc.dict(item) : std::nullopt;
        // Skips direct annotations, which have no reference to report, as well as widgets. Pop-ups
        // stay in, so a comment with a pop-up adds two entries to the list. Annotations reaching
        // this line need a /Subtype, since it is read without a null check.
        if (!a || a->get("Subtype")->as_name() == std::optional<std::string_view>("Widget")) continue;
        out.push_back({*ref, *a});
    }
    return out;
}

// Reads a /NM that is directly a string; a name or a reference gives no result here, while
// common::text_of accepts both.
std::optional<std::string> name_of(const Dict& d) {
    const Object* nm = d.get("NM");
    if (!nm || !nm->as_string()) return std::nullopt;
    return nm->as_string()->to_text();
}

// The placed annotation named `name` on either page.
std::optional<Placed> named(const Document& doc, const std::string& name) {
    // Page 1 is searched first, so a name present on both pages yields the one on page 1. A test
    // that wants the page 2 holder of such a name has to go through annots_on. An annotation
    // without a name compares unequal to every string.
    for (const ObjRef page : {kPage1, kPage2})
        for (auto& a : annots_on(doc, page))
            if (name_of(a.dict) == name) return a;
    return std::nullopt;
}

// Gives no value both for a missing /IRT and for one that is not a reference, so a test expecting
// none does not tell the two apart.
std::optional<ObjRef> irt_of(const Dict& d) {
    const Object* v = d.get("IRT");
    return v ? v->as_ref() : std::nullopt;
}

// The numbers of /Rect, space-separated.
std::string common_rect(const Dict& d) {
    std::string out;
    for (const Object& v : *d.get("Rect")->as_array()) {
        if (!out.empty()) out += ' ';
        // An entry that is not a number appears as -1 instead of being dropped, so the text keeps
        // one part per array item and a bad entry shows up in the comparison.
        out += quorvant_xfdf::common::n(v.as_f64().value_or(-1));
    }
    return out;
}

// Folds success and failure into one string, so a table row can state its outcome in a single
// field and a mismatch prints the actual error.
std::string message(const quorvant_core::Result<Report, DataError>& r) {
    return r ? "ok" : r.error().message();
}

TEST(Import, TellsTheFileByItsContent) {
    const std::string damaged_fdf = "%FDF-1.2\n1 0 obj << /FDF << >> >> endobj\ntrailer <<>>\n";
    // The same bytes are opened directly to obtain the reader's own message. The case then checks
    // that the import passes that message on after its prefix, without fixing the wording here.
    // The parse of `unclosed` below serves the same purpose for XML.
    const auto damaged_open = Document::open_as(bytes_of(damaged_fdf), {}, Document::kMaxDecodeLimit);
    ASSERT_FALSE(damaged_open.has_value());
    const std::string unclosed = "<xfdf><fields><field name=\"t\"><value>x</value></field>";
    const auto unclosed_parse = quorvant_platform::xml::parse(unclosed, {});
    ASSERT_FALSE(unclosed_parse.has_value());
    std::string deep;
    // One element past the limit of 1024, and none of them closed. The expected error is the one
    // about depth, so the limit has to be noticed before the missing end tags are.
    for (int i = 0; i < 1025; ++i) deep += "<a>";
    // "<xfdf/>" and a line feed as UTF-16LE after its byte-order mark.
    const std::string utf16 = std::string("\xFF\xFE<\0x\0f\0d\0f\0/\0>\0\n\0", 18);

    // `calls` lists what the form must be asked to set, in order, with the value written as its
    // kind, a colon and its text. `refuse` names the fields the recording form turns down; a
    // refused field still appears in `calls`.
    struct Case {
        const char* label;
        std::string data;
        std::string result;  // "ok" or the error's text
        std::vector<SetCall> calls;
        std::vector<std::string> refuse{};
    };
    const std::string t_is_x = "<field name=\"t\"><value>x</value></field>";
    // The expected calls show how each format maps to fields. In tab and CSV text the first row
    // holds names and the second values: "t\tpb\nv\tw\n" sets t to v and passes over the push
    // button pb. The quotes in the CSV row keep the comma inside "a, b". Field names match by
    // case, so "T" finds nothing. Without the lower-case xfdf root, child elements are themselves
    // the fields. The FDF comment's /Page 2 counts from zero and lies just past a two-page
    // document.
    const std::vector<Case> cases = {
        {"a damaged FDF is never read as anything else", damaged_fdf,
         "the file can't be read: " + damaged_open.error().message(), {}},
        {"marks and blank lines before the declaration",
         "\xEF\xBB\xBF\xEF\xBB\xBF\r\n\n \t" + xfdf_fields(t_is_x), "ok", {{"t", "text:x"}}},
        {"a prefixed root",
         "<x:xfdf xmlns:x=\"http://ns.adobe.com/xfdf/\"><x:fields><x:field name=\"t\">"
         "<x:value>p</x:value></x:field></x:fields></x:xfdf>",
         "ok", {{"t", "text:p"}}},
        {"a root in another namespace",
         "<xfdf xmlns=\"urn:other\"><fields><field name=\"t\"><value>n</value></field></fields></xfdf>",
         "ok", {{"t", "text:n"}}},
        {"XFDF in capitals is XML form data", "<XFDF><t>cap</t></XFDF>", "ok", {{"t", "text:cap"}}},
        {"a syntax error ends the import with the reader's text", unclosed,
         "the file can't be read: " + unclosed_parse.error(), {}},
        {"a document type declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE xfdf [<!ENTITY e \"x\">]><xfdf><fields><field "
         "name=\"t\"><value>&e;</value></field></fields></xfdf>",
         "the file can't be read: document type declarations are not allowed", {}},
        {"nesting past the reader's depth", deep,
         "the file can't be read: the file nests XML elements 1025 deep, past the 1024 the "
         "reader accepts",
         {}},
        {"a second fields element is ignored",
         "<xfdf><fields>" + t_is_x + "</fields><fields><field name=\"t\"><value>2</value>"
         "</field></fields></xfdf>",
         "ok", {{"t", "text:x"}}},
        {"fields only inside another element are not read",
         "<xfdf><f><fields>" + t_is_x + "</fields></f></xfdf>", kNothing, {}},
        {"only fields the document lacks",
         xfdf_fields("<field name=\"T\"><value>x</value></field><field name=\"none\"/>"), kNothing,
         {}},
        {"only a push button", xfdf_fields("<field name=\"pb\"><value>x</value></field>"),
         kNothing, {}},
        {"values all refused are still accepted", xfdf_fields(t_is_x), "ok", {{"t", "text:x"}},
         {"t"}},
        {"tab text", "t\tpb\nv\tw\n", "ok", {{"t", "text:v"}}},
        {"tab text after a mark and blank lines keeps them in front",
         "\xEF\xBB\xBF\n\nt\tpb\nv\tw\n", kNothing, {}},
        {"CSV text", "t,other\n\"a, b\",c\n", "ok", {{"t", "text:a, b"}}},
        {"UTF-16 is read as text, never as XML", utf16, kNothing, {}},
        {"an invalid byte before the first element", "\xFF" + xfdf_fields(t_is_x), kNothing, {}},
        {"an empty file", "", kNotData, {}},
        {"FDF comments all past the last page",
         fdf_file("/Annots [2 0 R]",
                  "2 0 obj << /Type /Annot /Subtype /Text /Rect [0 0 1 1] /Page 2 >> endobj\n"),
         kNothing, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Import changes the document it is given, so every row starts from a fresh one; otherwise
        // comments placed by one row would be counted in the next.
        auto doc = two_pages();
        RecordingForms forms;
        forms.refuse = c.refuse;
        const auto r = quorvant_xfdf::import(doc, bytes_of(c.data), forms);
        EXPECT_EQ(message(r), c.result);
        EXPECT_EQ(forms.calls, c.calls);
        if (r) {
            // Each call on the form must end as either a set value or a refusal. When t is refused
            // that is 0 + 1 for one call, and the import still succeeds.
            EXPECT_EQ(r->values + r->refused.size(), c.calls.size());
            EXPECT_EQ(r->refused, c.refuse);
        }
    }
}

TEST(Import, CommentsArePlacedBeforeAnyValueIsSet) {
    const std::string xfdf = xfdf_annots(
        "<text page=\"1\" rect=\"1,1,9,9\" name=\"n\"/>",
        "<fields><field name=\"t\"><value>x</value></field></fields>");
    const std::string fdf = fdf_file(
        "/Fields [<< /T (t) /V (y) >>] /Annots [2 0 R]",
        "2 0 obj << /Type /Annot /Subtype /Square /Rect [0 0 5 5] /Page 1 /NM (n) >> endobj\n");
    for (const std::string* data : {&xfdf, &fdf}) {
        auto doc = two_pages();
        RecordingForms forms;
        std::size_t seen = 0;
        // The hook counts page 2 while a value is being set. The page starts with one note, so 2
        // means the new comment was already there, 1 would mean values came first, and 0 that the
        // hook did not run.
        forms.during = [&](Document& d, const std::string&) { seen = annots_on(d, kPage2).size(); };
        const auto r = quorvant_xfdf::import(doc, bytes_of(*data), forms);
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(r->comments, 1u);
        EXPECT_EQ(r->values, 1u);
        EXPECT_EQ(seen, 2u) << "the new comment is on its page when the value is set";
    }
}

TEST(XfdfComments, KindAndPageDecideWhetherAnElementIsPlaced) {
    struct Case {
        std::string element;
        std::optional<ObjRef> page;  // none: passed over
        const char* subtype = "Text";
    };
    // Pages count from zero, so "+1" is page 2. One leading plus is accepted; a minus, a space, a
    // fraction, a second plus or an empty text is not. 18446744073709551617 is 2^64 + 1 and would
    // become 1 if it wrapped in 64 bits, so passing it over proves that overflow is detected.
    // Element names match in any case and are stored in the PDF spelling, as STRIKEOUT becomes
    // StrikeOut.
    const std::vector<Case> cases = {
        {"<FreeText page=\"0\" rect=\"0,0,10,10\"/>", kPage1, "FreeText"},
        {"<STRIKEOUT page=\"1\" rect=\"0,0,10,10\" coords=\"0,10,10,10,0,0,10,0\"/>", kPage2,
         "StrikeOut"},
        {"<popup page=\"0\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<link page=\"0\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\"+1\" rect=\"0,0,10,10\"/>", kPage2},
        {"<text page=\"-0\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\" 1\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\"1.0\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\"\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\"++1\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\"2\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\"18446744073709551617\" rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text rect=\"0,0,10,10\"/>", std::nullopt},
        {"<text page=\"0\" rect=\"0,0,10\"/>", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        auto doc = two_pages();
        RecordingForms forms;
        const auto r = quorvant_xfdf::import(doc, bytes_of(xfdf_annots(c.element)), forms);
        const std::size_t on1 = annots_on(doc, kPage1).size(), on2 = annots_on(doc, kPage2).size();
        if (!c.page) {
            EXPECT_EQ(message(r), kNothing);
            // The two notes the document came with: an element passed over must leave both pages
            // as they were.
            EXPECT_EQ(on1 + on2, 2u);
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(r->comments, 1u);
        const auto list = annots_on(doc, *c.page);
        // The page's own note plus the new comment, which is appended, so it is the last in the
        // list.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list.back().dict.get("Subtype")->as_name(), std::optional<std::string_view>(c.subtype));
        EXPECT_EQ(list.back().dict.get("P")->as_ref(), c.page);
    }
}

TEST(XfdfComments, RepliesLinkOnceEveryCommentIsPlaced) {
    auto doc = two_pages();
    RecordingForms forms;
    const std::string file = xfdf_annots(
        // Before its target in the file.
        "<text page=\"0\" rect=\"0,0,9,9\" name=\"r1\" inreplyto=\"p\"/>"
        "<text page=\"0\" rect=\"0,0,9,9\" name=\"p\"/>"
        // "old" is a note of the document on page 1 and a comment of this file on page 2.
        "<text page=\"1\" rect=\"0,0,9,9\" name=\"old\"/>"
        "<text page=\"0\" rect=\"0,0,9,9\" name=\"r2\" inreplyto=\"old\"/>"
        "<text page=\"1\" rect=\"0,0,9,9\" name=\"r3\" inreplyto=\"nowhere\"/>"
        "<text page=\"1\" rect=\"0,0,9,9\" name=\"self\" inreplyto=\"self\"/>"
        "<text page=\"0\" rect=\"0,0,9,9\" name=\"r5\" inreplyto=\"only-doc\"/>");
    const auto r = quorvant_xfdf::import(doc, bytes_of(file), forms);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // All seven count, including r3 and self, whose replies lead nowhere: a target that cannot be
    // used costs the comment its link, not its place.
    EXPECT_EQ(r->comments, 7u);

    const auto p = named(doc, "p");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(irt_of(named(doc, "r1")->dict), p->ref);
    // The document's own "old" on page 1 stays, the file's is on page 2.
    EXPECT_EQ(annots_on(doc, kPage1)[0].ref, kOld);
    // Entry 0 is the document's "only-doc" and entry 1 the file's "old", the first element the
    // file puts on this page. named() would return the document's "old" from page 1 instead.
    const auto file_old = annots_on(doc, kPage2);
    ASSERT_GE(file_old.size(), 2u);
    EXPECT_EQ(name_of(file_old[1].dict), "old");
    // When the file and the document both have a comment of the wanted name, the file's wins, even
    // though the document's is on the same page as the reply. r5 below shows the fallback to the
    // document's own notes, across pages.
    EXPECT_EQ(irt_of(named(doc, "r2")->dict), file_old[1].ref);
    EXPECT_EQ(irt_of(named(doc, "r3")->dict), std::nullopt);
    EXPECT_EQ(irt_of(named(doc, "self")->dict), std::nullopt);
    EXPECT_EQ(irt_of(named(doc, "r5")->dict), kOnlyDoc);
}

TEST(XfdfComments, ALaterCommentOfTheSameNameTakesTheEarliersObjectAndDropsItsLink) {
    auto doc = two_pages();
    RecordingForms forms;
    const std::string file = xfdf_annots(
        "<text page=\"0\" rect=\"0,0,9,9\" name=\"x\"/>"
        "<text page=\"0\" rect=\"0,0,9,9\" name=\"dup\" inreplyto=\"x\"><contents>first</contents></text>"
        "<text page=\"0\" rect=\"0,0,9,9\" name=\"dup\"><contents>second</contents></text>"
        "<text page=\"1\" rect=\"0,0,9,9\" name=\"r\" inreplyto=\"dup\"/>");
    const auto r = quorvant_xfdf::import(doc, bytes_of(file), forms);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // The count is of elements taken from the file, not of objects: both "dup" elements count
    // although they share one annotation.
    EXPECT_EQ(r->comments, 4u);
    std::vector<Placed> dups;
    // Collects every match, because named() would stop at the first and hide a leftover duplicate.
    for (auto& a : annots_on(doc, kPage1))
        if (name_of(a.dict) == "dup") dups.push_back(a);
    ASSERT_EQ(dups.size(), 1u);
    EXPECT_EQ(dups[0].dict.get("Contents")->as_string()->to_text(), "second");
    EXPECT_EQ(irt_of(dups[0].dict), std::nullopt) << "the replaced comment's reply link is dropped";
    EXPECT_EQ(irt_of(named(doc, "r")->dict), dups[0].ref);
}

TEST(XfdfComments, PopupsComeFromTheFirstPopupChildWithFourNumbers) {
    struct Case {
        std::string children;
        std::optional<bool> open;  // none: no pop-up
    };
    // The first popup child decides alone. If its rectangle lacks four numbers there is no pop-up,
    // even when a later sibling has a good one. Other children before it do not matter, and the
    // open state needs "yes" in exactly that case.
    const std::vector<Case> cases = {
        {"<popup rect=\"10,10,90,60\" open=\"yes\"/>", true},
        {"<popup rect=\"10,10,90,60\" open=\"Yes\"/>", false},
        {"<popup rect=\"10,10,90,60\"/>", false},
        {"<popup rect=\"10,10,90\" open=\"yes\"/>", std::nullopt},
        {"<popup/>", std::nullopt},
        {"<popup rect=\"1,2,3\"/><popup rect=\"10,10,90,60\"/>", std::nullopt},
        {"<contents>c</contents><popup rect=\"10,10,90,60\"/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.children);
        auto doc = two_pages();
        RecordingForms forms;
        const auto r = quorvant_xfdf::import(
            doc, bytes_of(xfdf_annots("<text page=\"1\" rect=\"0,0,9,9\">" + c.children + "</text>")),
            forms);
        ASSERT_TRUE(r.has_value()) << r.error().message();
        EXPECT_EQ(r->comments, 1u);
        const auto list = annots_on(doc, kPage2);
        const Placed& parent = list[1];
        if (!c.open) {
            EXPECT_EQ(list.size(), 2u);
            EXPECT_EQ(parent.dict.get("Popup"), nullptr);
            continue;
        }
        // The page's own note, then the comment, then its pop-up directly after it. The two must
        // point at each other, through /Popup one way and /Parent the other.
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(parent.dict.get("Popup")->as_ref(), list[2].ref);
        EXPECT_EQ(list[2].dict.get("Parent")->as_ref(), parent.ref);
        EXPECT_EQ(list[2].dict.get("Open")->as_bool(), c.open);
        EXPECT_EQ(common_rect(list[2].dict), "10 10 90 60");
    }
}

TEST(FdfComments, PageAndKindDecideWhetherACommentIsPlaced) {
    struct Case {
        std::string entries;
        std::optional<ObjRef> page;
    };
    // Here the page is a PDF number, so 1.0 is accepted as 1 while 1.5 and the string (1) are not.
    // The subtype must be a name in its exact case, stricter than XFDF, where element names match
    // in any case.
    const std::vector<Case> cases = {
        {"/Subtype /Square /Page 1", kPage2},
        {"/Subtype /Square /Page 1.0", kPage2},
        {"/Subtype /Ink /Page 0", kPage1},
        {"/Subtype /Square /Page 1.5", std::nullopt},
        {"/Subtype /Square /Page (1)", std::nullopt},
        {"/Subtype /Square /Page -1", std::nullopt},
        {"/Subtype /Square /Page 2", std::nullopt},
        {"/Subtype /Square", std::nullopt},
        {"/Subtype /square /Page 0", std::nullopt},
        {"/Subtype (Square) /Page 0", std::nullopt},
        {"/Subtype /Popup /Page 0", std::nullopt},
        {"/Subtype /Link /Page 0", std::nullopt},
        {"/Subtype /Widget /Page 0", std::nullopt},
        // The page number may stand in an object of its own.
        {"/Subtype /Square /Page 3 0 R", kPage2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        auto doc = two_pages();
        RecordingForms forms;
        const std::string file = fdf_file(
            "/Annots [2 0 R]", "2 0 obj << /Type /Annot " + c.entries +
                                   " /Rect [0 0 5 5] >> endobj\n3 0 obj 1 endobj\n");
        const auto r = quorvant_xfdf::import(doc, bytes_of(file), forms);
        if (!c.page) {
            EXPECT_EQ(message(r), kNothing);
            EXPECT_EQ(annots_on(doc, kPage1).size() + annots_on(doc, kPage2).size(), 2u);
            continue;
        }
        ASSERT_TRUE(r.has_value()) << r.error().message();
        const auto list = annots_on(doc, *c.page);
        ASSERT_EQ(list.size(), 2u);
        // /Page has a meaning only inside the FDF; in the document it is replaced by /P, a
        // reference to the page object.
        EXPECT_EQ(list[1].dict.get("Page"), nullptr);
        EXPECT_EQ(list[1].dict.get("P")->as_ref(), c.page);
    }
}

TEST(FdfComments, PopupsAreRebuiltAndRepliesLinked) {
    auto doc = two_pages();
    RecordingForms forms;
    // 2: a parent with an open pop-up (3, also listed, and passed over as a Popup); 4: a reply
    // to it; 5: a reply to itself; 6: a reply to an object the FDF does not list, named like
    // the document's note "old"; 7: a direct comment replying to 2; 8: a reply to a missing
    // object.
    const std::string file = fdf_file(
        "/Annots [2 0 R 3 0 R 4 0 R 5 0 R 6 0 R << /Type /Annot /Subtype /Text /Page 0 "
        "/Rect [0 0 4 4] /NM (direct) /IRT 2 0 R >> 8 0 R]",
        "2 0 obj << /Type /Annot /Subtype /Text /Page 1 /Rect [0 0 5 5] /NM (parent) /Popup 3 0 R "
        ">> endobj\n"
        "3 0 obj << /Type /Annot /Subtype /Popup /Page 1 /Rect [20 20 120 80] /Open 10 0 R "
        "/Parent 2 0 R /C [1 0 0] >> endobj\n"
        "4 0 obj << /Type /Annot /Subtype /Text /Page 0 /Rect [0 0 5 5] /NM (reply) /IRT 2 0 R "
        ">> endobj\n"
        "5 0 obj << /Type /Annot /Subtype /Text /Page 0 /Rect [0 0 5 5] /NM (self) /IRT 5 0 R "
        ">> endobj\n"
        "6 0 obj << /Type /Annot /Subtype /Text /Page 1 /Rect [0 0 5 5] /NM (by-name) /IRT 9 0 R "
        ">> endobj\n"
        "8 0 obj << /Type /Annot /Subtype /Text /Page 1 /Rect [0 0 5 5] /NM (lost) /IRT 11 0 R "
        ">> endobj\n"
        "9 0 obj << /Type /Annot /Subtype /Text /NM (old) >> endobj\n"
        "10 0 obj true endobj\n");
    const auto r = quorvant_xfdf::import(doc, bytes_of(file), forms);
    ASSERT_TRUE(r.has_value()) << r.error().message();
    // Objects 2, 4, 5, 6, 8 and the direct comment. The listed pop-up 3 is not counted, and the
    // single pop-up found below shows that it was not placed a second time either.
    EXPECT_EQ(r->comments, 6u);

    const auto parent = named(doc, "parent");
    ASSERT_TRUE(parent.has_value());
    const auto on2 = annots_on(doc, kPage2);
    std::vector<Placed> popups;
    for (const auto& a : on2)
        if (a.dict.get("Subtype")->as_name() == std::optional<std::string_view>("Popup")) popups.push_back(a);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(parent->dict.get("Popup")->as_ref(), popups[0].ref);
    EXPECT_EQ(popups[0].dict.get("Parent")->as_ref(), parent->ref);
    // /Open is 10 0 R in the file, so the true seen here proves the reference was followed.
    EXPECT_EQ(popups[0].dict.get("Open")->as_bool(), true);
    EXPECT_EQ(common_rect(popups[0].dict), "20 20 120 80");
    EXPECT_EQ(popups[0].dict.get("C"), nullptr) << "only the rectangle and open state are taken";

    EXPECT_EQ(irt_of(named(doc, "reply")->dict), parent->ref);
    EXPECT_EQ(irt_of(named(doc, "direct")->dict), parent->ref);
    EXPECT_EQ(irt_of(named(doc, "self")->dict), std::nullopt);
    // Object 9 is in the FDF but not in its /Annots, so no placed comment stands for it. Its /NM
    // is used instead and finds the document's "old". Object 11 does not exist and offers no name,
    // so "lost" stays without a link.
    EXPECT_EQ(irt_of(named(doc, "by-name")->dict), kOld);
    EXPECT_EQ(irt_of(named(doc, "lost")->dict), std::nullopt);
}

TEST(FdfComments, CommentsSharingOneHugeDictionaryStopAtTheBudget) {
    std::string big = "20 0 obj <<";
    // One copy of this dictionary costs about 60,000 values, well inside the budget of 1,000,000,
    // but twenty cost 1,200,000. The limit falls during the seventeenth copy, which shows that one
    // budget covers all comments of a file. The keys of twenty copies come to about 7 MB, so it is
    // the value limit that is met and not the one on text.
    for (int i = 0; i < 60'000; ++i) big += " /k" + std::to_string(i) + " 1";
    big += " >> endobj\n";
    std::string list, objects;
    for (int i = 0; i < 20; ++i) {
        const int num = 30 + i;
        list += std::to_string(num) + " 0 R ";
        objects += std::to_string(num) +
                   " 0 obj << /Type /Annot /Subtype /Square /Page 0 /Rect [0 0 5 5] /Data 20 0 R "
                   ">> endobj\n";
    }
    auto doc = two_pages();
    RecordingForms forms;
    const auto r =
        quorvant_xfdf::import(doc, bytes_of(fdf_file("/Annots [" + list + "]", big + objects)), forms);
    EXPECT_EQ(message(r), "the file can't be read: " + quorvant_xfdf::fdf::budget_message());
}

TEST(AnnotNames, TextOfReadsStringsAndNames) {
    auto doc = xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
3 0 obj (held) endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    struct Case {
        Object nm;
        std::optional<std::string> text;
    };
    // The UTF-16 string is built with its length of 6 because it contains zero bytes, and it comes
    // back as UTF-8. A name keeps "#" in its escaped form "#23". A reference is followed to the
    // string it names, while a number or a reference to no object gives no text.
    const std::vector<Case> cases = {
        {Object::string("plain"), "plain"},
        {Object(quorvant_cos::PdfString{std::string("\xFE\xFF\x00\xE9\x00x", 6), false}), "\xC3\xA9x"},
        {Object::name("a#b"), "a#23b"},
        {Object(ObjRef{3, 0}), "held"},
        {Object::integer(7), std::nullopt},
        {Object(ObjRef{99, 0}), std::nullopt},
    };
    for (const Case& c : cases) {
        Dict d;
        d.set("NM", c.nm);
        EXPECT_EQ(quorvant_xfdf::common::text_of(doc, d), c.text);
    }
    EXPECT_EQ(quorvant_xfdf::common::text_of(doc, Dict{}), std::nullopt);
}

TEST(AnnotNames, FindByNameTakesTheFirstListedInPageOrder) {
    auto doc = xfdf_test::open_bytes(quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots [<< /NM (a) >> 9 0 R 5 0 R 6 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Annots 10 0 R >> endobj
5 0 obj << /NM (a) >> endobj
6 0 obj << /NM (b) >> endobj
7 0 obj << /NM (b) >> endobj
8 0 obj << /NM (unlisted) >> endobj
9 0 obj 12 endobj
10 0 obj [7 0 R 11 0 R] endobj
11 0 obj << /NM /c >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)"));
    using quorvant_xfdf::xfdf::find_by_name;
    // Page 1 lists a direct dictionary with the same name first, then a reference to a number, and
    // both are passed over. The parentheses around ObjRef{5, 0} keep the macro from splitting its
    // argument at the comma.
    EXPECT_EQ(find_by_name(doc, "a"), (ObjRef{5, 0})) << "a direct annotation is no reference";
    // Object 7 on page 2 has this name too, but page 1 comes first.
    EXPECT_EQ(find_by_name(doc, "b"), (ObjRef{6, 0}));
    // Found through an /Annots array held in its own object, and by a /NM written as a name
    // instead of a string.
    EXPECT_EQ(find_by_name(doc, "c"), (ObjRef{11, 0}));
    // Object 8 has the name but is in no page's /Annots, so the search must go through the pages
    // and not through all objects.
    EXPECT_EQ(find_by_name(doc, "unlisted"), std::nullopt);
    EXPECT_EQ(find_by_name(doc, "B"), std::nullopt);
}

}  // namespace

}  // namespace import_test_file
