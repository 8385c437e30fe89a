// The Signatures pane, the certificate viewer, signed versions and revisions, and the signature
// badges: headless frames over hand-made signature lists and certificates, and the application
// on real signed files from the corpus, checked against openssl and the files' own bytes.

#include "app/app_fixture.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_sign/der.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/canvas/draw_pages.hpp"
#include "quorvant_ui/canvas/overlays.hpp"
#include "quorvant_ui/canvas/xform.hpp"
#include "quorvant_ui/theme/theme.hpp"
#include "quorvant_ui/tools/sign_ui/badges.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"
#include "quorvant_ui/tools/sign_ui/cert_viewer.hpp"
#include "quorvant_ui/tools/sign_ui/panel.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace panel_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace pn = quorvant_ui::tools::sign_ui::panel;
namespace x509 = quorvant_sign::x509;
using app_test::Fixture;
using app_test::QuorvantApp;
using quorvant_sign::SignatureInfo;
using quorvant_sign::SignatureStatus;

// Fallback of corpus_dir(). It ends in a slash because callers append a relative path such as
// "qpdf/digitally-signed.pdf" directly.
const std::string kCorpus = "/work/shared/corpus/";

// The QV_CORPUS_DIR variable wins when it is set and not empty. An unset variable gives a null
// pointer, so that is tested before the first character is read. A slash is added to the
// variable's value, so both branches return a prefix that a relative path can follow.
std::string corpus_dir() {
    const char* d = std::getenv("QV_CORPUS_DIR");
    return d && *d ? std::string(d) + "/" : kCorpus;
}

// A self-signed certificate with a fresh P-256 key, named `cn`.
x509::Certificate self_signed(std::string_view cn, std::uint8_t serial = 1) {
    // Each call makes a new key, so two certificates with the same name and serial still differ in
    // their DER. The tests below count on that when they compare certificates by `der`.
    auto key = quorvant_sign::keys::PrivateKey::generate_p256();
    EXPECT_TRUE(key);
    const std::uint8_t s[] = {serial};
    // The start time is fixed and no two of its parts are equal, so a swapped part would show:
    // DetailsOfferTheirActionsByStatusAndSigner expects it back as "2024.01.02 03:04:05 UTC".
    auto c = x509::Certificate::self_signed(x509::Name::build(cn, "", "Example", "", "CH"), *key,
                                            quorvant_sign::der::Time{2024, 1, 2, 3, 4, 5}, 5, s);
    EXPECT_TRUE(c);
    return *c;
}

// Fills what the title, the row order and the look of a signed row depend on. The page, reason,
// signer, chain and details keep their defaults, and a test that needs them sets them on the
// returned value.
SignatureInfo signed_info(std::string field, std::size_t revision, SignatureStatus status,
                          std::optional<std::string> signer_name, bool certifies = false) {
    SignatureInfo s;
    s.field_name = std::move(field);
    s.is_signed = true;
    s.revision = revision;
    s.status = status;
    s.signer_name = std::move(signer_name);
    s.certifies = certifies;
    // An invented length that grows with the revision, as the covered part of a real file does:
    // revision 3 gets 3000 bytes.
    s.signed_length = 1000 * revision;
    return s;
}

// is_signed is not set here, so the result is an unsigned field by SignatureInfo's own default.
SignatureInfo unsigned_info(std::string field) {
    SignatureInfo s;
    s.field_name = std::move(field);
    return s;
}

// The pane over a list, with the application's expanded list and the frame's slot kept.
struct PaneRig {
    std::vector<SignatureInfo> list;
    // The frame callback reads the list through this pointer, so a test can set it to null to draw
    // the pane without a list. It points into the rig itself, and the callback captures `this`: a
    // rig must stay where it was built and not be copied or moved.
    const std::vector<SignatureInfo>* shown = &list;
    // Handed to the pane by reference. The pane adds and removes field names here itself, and the
    // next frame draws from the result.
    std::vector<std::string> expanded;
    // Kept across frames on purpose, so that a test can see whether the pane empties an action
    // left from an earlier frame.
    std::optional<pn::PanelAction> slot;
    bool checking = false;
    int frames = 0;
    // Declared last because members are built in declaration order: by the time the harness takes
    // the callback, everything the callback reads exists.
    qt::Harness h;

    PaneRig()
        : h([this](qt::Ui& ui) {
              ++frames;
              ui.put(qt::Rect{{10, 10}, {400, 890}}, [&](qt::Ui& u) {
                  pn::panel(u, shown, expanded, quorvant_ui::theme::Tokens::get(u.ctx()), slot,
                            checking);
              });
          },
            {420, 900}) {}

    // Collects the row headers in tree order by the start of their labels. Other buttons such as
    // "Validate all" or "Collapse" begin differently and drop out, so the result can be compared
    // with the expected row order directly.
    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto* n : h.tree().find_all(qt::Role::Button)) {
            if (n->label.starts_with("Rev. ") || n->label.starts_with("Unsigned")) out.push_back(n->label);
        }
        return out;
    }
    bool shows(qt::Role role, std::string_view label) const { return h.tree().find(role, label) != nullptr; }
};

TEST(SignPanel, RowsComeSignedFirstByRevisionWithTheirTitlesAndLooks) {
    PaneRig r;
    r.list = {unsigned_info("Empty"), signed_info("Late", 3, SignatureStatus::Valid, "Ann"),
              signed_info("Early", 1, SignatureStatus::Invalid, std::nullopt, true),
              signed_info("Same", 3, SignatureStatus::Unknown, "Bo", true)};
    r.h.run(2);
    // The list is given out of order on purpose. Revision 1 moves ahead of both revision 3 rows,
    // "Late" and "Same" share revision 3 and keep their list order, and the unsigned field goes
    // last although it was first in the list.
    EXPECT_EQ(r.titles(), (std::vector<std::string>{"Rev. 1: Certified by an unknown signer",
                                                    "Rev. 3: Signed by Ann", "Rev. 3: Certified by Bo",
                                                    "Unsigned signature field: Empty"}));
    struct Case {
        std::size_t index;
        std::string_view icon;
        std::array<std::uint8_t, 3> rgb;
    } cases[] = {{0, "pen-line", {128, 128, 128}},
                 {1, "circle-check", {45, 157, 120}},
                 {2, "circle-x", {215, 55, 63}},
                 {3, "triangle-alert", {230, 134, 25}}};
    // The index counts r.list as written, not the rows as drawn: 0 is the unsigned field, 1 the
    // valid signature, 2 the invalid one and 3 the unknown one. The look follows the verdict;
    // certifying changes the title but not the icon or colour.
    for (const Case& c : cases) {
        const pn::Look l = pn::look(r.list[c.index]);
        EXPECT_EQ(l.icon, c.icon);
        EXPECT_EQ(l.rgb, c.rgb);
    }
    EXPECT_EQ(pn::title(signed_info("x", 1, SignatureStatus::Valid, std::nullopt)),
              "Rev. 1: Signed by an unknown signer");
    // No list, or an empty one: the header, the icon and the sentence only.
    for (bool null : {true, false}) {
        // A new rig for each round, so the slot starts empty and the action found below comes from
        // this round's click. The second round keeps `shown` on the rig's own list, which is
        // empty.
        PaneRig e;
        if (null) e.shown = nullptr;
        e.h.run(2);
        EXPECT_TRUE(e.shows(qt::Role::Button, "Validate all"));
        EXPECT_TRUE(e.shows(qt::Role::Label, "This document has no signatures."));
        EXPECT_TRUE(e.titles().empty());
        e.h.click_node(qt::Role::Button, "Validate all");
        // click_node only queues the click; the pass run by step() delivers it and lets the pane
        // fill the slot.
        e.h.step();
        ASSERT_TRUE(e.slot);
        EXPECT_TRUE(std::holds_alternative<pn::PanelAction::ValidateAll>(e.slot->what));
    }
}

TEST(SignPanel, EarlierVerdictsShowMarkedCheckingUntilTheNewOnesArrive) {
    PaneRig r;
    r.list = {signed_info("A", 1, SignatureStatus::Valid, "Ann"), unsigned_info("Empty"),
              signed_info("B", 2, SignatureStatus::Invalid, "Bo")};
    // Counts labels whose whole text is the mark. With three rows in the list, a count of 1 shows
    // that the mark stands once for the pane and not once for each row.
    const auto marks = [&] {
        std::size_t n = 0;
        for (const auto* node : r.h.tree().find_all(qt::Role::Label)) n += node->label == "checking…";
        return n;
    };
    r.h.run(2);
    EXPECT_EQ(marks(), 0u);
    // The header says so; the rows keep their titles and looks (greyed).
    r.checking = true;
    // The callback reads `checking` while it draws, so a changed flag needs one more frame before
    // the tree shows it.
    r.h.run(1);
    EXPECT_EQ(marks(), 1u);
    // Two signed rows and one unsigned: while checking, no row is taken out of the pane.
    EXPECT_EQ(r.titles().size(), 3u);
    EXPECT_TRUE(r.shows(qt::Role::Button, "Validate all"));
    r.checking = false;
    r.h.run(1);
    EXPECT_EQ(marks(), 0u);
}

TEST(SignPanel, TheHeaderTogglesTheSharedListFromTheNextFrameAndTheSlotIsEveryFrames) {
    PaneRig r;
    r.list = {signed_info("Sig", 2, SignatureStatus::Valid, "Ann")};
    r.h.run(2);
    EXPECT_FALSE(r.shows(qt::Role::Label, "Signature is valid:"));
    // A click on the title appends the name; the body shows from the next frame on.
    r.h.click_node(qt::Role::Button, "Rev. 2: Signed by Ann");
    r.h.step();
    // The pane wrote the name into the caller's list. That list is keyed by the field name, not by
    // row position or revision.
    EXPECT_EQ(r.expanded, (std::vector<std::string>{"Sig"}));
    r.h.run(1);
    EXPECT_TRUE(r.shows(qt::Role::Label, "Signature is valid:"));
    EXPECT_TRUE(r.shows(qt::Role::Button, "Collapse"));
    // Another document with a field of the same name: expanded there too.
    PaneRig other;
    other.list = {signed_info("Sig", 1, SignatureStatus::Unknown, std::nullopt)};
    // Copying the list plays the part of state shared between two documents. The other "Sig" has a
    // different revision, verdict and signer and still opens, because the name is the whole key.
    other.expanded = r.expanded;
    other.h.run(2);
    EXPECT_TRUE(other.shows(qt::Role::Label, "Signature validity is UNKNOWN:"));
    // The chevron removes every copy of the name.
    r.expanded = {"Sig", "Other", "Sig"};
    r.h.run(1);
    r.h.click_node(qt::Role::Button, "Collapse");
    r.h.step();
    // Removing just the first match would leave {"Other", "Sig"} and the row would stay open; both
    // copies of "Sig" have to go, and the unrelated name has to stay.
    EXPECT_EQ(r.expanded, (std::vector<std::string>{"Other"}));
    r.h.run(1);
    EXPECT_FALSE(r.shows(qt::Role::Label, "Signature is valid:"));
    // A frame that asks nothing empties a slot left over from before.
    r.slot = pn::PanelAction{pn::PanelAction::ValidateAll{}};
    // Nothing is clicked before this frame, so the pane itself must clear the slot. Otherwise a
    // caller that reads the slot after each frame would validate everything again on every frame.
    r.h.run(1);
    EXPECT_FALSE(r.slot);
}

TEST(SignPanel, DetailsOfferTheirActionsByStatusAndSigner) {
    const x509::Certificate signer = self_signed("Jane Signer", 1);
    const x509::Certificate root = self_signed("Root", 2);
    PaneRig r;
    // The unknown verdict together with the certificate set on the next line is what brings up the
    // trust button; the end of the test changes the verdict and the button goes.
    SignatureInfo a = signed_info("A", 1, SignatureStatus::Unknown, "Jane");
    a.signer = signer;
    a.chain = {signer, root};  // the signer repeated in the chain is shown once
    // Counted from zero: the link's text shows 5, and the action carries 4.
    a.page = 4;
    a.reason = "Approved";
    a.details.push_back(quorvant_sign::pdf::types::Detail::plain("The document has not been modified since it was signed."));
    SignatureInfo b = signed_info("B", 2, SignatureStatus::Valid, std::nullopt);  // no certificate
    r.list = {a, b, unsigned_info("C")};
    r.expanded = {"A", "B", "C"};
    r.h.run(2);
    EXPECT_TRUE(r.shows(qt::Role::Label, "• The document has not been modified since it was signed."));
    EXPECT_TRUE(r.shows(qt::Role::Label, "Reason: Approved"));
    // The expected text is built from the certificate's own display(), so this checks that the
    // pane shows the subject name, not how that name is formatted.
    EXPECT_TRUE(r.shows(qt::Role::Label, "Signer: " + signer.subject.display()));
    EXPECT_TRUE(r.shows(qt::Role::Label, "Valid: 2024.01.02 03:04:05 UTC to " + signer.not_after.to_string()));
    // B has no page: the field is a detail row.
    EXPECT_TRUE(r.shows(qt::Role::Label, "Field: B"));
    // Counts whole-label matches over the buttons of all three open rows, which tells "once, for
    // A" apart from "once for each signed row".
    const auto count = [&](std::string_view label) {
        std::size_t n = 0;
        for (const auto* node : r.h.tree().find_all(qt::Role::Button)) n += node->label == label;
        return n;
    };
    // "View signed version" for both signed rows; the certificate buttons only for A.
    EXPECT_EQ(count("View signed version"), 2u);
    EXPECT_EQ(count("Show certificate…"), 1u);
    EXPECT_EQ(count("Export certificate…"), 1u);
    EXPECT_EQ(count("Add to trusted certificates"), 1u);
    // The field link of page index 4 reads page 5 and asks for index 4.
    r.h.click_node(qt::Role::Link, "Field: A on page 5");
    r.h.step();
    // The slot must hold something before its variant is read.
    ASSERT_TRUE(r.slot);
    EXPECT_EQ(std::get<pn::PanelAction::GoToPage>(r.slot->what).page, 4u);
    r.h.click_node(qt::Role::Button, "Add to trusted certificates");
    r.h.step();
    // std::get throws when the variant holds another alternative, so these lines check the kind of
    // action as well as its content. The slot is rewritten by each pass, so each read follows its
    // own click and step.
    EXPECT_EQ(std::get<pn::PanelAction::Trust>(r.slot->what).certificate.der, signer.der);
    r.h.click_node(qt::Role::Button, "Show certificate…");
    r.h.step();
    const auto& chain = std::get<pn::PanelAction::ShowCertificates>(r.slot->what).chain;
    // The signer and the two entries of `chain` would make three; with the repeated signer
    // dropped, two are left, signer first.
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].der, signer.der);
    EXPECT_EQ(chain[1].der, root.der);
    r.h.click_node(qt::Role::Button, "Export certificate…");
    r.h.step();
    EXPECT_EQ(std::get<pn::PanelAction::Export>(r.slot->what).certificate.der, signer.der);
    r.h.click_node(qt::Role::Button, "Sign this field…");
    r.h.step();
    EXPECT_EQ(std::get<pn::PanelAction::SignField>(r.slot->what).field, "C");
    // Only the unknown verdict with a signer offers trust.
    r.list[0].status = SignatureStatus::Invalid;
    // The rig draws r.list, which holds copies of `a` and `b`. The new verdict therefore goes into
    // the list, and it takes a frame to reach the tree.
    r.h.run(1);
    EXPECT_FALSE(r.shows(qt::Role::Button, "Add to trusted certificates"));
    EXPECT_EQ(count("View signed version"), 2u);
}

TEST(CertViewer, HexKeyUsageSelfSignedAndTrustCases) {
    // Each octet gives two upper-case digits, leading zero included, with a space between octets
    // and none at the end.
    EXPECT_EQ(pn::hex(std::vector<std::uint8_t>{0x00, 0xAB, 0x0F}), "00 AB 0F");
    EXPECT_EQ(pn::hex(std::vector<std::uint8_t>{}), "");
    EXPECT_EQ(pn::key_usage(0), "None");
    // Bits are counted from the lowest: 0b11 sets bits 0 and 1 and gives the first two names in
    // that order.
    EXPECT_EQ(pn::key_usage(0b11), "Digital Signature, Non-Repudiation");
    // Bits 5 and 8 make 32 + 256 = 288. That does not fit in eight bits, so the mask has to be
    // wider than one octet for the last usage to survive.
    EXPECT_EQ(pn::key_usage(1u << 5 | 1u << 8), "Certificate Signing, Decipher Only");

    x509::Certificate own = self_signed("Self");
    EXPECT_TRUE(pn::self_signed(own));
    // Self-issued, but its signature does not verify with its own key.
    x509::Certificate broken = own;
    // XOR with a non-zero value is certain to change the octet. Subject and issuer still match, so
    // comparing the names alone would wrongly accept this certificate.
    broken.signature.back() ^= 0x5A;
    EXPECT_FALSE(pn::self_signed(broken));
    // Issued by another name.
    x509::Certificate other = own;
    // Here the signature and key stay intact and just the issuer's name differs, the opposite of
    // the case above. Both conditions have to hold for a certificate to count as self-signed.
    other.issuer = self_signed("Someone").subject;
    EXPECT_FALSE(pn::self_signed(other));

    // Each of the three is self-signed, so no signature links them. What puts "Mid" and "Top"
    // above "Leaf" is their position in the viewer's chain, which runs from the signer at index 0
    // to the root end.
    const x509::Certificate signer = self_signed("Leaf", 3), mid = self_signed("Mid", 4), top = self_signed("Top", 5);
    pn::CertViewer v{{signer, mid, top}, 0, pn::CertTab::Trust};
    std::vector<std::vector<std::uint8_t>> trusted;
    // The cases, as the calls below show: 1 when the selected certificate is itself in the list, 2
    // when one above it in the chain is, 3 when neither holds.
    EXPECT_EQ(pn::trust_case(v, trusted), 3);
    trusted = {signer.der};
    EXPECT_EQ(pn::trust_case(v, trusted), 1);
    v.selected = 1;  // its issuer is not trusted by trusting the signer
    EXPECT_EQ(pn::trust_case(v, trusted), 3);
    trusted = {top.der};
    v.selected = 0;
    // The top, at index 2, vouches for the signer at index 0, which is not in the list itself.
    EXPECT_EQ(pn::trust_case(v, trusted), 2);
    v.selected = 2;
    EXPECT_EQ(pn::trust_case(v, trusted), 1);
    // Trusted for its own signatures only, the top vouches for nothing below it.
    v.selected = 0;
    // The third argument names the certificates trusted for their own signatures alone. Passing
    // the same list twice turns the signer's case from 2 into 3, while the top's own case stays 1.
    EXPECT_EQ(pn::trust_case(v, trusted, trusted), 3);
    v.selected = 2;
    EXPECT_EQ(pn::trust_case(v, trusted, trusted), 1);
}

// The viewer alone in a harness, with its answers kept.
struct ViewerRig {
    pn::CertViewer viewer;
    // The viewer reports the wish to trust in its answer and the test adds the certificate here
    // itself, as a caller would. Until then the Trust page goes on showing it as untrusted.
    std::vector<std::vector<std::uint8_t>> trusted;
    // Overwritten by every frame, so it must be read after the step that delivers the click and
    // before the next frame.
    pn::ViewerAnswer last;
    // Last member for the same reason as in PaneRig: the callback uses the ones above it.
    qt::Harness h;
    ViewerRig()
        : h([this](qt::Ui& ui) {
              ui.put(qt::Rect{{10, 10}, {710, 690}}, [&](qt::Ui& u) {
                  last = pn::cert_viewer(u, viewer, trusted, quorvant_ui::theme::Tokens::get(u.ctx()));
              });
          },
            {760, 700}) {}
    // Null when no label has this text, so the result can be tested as a condition.
    const qt::AccessNode* label(std::string_view text) const { return h.tree().find(qt::Role::Label, text); }
};

TEST(CertViewer, TheTreeRunsFromTheRootIndentedAndTheIndexIsClamped) {
    const x509::Certificate signer = self_signed("Leaf", 3), mid = self_signed("Mid", 4), top = self_signed("Top", 5);
    ViewerRig r;
    r.viewer.chain = {signer, mid, top};
    r.viewer.selected = 7;
    r.h.run(2);
    EXPECT_EQ(r.viewer.selected, 2u) << "pulled back to the last certificate";
    // The nodes belong to the tree of this pass and are gone after the next one, so everything
    // read from `rows` comes before the click and its step.
    const auto rows = r.h.tree().find_all(qt::Role::ListItem);
    ASSERT_EQ(rows.size(), 3u);
    // Top to bottom: root, intermediate, signer; their texts 12 points further in each row.
    std::vector<std::string> names;
    for (const auto* n : rows) names.push_back(n->label);
    EXPECT_EQ(names, (std::vector<std::string>{"Top", "Mid", "Leaf"}));
    EXPECT_LT(rows[0]->bounds.min.y, rows[1]->bounds.min.y);
    EXPECT_LT(rows[1]->bounds.min.y, rows[2]->bounds.min.y);
    // Rows run opposite to the chain: with three certificates, chain index 2 is row 0 and index 0
    // is row 2. That is why clicking "Leaf", the bottom row, selects index 0.
    EXPECT_TRUE(rows[0]->selected);
    r.h.click_node(qt::Role::ListItem, "Leaf");
    r.h.step();
    EXPECT_EQ(r.viewer.selected, 0u);
    // The Details page of a certificate without key usage from the library's own maker.
    r.viewer.tab = pn::CertTab::Details;
    r.h.run(2);
    EXPECT_TRUE(r.label("3"));
    EXPECT_TRUE(r.label("Yes"));
    EXPECT_TRUE(r.label("End entity"));
    EXPECT_TRUE(r.label("Digital Signature, Non-Repudiation"));
    // The Trust page follows the list from the next frame; trusting leaves the page as it is.
    r.viewer.tab = pn::CertTab::Trust;
    r.h.run(1);
    EXPECT_TRUE(r.label("This certificate is not trusted. Signatures made with it show an unknown identity."));
    // Whom the user would trust, by name and fingerprint, is on the page before the button.
    EXPECT_TRUE(r.label("SHA-256 fingerprint"));
    // The digest is taken over the certificate's whole DER encoding and written by the same hex()
    // as above, so the page must show the octets in pairs separated by spaces.
    EXPECT_TRUE(r.label(pn::hex(quorvant_sign::keys::DigestAlg(quorvant_sign::keys::DigestAlg::Sha256)
                                    .digest({quorvant_sign::keys::View(signer.der)}))));
    EXPECT_EQ(r.h.tree().find(qt::Role::Button, "Trust as a certificate authority"), nullptr)
        << "offered only for a signer that may issue certificates";
    r.h.click_node(qt::Role::Button, "Add to Trusted Certificates");
    r.h.step();
    ASSERT_TRUE(r.last.trust);
    EXPECT_EQ(r.last.trust->der, signer.der);
    EXPECT_FALSE(r.last.as_authority) << "the signer is trusted for its own signatures";
    // A signer that may issue certificates is trusted as an authority only when asked so.
    r.viewer.chain[0].is_ca = true;
    // Only the parsed flag was changed; the DER is still that of the signer. The answer's `der`
    // therefore goes on matching this certificate after the flag is set back below.
    r.h.run(1);
    r.h.click_node(qt::Role::Button, "Trust as a certificate authority");
    r.h.step();
    ASSERT_TRUE(r.last.trust);
    EXPECT_TRUE(r.last.as_authority);
    r.viewer.chain[0].is_ca = false;
    // No frame has run since the click on the authority button, so `last` still holds that answer.
    // The run() on the next line overwrites it.
    r.trusted.push_back(r.last.trust->der);
    r.h.run(1);
    EXPECT_TRUE(r.label("This certificate is in your list of trusted certificates."));
    EXPECT_EQ(r.h.tree().find(qt::Role::Button, "Add to Trusted Certificates"), nullptr);
    // An empty chain: no pane, OK still answers.
    r.viewer.chain.clear();
    r.h.run(1);
    // The index must come out as 0 for an empty chain. Clamping to size() - 1 without a check
    // would wrap round to the largest std::size_t.
    EXPECT_EQ(r.viewer.selected, 0u);
    EXPECT_TRUE(r.h.tree().find_all(qt::Role::ListItem).empty());
    r.h.click_node(qt::Role::Button, "OK");
    r.h.step();
    EXPECT_TRUE(r.last.ok);
}

// ---- real files ----

std::string openssl_text(const x509::Certificate& c, std::initializer_list<std::string> args) {
    quorvant_testkit::TempDir dir;
    const std::string path = dir.file("c.pem");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before openssl opens it.
    std::ofstream(path) << x509::to_pem(c);
    // -noout keeps the PEM copy out of the output, so the text holds just what `args` asks for.
    // The directory stays until the function returns, by which time the tool has run.
    std::vector<std::string> cmd = {"openssl", "x509", "-in", path, "-noout"};
    cmd.insert(cmd.end(), args);
    return quorvant_testkit::run_tool(cmd).out;
}

// "SHA1 Fingerprint=AB:CD:..." as the viewer's "AB CD ...".
std::string fingerprint(const std::string& line) {
    // Keeps what follows the first '='. A line without one is kept whole, because npos + 1 is 0.
    // "SHA1 Fingerprint=AB:CD" with its line end becomes "AB:CD" after the trim and "AB CD" after
    // the replacement.
    std::string out = line.substr(line.find('=') + 1);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    std::replace(out.begin(), out.end(), ':', ' ');
    return out;
}

struct AppRig {
    Fixture f;
    QuorvantApp& app() { return *f.app; }
    // An empty `name` means the file's own name: "pdfjs/bug854315.pdf" opens as "bug854315.pdf".
    // ASSERT returns from a void function, so a failure here ends open() and not the test that
    // called it.
    void open(const std::string& file, const std::string& name = "") {
        const std::string bytes = quorvant_testkit::read_file(corpus_dir() + file);
        ASSERT_FALSE(bytes.empty()) << file;
        auto r = app().open_bytes_with_focus(name.empty() ? fs::path(file).filename().string() : name,
                                             app_test::bytes_of(bytes), true);
        ASSERT_TRUE(r) << r.error();
        // Runs the frames that follow an opening, so that callers can read the signature listing
        // straight away.
        f.settle();
    }
    const quorvant_engine::document::Document& doc(std::size_t tab) { return *app().tab_document(tab); }
    // The tab must exist and already have its listing; neither pointer is checked here.
    const std::vector<SignatureInfo>& sigs(std::size_t tab) { return *doc(tab).signatures; }
    // Frames until the open worker's answers are taken in.
    void wait_opens() {
        // The worker's answers are taken in by frames, so sleeping alone would wait for nothing.
        // The limit is 2000 rounds of at least 2 ms, 4 seconds or more; after that the function
        // returns anyway and the caller's check on the tabs reports the failure.
        for (int i = 0; i < 2000 && !app().pending_opens.empty(); ++i) {
            f.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        f.settle();
    }
};

TEST(SignPanelCorpus, SignersChainAndViewerValuesAgreeWithPdfsigAndOpenssl) {
    if (!quorvant_testkit::tool_exists("openssl")) GTEST_SKIP() << "openssl is not installed";
    AppRig r;
    r.open("pdfjs/bug854315.pdf");
    const auto& list = r.sigs(0);
    ASSERT_EQ(list.size(), 1u);
    ASSERT_TRUE(list[0].is_signed);
    EXPECT_EQ(pn::title(list[0]).find("Paul Frey (Qualified Signature)") != std::string::npos, true)
        << pn::title(list[0]);
    // The chain comes signer first, the order the viewer expects; the tree draws it reversed,
    // hence chain[2] against rows[0] below.
    const auto chain = pn::shown_chain(list[0]);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0].subject.display_name(), "Paul Frey (Qualified Signature)");

    ViewerRig v;
    v.viewer.chain = chain;
    v.viewer.tab = pn::CertTab::Details;
    v.h.run(2);
    const auto rows = v.h.tree().find_all(qt::Role::ListItem);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->label, chain[2].subject.display_name()) << "the root end at the top";
    EXPECT_EQ(rows[2]->label, "Paul Frey (Qualified Signature)");
    for (std::size_t i = 0; i < chain.size(); ++i) {
        SCOPED_TRACE(chain[i].subject.display_name());
        v.viewer.selected = i;
        v.h.run(1);
        const std::string sha1 = fingerprint(openssl_text(chain[i], {"-fingerprint", "-sha1"}));
        const std::string sha256 = fingerprint(openssl_text(chain[i], {"-fingerprint", "-sha256"}));
        EXPECT_TRUE(v.label(sha1)) << sha1;
        EXPECT_TRUE(v.label(sha256)) << sha256;
        // openssl writes the integer without the sign octet DER may carry.
        std::string ours = chain[i].serial_hex();
        while (ours.size() > 2 && ours.starts_with("00")) ours.erase(0, 2);
        const std::string serial = openssl_text(chain[i], {"-serial"});
        // openssl prints a prefix before the digits, so this looks for ours inside its line. The
        // trimming loop above turns "00A1" into "A1" and stops at two digits, so a serial of zero
        // remains "00".
        EXPECT_NE(serial.find(ours), std::string::npos) << serial << " " << ours;
        // The viewer shows the serial with any leading sign octet, so the untrimmed form is
        // compared here.
        EXPECT_TRUE(v.label(chain[i].serial_hex()));
        const std::string text = openssl_text(chain[i], {"-text"});
        // A certificate without basic constraints has no such text either, and then counts as an
        // end entity.
        const bool ca = text.find("CA:TRUE") != std::string::npos;
        EXPECT_TRUE(v.label(ca ? "Certificate authority" : "End entity"));
        if (text.find("X509v3 Key Usage") == std::string::npos) {
            EXPECT_TRUE(v.label("Not present"));
        }
        // openssl spells this usage without the hyphen. Certificates that also allow digital
        // signatures are left out because the viewer joins usages into one label, "Digital
        // Signature, Non-Repudiation", which the text below would not match.
        if (text.find("Non Repudiation") != std::string::npos &&
            text.find("Digital Signature") == std::string::npos) {
            EXPECT_TRUE(v.label("Non-Repudiation"));
        }
    }
}

TEST(SignedVersions, AreTheSavedPrefixInAReusedMarkedTab) {
    AppRig r;
    r.open("qpdf/digitally-signed.pdf", "digitally-signed.PDF.pdf");
    const auto& s = r.sigs(0);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_TRUE(s[0].is_signed);
    const std::uint64_t length = s[0].signed_length;
    ASSERT_GT(length, 0u);
    // A copy of the bytes, since it is compared again after further tabs have been opened.
    const auto source = *r.doc(0).bytes;
    r.app().view_signed_version(length, s[0].revision);
    EXPECT_EQ(r.app().docs.size(), 1u) << "the tab arrives through the open worker";
    r.wait_opens();
    ASSERT_EQ(r.app().docs.size(), 2u);
    EXPECT_EQ(*r.app().active, 1u);
    const auto& mark = r.app().docs[1].snapshot_of;
    ASSERT_TRUE(mark);
    EXPECT_EQ(mark->name, "digitally-signed.PDF.pdf");
    EXPECT_FALSE(mark->is_revision);
    // The stem loses ".pdf" and then ".PDF", so case does not matter, and the new ending follows:
    // "digitally-signed" becomes "digitally-signed (signed version).pdf".
    EXPECT_EQ(r.doc(1).name, "digitally-signed (signed version).pdf") << "both suffixes go";
    // The length is capped at the file's size first; an iterator past the end of `source` would be
    // undefined.
    const std::vector<std::uint8_t> prefix(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(
                                                                           std::min<std::uint64_t>(length, source.size())));
    EXPECT_EQ(*r.doc(1).bytes, prefix);
    // A second press from the source activates the same tab.
    r.app().active = 0;
    r.app().view_signed_version(length, s[0].revision);
    r.wait_opens();
    EXPECT_EQ(r.app().docs.size(), 2u);
    EXPECT_EQ(*r.app().active, 1u);
    // This signature covers the whole file: a signed length past the end gives the same bytes,
    // so the same tab again.
    EXPECT_EQ(*r.doc(1).bytes, source);
    r.app().active = 0;
    // The revision number differs from the first request as well, and the tab is still reused:
    // what identifies a signed version here is the part of the file it covers.
    r.app().view_signed_version(UINT64_MAX, 9);
    r.wait_opens();
    EXPECT_EQ(r.app().docs.size(), 2u);
    EXPECT_EQ(*r.app().active, 1u);
    // Revisions: one beyond the count is refused; the last is the whole file, in a tab of its
    // own kind (not the signed version's).
    r.app().active = 0;
    // Holds one end offset per revision. Revisions are counted from 1 and the offsets from 0, so
    // revision n ends at ends[n - 1].
    const auto ends = r.doc(0).editor->doc.revision_ends();
    ASSERT_FALSE(ends.empty());
    const std::size_t n = ends.size();
    // With n revisions the accepted numbers are 1 to n. Both neighbours, n + 1 and 0, are refused
    // at once with a message, which is why no wait for the worker follows.
    r.app().open_revision(n + 1);
    EXPECT_EQ(r.app().toast, "Couldn't open revision " + std::to_string(n + 1) + ": the document has " +
                                 std::to_string(n) + " revision(s)");
    r.app().open_revision(0);
    EXPECT_EQ(r.app().toast, "Couldn't open revision 0: the document has " + std::to_string(n) + " revision(s)");
    r.app().open_revision(n);
    r.wait_opens();
    ASSERT_EQ(r.app().docs.size(), 3u) << r.app().toast.value_or("");
    EXPECT_EQ(r.doc(2).name, "digitally-signed (revision " + std::to_string(n) + ").pdf");
    ASSERT_TRUE(r.app().docs[2].snapshot_of);
    EXPECT_TRUE(r.app().docs[2].snapshot_of->is_revision);
    EXPECT_EQ(r.app().docs[2].snapshot_of->revision, n);
    EXPECT_EQ(r.doc(2).bytes->size(), std::min<std::uint64_t>(ends[n - 1], source.size()));
    // Without an active tab nothing happens.
    r.app().active.reset();
    r.app().view_signed_version(length, 1);
    r.app().open_revision(1);
    EXPECT_TRUE(r.app().pending_opens.empty());
}

TEST(TrustedCertificates, TrustingRevalidatesEveryOpenDocumentOnceByDer) {
    AppRig r;
    r.open("qpdf/digitally-signed.pdf", "one.pdf");
    r.open("qpdf/digitally-signed.pdf", "two.pdf");
    ASSERT_EQ(r.app().docs.size(), 2u);
    // A copy, because trusting the certificate changes the verdicts in the listing while the
    // signer is still needed for the second call below.
    const SignatureInfo first = r.sigs(0)[0];
    ASSERT_TRUE(first.signer);
    ASSERT_EQ(first.status, SignatureStatus::Unknown) << "a self-made signer is not trusted";
    r.app().trust_certificate(*first.signer);
    // No frame runs in between: in this session the verdicts are renewed inside the call.
    // AWindowThatDefersValidatesOnAWorkerAndTakesTheVerdictsIn covers the deferred way.
    EXPECT_EQ(r.sigs(0)[0].status, SignatureStatus::Valid);
    EXPECT_EQ(r.sigs(1)[0].status, SignatureStatus::Valid);
    r.app().trust_certificate(*first.signer);
    ASSERT_TRUE(r.app().session.trust);
    EXPECT_EQ(r.app().session.trust->certificates.size(), 1u) << "no second copy";
    // The settings hold the certificate as PEM; a second start reads it before the file opens,
    // and the signature is valid there too.
    const std::string saved = r.app().persist();
    EXPECT_NE(saved.find("BEGIN CERTIFICATE"), std::string::npos);
    {
        AppRig again;
        again.app().restore(saved);
        again.open("qpdf/digitally-signed.pdf");
        EXPECT_EQ(again.sigs(0)[0].status, SignatureStatus::Valid);
    }
    // An empty list handed to the session validates every document again.
    r.app().apply_trusted_certificates({});
    EXPECT_EQ(r.sigs(1)[0].status, SignatureStatus::Unknown);
}

// "Add to trusted certificates" in the pane trusts nothing by itself: it opens the viewer on the
// Trust page. The signer's certificate is then trusted for its own signatures only, which
// survives a restart; asked as an authority, it loses that mark.
TEST(TrustedCertificates, ThePaneAsksFirstAndASignerIsTrustedForItsOwnSignaturesOnly) {
    AppRig r;
    r.open("qpdf/digitally-signed.pdf");
    const SignatureInfo first = r.sigs(0)[0];
    ASSERT_TRUE(first.signer);
    // This is the panels' service, which asks first. The application's own trust_certificate, used
    // in the test above, trusts at once.
    r.app().services().panels.trust_certificate(*first.signer);
    ASSERT_TRUE(r.app().dialog);
    EXPECT_EQ(r.app().dialog->kind, quorvant_ui::app::DialogKind::CertificateViewer);
    ASSERT_TRUE(r.app().cert_viewer);
    EXPECT_EQ(r.app().cert_viewer->tab, pn::CertTab::Trust);
    ASSERT_EQ(r.app().cert_viewer->chain.size(), 1u);
    EXPECT_EQ(r.app().cert_viewer->chain[0].der, first.signer->der);
    EXPECT_EQ(r.sigs(0)[0].status, SignatureStatus::Unknown) << "nothing trusted before the answer";
    // Either no trust store has been made yet or it is empty; both mean that nothing was trusted.
    EXPECT_TRUE(!r.app().session.trust || r.app().session.trust->certificates.empty());

    // The last argument says whether to trust the certificate as an authority.
    pn::trust(r.app(), *first.signer, false);
    EXPECT_EQ(r.sigs(0)[0].status, SignatureStatus::Valid);
    ASSERT_TRUE(r.app().session.trust);
    EXPECT_EQ(r.app().session.trust->certificates, (std::vector<std::vector<std::uint8_t>>{first.signer->der}));
    // The certificate stands in both lists: `certificates` holds what is trusted, and
    // `end_entities` marks those trusted for their own signatures alone.
    EXPECT_EQ(r.app().session.trust->end_entities, (std::vector<std::vector<std::uint8_t>>{first.signer->der}));
    const std::string saved = r.app().persist();
    {
        AppRig again;
        again.app().restore(saved);
        ASSERT_TRUE(again.app().session.trust);
        EXPECT_EQ(again.app().session.trust->end_entities, (std::vector<std::vector<std::uint8_t>>{first.signer->der}));
        again.open("qpdf/digitally-signed.pdf");
        EXPECT_EQ(again.sigs(0)[0].status, SignatureStatus::Valid);
    }
    // Revalidating hands the same list over: the mark stays. As an authority, it goes.
    r.app().apply_trusted_certificates(r.app().session.trust->certificates);
    EXPECT_EQ(r.app().session.trust->end_entities.size(), 1u);
    pn::trust(r.app(), *first.signer, true);
    // Widening the trust clears the mark without adding the certificate a second time.
    EXPECT_EQ(r.app().session.trust->certificates.size(), 1u);
    EXPECT_TRUE(r.app().session.trust->end_entities.empty());
    EXPECT_EQ(r.sigs(0)[0].status, SignatureStatus::Valid);
    // Trusting it again as a signer does not take the authority back.
    pn::trust(r.app(), *first.signer, false);
    EXPECT_TRUE(r.app().session.trust->end_entities.empty());
}

// The window's way: trusting leaves the verdicts pending, and the frames take in the listing
// made on a worker.
TEST(TrustedCertificates, AWindowThatDefersValidatesOnAWorkerAndTakesTheVerdictsIn) {
    AppRig r;
    // Set before the file is opened, so the session defers from the start.
    r.app().session.defer_signatures = true;
    r.open("qpdf/digitally-signed.pdf");
    const SignatureInfo first = r.sigs(0)[0];
    ASSERT_TRUE(first.signer);
    ASSERT_EQ(first.status, SignatureStatus::Unknown);
    r.app().trust_certificate(*first.signer);
    EXPECT_TRUE(r.doc(0).signatures_pending);
    EXPECT_EQ(r.sigs(0)[0].status, SignatureStatus::Unknown) << "the earlier verdict meanwhile";
    // Frames take in the worker's listing, so the loop steps as well as sleeps. It gives up after
    // 2000 rounds, and the check after it then fails.
    for (int i = 0; i < 2000 && r.doc(0).signatures_pending; ++i) {
        r.f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(r.doc(0).signatures_pending);
    EXPECT_EQ(r.sigs(0)[0].status, SignatureStatus::Valid);
    // A finished run must also leave the application's list of runs.
    EXPECT_TRUE(r.app().signature_runs.empty());
}

TEST(TrustedCertificates, ExportWritesThePemUnderAPlainName) {
    AppRig r;
    std::vector<quorvant_ui::platform::pickers::Waiting> asked;
    // Replaces the folder dialog: the request is kept in `asked` and answered by the test. The
    // flag is cleared by hand because no dialog appears that could do it.
    r.app().services().show_picker = [&](QuorvantApp& app, quorvant_ui::platform::pickers::Waiting w) {
        app.pickers.showing->store(false);
        asked.push_back(std::move(w));
    };
    x509::Certificate c = self_signed("A/B: C");
    r.app().export_certificate(c);
    ASSERT_EQ(asked.size(), 1u);
    quorvant_testkit::TempDir out;
    // Plays the user's choice of a folder. The file is written after this, so the loop below steps
    // frames until the message reports it.
    asked[0].then(r.app(), {out.path()});
    for (int i = 0; i < 200 && !(r.app().toast && r.app().toast->starts_with("Wrote")); ++i) {
        r.f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // '/' and ':' each become '_' and the space stays: "A/B: C" gives "A_B_ C". Left as it was,
    // the slash would name a subdirectory.
    const fs::path file = fs::path(out.path()) / "A_B_ C.cer";
    ASSERT_TRUE(fs::exists(file)) << r.app().toast.value_or("");
    EXPECT_EQ(quorvant_testkit::read_file(file.string()), x509::to_pem(c));
    EXPECT_EQ(r.app().toast, "Wrote 1 file to " + out.path());
    if (quorvant_testkit::tool_exists("openssl")) {
        EXPECT_EQ(quorvant_testkit::run_tool({"openssl", "x509", "-in", file.string(), "-noout"}).exit_code, 0);
    }
}

// ---- badges ----

struct Recorder final : quorvant_ui::canvas::overlays::OverlayPainter {
    struct Frame {
        qt::Rect r;
        float width;
        quorvant_ui::canvas::Rgba colour;
    };
    struct Icon {
        qt::Vec2 centre;
        std::string name;
        float size;
    };
    std::vector<Frame> frames;
    std::vector<Icon> icons;
    // Keeps the outline's rectangle, width and colour, which the test compares; the other
    // arguments are dropped.
    void rect(qt::Rect r, float, quorvant_ui::canvas::Rgba, float w,
              quorvant_ui::canvas::Rgba stroke, quorvant_ui::canvas::overlays::Place) override {
        frames.push_back({r, w, stroke});
    }
    // Circles are not recorded, so they cannot disturb the counts of frames and icons.
    void circle(qt::Vec2, float, quorvant_ui::canvas::Rgba, float,
                quorvant_ui::canvas::Rgba) override {}
    void icon(qt::Vec2 c, std::string_view name, float size, quorvant_ui::canvas::Rgba) override {
        // The name is copied into a string because the view may not outlive the call.
        icons.push_back({c, std::string(name), size});
    }
};

TEST(SignatureBadges, SignedVisibleWidgetsGetAFrameAndBigOnesAnIconWithALabel) {
    quorvant_engine::document::Document doc;
    quorvant_render::inspect::DocInfo info;
    quorvant_render::inspect::PageInfo page;
    page.visible_box = {0, 0, 600, 800};
    page.size = {600, 800};
    // Two equal pages, so that the widget placed on page index 1 belongs to a page that exists and
    // is skipped for being on another page.
    info.pages = {page, page};
    auto with = [](std::array<double, 4> rect, SignatureStatus st, bool is_signed, std::size_t on = 0) {
        SignatureInfo s = signed_info("f", 1, st, std::nullopt);
        s.is_signed = is_signed;
        s.visible = true;
        s.page = on;
        s.rect = rect;
        return s;
    };
    auto list = std::make_shared<std::vector<SignatureInfo>>(std::vector<SignatureInfo>{
        with({100, 100, 300, 160}, SignatureStatus::Valid, true),
        with({400, 400, 403, 500}, SignatureStatus::Invalid, true),  // 3 wide: a frame only
        with({10, 10, 50, 50}, SignatureStatus::Valid, false),       // unsigned: nothing
        with({10, 10, 50, 50}, SignatureStatus::Valid, true, 1),     // another page
        with({0, 0, std::nan(""), 10}, SignatureStatus::Valid, true),  // not finite
    });
    // The document shares this list with the test, so the edits through `list` further down reach
    // the painter without another assignment.
    doc.signatures = list;
    quorvant_ui::canvas::PaintCx cx;
    cx.frame.document = &doc;
    cx.frame.info = &info;
    quorvant_ui::canvas::xform::PageXform xf;
    // The page is 600 by 800 points and so is its place on the screen: the scale is 1, and the
    // sizes expected below can be worked out from the rectangles directly.
    xf.screen = qt::Rect{{0, 0}, {600, 800}};
    xf.view_size = {600, 800};
    Recorder rec;
    quorvant_ui::tools::sign_ui::badges::paint(rec, cx, xf);
    // Five entries go in and two frames come out: the unsigned one, the one on the other page and
    // the one with a NaN coordinate draw nothing.
    ASSERT_EQ(rec.frames.size(), 2u);
    EXPECT_EQ(rec.frames[0].width, 1.5f);
    EXPECT_EQ(rec.frames[0].colour, (quorvant_ui::canvas::Rgba{45, 157, 120, 255}));
    EXPECT_EQ(rec.frames[1].colour, (quorvant_ui::canvas::Rgba{215, 55, 63, 255}));
    ASSERT_EQ(rec.icons.size(), 1u) << "no icon on a widget under 4 points wide";
    EXPECT_EQ(rec.icons[0].name, "circle-check");
    // The square: min(200, 60) × 0.8 = 48; the icon 0.64 of it.
    EXPECT_FLOAT_EQ(rec.icons[0].size, 48 * 0.64f);
    // No pointer position has been set yet, so painting alone must not write a label.
    EXPECT_FALSE(cx.page_hover_label);
    // The pointer inside the square grown by 2 points writes the label; outside it doesn't.
    const qt::Vec2 c = rec.icons[0].centre;
    // The square is 48 wide, so it reaches 24 from its centre, and 26 with the 2 points added:
    // 25.5 is inside and 26.5 outside.
    for (const auto& [dx, inside] : std::vector<std::pair<float, bool>>{{25.5f, true}, {26.5f, false}}) {
        // `cx` is reused, so a label from the first round would otherwise still be there in the
        // second, where none is expected.
        cx.page_hover_label.reset();
        cx.pointer_pos = qt::Vec2{c.x + dx, c.y};
        Recorder again;
        quorvant_ui::tools::sign_ui::badges::paint(again, cx, xf);
        EXPECT_EQ(cx.page_hover_label.has_value(), inside) << dx;
        if (inside) {
            EXPECT_EQ(cx.page_hover_label->text, "Signature is valid");
        }
    }
    // Large widgets: the square stops at 192 points, small ones start at 24.
    (*list)[0].rect = std::array<double, 4>{0, 0, 500, 500};
    (*list)[1].rect = std::array<double, 4>{0, 0, 5, 5};
    (*list)[1].status = SignatureStatus::Unknown;
    Recorder sizes;
    quorvant_ui::tools::sign_ui::badges::paint(sizes, cx, xf);
    // 500 × 0.8 = 400 is cut to 192, and 5 × 0.8 = 4 is raised to 24. The second widget had no
    // icon at 3 points wide; at 5 it passes the limit of 4 and gets one.
    ASSERT_EQ(sizes.icons.size(), 2u);
    EXPECT_FLOAT_EQ(sizes.icons[0].size, 192 * 0.64f);
    EXPECT_FLOAT_EQ(sizes.icons[1].size, 24 * 0.64f);
    EXPECT_EQ(sizes.icons[1].name, "triangle-alert");
}

}  // namespace

}  // namespace panel_test
