// Enable conditions of registry rows, and the live labels of undo and redo.

#include <string_view>
#include <utility>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/session.hpp"

namespace quorvant_engine::commands {

namespace {

// Decides whether a registry row can be used on the active document and gives undo and redo their
// live labels. is_enabled finds the document by id, answers the kinds that need no editor first,
// then tests the editor's permission bits, and for some kinds the document's contents too. The
// bits are read from the editor's handler into an Access on each call, so nothing is cached here.
// current_label uses the same lookup but reads the undo or redo stack instead. The mask 0xF3C is
// bits 3 to 6 (0x3C) plus bits 9 to 12 (0xF00).
constexpr std::uint32_t kAllRights = 0xF3C;

// PDF numbers permission bits from 1, so bit(3) is 4 and bit(11) is 1024; n must be 1 to 32 for
// the shift to be defined.
constexpr std::uint32_t bit(int n) { return 1u << (n - 1); }

// The security in force for a loaded document: none for an unencrypted one.
struct Access {
    // The defaults describe an unencrypted document, for which passes() is true whatever p holds.
    bool encrypted = false;
    bool owner = false;
    std::uint32_t p = 0;

    // One matching bit is enough: the mask for bits 11 and 4 passes with either. The owner skips
    // the test.
    bool passes(std::uint32_t any_of) const { return !encrypted || owner || (p & any_of) != 0; }
};

// No read handler means no encryption, so the defaults are returned.
Access access_of(const history::Editor& editor) {
    const auto& handler = editor.doc.read_handler();
    if (!handler) return {};
    const auto perms = handler->permissions();
    return {true, perms.owner, perms.bits};
}

// Unlike passes(), this needs every bit of the mask: a p of 0xF38 lacks bit 3 and fails.
bool allows_security_change(const Access& a) {
    return !a.encrypted || a.owner || (a.p & kAllRights) == kAllRights;
}

// For an encrypted document this is the exact opposite of allows_security_change, so a change to
// one test must be made in the other.
bool can_unlock(const Access& a) {
    return a.encrypted && !a.owner && (a.p & kAllRights) != kAllRights;
}

bool has_mark(const quorvant_edit::added::MarkerScan& scan, MarkKind kind) {
    // The command's kinds carry the convention's numbers.
    return scan.has(static_cast<quorvant_edit::added::MarkKind>(std::to_underlying(kind)));
}

bool has_fields(const document::Document& doc) { return doc.fields && !doc.fields->empty(); }

// The result points into session.documents and holds only while that container is unchanged. It is
// null when no id is given or no document has it.
const document::Document* find(const session::Session& session,
                               std::optional<doc_state::DocId> active) {
    if (!active) return nullptr;
    for (const auto& doc : session.documents) {
        if (doc.id == *active) return &doc;
    }
    return nullptr;
}

}  // namespace

// Kinds are settled in two stages, split by whether they need an editor. A kind with no case in
// either switch ends up disabled, so a new kind needs its own case.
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
            // Without an editor the rasteriser's parse of the file decides (a parse per call,
            // the one place here that allocates); without bytes there is nothing to protect.
            if (!doc->editor && !doc->bytes) return true;
            return queries::allows_copying(*doc);
        case Enable::Print:
            // Without an editor there are no permission bits to test here, and printing stays
            // enabled.
            return !doc->editor || access_of(*doc->editor).passes(bit(3));
        default:
            break;
    }
    // Each kind below reads the editor or its permissions, so a document without one disables them
    // all.
    if (!doc->editor) return false;
    const history::Editor& editor = *doc->editor;
    const Access a = access_of(editor);
    switch (kind) {
        case Enable::Assemble: return a.passes(bit(11) | bit(4));
        case Enable::Modify: return a.passes(bit(4));
        case Enable::Annotate: return a.passes(bit(6));
        // Filling needs either bit 6 or bit 9, while the Fields kind needs bit 4; both also need
        // at least one field.
        case Enable::FillForm: return a.passes(bit(6) | bit(9)) && has_fields(*doc);
        case Enable::Fields: return a.passes(bit(4)) && has_fields(*doc);
        case Enable::Comments: return a.passes(bit(4)) && queries::has_comments(*doc);
        case Enable::Redactions: return a.passes(bit(4)) && queries::redaction_marks(*doc) != 0;
        case Enable::Marks:
            // The permission test comes first, so the markers are asked for only when bit 4 or
            // ownership lets the command run.
            return a.passes(bit(4)) && has_mark(*doc->markers(session.services()), spec.enable.mark);
        // The two tests cover every case between them, so this holds for any document with an
        // editor, and RemoveSecurity holds for any encrypted one.
        case Enable::Protect: return allows_security_change(a) || can_unlock(a);
        case Enable::RemoveSecurity:
            return (allows_security_change(a) || can_unlock(a)) && a.encrypted;
        case Enable::Unlock: return can_unlock(a);
        // Undo and redo depend on their stacks alone, with no permission test.
        case Enable::Undo: return !editor.undo.empty();
        case Enable::Redo: return !editor.redo.empty();
        default: return false;
    }
}

// The two ids are matched by their text. Without a document, an editor or a stack entry, the row's
// fixed label is used.
std::string current_label(const CommandSpec& spec, const session::Session& session,
                          std::optional<doc_state::DocId> active) {
    const bool undo = spec.id == "edit.undo";
    if (undo || spec.id == "edit.redo") {
        const document::Document* doc = find(session, active);
        if (doc && doc->editor) {
            const auto& stack = undo ? doc->editor->undo : doc->editor->redo;
            if (!stack.empty()) {
                std::string out(undo ? "Undo {}" : "Redo {}");
                // A back entry labelled "Rotate" turns "Undo {}" into "Undo Rotate". The stack was
                // checked first because back() on an empty one is undefined.
                out.replace(out.find("{}"), 2, stack.back().label.text);
                return out;
            }
        }
    }
    return std::string(spec.label);
}

}  // namespace quorvant_engine::commands
