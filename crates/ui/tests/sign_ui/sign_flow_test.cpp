// The sign dialog's state and the signing flow without a window: the setup page's checks and
// names, new ID files (never over anything, owner-only), the ID list and its indexes, the
// remembered picture in the settings, the dialog's worker (answers for a closed dialog are
// dropped, a held job keeps the frames coming) and a signing that ends in a file that pdfsig
// and qpdf accept.

#include "app/app_fixture.hpp"
#include "quorvant_sign/keychain.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/persist/settings_json.hpp"
#include "quorvant_ui/app/sign_dialog.hpp"
#include "quorvant_ui/tools/sign_ui/draft.hpp"
#include "quorvant_ui/tools/sign_ui/work.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <thread>

namespace sign_flow_test {

namespace {

namespace fs = std::filesystem;
namespace sg = quorvant_ui::tools::sign_ui;
namespace dlg = quorvant_ui::tools::sign_ui::dialog;
namespace st = quorvant_ui::persist::settings;
using app_test::Fixture;
using app_test::QuorvantApp;
using quorvant_testkit::TempDir;

// The rig gives this fixed time to the session's clock, so whatever depends on the date stays the
// same on any day the tests run. A new ID's expiry is expected to begin with "2030.12.", five
// years on; moving this value moves that string too.
constexpr std::int64_t kNow = 1'767'000'000;  // 2025-12-29

// The link itself is examined, not its target, because lstat does not follow it. The mask drops
// the file type bits and keeps the permission bits. If the call fails, the zeroed struct yields 0,
// which would pass the "nothing for others" test, so callers that test one bit group also test the
// owner's bits.
mode_t mode_of(const fs::path& p) {
    struct stat s {};
    EXPECT_EQ(::lstat(p.c_str(), &s), 0) << p;
    return s.st_mode & 07777;
}

// A 2 × 2 PNG, opaque black: what a signature picture may be.
std::vector<std::uint8_t> tiny_png() {
    return {
            0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A, 0x73, 0x00, 0x00, 0x00, 0x0B, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x60, 0x40, 0x06, 0x00, 0x00, 0x0E, 0x00, 0x01, 0xA9, 0x91, 0x73, 0xB1, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
}

// The order is name, then length, then equality of the two passwords, and the first rule broken is
// the one reported. The last case breaks all three at once and must give the name error; the
// "12345679" case reaches the comparison because both entries are eight characters long.
TEST(SignDraft, NewIdChecksCountCharactersAndComeInOrder) {
    struct Case {
        const char* name;
        const char* password;
        const char* confirm;
        // No value means the draft is accepted.
        std::optional<std::string_view> error;
    } cases[] = {
        {"   ", "12345678", "12345678", sg::texts::kEnterName},
        {"\u3000Jane\t", "1234567", "1234567", sg::texts::kPasswordTooShort},
        // Eight characters of two and three bytes pass; seven of them (21 bytes) don't.
        {"Jane", "\u00e9\u00e9\u00e9\u00e9\u65e5\u65e5\u65e5\u65e5", "\u00e9\u00e9\u00e9\u00e9\u65e5\u65e5\u65e5\u65e5",
         std::nullopt},
        {"Jane", "\u65e5\u65e5\u65e5\u65e5\u65e5\u65e5\u65e5", "\u65e5\u65e5\u65e5\u65e5\u65e5\u65e5\u65e5",
         sg::texts::kPasswordTooShort},
        {"Jane", "12345678", "12345679", sg::texts::kPasswordsDiffer},
        {"", "x", "y", sg::texts::kEnterName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sg::NewIdDraft d;
        d.name = c.name;
        d.password = c.password;
        d.confirm = c.confirm;
        // The whole optional is compared, so an unexpected error fails an accepting case and a
        // missing error fails a rejecting one.
        EXPECT_EQ(sg::check_new_id(d), c.error);
    }
}

// The stem keeps letters and digits of any script tried here, inner spaces and hyphens, trims the
// ends and turns path separators, colons and dots into underscores. For signed copies, "a.pdf.pdf"
// loses both endings while "x.pdf.PDF" loses just the last, and the new ending is lower case
// whatever the old one was.
TEST(SignDraft, NamesOfNewIdFilesAndSignedCopies) {
    EXPECT_EQ(sg::id_file_stem("A/B: C"), "A_B_ C");
    EXPECT_EQ(sg::id_file_stem("  Jane Example-2  "), "Jane Example-2");
    EXPECT_EQ(sg::id_file_stem("Zo\u00eb \u5f20\u4f1f \u0661\u0662"), "Zo\u00eb \u5f20\u4f1f \u0661\u0662");
    EXPECT_EQ(sg::id_file_stem("a.b\\c"), "a_b_c");
    EXPECT_EQ(sg::signed_name("a.pdf.pdf"), "a_signed.pdf");
    EXPECT_EQ(sg::signed_name("Report.PDF"), "Report_signed.pdf");
    EXPECT_EQ(sg::signed_name("x.pdf.PDF"), "x.pdf_signed.pdf");
    EXPECT_EQ(sg::signed_name(""), "_signed.pdf");
    // The key table: an index past its end reads as its last row.
    EXPECT_EQ(sg::key_choice(0).name, "rsa2048");
    // Rig::create picks its key by this same index, so reordering the table would change the kind
    // of key that the flow tests generate.
    EXPECT_EQ(sg::key_choice(3).name, "p256");
    EXPECT_EQ(sg::key_choice(9).name, "p256");
    // The serial takes the name as typed and the time.
    EXPECT_NE(sg::id_serial("Jane", kNow), sg::id_serial(" Jane", kNow));
    // One second is enough to change the serial, so two IDs with the same name made at different
    // times get different serials; the line after shows that nothing random goes in.
    EXPECT_NE(sg::id_serial("Jane", kNow), sg::id_serial("Jane", kNow + 1));
    EXPECT_EQ(sg::id_serial("Jane", kNow), sg::id_serial("Jane", kNow));
}

// The first save finds "N" taken and gets "N 2". The second finds "N" and "N 2" taken, meets the
// link at "N 3" and ends at "N 4".
TEST(SignDraft, NewIdFilesTakeTheNextFreeNameOwnerOnlyAndNeverReplaceAnything) {
    TempDir dir;
    const fs::path folder = dir.path();
    // Something at "N.p12" already (left as it was), and a link at "N 3.p12" to a file that
    // does not exist: it is passed over, never followed.
    quorvant_testkit::write_file(dir.file("N.p12"), "mine");
    // A check that follows links would report this name as free, since the target is missing, and
    // writing through it would create "elsewhere". The last check on that path proves that no such
    // write took place.
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("N 3.p12").c_str()), 0);
    const std::vector<std::uint8_t> bytes{1, 2, 3};
    std::vector<std::string> names;
    for (int i = 0; i < 2; ++i) {
        auto p = sg::save_new_id_file(folder, "N", bytes);
        ASSERT_TRUE(p) << p.error();
        names.push_back(p->filename().string());
        // Two masks split the question: no bit may be set for group and others, and both read and
        // write must be set for the owner.
        EXPECT_EQ(mode_of(*p) & 077, 0u) << "readable by others";
        EXPECT_EQ(mode_of(*p) & 0600, 0600u);
        EXPECT_EQ(quorvant_testkit::read_file(p->string()), std::string("\x01\x02\x03", 3));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"N 2.p12", "N 4.p12"}));
    EXPECT_EQ(quorvant_testkit::read_file(dir.file("N.p12")), "mine");
    EXPECT_FALSE(fs::exists(dir.file("elsewhere")));
    // A folder that isn't there is the system's error, not a name taken.
    auto missing = sg::save_new_id_file(folder / "absent", "N", bytes);
    ASSERT_FALSE(missing);
    // This failure has to end the search for a name. If it counted as "name taken", the search
    // would go on to number after number in a folder that can hold none of them.
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
}

// A kind without data may be stored as a bare string or as an object with that one member. An
// object with two members names two choices and is refused, not settled by picking one.
TEST(SignSettings, TheRememberedPictureReadsOnlyWhatItCanShow) {
    const std::string png = st::base64_encode(tiny_png());
    struct Case {
        const char* what;
        st::Json value;
        std::optional<sg::SignGraphic::Kind> kind;
    } cases[] = {
        {"null", nullptr, std::nullopt},
        {"number", 3, std::nullopt},
        {"unknown name", "Drawn", std::nullopt},
        {"name", "Name", sg::SignGraphic::Kind::Name},
        {"fill sign", "FillSign", sg::SignGraphic::Kind::FillSign},
        {"unit as an object", st::Json{{"FillSign", nullptr}}, sg::SignGraphic::Kind::FillSign},
        {"two members", st::Json{{"Name", nullptr}, {"FillSign", nullptr}}, std::nullopt},
        {"image", st::Json{{"Image", png}}, sg::SignGraphic::Kind::Image},
        {"image bytes that are no picture", st::Json{{"Image", "AQIDBA=="}}, std::nullopt},
        {"image that is no base64", st::Json{{"Image", "@@"}}, std::nullopt},
        {"image of the wrong type", st::Json{{"Image", 5}}, std::nullopt},
        {"image text past 4 MiB", st::Json{{"Image", std::string(st::kMaxImageText + 1, 'A')}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto g = st::read_sign_graphic(c.value);
        // This has to stop the test on a mismatch, because the code below reads through both
        // optionals.
        ASSERT_EQ(g.has_value(), c.kind.has_value());
        if (!g) continue;
        EXPECT_EQ(g->kind, *c.kind);
        // The picture is present exactly when the kind is Image, so code that branches on the kind
        // can rely on it.
        EXPECT_EQ(g->image.has_value(), g->kind == sg::SignGraphic::Kind::Image);
        // Written back, it reads as the same choice with the same picture.
        EXPECT_EQ(st::read_sign_graphic(st::to_json(*g)), g);
    }
}

// openssl's verdict on the signature of a signed file: the CMS of /Contents over the two byte
// ranges, checked against the certificate of the ID file `p12`.
std::string openssl_cms_verdict(const std::string& signed_file, const std::string& p12, const std::string& password) {
    TempDir t;
    const std::string file = quorvant_testkit::read_file(signed_file);
    // The search runs from the end, so in a file with several signatures the one written last is
    // taken.
    const std::size_t at = file.rfind("/ByteRange");
    if (at == std::string::npos) return "no /ByteRange";
    std::array<std::size_t, 4> range{};
    std::size_t pos = file.find('[', at) + 1;
    // Reads four decimal numbers separated by spaces: offset and length of the part before the
    // signature, then offset and length of the part after it. "[0 840 10840 500]" gives 0, 840,
    // 10840 and 500. A missing number makes stoull throw, which fails the test.
    for (auto& v : range) {
        while (pos < file.size() && file[pos] == ' ') ++pos;
        std::size_t end = pos;
        while (end < file.size() && file[end] >= '0' && file[end] <= '9') ++end;
        v = std::stoull(file.substr(pos, end - pos));
        pos = end;
    }
    // With 0, 840, 10840 and 500 these are bytes 0 to 839 joined to bytes 10840 to 11339. The gap
    // between them holds the signature, which cannot sign itself.
    const std::string data = file.substr(range[0], range[1]) + file.substr(range[2], range[3]);
    // The gap is the hex string with its angle brackets. In the same example it starts at 840 and
    // is 10000 long, so the digits start at 841 and there are 10840 - 0 - 840 - 2 = 9998 of them,
    // or 4999 bytes.
    const std::string hex = file.substr(range[0] + range[1] + 1, range[2] - range[0] - range[1] - 2);
    std::string der;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) der += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    // The reserved space is padded with zeros after the SignedData.
    const auto* b = reinterpret_cast<const unsigned char*>(der.data());
    // The real length comes from the DER header, as trailing zeros may belong to the data and
    // can't simply be stripped. After 0x30, 0x82 announces two length bytes and 0x83 three, most
    // significant first. For 30 82 05 DC the body is 0x05DC = 1500 bytes and the total 1504 with
    // the 4-byte header. With any other header the whole buffer is kept.
    std::size_t length = der.size();
    if (der.size() > 4 && b[0] == 0x30 && b[1] == 0x82) length = 4 + (std::size_t{b[2]} << 8 | b[3]);
    if (der.size() > 5 && b[0] == 0x30 && b[1] == 0x83) length = 5 + (std::size_t{b[2]} << 16 | std::size_t{b[3]} << 8 | b[4]);
    quorvant_testkit::write_file(t.file("sig.der"), der.substr(0, length));
    quorvant_testkit::write_file(t.file("data.bin"), data);
    // Just the certificate is taken out of the ID file. Being self-signed, it can then serve as
    // its own trust root in the verification.
    const auto cert = quorvant_testkit::run_tool({"openssl", "pkcs12", "-in", p12, "-nokeys", "-passin",
                                                  "pass:" + password, "-out", t.file("cert.pem")});
    if (cert.exit_code != 0) return "no certificate: " + cert.err;
    // The content is passed separately because the CMS does not carry it. Without -binary openssl
    // would treat the data as text and convert line endings, which changes the digest; -purpose
    // any lifts the default demand for a certificate meant for mail signing.
    const auto v = quorvant_testkit::run_tool({"openssl", "cms", "-verify", "-inform", "DER", "-in", t.file("sig.der"),
                                               "-content", t.file("data.bin"), "-binary", "-CAfile", t.file("cert.pem"),
                                               "-purpose", "any", "-out", t.file("out.bin")});
    // openssl writes its verdict to the error stream, so both streams are returned and the caller
    // searches the text for the success message.
    return v.err + v.out;
}

// The application on the headless harness with its IDs folder in a temporary data folder, the
// session's clock fixed and the dialog's and documents' jobs run at once (or held).
struct Rig {
    // Declared before the application, so it is built first and destroyed last: the temporary data
    // folder is there for as long as the application lives.
    TempDir data;
    // Empty means the variable was not set. The destructor then removes it, since an unset
    // variable and an empty one are different states.
    std::optional<std::string> old_xdg;
    Fixture f;
    std::vector<quorvant_ui::platform::pickers::Waiting> pickers;
    // Jobs queued while `hold` is set. The rig never runs them; a test takes one out and runs it
    // on a thread of its own choosing, which lets it look at the dialog halfway through the work.
    std::vector<std::function<void()>> held;
    bool hold = false;

    // The fixture already exists and settles with its own services before the clock and the
    // services are replaced. The lambdas capture `this`, so a Rig must stay where it was built and
    // not be copied or moved.
    Rig() {
        if (const char* x = std::getenv("XDG_DATA_HOME")) old_xdg = x;
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        f.settle();
        QuorvantApp& a = app();
        a.session.clock = [] { return kNow; };
        // Without `hold` the job is finished before the call that started it returns, on the same
        // thread. Many tests therefore look at the outcome straight after the action.
        a.services().run_doc_job = [this](std::function<void()> w) {
            if (hold) {
                held.push_back(std::move(w));
            } else {
                w();
            }
        };
        // No window opens. The request is kept, and the test plays the user by calling its `then`
        // with the chosen paths, or with an empty list for a cancel. The flag is cleared here
        // because no real picker will ever close and do it.
        a.services().show_picker = [this](QuorvantApp& app, quorvant_ui::platform::pickers::Waiting w) {
            app.pickers.showing->store(false);
            pickers.push_back(std::move(w));
        };
        // No system key store unless a test gives one.
        dlg::key_store_reader() = [] {
            return quorvant_core::Result<std::vector<quorvant_sign::pkcs12::DigitalId>, std::string>(
                std::unexpected(std::string("no bus")));
        };
    }
    // The reader and the environment variable belong to the whole process, so they are put back
    // here or they would leak into the next test. This body runs before the members are destroyed,
    // so the application is still alive at this point.
    ~Rig() {
        dlg::key_store_reader() = dlg::KeyStoreReader{};
        if (old_xdg) {
            ::setenv("XDG_DATA_HOME", old_xdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    QuorvantApp& app() { return *f.app; }
    // Valid only while a signing dialog has its draft; after a successful sign action the draft is
    // gone, and the tests then look at the application's own optional instead.
    sg::SignDraft& draft() { return *app().sign_draft; }
    fs::path ids() const { return fs::path(data.path()) / "Quorvant" / "Digital IDs"; }

    // "Save" on the setup page for a new P-256 ID named `name`.
    void create(const std::string& name, const std::string& password = "correct horse") {
        // An open dialog is reused, so several calls in a row add to one list and one draft. That
        // is how the tests for repeated names get "2" and "3" files.
        if (!app().sign_draft) app().start_signing(0, std::nullopt, std::nullopt, false, 2);
        // A successful save moves the dialog to the ID list and empties the entries, so the step
        // and all the fields are set again on each call.
        draft().step = sg::SignStep::Configure;
        draft().new_id.name = name;
        draft().new_id.key = 3;
        draft().new_id.password = password;
        draft().new_id.confirm = password;
        // With jobs run at once the new entry is listed on return. A failed check leaves its
        // message in the draft's error and the list as it was.
        dlg::save_new_id(app());
    }
};

TEST(SignFlow, TheDialogOpensOnTheFirstUsableFileIdWithTheOpeningValues) {
    Rig r;
    QuorvantApp& a = r.app();
    // No ID: the setup page; the picture falls back to the name without a saved signature.
    a.sign_graphic = sg::SignGraphic::fill_sign();
    // Page, rectangle, no field name, certification and its level. Apart from the picture, the
    // values checked below come from these arguments or are the defaults of a fresh draft.
    a.start_signing(4, std::array<double, 4>{10, 20, 210, 80}, std::nullopt, true, 2);
    ASSERT_TRUE(a.sign_draft);
    ASSERT_TRUE(a.dialog);
    EXPECT_EQ(a.dialog->kind, quorvant_ui::state::DialogKind::Sign);
    EXPECT_EQ(r.draft().step, sg::SignStep::Configure);
    EXPECT_EQ(r.draft().graphic.kind, sg::SignGraphic::Kind::Name);
    EXPECT_EQ(r.draft().page, 4u);
    EXPECT_TRUE(r.draft().certify);
    EXPECT_EQ(r.draft().docmdp, 2);
    const auto& d = r.draft();
    EXPECT_EQ((std::array<bool, 6>{d.show_name, d.show_date, d.show_reason, d.show_location, d.show_subject,
                                   d.show_labels}),
              (std::array<bool, 6>{true, true, false, false, false, true}));
    EXPECT_TRUE(d.new_id.create_new);
    EXPECT_EQ(d.new_id.key, 0u);

    // Identities of system stores vanish; an unusable entry is kept but never chosen.
    a.digital_ids = {{"keychain:abc", "K", "I", "", "2030.01.01", std::nullopt},
                     {"/ids/old.p12", "Old", "I", "", "2020.01.01", "expired"},
                     {"windows:def", "W", "I", "", "2030.01.01", std::nullopt},
                     {"/ids/new.p12", "New", "I", "", "2030.01.01", std::nullopt}};
    auto image = quorvant_engine::signature_image::SignatureImage::from_bytes(tiny_png());
    ASSERT_TRUE(image);
    a.sign_graphic = sg::SignGraphic::of_image(*image);
    // Opening drops the "keychain:" and "windows:" entries, which moves the others up: the expired
    // one becomes 0 and the usable one 1. The selection must be worked out after that, hence 1 and
    // not 3.
    a.start_signing(0, std::nullopt, "Sig1", false, 2);
    ASSERT_EQ(a.digital_ids.size(), 2u);
    EXPECT_EQ(a.digital_ids[0].path, "/ids/old.p12");
    EXPECT_EQ(r.draft().step, sg::SignStep::Choose);
    EXPECT_EQ(r.draft().id, 1u);
    EXPECT_EQ(r.draft().field, "Sig1");
    EXPECT_EQ(r.draft().image, *image);
    // The expired file entry is saved as well; being unusable bars it from selection, not from the
    // settings.
    EXPECT_EQ(st::digital_ids_json(a.digital_ids).size(), 2u);
}

// Frames until the key store's read has been taken in (it runs on a thread of its own).
void settle_key_store(Rig& r) {
    // Waits at most 500 turns of 5 ms, about 2.5 seconds plus the frames. The draft is tested
    // before it is read because the dialog may have gone. Running out of turns is not reported
    // here; the caller's next check on the list fails instead.
    for (int i = 0; i < 500 && r.app().sign_draft && r.draft().key_store; ++i) {
        r.f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.f.step();
}

// Three openings in one rig: a store with one identity, the same store again, and a store that
// fails. Between them the dialog is closed and one frame is run, so that each opening starts a new
// read.
TEST(SignFlow, TheKeyStoresIdentitiesJoinTheListAndItsSilenceIsSaid) {
    Rig r;
    QuorvantApp& a = r.app();
    auto key = quorvant_sign::keys::PrivateKey::generate_p256().value();
    const auto name = quorvant_sign::x509::Name::build("Store Person", "", "", "", "");
    const std::uint8_t serial[] = {0x07};
    auto cert = quorvant_sign::x509::Certificate::self_signed(name, key, {2025, 1, 1, 0, 0, 0}, 5, serial).value();
    const std::string reference = quorvant_sign::keychain::reference(cert);
    // The private key put in the entry is a new one unrelated to the certificate, so the reference
    // and name checked later can only come from the certificate. The lambda refers to locals and
    // is called on another thread, so settle_key_store has to run before they go out of scope.
    dlg::key_store_reader() = [&] {
        std::vector<quorvant_sign::pkcs12::DigitalId> ids;
        // Only the certificate is listed; the key stays in the store.
        ids.push_back(quorvant_sign::pkcs12::DigitalId{
            quorvant_sign::keys::PrivateKey::generate_p256().value(), cert, {}, {}});
        return quorvant_core::Result<std::vector<quorvant_sign::pkcs12::DigitalId>, std::string>(std::move(ids));
    };
    // No ID file: the dialog opens on the setup page, then the store's identity is listed and
    // chosen, and it is never written to the settings.
    a.start_signing(0, std::nullopt, std::nullopt, false, 2);
    EXPECT_EQ(r.draft().step, sg::SignStep::Configure);
    settle_key_store(r);
    ASSERT_EQ(a.digital_ids.size(), 1u);
    EXPECT_EQ(a.digital_ids[0].path, reference);
    EXPECT_EQ(a.digital_ids[0].name, "Store Person");
    EXPECT_EQ(r.draft().step, sg::SignStep::Choose);
    EXPECT_EQ(r.draft().id, 0u);
    EXPECT_FALSE(r.draft().key_store_down);
    // The entry is in the list but left out of the JSON: a store's identities are read anew on
    // each opening, and a saved copy could outlast the identity itself.
    EXPECT_EQ(st::digital_ids_json(a.digital_ids).size(), 0u);
    // Opened again: listed once, not twice.
    a.dialog.reset();
    r.f.step();
    a.start_signing(0, std::nullopt, std::nullopt, false, 2);
    settle_key_store(r);
    EXPECT_EQ(a.digital_ids.size(), 1u);

    // A store that doesn't answer: the list says so, and a file ID stays chosen.
    a.dialog.reset();
    r.f.step();
    dlg::key_store_reader() = [] {
        return quorvant_core::Result<std::vector<quorvant_sign::pkcs12::DigitalId>, std::string>(
            std::unexpected(std::string("The name org.freedesktop.secrets was not provided")));
    };
    a.digital_ids = {{"/ids/new.p12", "New", "I", "", "2030.01.01", std::nullopt}};
    a.start_signing(0, std::nullopt, std::nullopt, false, 2);
    settle_key_store(r);
    // The failure is a state of the draft and not an error that blocks: the one file entry is
    // still listed, still selected and the list page is still shown.
    EXPECT_TRUE(r.draft().key_store_down);
    EXPECT_EQ(a.digital_ids.size(), 1u);
    EXPECT_EQ(r.draft().id, 0u);
    EXPECT_EQ(r.draft().step, sg::SignStep::Choose);
    EXPECT_EQ(dlg::kKeyStoreDown, "the system key store isn't running");
}

// The system store's key signs inside the store: the program only hands it the message.
struct StoreKey final : quorvant_sign::keys::ExternalKey {
    std::shared_ptr<const quorvant_sign::keys::PrivateKey> held;
    // Mutable because signing is a const operation on the key, and atomic because the signing may
    // run on a thread other than the one that reads the count.
    mutable std::atomic<int> signed_messages{0};
    quorvant_sign::keys::Result<std::vector<std::uint8_t>> sign(quorvant_sign::keys::DigestAlg alg,
                                                               quorvant_sign::keys::View message) const override {
        ++signed_messages;
        return held->sign(alg, message);
    }
};

// Listing and signing go to the store separately: the reader fills the list, and the finder looks
// the chosen reference up again when the sign action runs. The first half makes that second lookup
// fail, the second half lets it succeed and follows the signing to the finished file.
TEST(SignFlow, AKeyStoreIdentitySignsWithNoPasswordAndItsKeyStaysInTheStore) {
    Rig r;
    QuorvantApp& a = r.app();
    TempDir out;
    // The document comes from a fixed absolute path. If it isn't there the test fails and is not
    // skipped.
    const std::string bytes = quorvant_testkit::read_file("/work/shared/corpus/qpdf/form-document-defaults.pdf");
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(a.open_bytes_with_focus("form-document-defaults.pdf", app_test::bytes_of(bytes), true));
    r.f.settle();
    auto store_key = std::make_shared<StoreKey>();
    store_key->held = std::make_shared<const quorvant_sign::keys::PrivateKey>(
        quorvant_sign::keys::PrivateKey::generate_p256().value());
    const auto name = quorvant_sign::x509::Name::build("Store Person", "", "", "", "");
    const std::uint8_t serial[] = {0x09};
    const auto cert =
        quorvant_sign::x509::Certificate::self_signed(name, *store_key->held, {2025, 1, 1, 0, 0, 0}, 5, serial).value();
    const std::string reference = quorvant_sign::keychain::reference(cert);
    dlg::key_store_reader() = [&] {
        std::vector<quorvant_sign::pkcs12::DigitalId> ids;
        // The entry's key is a handle made of the store object and the public key. Signing through
        // it ends in StoreKey::sign, which makes the count checked below meaningful.
        ids.push_back(quorvant_sign::pkcs12::DigitalId{
            quorvant_sign::keys::PrivateKey::external(store_key, cert.public_key), cert, {}, {}});
        return quorvant_core::Result<std::vector<quorvant_sign::pkcs12::DigitalId>, std::string>(std::move(ids));
    };
    std::vector<std::string> asked;
    // Records the text it is asked for, so the test can show that the reference from the list is
    // what reaches the store.
    dlg::key_store_finder() = [&](const std::string& text) {
        asked.push_back(text);
        if (text != reference)
            return quorvant_core::Result<quorvant_sign::pkcs12::DigitalId, std::string>(
                std::unexpected(std::string("the Keychain has no such identity")));
        return quorvant_core::Result<quorvant_sign::pkcs12::DigitalId, std::string>(quorvant_sign::pkcs12::DigitalId{
            quorvant_sign::keys::PrivateKey::external(store_key, cert.public_key), cert, {}, {}});
    };
    // The rig restores the reader but not the finder. This object is declared after the locals
    // that the finder refers to, so it is destroyed before them, and it also does its work when a
    // failed ASSERT leaves the test early.
    struct Restore {
        ~Restore() { dlg::key_store_finder() = dlg::KeyStoreFinder{}; }
    } restore;

    // A store that has lost the identity since it was listed: the sign page says so and
    // nothing is asked for.
    a.start_signing(0, std::array<double, 4>{72, 72, 272, 132}, std::nullopt, false, 2);
    settle_key_store(r);
    ASSERT_EQ(a.digital_ids.size(), 1u);
    ASSERT_EQ(r.draft().id, 0u);
    // The listed entry now carries a reference that the finder refuses, as if the identity had
    // vanished after the list was read.
    a.digital_ids[0].path = "keychain:" + std::string(64, '0');
    r.draft().step = sg::SignStep::SignAs;
    dlg::sign(a);
    EXPECT_EQ(r.draft().error, std::string("the Keychain has no such identity"));
    EXPECT_TRUE(r.pickers.empty());
    // Dialog, list and one frame: the altered entry must be gone before the second opening, which
    // reads the store afresh.
    a.dialog.reset();
    a.digital_ids.clear();
    r.f.step();

    // Listed, chosen and signed with no password: the store signs the one message.
    a.start_signing(0, std::array<double, 4>{72, 72, 272, 132}, std::nullopt, false, 2);
    settle_key_store(r);
    ASSERT_EQ(a.digital_ids.size(), 1u);
    EXPECT_EQ(a.digital_ids[0].path, reference);
    r.draft().step = sg::SignStep::SignAs;
    r.draft().password.clear();
    dlg::sign(a);
    EXPECT_FALSE(a.sign_draft) << "the dialog closes once the save dialog is asked for";
    ASSERT_FALSE(asked.empty());
    // The last request counts, because the failed attempt above has already left its own reference
    // in the record.
    EXPECT_EQ(asked.back(), reference);
    ASSERT_EQ(r.pickers.size(), 1u);
    const std::string target = out.file("signed.pdf");
    r.pickers[0].then(a, {target});
    std::optional<std::string> notice = a.toast;
    // The result arrives as a toast taken in by a frame. The loop gives up after 200 frames, and
    // the comparison after it then shows whichever notice was there instead.
    for (int i = 0; i < 200 && !(notice && notice->starts_with("Signed")); ++i) {
        r.f.step();
        notice = a.toast;
    }
    EXPECT_EQ(notice, "Signed and saved to " + target);
    // Exactly one call: the signature is not made twice, for instance once to measure its size and
    // once for real.
    EXPECT_EQ(store_key->signed_messages.load(), 1);
    EXPECT_EQ(st::digital_ids_json(a.digital_ids).size(), 0u) << "the store's identity is never written";

    // Our own listing names the store's signer and finds nothing changed after it.
    auto doc = a.session.find(a.docs[0].doc);
    ASSERT_TRUE(doc);
    // The signature listing is worked out apart from the frames, so this waits up to 400 turns of
    // 5 ms for it, about two seconds.
    for (int i = 0; i < 400 && (*doc)->signatures_pending; ++i) {
        r.f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE((*doc)->signatures);
    ASSERT_EQ((*doc)->signatures->size(), 1u);
    const auto& info = (*doc)->signatures->front();
    EXPECT_EQ(info.signer_name, "Store Person");
    EXPECT_TRUE(info.is_signed);
    // Untrusted (self-signed) but intact.
    EXPECT_EQ(info.status, quorvant_sign::SignatureStatus::Unknown);
    EXPECT_EQ(info.modification.kind, quorvant_sign::pdf::types::Modification::Kind::Unchanged);
    if (quorvant_testkit::tool_exists("pdfsig")) {
        // The certificate check and the OCSP request are switched off, since a self-signed
        // certificate would not pass the one and the other needs a network. What remains is
        // whether the signature fits the file.
        const auto sig = quorvant_testkit::run_tool({"pdfsig", "-nocert", "-no-ocsp", target});
        EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out << sig.err;
        EXPECT_NE(sig.out.find("Store Person"), std::string::npos) << sig.out;
    }
}

// The selection is an index, so removing an entry above it must lower it by one to keep the same
// identity chosen. Removing the selected entry 2 leaves A, B and D; A is revoked, so B at index 1
// becomes the selection.
TEST(SignFlow, RemovingEntriesMendsTheSelectionAndKeepsTheFiles) {
    struct Case {
        const char* what;
        std::size_t remove;
        std::optional<std::size_t> id_before, id_after;
    } cases[] = {
        {"above the selection", 0, 2, 1},
        {"the selection: the first usable one left", 2, 2, 1},
        {"below the selection", 3, 2, 2},
        {"nothing selected stays so", 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r;
        QuorvantApp& a = r.app();
        a.digital_ids = {{"/a", "A", "I", "", "x", "revoked"},
                         {"/b", "B", "I", "", "x", std::nullopt},
                         {"/c", "C", "I", "", "x", std::nullopt},
                         {"/d", "D", "I", "", "x", std::nullopt}};
        a.start_signing(0, std::nullopt, std::nullopt, false, 2);
        // The opening made its own choice; it is overwritten so that each case starts from the
        // selection it describes.
        r.draft().id = c.id_before;
        r.draft().confirm_remove = c.remove;
        EXPECT_TRUE(a.remove_digital_id(c.remove));
        EXPECT_EQ(r.draft().id, c.id_after);
        // The pending question also holds an index. Left in place, it would point at a different
        // entry once the list has shifted.
        EXPECT_FALSE(r.draft().confirm_remove);
        EXPECT_EQ(r.draft().step, sg::SignStep::Choose);
    }
    Rig r;
    QuorvantApp& a = r.app();
    r.create("Only");
    ASSERT_EQ(a.digital_ids.size(), 1u);
    // One past the end: nothing is removed and the answer is false.
    EXPECT_FALSE(a.remove_digital_id(1));
    EXPECT_TRUE(a.remove_digital_id(0));
    EXPECT_EQ(r.draft().step, sg::SignStep::Configure) << "the last entry gone: the setup page";
    EXPECT_FALSE(r.draft().id);
    EXPECT_TRUE(fs::exists(r.ids() / "Only.p12")) << "removing never deletes the file";
}

TEST(SignFlow, NewIdsAreWrittenOwnerOnlyListedAndSelected) {
    Rig r;
    QuorvantApp& a = r.app();
    r.create("  Jane Example ");
    ASSERT_FALSE(r.draft().error) << *r.draft().error;
    ASSERT_EQ(a.digital_ids.size(), 1u);
    const auto& e = a.digital_ids[0];
    EXPECT_EQ(e.path, (r.ids() / "Jane Example.p12").string());
    // Self-signed: the issuer is the subject.
    EXPECT_EQ(sg::trimmed(e.name), "Jane Example");
    EXPECT_EQ(e.issuer, e.name);
    EXPECT_TRUE(e.expires.starts_with("2030.12.")) << e.expires;
    EXPECT_FALSE(e.unusable);
    EXPECT_EQ(mode_of(e.path), 0600u);
    EXPECT_EQ(mode_of(r.ids().string()), 0700u) << "only the owner lists the folder of keys";
    EXPECT_EQ(r.draft().id, 0u);
    EXPECT_EQ(r.draft().step, sg::SignStep::Choose);
    EXPECT_TRUE(r.draft().new_id.name.empty()) << "the entries are reset after a success";
    EXPECT_TRUE(r.draft().new_id.password.empty());
    // The file opens with the password; its friendly name is trimmed.
    const std::string bytes = quorvant_testkit::read_file(e.path);
    // The file is opened directly with the PKCS #12 reader and not through the dialog, so the list
    // and the file are checked independently of each other.
    auto id = quorvant_sign::pkcs12::open(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), "correct horse");
    ASSERT_TRUE(id) << id.error().message();
    EXPECT_EQ(id->name, "Jane Example");
    // Two more of the same name take the next names.
    r.create("  Jane Example ");
    r.create("Jane Example");
    ASSERT_EQ(a.digital_ids.size(), 3u);
    EXPECT_EQ(fs::path(a.digital_ids[1].path).filename(), "Jane Example 2.p12");
    EXPECT_EQ(fs::path(a.digital_ids[2].path).filename(), "Jane Example 3.p12");
    // The newest entry is selected, not the first usable one as on opening.
    EXPECT_EQ(r.draft().id, 2u);
    // A check that fails writes nothing.
    r.create("Short", "1234567");
    EXPECT_EQ(r.draft().error, std::string(sg::texts::kPasswordTooShort));
    EXPECT_EQ(a.digital_ids.size(), 3u);
}

// A job may outlive the dialog that started it. The first half finishes with the dialog open and
// the second after it has closed; the new file is listed in both, but the selection and the page
// change just in the first.
TEST(SignFlow, AHeldJobKeepsTheDialogDrawingAndItsAnswerCountsOnlyForTheSameDialog) {
    Rig r;
    QuorvantApp& a = r.app();
    r.hold = true;
    r.create("Held");
    ASSERT_EQ(r.held.size(), 1u);
    EXPECT_TRUE(dlg::working(a));
    // Frames keep coming while it runs, the dialog shows and nothing is listed yet.
    for (int i = 0; i < 3; ++i) r.f.step();
    EXPECT_TRUE(a.dialog);
    EXPECT_TRUE(a.digital_ids.empty());
    // A second Save meanwhile starts nothing.
    dlg::save_new_id(a);
    // The queue would hold two jobs, and two files would be written, if Save ignored the work
    // under way.
    EXPECT_EQ(r.held.size(), 1u);
    // The job runs on a different thread from the frames, as a real worker would. Joining it makes
    // sure that the answer is waiting when the next frame looks for it.
    std::thread(std::move(r.held.front())).join();
    r.held.clear();
    r.f.step();
    EXPECT_FALSE(dlg::working(a));
    ASSERT_EQ(a.digital_ids.size(), 1u);
    EXPECT_EQ(r.draft().id, 0u);
    EXPECT_EQ(r.draft().step, sg::SignStep::Choose);

    // The dialog closes while an ID is made: the file is still listed, nothing else changes.
    r.create("Late");
    ASSERT_EQ(r.held.size(), 1u);
    a.dialog.reset();
    // Both the dialog and its draft are dropped, so a late answer has nothing to write into. It
    // must not bring a draft back either, which the last check covers.
    a.sign_draft.reset();
    r.f.step();
    std::thread(std::move(r.held.front())).join();
    r.held.clear();
    r.f.step();
    ASSERT_EQ(a.digital_ids.size(), 2u);
    EXPECT_EQ(fs::path(a.digital_ids[1].path).filename(), "Late.p12");
    EXPECT_FALSE(a.sign_draft);
}

TEST(SignFlow, AnIdFileIsAddedOnlyWithItsPassword) {
    Rig r;
    QuorvantApp& a = r.app();
    // Makes a real ID file with a known password. Clearing the list afterwards leaves the file on
    // disk, ready to be added as if it came from elsewhere.
    r.create("Import Me", "good password");
    const std::string path = a.digital_ids[0].path;
    a.digital_ids.clear();
    a.start_signing(0, std::nullopt, std::nullopt, false, 2);
    r.draft().new_id.create_new = false;
    r.draft().new_id.file = path;
    r.draft().new_id.file_password = "bad password";
    dlg::add_id_file(a);
    EXPECT_EQ(r.draft().error, std::string(sg::texts::kWrongPassword));
    EXPECT_TRUE(a.digital_ids.empty());
    r.draft().new_id.file = path + ".missing";
    dlg::add_id_file(a);
    ASSERT_TRUE(r.draft().error);
    // For a file that can't be read the message starts with its path, which tells it apart from a
    // wrong password, where the text is fixed.
    EXPECT_TRUE(r.draft().error->starts_with(path + ".missing: ")) << *r.draft().error;
    r.draft().new_id.file = path;
    r.draft().new_id.file_password = "good password";
    dlg::add_id_file(a);
    EXPECT_FALSE(r.draft().error);
    ASSERT_EQ(a.digital_ids.size(), 1u);
    EXPECT_EQ(a.digital_ids[0].name, "Import Me");
    EXPECT_TRUE(r.draft().new_id.create_new) << "the entries are reset";
    EXPECT_TRUE(r.draft().new_id.file_password.empty());
    // The same path again refreshes its entry in place.
    a.digital_ids[0].unusable = "stale";
    r.draft().new_id.create_new = false;
    r.draft().new_id.file = path;
    r.draft().new_id.file_password = "good password";
    // The path identifies an entry. A second one would make the count 2, and an entry merely left
    // alone would still carry the "stale" mark set above.
    dlg::add_id_file(a);
    ASSERT_EQ(a.digital_ids.size(), 1u);
    EXPECT_FALSE(a.digital_ids[0].unusable);
}

// The expected expiry is taken from openssl's own output, since the certificate is made with the
// real clock and not the rig's.
TEST(SignFlow, AnIdFileMadeByOpensslIsListedWithItsIssuerMailAndExpiry) {
    if (!quorvant_testkit::tool_exists("openssl")) GTEST_SKIP() << "no openssl";
    TempDir t;
    const auto run = [](std::vector<std::string> argv) {
        const auto r = quorvant_testkit::run_tool(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    };
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
         t.file("k.pem"), "-out", t.file("c.pem"), "-days", "400", "-subj",
         "/O=Test Org/CN=Ola Nordmann/emailAddress=ola@example.org"});
    run({"openssl", "pkcs12", "-export", "-inkey", t.file("k.pem"), "-in", t.file("c.pem"), "-out", t.file("id.p12"),
         "-passout", "pass:open sesame"});
    // "notAfter=Feb  1 12:00:00 2027 GMT" as the list shows it.
    const std::string end = run({"openssl", "x509", "-enddate", "-noout", "-in", t.file("c.pem")});
    const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    std::string text = end.substr(end.find('=') + 1);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    const std::size_t month = months.find(text.substr(0, 3)) / 3 + 1;
    // The day is padded with a space, and stoi skips it: " 1" gives 1.
    const int day = std::stoi(text.substr(4, 2));
    // Starting five characters from the end passes over the space before "GMT" and finds the one
    // before the year. In the example the text is 24 long, the search starts at 19 and stops at
    // 15, and the year is read from 16. The result is "2027.02.01".
    const std::string year = text.substr(text.rfind(' ', text.size() - 5) + 1, 4);
    const std::string expected = year + "." + (month < 10 ? "0" : "") + std::to_string(month) + "." +
                                 (day < 10 ? "0" : "") + std::to_string(day);

    Rig r;
    QuorvantApp& a = r.app();
    a.start_signing(0, std::nullopt, std::nullopt, false, 2);
    r.draft().new_id.create_new = false;
    r.draft().new_id.file = t.file("id.p12");
    r.draft().new_id.file_password = "open sesame";
    dlg::add_id_file(a);
    ASSERT_FALSE(r.draft().error) << *r.draft().error;
    ASSERT_EQ(a.digital_ids.size(), 1u);
    const auto& e = a.digital_ids[0];
    EXPECT_EQ(e.name, "Ola Nordmann");
    // The certificate is self-signed, so the issuer shown is the common name again; the
    // organisation is not part of it.
    EXPECT_EQ(e.issuer, "Ola Nordmann");
    EXPECT_EQ(e.email, "ola@example.org");
    EXPECT_EQ(e.expires, expected);
    // Stored and read back as the settings keep it.
    const auto again = st::read_digital_ids(st::digital_ids_json(a.digital_ids));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, a.digital_ids);
}

TEST(SignFlow, AnImageAnswerCountsOnlyForTheDialogThatAskedAndBadFilesAreANotice) {
    Rig r;
    QuorvantApp& a = r.app();
    TempDir t;
    const std::vector<std::uint8_t> png = tiny_png();
    quorvant_testkit::write_file(t.file("sig.png"), std::string(png.begin(), png.end()));
    quorvant_testkit::write_file(t.file("sig.gif"), "GIF89a\x01\x00\x01\x00");
    // The picture is read and cleaned off the frame; here at once, and taken in by the frame.
    a.inline_jobs = true;
    a.start_signing(0, std::array<double, 4>{0, 0, 100, 40}, std::nullopt, false, 2);
    r.f.step();
    // The number stands for this opening of the dialog. It is handed back with the picked file,
    // and an answer whose number is no longer current is ignored.
    const std::uint64_t generation = a.dialog_generation;
    // Not a PNG or JPEG: the notice, the draft as it was.
    dlg::pick_sign_graphic_image(a, generation, t.file("sig.gif"));
    r.f.step();
    ASSERT_TRUE(a.toast);
    EXPECT_EQ(*a.toast, "Couldn't import the signature image: Choose a PNG or JPEG image.");
    EXPECT_FALSE(r.draft().image);
    // A picture of this dialog: chosen, and kept for the Image button.
    dlg::pick_sign_graphic_image(a, generation, t.file("sig.png"));
    r.f.step();
    EXPECT_EQ(r.draft().graphic.kind, sg::SignGraphic::Kind::Image);
    ASSERT_TRUE(r.draft().image);
    // An answer for an earlier dialog changes nothing.
    a.start_signing(0, std::nullopt, std::nullopt, false, 2);
    a.dialog.reset();
    r.f.step();
    a.start_signing(0, std::nullopt, std::nullopt, false, 2);
    r.f.step();
    // Stops here if reopening had kept the number, because the next step would then prove nothing.
    ASSERT_NE(a.dialog_generation, generation);
    // The same picture was accepted a moment ago, so the old number is the one reason left for
    // turning it down.
    dlg::pick_sign_graphic_image(a, generation, t.file("sig.png"));
    r.f.step();
    EXPECT_EQ(r.draft().graphic.kind, sg::SignGraphic::Kind::Name);
    EXPECT_FALSE(r.draft().image);
}

// Without a rectangle there is nothing to draw, so the signature isn't visible. The certification
// must still reach the file with the level given at the opening.
TEST(SignFlow, AnInvisibleCertificationNeedsNoPictureAndKeepsLevelTwo) {
    Rig r;
    QuorvantApp& a = r.app();
    r.f.open("doc.pdf", 1);
    r.create("Invisible");
    a.saved_signature = quorvant_ui::app::SavedSig{quorvant_ui::app::SavedSig::Typed{"Jane"}};
    a.sign_graphic = sg::SignGraphic::fill_sign();
    a.start_signing(0, std::nullopt, std::nullopt, true, 2);
    EXPECT_FALSE(r.draft().visible());
    r.draft().step = sg::SignStep::SignAs;
    r.draft().password = "correct horse";
    dlg::sign(a);
    ASSERT_EQ(r.pickers.size(), 1u);
    EXPECT_EQ(r.pickers[0].ask.file_name, "doc_signed.pdf");
    TempDir out;
    r.pickers[0].then(a, {out.file("s.pdf")});
    // The job list empties when a frame has taken the result in. The limit of 50 frames keeps a
    // stuck job from hanging the test, and the check on the file then fails.
    for (int i = 0; i < 50 && !a.doc_jobs.empty(); ++i) r.f.step();
    ASSERT_TRUE(fs::exists(out.file("s.pdf")));
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", out.file("s.pdf")});
    EXPECT_NE(json.out.find("/DocMDP"), std::string::npos);
    // Level 2 in the signed PDF permits filling in forms and further signing; the other certified
    // test uses 1, so the two together show that the level is passed through and not fixed.
    EXPECT_NE(json.out.find("\"/P\": 2"), std::string::npos);
}

// Each obstacle is removed before the next is tried, so each message can come only from the check
// it names. The password is tested last, after the document and the entry. No failure may open a
// save dialog or close this one.
TEST(SignFlow, TheSignActionStopsAtTheFirstFailure) {
    Rig r;
    QuorvantApp& a = r.app();
    r.create("Signer");
    // No document.
    r.draft().step = sg::SignStep::SignAs;
    dlg::sign(a);
    EXPECT_EQ(r.draft().error, std::string(sg::texts::kNoDocument));
    r.f.open("doc.pdf", 1);
    // An unusable entry.
    a.digital_ids[0].unusable = "revoked";
    dlg::sign(a);
    EXPECT_EQ(r.draft().error, std::string(sg::texts::kChooseId));
    a.digital_ids[0].unusable.reset();
    // A wrong password.
    r.draft().password = "not it";
    dlg::sign(a);
    EXPECT_EQ(r.draft().error, std::string(sg::texts::kWrongPassword));
    EXPECT_TRUE(r.pickers.empty());
    EXPECT_TRUE(a.sign_draft);
}

TEST(SignFlow, SigningEndsInASignedFileOtherProgramsValidate) {
    Rig r;
    QuorvantApp& a = r.app();
    TempDir out;
    const std::string source = "/work/shared/corpus/qpdf/form-document-defaults.pdf";
    const std::string bytes = quorvant_testkit::read_file(source);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(a.open_bytes_with_focus("form-document-defaults.pdf", app_test::bytes_of(bytes), true));
    r.f.settle();
    r.create("Jane Example");
    ASSERT_EQ(a.digital_ids.size(), 1u);
    // A drawn Fill & Sign signature as the picture, remembered after the signing.
    a.saved_signature = quorvant_ui::app::SavedSig{quorvant_ui::app::SavedSig::Drawn{{{{0.1f, 0.2f}, {0.5f, 0.6f}, {0.9f, 0.2f}}}}};
    // Unlike the opening without a saved signature, where this choice falls back to the name, a
    // drawn one exists here and the choice stands.
    a.sign_graphic = sg::SignGraphic::fill_sign();
    a.start_signing(0, std::array<double, 4>{72, 72, 272, 132}, std::nullopt, true, 1);
    EXPECT_EQ(r.draft().graphic.kind, sg::SignGraphic::Kind::FillSign);
    r.draft().step = sg::SignStep::SignAs;
    r.draft().password = "correct horse";
    r.draft().reason = "  Approved  ";
    dlg::sign(a);
    EXPECT_FALSE(a.sign_draft) << "the dialog closes once the save dialog is asked for";
    ASSERT_EQ(r.pickers.size(), 1u);
    const auto& ask = r.pickers[0].ask;
    EXPECT_EQ(ask.file_name, "form-document-defaults_signed.pdf");
    ASSERT_EQ(ask.filters.size(), 1u);
    EXPECT_EQ(ask.filters[0].first, "PDF");
    // Cancelled: nothing happens.
    auto then = r.pickers[0].then;
    then(a, {});
    EXPECT_TRUE(a.doc_jobs.empty());
    // The chosen path.
    const std::string target = out.file("signed.pdf");
    then(a, {target});
    // The signing runs as a document job (here at once); the frame takes its answer in.
    std::optional<std::string> notice = a.toast;
    for (int i = 0; i < 200 && !(notice && notice->starts_with("Signed")); ++i) {
        r.f.step();
        notice = a.toast;
    }
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(notice, "Signed and saved to " + target);
    EXPECT_EQ(a.right_panel, quorvant_ui::state::RightPanel::Signatures);
    auto doc = a.session.find(a.docs[0].doc);
    ASSERT_TRUE(doc);
    // The open document now belongs to the signed file, so later saves go there and not to the
    // source.
    EXPECT_EQ((*doc)->path, target);
    ASSERT_TRUE((*doc)->editor);
    EXPECT_TRUE((*doc)->editor->undo.empty()) << "no undo into the signed file";
    EXPECT_EQ(a.sign_graphic.kind, sg::SignGraphic::Kind::FillSign);

    const auto check = quorvant_testkit::run_tool({"qpdf", "--check", target});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    if (quorvant_testkit::tool_exists("pdfsig")) {
        const auto sig = quorvant_testkit::run_tool({"pdfsig", "-nocert", "-no-ocsp", target});
        EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out << sig.err;
        // pdfsig prints this when the signed ranges reach the end of the file, so nothing was
        // added after the signature.
        EXPECT_NE(sig.out.find("Total document signed"), std::string::npos) << sig.out;
    }
    const auto json = quorvant_testkit::run_tool({"qpdf", "--json", target});
    // openssl checks the CMS over the signed ranges with the ID file's certificate.
    if (quorvant_testkit::tool_exists("openssl")) {
        const std::string verdict = openssl_cms_verdict(target, a.digital_ids[0].path, "correct horse");
        EXPECT_NE(verdict.find("Verification successful"), std::string::npos) << verdict;
    }
    // The reason trimmed.
    EXPECT_NE(json.out.find("Approved"), std::string::npos);
    // The first search would also match an untrimmed reason, so this one looks for the typed
    // spaces in front of it.
    EXPECT_EQ(json.out.find("  Approved"), std::string::npos);
    // Certified with "No changes allowed".
    EXPECT_NE(json.out.find("/DocMDP"), std::string::npos);
    EXPECT_NE(json.out.find("\"/P\": 1"), std::string::npos);
}

}  // namespace

}  // namespace sign_flow_test
