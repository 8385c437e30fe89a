// The certificate viewer: the chain as a tree from the root end down, and the selected
// certificate's Summary, Details or Trust page. Everything is read from the state and the
// session's trusted list each frame; the two digests are computed while Details is shown.

#include "quorvant_ui/tools/sign_ui/cert_viewer.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "quorvant_sign/keys.hpp"
#include "quorvant_toolkit/label_painter.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/sign_ui/dialog.hpp"
#include "quorvant_ui/widgets/widgets.hpp"

namespace quorvant_ui::tools::sign_ui::panel {
namespace {

namespace qt = quorvant_toolkit;
using quorvant_sign::keys::DigestAlg;

// Draws a certificate chain beside a tabbed pane for the selected certificate and reports what the
// user clicked. The chain is stored with the signer's certificate at index 0 and its issuers after
// it, and both the tree order and the trust decision rest on that. Selection and tab live in the
// viewer state and are changed while drawing, with the tree drawn before the pane so a click shows
// in the same frame. Trusting and exporting are only requested through the returned answer; the
// trusted lists are read here and never changed.
constexpr float kTreeWidth = 200, kPaneWidth = 440, kIndent = 12, kLabelColumn = 130;
// The position in this table is the bit number that key_usage tests, so the order must not change.
constexpr std::array<std::string_view, 9> kUsageNames{
    "Digital Signature", "Non-Repudiation",     "Key Encipherment", "Data Encipherment", "Key Agreement",
    "Certificate Signing", "CRL Signing", "Encipher Only", "Decipher Only"};

// A row label in the "certificate" context.
std::string_view label_text(std::string_view english) { return i18n::tc("certificate", english); }

// A selectable row of the tree; true when clicked.
bool tree_row(qt::Ui& ui, qt::Id id, std::string_view text, bool selected, float indent,
              const theme::Tokens& t) {
    const qt::LabelFont font;
    // The floor of 1 keeps the row's width positive when the parent has no room left.
    const float width = std::max(1.0f, ui.max_rect().width());
    const qt::Response r = ui.allocate_with_id(id, {width, 24}, qt::Sense::clicks());
    if (selected || r.hovered) {
        ui.painter().rect_filled(r.rect, qt::CornerRadius::same(4),
                                 selected ? t.accent_wash.color() : t.hover.color());
    }
    widgets::paint_left(ui, r.rect.min.x + 6 + indent, r.rect.center().y, text, font,
                        selected ? t.accent_strong.color() : t.text.color(),
                        std::max(0.0f, width - 12 - indent));
    // The row is painted by hand, so its text and selected state are given to the accessibility
    // tree separately.
    qt::AccessNode& n = ui.access_node(r, qt::Role::ListItem, text);
    n.selected = selected;
    return r.clicked() && r.enabled;
}

// A two-column grid with striped rows, labels muted, values wrapped.
void grid(qt::Ui& ui, std::string_view salt, const std::vector<std::pair<std::string_view, std::string>>& rows,
          const theme::Tokens& t) {
    // The salt keeps the ids of one grid apart from those of another, as rows are otherwise told
    // apart only by their index.
    ui.push_id(salt, [&](qt::Ui& g) {
        const qt::LabelFont font;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const qt::Vec2 at = g.cursor();
            // The minimum leaves the value column some room in a narrow parent: 130 + 20 gives
            // 150, and 150 - 130 - 4 leaves 16 for the value.
            const float width = std::max(kLabelColumn + 20, g.max_rect().max.x - at.x);
            const std::string_view label = label_text(rows[i].first);
            const float value_width = width - kLabelColumn - 4, label_width = kLabelColumn - 12;
            // Measured first so that the stripe lies under the texts.
            const float h = std::max({g.ctx().labels().measure(rows[i].second, font, value_width).y,
                                      g.ctx().labels().measure(label, font, label_width).y, 18.0f});
            // Both texts start 3 below the top, and the 6 added to the height leaves 3 beneath
            // them. A single line at the minimum of 18 makes a row 24 high.
            const qt::Rect row{at, {at.x + width, at.y + h + 6}};
            if (i % 2 == 1) g.painter().rect_filled(row, qt::CornerRadius::same(2), t.panel_alt.color());
            qt::Ui l = g.child_ui(qt::Rect{{at.x + 4, at.y + 3}, {at.x + 4 + label_width, row.max.y}},
                                  qt::Flow::TopDown, g.make_id("label").with(i));
            widgets::wrapped_text(l, label, font, t.text_muted.color(), false);
            qt::Ui v = g.child_ui(qt::Rect{{at.x + kLabelColumn, at.y + 3}, {at.x + kLabelColumn + value_width, row.max.y}},
                                  qt::Flow::TopDown, g.make_id("value").with(i));
            widgets::wrapped_text(v, rows[i].second, font, t.text.color(), false);
            // The next pass reads its position from the cursor, so the whole row, padding
            // included, has to be claimed here.
            g.advance(row);
        }
    });
}

// Keeps a certificate without the key usage field apart from one whose field names no usage: the
// first shows the caller's wording, the second "None" from key_usage.
std::string usage_or(const Certificate& c, std::string_view absent) {
    return c.key_usage ? key_usage(*c.key_usage) : std::string(i18n::t(absent));
}

}  // namespace

// Writes two capital digits per byte with a space between bytes, so 0x0A, 0xFF becomes "0A FF".
// Empty input gives an empty string.
std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(' ');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

// Lists the names of the set bits from the lowest up. 0x21 has bits 0 and 5 set and gives "Digital
// Signature, Certificate Signing". Bits past the table are ignored, so 0x200 alone reads as
// "None".
std::string key_usage(std::uint16_t bits) {
    std::string out;
    for (std::size_t b = 0; b < kUsageNames.size(); ++b) {
        if (!(bits & (1u << b))) continue;
        if (!out.empty()) out += ", ";
        out += i18n::t(kUsageNames[b]);
    }
    return out.empty() ? std::string(i18n::t("None")) : out;
}

// Matching names alone prove nothing, as anyone can write the same issuer and subject, so the
// signature is checked as well. The cheap comparison of the encoded names comes first and spares
// that check for most issued certificates.
bool self_signed(const Certificate& c) { return c.issuer.der == c.subject.der && c.signed_by(c); }

// Returns 1 when the selected certificate is itself listed, 2 when one above it vouches for it,
// and 3 otherwise, also for an empty chain. With a chain of leaf, middle and root where only the
// root is trusted, the leaf gives 2 and the root gives 1. If the root is also in signers_only, the
// leaf gives 3.
int trust_case(const CertViewer& v, std::span<const std::vector<std::uint8_t>> trusted,
               std::span<const std::vector<std::uint8_t>> signers_only) {
    if (v.chain.empty()) return 3;
    // The index is bounded here too, so the function can be called with a selection left over from
    // a longer chain.
    const std::size_t at = std::min(v.selected, v.chain.size() - 1);
    auto listed = [](std::span<const std::vector<std::uint8_t>> list, const Certificate& c) {
        // Certificates are compared by their full encoding, so a renewed one with the same name
        // and key does not count as listed.
        return std::any_of(list.begin(), list.end(), [&](const auto& der) { return der == c.der; });
    };
    // signers_only plays no part here: a certificate trusted only for its own signatures is still
    // trusted itself.
    if (listed(trusted, v.chain[at])) return 1;
    // A certificate trusted for its own signatures only vouches for nothing below it.
    for (std::size_t i = at + 1; i < v.chain.size(); ++i) {
        if (listed(trusted, v.chain[i]) && !listed(signers_only, v.chain[i])) return 2;
    }
    return 3;
}

// Call it once per frame with the same viewer object, which carries the selection and tab between
// frames. The answer is built anew each time, so a request is present only in the frame of its
// click and the caller must act on it then.
ViewerAnswer cert_viewer(qt::Ui& ui, CertViewer& viewer, std::span<const std::vector<std::uint8_t>> trusted,
                         const theme::Tokens& tokens, std::span<const std::vector<std::uint8_t>> signers_only) {
    ViewerAnswer answer;
    // 2.
    dialog::title(ui, "Certificate Viewer");
    widgets::wrapped_text(ui, i18n::t("This dialog shows the details of a certificate and its chain."),
                          qt::LabelFont{}, tokens.text_muted.color(), false);
    ui.add_space(8);
    // 3.
    viewer.selected = viewer.chain.empty() ? 0 : std::min(viewer.selected, viewer.chain.size() - 1);
    // 4. The tree and the pane side by side, each in a column of its own width.
    const qt::Vec2 at = ui.cursor();
    // The height of either column is unknown until it is drawn, so both get far more than they
    // need; the space really used is measured afterwards.
    constexpr float kTall = 100000;
    qt::Ui tree = ui.child_ui(qt::Rect{at, {at.x + kTreeWidth, at.y + kTall}}, qt::Flow::TopDown,
                              ui.make_id("chain-tree"));
    qt::Ui pane = ui.child_ui(qt::Rect{{at.x + kTreeWidth + 16, at.y}, {at.x + kTreeWidth + 16 + kPaneWidth, at.y + kTall}},
                              qt::Flow::TopDown, ui.make_id("certificate-pane"));
    {
        {
            tree.set_spacing({0, 2});
            const std::size_t n = viewer.chain.size();
            for (std::size_t k = 0; k < n; ++k) {
                // Runs the chain backwards so the root end comes first and each step down is
                // indented further. With three certificates, k = 0 shows index 2 at indent 0 and k
                // = 2 shows index 0 at indent 24.
                const std::size_t index = n - 1 - k;
                const std::string name = viewer.chain[index].subject.display_name();
                // The id is made from the chain index, not the name, so two certificates with the
                // same name remain separate rows.
                if (tree_row(tree, tree.make_id("chain").with(index), name, index == viewer.selected,
                             static_cast<float>(k) * kIndent, tokens)) {
                    viewer.selected = index;
                }
            }
        }
        // Called on the spot so that an empty chain can leave the pane early while the layout and
        // the OK button below still run.
        [&] {
            if (viewer.chain.empty()) return;
            const Certificate& c = viewer.chain[viewer.selected];
            pane.horizontal([&](qt::Ui& tabs) {
                tabs.set_spacing({6, 0});
                constexpr std::array<std::pair<std::string_view, CertTab>, 3> kTabs{
                    {{"Summary", CertTab::Summary}, {"Details", CertTab::Details}, {"Trust", CertTab::Trust}}};
                for (const auto& [english, tab] : kTabs) {
                    if (widgets::pill_button_marked(tabs, i18n::t(english), viewer.tab == tab, false).clicked()) {
                        // Set before the switch below reads it, so the new page appears in the
                        // frame of the click.
                        viewer.tab = tab;
                    }
                }
            });
            pane.add_space(8);
            switch (viewer.tab) {
            case CertTab::Summary:
                grid(pane, "summary",
                     {{"Issued to", c.subject.display()},
                      {"Issued by", c.issuer.display()},
                      {"Valid from", c.not_before.to_string()},
                      {"Valid to", c.not_after.to_string()},
                      {"Intended usage", usage_or(c, "Any")}},
                     tokens);
                break;
            case CertTab::Details: {
                const quorvant_sign::keys::View der(c.der);
                grid(pane, "details",
                     {{"Version", "3"},
                      {"Serial number", c.serial_hex()},
                      {"Issuer", c.issuer.display()},
                      {"Subject", c.subject.display()},
                      {"Validity starts", c.not_before.to_string()},
                      {"Validity ends", c.not_after.to_string()},
                      {"Public key", c.public_key.describe()},
                      {"Basic constraints",
                       std::string(i18n::t(c.is_ca ? "Certificate authority" : "End entity"))},
                      {"Key usage", usage_or(c, "Not present")},
                      {"Self-signed", std::string(i18n::t(self_signed(c) ? "Yes" : "No"))},
                      {"SHA-1 digest", hex(DigestAlg(DigestAlg::Sha1).digest({der}))},
                      {"SHA-256 digest", hex(DigestAlg(DigestAlg::Sha256).digest({der}))}},
                     tokens);
                break;
            }
            case CertTab::Trust: {
                // Who is being trusted, by name and by fingerprint, before anything is trusted.
                const quorvant_sign::keys::View der(c.der);
                grid(pane, "trust",
                     {{"Issued to", c.subject.display()},
                      {"SHA-256 fingerprint", hex(DigestAlg(DigestAlg::Sha256).digest({der}))}},
                     tokens);
                pane.add_space(6);
                // Judged for the selected certificate, so picking another row can change both the
                // text and the buttons.
                const int which = trust_case(viewer, trusted, signers_only);
                std::string_view text = "This certificate is not trusted. Signatures made with it show an "
                                        "unknown identity.";
                if (which == 1) text = "This certificate is in your list of trusted certificates.";
                if (which == 2) text = "This certificate is trusted through a certificate above it in the chain.";
                widgets::wrapped_text(pane, i18n::t(text), qt::LabelFont{}, tokens.text.color(), false);
                // Case 2 still offers the button, since trust through a certificate above does not
                // put this one in the list.
                if (which != 1) {
                    // The signer's own certificate is trusted for its signatures only, unless the
                    // user says it is an authority; one above it in the chain is chosen as one.
                    const bool signer = viewer.selected == 0;
                    pane.add_space(6);
                    if (widgets::pill_button_marked(pane, i18n::t("Add to Trusted Certificates"), true, false)
                            .clicked()) {
                        answer.trust = c;
                        answer.as_authority = !signer;
                    }
                    // Only the certificate at index 0 needs this second choice; for one higher up,
                    // the first button already asks for authority trust.
                    if (signer && c.is_ca) {
                        pane.add_space(4);
                        if (widgets::pill_button_marked(pane, i18n::t("Trust as a certificate authority"), false,
                                                        false)
                                .clicked()) {
                            answer.trust = c;
                            answer.as_authority = true;
                        }
                    }
                }
                break;
            }
            }
            pane.add_space(8);
            // Placed after the switch, so export is offered on every tab.
            if (widgets::pill_button_marked(pane, i18n::t("Export…"), false, false).clicked()) {
                answer.export_certificate = c;
            }
        }();
    }
    // The taller column decides the height. at.y is the floor for when neither column has drawn
    // anything.
    const float bottom = std::max({tree.min_rect().max.y, pane.min_rect().max.y, at.y});
    // Claims 200 + 16 + 440 = 656 across and only the height used, not kTall; without this the OK
    // row would not land below the columns.
    ui.advance(qt::Rect{at, {at.x + kTreeWidth + 16 + kPaneWidth, bottom}});
    // 5.
    ui.add_space(10);
    ui.horizontal([&](qt::Ui& row) {
        if (widgets::pill_button_marked(row, i18n::t("OK"), true, false).clicked()) answer.ok = true;
    });
    return answer;
}

}  // namespace quorvant_ui::tools::sign_ui::panel
