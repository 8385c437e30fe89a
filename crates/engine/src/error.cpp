/*
 * Turns the engine's error values into the sentences a user reads. An error pairs a kind with a
 * payload, which is empty, a string or a feature library's own error, and message() picks the
 * wording by kind. Kinds that wrap a feature's error pass the payload on through feature_text,
 * while the others use fixed words or build a sentence around text(). is_unavailable() looks at
 * the payload alone and ignores the kind.
 */
#include "quorvant_engine/error.hpp"

namespace quorvant_engine::error {

std::string SourceProblem::message() const {
    switch (kind) {
    case Kind::PasswordProtected: return "it is password-protected";
    case Kind::WrongPassword: return "the password is wrong";
    case Kind::CopyForbidden: return "its security settings don't allow copying pages";
    case Kind::Unreadable: return text;
    }
    // Reached only when kind holds a value outside the cases above.
    return text;
}

// Gives a reference, so a payload that is not a string needs the static empty string to refer to.
// A reference into the payload is valid only while this error lives unchanged.
const std::string& EditError::text() const {
    static const std::string empty;
    const auto* s = std::get_if<std::string>(&payload);
    return s ? *s : empty;
}

// The branch is picked at compile time for each payload type, so a new alternative must have
// is_unavailable() or be listed among the exceptions to build.
bool EditError::is_unavailable() const {
    return std::visit(
        [](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            // Form data exchange is built whole: its errors are never an unbuilt library's.
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, std::string> ||
                          std::is_same_v<T, quorvant_xfdf::DataError>)
                return false;
            else
                return e.is_unavailable();
        },
        payload);
}

namespace {

std::string feature_text(const EditError::Payload& payload) {
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            // Unlike in is_unavailable(), DataError takes the last branch here and words itself.
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::string>)
                return e;
            else
                return e.message();
        },
        payload);
}

}  // namespace

std::string EditError::message() const {
    switch (kind) {
    case Kind::NoSuchDocument: return "no such document";
    case Kind::NotEditable: return "this document can't be edited: " + text();
    case Kind::NotAllowed:
        return "the document's security settings don't allow " + text() +
               "; open it with the owner password to make this change";
    case Kind::Organize:
    case Kind::Outline:
    case Kind::Annot:
    case Kind::Measure:
    case Kind::Form:
    case Kind::Redact:
    case Kind::Data:
    case Kind::Edit:
    case Kind::Create: return feature_text(payload);
    case Kind::Security: return text();
    case Kind::WrongPassword: return "the password is incorrect";
    case Kind::Print: return text();
    case Kind::Accessibility: return text();
    case Kind::WriteFailed: return "the edited document could not be written: " + text();
    case Kind::ReopenFailed: return "the edited document could not be reopened: " + text();
    case Kind::Source: return "couldn't use " + text();
    case Kind::NothingToUndo: return "nothing to undo";
    case Kind::NothingToRedo: return "nothing to redo";
    case Kind::Sign: return text();
    case Kind::Optimize: return text();
    case Kind::Cancelled: return "cancelled";
    case Kind::SignedDocument:
        // text() is the subject of the sentence, so the payload should name an operation.
        return text() +
               " isn't possible in a signed document: it would rewrite the file and invalidate "
               "the signatures";
    case Kind::SignedRewrite:
        return "this document is signed: rewriting it would invalidate its signatures (save it "
               "incrementally instead)";
    case Kind::Other: return text();
    }
    return text();
}

std::string to_string(const EditError& e) { return e.message(); }

}  // namespace quorvant_engine::error
