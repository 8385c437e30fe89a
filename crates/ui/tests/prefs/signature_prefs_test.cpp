// The signature, digital-ID, stamp, action, script and trust keys.

#include "support.hpp"

#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/types.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_ui/persist/settings_json.hpp"
#include "quorvant_ui/tools/fill_sign/saved_json.hpp"
#include "quorvant_create/picture.hpp"
#include "quorvant_engine/signature_image.hpp"

#include <cmath>

#include <functional>

namespace prefs_test {

namespace signature_prefs_test {

namespace {

using quorvant_ui::app::SavedSig;

namespace st = quorvant_ui::persist::settings;
using quorvant_engine::signature_image::SignatureImage;

// Gives valid Base64 of n equal bytes that form no picture, so a row can choose a size or get past
// the decoding step without real content. With 5 MiB it exceeds the stamp limit, and with 6 bytes
// it decodes but then fails as an image.
std::string b64(std::size_t n) {
    return quorvant_ui::persist::settings::base64_encode(std::vector<std::uint8_t>(n, 0x5a));
}

// A w × h opaque blue PNG, as a signature picture keeps it.
std::vector<std::uint8_t> png_bytes(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgba;
    // Four bytes per pixel, so 3 × 2 gives 24 bytes, the length the encoder needs for that width
    // and height.
    for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {10, 20, 200, 255});
    return quorvant_create::picture::encode_rgba_png(rgba, w, h).value();
}

// What the application held before the text was read.
void seed(QuorvantApp& app) {
    // One recognisable entry per list lets a check tell a list that was kept from one that was
    // emptied or replaced. A refused digital_ids must still show /old.p12.
    app.digital_ids = {{"/old.p12", "Old", "CA", "o@example.org", "2031", std::nullopt}};
    app.custom_stamps = {{"c", "Seed", "s.png", 0, {1}}};
    app.saved_actions = {quorvant_engine::actions::Action{"Seed", "", {}, false}};
}

// A scenario for the loop below, which seeds an application, restores the text and hands the
// result to check.
struct Row {
    const char* name;
    // Written without the outer braces, which the loop adds, so that a row can hold several keys
    // at once.
    std::string stored;  // the members of the stored object
    // An ASSERT in here leaves just this function, and the loop goes on with the next row.
    std::function<void(const QuorvantApp&)> check;
};

// The three signature keys compete for one saved signature. The rows show that typed text replaces
// a drawing, that an image replaces a drawing, and that an image which fails to decode leaves the
// typed text in place.
TEST(PrefsSignatureKeys, EachStepOnItsOwn) {
    const std::vector<std::uint8_t> png = png_bytes(3, 2);
    // The tagged form of a picture, {"Image":"..."}, shared by the signature and initials rows.
    const std::string image = R"({"Image":")" + st::base64_encode(png) + "\"}";
    const Row rows[] = {
        {"a coordinate beyond single precision rejects the drawing", R"("signature":[[[1e39,1]]])",
         [](const QuorvantApp& a) { EXPECT_FALSE(a.saved_signature); }},
        {"an empty drawing is a drawing", R"("signature":[])",
         [](const QuorvantApp& a) {
             ASSERT_TRUE(a.saved_signature);
             EXPECT_TRUE(a.saved_signature->drawn());
             // No strokes is still a stored signature, unlike a typed text of spaces, which counts
             // as none.
             EXPECT_TRUE(a.saved_signature->drawn()->strokes.empty());
         }},
        {"a typed signature of spaces is ignored", R"("signature_text":"   ")",
         [](const QuorvantApp& a) { EXPECT_FALSE(a.saved_signature); }},
        {"a typed signature keeps its spaces", R"("signature":[[[1,2]]],"signature_text":" Ada ")",
         [](const QuorvantApp& a) {
             ASSERT_TRUE(a.saved_signature);
             EXPECT_TRUE(a.saved_signature->typed());
             // Blank text is refused, but accepted text is not trimmed, in contrast to the author
             // key.
             EXPECT_EQ(a.saved_signature->typed()->text, " Ada ");
         }},
        {"an image wins over a drawing", R"("signature":[[[1,2]]],"signature_image":)" + image,
         [](const QuorvantApp& a) {
             ASSERT_TRUE(a.saved_signature);
             EXPECT_TRUE(a.saved_signature->image());
             // The width 3 comes from the 3 × 2 picture above, so this is the stored image and not
             // merely some image.
             EXPECT_EQ(a.saved_signature->image()->image.width(), 3u);
         }},
        {"a typed value is no image, but it is initials",
         R"("signature_image":{"Typed":"AL"},"initials":{"Typed":"AL"})",
         [](const QuorvantApp& a) {
             // The same tagged value is refused under signature_image and accepted under initials,
             // so the two keys need different readers.
             EXPECT_FALSE(a.saved_signature);
             ASSERT_TRUE(a.saved_initials);
             EXPECT_EQ(a.saved_initials->typed()->text, "AL");
         }},
        {"image data that is no base64 is ignored", R"("initials":{"Image":"@@@@"},"sign_graphic":{"Image":"AB"})",
         [](const QuorvantApp& a) {
             EXPECT_FALSE(a.saved_initials);
             EXPECT_EQ(a.sign_graphic.kind, quorvant_ui::persist::settings::SignGraphic::Kind::Name);
         }},
        {"picture bytes that are no PNG or JPEG cost only their key",
         R"("signature_text":"Ada","signature_image":{"Image":")" + b64(6) + R"("},"initials":{"Drawn":[[[0,0],[1,1]]]})",
         [](const QuorvantApp& a) {
             // The six bytes decode as Base64 but not as a picture. The failure touches neither
             // the typed signature before it nor the initials after it.
             ASSERT_TRUE(a.saved_signature);
             EXPECT_TRUE(a.saved_signature->typed());
             ASSERT_TRUE(a.saved_initials);
             EXPECT_TRUE(a.saved_initials->drawn());
         }},
        {"a non-finite initials stroke is refused", R"("initials":{"Drawn":[[[0,null]]]})",
         [](const QuorvantApp& a) { EXPECT_FALSE(a.saved_initials); }},
        {"initials may be a picture", R"("initials":)" + image,
         [](const QuorvantApp& a) {
             ASSERT_TRUE(a.saved_initials);
             EXPECT_TRUE(a.saved_initials->image());
         }},
        {"a digital ID without expires keeps the list",
         R"("digital_ids":[{"path":"/a","name":"A","issuer":"I","email":"e","expires":"x"},
                           {"path":"/b","name":"B","issuer":"I","email":"e"}])",
         [](const QuorvantApp& a) {
             // The first entry is complete and the second lacks expires. One bad entry refuses the
             // whole list, so the seeded ID stays.
             ASSERT_EQ(a.digital_ids.size(), 1u);
             EXPECT_EQ(a.digital_ids[0].path, "/old.p12");
         }},
        {"a member given twice fails the list",
         R"("digital_ids":[{"path":"/a","name":"A","name":"B","issuer":"I","email":"e","expires":"x"}])",
         [](const QuorvantApp& a) { EXPECT_EQ(a.digital_ids[0].path, "/old.p12"); }},
        {"objects and arrays both read",
         R"("digital_ids":[{"path":"/a","name":"A","issuer":"I","email":"e","expires":"x","unusable":null,"z":1},
                           ["/b","B","I","e","y","revoked"]])",
         [](const QuorvantApp& a) {
             // An entry may be an object or an array of values in the order path, name, issuer,
             // email, expires, unusable.
             ASSERT_EQ(a.digital_ids.size(), 2u);
             // A null here means no reason is given, and the unknown member z does no harm.
             EXPECT_FALSE(a.digital_ids[0].unusable);
             EXPECT_EQ(a.digital_ids[1].unusable, "revoked");
         }},
        {"stamps over 4 MiB are dropped",
         R"("custom_stamps":[{"category":"c","name":"big","file":"b.png","page":0,"data":")" +
             b64(5 * 1024 * 1024) + R"("},{"category":"c","name":"small","file":"s.png","page":2,"data":")" +
             b64(10 * 1024) + R"("},{"name":"no category"}])",
         [](const QuorvantApp& a) {
             // Stamps are judged one by one, unlike digital IDs: the 5 MiB one and the one without
             // its members go, and the small one between them stays.
             ASSERT_EQ(a.custom_stamps.size(), 1u);
             EXPECT_EQ(a.custom_stamps[0].name, "small");
             EXPECT_EQ(a.custom_stamps[0].data.size(), 10u * 1024);
         }},
        {"no stamps or actions key empties both", R"("javascript":"no")",
         [](const QuorvantApp& a) {
             EXPECT_TRUE(a.custom_stamps.empty());
             EXPECT_TRUE(a.saved_actions.empty());
             // The text "no" is not a boolean, so scripts are not switched off by it.
             EXPECT_FALSE(a.session.javascript_off);
             // A missing digital_ids key leaves the seeded ID alone, whereas the missing stamps
             // and actions keys empty their lists.
             EXPECT_EQ(a.digital_ids.size(), 1u);
         }},
        {"actions keep their known steps",
         R"("actions":[{"name":"A","steps":[["set_title","T"],["unknown",""],["sanitize","x"],7]},{"steps":[]}])",
         [](const QuorvantApp& a) {
             // The second action has no name and is dropped.
             ASSERT_EQ(a.saved_actions.size(), 1u);
             // The unknown step and the bare 7 are skipped without costing the action its other
             // steps.
             ASSERT_EQ(a.saved_actions[0].steps.size(), 2u);
             EXPECT_EQ(a.saved_actions[0].steps[0].text, "T");
             // The sanitize step is kept, but its stored "x" is not.
             EXPECT_EQ(a.saved_actions[0].steps[1].text, "");
         }},
        {"scripts off", R"("javascript":false)",
         [](const QuorvantApp& a) { EXPECT_TRUE(a.session.javascript_off); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto app = make_app();
        // Seeding has to come before restore(), otherwise the rows about kept and emptied lists
        // would have nothing to observe.
        seed(*app);
        app->restore("{" + row.stored + "}");
        row.check(*app);
    }
}

TEST(PrefsSignatureKeys, TrustedCertificates) {
    // A reader that takes "CERT n" texts as n certificates and refuses anything else.
    auto reader = [](std::span<const std::uint8_t> bytes)
        -> quorvant_core::Result<std::vector<std::vector<std::uint8_t>>, std::string> {
        const std::string text(bytes.begin(), bytes.end());
        if (!text.starts_with("CERT ")) return std::unexpected(std::string("no certificate"));
        // The digit at index 5 is the count, so "CERT 2" gives two one-byte entries. Counts of one
        // digit are what this reader handles.
        return std::vector<std::vector<std::uint8_t>>(static_cast<std::size_t>(text[5] - '0'), {0x30});
    };
    struct Case {
        const char* stored;
        std::optional<std::size_t> installed;  // none: the store is left alone
    };
    // Unreadable texts inside an array are skipped, so "CERT 2", "junk", "CERT 1" install 2 + 1 =
    // 3. An array of junk still installs an empty list, but a number in the array or a bare string
    // leaves the store as it was.
    for (const Case& c : {Case{R"([])", 0}, Case{R"(["junk"])", 0}, Case{R"(["CERT 2","junk","CERT 1"])", 3},
                          Case{R"([1])", std::nullopt}, Case{R"("CERT 1")", std::nullopt}}) {
        SCOPED_TRACE(c.stored);
        auto tabs = std::make_shared<Tabs>();
        // One tab gives the application one document, which docs[0] below relies on.
        tabs->files = {{"/a.pdf", 0}};
        auto app = make_app(tabs);
        app->prefs_seams = std::make_shared<quorvant_ui::app::prefs::Seams>();
        // The reader must be in place before restore(), which calls it for the stored texts.
        app->prefs_seams->load_certificates = reader;
        // Four certificates are a count that no case installs, so a store left untouched cannot
        // pass for a new one.
        app->session.set_trusted_certificates({{1}, {2}, {3}, {4}});
        const auto before = app->session.trust;
        // Raised by hand so that its being cleared after the restore can be seen.
        app->docs[0].whole_document = true;
        app->restore(fmt::format(R"({{"trusted":{}}})", c.stored));
        if (!c.installed) {
            EXPECT_EQ(app->session.trust, before);
            continue;
        }
        EXPECT_EQ(app->session.trust->certificates.size(), *c.installed);
        EXPECT_FALSE(app->docs[0].whole_document);  // the view was told to draw its pages again
    }
}

TEST(PrefsSignatureKeys, TrustedCertificatesSurviveARestart) {
    // Two real certificates in the settings file's own PEM form, through the program's reader.
    std::vector<quorvant_sign::x509::Certificate> certs;
    for (const char* who : {"Ada Example", "Bea Example"}) {
        const auto key = quorvant_sign::keys::PrivateKey::generate_p256();
        ASSERT_TRUE(key);
        const auto name = quorvant_sign::x509::Name::build(who, "", "Example AG", "", "CH");
        // The first letter, A or B, goes into the serial number, so the two certificates differ in
        // it as well as in name and key.
        const std::vector<std::uint8_t> serial = {0x01, static_cast<std::uint8_t>(who[0])};
        auto cert = quorvant_sign::x509::Certificate::self_signed(name, *key, {2024, 5, 6, 10, 0, 0},
                                                                  5, serial);
        ASSERT_TRUE(cert);
        certs.push_back(std::move(*cert));
    }
    const Json stored = Json::array({quorvant_sign::x509::to_pem(certs[0]),
                                     quorvant_sign::x509::to_pem(certs[1])});
    auto app = make_app();
    app->restore(Json({{"trusted", stored}}).dump());
    ASSERT_TRUE(app->session.trust);
    ASSERT_EQ(app->session.trust->certificates.size(), 2u);
    // Comparing the DER bytes by position checks that the order of the list is kept as well as its
    // content.
    EXPECT_EQ(app->session.trust->certificates[0], certs[0].der);
    EXPECT_EQ(app->session.trust->certificates[1], certs[1].der);
    // The save must give back the same PEM text, line breaks included, or the settings would
    // change at each start.
    EXPECT_EQ(written(*app)["trusted"], stored);
    // A second start reads what the first wrote.
    auto again = make_app();
    again->restore(app->persist());
    ASSERT_TRUE(again->session.trust);
    EXPECT_EQ(again->session.trust->certificates, app->session.trust->certificates);
}

TEST(PrefsSignatureKeys, WithoutACertificateReaderTheListIsWrittenBackAsItCame) {
    auto app = make_app();
    // These seams have no load_certificates set, which is the situation under test.
    app->prefs_seams = std::make_shared<quorvant_ui::app::prefs::Seams>();
    // In the raw string \n stays as two characters and becomes a line break when the JSON is
    // parsed.
    const std::string trusted = R"(["-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n","x"])";
    app->restore(R"({"trusted":)" + trusted + "}");
    // Even the entry "x", which is no certificate, has to come back, since nothing was able to
    // judge it.
    EXPECT_EQ(written(*app)["trusted"], Json::parse(trusted));
    // Once the trust store is replaced, its own certificates are written.
    app->session.set_trusted_certificates({{0x30, 0x00}});
    EXPECT_EQ(written(*app)["trusted"],
              Json::array({"-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n"}));
}

TEST(PrefsSignatureKeys, EachSignatureFormIsOneKey) {
    // One stroke with the single point (1, 2).
    const SavedSig drawn{SavedSig::Drawn{{{{1, 2}}}}};
    const SavedSig typed{SavedSig::Typed{"Ada"}};
    const SavedSig image{SavedSig::Image{SignatureImage::from_bytes(png_bytes(4, 3)).value()}};
    for (const auto& [sig, key] : {std::pair{drawn, "signature"}, std::pair{typed, "signature_text"},
                                   std::pair{image, "signature_image"}}) {
        SCOPED_TRACE(key);
        auto app = make_app();
        app->saved_signature = sig;
        const Json j = written(*app);
        for (const char* k : {"signature", "signature_text", "signature_image"}) {
            // A save writes the three keys each time and sets the unused two to null. Wrapping k
            // in a string_view makes this a comparison of text and not of pointers.
            EXPECT_EQ(j[k].is_null(), std::string_view(k) != key) << k;
        }
        auto again = make_app();
        again->restore(j.dump());
        // Reading back a text with two null keys must not clear the signature that the third one
        // holds.
        EXPECT_EQ(again->saved_signature, sig);
    }
}

TEST(PrefsSignatureKeys, TaggedPicturesAreHeldToFourMebibytesOfText) {
    // Exactly the Base64 length of 4 MiB passes the length test (and then fails as a picture);
    // one character more is refused before it is decoded.
    const std::string at_limit(st::kMaxImageText, 'A');
    const auto limit = st::read_saved_sig(Json{{"Image", at_limit}});
    // The error may be read only when there is no value, hence ASSERT here.
    ASSERT_FALSE(limit.has_value());
    EXPECT_NE(limit.error(), "signature image exceeds 4 MiB");
    const auto over = st::read_saved_sig(Json{{"Image", at_limit + "A"}});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "signature image exceeds 4 MiB");
    // A picture is kept as its own RGBA PNG, whatever file it came from.
    const auto grey = quorvant_create::picture::encode_rgba_png(std::vector<std::uint8_t>(16, 200), 2, 2).value();
    const auto read = st::read_saved_sig(Json{{"Image", st::base64_encode(grey)}});
    ASSERT_TRUE(read.has_value()) << read.error();
    ASSERT_TRUE(read->image());
    EXPECT_EQ(*read->image()->image.png(), *SignatureImage::from_bytes(grey)->png());
    // Written coordinates that are not finite come out as null, and refuse the key on reading.
    const SavedSig odd{SavedSig::Drawn{{{{NAN, 1}, {2, INFINITY}}}}};
    const Json j = st::to_json(odd);
    EXPECT_TRUE(j["Drawn"][0][0][0].is_null());
    EXPECT_TRUE(j["Drawn"][0][1][1].is_null());
    // What is written for such a drawing is not readable again: the nulls refuse the value instead
    // of turning into zeros.
    EXPECT_FALSE(st::read_saved_sig(j).has_value());
    // In turn: two tags at once, a tag with the wrong type of value, an unknown tag, and a bare
    // text without a tag.
    for (const char* bad : {R"({"Drawn":[],"Typed":"x"})", R"({"Typed":1})", R"({"Ink":[]})", R"("Ada")"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(st::read_saved_sig(Json::parse(bad)).has_value());
    }
}

}  // namespace

}  // namespace signature_prefs_test

}  // namespace prefs_test
