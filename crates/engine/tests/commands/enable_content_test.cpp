// The conditions that look at what a document holds: its comments, its redaction marks, its
// page marks, and whether a document held without an editor may be copied from.

#include <gtest/gtest.h>

#include <cstdlib>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/service.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace enable_content_test {

namespace {

namespace cmd = quorvant_engine::commands;
namespace kit = quorvant_testkit;
using quorvant_cos::document::Credentials;
using quorvant_cos::document::Document;
using quorvant_engine::Session;
using quorvant_engine::doc_state::DocId;
namespace engine_doc = quorvant_engine::document;

// One page with no annotations, form or encryption, so a comment, mark or restriction seen in a
// test was put there by that test.
std::string plain_pdf() {
    return kit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

// Copies the text byte for byte into a shared constant buffer, the form in which both the opener
// and the document take their input.
std::shared_ptr<const std::vector<std::uint8_t>> buffer(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// qpdf's 256-bit encryption of the plain file with user password "u" and owner password "o".
std::string encrypted(const std::vector<std::string>& restrictions) {
    // Without qpdf the result is an empty string, which callers test in order to skip. With CI set
    // a failure is recorded as well; it has to be the non-fatal kind because this function returns
    // a value.
    if (!kit::tool_exists("qpdf")) {
        if (std::getenv("CI")) ADD_FAILURE() << "qpdf is missing";
        return {};
    }
    kit::TempDir dir;
    kit::write_file(dir.file("in.pdf"), plain_pdf());
    std::vector<std::string> argv{"qpdf", "--encrypt", "u", "o", "256"};
    argv.insert(argv.end(), restrictions.begin(), restrictions.end());
    // The bare "--" closes qpdf's encryption options, so the restrictions have to be inserted
    // before it and the two file names after it.
    argv.insert(argv.end(), {"--", dir.file("in.pdf"), dir.file("out.pdf")});
    EXPECT_EQ(kit::run_tool(argv).exit_code, 0);
    return kit::read_file(dir.file("out.pdf"));
}

// Builds a document that has an editor. The password is used for opening and is not stored on the
// document, unlike in held() below. The document's info is not filled from the file, so a test
// that needs annotations sets them itself.
engine_doc::Document loaded(const std::string& bytes, std::optional<std::string> password = {}) {
    Credentials credentials;
    credentials.password = std::move(password);
    auto opened = Document::open_as(buffer(bytes), credentials, Document::kMaxDecodeLimit);
    EXPECT_TRUE(opened.has_value());
    engine_doc::Document doc;
    doc.name = "test.pdf";
    doc.bytes = buffer(bytes);
    doc.editor.emplace(std::move(*opened));
    return doc;
}

// Builds a document whose load failed: it has bytes and an error but no editor. The password is
// kept on the document because there is no opened file to carry the rights it grants.
engine_doc::Document held(const std::string& bytes, std::optional<std::string> password = {}) {
    engine_doc::Document doc;
    doc.name = "held.pdf";
    doc.bytes = buffer(bytes);
    if (password) doc.password = quorvant_crypt::SecretBytes::from_text(*password);
    doc.load_error = "couldn't read the page tree";
    return doc;
}

// Dereferences the lookup, so the id must be one the registry has.
bool on(const Session& s, std::string_view id, DocId doc) {
    return cmd::is_enabled(*cmd::command(id), s, doc);
}

// Five held documents differ only in restriction and password. The user password is bound by
// --extract=n and the owner password is not, so the same bytes refuse copying for one and allow it
// for the other.
TEST(EnableContent, CopyWithoutAnEditorAsksTheRasteriser) {
    const std::string open = encrypted({});
    const std::string no_extract = encrypted({"--extract=n"});
    // Checking one file is enough for both, since a missing qpdf leaves both strings empty.
    if (open.empty()) GTEST_SKIP() << "qpdf missing";
    Session session;
    const DocId plain = session.adopt(held(plain_pdf()));
    const DocId allowed = session.adopt(held(open, "u"));
    const DocId refused = session.adopt(held(no_extract, "u"));
    const DocId owner = session.adopt(held(no_extract, "o"));
    const DocId no_password = session.adopt(held(open));
    EXPECT_TRUE(on(session, "edit.copy", plain));
    EXPECT_TRUE(on(session, "export.text", allowed));
    EXPECT_FALSE(on(session, "edit.copy", refused));
    EXPECT_TRUE(on(session, "edit.copy", owner));
    // Without the password the restriction cannot be read: refused.
    EXPECT_FALSE(on(session, "edit.copy", no_password));
    // The query is asked directly as well, so that the row's state and the check itself cannot
    // drift apart.
    EXPECT_FALSE(quorvant_engine::queries::check_copying(*session.find(refused).value()));
    // Print holds for any document held without an editor.
    EXPECT_TRUE(on(session, "print.dialog", refused));
}

// Only the subtype is set, because it is what sets the documents in the next test apart: "Text"
// for a note and "Redact" for a mark.
quorvant_render::inspect::Annotation annotation(std::string subtype) {
    quorvant_render::inspect::Annotation a;
    a.subtype = std::move(subtype);
    return a;
}

// Four documents separate the two requirements: one without annotations, one with a note, one with
// a note and a mark, and one with a mark but opened under --modify=none.
TEST(EnableContent, CommentAndRedactionRowsNeedTheirItemsAndTheModifyRight) {
    const std::string locked = encrypted({"--modify=none"});
    if (locked.empty()) GTEST_SKIP() << "qpdf missing";
    Session session;
    const DocId empty = session.adopt(loaded(plain_pdf()));
    auto with_note = loaded(plain_pdf());
    // Annotations are set before the document is moved into the session; from then on the test
    // holds just its id.
    with_note.info.annotations = {annotation("Text")};
    const DocId note = session.adopt(std::move(with_note));
    auto with_mark = loaded(plain_pdf());
    with_mark.info.annotations = {annotation("Text"), annotation("Redact")};
    const DocId mark = session.adopt(std::move(with_mark));
    auto restricted = loaded(locked, "u");
    restricted.info.annotations = {annotation("Redact")};
    const DocId user = session.adopt(std::move(restricted));

    for (auto id : {"comment.flatten", "comment.export", "comment.summarize"}) {
        EXPECT_FALSE(on(session, id, empty)) << id;
        EXPECT_TRUE(on(session, id, note)) << id;
        EXPECT_FALSE(on(session, id, user)) << id;
    }
    // A note alone does not enable these rows. The restricted document does hold a mark, so what
    // turns them off there is the missing right to modify.
    for (auto id : {"redact.apply", "redact.clear"}) {
        EXPECT_FALSE(on(session, id, note)) << id;
        EXPECT_TRUE(on(session, id, mark)) << id;
        EXPECT_FALSE(on(session, id, user)) << id;
    }
}

// An editing library whose marker scan lists only a watermark, counting the scans.
class WatermarkOnly : public quorvant_edit::Service {
public:
    // The default argument lets R<> stand for a result without a value, which most of the
    // overrides below return.
    template <class T = void>
    using R = quorvant_edit::Result<T>;
    using Doc = quorvant_edit::Doc;
    using Pages = quorvant_edit::Pages;
    // Public so that the test can read it through its own pointer while the session uses the same
    // object.
    int scans = 0;

    quorvant_edit::added::MarkerScan scan_markers(const Doc&) override {
        ++scans;
        quorvant_edit::added::MarkerScan s;
        s.kinds = {quorvant_edit::added::MarkKind::Watermark};
        return s;
    }
    // From here on the overrides ignore their arguments and return an empty or zero result, so the
    // marker scan is the one operation with an effect a test can observe.
    R<std::vector<quorvant_edit::TextBlock>> text_blocks(const Doc&, std::uint64_t) override { return {}; }
    R<> clear_block(Doc&, std::uint64_t, std::uint64_t) override { return {}; }
    R<> register_text_font(Doc&, std::uint64_t, const quorvant_edit::SharedBytes&) override { return {}; }
    R<> replace_line(Doc&, std::uint64_t, std::uint64_t, const std::string&) override { return {}; }
    R<> rewrite_block(Doc&, std::uint64_t, std::uint64_t, const std::string&, const quorvant_edit::BlockStyle&) override { return {}; }
    R<std::uint64_t> add_content(Doc&, std::uint64_t, const quorvant_edit::added::Content&) override { return 0; }
    R<> update_content(Doc&, std::uint64_t, std::uint64_t, const quorvant_edit::added::Content&) override { return {}; }
    R<> delete_content(Doc&, std::uint64_t, std::uint64_t) override { return {}; }
    R<> isolate_content(Doc&, std::uint64_t, std::uint64_t) override { return {}; }
    R<> add_header_footer(Doc&, const Pages&, const quorvant_edit::marks::HeaderFooter&, bool, quorvant_edit::Day) override { return {}; }
    R<> add_watermark(Doc&, const Pages&, const quorvant_edit::marks::Watermark&, bool) override { return {}; }
    R<> add_background(Doc&, const Pages&, const quorvant_edit::marks::Background&, bool) override { return {}; }
    R<std::uint64_t> remove_marks(Doc&, const Pages&, std::uint8_t) override { return 0; }
    R<> place_stamp(Doc&, std::uint64_t, const std::string&, const std::vector<std::uint8_t>&) override { return {}; }
    R<> change_image(Doc&, std::uint64_t, std::uint64_t, const quorvant_edit::images::ImageChange&) override { return {}; }
    R<> move_objects(Doc&, std::uint64_t, const std::vector<quorvant_edit::ObjectTarget>&, std::pair<double, double>) override { return {}; }
    R<std::uint64_t> flatten_which(Doc&, const Pages&, quorvant_edit::flatten::FlattenWhich, bool) override { return 0; }
};

// The kinds of mark in a document come from a scan whose result is kept on the document, so asking
// about several rows costs one scan until that result is dropped.
TEST(EnableContent, MarkRowsFollowTheCachedMarkerScan) {
    auto services = quorvant_engine::Services::defaults();
    // The test keeps its own shared pointer of the concrete type; the session sees the service
    // through its base class and could not give the counter back.
    auto edit = std::make_shared<WatermarkOnly>();
    services.edit = edit;
    Session session(services);
    const DocId id = session.adopt(loaded(plain_pdf()));
    const DocId plain_held = session.adopt(held(plain_pdf()));
    // The scan reports a watermark and nothing else, so the two watermark rows are on and the four
    // header, footer and background rows are off.
    EXPECT_TRUE(on(session, "edit.watermark.update", id));
    EXPECT_TRUE(on(session, "edit.watermark.remove", id));
    for (auto other : {"edit.header_footer.update", "edit.header_footer.remove",
                       "edit.background.update", "edit.background.remove"})
        EXPECT_FALSE(on(session, other, id)) << other;
    // Scanned once for the six questions.
    EXPECT_EQ(edit->scans, 1);
    // Without an editor there is nothing to scan.
    EXPECT_FALSE(on(session, "edit.watermark.remove", plain_held));
    // Still one: the question about the held document was answered without calling the service.
    EXPECT_EQ(edit->scans, 1);
    // A refresh that may have changed the marks scans again.
    session.find(id).value()->marker_cell.reset();
    // With the stored result gone, this question has to scan again, which takes the count from 1
    // to 2.
    EXPECT_TRUE(on(session, "edit.watermark.remove", id));
    EXPECT_EQ(edit->scans, 2);
}

}  // namespace

namespace {

// Goes through open, apply and undo instead of filling the history by hand, so it also covers the
// label that a real edit records.
TEST(EnableContent, UndoLabelsAfterARealTwoPageRotation) {
    const std::string two = kit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    Session session;
    const DocId id = session.open("two.pdf", {}, buffer(two), std::nullopt).value();
    const auto& undo = *cmd::command("edit.undo");
    const auto& redo = *cmd::command("edit.redo");
    // Page indexes count from zero, so 0 and 1 are the two pages of this file, turned by 90
    // degrees. The labels below depend on this edit, so a failure ends the test.
    ASSERT_TRUE(session.apply(id, quorvant_engine::edit::RotatePages{{0, 1}, 90}));
    EXPECT_EQ(cmd::current_label(undo, session, id), "Undo Rotate pages");
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(cmd::current_label(redo, session, id), "Redo Rotate pages");
    // The rotation was the one entry, so after undoing it the undo label falls back to the bare
    // word while redo names the change.
    EXPECT_EQ(cmd::current_label(undo, session, id), "Undo");
}

}  // namespace

}  // namespace enable_content_test
