// Form data and comments imported through the session with the real form, annotation and
// form-data libraries, saved and read back by peer tools: exports of one document fill or
// annotate another, a file of which nothing applies changes nothing, and undo takes an import
// back in one step.

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/save.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/view_settings.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfa/service.hpp"

namespace form_data_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using json = nlohmann::json;
using quorvant_xfdf::Format;

doc_state::Bytes bytes_of(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

std::string corpus(const std::string& rel) { return (tk::corpus_dir() / rel).string(); }

std::string text_of(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// One missing tool is enough for false. Tests then skip, but they fail where the CI variable is
// set, so a build machine can't lose these checks unnoticed.
bool have(std::initializer_list<const char*> tools) {
    for (const char* t : tools)
        if (!tk::tool_exists(t)) return false;
    return true;
}

// One session with one document open in it. When the open fails, the constructor records the
// failure and leaves id at its default value; the test goes on.
struct Opened {
    Session session;
    doc_state::DocId id{};

    explicit Opened(const std::string& path) {
        auto opened = session.open("in.pdf", {}, bytes_of(tk::read_file(path)), std::nullopt);
        // gtest evaluates the streamed message just when the check fails, so error() isn't called
        // on a result that holds a value. The other checks of this shape rely on the same.
        EXPECT_TRUE(opened) << opened.error().message();
        if (opened) id = *opened;
    }

    std::string saved() {
        auto bytes = session.save_bytes(id);
        EXPECT_TRUE(bytes) << bytes.error().message();
        return bytes ? std::string((*bytes)->begin(), (*bytes)->end()) : std::string();
    }

    std::string save(const tk::TempDir& dir, const std::string& name) {
        const auto path = dir.file(name);
        tk::write_file(path, saved());
        return path;
    }

    // The flags choose comments first, then field values. In front of :: the compiler looks up
    // namespaces and types alone, so session::export_data isn't taken for the member session.
    std::string exported(Format format, bool comments, bool fields) {
        auto bytes = session::export_data(session, id, format, comments, fields);
        EXPECT_TRUE(bytes) << bytes.error().message();
        return bytes ? text_of(*bytes) : std::string();
    }

    quorvant_core::Result<void, EditError> import(const std::string& name, const std::string& data) {
        return session.apply(id, edit::ImportFormData{name, bytes_of(data)});
    }
};

// (name, values) of every field as `pdftk FILE dump_data_fields_utf8` lists them.
std::vector<std::pair<std::string, std::vector<std::string>>> pdftk_values(const std::string& path) {
    const auto r = tk::run_tool({"pdftk", path, "dump_data_fields_utf8"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        // A line of three dashes opens a record, and the lines after it belong to out.back(). The
        // !out.empty() checks below keep anything printed ahead of the first record from touching
        // an empty vector.
        if (line == "---") {
            out.emplace_back();
        } else if (!out.empty() && line.rfind("FieldName: ", 0) == 0) {
            out.back().first = line.substr(11);
        } else if (!out.empty() && line.rfind("FieldValue: ", 0) == 0) {
            // 12 is the length of "FieldValue: ", as 11 above is that of "FieldName: ". A field
            // may have several such lines, so values are appended.
            std::string v = line.substr(12);
            // A value stored as UTF-8 after a byte-order mark is printed undecoded.
            const std::string mark = "\xC3\xAF\xC2\xBB\xC2\xBF";
            // The mark is EF BB BF with each byte encoded again as a character of its own: EF
            // became C3 AF, BB became C2 BB, BF became C2 BF. The rest of the value stays
            // undecoded on both sides of a comparison.
            if (v.rfind(mark, 0) == 0) v.erase(0, mark.size());
            out.back().second.push_back(v);
        }
    }
    return out;
}

// A saved file with the time of its save taken out of /ModDate.
std::string without_mod_date(std::string bytes) {
    // Two saves of one state may fall in different seconds, so their bytes are compared without
    // the time. The key itself stays: "/ModDate (D:123)" becomes "/ModDate (D:)".
    const std::string key = "/ModDate (D:";
    for (auto at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        const auto end = bytes.find(')', at);
        if (end == std::string::npos) break;
        bytes.erase(at + key.size(), end - at - key.size());
    }
    return bytes;
}

// The values leave the filled form twice, by the session's XFDF export and by pdftk's FDF. pdftk
// also reads the results, so a tool outside the engine judges them.
TEST(FormDataImport, ExportsOfAFilledFormFillItsClearedCopy) {
    QV_REQUIRE_CORPUS();
    if (!have({"pdftk", "qpdf"})) {
        if (std::getenv("CI")) FAIL() << "pdftk or qpdf is missing";
        GTEST_SKIP() << "pdftk or qpdf is missing";
    }
    tk::TempDir dir;
    const std::string form = corpus("qpdf/need-appearances-utf8.pdf");
    const auto original = pdftk_values(form);
    ASSERT_FALSE(original.empty());

    Opened source(form);
    const std::string xfdf = source.exported(Format::Xfdf, true, true);
    const auto generated =
        tk::run_tool({"pdftk", form, "generate_fdf", "output", dir.file("peer.fdf")});
    ASSERT_EQ(generated.exit_code, 0) << generated.err;
    const std::string fdf = tk::read_file(dir.file("peer.fdf"));

    for (const auto& [name, data] : {std::pair{"values.xfdf", xfdf}, std::pair{"peer.fdf", fdf}}) {
        SCOPED_TRACE(name);
        Opened copy(form);
        ASSERT_TRUE(copy.session.apply(copy.id, edit::ClearForm{std::nullopt}));
        const std::string cleared = copy.saved();
        const auto cleared_values = pdftk_values(copy.save(dir, "cleared.pdf"));
        // Without this the final comparison could pass with an import that did nothing, because
        // the copy would still hold the original values.
        ASSERT_NE(cleared_values, original) << "clearing changes some value";

        const auto imported = copy.import(name, data);
        ASSERT_TRUE(imported) << imported.error().message();
        const auto out = copy.save(dir, "imported.pdf");
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
        EXPECT_EQ(pdftk_values(out), original);

        // Undo takes the whole import back in one step.
        const auto undone = copy.session.undo(copy.id);
        ASSERT_TRUE(undone) << undone.error().message();
        // The label shows that the step undone was the import and not the clearing before it; the
        // comparison below then shows that this single step took back the whole import.
        EXPECT_EQ(undone->text, std::string("Import ") + name);
        EXPECT_EQ(without_mod_date(copy.saved()), without_mod_date(cleared));
    }
}

TEST(FormDataImport, AFileOfWhichNothingAppliesChangesNothing) {
    QV_REQUIRE_CORPUS();
    // The depth is the two opening elements plus 200,000 more, which gives the 200002 in the
    // expected message. None is closed; the depth limit is what the reader is expected to report.
    std::string nested = "<xfdf><fields>";
    for (int i = 0; i < 200'000; ++i) nested += "<fld>";
    // Builds an FDF file whose object 1 lists the annotations 3 to 22, all 20 pointing through
    // /Data at object 2, a dictionary of 60,000 entries. The dictionary is stored once, but
    // expanding it for each annotation gives 20 × 60,000 = 1,200,000 values, past the limit of
    // 1,000,000.
    std::string shared = "%FDF-1.2\n1 0 obj << /FDF << /Annots [";
    for (int i = 0; i < 20; ++i) shared += std::to_string(3 + i) + " 0 R ";
    shared += "] >> >> endobj\n2 0 obj <<";
    for (int i = 0; i < 60'000; ++i) shared += " /k" + std::to_string(i) + " 1";
    shared += " >> endobj\n";
    for (int i = 0; i < 20; ++i)
        shared += std::to_string(3 + i) +
                  " 0 obj << /Type /Annot /Subtype /Square /Page 0 /Rect [0 0 9 9] /Data 2 0 R >> endobj\n";
    shared = tk::build_pdf(shared + "{{xref}}trailer << /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");

    const struct {
        const char* label;
        std::string data;
        std::string error;
    } cases[] = {
        {"names no field of the document",
         "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><fields><field name=\"nowhere\"><value>x</value>"
         "</field></fields></xfdf>",
         "nothing in the file matches this document"},
        {"a CSV naming no field", "nowhere,other\n1,2\n", "nothing in the file matches this document"},
        {"200,000 nested elements", nested,
         "the file can't be read: the file nests XML elements 200002 deep, past the 1024 the "
         "reader accepts"},
        {"comments sharing one huge dictionary", shared,
         "the file can't be read: the file expands to more than 1000000 values or 64 MiB of text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Opened doc(corpus("qpdf/need-appearances-utf8.pdf"));
        // Clearing first puts a known step on the undo stack. After the failed import undo must
        // name that step; an import that left one of its own would show up here instead.
        ASSERT_TRUE(doc.session.apply(doc.id, edit::ClearForm{std::nullopt}));
        const std::string before = doc.saved();
        const auto r = doc.import("data", c.data);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), c.error);
        EXPECT_EQ(without_mod_date(doc.saved()), without_mod_date(before));
        const auto undone = doc.session.undo(doc.id);
        ASSERT_TRUE(undone);
        EXPECT_EQ(undone->text, "Clear form") << "the failed import left no undo step";
    }
}

// The objects of a saved file as `qpdf --json` gives them, by "N G R".
struct Objects {
    json pages;
    json objects;

    explicit Objects(const std::string& path) {
        const auto r = tk::run_tool({"qpdf", "--json", "--json-key=pages", "--json-key=qpdf", path});
        // qpdf exits with 3 when it has only warnings and still prints its JSON, so just 2, for
        // errors, is refused.
        EXPECT_NE(r.exit_code, 2) << r.err;
        const json j = json::parse(r.out);
        pages = j["pages"];
        objects = j["qpdf"][1];
    }

    // Gives null for a reference that isn't in the file and for a stream, which qpdf stores under
    // "stream" instead of "value". On null contains() is false and a loop runs zero times. The
    // result may point into this object, so it must not outlive it.
    const json& object(const std::string& ref) const {
        static const json none;
        const auto at = objects.find("obj:" + ref);
        if (at == objects.end()) return none;
        const auto v = at->find("value");
        return v == at->end() ? none : *v;
    }

    // The /Annots references of page p, in order.
    std::vector<std::string> annots(std::size_t p) const {
        std::vector<std::string> out;
        const json& page = object(pages[p]["object"].get<std::string>());
        if (!page.contains("/Annots")) return out;
        json list = page["/Annots"];
        // /Annots may be an array or a reference to one; qpdf writes a reference as a string.
        if (list.is_string()) list = object(list.get<std::string>());
        for (const auto& a : list) out.push_back(a.get<std::string>());
        return out;
    }
};

// Empty for a missing key, a value that isn't a string and the null of a failed lookup, so lookups
// can be chained without checks. Text keeps qpdf's "u:" prefix on both sides of a comparison.
std::string str(const json& v, const char* key) {
    return v.contains(key) && v[key].is_string() ? v[key].get<std::string>() : std::string();
}

// The subtypes followed here. Links, form widgets and pop-ups aren't in the set, so comment_map
// passes over them; pop-ups are reached through their comment in expect_popups_follow.
const std::set<std::string> kCarried = {
    "/Text", "/FreeText", "/Line", "/Square", "/Circle", "/Polygon", "/PolyLine", "/Highlight",
    "/Underline", "/Squiggly", "/StrikeOut", "/Stamp", "/Caret", "/Ink", "/FileAttachment",
    "/Sound", "/Redact"};

// Per page, the names of the carried comments, and for each named reply the name of its target.
struct CommentMap {
    // Indexed by page. A multiset, so that two comments of one name on a page count as two and a
    // duplicate made by an import shows.
    std::vector<std::multiset<std::string>> names;
    std::map<std::string, std::string> replies;
    std::size_t named = 0;
};

CommentMap comment_map(const Objects& o) {
    CommentMap m;
    // Sized ahead so that pages without comments keep an empty entry. Comparing the names of two
    // maps therefore compares the page counts as well.
    m.names.resize(o.pages.size());
    for (std::size_t p = 0; p < o.pages.size(); ++p) {
        for (const auto& ref : o.annots(p)) {
            const json& a = o.object(ref);
            if (!kCarried.contains(str(a, "/Subtype"))) continue;
            const std::string nm = str(a, "/NM");
            if (nm.empty()) continue;
            m.names[p].insert(nm);
            ++m.named;
            if (a.contains("/IRT")) m.replies[nm] = str(o.object(str(a, "/IRT")), "/NM");
        }
    }
    return m;
}

// Every pop-up of a carried comment points back at it and stands right after it in /Annots.
void expect_popups_follow(const Objects& o) {
    for (std::size_t p = 0; p < o.pages.size(); ++p) {
        const auto list = o.annots(p);
        for (std::size_t i = 0; i < list.size(); ++i) {
            const json& a = o.object(list[i]);
            if (!kCarried.contains(str(a, "/Subtype")) || !a.contains("/Popup")) continue;
            const std::string popup = str(a, "/Popup");
            EXPECT_EQ(str(o.object(popup), "/Parent"), list[i]);
            // Guards list[i + 1] on the next line. A failed ASSERT returns from this function
            // alone; the calling test is marked failed and goes on.
            ASSERT_LT(i + 1, list.size());
            EXPECT_EQ(list[i + 1], popup) << "page " << p;
        }
    }
}

TEST(FormDataComments, RepliesOfOneDocumentLandOnAnother) {
    QV_REQUIRE_CORPUS();
    if (!have({"qpdf"})) {
        if (std::getenv("CI")) FAIL() << "qpdf is missing";
        GTEST_SKIP() << "qpdf is missing";
    }
    tk::TempDir dir;
    Opened source(corpus("pdfjs/comments.pdf"));
    // Replies on the first two highlights of the first page.
    for (std::uint64_t index : {0u, 1u}) {
        const auto replied = source.session.apply(
            source.id, edit::Reply{"answer " + std::to_string(index), "tester", {0, index}});
        ASSERT_TRUE(replied) << replied.error().message();
    }
    const auto expected = comment_map(Objects(source.save(dir, "source.pdf")));
    ASSERT_EQ(expected.replies.size(), 2u) << "both replies carry a name";

    const std::string xfdf = source.exported(Format::Xfdf, true, false);
    const std::string fdf = source.exported(Format::Fdf, true, false);
    for (const auto& [name, data] : {std::pair{"c.xfdf", xfdf}, std::pair{"c.fdf", fdf}}) {
        SCOPED_TRACE(name);
        Opened target(corpus("pdfjs/tracemonkey.pdf"));
        const auto imported = target.import(name, data);
        ASSERT_TRUE(imported) << imported.error().message();
        const auto out = target.save(dir, "imported.pdf");
        EXPECT_EQ(tk::run_tool({"qpdf", "--check", out}).exit_code, 0);
        const Objects result(out);
        const auto got = comment_map(result);
        EXPECT_EQ(got.names, expected.names);
        EXPECT_EQ(got.replies, expected.replies);
        expect_popups_follow(result);

        // Importing the same file again replaces each named comment where it stands.
        const auto again = target.import(name, data);
        ASSERT_TRUE(again) << again.error().message();
        const Objects twice(target.save(dir, "twice.pdf"));
        const auto second = comment_map(twice);
        // Comments are matched by name. Had the second import added copies instead, this count
        // would grow, while the replies map, keyed by name, wouldn't show it.
        EXPECT_EQ(second.named, got.named);
        EXPECT_EQ(second.replies, expected.replies);
        expect_popups_follow(twice);
    }
}

// The rows of a CSV file as Python's csv module reads them.
json python_rows(const std::string& path) {
    const auto r = tk::run_tool(
        {"python3", "-c",
         "import csv, json, sys\n"
         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
         "    print(json.dumps(list(csv.reader(f))))\n",
         path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return json::parse(r.out, nullptr, false);
}

// Rows of the merged table follow the order of the files given; columns are the union of the field
// names in order of first appearance.
TEST(FormDataMerge, AFormItsPeersFdfAndOurXfdfMakeOneTable) {
    QV_REQUIRE_CORPUS();
    if (!have({"pdftk", "python3"})) {
        if (std::getenv("CI")) FAIL() << "pdftk or python3 is missing";
        GTEST_SKIP() << "pdftk or python3 is missing";
    }
    tk::TempDir dir;
    const std::string form = corpus("qpdf/need-appearances-utf8.pdf");
    // The two-page form filled by the peer with a formula and a negative number.
    tk::write_file(dir.file("fill.xfdf"),
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\">"
                   "<fields><field name=\"Text1\"><value>=SUM(A1)</value></field><field "
                   "name=\"Text2\"><value>-12.5</value></field></fields></xfdf>\n");
    ASSERT_EQ(tk::run_tool({"pdftk", corpus("pdfjs/form_two_pages.pdf"), "fill_form",
                            dir.file("fill.xfdf"), "output", dir.file("two.pdf")})
                  .exit_code,
              0);
    ASSERT_EQ(tk::run_tool({"pdftk", dir.file("two.pdf"), "generate_fdf", "output",
                            dir.file("two.fdf")})
                  .exit_code,
              0);
    Opened first(form);
    const std::string xfdf = first.exported(Format::Xfdf, false, true);

    // Borrowed from the session inside first, which has to stay alive through both merges below.
    auto& data = *first.session.services().xfdf;
    const auto merged = doc_state::merge_data_files(
        data, {{"need-appearances-utf8.pdf", bytes_of(tk::read_file(form))},
               {"two.fdf", bytes_of(tk::read_file(dir.file("two.fdf")))},
               {"form.xfdf", bytes_of(xfdf)}});
    ASSERT_TRUE(merged) << merged.error();
    tk::write_file(dir.file("report.csv"), *merged);
    const json rows = python_rows(dir.file("report.csv"));
    const std::vector<std::string> first_row = {"abcde", "2", "Off", "Yes", "Off", "2",
                                                "salad \xC3\xB7\xCF\x80\xCA\xAC", "six",
                                                "elephant", "pi", "delta"};
    // The peer's FDF lists its fields last first, push buttons with empty values included.
    std::vector<std::string> with_blanks = first_row;
    // The 11 fields of the first form plus 6 that only the FDF brings make 17 columns, so this
    // file's row ends in 6 blanks and the FDF's row begins with 11.
    with_blanks.insert(with_blanks.end(), 6, "");
    std::vector<std::string> second(11, "");
    // The value beginning with = comes out with an apostrophe in front, so that a spreadsheet
    // takes it as text. -12.5 also begins with a sign that could start a formula, but as a plain
    // number it stays unchanged.
    second.insert(second.end(), {"", "", "", "-12.5", "'=SUM(A1)", ""});
    // Every row has 17 items, so the JSON library reads the braces as arrays; a list of two-item
    // lists led by strings would become an object. The last row equals the first because the XFDF
    // came from the same form.
    const json expected = {
        {"text", "r1", "checkbox1", "checkbox2", "checkbox3", "r2", "text2", "list1", "drop1",
         "combolist1", "combodrop1", "Button1", "Text4", "Text3", "Text2", "Text1", "Button2"},
        with_blanks, second, with_blanks};
    EXPECT_EQ(rows, expected) << *merged;

    // A CSV among the picks ends the merge with its name.
    const auto refused = doc_state::merge_data_files(
        data, {{"a.pdf", bytes_of(tk::read_file(form))}, {"values.csv", bytes_of("text\nx\n")},
               {"form.xfdf", bytes_of(xfdf)}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "values.csv: this file isn't XFDF, FDF, XML or text form data");
}

TEST(FormDataImport, AnXfaFormTakesItsXfdfAsBefore) {
    QV_REQUIRE_CORPUS();
    const auto path = corpus("pdfjs/annotation-text-widget.pdf");
    // The engine's XFA branches see the form as XFA: its packets read.
    const auto text = tk::read_file(path);
    auto pdf = quorvant_cos::document::Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end()), {},
        quorvant_cos::document::Document::kMaxDecodeLimit);
    ASSERT_TRUE(pdf);
    auto packets = Services::defaults().xfa->read_packets(*pdf);
    ASSERT_TRUE(packets);
    ASSERT_TRUE(packets->has_value());
    EXPECT_FALSE((*packets)->text.empty());

    // An XFDF file is no XFA data file: it fills the AcroForm fields as in any form.
    Opened source(path);
    const std::string xfdf = source.exported(Format::Xfdf, false, true);
    ASSERT_NE(xfdf.find("<field"), std::string::npos);
    const auto value_at = xfdf.find("<value>");
    ASSERT_NE(value_at, std::string::npos);
    std::string changed = xfdf;
    // 7 is the length of "<value>", so a first value abc becomes QV-abc.
    changed.insert(value_at + 7, "QV-");
    Opened target(path);
    ASSERT_TRUE(target.import("data.xfdf", changed));
    // Comparing whole exports shows both that the changed value arrived and that the other fields
    // came through as they were.
    EXPECT_EQ(target.exported(Format::Xfdf, false, true), changed);
}

}  // namespace

}  // namespace form_data_test
