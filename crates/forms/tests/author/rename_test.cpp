// Renaming fields in place and into other parts of the field tree, and calculation scripts
// following the new name.

#include "quorvant_forms/author/edit.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"

#include "form_fixture.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rename_test {

namespace {

namespace edit = quorvant_forms::author::edit;
namespace read = quorvant_forms::read;
using form_fixture::doc_of;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_forms::Field;
using Doc = quorvant_cos::document::Document;

// Returns a copy, so the result doesn't depend on the object handle that is local here. A stream
// yields its dictionary, and any other kind of object an empty Dict, so a later get finds nothing
// and the comparison fails instead of the test crashing.
Dict dict_at(const Doc& doc, std::uint32_t num) {
    const auto o = doc.get(num);
    if (const auto* d = o->as_dict()) return *d;
    if (const auto* s = o->as_stream()) return s->dict;
    return {};
}

std::string text(const Object* o) {
    return o != nullptr && o->as_string() != nullptr ? o->as_string()->to_text() : "<none>";
}

// The names come in the reader's order, so comparing the whole vector checks where a field ended
// up as well as what it is called.
std::vector<std::string> names(const Doc& doc) { return form_fixture::names(read::fields_with_adopted(doc).fields); }

std::string listed(const Doc& doc, std::uint32_t holder, std::string_view key) {
    const Dict d = dict_at(doc, holder);
    const Object* entry = d.get(key);
    if (entry == nullptr) return "<none>";
    std::string out;
    // Resolving first lets an array written in place and one held in its own object read the same.
    const auto held = doc.resolve(*entry);
    if (const auto* a = held->as_array())
        for (const auto& e : *a) out += (e.as_ref() ? std::to_string(e.as_ref()->num) : "-") + " ";
    return out;
}

// a (10) holds the field b (11) and the node h (12) with nothing below it; price (14) is read
// by the calculation of total (15) and, through the widget's AA and a script stream, of s2 (16
// with its widget 17).
std::string tree(const std::string& more_fields = "", const std::string& more = "") {
    // more_fields is spliced into /Fields straight after 16 0 R, so it has to start with a space,
    // as in " 30 0 R"; more adds whole objects at the end. The listed names leave out node h and
    // its kid g, whose type is /Unknown, yet a.h still counts as taken when a field is renamed.
    // The /DA on a differs from the one on the form, which lets a test tell which of the two a
    // field ends up with.
    return "1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
           "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [11 0 R 13 0 R 14 0 R 15 0 R 17 0 R] >> endobj\n"
           "9 0 obj << /Fields [10 0 R 13 0 R 14 0 R 15 0 R 16 0 R" + more_fields + "] /DA (/Helv 0 Tf 0 g) >> endobj\n"
           "10 0 obj << /T (a) /FT /Tx /DA (/Cour 10 Tf 0 g) /Kids [11 0 R 12 0 R] >> endobj\n"
           "11 0 obj << /T (b) /Parent 10 0 R /Type /Annot /Subtype /Widget /Rect [0 0 100 20] /P 3 0 R >> endobj\n"
           "12 0 obj << /T (h) /Parent 10 0 R /Kids [18 0 R] >> endobj\n"
           "18 0 obj << /T (g) /Parent 12 0 R /FT /Unknown >> endobj\n"
           "13 0 obj << /T (top) /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 30 100 50] /P 3 0 R >> endobj\n"
           "14 0 obj << /T (price) /FT /Tx /V (5) /Type /Annot /Subtype /Widget /Rect [0 60 100 80] /P 3 0 R >> endobj\n"
           "15 0 obj << /T (total) /FT /Tx /AA << /C 20 0 R >> /Type /Annot /Subtype /Widget /Rect [0 90 100 110] /P 3 0 R >> endobj\n"
           "16 0 obj << /T (s2) /FT /Tx /Kids [17 0 R] >> endobj\n"
           "17 0 obj << /Parent 16 0 R /Type /Annot /Subtype /Widget /Rect [0 120 100 140] /P 3 0 R /AA << /C << /S /JavaScript /JS 21 0 R >> >> >> endobj\n"
           "20 0 obj << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array\\(\"price\", \"a.b\"\\)\\);) >> endobj\n"
           "21 0 obj << /Length 45 >> stream\nAFSimple_Calculate(\"SUM\", new Array(\"price\"));\nendstream endobj\n" + more;
}

// Turns each outcome into one string: the full new name on success, "refused: " and the message on
// an error, or "no field" when the old name isn't found. f points into fields, so that vector has
// to stay alive through the call. The list is read again for each rename because an earlier one
// may have changed the names.
std::string rename(Doc& doc, const std::string& from, const std::string& to) {
    const auto fields = read::fields_with_adopted(doc).fields;
    const auto* f = form_fixture::named(fields, from);
    if (f == nullptr) return "no field " + from;
    const auto r = edit::rename_field(doc, *f, fields, to);
    return r ? *r : "refused: " + r.error().message();
}

TEST(RenameField, InPlaceOrMovedByTheDottedName) {
    {
        // Pins the starting order, so each list in the rows below can be read as a change from a
        // known state.
        Doc doc = doc_of(tree());
        ASSERT_EQ(names(doc), (std::vector<std::string>{"a.b", "top", "price", "total", "s2"}));
    }
    // An empty names vector marks a refused rename, for which only the message is compared.
    struct Row {
        std::string from, to, result;
        std::vector<std::string> names;
    };
    // Blanks around the new name are trimmed. A name without a period stays under the field's
    // present parent: a.b renamed to "top" becomes a.top and so doesn't clash with the top-level
    // top. A name with a period is a full path from the root: "x.c" takes the field out of a and
    // creates x at the end of /Fields, which is why x.c is listed last. "h" is refused because
    // node 12 already holds a.h, although the reader lists no such field.
    const std::vector<Row> rows = {
        {"total", "  total \t", "total", {"a.b", "top", "price", "total", "s2"}},
        {"a.b", "c", "a.c", {"a.c", "top", "price", "total", "s2"}},
        {"a.b", " a.c ", "a.c", {"a.c", "top", "price", "total", "s2"}},
        {"a.b", "x.c", "x.c", {"top", "price", "total", "s2", "x.c"}},
        {"a.b", "a.", "refused: field names can't be empty", {}},
        {"a.b", "   ", "refused: field names can't be empty", {}},
        {"top", "a.top", "a.top", {"a.b", "a.top", "price", "total", "s2"}},
        {"top", "x.y.z", "x.y.z", {"a.b", "price", "total", "s2", "x.y.z"}},
        {"a.b", "top", "a.top", {"a.top", "top", "price", "total", "s2"}},
        {"a.b", "price", "a.price", {"a.price", "top", "price", "total", "s2"}},
        {"top", "price", "refused: a field named \"price\" already exists", {}},
        {"top", "a.b", "refused: a field named \"a.b\" already exists", {}},
        {"top", "a", "refused: \"a\" can't be used beside the field \"a.b\"", {}},
        {"a.b", "h", "refused: a field named \"a.h\" already exists", {}},
        {"a.b", "a..c", "refused: " + quorvant_forms::author::tree::name_parts("a..c").error().message(), {}},
    };
    // Each row gets a fresh document, since a successful rename would change the names that the
    // next row starts from.
    for (const auto& row : rows) {
        Doc doc = doc_of(tree());
        EXPECT_EQ(rename(doc, row.from, row.to), row.result) << row.from << " -> " << row.to;
        if (!row.names.empty()) {
            EXPECT_EQ(names(doc), row.names) << row.from << " -> " << row.to;
        }
    }
}

// b has no /FT or /DA of its own and takes both from a. Once it hangs under the new node x those
// entries are out of reach, so the move has to copy them into b first.
TEST(RenameField, MovedFieldKeepsWhatItInherited) {
    Doc doc = doc_of(tree());
    ASSERT_EQ(rename(doc, "a.b", "x.c"), "x.c");
    // The field is still object 11 after the move; only its entries and the lists that point to it
    // change.
    const Dict b = dict_at(doc, 11);
    EXPECT_EQ(b.name("FT"), std::optional<std::string_view>("Tx"));
    EXPECT_EQ(text(b.get("DA")), "/Cour 10 Tf 0 g");
    EXPECT_EQ(text(b.get("T")), "c");
    // The old parent loses the reference to 11 and keeps its other kid.
    EXPECT_EQ(listed(doc, 10, "Kids"), "12 ");
    const auto fields = read::fields_with_adopted(doc).fields;
    // The form's own /DA names /Helv, so reading /Cour through the field list shows that the
    // copied entry takes effect and not the form's default.
    EXPECT_EQ(form_fixture::named(fields, "x.c")->da, "/Cour 10 Tf 0 g");
}

// Follows /AA, /C and /JS of the holder, resolving each step because the fixture writes them both
// in place and as references. A string comes back as its text, a stream as "stream " and its
// stored byte count, so a script that was rewritten is easy to tell from one left in its stream.
// Only a missing /AA is handled: a holder that has /AA must also have /C and /JS, or a null
// pointer is dereferenced.
std::string calc_of(const Doc& doc, std::uint32_t holder) {
    const Dict d = dict_at(doc, holder);
    const Object* aa = d.get("AA");
    if (aa == nullptr) return "<none>";
    const auto held = doc.resolve(*aa);
    const Object* c = held->as_dict()->get("C");
    const auto action = doc.resolve(*c);
    const Object* js = action->as_dict()->get("JS");
    const auto body = doc.resolve(*js);
    if (const auto* s = body->as_string()) return s->to_text();
    if (const auto* s = body->as_stream()) return "stream " + std::to_string(s->data.size());
    return "?";
}

TEST(RenameField, CalculationsFollowTheOnlyFieldOfTheOldName) {
    Doc doc = doc_of(tree());
    ASSERT_EQ(rename(doc, "price", "cost"), "cost");
    // This action sits in object 20, which the field reaches by reference. Only the quoted name
    // that matches changes; "a.b" stays as it was.
    EXPECT_EQ(calc_of(doc, 15), "AFSimple_Calculate(\"SUM\", new Array(\"cost\", \"a.b\"));");
    // The script held in a stream is rewritten as a text string in the widget's action.
    EXPECT_EQ(calc_of(doc, 17), "AFSimple_Calculate(\"SUM\", new Array(\"cost\"));");
    // calc_of resolves references and so can't tell a string written in place from one in another
    // object. Reading the raw entries without resolving them can.
    const Dict widget = dict_at(doc, 17);
    EXPECT_NE(widget.get("AA")->as_dict()->get("C")->as_dict()->get("JS")->as_string(), nullptr);
    // A moved field is followed too.
    ASSERT_EQ(rename(doc, "a.b", "x.c"), "x.c");
    // The same document has now been through two renames, so both new names appear in the one
    // script.
    EXPECT_EQ(calc_of(doc, 15), "AFSimple_Calculate(\"SUM\", new Array(\"cost\", \"x.c\"));");
}

TEST(RenameField, SecondFieldOfTheOldNameKeepsTheScripts) {
    // A second top-level node also named price: the scripts go on naming the other one.
    Doc doc = doc_of(tree(" 30 0 R", "30 0 obj << /T (price) /FT /Tx /Type /Annot /Subtype /Widget /Rect [0 150 100 170] >> endobj\n"));
    // Both price fields are listed: index 2 is object 14 and index 5 is object 30.
    ASSERT_EQ(names(doc), (std::vector<std::string>{"a.b", "top", "price", "total", "s2", "price"}));
    const auto fields = read::fields_with_adopted(doc).fields;
    // Taken before the rename so that the stream can be compared with itself afterwards.
    const auto kept = calc_of(doc, 17);
    EXPECT_TRUE(kept.starts_with("stream ")) << kept;
    // The field is picked by index because the name price fits two entries. The rename itself
    // succeeds, as nothing else is called cost.
    const auto r = edit::rename_field(doc, fields[2], fields, "cost");
    ASSERT_TRUE(r) << r.error().message();
    // One field still answers to price, so changing the script would take that field out of the
    // sum.
    EXPECT_EQ(calc_of(doc, 15), "AFSimple_Calculate(\"SUM\", new Array(\"price\", \"a.b\"));");
    EXPECT_EQ(calc_of(doc, 17), kept);
}

TEST(RenameInCalculations, UnreadableScriptsAreLeftAlone) {
    // Not UTF-8, a damaged stream, a number: none is rewritten and none is an error.
    Doc doc = doc_of(tree(" 31 0 R 32 0 R",
                          "31 0 obj << /T (bad) /FT /Tx /AA << /C << /S /JavaScript /JS 33 0 R >> >> >> endobj\n"
                          "32 0 obj << /T (num) /FT /Tx /AA << /C << /S /JavaScript /JS 7 >> >> >> endobj\n"
                          "33 0 obj << /Length 12 /Filter /FlateDecode >> stream\nnot deflated\nendstream endobj\n"));
    const auto fields = read::fields_with_adopted(doc).fields;
    // The byte 0xFF can't occur in UTF-8, so this script is unreadable as text even though the
    // part before it names price.
    auto bytes = std::string("AFSimple_Calculate(\"SUM\", new Array(\"price\"));\xff");
    // Replaces the script stream of s2's widget; the widget goes on pointing to object 21.
    doc.set(21, 0, Object(quorvant_cos::Stream(Dict(), quorvant_cos::bytes::Bytes::from_vec(std::vector<std::uint8_t>(bytes.begin(), bytes.end())))));
    // Called directly and not through rename_field, so only scripts are touched and the field
    // itself keeps the name price. It has to report success in spite of the three scripts it can't
    // read.
    ASSERT_TRUE(edit::rename_in_calculations(doc, fields, "price", "cost"));
    // A readable script is still rewritten in the same pass, so the bad ones don't end the work
    // early.
    EXPECT_EQ(calc_of(doc, 15), "AFSimple_Calculate(\"SUM\", new Array(\"cost\", \"a.b\"));");
    // The full byte count, with the 0xFF included, shows that the stream was not replaced by a
    // string.
    EXPECT_EQ(calc_of(doc, 17), "stream " + std::to_string(bytes.size()));
    EXPECT_EQ(calc_of(doc, 31), "stream 12");
}

TEST(RenameInCalculations, ScriptOverTheBudgetIsLeftAlone) {
    // A few kilobytes of Flate data that would decode to more than the budget: the rename
    // neither takes that memory nor rewrites the script.
    Doc doc = doc_of(tree());
    std::string script = "AFSimple_Calculate(\"SUM\", new Array(\"price\"));";
    // The padding is only spaces, so the script still names price and would qualify for a rewrite;
    // its decoded length, 1024 bytes past the budget, is what rules it out.
    script.resize(edit::kScriptBudget + 1024, ' ');
    const auto packed = quorvant_cos::Stream::flate(
        Dict(), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(script.data()), script.size()));
    // calc_of reports the stored size of a stream and not the decoded one, so this is the number
    // to expect if the script is untouched.
    const auto packed_size = packed.data.size();
    EXPECT_LT(packed_size, 1u << 20);
    doc.set(21, 0, Object(packed));
    const auto fields = read::fields_with_adopted(doc).fields;
    ASSERT_TRUE(edit::rename_in_calculations(doc, fields, "price", "cost"));
    // The budget rules out the oversized script alone; the short one in object 20 is still
    // rewritten.
    EXPECT_EQ(calc_of(doc, 15), "AFSimple_Calculate(\"SUM\", new Array(\"cost\", \"a.b\"));");
    EXPECT_EQ(calc_of(doc, 17), "stream " + std::to_string(packed_size));
}

} // namespace

}  // namespace rename_test
