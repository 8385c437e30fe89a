// The action wizard's steps: ids, built-in actions, and apply_step's outcomes and log lines with
// stand-ins for the libraries behind each step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/actions.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_optimize/testing/fake.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_redact/testing/fake.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace actions_test {

namespace {

using namespace quorvant_engine;
using actions::Step;
using ::testing::_;
using ::testing::NiceMock;
using Kind = Step::Kind;

// Copies the text byte by byte into a shared, constant vector, the form in which Session::open
// takes a document. The copy owns its bytes, so the temporary string may go away right after the
// call.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Two pages with some padding, so that the rewrite comes out smaller.
std::string two_pages() {
    // Object 5 is the padding: neither the catalog nor the trailer refers to it, so a rewrite can
    // drop it without touching a page. The pages themselves are blank and there are exactly two,
    // which the script test relies on when it multiplies the page count.
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj
5 0 obj << /Unused (................................................................................................................................................................) >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// Holds a session whose optimize, redact and organize services are mocks, along with the document
// under test and the log the steps append to. The mocks stay reachable through shared pointers, so
// a test can change a behaviour after the session is built: gmock uses the newest matching
// ON_CALL, which therefore replaces a default set in the constructor.
struct Wizard {
    std::shared_ptr<NiceMock<quorvant_optimize::testing::FakeService>> optimizer =
        std::make_shared<NiceMock<quorvant_optimize::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_redact::testing::FakeService>> redact =
        std::make_shared<NiceMock<quorvant_redact::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_organize::testing::FakeService>> organize =
        std::make_shared<NiceMock<quorvant_organize::testing::FakeService>>();
    std::unique_ptr<Session> session;
    // The document that run() works on. It is set once and not updated when a step replaces the
    // document, so after a successful size reduction it names nothing and the test must use the
    // returned id.
    doc_state::DocId id;
    std::vector<std::string> log;

    Wizard() {
        auto services = Services::defaults();
        // Taken before the mock overwrites services.organize. The page_count default below
        // captures this pointer by value, which keeps the real service alive as long as the mock
        // needs it.
        auto real = services.organize;
        services.optimize = optimizer;
        services.redact = redact;
        services.organize = organize;
        ON_CALL(*organize, page_count).WillByDefault([real](const auto& d) { return real->page_count(d); });
        // The default optimizer succeeds without touching the document and reports nothing, so any
        // reduction in size comes from writing the file anew.
        ON_CALL(*optimizer, optimize_with_progress).WillByDefault([](auto&, const auto&, auto&) {
            return quorvant_optimize::Result<quorvant_optimize::OptimizeReport>(
                quorvant_optimize::OptimizeReport{});
        });
        session = std::make_unique<Session>(services);
        // The tested document is opened between two others, so that a replacement appended at the
        // end can be told from one put in the old position.
        session->open("first.pdf", {}, as_bytes(two_pages()), {}).value();
        id = session->open("in.pdf", {}, as_bytes(two_pages()), {}).value();
        session->open("last.pdf", {}, as_bytes(two_pages()), {}).value();
    }
    // Three outcomes are possible: an error means the action stops, an empty optional means the
    // document stays under its id, and an optional with a value carries the id of the document
    // that took its place.
    quorvant_core::Result<std::optional<doc_state::DocId>, EditError> run(Step step) {
        return actions::apply_step(*session, id, step, log);
    }
};

TEST(Steps, IdsAndTexts) {
    struct Row {
        const char* id;
        const char* text;
        std::optional<Step> want;
    };
    // The rows cover a kind that keeps its text, one that drops it ("sanitize" with "x" gives an
    // empty text), an id in the wrong case, a script, and an empty id. Ids are matched with regard
    // to case, and an unknown one gives nullopt instead of a default step.
    const Row rows[] = {
        {"add_footer", "x", Step{Kind::AddFooter, "x"}},
        {"sanitize", "x", Step{Kind::Sanitize, ""}},
        {"Sanitize", "", std::nullopt},
        {"run_javascript", "app.alert(1)", Step{Kind::RunJavascript, "app.alert(1)"}},
        {"", "", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(Step::from_id(row.id, row.text), row.want);
    }
    std::vector<std::string> ids;
    for (const auto& s : Step::all()) {
        EXPECT_TRUE(s.text.empty());
        // Sends each id back through from_id. Only the kind is compared, because some kinds keep
        // the "t" and others discard it.
        EXPECT_EQ(Step::from_id(s.id(), "t")->kind, s.kind);
        ids.emplace_back(s.id());
    }
    // The vectors are compared in order, so this fixes the sequence of Step::all() as well as the
    // spelling of the ids. A new kind has to be added here at its place.
    EXPECT_EQ(ids, (std::vector<std::string>{
                       "recognize_text", "reduce_file_size", "remove_hidden_information",
                       "sanitize", "flatten_comments", "flatten_fields", "add_watermark",
                       "add_header", "add_footer", "set_title", "detect_form_fields",
                       "run_javascript"}));
}

TEST(Steps, BuiltinActions) {
    const auto all = actions::builtin();
    // An assertion and not an expectation, since the indexing below would run past the end of a
    // shorter list.
    ASSERT_EQ(all.size(), 5u);
    for (const auto& a : all) EXPECT_TRUE(a.builtin);
    EXPECT_EQ(all[0].name, "Prepare for Distribution");
    EXPECT_EQ(all[0].steps, (std::vector<Step>{{Kind::RemoveHiddenInformation, ""},
                                               {Kind::FlattenComments, ""},
                                               {Kind::FlattenFields, ""}}));
    EXPECT_EQ(all[1].steps, (std::vector<Step>{{Kind::RecognizeText, ""}, {Kind::ReduceFileSize, ""}}));
    // The page placeholders are kept in the step as written; nothing is filled in when the action
    // is merely listed.
    EXPECT_EQ(all[2].steps, (std::vector<Step>{{Kind::AddFooter, "Page <<1>> of <<n>>"}}));
    EXPECT_EQ(all[3].steps, (std::vector<Step>{{Kind::AddWatermark, "CONFIDENTIAL"}}));
    EXPECT_EQ(all[4].name, "Sanitize Documents");
    EXPECT_EQ(all[4].steps, (std::vector<Step>{{Kind::Sanitize, ""}}));
}

TEST(ApplyStep, ReduceFileSizeReplacesTheDocument) {
    Wizard w;
    const auto before = (*w.session->find(w.id))->bytes->size();
    auto out = w.run({Kind::ReduceFileSize, ""});
    ASSERT_TRUE(out) << out.error().message();
    ASSERT_TRUE(out->has_value());
    // The first star unwraps the result, the second the optional; both were asserted just above.
    const auto fresh = **out;
    EXPECT_NE(fresh, w.id);
    EXPECT_FALSE(w.session->find(w.id));  // the old id names nothing
    auto* doc = *w.session->find(fresh);
    EXPECT_EQ(doc->name, "in.pdf");
    const auto after = doc->bytes->size();
    EXPECT_LT(after, before);
    ASSERT_EQ(w.log.size(), 1u);
    // Both numbers are the sizes of the stored bytes, the old one read before the step ran because
    // the old document is gone afterwards.
    EXPECT_EQ(w.log[0], "Reduce file size: " + std::to_string(before) + " \u2192 " +
                            std::to_string(after) + " bytes");
    // The others keep their order, the new one comes last.
    ASSERT_EQ(w.session->documents.size(), 3u);
    EXPECT_EQ(w.session->documents[0].name, "first.pdf");
    EXPECT_EQ(w.session->documents[1].name, "last.pdf");
    EXPECT_EQ(w.session->documents[2].id, fresh);
}

TEST(ApplyStep, ReduceFileSizeKeepsTheDocumentWhenTheCopyIsNoSmaller) {
    // An optimizer pass that makes the file larger (here 100 KB of noise in its information) gives
    // a copy the step must not put in the document's place.
    Wizard w;
    ON_CALL(*w.optimizer, optimize_with_progress).WillByDefault([](auto& doc, const auto&, auto&) {
        // The noise must not compress, or writing the copy could shrink it again. Each byte is the
        // top eight bits of a linear congruential generator modulo 2^32: from 7 the first state is
        // 3429651764, whose top byte is 204. The fixed seed makes each run produce the same bytes.
        std::string noise(100'000, '\0');
        std::uint32_t x = 7;
        for (char& c : noise) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        quorvant_cos::Dict info;
        info.set("Bulk", quorvant_cos::Object::string(std::move(noise), true));
        // Hanging the dictionary from the trailer makes it part of the document, unlike the unused
        // object in two_pages, so the noise goes into the written copy.
        doc.trailer_mut().set("Info", quorvant_cos::Object(doc.add(quorvant_cos::Object(std::move(info)))));
        return quorvant_optimize::Result<quorvant_optimize::OptimizeReport>(
            quorvant_optimize::OptimizeReport{});
    });
    // Holds the shared bytes themselves and not just their size, so that the content can be
    // compared after the step.
    const auto before = (*w.session->find(w.id))->bytes;
    auto out = w.run({Kind::ReduceFileSize, ""});
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_FALSE(out->has_value()) << "the document is replaced by a larger copy";
    ASSERT_TRUE(w.session->find(w.id));
    EXPECT_EQ(*(*w.session->find(w.id))->bytes, *before);
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_TRUE(w.log[0].starts_with("Reduce file size: kept the document (" +
                                      std::to_string(before->size()) + " bytes)"))
        << w.log[0];
    EXPECT_EQ(w.session->documents.size(), 3u);
}

// Images the optimizer would have changed but left as they were are named after the step's line,
// whether the reduced copy replaces the document or not.
TEST(ApplyStep, ReduceFileSizeNamesTheImagesLeftAsTheyWere) {
    for (const bool larger : {false, true}) {
        SCOPED_TRACE(larger ? "kept" : "replaced");
        Wizard w;
        ON_CALL(*w.optimizer, optimize_with_progress).WillByDefault([larger](auto& doc, const auto&, auto&) {
            if (larger) {
                quorvant_cos::Dict info;
                std::string noise(50'000, '\0');
                std::uint32_t x = 3;
                for (char& c : noise) {
                    x = x * 1103515245u + 12345u;
                    c = static_cast<char>(x >> 24);
                }
                info.set("Bulk", quorvant_cos::Object::string(std::move(noise), true));
                doc.trailer_mut().set("Info", quorvant_cos::Object(doc.add(quorvant_cos::Object(std::move(info)))));
            }
            quorvant_optimize::OptimizeReport report;
            // The counters are indexed by the numeric value of the skip reason. Two and one add up
            // to the three images named in the log line.
            report.images_skipped[static_cast<std::size_t>(quorvant_optimize::ImageSkip::ColorSpace)] = 2;
            report.images_skipped[static_cast<std::size_t>(quorvant_optimize::ImageSkip::Filter)] = 1;
            return quorvant_optimize::Result<quorvant_optimize::OptimizeReport>(report);
        });
        auto out = w.run({Kind::ReduceFileSize, ""});
        ASSERT_TRUE(out) << out.error().message();
        // This tells the two outcomes apart: the shorter prefix expected below for a replacement
        // would also fit the line of a kept document.
        EXPECT_EQ(out->has_value(), !larger);
        ASSERT_EQ(w.log.size(), 1u);
        EXPECT_TRUE(w.log[0].starts_with(larger ? "Reduce file size: kept the document (" : "Reduce file size: "))
            << w.log[0];
        EXPECT_TRUE(w.log[0].ends_with(" bytes; 3 images left as they were: 2 in colour spaces other than grey, RGB or "
                                       "CMYK, 1 in JPEG 2000, JBIG2 or CCITT"))
            << w.log[0];
    }
}

TEST(ApplyStep, ReduceFileSizeErrorsStopAndKeepTheDocument) {
    Wizard w;
    ON_CALL(*w.optimizer, optimize_with_progress).WillByDefault([](auto&, const auto&, auto&) {
        // The first argument is the version the encryption needs and the second the one chosen, as
        // the message checked below shows.
        return quorvant_optimize::Result<quorvant_optimize::OptimizeReport>(
            std::unexpected(quorvant_optimize::OptimizeError::encryption_needs_version("1.6", "1.5")));
    });
    auto out = w.run({Kind::ReduceFileSize, ""});
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), "the document's encryption requires PDF 1.6 or later (chosen: PDF 1.5)");
    EXPECT_TRUE(w.session->find(w.id));
    EXPECT_TRUE(w.log.empty());
}

// The same kind of step ends in two ways depending on the error: no_marks counts as success with a
// log line, while any other message is passed on as the step's error.
TEST(ApplyStep, RedactionStepsNothingToRemoveIsLoggedOtherFailuresStop) {
    Wizard w;
    ON_CALL(*w.redact, sanitize).WillByDefault([](auto&) {
        return quorvant_redact::Result<quorvant_redact::HiddenCounts>(
            std::unexpected(quorvant_redact::RedactError::no_marks()));
    });
    std::vector<quorvant_redact::Hidden> kinds;
    ON_CALL(*w.redact, remove_hidden).WillByDefault([&](auto&, const auto& k) {
        kinds = k;
        return quorvant_redact::Result<quorvant_redact::HiddenCounts>(
            std::unexpected(quorvant_redact::RedactError::message_of("damaged metadata")));
    });
    auto clean = w.run({Kind::Sanitize, ""});
    ASSERT_TRUE(clean) << clean.error().message();
    EXPECT_FALSE(clean->has_value());
    auto hidden = w.run({Kind::RemoveHiddenInformation, ""});
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error().message(), "damaged metadata");
    // The kinds are captured by the mock before it fails, which shows that the step asks for nine
    // kinds of hidden information in a single call.
    EXPECT_EQ(kinds.size(), 9u);
    // Only the first step left a line; the one that failed reports through its error and adds
    // nothing to the log.
    EXPECT_EQ(w.log, (std::vector<std::string>{"Sanitize document: nothing to remove"}));
}

TEST(ApplyStep, OtherEditFailuresAreLoggedAndTheActionGoesOn) {
    Wizard w;
    // Flattening fails when the pages cannot be counted: its error is logged, the run goes on.
    ON_CALL(*w.organize, page_count).WillByDefault([](auto&) {
        return quorvant_organize::Result<std::uint64_t>(
            std::unexpected(quorvant_organize::OrganizeError::message_of("no pages here")));
    });
    auto flat = w.run({Kind::FlattenComments, ""});
    ASSERT_TRUE(flat);
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_THAT(w.log[0], ::testing::StartsWith("Flatten comments: "));
    const auto real = Services::defaults().organize;
    // Puts page counting back, so that the failure set up above does not affect the title step.
    ON_CALL(*w.organize, page_count).WillByDefault([real](const auto& d) { return real->page_count(d); });
    // A step that works is one undoable change, logged by its label.
    std::string title;
    ON_CALL(*w.organize, set_info).WillByDefault([&](auto&, const std::string& key, const std::string& value) {
        // Records the key together with the value, to show that the step's text ends up under
        // "Title".
        title = key + "=" + value;
        return quorvant_organize::Result<void>{};
    });
    const auto undo = (*w.session->find(w.id))->editor->undo.size();
    auto set = w.run({Kind::SetTitle, "Report"});
    ASSERT_TRUE(set) << set.error().message();
    EXPECT_EQ(title, "Title=Report");
    EXPECT_EQ(w.log.back(), "Set document title");
    EXPECT_EQ((*w.session->find(w.id))->editor->undo.size(), undo + 1);
}

// Stands in for the operations a caller can hand to apply_step, giving fixed results so that the
// log lines can be checked without running a script or recognizing text.
class Operations : public actions::StepOperations {
public:
    // What the script is said to have returned. While it is empty the log shows the label alone;
    // with "done" it shows "Run a JavaScript: done".
    std::optional<std::string> output;
    quorvant_core::Result<std::optional<std::string>, EditError> run_javascript(
        Session&, doc_state::DocId, const std::string&) override {
        return output;
    }
    quorvant_core::Result<std::uint64_t, EditError> recognize_text(
        Session&, doc_state::DocId, const std::vector<std::uint64_t>& pages) override {
        EXPECT_TRUE(pages.empty());  // every page
        return 42;
    }
};

TEST(ApplyStep, OperationsLogTheirResults) {
    Wizard w;
    Operations ops;
    // Calls apply_step directly because Wizard::run passes no operations.
    ASSERT_TRUE(actions::apply_step(*w.session, w.id, {Kind::RunJavascript, "1"}, w.log, ops));
    ops.output = "done";
    ASSERT_TRUE(actions::apply_step(*w.session, w.id, {Kind::RunJavascript, "1"}, w.log, ops));
    ASSERT_TRUE(actions::apply_step(*w.session, w.id, {Kind::RecognizeText, ""}, w.log, ops));
    EXPECT_EQ(w.log, (std::vector<std::string>{"Run a JavaScript", "Run a JavaScript: done",
                                               "Recognize text: 42 words"}));
    // Blank pages have no fields to find, and the action goes on.
    auto detect = w.run({Kind::DetectFormFields, ""});
    ASSERT_TRUE(detect) << detect.error().message();
    EXPECT_EQ(w.log.back(), "Detect form fields: 0");
}

TEST(ApplyStep, AScriptRunsAsAConsoleScriptOfTheDocument) {
    Wizard w;
    auto ran = w.run({Kind::RunJavascript, "this.numPages * 10"});
    ASSERT_TRUE(ran) << ran.error().message();
    EXPECT_FALSE(ran->has_value());
    ASSERT_TRUE(w.run({Kind::RunJavascript, "var quiet = 1;"}));
    // The document has two pages, so the first script gives 2 * 10 = 20. A var statement has no
    // value, so the second line is only the label.
    EXPECT_EQ(w.log, (std::vector<std::string>{"Run a JavaScript: 20", "Run a JavaScript"}));
    // A script that changes nothing leaves no undo step.
    EXPECT_TRUE((*w.session->find(w.id))->editor->undo.empty());
    // A failing script, and scripts turned off, stop the action.
    auto thrown = w.run({Kind::RunJavascript, "throw new Error('no');"});
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().message(), "Error: no");
    w.session->javascript_off = true;
    auto off = w.run({Kind::RunJavascript, "1"});
    ASSERT_FALSE(off);
    EXPECT_EQ(off.error().message(), "JavaScript is turned off (Preferences \u25B8 JavaScript)");
    // Still the two lines from the scripts that ran: neither the thrown error nor the refusal was
    // logged.
    EXPECT_EQ(w.log.size(), 2u);
}

}  // namespace

}  // namespace actions_test
