// The file named at launch, read and prepared while the window starts: the window takes that
// answer only when the file, the bytes and the open settings are still the ones it was made
// from, and then opens exactly what it would have opened itself.

#include "open_fixture.hpp"

#include "quorvant_sign/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_ui/app/early_open.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace early_open_test {

namespace {

using namespace files_test;
namespace eo = quorvant_ui::app::early_open;
namespace fs = std::filesystem;
using quorvant_testkit::TempDir;
using quorvant_ui::app::OpenOutcome;
using quorvant_testkit::write_file;
using quorvant_ui::platform::file_watch::Stamp;

std::string corpus_file(const std::string& name) {
    return (fs::path(quorvant_testkit::corpus_dir()) / name).string();
}

// What a document shows and keeps, for comparing two opens of the same bytes.
void expect_same_document(const quorvant_engine::document::Document& a,
                          const quorvant_engine::document::Document& b) {
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.path, b.path);
    EXPECT_EQ(a.info, b.info);
    EXPECT_EQ(a.info_pending, b.info_pending);
    EXPECT_EQ(a.load_error, b.load_error);
    EXPECT_EQ(a.editor.has_value(), b.editor.has_value());
    ASSERT_TRUE(a.bytes && b.bytes);
    EXPECT_EQ(*a.bytes, *b.bytes);
    ASSERT_TRUE(a.display_bytes && b.display_bytes);
    EXPECT_EQ(*a.display_bytes, *b.display_bytes);
    EXPECT_EQ(a.signatures == nullptr, b.signatures == nullptr);
    if (a.signatures && b.signatures) {
        EXPECT_EQ(a.signatures->size(), b.signatures->size());
    }
    EXPECT_EQ(a.fields == nullptr, b.fields == nullptr);
    if (a.fields && b.fields) {
        EXPECT_EQ(a.fields->size(), b.fields->size());
    }
}

TEST(EarlyOpen, TheWindowOpensTheLaunchFileFromTheEarlyAnswerAsItWouldHaveItself) {
    // Links and outlines, a signature, comments drawn at open, a form.
    for (const char* name : {"pdfjs/tracemonkey.pdf", "pdfjs/annotation-line.pdf",
                             "perf/pdf-spec-1-100.pdf"}) {
        SCOPED_TRACE(name);
        const std::string path = corpus_file(name);
        if (!fs::exists(path)) GTEST_SKIP() << "corpus missing";
        Fixture plain;
        plain.app->session.defer_inspection = true;
        ASSERT_EQ(plain.app->open_path_then(path, std::nullopt), OpenOutcome::Opened);

        Fixture early_f;
        early_f.app->session.defer_inspection = true;
        eo::EarlyOpen early(path, early_f.app->session.open_context());
        const auto before_count = eo::taken();
        ASSERT_EQ(early_f.app->open_path_then(path, std::nullopt), OpenOutcome::Opened);
        EXPECT_EQ(eo::taken(), before_count + 1) << "the early answer was used";
        // Taken: nothing is handed out twice.
        EXPECT_FALSE(eo::take_bytes(path, Stamp::at(path)));

        ASSERT_EQ(plain.app->session.documents.size(), 1u);
        ASSERT_EQ(early_f.app->session.documents.size(), 1u);
        const auto& a = plain.app->session.documents[0];
        const auto& b = early_f.app->session.documents[0];
        expect_same_document(a, b);
        EXPECT_EQ(b.trust, early_f.app->session.trust) << "the session's own certificates";
        EXPECT_EQ(plain.app->docs.size(), early_f.app->docs.size());
        EXPECT_EQ(plain.app->recent.size(), early_f.app->recent.size());
    }
}

TEST(EarlyOpen, TheAnswerIsRefusedWhenWhatDecidesItChanged) {
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    write_file(path, pdf_with_pages(2));
    Fixture f;
    const auto context = f.app->session.open_context();

    struct Case {
        const char* what;
        std::function<void(quorvant_engine::open::OpenContext&)> change;
        bool taken;
    };
    const std::vector<Case> cases{
        {"nothing", [](auto&) {}, true},
        {"scripts turned off", [](auto& c) { c.javascript_off = !c.javascript_off; }, false},
        {"form timing", [](auto& c) { c.xfa_time_factor = 7; }, false},
        {"inspection deferred", [](auto& c) { c.defer_inspection = !c.defer_inspection; }, false},
        {"another certificate trusted",
         [](auto& c) {
             auto t = std::make_shared<quorvant_sign::TrustStore>();
             t->certificates.push_back({1, 2, 3});
             c.trust = t;
         },
         false},
        {"the same certificates in another store",
         [](auto& c) {
             c.trust = std::make_shared<quorvant_sign::TrustStore>(*c.trust);
         },
         true},
        {"a later time", [](auto& c) { c.now = c.now.value_or(0) + 5; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        eo::EarlyOpen early(path, context);
        auto bytes = eo::take_bytes(path, Stamp::at(path));
        ASSERT_TRUE(bytes && *bytes);
        auto now = context;
        c.change(now);
        const auto before_count = eo::taken();
        auto result = eo::take_result(*bytes, now);
        EXPECT_EQ(result.has_value(), c.taken);
        EXPECT_EQ(eo::taken(), before_count + (c.taken ? 1 : 0));
        if (result) {
            ASSERT_TRUE(*result);
            EXPECT_EQ(result->value().info.pages.size(), 2u);
        }
        // Refused or taken, it is gone.
        EXPECT_FALSE(eo::take_result(*bytes, context));
    }

    // Another path, other bytes, a released answer: nothing.
    {
        eo::EarlyOpen early(path, context);
        EXPECT_FALSE(eo::take_bytes(dir.file("b.pdf"), Stamp::at(path)));
        auto other = bytes_of(pdf_with_pages(2));
        auto bytes = eo::take_bytes(path, Stamp::at(path));
        ASSERT_TRUE(bytes);
        EXPECT_FALSE(eo::take_result(other, context));
        EXPECT_TRUE(eo::take_result(*bytes, context));
    }
    {
        eo::EarlyOpen early(path, context);
        eo::release();
        EXPECT_FALSE(eo::take_bytes(path, Stamp::at(path)));
    }
    // Without an early open nothing is registered.
    EXPECT_FALSE(eo::take_bytes(path, Stamp::at(path)));
}

TEST(EarlyOpen, TheLaunchDocumentsFirstInspectionIsTheOneItsOwnJobMakes) {
    for (const char* name : {"pdfjs/tracemonkey.pdf", "pdfjs/annotation-line.pdf",
                             "perf/pdf-spec-1-100.pdf"}) {
        SCOPED_TRACE(name);
        const std::string path = corpus_file(name);
        if (!fs::exists(path)) GTEST_SKIP() << "corpus missing";
        auto whole = [](Fixture& f) {
            return pump(f, [&] {
                return f.app->session.documents.size() == 1 &&
                       !f.app->session.documents[0].info_pending;
            });
        };
        Fixture plain;
        plain.app->session.defer_inspection = true;
        ASSERT_EQ(plain.app->open_path_then(path, std::nullopt), OpenOutcome::Opened);
        ASSERT_TRUE(whole(plain));

        Fixture early_f;
        early_f.app->session.defer_inspection = true;
        eo::EarlyOpen early(path, early_f.app->session.open_context());
        ASSERT_EQ(early_f.app->open_path_then(path, std::nullopt), OpenOutcome::Opened);
        // As at launch: the window lets go of the early open once its files are open.
        eo::release();
        const auto before = eo::inspections_taken();
        ASSERT_TRUE(whole(early_f));
        EXPECT_EQ(eo::inspections_taken(), before + 1) << "the early inspection was used";
        EXPECT_EQ(plain.app->session.documents[0].info, early_f.app->session.documents[0].info);
    }
}

TEST(EarlyOpen, TheEarlyInspectionGoesOnlyToAJobOfItsOwnBytesWithNoPassword) {
    TempDir dir;
    const std::string pdf = dir.file("a.pdf");
    write_file(pdf, pdf_with_pages(3));
    // Bytes the parser refuses: the job's answer is the same failure.
    const std::string junk = dir.file("junk.pdf");
    write_file(junk, std::string("%PDF-1.7\nnothing but this\n"));
    Fixture f;
    auto context = f.app->session.open_context();
    context.defer_inspection = true;
    namespace qd = quorvant_engine::document;

    for (const std::string& path : {pdf, junk}) {
        SCOPED_TRACE(path);
        eo::EarlyOpen early(path, context);
        auto bytes = eo::take_bytes(path, Stamp::at(path));
        ASSERT_TRUE(bytes && *bytes);
        qd::InspectionJob job;
        job.id = quorvant_engine::doc_state::DocId{7};
        job.changes = 3;
        job.bytes = *bytes;

        qd::InspectionJob other = job;
        other.bytes = bytes_of(pdf_with_pages(3));  // equal content, other bytes
        EXPECT_FALSE(eo::take_inspection(other));
        qd::InspectionJob with_password = job;
        with_password.password = quorvant_crypt::SecretBytes::from_text("x");
        EXPECT_FALSE(eo::take_inspection(with_password));

        auto taken = eo::take_inspection(job);
        ASSERT_TRUE(taken);
        const auto made = job.run();
        EXPECT_EQ(taken->id, job.id);
        EXPECT_EQ(taken->changes, job.changes);
        EXPECT_EQ(taken->bytes, job.bytes);
        ASSERT_EQ(taken->info.has_value(), made.info.has_value());
        if (made.info) {
            EXPECT_EQ(*taken->info, *made.info);
        } else {
            EXPECT_EQ(taken->info.error(), made.info.error());
        }
        EXPECT_EQ(taken->info.has_value(), path == pdf);
        EXPECT_FALSE(eo::take_inspection(job)) << "taken once";
    }

    // Released before the window took the open's answer: the inspection goes with it.
    {
        eo::EarlyOpen early(pdf, context);
        auto bytes = eo::take_bytes(pdf, Stamp::at(pdf));
        ASSERT_TRUE(bytes);
        eo::release();
        qd::InspectionJob job;
        job.bytes = *bytes;
        EXPECT_FALSE(eo::take_inspection(job));
    }
    // Taken by the window as a document that waits for its inspection: the inspection outlives
    // the release. A file the open refused waits for none: it goes with the release.
    for (const std::string& path : {pdf, junk}) {
        SCOPED_TRACE(path);
        eo::EarlyOpen early(path, context);
        auto bytes = eo::take_bytes(path, Stamp::at(path));
        ASSERT_TRUE(bytes);
        auto opened = eo::take_result(*bytes, context);
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->has_value(), path == pdf);
        eo::release();
        qd::InspectionJob job;
        job.bytes = *bytes;
        auto taken = eo::take_inspection(job);
        ASSERT_EQ(taken.has_value(), path == pdf);
        if (!taken) continue;
        ASSERT_TRUE(taken->info);
        EXPECT_EQ(taken->info->pages.size(), 3u);
    }
    // An open that inspects whole makes no inspection beside it.
    {
        auto whole = context;
        whole.defer_inspection = false;
        eo::EarlyOpen early(pdf, whole);
        auto bytes = eo::take_bytes(pdf, Stamp::at(pdf));
        ASSERT_TRUE(bytes);
        qd::InspectionJob job;
        job.bytes = *bytes;
        EXPECT_FALSE(eo::take_inspection(job));
    }
}

TEST(EarlyOpen, AFileChangedAfterTheEarlyReadIsReadAgain) {
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    write_file(path, pdf_with_pages(2));
    Fixture f;
    eo::EarlyOpen early(path, f.app->session.open_context());
    // The window looks at the file after the early read and sees another stamp (the file was
    // rewritten in between): the early bytes are refused, and nothing more is handed out.
    auto later = Stamp::at(path);
    ASSERT_TRUE(later);
    later->size += 1;
    EXPECT_FALSE(eo::take_bytes(path, later));
    EXPECT_FALSE(eo::take_bytes(path, Stamp::at(path)));
    // The window then reads the file as it stands.
    write_file(path, pdf_with_pages(5));
    const auto before_count = eo::taken();
    ASSERT_EQ(f.app->open_path_then(path, std::nullopt), OpenOutcome::Opened);
    EXPECT_EQ(eo::taken(), before_count);
    ASSERT_EQ(f.app->session.documents.size(), 1u);
    EXPECT_EQ(f.app->session.documents[0].info.pages.size(), 5u);
}

TEST(EarlyOpen, ItIsPendingOnlyUntilItsAnswerIsIn) {
    EXPECT_FALSE(eo::pending()) << "none registered";
    TempDir dir;
    const std::string path = dir.file("a.pdf");
    write_file(path, pdf_with_pages(3));
    Fixture f;
    const auto context = f.app->session.open_context();
    {
        eo::EarlyOpen early(path, context);
        // Once it no longer counts as pending its answer is in, and still handed out.
        for (int i = 0; i < 10'000 && eo::pending(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(eo::pending());
        const auto bytes = eo::take_bytes(path, Stamp::at(path));
        ASSERT_TRUE(bytes);
        EXPECT_TRUE(eo::take_result(*bytes, context));
        EXPECT_FALSE(eo::pending()) << "taken";
    }
    EXPECT_FALSE(eo::pending()) << "dropped";
    {
        // A read that fails leaves nothing to wait for.
        const std::string missing = dir.file("missing.pdf");
        eo::EarlyOpen early(missing, context);
        EXPECT_FALSE(eo::take_bytes(missing, Stamp::at(missing)));
        EXPECT_FALSE(eo::pending());
    }
    {
        eo::EarlyOpen early(path, context);
        eo::release();
        EXPECT_FALSE(eo::pending()) << "released";
    }
}

}  // namespace

}  // namespace early_open_test
