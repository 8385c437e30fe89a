// Push-button scripts and the names a standard calculation reads; the button scripts of real
// forms read with the store.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_forms/af.hpp"
#include "quorvant_forms/field_walk.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace button_test {

namespace {

using quorvant_forms::af::ButtonAction;
using quorvant_forms::af::Calculate;

// Pins what button_script recognises and what it hands back as plain JavaScript. A print call
// counts straight after a semicolon or one blank behind it, but two blanks leave the whole text a
// script. resetForm(7) has neither a text nor a list, so it yields no names; in a list, 3 turns
// into "3" and true is dropped. A bare pageNum++ is accepted, while a bare pageNum = 0 is not.
TEST(AfButtonScript, ReadsTheCommandsPeopleWrite) {
    struct Row {
        std::string script;
        ButtonAction want;
    };
    const Row rows[] = {
        {"this.print({bUI: true})", ButtonAction::Named{"Print"}},
        {"print()", ButtonAction::Named{"Print"}},
        {"var a = 1;this.print();", ButtonAction::Named{"Print"}},
        {"var a = 1; this.print();", ButtonAction::Named{"Print"}},
        {"var a = 1;  this.print();", ButtonAction::JavaScript{"var a = 1;  this.print();"}},
        {"this.resetForm(['a', 3, true])", ButtonAction::ResetForm{{"a", "3"}, false}},
        {"this.resetForm()", ButtonAction::ResetForm{{}, false}},
        {"resetForm('total')", ButtonAction::ResetForm{{"total"}, false}},
        {"this.resetForm(7)", ButtonAction::ResetForm{{}, false}},
        {"xresetForm()", ButtonAction::JavaScript{"xresetForm()"}},
        {"app.alert('Saved')", ButtonAction::Alert{"Saved"}},
        {"app.alert(2.50)", ButtonAction::Alert{"2.5"}},
        {"app.alert([1])", ButtonAction::JavaScript{"app.alert([1])"}},
        {"app.alert()", ButtonAction::JavaScript{"app.alert()"}},
        // Only the first call counts: the later one with a text does not.
        {"app.alert(true); app.alert('x')",
         ButtonAction::JavaScript{"app.alert(true); app.alert('x')"}},
        {"app.launchURL('https://example.org/', true);", ButtonAction::Uri{"https://example.org/"}},
        {"app.launchURL(false)", ButtonAction::JavaScript{"app.launchURL(false)"}},
        {"event.target.buttonImportIcon();", ButtonAction::ImportIcon{}},
        {" this.pageNum ++ ; ", ButtonAction::Named{"NextPage"}},
        {"pageNum++;;", ButtonAction::Named{"NextPage"}},
        {"this.pageNum--", ButtonAction::Named{"PrevPage"}},
        {"this.pageNum = 0;", ButtonAction::Named{"FirstPage"}},
        {"pageNum = 0", ButtonAction::JavaScript{"pageNum = 0"}},
        // Unicode white space (a no-break space and an ideographic space) counts as white space.
        {"\xC2\xA0this.pageNum\xE3\x80\x80++", ButtonAction::Named{"NextPage"}},
        {"", ButtonAction::JavaScript{""}},
        {" \t\n", ButtonAction::JavaScript{""}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.script);
        EXPECT_EQ(quorvant_forms::af::button_script(r.script), r.want);
    }
}

// Names keep the order of first use: a, b, a gives a, b. In a notation c.d stays one name and the
// numbers add nothing.
TEST(AfCalculateReads, EachNameOnceAtItsFirstPlace) {
    struct Row {
        const char* what;
        Calculate calculate;
        std::vector<std::string> reads;
    };
    const Row rows[] = {
        {"none", Calculate::None{}, {}},
        {"simple", Calculate::Simple{0, {"a", "b", "a"}}, {"a", "b"}},
        {"notation", Calculate::FieldNotation{"(a + b) * a / c.d"}, {"a", "b", "c.d"}},
        {"notation numbers only", Calculate::FieldNotation{"1 + 2"}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.calculate.reads(), r.reads);
    }
}

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// Returns the script whether it is stored as a string or a stream. Decoded stream bytes are
// wrapped in a PdfString so that both forms go through to_text. A value of another type, or a
// stream that fails to decode, gives the empty text, which button_scripts still records.
std::string script_text(const Document& doc, const Object& js) {
    const auto v = doc.resolve(js);
    if (const auto* s = v->as_string()) return s->to_text();
    if (const auto* st = v->as_stream()) {
        if (auto bytes = st->decoded_strict()) {
            const quorvant_cos::PdfString ps{std::string(bytes->begin(), bytes->end())};
            return ps.to_text();
        }
    }
    return {};
}

// (field name, script) of every JavaScript action on a push button's widgets: /A and each /AA
// trigger.
std::vector<std::pair<std::string, std::string>> button_scripts(const Document& doc) {
    std::vector<std::pair<std::string, std::string>> out;
    const auto add = [&](const std::string& name, const Object* action) {
        if (action == nullptr) return;
        // Held in a local because d points into the resolved object.
        const auto a = doc.resolve(*action);
        const Dict* d = a->as_dict();
        if (d == nullptr || d->name("S") != "JavaScript" || d->get("JS") == nullptr) return;
        out.emplace_back(name, script_text(doc, *d->get("JS")));
    };
    quorvant_forms::store::walk_fields(doc, [&](const quorvant_forms::store::FieldNode& f) {
        // Bit 17 (0x10000) of the field flags marks a push button in PDF; check boxes and radio
        // buttons share the type Btn and are left out here.
        if (f.type != "Btn" || (f.flags & 0x10000) == 0) return;
        std::vector<const Dict*> widgets;
        // Holds the fetched objects while widgets points into them; without it the dictionaries
        // could be gone before the loop below reads them.
        std::vector<quorvant_cos::document::ObjectPtr> keep;
        for (const auto& w : f.widgets) {
            keep.push_back(doc.get(w.num));
            if (const Dict* d = keep.back()->as_dict()) widgets.push_back(d);
        }
        // A field may double as its own widget, so its dictionary is used when it lists none. The
        // test is on f.widgets, so a field whose listed widgets are not dictionaries yields
        // nothing.
        if (f.widgets.empty()) widgets.push_back(&f.dict);
        for (const Dict* w : widgets) {
            add(f.full_name, w->get("A"));
            // Every entry of /AA is tried, whatever its trigger key; add drops those that are not
            // JavaScript actions.
            if (const Object* aa = w->get("AA")) {
                const auto aa_dict = doc.resolve(*aa);
                if (const Dict* t = aa_dict->as_dict())
                    for (const auto& [key, value] : *t)
                        add(f.full_name, &value);
            }
        }
    });
    return out;
}

// Gives no document when opening fails, so the caller can assert on it. The file text is copied
// into a shared byte vector, the form handed to open_as.
std::optional<Document> open_corpus(const std::string& rel) {
    const std::string file_text =
        quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    auto bytes =
        std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

TEST(AfButtonScript, RealFormsButtons) {
    QV_REQUIRE_CORPUS();
    // Checked by hand against each file's scripts: calls of functions the document defines
    // and scripts that copy field values stay scripts (none here); the icon import is the
    // one standard command among them.
    struct Row {
        std::string file;
        std::string field;
        std::optional<ButtonAction> want; // none: the script itself
    };
    const std::vector<Row> rows = {
        {"pdfjs/js-buttons.pdf", "Button3", std::nullopt},
        {"pdfjs/js-colors.pdf", "Button7", std::nullopt},
        {"pdfjs/js-colors.pdf", "Button8", std::nullopt},
        {"pdfjs/js-colors.pdf", "Button9", std::nullopt},
        {"pdfjs/js-authors.pdf", "Button1", std::nullopt},
        {"pdfjs/evaljs.pdf", "Execute", std::nullopt},
        {"pdfjs/evaljs.pdf", "Image10_af_image", ButtonAction::ImportIcon{}},
    };
    std::vector<std::string> seen;
    for (const char* file : {"pdfjs/js-buttons.pdf", "pdfjs/js-colors.pdf", "pdfjs/js-authors.pdf",
                             "pdfjs/evaljs.pdf"}) {
        SCOPED_TRACE(file);
        const auto doc = open_corpus(file);
        // Fatal, because the document is dereferenced next.
        ASSERT_TRUE(doc);
        const auto scripts = button_scripts(*doc);
        // Guards against a walk that finds nothing, which would let the loop below pass without
        // checking anything.
        EXPECT_FALSE(scripts.empty());
        for (const auto& [name, script] : scripts) {
            SCOPED_TRACE(name);
            const auto got = quorvant_forms::af::button_script(script);
            const Row* row = nullptr;
            for (const auto& r : rows)
                if (r.file == file && r.field == name) row = &r;
            // A script without a row fails the test without ending it, so the remaining buttons
            // are still reported and a null row is not dereferenced.
            if (row == nullptr) {
                ADD_FAILURE() << "no row for " << file << " " << name << ": " << script;
                continue;
            }
            EXPECT_EQ(got, row->want.value_or(ButtonAction::JavaScript{script})) << script;
            seen.push_back(std::string(file) + " " + name);
        }
    }
    // Catches rows that no script matched: one vanished button gives 6 against 7 rows. A second
    // script on a listed button would give 8 and fail as well.
    EXPECT_EQ(seen.size(), rows.size());
}

} // namespace

}  // namespace button_test
