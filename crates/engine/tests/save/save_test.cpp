// Saving: incremental updates that keep every byte of the file as last saved, full rewrites,
// the read-back before writing, the rebase on the saved bytes, password values kept out of
// files, and crash-recovery snapshots. Real files and peer tools are the oracles.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/save.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_forms/service.hpp"
#include "quorvant_forms/values.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_xfdf/testing/fake.hpp"
#include "save_support.hpp"

namespace save_test_file {

namespace {

using namespace quorvant_engine;
using namespace save_test;
using quorvant_engine::doc_state::DocId;
using quorvant_engine::edit::RotatePages;
using quorvant_testkit::run_tool;

bool starts_with(const Bytes& whole, const Bytes& prefix) {
    return whole->size() >= prefix->size() &&
           std::equal(prefix->begin(), prefix->end(), whole->begin());
}

// The road of one save as the window runs it: bytes, read-back, write, rebase.
struct Saved {
    Bytes bytes;
    std::string path;
};

// ---- every corpus file that can be edited ----

class SaveCorpus : public ::testing::TestWithParam<int> {};

TEST_P(SaveCorpus, RotatedFirstPageIsAppendedReadBackAndAgreesWithPeers) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    ASSERT_TRUE(quorvant_testkit::tool_exists("pdfinfo"));
    const int shard = GetParam();
    quorvant_testkit::TempDir dir;
    int saved = 0, rewritten = 0, index = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (index++ % 8 != shard) continue;
        SCOPED_TRACE(file.rel);
        auto password = manifest_password(file.password);
        auto original = read_bytes(file.path.string());
        Session session;
        auto id = session.open(file.rel, file.path.string(), original, password);
        if (!id) continue;
        auto& doc = *session.find(*id).value();
        if (!doc.editor) continue;
        const bool rebuilt = doc.editor->doc.revisions().empty();
        const auto notes = doc.editor->doc.repair_notes();
        if (!session.apply(*id, RotatePages{{0}, 90})) continue;  // not allowed, or signed

        auto bytes = session.save_bytes(*id);
        ASSERT_TRUE(bytes) << bytes.error().message();
        auto checked = session.check_save(*id, *bytes);
        ASSERT_TRUE(checked) << checked.error().message();
        auto out = dir.file(std::to_string(index) + ".pdf");
        quorvant_testkit::write_file(out, text_of(*bytes));
        auto marked = session.mark_saved(*id, *bytes, out);
        ASSERT_TRUE(marked) << marked.error().message();
        EXPECT_FALSE(doc.modified);
        EXPECT_EQ(doc.editor->doc.file(), *bytes);
        EXPECT_EQ(doc.editor->saved_bytes, *bytes);
        EXPECT_EQ(doc.name, std::to_string(index) + ".pdf");
        ++saved;
        if (rebuilt) {
            ++rewritten;
        } else {
            EXPECT_TRUE(starts_with(*bytes, original)) << "the file as opened is not a prefix";
        }

        // Peers: no new qpdf complaint, the same pages, page 1 turned by a quarter.
        int before = file.qpdf_check >= 0 ? file.qpdf_check : qpdf_check(file.path.string(), password);
        EXPECT_LE(qpdf_check_rank(qpdf_check(out, password)), qpdf_check_rank(before));
        // A dynamic XFA form was laid out as it opened: its pages are the layout's.
        if (long n = qpdf_pages(file.path.string(), password); n >= 0) {
            EXPECT_EQ(qpdf_pages(out, password), doc.xfa_report ? static_cast<long>(doc.info.pages.size()) : n);
        }
        if (int rot = pdfinfo_rotation(file.path.string(), password); rot >= 0) {
            EXPECT_EQ(pdfinfo_rotation(out, password), (rot + 90) % 360);
        }

        // The store reads the saved file without a repair it did not need before.
        quorvant_cos::document::Credentials credentials;
        credentials.password = password;
        auto reopened =
            quorvant_cos::document::Document::open_as(*bytes, credentials, 1ULL << 30);
        ASSERT_TRUE(reopened) << reopened.error().message();
        // Compared without their offsets: a file whose offsets count from a header after
        // leading junk is read with the same retry in every section, the new one included.
        auto kinds = [](const std::vector<std::string>& list) {
            std::set<std::string> stripped;
            for (auto note : list) {
                std::erase_if(note, [](char c) { return c >= '0' && c <= '9'; });
                stripped.insert(note);
            }
            return stripped;
        };
        auto known = kinds(notes);
        for (const auto& note : kinds(reopened->repair_notes()))
            EXPECT_TRUE(known.contains(note)) << note;
    }
    std::fprintf(stderr, "saved %d (%d written anew)\n", saved, rewritten);
    EXPECT_GT(saved, 15);
}

INSTANTIATE_TEST_SUITE_P(Shards, SaveCorpus, ::testing::Range(0, 8));

// ---- the buffer of the last save ----

TEST(SaveBytes, UnchangedDocumentGivesTheVeryBufferOfTheLastSave) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto original = read_bytes(corpus("qpdf/20-pages.pdf"));
    auto id = session.open("20-pages.pdf", {}, original, "user").value();
    EXPECT_EQ(session.save_bytes(id)->get(), original.get());
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    auto first = session.save_bytes(id).value();
    EXPECT_NE(first.get(), original.get());
    ASSERT_TRUE(session.check_save(id, first));
    ASSERT_TRUE(session.mark_saved(id, first, std::nullopt));
    EXPECT_EQ(session.save_bytes(id)->get(), first.get());
    EXPECT_EQ(session.save_bytes(id)->get(), first.get());
    EXPECT_EQ(session.save_bytes(DocId{42}).error().message(), "no such document");
}

TEST(SaveBytes, AFileWhoseCrossReferenceWasRebuiltIsWrittenAnewOnce) {
    // The startxref offset points into nowhere: the store rebuilds the index from the objects.
    auto text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
999999
%%EOF
)");
    Session session;
    auto original = bytes_of(text);
    auto id = session.open("broken.pdf", {}, original, std::nullopt).value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(doc.editor->doc.revisions().empty());
    auto first = session.save_bytes(id).value();
    EXPECT_NE(first.get(), original.get());
    EXPECT_FALSE(starts_with(first, original));
    ASSERT_TRUE(session.check_save(id, first));
    ASSERT_TRUE(session.mark_saved(id, first, std::nullopt));
    EXPECT_TRUE(doc.editor->doc.repair_notes().empty());
    EXPECT_EQ(session.save_bytes(id)->get(), first.get());
}

TEST(SaveBytes, AfterUndoPastASaveTheUpdateGoesOntoTheSavedFile) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    Session session;
    auto id = session.open("20-pages.pdf", {}, read_bytes(corpus("qpdf/20-pages.pdf")), "user")
                  .value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(session.apply(id, RotatePages{{1}, 180}));
    auto first = session.save_bytes(id).value();
    ASSERT_TRUE(session.check_save(id, first));
    ASSERT_TRUE(session.mark_saved(id, first, std::nullopt));
    EXPECT_FALSE(doc.modified);
    // The working document now comes from the undo entry, read from the original bytes.
    ASSERT_TRUE(session.undo(id));
    EXPECT_TRUE(doc.modified);
    EXPECT_NE(doc.editor->doc.file(), first);
    auto second = session.save_bytes(id).value();
    EXPECT_TRUE(starts_with(second, first));
    ASSERT_TRUE(session.check_save(id, second));
    auto out = dir.file("second.pdf");
    quorvant_testkit::write_file(out, text_of(second));
    // Read like the document before the undone edit, by us and by a peer.
    auto info = quorvant_render::inspect::core::inspect(second, std::string("user")).value();
    EXPECT_EQ(info.pages[0].rotation, 90);
    EXPECT_EQ(info.pages[1].rotation, 0);
    auto r = run_tool({"pdfinfo", "-upw", "user", "-f", "1", "-l", "2", out});
    EXPECT_THAT(r.out, ::testing::ContainsRegex("Page +1 rot: +90\n"));
    EXPECT_THAT(r.out, ::testing::ContainsRegex("Page +2 rot: +0\n"));
    EXPECT_EQ(qpdf_check(out, "user"), 0);
    ASSERT_TRUE(session.mark_saved(id, second, out));
    EXPECT_EQ(doc.name, "second.pdf");
    EXPECT_EQ(doc.path, out);
}

// The same without encryption, where the appended section is read back against a kept index:
// the save after the undo is read back whole, as it is appended to the saved file and not to
// the bytes the undone state was read from.
TEST(SaveBytes, AfterUndoPastASaveAnUnencryptedFileSavesAgain) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("tracemonkey.pdf", {}, read_bytes(corpus("pdfjs/tracemonkey.pdf")),
                           std::nullopt)
                  .value();
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    auto first = session.save_bytes(id).value();
    ASSERT_TRUE(session.check_save(id, first));
    ASSERT_TRUE(session.mark_saved(id, first, std::nullopt));
    ASSERT_TRUE(session.apply(id, RotatePages{{1}, 180}));
    auto second = session.save_bytes(id).value();
    ASSERT_TRUE(session.check_save(id, second));
    ASSERT_TRUE(session.mark_saved(id, second, std::nullopt));
    ASSERT_TRUE(session.undo(id));
    auto third = session.save_bytes(id).value();
    EXPECT_TRUE(starts_with(third, second));
    const auto checked = session.check_save(id, third);
    ASSERT_TRUE(checked) << checked.error().message();
    auto info = quorvant_render::inspect::core::inspect(third, std::nullopt).value();
    EXPECT_EQ(info.pages[0].rotation, 90);
    EXPECT_EQ(info.pages[1].rotation, 0);
    ASSERT_TRUE(session.mark_saved(id, third, std::nullopt));
}

// ---- signed files ----

// The "Signature Validation:" verdicts pdfsig gives, in order.
std::vector<std::string> verdicts(const std::string& path) {
    auto r = run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
    std::vector<std::string> out;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line))
        if (line.find("Signature Validation:") != std::string::npos) out.push_back(line);
    return out;
}

TEST(SaveSigned, FullRewriteRefusedAndEverySignatureKeepsItsVerdict) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("pdfsig"));
    quorvant_testkit::TempDir dir;
    int signed_files = 0, rotated = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (!file.has_feature("signed")) continue;
        SCOPED_TRACE(file.rel);
        auto before = verdicts(file.path.string());
        if (before.empty()) continue;  // pdfsig reports no signature
        Session session;
        auto id = session.open(file.rel, {}, read_bytes(file.path.string()),
                               manifest_password(file.password));
        if (!id) continue;
        ++signed_files;
        auto full = session.save_full_bytes(*id);
        ASSERT_FALSE(full);
        EXPECT_EQ(full.error().message(),
                  "this document is signed: rewriting it would invalidate its signatures (save it "
                  "incrementally instead)");
        // A rotation where the file allows it; otherwise the unchanged save.
        bool turned = static_cast<bool>(session.apply(*id, RotatePages{{0}, 90}));
        rotated += turned;
        auto bytes = session.save_bytes(*id);
        ASSERT_TRUE(bytes) << bytes.error().message();
        ASSERT_TRUE(session.check_save(*id, *bytes));
        auto out = dir.file("signed-" + std::to_string(signed_files) + ".pdf");
        quorvant_testkit::write_file(out, text_of(*bytes));
        EXPECT_EQ(verdicts(out), before);
        if (turned) {
            EXPECT_GE(pdfinfo_rotation(out, manifest_password(file.password)), 0);
        }
    }
    std::fprintf(stderr, "signed %d, rotated %d\n", signed_files, rotated);
    EXPECT_GE(signed_files, 4);
    EXPECT_GE(rotated, 2);
}

// ---- password values ----

// One page with a password text field holding no value yet.
std::string password_form() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /Rect [10 10 150 30] /P 3 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

constexpr const char* kSecret = "Zq7-hunter-Secret";

// The bytes the recovery store is given for a snapshot, as its writer finishes it.
Bytes stored(const Session& session, const doc_state::RecoverySnapshot& snapshot) {
    auto bytes = doc_state::finish_snapshot(session.services(), snapshot);
    EXPECT_TRUE(bytes) << bytes.error().message();
    return bytes ? *bytes : nullptr;
}

// Fills the field as a form edit would, with the refresh an applied edit makes.
void fill_password(Session& session, DocId id) {
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(doc.editor->doc.update_dict(4, 0, [](quorvant_cos::Dict& d) {
        d.set("V", quorvant_cos::Object(quorvant_cos::PdfString::text(kSecret)));
    }));
    ASSERT_TRUE(session.refresh_with_indexes(doc, true));
    doc.modified = true;
    doc.changes += 1;
}

// Every string and decoded stream of the file, as qpdf reads it.
std::string qpdf_json(const std::string& path) {
    auto r = run_tool({"qpdf", "--json", "--json-stream-data=inline", "--decode-level=all", path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return r.out;
}

TEST(SavePasswords, TheValueReachesNoFileAndComesBackAfterTheSave) {
    quorvant_testkit::TempDir dir;
    Session session;
    auto id = session.open("form.pdf", {}, bytes_of(password_form()), std::nullopt).value();
    auto& doc = *session.find(id).value();
    fill_password(session, id);
    // The working bytes hold the value; none of the written ones do.
    EXPECT_NE(text_of(doc.bytes).find(kSecret), std::string::npos);
    auto snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    // Taking the snapshot walked no field: the window's writer does that.
    EXPECT_EQ(doc.password_cell.peek(), nullptr);
    ASSERT_NE(snaps[0].unchecked, nullptr);
    EXPECT_FALSE(snaps[0].fields_clear);
    auto incremental = session.save_bytes(id).value();
    auto full = session.save_full_bytes(id).value();
    const std::vector<std::pair<std::string, Bytes>> written{
        {"snapshot", stored(session, snaps[0])}, {"incremental", incremental}, {"full", full}};
    for (const auto& [name, bytes] : written) {
        SCOPED_TRACE(name);
        auto out = dir.file(name + ".pdf");
        quorvant_testkit::write_file(out, text_of(bytes));
        auto json = qpdf_json(out);
        EXPECT_THAT(json, ::testing::HasSubstr("\"u:pin\""));  // the field is there
        EXPECT_EQ(json.find(kSecret), std::string::npos);
        EXPECT_EQ(text_of(bytes).find(kSecret), std::string::npos);
    }
    ASSERT_TRUE(session.check_save(id, incremental));
    ASSERT_TRUE(session.mark_saved(id, incremental, std::nullopt));
    auto values = quorvant_forms::store::password_values(doc.editor->doc);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, "pin");
    EXPECT_EQ(values[0].second.text(), kSecret);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.editor->saved_bytes, incremental);
}

// A password field with the default "x", filled through the session as a user would.
TEST(SavePasswords, ADefaultIsWrittenAndNoAppearanceOfTheTypedValueRemains) {
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const std::string form = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R] /DA (/Helv 0 Tf 0 g) >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Annots [4 0 R 5 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /DV (x) /DA (/Helv 12 Tf 0 g) /Rect [10 10 250 30] /P 3 0 R >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /T (note) /DA (/Helv 12 Tf 0 g) /Rect [10 50 250 70] /P 3 0 R >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    quorvant_testkit::TempDir dir;
    Session session;
    auto id = session.open("form.pdf", {}, bytes_of(form), std::nullopt).value();
    auto& doc = *session.find(id).value();
    using quorvant_forms::FieldValue;
    ASSERT_TRUE(session.apply(id, edit::FillIn{"pin", FieldValue::Text{kSecret}}));
    ASSERT_TRUE(session.apply(id, edit::FillIn{"note", FieldValue::Text{"plain words"}}));
    const std::string stars(std::string_view(kSecret).size(), '*');
    // The secret's own appearance is drawn in the working document.
    const auto working = quorvant_forms::values::password_values(doc.editor->doc);
    ASSERT_EQ(working.size(), 1u);
    EXPECT_EQ(working[0].second.text(), kSecret);

    auto snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    auto saved = session.save_bytes(id).value();
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, Bytes>>{
             {"snapshot", stored(session, snaps[0])}, {"saved", saved}}) {
        SCOPED_TRACE(name);
        const auto out = dir.file(name + ".pdf");
        quorvant_testkit::write_file(out, text_of(bytes));
        const auto check = run_tool({"qpdf", "--check", out});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto json = run_tool({"qpdf", "--json", "--json-key=acroform", out});
        EXPECT_THAT(json.out, ::testing::HasSubstr("\"value\": \"u:x\""));
        EXPECT_THAT(json.out, ::testing::HasSubstr("\"value\": \"u:plain words\""));
        // Every string and every stream, decoded.
        const auto qdf = run_tool({"qpdf", "--qdf", "--object-streams=disable", out, "-"});
        ASSERT_EQ(qdf.exit_code, 0) << qdf.err;
        EXPECT_EQ(qdf.out.find(kSecret), std::string::npos);
        EXPECT_EQ(qdf.out.find(stars), std::string::npos);
        EXPECT_THAT(qdf.out, ::testing::HasSubstr("(*) Tj"));  // the default, drawn
        EXPECT_THAT(qdf.out, ::testing::HasSubstr("(plain words) Tj"));
        EXPECT_EQ(qpdf_json(out).find(kSecret), std::string::npos);
    }
    ASSERT_TRUE(session.check_save(id, saved));
    ASSERT_TRUE(session.mark_saved(id, saved, std::nullopt));
    // The open document holds and shows the typed value again.
    const auto back = quorvant_forms::values::password_values(doc.editor->doc);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].first, "pin");
    EXPECT_EQ(back[0].second.text(), kSecret);
    EXPECT_FALSE(doc.modified);
}

// ---- the read-back ----

TEST(CheckSave, ADroppedPageFailsAndNothingIsMarkedSaved) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    auto out = dir.file("short.pdf");
    auto r = run_tool({"qpdf", corpus("qpdf/20-pages.pdf"), "--password=user", "--pages", ".",
                       "1-19", "--", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Session session;
    auto original = read_bytes(corpus("qpdf/20-pages.pdf"));
    auto id = session.open("20-pages.pdf", {}, original, "user").value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    auto changes = doc.changes;
    auto e = session.check_save(id, read_bytes(out));
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "the edited document could not be reopened: the edit changed the page count from "
              "20 to 19");
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.changes, changes);
    EXPECT_EQ(doc.editor->saved_bytes, original);
    // Bytes that are no PDF at all.
    auto junk = session.check_save(id, bytes_of("not a pdf"));
    ASSERT_FALSE(junk);
    EXPECT_THAT(junk.error().message(),
                ::testing::StartsWith("the edited document could not be reopened: "));
    // A document without an editor passes: its bytes are the file as read.
}

TEST(WriteNew, ADerivedFileIsReadBackWithItsPageCount) {
    QV_REQUIRE_CORPUS();
    Session session;
    session.clock = [] { return std::int64_t{1700000000}; };
    auto id = session.open("a", {}, read_bytes(corpus("pdfjs/issue12337.pdf")), std::nullopt)
                  .value();
    auto& doc = *session.find(id).value();
    auto bytes = session.write_new(doc.editor->doc);
    ASSERT_TRUE(bytes) << bytes.error().message();
    auto info = quorvant_render::inspect::core::inspect(*bytes, std::nullopt).value();
    EXPECT_EQ(info.pages.size(), 14u);
    auto reopened = quorvant_cos::document::Document::open_as(*bytes, {}, 1ULL << 30).value();
    auto info_dict = reopened.dict(*reopened.trailer().get("Info"));
    ASSERT_TRUE(info_dict);
    EXPECT_EQ(info_dict->get("ModDate")->as_string()->to_text(), "D:20231114221320Z");
}

// ---- snapshots ----

TEST(Snapshots, OneEditOneSnapshotThenNoneUntilTheNextChange) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("20-pages.pdf", {}, read_bytes(corpus("qpdf/20-pages.pdf")), "user")
                  .value();
    auto other = session.open("a.pdf", "/x/a.pdf", read_bytes(corpus("pdfjs/issue12337.pdf")),
                              std::nullopt)
                     .value();
    auto& doc = *session.find(id).value();
    EXPECT_TRUE(session.autosave_snapshots().empty());
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    auto snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].id, id);
    EXPECT_EQ(snaps[0].name, "20-pages.pdf");
    EXPECT_FALSE(snaps[0].path);
    EXPECT_TRUE(snaps[0].encrypted);
    // The file bytes, not written again.
    EXPECT_EQ(stored(session, snaps[0]).get(), doc.bytes.get());
    EXPECT_TRUE(session.autosave_snapshots().empty());
    ASSERT_TRUE(session.apply(other, RotatePages{{0}, 90}));
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 2u);  // in tab order
    EXPECT_EQ(snaps[0].id, id);
    EXPECT_EQ(snaps[1].id, other);
    EXPECT_EQ(snaps[1].path, "/x/a.pdf");
    EXPECT_FALSE(snaps[1].encrypted);
    // Saved documents are not snapshotted.
    auto bytes = session.save_bytes(id).value();
    ASSERT_TRUE(session.mark_saved(id, bytes, std::nullopt));
    ASSERT_TRUE(session.apply(other, RotatePages{{0}, 90}));
    snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0].id, other);
}

// Page edits between snapshots: a form without a password value is snapshotted as its bytes
// are; once a value is typed, even in a batch with page edits, and after later page edits, the
// snapshot is written anew without it.
TEST(Snapshots, PageEditsKeepThePasswordAnswerOfTheDocumentTheyChange) {
    const std::string form = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R 6 0 R] /Count 3 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /Rect [10 10 150 30] /P 3 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
6 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    using quorvant_forms::FieldValue;
    Session session;
    auto id = session.open("form.pdf", {}, bytes_of(form), std::nullopt).value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(session.apply(id, edit::DeletePages{{2}}));
    auto snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(stored(session, snaps[0]).get(), doc.bytes.get());
    ASSERT_TRUE(session.apply(id, edit::ReversePages{{0, 1}}));
    snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(stored(session, snaps[0]).get(), doc.bytes.get());

    ASSERT_TRUE(session.apply(
        id, edit::Batch{"b", {edit::MovePages{{0}, 2}, edit::FillIn{"pin", FieldValue::Text{kSecret}}}}));
    ASSERT_EQ(quorvant_forms::values::password_values(doc.editor->doc).size(), 1u);
    snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_NE(stored(session, snaps[0]).get(), doc.bytes.get());
    EXPECT_EQ(text_of(stored(session, snaps[0])).find(kSecret), std::string::npos);
    EXPECT_THAT(text_of(stored(session, snaps[0])), ::testing::HasSubstr("(pin)"));
    for (const edit::Edit& e : {edit::Edit{edit::InsertBlankPage{0}}, edit::Edit{RotatePages{{0}, 90}},
                                edit::Edit{edit::DeletePages{{0}}}}) {
        ASSERT_TRUE(session.apply(id, e));
        snaps = session.autosave_snapshots();
        ASSERT_EQ(snaps.size(), 1u);
        EXPECT_NE(stored(session, snaps[0]).get(), doc.bytes.get());
        EXPECT_EQ(text_of(stored(session, snaps[0])).find(kSecret), std::string::npos);
    }
}

// The snapshot's question whether a form has password fields is answered by the open, so the
// first snapshot walks nothing on the frame: the answer arrives with the document and equals a
// fresh walk of its store, on corpus forms (some of them repaired at open or encrypted) and on
// made forms whose typed password widget is listed in the form's fields or only in a page's
// /Annots, holds no value, or is no password field at all.
TEST(Snapshots, ThePasswordFieldAnswerArrivesWithTheOpenedDocument) {
    QV_REQUIRE_CORPUS();
    const std::string head = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R";
    const std::string pages =
        "2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    const std::string tail =
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n";
    auto widget = [](std::string flags, std::string value) {
        return "4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff " + flags + value +
               " /T (pin) /Rect [10 10 150 30] /P 5 0 R >> endobj\n";
    };
    const std::string typed = " /V (4711)";
    const std::string fields = " /AcroForm << /Fields [4 0 R] >> >> endobj\n";
    const std::string on_page =
        "5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj\n";
    struct Made {
        std::string name;
        std::string text;
        bool expected;
    };
    const std::vector<Made> made = {
        {"in the fields", head + fields + pages + widget("8192", typed) + on_page + tail, true},
        {"only in /Annots", head + " >> endobj\n" + pages + widget("8192", typed) + on_page + tail,
         true},
        {"no value typed", head + fields + pages + widget("8192", "") + on_page + tail, false},
        {"plain text field", head + fields + pages + widget("0", typed) + on_page + tail, false},
    };
    auto check = [](Session& session, DocId id) {
        auto& doc = *session.find(id).value();
        if (!doc.editor) return std::optional<bool>{};
        auto answer = doc.password_cell.peek();
        EXPECT_NE(answer, nullptr) << "the first snapshot would walk the form";
        if (!answer) return std::optional<bool>{};
        EXPECT_EQ(*answer, !quorvant_forms::values::password_fields(doc.editor->doc).empty());
        return std::optional<bool>{*answer};
    };
    for (const auto& m : made) {
        SCOPED_TRACE(m.name);
        Session session;
        auto id = session.open("form.pdf", {}, bytes_of(quorvant_testkit::build_pdf(m.text)),
                               std::nullopt);
        ASSERT_TRUE(id);
        EXPECT_EQ(check(session, *id), std::optional<bool>{m.expected});
    }
    int forms = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        if (!file.has_feature("acroform") || file.bytes > 2'000'000) continue;
        SCOPED_TRACE(file.rel);
        Session session;
        auto id = session.open(file.rel, file.path.string(), read_bytes(file.path.string()),
                               manifest_password(file.password));
        if (!id) continue;
        if (check(session, *id)) ++forms;
    }
    EXPECT_GT(forms, 20);
}

// Edits made at once after the open do not keep the answer the open brought when they may
// change it: a value typed into a password field stays out of the snapshot, and so it does after
// a page edit and after undoing that.
TEST(Snapshots, EditsRightAfterTheOpenAreNotMissedByItsPasswordAnswer) {
    const std::string form = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /Rect [10 10 150 30] /P 3 0 R >> endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    using quorvant_forms::FieldValue;
    Session session;
    auto id = session.open("form.pdf", {}, bytes_of(form), std::nullopt).value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(session.apply(id, edit::FillIn{"pin", FieldValue::Text{kSecret}}));
    auto snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(text_of(stored(session, snaps[0])).find(kSecret), std::string::npos);
    ASSERT_TRUE(session.apply(id, edit::MovePages{{0}, 1}));
    snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(text_of(stored(session, snaps[0])).find(kSecret), std::string::npos);
    // Back to the typed value before the move: still kept out.
    ASSERT_TRUE(session.undo(id));
    snaps = session.autosave_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_NE(stored(session, snaps[0]).get(), doc.bytes.get());
    EXPECT_EQ(text_of(stored(session, snaps[0])).find(kSecret), std::string::npos);
}

// A long document without forms: after each page deletion its snapshot is its bytes as they are.
TEST(Snapshots, ADocumentWithoutFormsIsSnapshottedAsItsBytesAfterPageEdits) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("20-pages.pdf", {}, read_bytes(corpus("qpdf/20-pages.pdf")), "user")
                  .value();
    auto& doc = *session.find(id).value();
    for (const edit::Edit& e : {edit::Edit{edit::DeletePages{{3}}}, edit::Edit{edit::DeletePages{{0, 1}}},
                                edit::Edit{edit::MovePages{{0}, 5}}}) {
        ASSERT_TRUE(session.apply(id, e));
        auto snaps = session.autosave_snapshots();
        ASSERT_EQ(snaps.size(), 1u);
        EXPECT_EQ(stored(session, snaps[0]).get(), doc.bytes.get());
    }
    EXPECT_EQ(doc.info.pages.size(), 17u);
}

// ---- merging form data ----

TEST(MergeDataFiles, TheFirstUnreadableFileEndsTheMerge) {
    using quorvant_xfdf::DataError;
    ::testing::StrictMock<quorvant_xfdf::testing::FakeService> data;
    auto a = bytes_of("a"), b = bytes_of("b"), c = bytes_of("c");
    EXPECT_CALL(data, data_values(a)).WillOnce(::testing::Return(quorvant_xfdf::Values{{"x", {"1"}}}));
    EXPECT_CALL(data, data_values(b))
        .WillOnce(::testing::Return(std::unexpected(DataError::not_form_data())));
    auto merged = doc_state::merge_data_files(data, {{"a.fdf", a}, {"b.txt", b}, {"c.xml", c}});
    EXPECT_EQ(merged.error(), "b.txt: this file isn't XFDF, FDF, XML or text form data");

    ::testing::StrictMock<quorvant_xfdf::testing::FakeService> good;
    EXPECT_CALL(good, data_values).Times(2).WillRepeatedly(
        ::testing::Return(quorvant_xfdf::Values{{"x", {"1"}}}));
    EXPECT_CALL(good, merge_csv(::testing::SizeIs(2))).WillOnce(::testing::Return("x\n1\n1\n"));
    EXPECT_EQ(doc_state::merge_data_files(good, {{"a", a}, {"c", c}}).value(), "x\n1\n1\n");
}

}  // namespace

TEST(Snapshots, ARecoveredDocumentStaysUnsavedAfterEveryUndoAndNeedsNoSnapshotAtOnce) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("a.pdf", std::nullopt, read_bytes(corpus("pdfjs/issue12337.pdf")),
                           std::nullopt)
                  .value();
    ASSERT_TRUE(session.mark_recovered(id, "/x/a.pdf"));
    auto& doc = *session.find(id).value();
    EXPECT_EQ(doc.path, "/x/a.pdf");
    EXPECT_TRUE(doc.modified);
    EXPECT_TRUE(session.autosave_snapshots().empty()) << "the snapshot on disk is this revision";
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(session.undo(id));
    EXPECT_TRUE(doc.modified) << "the changes of the snapshot are not on the undo stack";
    EXPECT_EQ(session.autosave_snapshots().size(), 1u);
    EXPECT_FALSE(session.mark_recovered(DocId{999999}, std::nullopt));
}

namespace {

// An update appended to the file as opened is read back against the index kept from that
// opening; damage in the appended bytes fails the save with the reason.
TEST(CheckSave, AnAppendedUpdateIsReadBackAgainstTheKeptIndex) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto original = read_bytes(corpus("perf/abuild-manual-1-100.pdf"));
    auto id = session.open("abuild.pdf", {}, original, std::nullopt).value();
    ASSERT_TRUE(session.apply(id, RotatePages{{0, 50}, 90}));
    auto bytes = session.save_bytes(id);
    ASSERT_TRUE(bytes) << bytes.error().message();
    ASSERT_TRUE(starts_with(*bytes, original));
    auto checked = session.check_save(id, *bytes);
    ASSERT_TRUE(checked) << checked.error().message();

    const std::string text((*bytes)->begin(), (*bytes)->end());
    const std::size_t prev = text.find("/Prev ", original->size());
    ASSERT_NE(prev, std::string::npos);
    std::string damaged = text;
    damaged.replace(prev, 6, "/Prev 1");
    auto e = session.check_save(id, bytes_of(damaged));
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "the edited document could not be reopened: the saved update does not read back: "
              "its /Prev does not lead to the earlier section");
}

}  // namespace

}  // namespace save_test_file
