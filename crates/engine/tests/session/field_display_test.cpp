// Form widgets on screen: a file that asks viewers to draw its field appearances shows its
// values in the display bytes, the working document stays as opened, and a second display after
// a refresh that left the fields alone draws nothing again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace field_display_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using StoreDoc = quorvant_cos::document::Document;

// Each call makes a new buffer, so two results with equal contents still have different addresses.
// The tests below rely on that when they compare pointers to see whether a separate copy was made.
doc_state::Bytes bytes_of(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The length is passed with the pointer because PDF bytes may contain zeros, which would cut a
// plain C string short. The pointer must not be null.
std::string text_of(const doc_state::Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

TEST(FieldDisplay, ValuesOfAFormThatAsksForAppearancesShowOnThePage) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "pdftotext"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    Session session;
    const auto file = bytes_of(tk::read_file((tk::corpus_dir() / "qpdf/need-appearances-utf8.pdf").string()));
    const auto id = session.open("n.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    // Addresses are compared here, not contents: a different buffer shows that a display copy was
    // made instead of handing back the opened file.
    ASSERT_NE(doc.display_bytes.get(), file.get());
    EXPECT_GT(doc.editor->field_cache.drawn, 0u);
    // Fields were drawn, yet the working document lists no changed object, so the drawing must not
    // go through it. Otherwise a later save would carry the appearances.
    EXPECT_TRUE(doc.editor->doc.modified_objects().empty());
    EXPECT_EQ(text_of(doc.bytes), text_of(file));
    tk::TempDir dir;
    const std::string shown = dir.file("shown.pdf");
    // The tools read from a path, so the display bytes go to a file. The temporary directory has
    // to live until both runs are done.
    tk::write_file(shown, text_of(doc.display_bytes));
    const auto check = tk::run_tool({"qpdf", "--check", shown});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    const auto text = tk::run_tool({"pdftotext", "-raw", shown, "-"});
    EXPECT_NE(text.out.find("abcde"), std::string::npos) << text.out;
}

TEST(FieldDisplay, SecondDisplayAfterAnInfoRefreshDrawsNothing) {
    QV_REQUIRE_CORPUS();
    auto store = StoreDoc::open_as(
        bytes_of(tk::read_file((tk::corpus_dir() / "pdfjs/prefilled_f1040.pdf").string())), {},
        StoreDoc::kMaxDecodeLimit);
    ASSERT_TRUE(store);
    const auto root = store->root();
    ASSERT_TRUE(root);
    const auto form = store->dict(quorvant_cos::Object(*root))->reference("AcroForm");
    ASSERT_TRUE(form);
    // The flag is set here so that the case does not depend on the corpus file carrying it. It
    // goes in before the full write, so the session opens a file that already asks for
    // appearances.
    ASSERT_TRUE(store->update_dict(form->num, form->generation, [](quorvant_cos::Dict& d) {
        d.set("NeedAppearances", quorvant_cos::Object::boolean(true));
    }));
    const auto written = quorvant_cos::writer::write_full(*store, {});
    ASSERT_TRUE(written);
    Session session;
    const auto id =
        session.open("f.pdf", {}, std::make_shared<const std::vector<std::uint8_t>>(*written), {}).value();
    auto& doc = *session.find(id).value();
    auto& cache = doc.editor->field_cache;
    // This is a copy of the count while cache is a reference, so the later comparison is with the
    // number from before the refresh.
    const auto drawn = cache.drawn;
    // A large first count keeps the final equalities from holding trivially as 0 == 0.
    ASSERT_GT(drawn, 100u);
    EXPECT_EQ(cache.reused, 0u);
    ASSERT_TRUE(session.refresh_scoped(doc, history::Scope::Info));
    const auto again = document::display_bytes(&*doc.editor, doc.bytes, session.services());
    EXPECT_EQ(text_of(again), text_of(doc.display_bytes));
    EXPECT_EQ(cache.drawn, drawn);
    // Each drawing is taken from the cache once: with 150 fields drawn at first, drawn stays at
    // 150 and reused goes from 0 to 150.
    EXPECT_EQ(cache.reused, drawn);
}


// A new comment or a turned page adds no field: the list read before stays, and the display
// copy drawn from it is the one a fresh read would give, byte for byte.
TEST(FieldDisplay, ANoteOrATurnKeepsTheFieldsAndDrawsThemAsAFreshReadWould) {
    QV_REQUIRE_CORPUS();
    Session session;
    const auto file = bytes_of(tk::read_file((tk::corpus_dir() / "qpdf/need-appearances-utf8.pdf").string()));
    const auto id = session.open("n.pdf", {}, file, {}).value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(doc.fields);
    ASSERT_FALSE(doc.fields->empty());
    quorvant_annot::NewAnnotation note;
    note.shape = quorvant_annot::shape::Note{{}, {36, 36}};
    note.contents = "A note";
    const auto comments = doc.info.annotations.size();
    // Both edits run on the same session, so the page is turned in a document that already has the
    // note.
    const edit::Edit edits[] = {edit::Edit(edit::AddAnnotation{note}),
                                edit::Edit(edit::RotatePages{{0}, 90})};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.label().text);
        // Holding this pointer keeps the old list alive, so a new list could not take its address
        // and pass the identity check by chance.
        const auto before = doc.fields;
        ASSERT_TRUE(session.apply(id, e));
        EXPECT_EQ(doc.fields.get(), before.get());
        // Keeping the same list is only right if it is still true, so its contents are compared
        // with a fresh read of the edited document.
        EXPECT_EQ(*doc.fields, session.services().forms->fields_with_adopted(doc.editor->doc).fields);
        ASSERT_NE(doc.display_bytes.get(), doc.bytes.get());
        const auto fresh = document::display_bytes(&*doc.editor, doc.bytes, session.services());
        EXPECT_EQ(text_of(fresh), text_of(doc.display_bytes));
    }
    // The higher count shows that the note really arrived, so the fields were not kept merely
    // because the edit did nothing.
    EXPECT_GT(doc.info.annotations.size(), comments);
}

} // namespace

}  // namespace field_display_test
