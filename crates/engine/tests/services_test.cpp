// The default services: reads find nothing, edits are unavailable.
#include <gtest/gtest.h>

#include "quorvant_a11y/service.hpp"
#include "quorvant_annot/service.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/js.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_js/service.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_redact/service.hpp"
#include "quorvant_xfa/service.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_xfdf/service.hpp"

namespace services_test {

namespace {

// The document is new and has no pages, so the answers show what each service says when there is
// nothing to find.
TEST(Services, DefaultsAnswerNothingThereForReads) {
    auto s = quorvant_engine::Services::defaults();
    auto doc = quorvant_cos::document::Document::new_empty();
    EXPECT_TRUE(s.annot->list_links(doc).empty());
    EXPECT_FALSE(s.annot->has_visible_fill_sign(doc));
    auto packets = s.xfa->read_packets(doc);
    // Two levels: the read itself succeeds, and the optional inside it is empty because the
    // document has no packets.
    ASSERT_TRUE(packets.has_value());
    EXPECT_FALSE(packets->has_value());
    // Having no template is a successful answer holding a null pointer, not an error.
    EXPECT_EQ(s.xfa->template_of(doc).value(), nullptr);
    EXPECT_EQ(s.redact->marks_checked(doc), quorvant_redact::CheckedMarks{});
    // Clearing and applying are built: a document without marks has nothing to do.
    EXPECT_EQ(s.redact->clear_marks(doc, std::nullopt).error().message(),
              "there are no redaction marks to apply");
    EXPECT_EQ(s.redact->apply(doc, std::nullopt).error().message(),
              "there are no redaction marks to apply");
    EXPECT_TRUE(s.a11y->headings(doc).empty());
    EXPECT_FALSE(s.organize->info(doc, "Title").has_value());
    // Duplicating is built: a document without pages has nothing to duplicate.
    EXPECT_EQ(s.organize->duplicate_pages(doc, {0}, std::nullopt).error().message(),
              "the document's page tree lists no pages: the file is damaged");
    // The engine's runner over the defaults runs scripts on the real host.
    quorvant_engine::js::JsRunner runner(s, doc, "a.pdf");
    const quorvant_forms::Field field;
    // The script sees the passed value "v" as event.value and appends "w", so an accepted run
    // returns "vw". A default field is enough for that.
    const auto ran = runner.run(quorvant_forms::scripting::kKeystroke,
                                "event.value = event.value + 'w';", field, "v", {});
    EXPECT_TRUE(ran.accepted);
    EXPECT_EQ(ran.value, "vw");
    // The extension is matched in upper case here, and TSV counts as the text format. An unknown
    // one gives no value.
    EXPECT_EQ(quorvant_xfdf::Format::from_extension("TSV"), quorvant_xfdf::Format::Text);
    EXPECT_FALSE(quorvant_xfdf::Format::from_extension("pdf").has_value());
}

// `errors` holds the texts and `reported` marks which of them are notes to be shown once.
// Appending has to merge the two lists together.
TEST(JsOutput, AppendMovesListByListAndReportsANoteOnce) {
    quorvant_js::JsOutput a, b;
    a.console = {"1"};
    a.messages = {"m1"};
    b.console = {"2"};
    b.messages = {"m2"};
    b.requests = {quorvant_js::model::Beep{}};
    // b's errors: a plain one, a note a has not reported, and a note a reported already.
    b.errors = {"thrown", "note x", "note y", "thrown"};
    b.reported = {"note x", "note y", "unmatched"};
    a.errors = {"earlier"};
    a.reported = {"note y"};
    a.append(std::move(b));
    EXPECT_EQ(a.console, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(a.messages, (std::vector<std::string>{"m1", "m2"}));
    EXPECT_EQ(a.requests.size(), 1u);
    // "thrown" is not marked, so both copies are kept. "note x" is new to `a` and is added, while
    // "note y" is dropped because `a` has reported it.
    EXPECT_EQ(a.errors, (std::vector<std::string>{"earlier", "thrown", "note x", "thrown"}));
    // "note x" joins the list along with its error. "unmatched" has no error in `b`, so it is not
    // carried over.
    EXPECT_EQ(a.reported, (std::vector<std::string>{"note y", "note x"}));
    // `b` ends up empty even though some of its entries were dropped rather than moved.
    EXPECT_TRUE(b.empty());
    // A reported entry matches one error only: the second equal text is a plain error.
    quorvant_js::JsOutput c, d;
    // Two equal errors against one mark: the first "n" uses it up and the second passes as a plain
    // error, so both arrive with a single mark.
    d.errors = {"n", "n"};
    d.reported = {"n"};
    c.append(std::move(d));
    EXPECT_EQ(c.errors, (std::vector<std::string>{"n", "n"}));
    EXPECT_EQ(c.reported, (std::vector<std::string>{"n"}));

    std::vector<std::string> list = {"a"};
    // The "a" already listed is skipped, and so is the second "b" within the same call.
    quorvant_js::note_warnings(list, {"a", "b", "b"});
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b"}));
    std::vector<std::string> many;
    for (int i = 0; i < 60; ++i) many.push_back(std::to_string(i));
    quorvant_js::note_warnings(list, many);
    // The 60 numbers are all new and would bring the list from 2 to 62 entries, but it stops at
    // 50.
    EXPECT_EQ(list.size(), 50u);
}

// The XFA service finds a field's data path through the document's own template.
TEST(Services, XfaDataPathsThroughTheTemplate) {
    const auto file = quorvant_testkit::corpus_dir() / "pdfjs/xfa_filled_imm1344e.pdf";
    const auto text = quorvant_testkit::read_file(file.string());
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = quorvant_cos::document::Document::open_as(
        bytes, {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    ASSERT_TRUE(doc);
    auto s = quorvant_engine::Services::defaults();
    auto form = s.xfa->template_of(*doc);
    // Checks the call first and the template pointer second; the paths below are looked up through
    // that template.
    ASSERT_TRUE(form && *form);
    using Path = quorvant_xfa::data::DataPath;
    const std::string at = "form1[0].Part1[0].SponsorDetails[0].";
    // The same prefix as `at`, in name and index pairs. The two have to be changed together.
    const Path base = {{"form1", 0}, {"Part1", 0}, {"SponsorDetails", 0}};
    const auto with = [&](Path tail) {
        // Works on a copy, so `base` stays the bare prefix for the next expectation.
        Path p = base;
        p.insert(p.end(), tail.begin(), tail.end());
        return p;
    };
    EXPECT_EQ(s.xfa->data_path(form->get(), at + "q1[0].FamilyName[0]"),
              with({{"q1", 0}, {"FamilyName", 0}}));
    EXPECT_EQ(s.xfa->data_path(form->get(), at + "genDetails[0].PADOB[0].DOBYear[0]"),
              with({{"genDetails", 0}, {"PADOB", 0}, {"DOBYear", 0}}));
    // A hyphen does not split a name: "a-b" stays one step.
    EXPECT_EQ(s.xfa->data_path(form->get(), at + "q8New[0].a-b[0].DateOfMarriage[0]"),
              with({{"q8New", 0}, {"a-b", 0}, {"DateOfMarriage", 0}}));
    // With no template the path comes from the text alone: the index 2 is kept, the #subform step
    // is left out, and "b" without an index counts as 0.
    EXPECT_EQ(s.xfa->data_path(nullptr, "a[2].#subform[0].b"), (Path{{"a", 2}, {"b", 0}}));
}

}  // namespace

}  // namespace services_test
