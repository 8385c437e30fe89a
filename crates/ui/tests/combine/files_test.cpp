// Staged entries: sort keys by name, range checks and their memo, adopting an assessment, and
// the assessment of real files from the corpus (encrypted, restricted, damaged, noise).

#include "quorvant_engine/services.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace files_test_file {

namespace {

namespace files = quorvant_ui::workflows::combine_ui::files;

// Checks staged entries at two levels: hand-built CombineFile values whose page count and range
// text are set directly, and whole files passed as bytes through assess. The range tests depend on
// checked_range leaving its answer in range_check on the entry; later tests change the text, copy
// the entry or call take, and look at what became of that answer. The assessment tests receive a
// variant with three alternatives (assessed, wrong password, unreadable) and check which one came
// back before reading it. Tests on corpus files need the corpus, while the others build their
// input in memory.
files::Bytes bytes_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

files::Bytes corpus(const std::string& rel) {
    return bytes_of(quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string()));
}

// Built on the first call and kept until the process ends, so the assessments here share one set
// of services and the returned reference stays valid.
const quorvant_engine::Services& services() {
    static const quorvant_engine::Services s = quorvant_engine::Services::defaults();
    return s;
}

TEST(SortKey, NamesAndLabels) {
    // The name array is indexed by the enum's numeric value, so reordering one without the other
    // fails here.
    for (std::size_t i = 0; i < files::kSortKeyNames.size(); ++i) {
        EXPECT_EQ(files::sort_key_named(files::kSortKeyNames[i]), static_cast<files::SortKey>(i));
    }
    // An unknown name and an empty one both give an empty result; there is no fallback to a
    // default key.
    EXPECT_FALSE(files::sort_key_named("Size"));
    EXPECT_FALSE(files::sort_key_named(""));
    EXPECT_EQ(files::label(files::SortKey::Name), "File name");
    EXPECT_EQ(files::label(files::SortKey::Warnings), "Warnings");
}

// Leaves the bytes unset: a range check needs just the count and the text, so no PDF has to exist
// behind the entry.
files::CombineFile with_pages(std::uint64_t count, std::string range) {
    files::CombineFile f;
    f.page_count = count;
    f.range = std::move(range);
    return f;
}

TEST(CheckedRange, CountsTakesAndExplains) {
    struct Row {
        std::uint64_t count;
        std::string range;
        // First comes the number of pages taken, with repeats counted. In these rows the second
        // number equals the steps that do not go forward: "3-1" gives 2, "2, 2" gives 1, and a
        // blank range gives 0.
        std::optional<std::pair<std::uint64_t, std::uint64_t>> want;  // none: an error
        // Zero-based indices in the order taken, so "3-1" becomes 2, 1, 0 and a page named twice
        // appears twice.
        std::vector<std::uint64_t> taken;
    };
    const Row rows[] = {
        {5, "   ", std::pair<std::uint64_t, std::uint64_t>{5, 0}, {0, 1, 2, 3, 4}},
        {0, "", std::pair<std::uint64_t, std::uint64_t>{0, 0}, {}},
        {5, "3-1", std::pair<std::uint64_t, std::uint64_t>{3, 2}, {2, 1, 0}},
        {5, "2, 2", std::pair<std::uint64_t, std::uint64_t>{2, 1}, {1, 1}},
        {5, "9", std::nullopt, {}},
        {5, "x", std::nullopt, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE("'" + r.range + "' of " + std::to_string(r.count));
        files::CombineFile f = with_pages(r.count, r.range);
        const files::RangeResult got = f.checked_range();
        // The conditional keeps error() from being called on a result that holds a value. The
        // check is fatal because the lines below read either the value or the error, depending on
        // the row.
        ASSERT_EQ(got.has_value(), r.want.has_value()) << (got ? "" : got.error());
        if (r.want) {
            EXPECT_EQ(*got, *r.want);
        } else {
            EXPECT_FALSE(got.error().empty());
        }
        auto taken = f.pages_taken();
        // The zero-page row is left out: its blank range is valid and counts 0 pages, but the test
        // pins no page list for it.
        if (r.want && r.count > 0) {
            ASSERT_TRUE(taken);
            EXPECT_EQ(*taken, r.taken);
        }
    }
}

TEST(CheckedRange, AnEmptySelectionIsNamed) {
    // Separators alone differ from a blank range. Three spaces mean every page in the table above,
    // while a lone comma is a selection with nothing in it and fails.
    for (const char* text : {",", " , ; "}) {
        SCOPED_TRACE(text);
        files::CombineFile f = with_pages(3, text);
        auto got = f.checked_range();
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), "No pages selected");
        auto taken = f.pages_taken();
        ASSERT_FALSE(taken.has_value());
        EXPECT_EQ(taken.error(), "No pages selected");
    }
    // With no pages there is no page 1, so an explicit range fails here although a blank one
    // passes with 0 pages.
    files::CombineFile none = with_pages(0, "1");
    EXPECT_FALSE(none.checked_range().has_value());
    EXPECT_FALSE(none.pages_taken().has_value());
}

TEST(CheckedRange, ParsesOncePerText) {
    files::CombineFile f = with_pages(5, "1-2");
    // This first call fills range_check; the planted answer below needs it to exist.
    ASSERT_EQ(*f.checked_range(), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
    // A second call with the same text answers from the memo: a planted answer comes back.
    f.range_check->result = std::pair<std::uint64_t, std::uint64_t>{42, 7};
    EXPECT_EQ(*f.checked_range(), (std::pair<std::uint64_t, std::uint64_t>{42, 7}));
    // Changing the text is enough to make the memo stale, with no reset call. The planted 42 must
    // give way to a real parse of three pages.
    f.range = "1-3";
    EXPECT_EQ(*f.checked_range(), (std::pair<std::uint64_t, std::uint64_t>{3, 0}));
    // The memo holds one text at a time, so going back to "1-2" parses again and the planted
    // answer does not return.
    f.range = "1-2";
    EXPECT_EQ(*f.checked_range(), (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
    EXPECT_EQ(f.range_check->text, "1-2");
}

TEST(CombineFile, CopiesShareBytesAndKeepTheirOwnRange) {
    files::CombineFile a = with_pages(3, "1");
    a.bytes = a.file_bytes = bytes_of("%PDF");
    (void)a.checked_range();
    files::CombineFile b = a;
    // The copy starts with the memo for "1" and then checks "2". If the two entries shared one
    // memo, the text read through a below would have become "2".
    b.range = "2";
    (void)b.checked_range();
    EXPECT_EQ(a.range, "1");
    EXPECT_EQ(a.range_check->text, "1");
    EXPECT_EQ(a.bytes.get(), b.bytes.get());
    EXPECT_EQ(a.bytes.get(), a.file_bytes.get());
}

TEST(CombineFile, TakePutsTheNoteFirstAndRenewsTheAuth) {
    files::CombineFile f = with_pages(1, "1");
    f.note = "Includes unsaved changes";
    (void)f.checked_range();
    files::Assessed a;
    a.warnings = {"w1", "w2"};
    // The count goes from 1 to 4, so an answer worked out against the old count no longer holds;
    // take has to drop the memo even though the range text is unchanged.
    a.page_count = 4;
    a.lock = files::Lock::Ready;
    f.take(a, quorvant_crypt::SecretBytes::from_text("pw"));
    EXPECT_EQ(f.warnings, (std::vector<std::string>{"Includes unsaved changes", "w1", "w2"}));
    EXPECT_EQ(f.page_count, 4u);
    EXPECT_FALSE(f.range_check);
    ASSERT_TRUE(f.password);
    EXPECT_EQ(f.password->text(), "pw");
    // The number must grow on the second take although the assessment is the same, so a value
    // remembered from the first can be told apart. Passing no password also clears the stored one.
    const std::uint64_t first = f.auth;
    f.take(a, std::nullopt);
    EXPECT_GT(f.auth, first);
    EXPECT_NE(first, 0u);
    EXPECT_FALSE(f.password);
}

// Lock, problem and first_warning are compared for Ok rows only; in the Wrong row they are
// fillers.
struct AssessRow {
    const char* file;
    std::optional<std::string> password;
    enum { Ok, Wrong, Unread } outcome;
    files::Lock lock;
    std::optional<std::string> problem;
    // Empty means the warnings are not looked at, not that there must be none.
    std::optional<std::string> first_warning;
};

TEST(Assess, RealFiles) {
    if (!quorvant_testkit::corpus_available()) GTEST_SKIP() << "no corpus";
    // One file appears three times. Without a password it is still assessed, as Locked with a
    // problem; with "user" it is Ready with a warning; with "nope" the result is WrongPassword. A
    // missing password is therefore a state of the entry and not a failed assessment.
    const AssessRow rows[] = {
        {"qpdf/copied-positive-P.pdf", std::nullopt, AssessRow::Ok, files::Lock::Ready,
         std::nullopt, "Protected: the combined file won't keep its security settings"},
        {"qpdf/20-pages.pdf", std::nullopt, AssessRow::Ok, files::Lock::Locked,
         "Password-protected", std::nullopt},
        {"qpdf/20-pages.pdf", "user", AssessRow::Ok, files::Lock::Ready, std::nullopt,
         "Unlocked: the combined file won't be password-protected"},
        {"qpdf/20-pages.pdf", "nope", AssessRow::Wrong, files::Lock::Ready, std::nullopt,
         std::nullopt},
        {"pdfjs/issue17215.pdf", std::nullopt, AssessRow::Ok, files::Lock::Restricted,
         "Its security settings don't allow copying pages", std::nullopt},
        {"pdfjs/print_protection.pdf", "password", AssessRow::Ok, files::Lock::Restricted,
         "Opened, but its security settings don't allow combining. Enter the permissions "
         "password.",
         std::nullopt},
    };
    for (const AssessRow& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " with " + r.password.value_or("(none)"));
        const files::Assessment a = files::assess(services(), corpus(r.file), r.password);
        switch (r.outcome) {
        case AssessRow::Wrong: EXPECT_TRUE(std::holds_alternative<files::WrongPassword>(a)); break;
        case AssessRow::Unread: EXPECT_TRUE(std::holds_alternative<files::Unreadable>(a)); break;
        case AssessRow::Ok: {
            const auto* got = std::get_if<files::Assessed>(&a);
            ASSERT_TRUE(got) << (std::holds_alternative<files::Unreadable>(a)
                                     ? std::get<files::Unreadable>(a).text
                                     : "wrong password");
            EXPECT_EQ(got->lock, r.lock);
            EXPECT_EQ(got->problem, r.problem);
            if (r.first_warning) {
                ASSERT_FALSE(got->warnings.empty());
                EXPECT_EQ(got->warnings.front(), *r.first_warning);
            }
            ASSERT_TRUE(got->page_sizes);
            // Restricted files have been opened, so their page count is checked like that of Ready
            // ones. A Locked row must just have page_sizes set.
            if (r.lock != files::Lock::Locked) {
                EXPECT_GT(got->page_count, 0u);
                EXPECT_EQ(got->page_sizes->size(), got->page_count);
            }
            break;
        }
        }
    }
}

TEST(Assess, NoiseIsUnreadable) {
    std::string noise;
    // A formula instead of random numbers keeps the input the same on each run; the bytes begin
    // 13, 110, 207, 48, which is no PDF header.
    for (int i = 0; i < 64; ++i) noise.push_back(static_cast<char>((i * 97 + 13) & 0xff));
    const files::Assessment a = files::assess(services(), bytes_of(noise), std::nullopt);
    ASSERT_TRUE(std::holds_alternative<files::Unreadable>(a));
    EXPECT_FALSE(std::get<files::Unreadable>(a).text.empty());
    // The helper turns a reason into an ordinary Assessed value with no pages. The lock stays
    // Ready, so such an entry is recognised by its problem text and not by its lock.
    const files::Assessed u = files::unreadable("bad");
    EXPECT_EQ(u.problem, "Can't be read: bad");
    EXPECT_EQ(u.page_count, 0u);
    EXPECT_EQ(u.lock, files::Lock::Ready);
}

TEST(Assess, KeepsFiveInspectionNotes) {
    // A page-label tree naming page 1 eight times: the inspection notes seven repeats.
    std::string nums;
    // Key 0 is the zero-based index of page 1. Eight entries make seven repeats, of which the
    // assessment keeps five.
    for (int i = 0; i < 8; ++i) nums += "0 << /S /D >> ";
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R /PageLabels << /Nums [" + nums +
        "] >> >> endobj\n2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    const auto pdf_bytes = bytes_of(pdf);
    const files::Assessment a = files::assess(services(), pdf_bytes, std::nullopt);
    const auto* got = std::get_if<files::Assessed>(&a);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->warnings.size(), 5u);
    EXPECT_NE(got->warnings[0].find("page 1 twice"), std::string::npos) << got->warnings[0];
    EXPECT_EQ(got->page_count, 1u);
    ASSERT_EQ(got->page_sizes->size(), 1u);
    EXPECT_EQ((*got->page_sizes)[0], (std::pair<float, float>{612.0f, 792.0f}));
}

}  // namespace

}  // namespace files_test_file
