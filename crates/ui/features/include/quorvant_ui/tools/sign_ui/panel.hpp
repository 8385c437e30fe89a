#pragma once
// The Signatures pane: the signature fields of the active document with their verdicts, a
// signature's details and its actions. Drawn anew every frame from the document's list; what a
// click asks for comes back as one PanelAction, which the pane's host carries out after drawing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quorvant_sign/x509.hpp"

namespace quorvant_toolkit {
class Ui;
}  // namespace quorvant_toolkit
namespace quorvant_sign {
struct SignatureInfo;
}  // namespace quorvant_sign
namespace quorvant_ui::theme {
struct Tokens;
}  // namespace quorvant_ui::theme

namespace quorvant_ui::tools::sign_ui::panel {

using Certificate = quorvant_sign::x509::Certificate;

// The one action a frame of the pane may ask for; the last one asked for in the frame wins.
struct PanelAction {
    struct ValidateAll {};
    struct GoToPage {
        std::uint64_t page = 0;
    };
    struct Trust {
        Certificate certificate;
    };
    struct ViewSignedVersion {
        std::uint64_t signed_length = 0;
        std::size_t revision = 0;
    };
    struct SignField {
        std::string field;  // an unsigned signature field's full name
    };
    struct Export {
        Certificate certificate;
    };
    struct ShowCertificates {
        std::vector<Certificate> chain;  // the signer first
    };
    std::variant<ValidateAll, GoToPage, Trust, ViewSignedVersion, SignField, Export,
                 ShowCertificates>
        what;
};

// A row's status icon (of the white icon set) and its opaque colour.
struct Look {
    std::string_view icon;
    std::array<std::uint8_t, 3> rgb{};
};
Look look(const quorvant_sign::SignatureInfo& s);
// The row's title, translated and filled.
std::string title(const quorvant_sign::SignatureInfo& s);
// The list's indexes in the order of the rows: signed ones first, then unsigned fields, each by
// revision, equal keys in list order.
std::vector<std::size_t> row_order(std::span<const quorvant_sign::SignatureInfo> list);
// A click on a row's header: every copy of `field` removed when it is in the list, else it is
// appended.
void toggle(std::vector<std::string>& expanded, const std::string& field);
// The chain "Show certificate…" shows: the signer, then every certificate of the chain whose
// DER differs from the signer's, in the chain's order.
std::vector<Certificate> shown_chain(const quorvant_sign::SignatureInfo& s);

// The pane for one frame. `list` may be null (no list read yet: shown as no signatures).
// `expanded` is the application's list of expanded rows, shared by every document; the body of
// a row follows the list as it was at the start of the frame. `slot` is replaced with the
// frame's action, or emptied when nothing was asked. `checking`: the verdicts are those of an
// earlier state of the document, shown greyed under a "checking…" header until the new ones
// arrive.
void panel(quorvant_toolkit::Ui& ui, const std::vector<quorvant_sign::SignatureInfo>* list,
           std::vector<std::string>& expanded, const theme::Tokens& tokens,
           std::optional<PanelAction>& slot, bool checking = false);

}  // namespace quorvant_ui::tools::sign_ui::panel
