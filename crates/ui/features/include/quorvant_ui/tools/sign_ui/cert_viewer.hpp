#pragma once
// The certificate viewer: a signer's certificate and its chain, as a tree of the chain and, for
// the selected certificate, its summary, its details or its trust state. Drawn anew every frame
// from its state; trusting and exporting are asked for and carried out by the dialog.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quorvant_ui/tools/sign_ui/panel.hpp"

namespace quorvant_ui::tools::sign_ui::panel {

enum class CertTab : std::uint8_t { Summary, Details, Trust };

// The viewer's state while it is open.
struct CertViewer {
    std::vector<Certificate> chain;  // the signer first, towards the root
    std::size_t selected = 0;
    CertTab tab = CertTab::Summary;
};

// Each byte as two upper-case hexadecimal digits, the bytes separated by one space.
std::string hex(std::span<const std::uint8_t> bytes);
// The translated names of the set key-usage bits (RFC 5280's numbering), joined by ", ";
// "None" when no bit is set.
std::string key_usage(std::uint16_t bits);
// "Yes" when issuer and subject have equal DER and the certificate verifies with its own key.
bool self_signed(const Certificate& c);

// Which of the three trust cases the selected certificate is in: 1 trusted itself, 2 trusted
// through a certificate above it in the chain, 3 not trusted. Those of `trusted` also in
// `signers_only` vouch for nothing below them.
int trust_case(const CertViewer& v, std::span<const std::vector<std::uint8_t>> trusted,
               std::span<const std::vector<std::uint8_t>> signers_only = {});

// What a frame of the viewer asked for.
struct ViewerAnswer {
    std::optional<Certificate> trust;
    // With `trust`: whether it vouches for what it issues too ("Trust as a certificate
    // authority", or a certificate above the signer); otherwise for its own signatures only.
    bool as_authority = false;
    std::optional<Certificate> export_certificate;
    bool ok = false;  // "OK": the dialog closes
};

// The viewer's content for one frame (title, tree, certificate pane, OK), 700 points wide;
// `trusted` is the session's current list.
// `signers_only` are those of `trusted` that vouch only for their own signatures.
ViewerAnswer cert_viewer(quorvant_toolkit::Ui& ui, CertViewer& viewer,
                         std::span<const std::vector<std::uint8_t>> trusted,
                         const theme::Tokens& tokens,
                         std::span<const std::vector<std::uint8_t>> signers_only = {});

}  // namespace quorvant_ui::tools::sign_ui::panel
