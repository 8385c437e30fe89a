// Exports of real forms beside an independent reader of their fields, and read back.

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "form_fields.hpp"
#include "quorvant_forms/library.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_xfdf/fdf.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfdf/table.hpp"
#include "quorvant_xfdf/xfdf.hpp"
#include "support.hpp"
#include "table_read.hpp"

namespace real_forms_test {

namespace {

using quorvant_xfdf::Format;
using quorvant_xfdf::Values;
using xfdf_test::Document;

// One record of pdftk's listing. A key that the listing leaves out keeps its default here.
struct PeerField {
    std::string type;
    std::string name;
    // The bits of /Ff, printed by pdftk as a decimal number.
    std::uint32_t flags = 0;
    // One entry for each FieldValue line, so a list with two selections has two. It is empty when
    // pdftk prints no such line, which the tests below take as a field without a value.
    std::vector<std::string> values;
};

// The fields as `pdftk FILE dump_data_fields_utf8` lists them.
std::vector<PeerField> peer_fields(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"pdftk", path, "dump_data_fields_utf8"});
    // An EXPECT, because the ASSERT macros return without a value and can't be used in a function
    // that returns one. Parsing goes on with whatever was printed.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<PeerField> out;
    std::istringstream in(r.out);
    std::string line;
    // Returns the rest of the current line when it starts with key. It captures line by reference,
    // so it sees what the loop read last.
    auto take = [&](std::string_view key) -> std::optional<std::string> {
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
        return std::nullopt;
    };
    // A line of three hyphens opens a record, and the lines after it fill the last record in out
    // until the next such line.
    while (std::getline(in, line)) {
        if (line == "---") {
            out.emplace_back();
        } else if (out.empty()) {
            // Before the first separator there is no record, and back() on an empty vector is
            // undefined.
            continue;
        } else if (auto v = take("FieldType: ")) {
            out.back().type = *v;
        } else if (auto n = take("FieldName: ")) {
            // The colon and space belong to the key, so a line that starts with FieldNameAlt isn't
            // taken for the name.
            out.back().name = *n;
        } else if (auto f = take("FieldFlags: ")) {
            out.back().flags = static_cast<std::uint32_t>(std::stoul(*f));
        } else if (auto val = take("FieldValue: ")) {
            // A value stored as UTF-8 after a byte-order mark is printed undecoded, the mark as
            // three Latin-1 characters.
            const std::string mark = "\xC3\xAF\xC2\xBB\xC2\xBF";
            // The mark EF BB BF, read as Latin-1 and written as UTF-8, becomes the six bytes C3 AF
            // C2 BB C2 BF. All six are dropped, which leaves the value as the other readers give
            // it.
            if (val->rfind(mark, 0) == 0) val->erase(0, mark.size());
            out.back().values.push_back(*val);
        }
    }
    return out;
}

// (name, value text) of every field a data export carries, by the peer's reading.
Values peer_rows(const std::vector<PeerField>& fields) {
    Values rows;
    for (const auto& f : fields) {
        const bool button = f.type == "Button";
        // Bit 16, counted from zero, marks a push button, which holds no value. It is tested for
        // buttons only, because the meaning of a flag bit depends on the field type. Signatures
        // are left out as well, since a data export carries neither.
        if ((button && (f.flags & (1u << 16))) || f.type == "Signature") continue;
        std::string value;
        // A table cell holds one text, so several values are joined: Red and Blue become "Red,
        // Blue". A field without values gives an empty text.
        for (std::size_t i = 0; i < f.values.size(); ++i) value += (i ? ", " : "") + f.values[i];
        // A check box or radio group without a value is off, and the exports write that out. Other
        // field types keep the empty text.
        if (f.values.empty() && button) value = "Off";
        rows.push_back({f.name, {value}});
    }
    return rows;
}

TEST(RealForms, ExportsHoldWhatAPeerReadsAndReadBack) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftk")) {
        // On a build server a missing tool is a failure, so the comparison can't drop out
        // unnoticed. Elsewhere the test is skipped. Both macros leave the test at once.
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    quorvant_testkit::TempDir dir;
    for (const char* rel : {"qpdf/need-appearances-utf8.pdf", "pdfjs/form_two_pages.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (quorvant_testkit::corpus_dir() / rel).string();
        const auto peer = peer_rows(peer_fields(path));
        // With no rows the loop over peer further down would check nothing, so an empty listing
        // ends the test here.
        ASSERT_FALSE(peer.empty());
        auto doc = xfdf_test::open_bytes(quorvant_testkit::read_file(path));

        for (const Format f : {Format::Csv, Format::Text, Format::Xml}) {
            SCOPED_TRACE(static_cast<int>(f));
            const std::string text = quorvant_xfdf::export_data(doc, f);
            // read_table gets the text alone, without the format, so it also has to recognise
            // which of the three it is.
            const auto back = quorvant_xfdf::table::read_table(text);
            ASSERT_TRUE(back.has_value()) << back.error().message();
            // Compares the whole list, so the order of the fields and repeated names count as well
            // as the values.
            EXPECT_EQ(*back, peer);
            if (f == Format::Xml) {
                const std::string file = dir.file("export.xml");
                quorvant_testkit::write_file(file, text);
                // Checks with a second parser that the XML is well formed; --noout keeps xmllint
                // from printing the document.
                const auto lint = quorvant_testkit::run_tool({"xmllint", "--noout", file});
                EXPECT_EQ(lint.exit_code, 0) << lint.err;
            }

            // Imported into the same form, every row reaches the form library once, in order.
            xfdf_test::RecordingForms forms;
            const auto report = quorvant_xfdf::import_table(doc, text, forms);
            ASSERT_TRUE(report.has_value());
            EXPECT_EQ(report->values, peer.size());
            // Has to stop the test on a mismatch, because the loop below indexes both lists by the
            // size of peer.
            ASSERT_EQ(forms.calls.size(), peer.size());
            for (std::size_t i = 0; i < peer.size(); ++i)
                EXPECT_EQ(forms.calls[i].name, peer[i].first);
        }
    }
}

TEST(RealForms, XfdfFieldsFillAPeersCopy) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdftk")) {
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    namespace tk = quorvant_testkit;
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "qpdf/need-appearances-utf8.pdf").string();
    // Read from the untouched file, this is the reference for both the reset copy and the filled
    // one.
    const auto original = peer_fields(path);
    auto doc = xfdf_test::open_bytes(tk::read_file(path));
    // Has to run before the loop below, which removes the values from this same document.
    const std::string xfdf = quorvant_xfdf::xfdf::export_xfdf(doc, false, true, "form.pdf");
    tk::write_file(dir.file("values.xfdf"), xfdf);

    // A copy with every value removed, which the peer fills from the export.
    for (const auto& f : quorvant_xfdf::fields::read(doc)) {
        // update_dict addresses an object by number and generation, so a field that has no
        // reference is passed over.
        if (!f.ref) continue;
        (void)doc.update_dict(f.ref->num, f.ref->generation,
                              [](quorvant_cos::Dict& d) { d.remove("V"); });
    }
    const auto bytes = quorvant_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes.has_value());
    tk::write_file(dir.file("reset.pdf"), std::string(bytes->begin(), bytes->end()));
    const auto reset = peer_fields(dir.file("reset.pdf"));
    ASSERT_EQ(reset.size(), original.size());
    std::size_t emptied = 0;
    // Proves that the reset took effect; otherwise the filled copy could match the original
    // without the export having done anything. Not all fields need to be empty, since only a
    // field's own /V is removed and an inherited value can remain.
    for (const auto& f : reset) emptied += f.values.empty() ? 1 : 0;
    EXPECT_GT(emptied, 0u);

    const auto fill = tk::run_tool({"pdftk", dir.file("reset.pdf"), "fill_form", dir.file("values.xfdf"),
                                    "output", dir.file("filled.pdf")});
    // On failure there may be no filled.pdf to read, so the test ends here and shows pdftk's error
    // output.
    ASSERT_EQ(fill.exit_code, 0) << fill.err;
    const auto filled = peer_fields(dir.file("filled.pdf"));
    ASSERT_EQ(filled.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(original[i].name);
        EXPECT_EQ(filled[i].name, original[i].name);
        // Compares the values as a list, unjoined, so a change in their number or order shows too.
        EXPECT_EQ(filled[i].values, original[i].values);
    }
}

// Writes a copy of the form with every field's own /V removed to `path`.
void write_reset(Document doc, const std::string& path) {
    // The document is a by-value parameter, so a caller can hand over a const document, a
    // temporary or one it moves from.
    for (const auto& f : quorvant_xfdf::fields::read(doc)) {
        if (!f.ref) continue;
        (void)doc.update_dict(f.ref->num, f.ref->generation,
                              [](quorvant_cos::Dict& d) { d.remove("V"); });
    }
    const auto bytes = quorvant_cos::writer::write_full(doc, {});
    // An ASSERT in a helper ends only the helper, and the calling test carries on. The caller then
    // notices the missing file when it runs pdftk on it.
    ASSERT_TRUE(bytes.has_value());
    quorvant_testkit::write_file(path, std::string(bytes->begin(), bytes->end()));
}

bool have_pdftk() { return quorvant_testkit::tool_exists("pdftk"); }

TEST(RealForms, FdfFieldsFillAPeersCopy) {
    QV_REQUIRE_CORPUS();
    if (!have_pdftk()) {
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    namespace tk = quorvant_testkit;
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "qpdf/need-appearances-utf8.pdf").string();
    const auto original = peer_fields(path);
    const auto doc = xfdf_test::open_bytes(tk::read_file(path));
    // Unlike the text exports, this one returns bytes in a result that can fail, so it is checked
    // before it is written to the file.
    const auto fdf = quorvant_xfdf::fdf::export_fdf(doc, false, true, "form.pdf");
    ASSERT_TRUE(fdf.has_value()) << fdf.error().message();
    tk::write_file(dir.file("values.fdf"), std::string(fdf->begin(), fdf->end()));

    // Our own reader gives back one pair per field, in the peer's order, with its values.
    {
        // An FDF file is built from the same kinds of objects as a PDF, so the document class
        // opens it from memory. The empty second argument leaves the open options at their
        // defaults.
        auto back = Document::open_as(
            std::make_shared<const std::vector<std::uint8_t>>(fdf->begin(), fdf->end()), {},
            Document::kMaxDecodeLimit);
        ASSERT_TRUE(back.has_value());
        const auto body = quorvant_xfdf::fdf::fdf_body(*back);
        ASSERT_TRUE(body.has_value());
        // The pointer is null both when /Fields is missing and when it isn't an array. The array
        // has to sit directly in the dictionary here, because no reference is resolved.
        const auto* list = body->get("Fields") ? body->get("Fields")->as_array() : nullptr;
        ASSERT_NE(list, nullptr);
        Values pairs;
        std::vector<quorvant_cos::ObjRef> ancestors;
        // The ancestor list and the budget are passed in by the caller and carry the state of one
        // walk, so a new walk needs fresh ones.
        quorvant_xfdf::fdf::ReadBudget budget;
        ASSERT_TRUE(quorvant_xfdf::fdf::walk_fdf(*back, *list, "", pairs, 0, ancestors, budget));
        // Compared with the raw listing and not with peer_rows, so no field type is filtered out
        // and several values stay separate.
        ASSERT_EQ(pairs.size(), original.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(original[i].name);
            EXPECT_EQ(pairs[i].first, original[i].name);
            EXPECT_EQ(pairs[i].second, original[i].values);
        }
    }

    // The export is already on disk at this point, so the file to be filled is the only one that
    // loses its values.
    write_reset(doc, dir.file("reset.pdf"));
    std::size_t emptied = 0;
    for (const auto& f : peer_fields(dir.file("reset.pdf"))) emptied += f.values.empty() ? 1 : 0;
    EXPECT_GT(emptied, 0u);

    const auto fill = tk::run_tool({"pdftk", dir.file("reset.pdf"), "fill_form",
                                    dir.file("values.fdf"), "output", dir.file("filled.pdf")});
    ASSERT_EQ(fill.exit_code, 0) << fill.err;
    const auto filled = peer_fields(dir.file("filled.pdf"));
    ASSERT_EQ(filled.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(original[i].name);
        EXPECT_EQ(filled[i].name, original[i].name);
        EXPECT_EQ(filled[i].values, original[i].values);
    }
}

// The on state of a check box: the first appearance name other than Off of the field or its
// first widget; "Yes" when it has none.
std::string on_state(const Document& doc, const quorvant_cos::Dict& field) {
    // Looks up /AP and then /N in one dictionary, following references on the way. A missing entry
    // at either step gives no state. For an /N with the keys Off and S the result is S.
    auto from = [&](const quorvant_cos::Dict& d) -> std::optional<std::string> {
        const auto ap = doc.dict(d.get("AP") ? *d.get("AP") : quorvant_cos::Object());
        const auto n = ap && ap->get("N") ? doc.dict(*ap->get("N")) : std::nullopt;
        if (!n) return std::nullopt;
        for (const auto& [key, value] : *n)
            if (key != "Off") return key;
        return std::nullopt;
    };
    // A field merged with its only widget carries /AP itself, so the field's own dictionary is
    // tried before its kids.
    if (auto own = from(field)) return *own;
    if (const auto* kids = field.get("Kids")) {
        const auto list = doc.resolve(*kids);
        // Only the first kid is looked at. A /Kids that isn't an array, or is empty, falls through
        // to the default name.
        if (const auto* items = list->as_array(); items && !items->empty()) {
            if (const auto kid = doc.dict((*items)[0]))
                if (auto state = from(*kid)) return *state;
        }
    }
    return "Yes";
}

// A form library stand-in that stores each set value in /V the way the PDF standard keeps it,
// so that a peer can read what the values set.
class ValueWriter : public ::testing::NiceMock<quorvant_forms::testing::FakeService> {
public:
    std::size_t sets = 0;
    // Installs a default action and not an expectation, so the number of calls is free. NiceMock
    // keeps the other calls from printing warnings. The action captures this and is valid as long
    // as the object lives.
    ValueWriter() {
        ON_CALL(*this, set_value_with)
            .WillByDefault([this](Document& doc, const std::string& name,
                                  const quorvant_forms::FieldValue& value,
                                  quorvant_forms::scripting::Scripts&) -> quorvant_forms::Result<void> {
                using V = quorvant_forms::FieldValue;
                using quorvant_cos::Object;
                using quorvant_cos::PdfString;
                ++sets;
                // The fields are read again on every call, so changes from earlier calls are seen.
                // The loop doesn't stop at a match: when several fields share the full name, all
                // of them get the value.
                for (const auto& f : quorvant_xfdf::fields::read(doc)) {
                    if (f.full_name != name || !f.ref) continue;
                    // The pointer field below points into what held refers to, so held has to stay
                    // in scope while v is worked out.
                    const auto held = doc.get(f.ref->num);
                    const auto* field = held->as_dict();
                    if (!field) continue;
                    Object v;
                    // The alternatives are tried one after another and the last branch takes what
                    // is left as a choice. With a further alternative in FieldValue, std::get
                    // would throw there.
                    if (const auto* check = std::get_if<V::Check>(&value)) {
                        // The PDF standard keeps the state of a button as a name, which selects
                        // the appearance of the same name. Text and choices are strings.
                        v = Object::name(check->on ? on_state(doc, *field) : "Off");
                    } else if (const auto* radio = std::get_if<V::Radio>(&value)) {
                        // A radio value without an export value means that no button is on.
                        v = Object::name(radio->export_value.value_or("Off"));
                    } else if (const auto* text = std::get_if<V::Text>(&value)) {
                        v = Object(PdfString::text(text->text));
                    } else if (const auto& choices = std::get<V::Choice>(value).items;
                               choices.size() == 1) {
                        // One selected item is stored as a plain string, as the standard does for
                        // a single selection.
                        v = Object(PdfString::text(choices[0]));
                    } else {
                        // Reached for two or more items and also for none, which leaves an empty
                        // array in /V.
                        quorvant_cos::Array items;
                        for (const auto& c : choices) items.emplace_back(PdfString::text(c));
                        v = Object(std::move(items));
                    }
                    (void)doc.update_dict(f.ref->num, f.ref->generation,
                                          [&](quorvant_cos::Dict& d) { d.set("V", v); });
                }
                // Success is returned even if no field had the name. Such a loss shows up later,
                // when the restored copy is compared with the original.
                return {};
            });
    }
};

TEST(RealForms, PeersFdfReadBackRestoresTheValues) {
    QV_REQUIRE_CORPUS();
    if (!have_pdftk()) {
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    namespace tk = quorvant_testkit;
    tk::TempDir dir;
    const std::string path = (tk::corpus_dir() / "qpdf/need-appearances-utf8.pdf").string();
    const auto original = peer_fields(path);
    // Here the roles are swapped: pdftk writes the FDF and the library reads it.
    const auto gen = tk::run_tool({"pdftk", path, "generate_fdf", "output", dir.file("peer.fdf")});
    ASSERT_EQ(gen.exit_code, 0) << gen.err;

    // The peer's FDF as the import reads it.
    const std::string fdf_text = tk::read_file(dir.file("peer.fdf"));
    auto fdf = Document::open_as(
        std::make_shared<const std::vector<std::uint8_t>>(fdf_text.begin(), fdf_text.end()), {},
        Document::kMaxDecodeLimit);
    ASSERT_TRUE(fdf.has_value()) << fdf.error().message();
    const auto body = quorvant_xfdf::fdf::fdf_body(*fdf);
    ASSERT_TRUE(body.has_value()) << body.error().message();
    ASSERT_NE(body->get("Fields"), nullptr);
    // Resolved first, because another writer may store /Fields as a reference to an array. The
    // object is kept in list, since the array pointer used below points into it.
    const auto list = fdf->resolve(*body->get("Fields"));
    ASSERT_NE(list->as_array(), nullptr);
    Values pairs;
    std::vector<quorvant_cos::ObjRef> ancestors;
    quorvant_xfdf::fdf::ReadBudget budget;
    ASSERT_TRUE(
        quorvant_xfdf::fdf::walk_fdf(*fdf, *list->as_array(), "", pairs, 0, ancestors, budget));
    EXPECT_EQ(pairs.size(), original.size());

    // Set on the reset copy and written out whole, they give the peer the original values.
    write_reset(xfdf_test::open_bytes(tk::read_file(path)), dir.file("reset.pdf"));
    // Opened again from the written file, so the values are set on what a reader finds on disk and
    // not on a document in memory.
    auto reset = xfdf_test::open_bytes(tk::read_file(dir.file("reset.pdf")));
    ValueWriter forms;
    quorvant_xfdf::Report report;
    // Turns each pair into a typed value for its field and hands it to ValueWriter, which writes
    // /V without the real form library. This tests the reading and matching of values on their
    // own.
    quorvant_xfdf::xfdf::apply_values(reset, pairs, report, forms);
    // Each pair has to be counted as set, so one whose name matches no field in the reset copy
    // makes the numbers differ.
    EXPECT_EQ(report.values, pairs.size());
    EXPECT_TRUE(report.refused.empty());
    const auto bytes = quorvant_cos::writer::write_full(reset, {});
    ASSERT_TRUE(bytes.has_value());
    tk::write_file(dir.file("restored.pdf"), std::string(bytes->begin(), bytes->end()));
    const auto restored = peer_fields(dir.file("restored.pdf"));
    ASSERT_EQ(restored.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(original[i].name);
        EXPECT_EQ(restored[i].name, original[i].name);
        EXPECT_EQ(restored[i].values, original[i].values);
    }
}

// The /V of every field as `qpdf --json` shows it, by full name.
std::map<std::string, nlohmann::json> qpdf_values(const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"qpdf", "--json", "--json-key=acroform", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::map<std::string, nlohmann::json> out;
    // Output of a failed run may not be JSON, and parse would throw on it. The empty map makes the
    // callers' comparisons fail or find nothing instead.
    if (r.exit_code != 0) return out;
    const auto json = nlohmann::json::parse(r.out);
    // The values are kept as JSON, with their type: qpdf shows a name with its slash, so /Off and
    // the string Off differ. emplace keeps the first entry when a full name is listed more than
    // once.
    for (const auto& f : json["acroform"]["fields"])
        out.emplace(f["fullname"].get<std::string>(), f["value"]);
    return out;
}

TEST(RealForms, ExportsImportedIntoAResetCopySetEveryValueBack) {
    QV_REQUIRE_CORPUS();
    if (!have_pdftk()) {
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    namespace tk = quorvant_testkit;
    tk::TempDir dir;
    // The real form library this time, so its own handling of values, choices and read-only fields
    // is part of the round trip.
    const auto forms = quorvant_forms::library_service();
    for (const char* rel : {"qpdf/need-appearances-utf8.pdf", "pdfjs/form_two_pages.pdf"}) {
        SCOPED_TRACE(rel);
        const std::string path = (tk::corpus_dir() / rel).string();
        const auto original = peer_fields(path);
        // A second view of the same file. pdftk prints a name and a string alike, and qpdf tells
        // them apart, so a value restored with the wrong object type is noticed.
        const auto original_v = qpdf_values(path);
        const auto doc = xfdf_test::open_bytes(tk::read_file(path));

        // The reset copy also makes the first text field read-only, which the import fills
        // all the same and leaves read-only.
        std::string locked;
        {
            // Changed apart from doc, which stays the source of the exports and has to keep its
            // values.
            auto copy = xfdf_test::open_bytes(tk::read_file(path));
            for (const auto& f : quorvant_xfdf::fields::read(copy)) {
                // Takes the first text field that is an object of its own, since only such a field
                // can be updated by number.
                if (f.kind != quorvant_xfdf::fields::Kind::Text || !f.ref) continue;
                locked = f.full_name;
                ASSERT_TRUE(copy.update_dict(f.ref->num, f.ref->generation, [](quorvant_cos::Dict& d) {
                    const auto* ff = d.get("Ff");
                    // Sets the lowest bit, read-only in the PDF standard, and keeps the others: 0
                    // becomes 1 and 4096 becomes 4097. A missing or non-integer /Ff counts as 0.
                    d.set("Ff", quorvant_cos::Object((ff ? ff->as_int().value_or(0) : 0) | 1));
                }));
                break;
            }
            write_reset(std::move(copy), dir.file("reset.pdf"));
        }
        // Without a locked field the read-only part of the test would pass without checking
        // anything.
        ASSERT_FALSE(locked.empty());
        std::size_t emptied = 0;
        for (const auto& f : peer_fields(dir.file("reset.pdf"))) emptied += f.values.empty() ? 1 : 0;
        EXPECT_GT(emptied, 0u);

        for (const Format format : {Format::Csv, Format::Text, Format::Xml}) {
            SCOPED_TRACE(static_cast<int>(format));
            const std::string text = quorvant_xfdf::export_data(doc, format);
            // Opened anew for each format; otherwise the values from the format before would still
            // be there and hide a failed import.
            auto reset = xfdf_test::open_bytes(tk::read_file(dir.file("reset.pdf")));
            const auto report = quorvant_xfdf::import_table(reset, text, *forms);
            ASSERT_TRUE(report.has_value()) << report.error().message();
            // The streamed message is evaluated only when the check fails, so front() isn't called
            // on an empty list.
            EXPECT_TRUE(report->refused.empty()) << report->refused.front();
            const auto bytes = quorvant_cos::writer::write_full(reset, {});
            ASSERT_TRUE(bytes.has_value());
            const std::string out = dir.file("restored.pdf");
            tk::write_file(out, std::string(bytes->begin(), bytes->end()));

            const auto restored = peer_fields(out);
            ASSERT_EQ(restored.size(), original.size());
            for (std::size_t i = 0; i < original.size(); ++i) {
                SCOPED_TRACE(original[i].name);
                EXPECT_EQ(restored[i].name, original[i].name);
                EXPECT_EQ(restored[i].values, original[i].values);
                // Only the locked field may differ from the original, and only in its lowest bit.
                // The import must neither clear that bit nor touch another flag.
                const std::uint32_t lock = original[i].name == locked ? 1u : 0u;
                EXPECT_EQ(restored[i].flags, original[i].flags | lock);
            }
            const auto restored_v = qpdf_values(out);
            for (const auto& [name, value] : original_v) {
                // A field without /V is exported as an empty text or as Off, so the import may
                // store something where there was nothing. Such fields are covered by the pdftk
                // comparison above and not here.
                if (value.is_null()) continue;
                SCOPED_TRACE(name);
                // at() throws for a missing name, so its presence is checked first.
                ASSERT_TRUE(restored_v.contains(name));
                EXPECT_EQ(restored_v.at(name), value);
            }
        }
    }
}

// Nested names a.b.c, a multiple-selection list, a radio group that is on, and a read-only
// text field, all with widgets on the page and the form's default font.
std::string hand_form() {
    // The flags are 2097152 for multiple selection, 32768 for a radio group and 1 for read-only.
    // Group size starts on S: its kid 9 has /AS /S, while kid 10, whose on state is L, is Off. The
    // page's /Annots lists just the widgets, so the naming nodes 4 and 5 and the group 8 are
    // missing from it. /DA names the font Helv, which is found through /DR.
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 7 0 R 8 0 R 11 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv 12 0 R >> >> >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [6 0 R 7 0 R 9 0 R 10 0 R 11 0 R] >> endobj
4 0 obj << /T (a) /Kids [5 0 R] >> endobj
5 0 obj << /T (b) /Parent 4 0 R /Kids [6 0 R] >> endobj
6 0 obj << /FT /Tx /T (c) /Parent 5 0 R /V (old) /Type /Annot /Subtype /Widget /P 3 0 R /Rect [10 10 110 30] >> endobj
7 0 obj << /FT /Ch /T (colours) /Ff 2097152 /Opt [(Red) (Green) (Blue)] /V (Green) /Type /Annot /Subtype /Widget /P 3 0 R /Rect [10 40 110 90] >> endobj
8 0 obj << /FT /Btn /T (size) /Ff 32768 /V /S /Kids [9 0 R 10 0 R] >> endobj
9 0 obj << /Parent 8 0 R /Type /Annot /Subtype /Widget /P 3 0 R /Rect [10 100 22 112] /AS /S /AP << /N << /S 13 0 R /Off 13 0 R >> >> >> endobj
10 0 obj << /Parent 8 0 R /Type /Annot /Subtype /Widget /P 3 0 R /Rect [30 100 42 112] /AS /Off /AP << /N << /L 13 0 R /Off 13 0 R >> >> >> endobj
11 0 obj << /FT /Tx /T (ro) /Ff 1 /Type /Annot /Subtype /Widget /P 3 0 R /Rect [10 120 110 140] >> endobj
12 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> endobj
13 0 obj << /Type /XObject /Subtype /Form /BBox [0 0 12 12] /Length 0 >> stream
endstream endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

TEST(RealForms, AHandWrittenXfdfTreeFillsASmallForm) {
    if (!have_pdftk()) {
        if (std::getenv("CI")) FAIL() << "pdftk is missing";
        GTEST_SKIP() << "pdftk is missing";
    }
    namespace tk = quorvant_testkit;
    tk::TempDir dir;
    // An XML declaration is allowed only at the very start of the text, so nothing may stand
    // between the opening parenthesis and it.
    const char* text = R"(<?xml version="1.0" encoding="UTF-8"?>
<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">
  <fields>
    <field name="a"><field name="b"><field name="c"><value>deep &amp; nested</value></field></field></field>
    <field name="colours"><value>Red, Blue</value></field>
    <field name="size"><value>Off</value></field>
    <field name="ro"><value>fixed</value></field>
  </fields>
</xfdf>
)";
    const auto tree = quorvant_platform::xml::parse(text, {});
    ASSERT_TRUE(tree.has_value());
    // Returns the child elements without the white space between them, so the first one is fields
    // although a line break comes before it.
    const auto kids = tree->elements(tree->root());
    ASSERT_EQ(tree->name(kids.at(0)), "fields");
    Values entries;
    // The nested elements a, b and c come out as one entry named a.b.c, as the final checks show.
    // The walk starts from an empty name at depth 0.
    ASSERT_TRUE(quorvant_xfdf::common::walk_xfdf(*tree, kids[0], "", entries, 0).has_value());

    auto doc = xfdf_test::open_bytes(hand_form());
    quorvant_xfdf::Report report;
    quorvant_xfdf::xfdf::apply_values(doc, entries, report, *quorvant_forms::library_service());
    // Four fields carry a value. The outer elements a and b only contribute to the name and aren't
    // counted.
    EXPECT_EQ(report.values, 4u);
    EXPECT_TRUE(report.refused.empty()) << report.refused.front();
    const auto bytes = quorvant_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes.has_value());
    tk::write_file(dir.file("filled.pdf"), std::string(bytes->begin(), bytes->end()));
    // Checks the structure of the written file. qpdf also gives a nonzero exit code for mere
    // warnings, so these fail the test too.
    const auto check = tk::run_tool({"qpdf", "--check", dir.file("filled.pdf")});
    EXPECT_EQ(check.exit_code, 0) << check.out;

    std::map<std::string, PeerField> got;
    // Indexed by name, so the checks don't depend on the field order. Looking up a name that is
    // missing creates an empty record, and its empty value list then fails the comparison.
    for (auto& f : peer_fields(dir.file("filled.pdf"))) got[f.name] = f;
    using L = std::vector<std::string>;
    EXPECT_EQ(got["a.b.c"].values, (L{"deep & nested"}));
    // The XFDF holds the single text "Red, Blue", which has to be split into two of the list's
    // options and replace the old selection, Green.
    EXPECT_EQ(got["colours"].values, (L{"Red", "Blue"}));
    // The group was set to S, so Off here shows that the import can switch a radio group off.
    EXPECT_EQ(got["size"].values, (L{"Off"}));
    EXPECT_EQ(got["ro"].values, (L{"fixed"}));
    // The field was filled although it is read-only, and its flag has to survive that.
    EXPECT_EQ(got["ro"].flags, 1u);
}

}  // namespace

}  // namespace real_forms_test
