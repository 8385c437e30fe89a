#pragma once
// The one open dialog and the Properties dialog's drafts. A dialog is two bytes: its kind and a
// one-byte argument that only Properties (its tab), Marks (the mark kind) and Export (what is
// exported) use; for every other kind the argument is 0, so plain equality compares dialogs.

#include "quorvant_engine/commands.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_organize/types.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::state {

// The kinds in their fixed order: the number is the kind's identity (the host's width table
// and the body dispatch are keyed by it).
enum class DialogKind : std::uint8_t {
    WordCount, CreateImages, Properties, About, Shortcuts, Split, NumberPages, Protect,
    PageBoxes, Marks, Export, Signature, CommentProps, ReplacePages, FieldProps, BulkFieldProps,
    RedactPages, RedactSearch, RedactProps, RedactApply, Print, Revert, OverwriteChanged,
    LinkProps, Extract, RotatePages, RemoveHidden, Sanitize, Recovery, SummarizeComments, Sign,
    Optimize, DuplicateField, FieldTable, AccessibilityOptions, RecognizeText, JsConsole,
    DocumentJs, Preferences, CompareFiles, ActionWizard, PdfA, CreateStamp, AltText, AuditSpace,
    CertificateViewer, ReplaceValues,
};
inline constexpr std::size_t kDialogKinds = 47;

enum class PropsTab : std::uint8_t {
    Description, InitialView, Security, Fonts, Custom, Advanced, SpaceAudit
};
using MarkKind = quorvant_engine::commands::MarkKind;
enum class ExportKind : std::uint8_t { Image, Text, AllImages };

struct Dialog {
    DialogKind kind = DialogKind::WordCount;
    std::uint8_t argument = 0;

    constexpr Dialog() = default;
    constexpr Dialog(DialogKind k) : kind(k) {}  // NOLINT: a kind without argument is a dialog
    static constexpr Dialog properties(PropsTab tab) {
        return with(DialogKind::Properties, static_cast<std::uint8_t>(tab));
    }
    static constexpr Dialog marks(MarkKind mark) {
        return with(DialogKind::Marks, static_cast<std::uint8_t>(mark));
    }
    static constexpr Dialog export_of(ExportKind what) {
        return with(DialogKind::Export, static_cast<std::uint8_t>(what));
    }
    // The kind with a stored argument byte; the byte is dropped for kinds that take none.
    static constexpr Dialog with(DialogKind k, std::uint8_t argument) {
        Dialog d(k);
        if (takes_argument(k)) d.argument = argument;
        return d;
    }
    static constexpr bool takes_argument(DialogKind k) {
        return k == DialogKind::Properties || k == DialogKind::Marks || k == DialogKind::Export;
    }
    PropsTab props_tab() const { return static_cast<PropsTab>(argument); }
    MarkKind mark_kind() const { return static_cast<MarkKind>(argument); }
    ExportKind export_kind() const { return static_cast<ExportKind>(argument); }

    friend bool operator==(const Dialog&, const Dialog&) = default;
};

std::string_view kind_name(DialogKind kind);
// "Print", "Properties(Security)", "Marks(Watermark)", "Export(AllImages)".
std::string debug_text(const Dialog& dialog);

// ---- the Properties dialog's drafts ----

using DocId = quorvant_engine::doc_state::DocId;

// The four information values in this order.
inline constexpr std::array<std::string_view, 4> kInfoKeys{"Title", "Author", "Subject",
                                                           "Keywords"};

struct InfoDraft {
    DocId doc;
    std::array<std::string, 4> values;  // as typed
};

struct ViewDraft {
    DocId doc;
    quorvant_organize::InitialView view;
    // The document's initial view when the draft was made: a frame compares with this rather
    // than reading the catalog again.
    quorvant_organize::InitialView base;
};

struct CustomDraft {
    std::vector<std::pair<std::string, std::string>> entries;  // key, value
    std::string key, value;  // the new entry being typed
};

struct CustomDraftFor {
    DocId doc;
    CustomDraft draft;
    // The document's custom entries when the draft was made, in the document's order.
    std::vector<std::pair<std::string, std::string>> base;
};

}  // namespace quorvant_ui::state
