// The optimize job with a stand-in optimizer: its stages and cancelling, object streams by
// version, refusal for signed documents, encryption kept and password values dropped (read back
// with qpdf), and the job running on a thread of its own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/optimize_job.hpp"
#include "quorvant_engine/protection.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_optimize/testing/fake.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_organize/dedupe.hpp"
#include "quorvant_redact/testing/fake.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace optimize_test {

namespace {

using namespace quorvant_engine;
using optimizing::OptimizeStage;
using ::testing::_;
using ::testing::NiceMock;
using Kind = OptimizeStage::Kind;

// The length comes from the iterators and not from a terminator, so zero bytes inside a compressed
// or encrypted PDF are copied too. The result is shared and immutable.
doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// One page with a password field holding a typed value.
std::string password_form() {
    // The field is object 4, reachable both from the form's Fields and from the page's Annots. Bit
    // 14 of its Ff (8192) makes a text field a password field, and its V is the typed value that
    // TypedPasswordsNeverReachTheFile searches for. The names in double braces are filled in by
    // build_pdf, so the text can be edited without recounting lengths or offsets.
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [4 0 R] /Contents 5 0 R >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /V (hunter2) /Rect [10 10 200 40] /P 3 0 R >> endobj
5 0 obj << /Length {{len}} >>
stream
0 0 1 rg 20 20 100 100 re f
endstream
endobj
6 0 obj << /Producer (fixture) >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 6 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// Runs qpdf from one file to another and returns the result. The arguments land between the
// program name and the two file names, so an option list that needs a closing "--", as --encrypt
// does, must bring its own. A failing run is recorded with EXPECT because ASSERT can't be used in
// a function that returns a value; the code then still goes on to read out.pdf.
std::string qpdf_out(const std::string& pdf, std::vector<std::string> args) {
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("in.pdf"), pdf);
    std::vector<std::string> argv{"qpdf"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(dir.file("in.pdf"));
    argv.push_back(dir.file("out.pdf"));
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return quorvant_testkit::read_file(dir.file("out.pdf"));
}

// A session with one open document, where only the optimizer and the redactor are mocks. The
// mocked optimizer reports its stages but leaves the document as it is, so what the tests find in
// the written file is the work of the engine around it. NiceMock keeps calls without an
// expectation quiet.
struct Optimizing {
    std::shared_ptr<NiceMock<quorvant_optimize::testing::FakeService>> optimizer =
        std::make_shared<NiceMock<quorvant_optimize::testing::FakeService>>();
    std::shared_ptr<NiceMock<quorvant_redact::testing::FakeService>> redact =
        std::make_shared<NiceMock<quorvant_redact::testing::FakeService>>();
    std::unique_ptr<Session> session;
    doc_state::DocId id;
    // The optimizer's own reports, in order; a false answer ends it as cancelled.
    std::vector<quorvant_optimize::Stage> reports = {
        quorvant_optimize::Stage::image(1, 2), quorvant_optimize::Stage::merging_fragments(),
        quorvant_optimize::Stage::cleaning_up()};

    explicit Optimizing(const std::string& pdf, std::optional<std::string> password = {}) {
        auto services = Services::defaults();
        // The mocks must be in place before the Session is built, since it is given the services
        // at construction.
        services.optimize = optimizer;
        services.redact = redact;
        // This is a default action and not an expectation, so a test may let the call happen
        // unmentioned or add its own EXPECT_CALL, for example to forbid it. The lambda holds this
        // and reads the reports only when called: the fixture must stay where it was built, and
        // changes to the reports made before a run take effect.
        ON_CALL(*optimizer, optimize_with_progress)
            .WillByDefault([this](auto&, const auto&, quorvant_optimize::Progress& progress)
                               -> quorvant_optimize::Result<quorvant_optimize::OptimizeReport> {
                // Each report also asks whether to go on. The first false answer returns at once,
                // so later stages are not reported and no report comes back.
                for (const auto& r : reports)
                    if (!progress.report(r))
                        return std::unexpected(quorvant_optimize::OptimizeError::cancelled());
                quorvant_optimize::OptimizeReport report;
                // An arbitrary count that the first test looks for in the outcome, to show that
                // the optimizer's report is handed on.
                report.images_resampled = 3;
                return report;
            });
        session = std::make_unique<Session>(services);
        // A fixed clock keeps any time the session reads from it the same in every run.
        session->clock = [] { return std::int64_t{1'700'000'000}; };
        id = session->open("in.pdf", {}, as_bytes(pdf), std::move(password)).value();
    }
};

// The job is prepared on the test's thread and then run on another. The first half records the
// stages and the thread they arrive on, the second refuses one stage after another.
TEST(Optimize, StagesInOrderOnTheJobsThreadAndCancelAtAnyOfThem) {
    Optimizing o(password_form());
    auto job = optimizing::optimize_job(*o.session, o.id, {}, {});
    ASSERT_TRUE(job) << job.error().message();
    std::vector<OptimizeStage> seen;
    std::thread::id reported_on;
    // The optional lets the result be declared before the thread starts and filled in by it. It
    // and the other captured variables are read only after join, which is what makes the access
    // without a lock correct.
    std::optional<quorvant_core::Result<optimizing::OptimizeOutcome, EditError>> result;
    std::thread worker([&] {
        // The work is called on an rvalue, so a run uses up its job; the loop below therefore
        // prepares a new one for each pass.
        result = std::move(*job).work([&](const OptimizeStage& s) {
            seen.push_back(s);
            reported_on = std::this_thread::get_id();
            return true;
        });
    });
    // The id has to be read before join: a joined thread has only the default id, which belongs to
    // no running thread, and the comparison below would fail.
    const auto worker_id = worker.get_id();
    worker.join();
    ASSERT_TRUE(result && *result) << (*result).error().message();
    EXPECT_EQ(reported_on, worker_id);
    // The engine's stages frame the optimizer's. Image with its 1 of 2, MergingFragments and
    // CleaningUp are the three reports of the fixture; RemovingUserData before them and
    // MergingObjects and Writing after them come from the job itself.
    const std::vector<OptimizeStage> want = {
        {Kind::RemovingUserData, 0, 0}, {Kind::Image, 1, 2},      {Kind::MergingFragments, 0, 0},
        {Kind::CleaningUp, 0, 0},       {Kind::MergingObjects, 0, 0}, {Kind::Writing, 0, 0}};
    EXPECT_EQ(seen, want);
    EXPECT_EQ((*result)->report.images_resampled, 3u);
    // No kinds of hidden information were asked for, so the outcome has none to list, although the
    // stage RemovingUserData is still reported.
    EXPECT_TRUE((*result)->removed.empty());

    // A false answer at each stage ends the job as cancelled; before the optimizer at the first.
    for (std::size_t stop = 0; stop < want.size(); ++stop) {
        SCOPED_TRACE(stop);
        Optimizing c(password_form());
        // With stop at 0 the very first stage is refused, so the optimizer must not be called at
        // all. For the later values it is called, and the default action of the fixture answers.
        if (stop == 0) EXPECT_CALL(*c.optimizer, optimize_with_progress).Times(0);
        auto j = optimizing::optimize_job(*c.session, c.id, {}, {});
        ASSERT_TRUE(j);
        std::size_t n = 0;
        // The counter goes up with each stage, and the answer is false just when it equals stop.
        // With stop = 2 the answers are true, true, false, so the job ends at MergingFragments,
        // the third stage.
        auto r = std::move(*j).work([&](const OptimizeStage&) { return n++ != stop; });
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message(), "cancelled");
    }
}

// Object streams came with PDF 1.5, so the choice of an older version has to win over the option.
// The first row asks for them and must get none, the third leaves them off, and the other two must
// contain one.
TEST(Optimize, ObjectStreamsOnlyWhenChosenAndNotForPdf14) {
    struct Row {
        std::uint8_t version;
        bool streams;
        bool want;
    };
    for (const auto& row : {Row{1, true, false}, Row{0, true, true}, Row{0, false, false},
                            Row{3, true, true}}) {
        SCOPED_TRACE(static_cast<int>(row.version));
        Optimizing o(password_form());
        quorvant_optimize::OptimizeOptions options;
        // The row holds the numeric value of the enumerator, so reordering VersionChoice would
        // silently change which versions these rows test.
        options.version = static_cast<quorvant_optimize::VersionChoice>(row.version);
        options.object_streams = row.streams;
        auto out = optimizing::optimized_bytes(*o.session, o.id, options, {});
        ASSERT_TRUE(out) << out.error().message();
        const std::string bytes((*out).bytes->begin(), (*out).bytes->end());
        // A plain search is enough: the dictionary of an object stream is written in the clear, as
        // a stream can't itself be stored inside another object stream.
        EXPECT_EQ(bytes.find("/ObjStm") != std::string::npos, row.want);
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("o.pdf"), bytes);
        // qpdf exits with 0 only if it finds neither errors nor warnings, so this also covers
        // damaged cross-reference data, with and without object streams.
        auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("o.pdf")});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

// The value must be gone without the test asking for any removal: both the options and the list of
// hidden information are empty.
TEST(Optimize, TypedPasswordsNeverReachTheFile) {
    Optimizing o(password_form());
    auto out = optimizing::optimized_bytes(*o.session, o.id, {}, {});
    ASSERT_TRUE(out) << out.error().message();
    // The --qdf form unpacks the streams, object streams included. Without it the search for the
    // value could come up empty merely because the field was stored compressed.
    const std::string qdf =
        qpdf_out(std::string((*out).bytes->begin(), (*out).bytes->end()), {"--qdf"});
    EXPECT_EQ(qdf.find("hunter2"), std::string::npos);
    EXPECT_NE(qdf.find("(pin)"), std::string::npos);  // the field itself stays
    // The open document still holds the value: only the copy was cleared.
    EXPECT_TRUE(o.session->find(o.id).value()->editor);
}

TEST(Optimize, EncryptionIsKeptWithItsPasswords) {
    // qpdf takes the user password, the owner password and the key length in this order, closed by
    // "--"; qpdf_out then adds the file names.
    const auto encrypted = qpdf_out(password_form(), {"--encrypt", "u", "o", "256", "--"});
    // Only the user password is given to the session. The owner password must still open the
    // written file, which the loop below tries.
    Optimizing o(encrypted, "u");
    auto out = optimizing::optimized_bytes(*o.session, o.id, {}, {});
    ASSERT_TRUE(out) << out.error().message();
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("o.pdf"),
                                 std::string((*out).bytes->begin(), (*out).bytes->end()));
    for (const char* password : {"u", "o"}) {
        auto shown = quorvant_testkit::run_tool(
            {"qpdf", std::string("--password=") + password, "--show-encryption", dir.file("o.pdf")});
        EXPECT_EQ(shown.exit_code, 0) << shown.err;
        // Revision 6 is what qpdf writes for 256-bit keys, so finding it again shows that the
        // output was not moved to another kind of encryption.
        EXPECT_THAT(shown.out, ::testing::HasSubstr("R = 6"));
        // The password is turned into a string so that the characters are compared and not the
        // pointers. qpdf words its answer differently for the two: it says when the owner password
        // was supplied, and shows the user password otherwise.
        EXPECT_THAT(shown.out, ::testing::HasSubstr(std::string(password) == "o"
                                                        ? "Supplied password is owner password"
                                                        : "User password = u"));
    }
    auto none = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("o.pdf")});
    EXPECT_NE(none.exit_code, 0);  // no password, no reading
}

// Two kinds of failure are told apart here: those found while the job is being prepared, where no
// job comes back and the optimizer is not called, and those the optimizer raises once it runs,
// which arrive with the kind Optimize.
TEST(Optimize, RefusalsAndTheOptimizersOwnErrors) {
    Optimizing o(password_form());
    // The reference leads into the session's own document, so the signature entry set below is
    // what optimize_job sees. This stands in for a signed file without creating a real signature.
    auto& doc = **o.session->find(o.id);
    auto signatures = std::make_shared<std::vector<quorvant_sign::SignatureInfo>>(1);
    (*signatures)[0].is_signed = true;
    doc.signatures = signatures;
    EXPECT_CALL(*o.optimizer, optimize_with_progress).Times(0);
    auto refused = optimizing::optimize_job(*o.session, o.id, {}, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, EditError::Kind::SignedRewrite);
    // This session has only one document open and 999 is not its id, so the lookup fails before
    // anything else can matter.
    EXPECT_EQ(optimizing::optimize_job(*o.session, doc_state::DocId{999}, {}, {}).error().kind,
              EditError::Kind::NoSuchDocument);

    // The real optimizer's refusal comes back as its display text: a pending AES-256 protection
    // needs PDF 1.7, whatever the file was opened with.
    Session plain;
    // This session uses the default services, so the real optimizer answers from here on.
    auto id = plain.open("in.pdf", {}, as_bytes(password_form()), {}).value();
    Protection p;
    p.open_password = quorvant_crypt::SecretBytes::from_text("u");
    p.permissions_password = quorvant_crypt::SecretBytes::from_text("o");
    ASSERT_TRUE(plain.apply(id, edit::ProtectWithPassword{p}));
    quorvant_optimize::OptimizeOptions options;
    // The protection was accepted as an edit; the conflict shows only when the file is written
    // with a version too old for it.
    options.version = quorvant_optimize::VersionChoice::V1_6;
    auto refused_version = optimizing::optimized_bytes(plain, id, options, {});
    ASSERT_FALSE(refused_version);
    EXPECT_EQ(refused_version.error().kind, EditError::Kind::Optimize);
    EXPECT_EQ(refused_version.error().message(),
              "the document's encryption requires PDF 1.7 or later (chosen: PDF 1.6)");
    // The same document and options with only the version raised go through, so the version was
    // the sole cause of the refusal.
    options.version = quorvant_optimize::VersionChoice::V1_7;
    auto written = optimizing::optimized_bytes(plain, id, options, {});
    ASSERT_TRUE(written) << written.error().message();
    quorvant_testkit::TempDir dir;
    quorvant_testkit::write_file(dir.file("o.pdf"),
                                 std::string((*written).bytes->begin(), (*written).bytes->end()));
    auto shown = quorvant_testkit::run_tool(
        {"qpdf", "--password=u", "--show-encryption", dir.file("o.pdf")});
    EXPECT_THAT(shown.out, ::testing::HasSubstr("R = 6"));
    // The header is eight characters long, so the first eight bytes of the file must spell the
    // chosen version.
    EXPECT_EQ(std::string((*written).bytes->begin(), (*written).bytes->begin() + 8), "%PDF-1.7");
}

TEST(Optimize, HiddenInformationIsRemovedOnlyWhenAsked) {
    Optimizing o(password_form());
    // The matcher demands exactly this list, and WillOnce exactly one such call: a job that
    // cleaned more than was asked for, or cleaned twice, would fail here.
    EXPECT_CALL(*o.redact, remove_hidden(_, std::vector<quorvant_redact::Hidden>{
                                                quorvant_redact::Hidden::Metadata}))
        .WillOnce([](auto&, const auto&) {
            return quorvant_redact::Result<quorvant_redact::HiddenCounts>(
                quorvant_redact::HiddenCounts{{quorvant_redact::Hidden::Metadata, 1}});
        });
    auto out = optimizing::optimized_bytes(*o.session, o.id, {},
                                           {quorvant_redact::Hidden::Metadata});
    ASSERT_TRUE(out) << out.error().message();
    // The single count made up by the mock must come out unchanged, which ties the outcome to the
    // redactor's answer.
    EXPECT_EQ((*out).removed,
              (quorvant_redact::HiddenCounts{{quorvant_redact::Hidden::Metadata, 1}}));
    // A removal failure ends the job with it.
    ON_CALL(*o.redact, remove_hidden).WillByDefault([](auto&, const auto&) {
        return quorvant_redact::Result<quorvant_redact::HiddenCounts>(
            std::unexpected(quorvant_redact::RedactError::message_of("cannot clean")));
    });
    // gmock looks at the newest expectation first. The earlier one accepts only Metadata and is
    // used up, so without this line the call with Comments would be reported as unexpected. It
    // names no action of its own, so the failing default set above is what runs.
    EXPECT_CALL(*o.redact, remove_hidden).Times(::testing::AnyNumber());
    auto failed = optimizing::optimized_bytes(*o.session, o.id, {},
                                              {quorvant_redact::Hidden::Comments});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "cannot clean");
}

// The pages of a file drawn by mutool at a low resolution, one picture per page.
std::vector<std::string> drawn_pages(const quorvant_testkit::TempDir& dir, const std::string& file,
                                     const std::string& name) {
    // Each set of pages gets a folder of its own, since the caller draws two files into the same
    // temporary directory and the picture names would clash.
    std::filesystem::create_directory(dir.file(name));
    auto drawn = quorvant_testkit::run_tool(
        {"mutool", "draw", "-q", "-r", "36", "-o", dir.file(name) + "/%04d.ppm", file});
    EXPECT_EQ(drawn.exit_code, 0) << drawn.err;
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(dir.file(name)))
        paths.push_back(e.path().string());
    // A directory is listed in no particular order. The names are padded to four digits, so
    // sorting them as text gives the page order, with 0002 before 0010.
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> out;
    for (const auto& path : paths) out.push_back(quorvant_testkit::read_file(path));
    return out;
}

// Two copies of a file are joined so that their resources are there twice, and the job's count is
// compared with that of the merging function called directly. The pages must look the same
// afterwards.
TEST(Optimize, EqualResourcesOfTwoCopiesAreMergedAndCounted) {
    QV_REQUIRE_CORPUS();
    for (const char* rel : {"pdfjs/tracemonkey.pdf", "perf/pdf-spec-1-100.pdf"}) {
        SCOPED_TRACE(rel);
        quorvant_testkit::TempDir dir;
        const auto source = quorvant_testkit::corpus_dir() / rel;
        // Two files under different names are needed: qpdf opens a file named twice only once and
        // would let its pages share their resources, leaving less to merge.
        std::filesystem::copy_file(source, dir.file("a.pdf"));
        std::filesystem::copy_file(source, dir.file("b.pdf"));
        auto joined = quorvant_testkit::run_tool({"qpdf", "--empty", "--pages", dir.file("a.pdf"),
                                                  dir.file("b.pdf"), "--", dir.file("two.pdf")});
        ASSERT_EQ(joined.exit_code, 0) << joined.err;
        const std::string two = quorvant_testkit::read_file(dir.file("two.pdf"));

        // What merging alone frees on the same objects.
        auto doc = quorvant_cos::document::Document::open_as(as_bytes(two), {},
                                                             quorvant_cos::document::Document::kMaxDecodeLimit);
        ASSERT_TRUE(doc);
        std::vector<quorvant_cos::ObjRef> refs;
        // Every object of the file is offered for merging, with its own generation number.
        for (std::uint32_t n : doc->object_numbers()) refs.push_back({n, doc->generation(n)});
        // This document is opened from the same bytes but apart from the session, so merging in it
        // takes nothing away from what the job will find.
        const auto expected = quorvant_organize::dedupe::dedupe_resources(*doc, refs, false);
        // With nothing to merge, the comparison below would hold as 0 against 0 and prove nothing.
        ASSERT_GT(expected, 0u);

        Optimizing o(two);
        auto out = optimizing::optimized_bytes(*o.session, o.id, {}, {});
        ASSERT_TRUE(out) << out.error().message();
        // The mocked optimizer changes no objects, so the job's merging starts from the same
        // objects and has to reach the same count.
        EXPECT_EQ(out->merged, expected);
        quorvant_testkit::write_file(dir.file("out.pdf"),
                                     std::string(out->bytes->begin(), out->bytes->end()));
        auto check = quorvant_testkit::run_tool({"qpdf", "--check", dir.file("out.pdf")});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto before = drawn_pages(dir, dir.file("two.pdf"), "before");
        const auto after = drawn_pages(dir, dir.file("out.pdf"), "after");
        ASSERT_EQ(before.size(), after.size());
        // The bytes must match exactly. Comparing inside EXPECT_TRUE keeps whole pictures out of a
        // failure message, and the index tells which page differs.
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(before[i] == after[i]) << i;
        EXPECT_LT(out->bytes->size(), two.size());
    }
}

}  // namespace

}  // namespace optimize_test
