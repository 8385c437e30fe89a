// The document queries: permission tests over files protected by qpdf, the security summary
// against qpdf's own reading of every encrypted corpus file, names and object moves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace queries_test {

namespace {

using namespace quorvant_engine;
using namespace quorvant_engine::queries;
using quorvant_testkit::run_tool;

// Copies the text into a shared, read-only byte buffer, so the string it came from may go out of
// scope while a session or document still holds the bytes.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The 20-page corpus file decrypted, then protected again by qpdf with `args`.
std::string protected_file(const quorvant_testkit::TempDir& dir, const std::string& name,
                           const std::vector<std::string>& args) {
    // The decrypted copy is made once for each TempDir and found again by its fixed name. Rows
    // that share `dir` therefore cost one qpdf run each after the first, and all start from the
    // same plain file.
    const std::string plain = dir.file("plain.pdf");
    if (!std::filesystem::exists(plain)) {
        auto r = run_tool({"qpdf", "--password=user", "--decrypt",
                           (quorvant_testkit::corpus_dir() / "qpdf/20-pages.pdf").string(), plain});
        // EXPECT rather than ASSERT: GoogleTest's fatal assertions return without a value, so they
        // can't be used in a function that returns a string.
        EXPECT_EQ(r.exit_code, 0) << r.err;
    }
    // No arguments means an unencrypted fixture: the plain file is returned as it is and nothing
    // is written under `name`.
    if (args.empty()) return quorvant_testkit::read_file(plain);
    std::vector<std::string> argv{"qpdf", "--encrypt"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The lone "--" ends qpdf's encryption options. For "--print=low" the whole command is: qpdf
    // --encrypt u o 256 --print=low -- plain.pdf f1.pdf, where u and o are the user and owner
    // passwords and 256 is the key length.
    argv.insert(argv.end(), {"--", plain, dir.file(name)});
    auto r = run_tool(argv);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return quorvant_testkit::read_file(dir.file(name));
}

// The reference leads to the document the session holds, so the session must outlive every use of
// it; the tests keep both in the same scope.
const document::Document& opened(Session& session, const std::string& bytes,
                                 std::optional<std::string> password) {
    auto id = session.open("fixture.pdf", std::nullopt, bytes_of(bytes), std::move(password));
    EXPECT_TRUE(id.has_value());
    return **session.find(*id);
}

// One fixture and the answers expected of it. `password` may be null, which opens the file with no
// password at all, and `what` labels the failures of its row.
struct PermissionRow {
    const char* what;
    std::vector<std::string> qpdf;  // --encrypt arguments; empty: not encrypted
    const char* password;
    // The rows fill these by position and all six are bool, so a change of order here would still
    // compile and swap the expectations. The order is that of the checks in the loop, with the
    // summary check aside.
    bool modify, copy, annotate, assemble, security, unlock;
};

TEST(Queries, PermissionTableOverQpdfFixtures) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    // In each row `security` and `unlock` are opposites: a document opened with full rights may
    // change its protection and has nothing to unlock, one opened with the user password is the
    // reverse. The owner row forbids copying and modifying on paper, yet expects every change to
    // be allowed, because the owner password overrides the permission bits.
    const std::vector<PermissionRow> rows = {
        {"unencrypted", {}, nullptr, true, true, true, true, true, false},
        // P lacks only bit 12: everything but a security change, and unlocking helps.
        {"low-resolution printing", {"u", "o", "256", "--print=low"}, "u",
         true, true, true, true, false, true},
        // Bit 4 set, bit 11 clear: assembling still passes through the modify bit.
        {"no assembly", {"u", "o", "256", "--assemble=n"}, "u",
         true, true, true, true, false, true},
        {"no copying", {"u", "o", "256", "--extract=n"}, "u",
         true, false, true, true, false, true},
        {"nothing", {"u", "o", "128", "--use-aes=y", "--print=none", "--modify=none",
                     "--extract=n", "--annotate=n"}, "u",
         false, false, false, false, false, true},
        {"owner password", {"u", "o", "256", "--extract=n", "--modify=none"}, "o",
         true, true, true, true, true, false},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A session of its own for each row, declared before `doc` because the document reference
        // points into it.
        Session session;
        // The counter gives each protected file its own name (f1.pdf, f2.pdf and so on), since all
        // rows write into the same directory. Row 0 has no arguments, so it writes just plain.pdf,
        // which the later rows reuse.
        const auto text = protected_file(dir, "f" + std::to_string(n++) + ".pdf", row.qpdf);
        const auto& doc = opened(session, text,
                                 row.password ? std::optional<std::string>(row.password)
                                              : std::nullopt);
        // The answers in this table are those of a document with an editor. Without one several of
        // them turn to false, which the next test covers, so a missing editor has to stop the test
        // here.
        ASSERT_TRUE(doc.editor.has_value());
        EXPECT_EQ(allows_modification(doc), row.modify);
        EXPECT_EQ(allows_copying(doc), row.copy);
        // check_copying is the same decision as allows_copying in the form of a result with a
        // reason; the two must never disagree.
        EXPECT_EQ(check_copying(doc).has_value(), row.copy);
        EXPECT_EQ(allows_annotation(doc), row.annotate);
        EXPECT_EQ(allows_assembly(doc), row.assemble);
        EXPECT_EQ(allows_security_change(doc), row.security);
        EXPECT_EQ(can_unlock(doc), row.unlock);
        // A summary exists exactly for the encrypted rows, and an empty argument list marks the
        // one that isn't.
        EXPECT_EQ(security_summary(doc).has_value(), !row.qpdf.empty());
        if (!row.copy) {
            EXPECT_EQ(check_copying(doc).error().message(),
                      "the document's security settings don't allow copying text and images; "
                      "open it with the owner password to make this change");
        }
    }
}

TEST(Queries, WithoutAnEditorCopyingFollowsTheRasterisersParse) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    struct Row {
        const char* what;
        std::vector<std::string> qpdf;
        std::optional<std::string> password;
        bool copy;
    };
    // The second and fourth rows protect the file in the same way and differ in the password
    // alone, so the change from false to true shows that the rights of the owner password reach
    // the rasteriser's description.
    const std::vector<Row> rows = {
        {"unencrypted", {}, std::nullopt, true},
        {"no copying", {"u", "o", "256", "--extract=n"}, "u", false},
        {"copying allowed", {"u", "o", "256", "--modify=none"}, "u", true},
        {"no copying, owner password", {"u", "o", "256", "--extract=n"}, "o", true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto text = protected_file(dir, "g" + std::to_string(n++) + ".pdf", row.qpdf);
        // A document held without an editor: only the rasteriser's description is there.
        document::Document doc;
        doc.name = "fixture.pdf";
        doc.load_error = "the document's structure could not be read";
        auto info = quorvant_render::inspect::core::inspect(bytes_of(text), row.password);
        ASSERT_TRUE(info.has_value());
        // The document is put together by hand instead of through a session, so `editor` stays
        // empty and what is known of the permissions comes from this inspection and the password
        // stored below.
        doc.info = std::move(*info);
        doc.bytes = bytes_of(text);
        if (row.password) doc.password = quorvant_crypt::SecretBytes::from_text(*row.password);
        EXPECT_EQ(allows_copying(doc), row.copy);
        EXPECT_EQ(check_copying(doc).has_value(), row.copy);
        // The other tests need an editor.
        EXPECT_FALSE(allows_modification(doc));
        // These hold for the unencrypted row and the owner row too: with no editor the answer is
        // no, whatever the file's permissions say.
        EXPECT_FALSE(allows_annotation(doc));
        EXPECT_FALSE(allows_assembly(doc));
        EXPECT_FALSE(allows_security_change(doc));
        EXPECT_FALSE(can_unlock(doc));
        EXPECT_FALSE(security_summary(doc).has_value());
    }
}

// The first quoted word of the manifest's password column.
std::optional<std::string> manifest_password(const std::string& text) {
    // Takes text such as 'abc def' followed by remarks: the closing quote is at 8, the inner text
    // is "abc def", and the cut at the first space leaves "abc". Text that doesn't start with a
    // quote, or never closes it, gives no password, which is different from an empty one.
    if (text.size() < 2 || text.front() != '\'') return std::nullopt;
    auto end = text.find('\'', 1);
    if (end == std::string::npos) return std::nullopt;
    auto inner = text.substr(1, end - 1);
    auto space = inner.find(' ');
    if (space != std::string::npos) inner = inner.substr(0, space);
    return inner;
}

// Returns what follows the first occurrence of `key` up to the end of its line, so "P = " in "R =
// 6\nP = -4\n" gives "-4". A missing key gives an empty string. On a last line without a newline
// the length becomes huge, and substr cuts it to what is there.
std::string line_value(const std::string& text, const std::string& key) {
    auto at = text.find(key);
    if (at == std::string::npos) return {};
    at += key.size();
    return text.substr(at, text.find('\n', at) - at);
}

TEST(Queries, SecuritySummaryAgreesWithQpdfOnEveryEncryptedCorpusFile) {
    QV_REQUIRE_CORPUS();
    int compared = 0;
    for (const auto& f : quorvant_testkit::corpus_files()) {
        // Files whose password isn't known are left out, as neither reader could get past the
        // password to compare anything.
        if (!f.has_feature("enc:") || f.has_feature("enc:password-unknown")) continue;
        SCOPED_TRACE(f.rel);
        const auto password = manifest_password(f.password);
        std::vector<std::string> argv{"qpdf", "--show-encryption"};
        // qpdf and the session get the same password, so both describe the file from the same
        // position.
        if (password) argv.push_back("--password=" + *password);
        argv.push_back(f.path.string());
        const auto shown = run_tool(argv);
        Session session;
        auto id = session.open(f.rel, std::nullopt,
                               bytes_of(quorvant_testkit::read_file(f.path.string())), password);
        if (!id) continue;  // files the rasteriser refuses are not this test's business
        const auto& doc = **session.find(*id);
        // A document held without an editor has no summary, so there is nothing to set against
        // qpdf's reading.
        if (!doc.editor) continue;
        const auto summary = security_summary(doc);
        ASSERT_TRUE(summary.has_value());
        EXPECT_FALSE(summary->pending);
        const std::string method = line_value(shown.out, "stream encryption method: ");
        const std::string r = line_value(shown.out, "R = ");
        // The named stream method decides first. When qpdf prints no such line, `method` is empty
        // and the revision decides: R 2 means the 40-bit key, and for any other revision just the
        // RC4 family is checked, since the key length may vary.
        if (method == "AESv3") {
            EXPECT_EQ(summary->method, "AES, 256-bit");
        } else if (method == "AESv2") {
            EXPECT_EQ(summary->method, "AES, 128-bit");
        } else if (method == "RC4") {
            EXPECT_EQ(summary->method, "RC4, 128-bit");
        } else if (method == "none") {
            EXPECT_EQ(summary->method, "Attachments only");
        } else if (r == "2") {
            EXPECT_EQ(summary->method, "RC4, 40-bit");
        } else {
            EXPECT_TRUE(summary->method.starts_with("RC4, ")) << summary->method;
        }
        // qpdf's P is signed; ours is the same word unsigned.
        EXPECT_EQ(static_cast<std::int32_t>(summary->permissions),
                  std::stoi(line_value(shown.out, "P = ")));
        ++compared;
    }
    // The loop skips files in several places, so without this count a run that compared nothing
    // would pass.
    EXPECT_GT(compared, 20);
}

TEST(Queries, PendingProtectionIsSummarisedAndRemovalHidesIt) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    Session session;
    const auto text = protected_file(dir, "h.pdf", {"u", "o", "256", "--print=low"});
    auto id = session.open("h.pdf", std::nullopt, bytes_of(text), std::string("u"));
    ASSERT_TRUE(id.has_value());
    auto& doc = **session.find(*id);
    // Taken before the removal, so the missing summary below is known to come from the removal and
    // not from the file.
    ASSERT_EQ(security_summary(doc)->method, "AES, 256-bit");
    // Encryption removed in this session and not yet saved: no summary, while the permission
    // tests still follow the handler the file was opened with.
    doc.editor->doc.remove_encryption();
    EXPECT_FALSE(security_summary(doc).has_value());
    // The file was opened with the user password. Taking the encryption out of the document in
    // memory must not raise the rights of whoever opened it.
    EXPECT_FALSE(allows_security_change(doc));
    EXPECT_TRUE(can_unlock(doc));
}

document::Document titled(const std::string& title, bool display) {
    // When the flag is off the key is left out altogether instead of being written as false, so
    // that case also covers a catalog without viewer preferences.
    const std::string prefs = display ? "/ViewerPreferences << /DisplayDocTitle true >>" : "";
    const auto text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R )" + prefs + R"( >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /Title (x) >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 4 0 R >>
startxref
{{startxref}}
%%EOF
)");
    auto store = quorvant_cos::document::Document::open_as(
        bytes_of(text), {}, quorvant_cos::document::Document::kMaxDecodeLimit);
    EXPECT_TRUE(store.has_value());
    document::Document doc;
    doc.name = "report.pdf";
    // The editor holds the catalog with the display flag, while the title under test goes straight
    // into `info`. The file's own title is always "x", so the two sources can't be mistaken for
    // each other.
    doc.editor.emplace(std::move(*store));
    doc.info.title = title;
    return doc;
}

TEST(Queries, DisplayNameUsesOnlyARealTitle) {
    struct Row {
        const char* title;
        bool display;
        const char* shown;
    };
    // The rows fix how a title is judged. Surrounding white space is trimmed, including U+3000 and
    // U+00A0; "untitled" is refused in any case but as the whole title alone, and so is
    // "about:blank"; "data:" and "blob:" are refused as beginnings. A refused title falls back to
    // the file name.
    const Row rows[] = {
        {"Annual report", true, "Annual report"},
        {"  Annual report\u3000", true, "Annual report"},
        {"Annual report", false, "report.pdf"},
        {"untitled", true, "report.pdf"},
        {"UNTITLED", true, "report.pdf"},
        {"Untitled document", true, "Untitled document"},
        {"about:blank", true, "report.pdf"},
        {"About:Blank page", true, "About:Blank page"},
        {"data:text/plain", true, "report.pdf"},
        {"Blob:xyz", true, "report.pdf"},
        {" \u00a0 ", true, "report.pdf"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.title);
        EXPECT_EQ(display_name(titled(row.title, row.display)), row.shown);
    }
    // Without an editor there is no catalog that asks for the title to be shown, so the file name
    // is used although the title is a real one.
    document::Document bare;
    bare.name = "x.pdf";
    bare.info.title = "Real title";
    EXPECT_EQ(display_name(bare), "x.pdf");
    EXPECT_TRUE(has_info(titled("x", true), "Title"));
    EXPECT_FALSE(has_info(titled("x", true), "Author"));
}

TEST(Queries, ObjectMoveOffsetFollowsRotationAndBox) {
    // The page is 200 wide and 100 high in user space and is shown turned clockwise by 90 degrees,
    // so `size`, the size on screen, is 100 by 200. User space's upward direction then points
    // right on the screen, which makes a move of (10, 0) on screen (0, 10) on the page.
    document::Document doc;
    quorvant_render::inspect::PageInfo page;
    page.visible_box = {0, 0, 200, 100};
    page.size = {100, 200};
    page.rotation = 90;
    doc.info.pages.push_back(page);
    auto r = object_move_offset(doc, 0, {10, 0});
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->first, 0);
    EXPECT_DOUBLE_EQ(r->second, 10);
    EXPECT_EQ(object_move_offset(doc, 0, {0, 0}).error(), "the move must be finite and non-zero");
    EXPECT_EQ(object_move_offset(doc, 0, {std::nan(""), 1}).error(),
              "the move must be finite and non-zero");
    // The document has one page, index 0, so index 1 stands for a page deleted while the move was
    // under way.
    EXPECT_EQ(object_move_offset(doc, 1, {1, 1}).error(), "the page no longer exists");
    // Unrotated: y grows downwards on the screen and upwards in user space.
    doc.info.pages[0].rotation = 0;
    // `size` is the size after rotation, so it has to be swapped back together with the rotation;
    // the visible box stays as it was.
    doc.info.pages[0].size = {200, 100};
    r = object_move_offset(doc, 0, {20, 10});
    EXPECT_DOUBLE_EQ(r->first, 20);
    EXPECT_DOUBLE_EQ(r->second, -10);
}

TEST(Queries, RedactionMarksCountExactSubtype) {
    document::Document doc;
    for (const char* s : {"Redact", "redact", "Redaction", "Redact", "Square"}) {
        quorvant_render::inspect::Annotation a;
        a.subtype = s;
        doc.info.annotations.push_back(a);
    }
    // Subtype names are compared exactly and with case, so of the five just the two spelled
    // "Redact" count. No editor is needed: the count comes from the inspected annotations.
    EXPECT_EQ(redaction_marks(doc), 2u);
}

}  // namespace

}  // namespace queries_test
