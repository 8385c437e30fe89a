/*
 * Pins the exact texts and numbering of the engine's errors, the way guard turns thrown values
 * into texts, the ids a session hands out, and the build version. The tests share no state and
 * compare with literals, so a reworded message or a moved error kind has to be changed here too.
 * Errors of the neighbouring libraries are placed straight into tables or variables of the
 * engine's type, which tests their implicit conversion along with the text.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "quorvant_engine/build_info.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_engine/error.hpp"
#include "quorvant_engine/session.hpp"

namespace errors_test {

namespace {

using quorvant_engine::EditError;
using quorvant_engine::error::SourceProblem;
using K = EditError::Kind;

// A row's index is the number expected of its kind, so the rows must stay in the enum's own order:
// wrong_password stands at index 8 and must have kind 8. A kind inserted in the middle shifts
// those after it and needs its row at the same place. Page numbers go in counted from zero and
// come out counted from one: no_page(4) reads "page 5".
TEST(EditError, EveryTextInOrder) {
    struct Row {
        EditError error;
        std::string text;
    };
    const Row rows[] = {
        {EditError::no_such_document(), "no such document"},
        {EditError::not_editable("bad xref"), "this document can't be edited: bad xref"},
        {EditError::not_allowed("comments"),
         "the document's security settings don't allow comments; open it with the owner "
         "password to make this change"},
        {quorvant_organize::OrganizeError::message_of("a document must keep at least one page"),
         "a document must keep at least one page"},
        {quorvant_organize::OutlineError::no_bookmark_at({0, 2}), "there is no bookmark at [0, 2]"},
        {quorvant_annot::AnnotError::invalid("the comment is locked"), "the comment is locked"},
        {quorvant_measure::MeasureError::message_of("missing start"), "missing start"},
        {EditError::security("passwords can't be empty"), "passwords can't be empty"},
        {EditError::wrong_password(), "the password is incorrect"},
        {quorvant_forms::FormError::no_such_field("a.b"), "there is no field named \"a.b\""},
        {quorvant_redact::RedactError::message_of("page 2 has content that can't be read"),
         "page 2 has content that can't be read"},
        {EditError::print("no pages selected"), "no pages selected"},
        {EditError::accessibility("not tagged"), "not tagged"},
        {quorvant_xfdf::DataError::unreadable("bad"), "the file can't be read: bad"},
        {quorvant_edit::EditError::no_page(4), "page 5 does not exist"},
        {quorvant_create::CreateError{quorvant_create::CreateError::Kind::About, "a.png",
                                      "unreadable"},
         "a.png: unreadable"},
        {EditError::write_failed("disk"), "the edited document could not be written: disk"},
        {EditError::reopen_failed("xref"), "the edited document could not be reopened: xref"},
        {EditError::source("a.pdf", {SourceProblem::Kind::PasswordProtected, {}}),
         "couldn't use a.pdf: it is password-protected"},
        {EditError::nothing_to_undo(), "nothing to undo"},
        {EditError::nothing_to_redo(), "nothing to redo"},
        {quorvant_sign::SignError::pdf("no certificate"), "no certificate"},
        {EditError::optimize("too big"), "too big"},
        {EditError::cancelled(), "cancelled"},
        {EditError::signed_document("Apply redactions"),
         "Apply redactions isn't possible in a signed document: it would rewrite the file and "
         "invalidate the signatures"},
        {EditError::signed_rewrite(),
         "this document is signed: rewriting it would invalidate its signatures (save it "
         "incrementally instead)"},
        {EditError::other("something"), "something"},
    };
    // The loop checks just the rows that are there, so this count is what catches a deleted one.
    // It has to grow with the table.
    ASSERT_EQ(std::size(rows), 27u);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<std::size_t>(rows[i].error.kind), i);
        EXPECT_EQ(rows[i].error.message(), rows[i].text);
        // The free function and the member must agree, whichever of them a caller uses.
        EXPECT_EQ(quorvant_engine::error::to_string(rows[i].error), rows[i].text);
    }
    // An empty reason still leaves the colon and the space after it; nothing is trimmed.
    EXPECT_EQ(EditError::not_editable("").message(), "this document can't be edited: ");
}

// Every signing error travels on as its own display text.
TEST(EditError, SigningErrorsKeepTheirText) {
    using quorvant_sign::SignError;
    // The detail of the signing error survives in its text alone. A bad password reads just like
    // EditError::wrong_password() but has kind Sign, so code that looks at the kind will not take
    // the two for the same error.
    const std::pair<SignError, std::string> rows[] = {
        {SignError::malformed("time"), "malformed data: time"},
        {SignError::unsupported("digest 1.2.3"), "not supported: digest 1.2.3"},
        {SignError::bad_password(), "the password is incorrect"},
        {SignError::crypto("no random bytes"), "no random bytes"},
        {SignError::pdf("signing isn't available yet"), "signing isn't available yet"},
        {SignError(quorvant_cos::CosError::missing(12)), "object 12 is missing"},
    };
    for (const auto& [error, text] : rows) {
        SCOPED_TRACE(text);
        // Copy initialisation compiles only while the conversion is implicit; an explicit
        // constructor would break this line.
        const EditError e = error;
        EXPECT_EQ(e.kind, K::Sign);
        EXPECT_EQ(e.message(), text);
    }
}

// The first two kinds have fixed texts and get an empty detail, while Unreadable shows its detail
// after the file name. PasswordProtected is covered by the table of the first test.
TEST(EditError, SourceProblemTexts) {
    EXPECT_EQ(EditError::source("b.pdf", {SourceProblem::Kind::WrongPassword, {}}).message(),
              "couldn't use b.pdf: the password is wrong");
    EXPECT_EQ(EditError::source("b.pdf", {SourceProblem::Kind::CopyForbidden, {}}).message(),
              "couldn't use b.pdf: its security settings don't allow copying pages");
    EXPECT_EQ(EditError::source("b.pdf", {SourceProblem::Kind::Unreadable, "no pages"}).message(),
              "couldn't use b.pdf: no pages");
}

TEST(Guard, FailureTexts) {
    using quorvant_engine::doc_state::guard;
    // A normal return arrives as the value; the throws below arrive as the error text.
    EXPECT_EQ(guard([] { return 7; }).value(), 7);
    EXPECT_EQ(guard([]() -> int { throw std::runtime_error("broken"); }).error(), "broken");
    // This throws a const char*, which a handler for std::exception does not catch. The same goes
    // for the std::string on the next line.
    EXPECT_EQ(guard([] { throw "static text"; }).error(), "static text");
    EXPECT_EQ(guard([] { throw std::string("owned text"); }).error(), "owned text");
    // A thrown value of a type that carries no text gets a fixed one.
    EXPECT_EQ(guard([] { throw 42; }).error(), "unknown error");
    EXPECT_TRUE(guard([] {}).has_value());
    // Checked access inside guarded code turns an out-of-range read into a text.
    std::vector<int> v;
    // The wording of std::out_of_range differs between standard libraries, so the test asks just
    // for a failure.
    EXPECT_FALSE(guard([&] { return v.at(3); }).has_value());
}

// The counter last_id lives apart from the list of documents, which is why closing one does not
// free its number.
TEST(Session, AdoptionHandsOutIdsInOrderAndNeverReusesThem) {
    quorvant_engine::Session s;
    auto first = s.adopt({});
    EXPECT_EQ(first.value, 1u);
    EXPECT_EQ(first.debug(), "DocId(1)");
    // With an id taken from the list's size, the next document would be 1 again and an old id
    // would point to the wrong document.
    s.documents.clear();  // the window closes the tab
    auto second = s.adopt({});
    EXPECT_EQ(second.value, 2u);
    EXPECT_EQ(s.last_id, 2u);
    EXPECT_TRUE(s.find(second).has_value());
    // An id whose document is gone and one that was never given out are answered alike.
    for (auto id : {first, quorvant_engine::doc_state::DocId{99}}) {
        auto r = s.find(id);
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().message(), "no such document");
    }
}

// Raising the project version means changing this literal as well.
TEST(BuildInfo, VersionIsTheProjectVersion) {
    EXPECT_EQ(quorvant_engine::build_info::version, "0.15.0");
}

}  // namespace

}  // namespace errors_test
