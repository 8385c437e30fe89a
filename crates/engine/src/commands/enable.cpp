// Enable conditions of registry rows, and the live labels of undo and redo.

#include <string_view>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/session.hpp"

namespace quorvant_engine::commands {

namespace {

constexpr std::uint32_t kAllRights = 0xF3C;

constexpr std::uint32_t bit(int n) { return 1u << (n - 1); }

// The security in force for a loaded document: none for an unencrypted one.
struct Access {
    bool encrypted = false;
    bool owner = false;
    std::uint32_t p = 0;

    bool passes(std::uint32_t any_of) const { return !encrypted || owner || (p & any_of) != 0; }
};

Access access_of(const history::Editor& editor) {
    const auto& handler = editor.doc.read_handler();
    if (!handler) return {};
    const auto perms = handler->permissions();
    return {true, perms.owner, perms.bits};
}

bool allows_security_change(const Access& a) {
    return !a.encrypted || a.owner || (a.p & kAllRights) == kAllRights;
}

bool can_unlock(const Access& a) {
    return a.encrypted && !a.owner && (a.p & kAllRights) != kAllRights;
}

// A document held without an editor is copied from only when its file shows no sign of
// encryption: without a parse of our own its copy restriction cannot be read, so any /Encrypt
// in the bytes refuses.
bool unloaded_allows_copy(const document::Document& doc) {
    if (!doc.bytes) return true;
    const std::string_view text(reinterpret_cast<const char*>(doc.bytes->data()), doc.bytes->size());
    return text.find("/Encrypt") == std::string_view::npos;
}

bool has_fields(const document::Document& doc) { return doc.fields && !doc.fields->empty(); }

const document::Document* find(const session::Session& session,
                               std::optional<doc_state::DocId> active) {
    if (!active) return nullptr;
    for (const auto& doc : session.documents) {
        if (doc.id == *active) return &doc;
    }
    return nullptr;
}

}  // namespace

bool is_enabled(const CommandSpec& spec, const session::Session& session,
                std::optional<doc_state::DocId> active) {
    const Enable kind = spec.enable.kind;
    if (kind == Enable::Always) return true;
    const document::Document* doc = find(session, active);
    if (!doc) return false;
    switch (kind) {
        case Enable::HasDocument:
        case Enable::TwoPageLayout:
            return true;
        case Enable::Copy:
            if (!doc->editor) return unloaded_allows_copy(*doc);
            return access_of(*doc->editor).passes(bit(5));
        case Enable::Print:
            return !doc->editor || access_of(*doc->editor).passes(bit(3));
        default:
            break;
    }
    if (!doc->editor) return false;
    const history::Editor& editor = *doc->editor;
    const Access a = access_of(editor);
    switch (kind) {
        case Enable::Assemble: return a.passes(bit(11) | bit(4));
        case Enable::Modify: return a.passes(bit(4));
        case Enable::Annotate: return a.passes(bit(6));
        case Enable::FillForm: return a.passes(bit(6) | bit(9)) && has_fields(*doc);
        case Enable::Fields: return a.passes(bit(4)) && has_fields(*doc);
        // The comment list, the redaction count and the page-mark scan are not kept by the
        // document yet: until they are, these rows stay off rather than offer a command that
        // would find nothing to act on.
        case Enable::Comments:
        case Enable::Redactions:
        case Enable::Marks:
            return false;
        case Enable::Protect: return allows_security_change(a) || can_unlock(a);
        case Enable::RemoveSecurity:
            return (allows_security_change(a) || can_unlock(a)) && a.encrypted;
        case Enable::Unlock: return can_unlock(a);
        case Enable::Undo: return !editor.undo.empty();
        case Enable::Redo: return !editor.redo.empty();
        default: return false;
    }
}

std::string current_label(const CommandSpec& spec, const session::Session& session,
                          std::optional<doc_state::DocId> active) {
    const bool undo = spec.id == "edit.undo";
    if (undo || spec.id == "edit.redo") {
        const document::Document* doc = find(session, active);
        if (doc && doc->editor) {
            const auto& stack = undo ? doc->editor->undo : doc->editor->redo;
            if (!stack.empty()) {
                std::string out(undo ? "Undo {}" : "Redo {}");
                out.replace(out.find("{}"), 2, stack.back().label.text);
                return out;
            }
        }
    }
    return std::string(spec.label);
}

}  // namespace quorvant_engine::commands
