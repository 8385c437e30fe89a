#pragma once
// The error of every engine operation. Its message is shown to the user unchanged.

#include <cstdint>
#include <string>
#include <variant>

#include "quorvant_annot/types.hpp"
#include "quorvant_create/types.hpp"
#include "quorvant_edit/types.hpp"
#include "quorvant_forms/types.hpp"
#include "quorvant_measure/types.hpp"
#include "quorvant_organize/types.hpp"
#include "quorvant_redact/types.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_xfdf/types.hpp"

namespace quorvant_engine::error {

// Why another PDF cannot serve as a page source.
struct SourceProblem {
    enum class Kind : std::uint8_t { PasswordProtected, WrongPassword, CopyForbidden, Unreadable };
    Kind kind = Kind::Unreadable;
    std::string text;  // Unreadable: shown unchanged
    std::string message() const;
    friend bool operator==(const SourceProblem&, const SourceProblem&) = default;
};

struct EditError {
    // In display order; the numbers are part of the contract with the window.
    enum class Kind : std::uint8_t {
        NoSuchDocument, NotEditable, NotAllowed, Organize, Outline, Annot, Measure, Security,
        WrongPassword, Form, Redact, Print, Accessibility, Data, Edit, Create, WriteFailed,
        ReopenFailed, Source, NothingToUndo, NothingToRedo, Sign, Optimize, Cancelled,
        SignedDocument, SignedRewrite, Other,
    };
    using Payload = std::variant<std::monostate, std::string, quorvant_organize::OrganizeError,
                                 quorvant_organize::OutlineError, quorvant_annot::AnnotError,
                                 quorvant_measure::MeasureError, quorvant_forms::FormError,
                                 quorvant_redact::RedactError, quorvant_xfdf::DataError,
                                 quorvant_edit::EditError, quorvant_create::CreateError>;

    Kind kind = Kind::Other;
    Payload payload;

    EditError() = default;
    EditError(Kind k, Payload p = {}) : kind(k), payload(std::move(p)) {}

    // Feature errors convert unchanged into their own kind. Store, XFA and accessibility errors
    // have no conversion: the caller names the kind that says what failed.
    EditError(quorvant_organize::OrganizeError e) : kind(Kind::Organize), payload(std::move(e)) {}
    EditError(quorvant_organize::OutlineError e) : kind(Kind::Outline), payload(std::move(e)) {}
    EditError(quorvant_annot::AnnotError e) : kind(Kind::Annot), payload(std::move(e)) {}
    EditError(quorvant_measure::MeasureError e) : kind(Kind::Measure), payload(std::move(e)) {}
    EditError(quorvant_forms::FormError e) : kind(Kind::Form), payload(std::move(e)) {}
    EditError(quorvant_redact::RedactError e) : kind(Kind::Redact), payload(std::move(e)) {}
    EditError(quorvant_xfdf::DataError e) : kind(Kind::Data), payload(std::move(e)) {}
    EditError(quorvant_edit::EditError e) : kind(Kind::Edit), payload(std::move(e)) {}
    EditError(quorvant_create::CreateError e) : kind(Kind::Create), payload(std::move(e)) {}
    EditError(const quorvant_sign::SignError& e) : kind(Kind::Sign), payload(e.message()) {}

    static EditError no_such_document() { return {Kind::NoSuchDocument}; }
    static EditError not_editable(std::string text) { return {Kind::NotEditable, std::move(text)}; }
    // `action`: one of the six permission-class texts.
    static EditError not_allowed(std::string action) { return {Kind::NotAllowed, std::move(action)}; }
    static EditError security(std::string text) { return {Kind::Security, std::move(text)}; }
    static EditError wrong_password() { return {Kind::WrongPassword}; }
    static EditError print(std::string text) { return {Kind::Print, std::move(text)}; }
    static EditError accessibility(std::string text) {
        return {Kind::Accessibility, std::move(text)};
    }
    static EditError write_failed(std::string text) { return {Kind::WriteFailed, std::move(text)}; }
    static EditError reopen_failed(std::string text) {
        return {Kind::ReopenFailed, std::move(text)};
    }
    // "couldn't use {name}: {problem}".
    static EditError source(const std::string& name, const SourceProblem& problem) {
        return {Kind::Source, name + ": " + problem.message()};
    }
    static EditError nothing_to_undo() { return {Kind::NothingToUndo}; }
    static EditError nothing_to_redo() { return {Kind::NothingToRedo}; }
    static EditError sign(std::string text) { return {Kind::Sign, std::move(text)}; }
    static EditError optimize(std::string text) { return {Kind::Optimize, std::move(text)}; }
    static EditError cancelled() { return {Kind::Cancelled}; }
    // `label`: the undo label of the refused edit.
    static EditError signed_document(std::string label) {
        return {Kind::SignedDocument, std::move(label)};
    }
    static EditError signed_rewrite() { return {Kind::SignedRewrite}; }
    static EditError other(std::string text) { return {Kind::Other, std::move(text)}; }

    // The text carried by the kinds that hold one; empty otherwise.
    const std::string& text() const;
    // True when a feature library that is not built yet answered.
    bool is_unavailable() const;
    std::string message() const;
    friend bool operator==(const EditError&, const EditError&) = default;
};

std::string to_string(const EditError& e);

}  // namespace quorvant_engine::error

namespace quorvant_engine {
using error::EditError;
}  // namespace quorvant_engine
