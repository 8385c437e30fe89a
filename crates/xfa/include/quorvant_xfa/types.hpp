#pragma once
// XFA records the engine keeps with a document.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_xfa {

namespace model {
struct Template;
} // namespace model

// What laying a form out produced: the warnings shown to the user, the pages and AcroForm
// fields written, and the length of the XFA text laid out (0 when read back from a document).
struct Report {
    std::vector<std::string> warnings;
    std::uint64_t pages = 0;
    std::uint64_t fields = 0;
    std::uint64_t xfa_bytes = 0;
    friend bool operator==(const Report&, const Report&) = default;
};

// The XFA packets of one document.
struct Packets {
    // Every packet stream's text in array order, each followed by a line feed (a single XFA
    // stream: its text alone); empty when it holds no "<template".
    std::string text;
    bool needs_rendering = false;
    bool has_fields = false;

    friend bool operator==(const Packets&, const Packets&) = default;
};

// How a document carries its XFA; none is given for a document without XFA.
struct XfaShape {
    // "NeedsRendering" is true in the catalog, or else in the AcroForm.
    bool needs_rendering = false;
    // The AcroForm's "Fields" is an array with at least one element.
    bool has_fields = false;
    // The AcroForm carries the record of a layout this program wrote ("QVXfaLayout").
    bool laid_out = false;
    friend bool operator==(const XfaShape&, const XfaShape&) = default;
};

namespace script {
// One script of a form to run.
struct ScriptEvent {
    // The SOM path of the field, exclusion group or subform instance it belongs to.
    std::string som;
    // The event's activity as the template gives it, or "calculate" or "validate".
    std::string activity;
    // As written in the template, untrimmed.
    std::string script;
    // The field's validate message, on its validate script only.
    std::optional<std::string> message;
    // 0 FormCalc, 1 JavaScript.
    std::uint8_t language = 0;
    friend bool operator==(const ScriptEvent&, const ScriptEvent&) = default;
};
} // namespace script

// The data state carried between data writes and script runs of one edit.
using DataState = std::pair<std::uint32_t, std::uint32_t>;

struct ImportOutcome {
    std::uint64_t nodes = 0;
    std::vector<std::string> messages;
    std::optional<DataState> state;
};

// The library's error. `Unavailable` answers for the service members not built yet.
struct XfaError {
    enum class Kind : std::uint8_t { NotXfa, Template, Message, Cos, Unavailable };
    Kind kind = Kind::Message;
    // Template and Message: the text.
    std::string text;
    // Cos: the foundation's error, shown with its own text.
    quorvant_cos::CosError cos;

    static XfaError not_xfa() { return {Kind::NotXfa, {}, {}}; }
    static XfaError template_error(std::string text) {
        return {Kind::Template, std::move(text), {}};
    }
    static XfaError message_of(std::string text) { return {Kind::Message, std::move(text), {}}; }
    static XfaError cos_error(quorvant_cos::CosError e) { return {Kind::Cos, {}, std::move(e)}; }
    static XfaError unavailable() { return {Kind::Unavailable, {}, {}}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const XfaError&, const XfaError&) = default;
};

// A document's parsed XFA template (the form model, quorvant_xfa/model.hpp); shared read-only
// once made.
using Template = model::Template;

template <class T> using Result = quorvant_core::Result<T, XfaError>;

} // namespace quorvant_xfa
