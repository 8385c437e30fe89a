#pragma once
// What the Signatures pane asks of the window in one frame; the side panels' hub carries it out.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quorvant_ui::tools::sign_ui::panel {

// A certificate as its DER bytes.
using Certificate = std::vector<std::uint8_t>;

struct PanelAction {
    struct Validate {};
    struct GoToPage {
        std::uint64_t page = 0;
    };
    struct Trust {
        Certificate certificate;
    };
    struct ViewSignedVersion {
        std::string field;  // the signed signature field's full name
    };
    struct Sign {
        std::string field;  // an unsigned signature field's full name
    };
    struct ExportCertificate {
        Certificate certificate;
    };
    struct ShowCertificates {
        std::vector<Certificate> chain;  // the signer's first
    };
    std::variant<Validate, GoToPage, Trust, ViewSignedVersion, Sign, ExportCertificate,
                 ShowCertificates>
        what;
};

}  // namespace quorvant_ui::tools::sign_ui::panel
