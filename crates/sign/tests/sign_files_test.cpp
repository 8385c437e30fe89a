// Signing real files: every result must be the input unchanged followed by one update, and
// other programs (pdfsig, qpdf, openssl) must accept what was written.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_sign/pkcs12.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "openssl_keys.hpp"
#include "pki.hpp"
#include "sign_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace sign_files_test {

namespace {

using namespace sign_test;
using quorvant_cos::document::Document;
using quorvant_sign::SignOptions;
using quorvant_testkit::run_tool;
namespace pdf = quorvant_sign::pdf;

std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The size is compared first, because std::equal would otherwise read past the end of a shorter
// file.
bool starts_with(const Bytes& whole, const Bytes& prefix) {
    return whole.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

// The CMS of the last signature pdfsig finds, and the two signed ranges of the file.
struct Dumped {
    // Decoded from the hex in the file, with any zero padding still at its end.
    Bytes cms;
    // The two ranges joined, which is the byte sequence the signature was made over.
    Bytes content;
};

// From what pdfsig listed of `file`.
Dumped listed_signature(const std::string& listing, const Bytes& file) {
    // Both members stay empty when the listing has no ranges or they can't be read; openssl then
    // fails on the empty input and the test reports it.
    Dumped out;
    // rfind picks the last signature listed, which matters for files signed more than once.
    const auto at = listing.rfind("Signed Ranges: [");
    if (at == std::string::npos) return out;
    unsigned long long zero = 0, a = 0, b = 0, c = 0;
    // All four numbers must be read. The first is the start of the first range and is not used
    // further, since the copy below begins at the start of the file.
    if (std::sscanf(listing.c_str() + at, "Signed Ranges: [%llu - %llu], [%llu - %llu]", &zero, &a,
                    &b, &c) != 4)
        return out;
    // The ends are exclusive. With ranges [0 - 1000], [5002 - 9000] the content is bytes 0 to 999
    // followed by 5002 to 8999. The gap, 1000 to 5001, is the hex string with its angle brackets;
    // leaving out one character at each side gives 4000 digits, or 2000 bytes.
    out.content.assign(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(a));
    out.content.insert(out.content.end(), file.begin() + static_cast<std::ptrdiff_t>(b),
                       file.begin() + static_cast<std::ptrdiff_t>(c));
    // The bytes between the ranges, decoded as they stand: the CMS and its zero padding.
    const std::string hex(file.begin() + static_cast<std::ptrdiff_t>(a) + 1,
                          file.begin() + static_cast<std::ptrdiff_t>(b) - 1);
    // Two digits make a byte, and an odd digit at the end is ignored. std::stoi throws if a pair
    // doesn't start with a hex digit, so wrong ranges end the test rather than pass unnoticed.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.cms.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

Dumped last_signature(const std::string& path, const Bytes& file,
                      const std::string& password = "") {
    // -nocert leaves out certificate validation and -no-ocsp the online revocation check, so
    // pdfsig judges only the signature. Trust in the test root is checked by openssl instead.
    std::vector<std::string> argv = {"pdfsig", "-nocert", "-no-ocsp"};
    if (!password.empty()) argv.insert(argv.end(), {"-upw", password});
    argv.push_back(path);
    return listed_signature(run_tool(argv).out, file);
}

// openssl's verdict on the CMS over the content, against the test root.
std::string openssl_output(const Dumped& d, const std::string& tag) {
    // The tag goes into both file names, so each caller should use its own to keep its files
    // apart.
    const auto sig = temp_file(tag + ".p7s", d.cms);
    const auto content = temp_file(tag + ".content", d.content);
    // -binary stops openssl from converting line ends, which would change the digest of a PDF.
    // -purpose any accepts the signer's certificate whatever usages it lists.
    const auto r = run_tool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", sig,
                             "-content", content, "-CAfile", pki().path("root.pem"), "-purpose",
                             "any", "-out", "/dev/null"});
    // openssl writes its verdict and its errors to standard error, so both streams are joined for
    // the search and for the failure text.
    return r.out + r.err;
}

// Adds openssl's own words as a failure before returning false, so the log holds the reason and
// not just a false expectation from the caller.
bool openssl_verifies(const Dumped& d, const std::string& tag) {
    const auto said = openssl_output(d, tag);
    if (said.find("Verification successful") != std::string::npos) return true;
    ADD_FAILURE() << said;
    return false;
}

// One signing run: the corpus file, the digital ID, the look of the signature, and the digest
// pdfsig should report.
struct Row {
    std::string file;
    std::string key;
    std::string graphic; // "", "drawn", "outlines", "image", "none" (invisible)
    bool certify = false;
    // Used in the checks only when certify is set. 1 allows no changes, 2 allows form filling and
    // signing, 3 also allows annotations.
    int docmdp = 2;
    // Follows from the key: the p384 rows expect SHA-384, the RSA and p256 rows SHA-256.
    std::string hash;
};

TEST(SignFiles, OtherProgramsAcceptEverySignature) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    // Each file is signed once with certification and once without, and each kind of graphic
    // appears twice, with different keys.
    const Row rows[] = {
        {"pdfjs/tracemonkey.pdf", "rsa", "", false, 2, "SHA-256"},
        {"pdfjs/tracemonkey.pdf", "p384", "drawn", true, 1, "SHA-384"},
        {"qpdf/form-document-defaults.pdf", "p256", "image", false, 2, "SHA-256"},
        {"qpdf/form-document-defaults.pdf", "rsa", "outlines", true, 3, "SHA-256"},
        {"pdfjs/form_two_pages.pdf", "p384", "none", true, 2, "SHA-384"},
        {"pdfjs/form_two_pages.pdf", "p256", "drawn", false, 2, "SHA-256"},
        {"pdfjs/160F-2019.pdf", "rsa", "image", true, 2, "SHA-256"},
        {"pdfjs/160F-2019.pdf", "p384", "none", false, 2, "SHA-384"},
        {"perf/pdf-spec-1-100.pdf", "p256", "outlines", true, 1, "SHA-256"},
        {"perf/pdf-spec-1-100.pdf", "rsa", "", false, 2, "SHA-256"},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file + " " + row.key + " " + row.graphic +
                     (row.certify ? " certify " + std::to_string(row.docmdp) : ""));
        const auto original = corpus_bytes(row.file);
        auto doc = open_bytes(original);
        ASSERT_TRUE(doc);
        const auto& id = digital_id(row.key);
        SignOptions o = options_at(0);
        o.reason = "checked by the tests";
        o.location = "Zürich";
        o.certify = row.certify;
        o.docmdp = static_cast<std::uint8_t>(row.docmdp);
        // Without a rectangle the signature is invisible. An empty graphic matches none of these
        // lines and keeps what options_at set.
        if (row.graphic == "none") o.rect.reset();
        if (row.graphic == "drawn") o.graphic = drawn_graphic();
        if (row.graphic == "outlines") o.graphic = outline_graphic();
        if (row.graphic == "image") o.graphic = image_graphic(40, 20, 128);
        auto signed_file = pdf::sign_inner(*doc, id, o);
        ASSERT_TRUE(signed_file) << signed_file.error().message();
        // The update may only be appended. A single changed byte in the original part would break
        // any signature already covering it.
        EXPECT_TRUE(starts_with(*signed_file, original));
        // n goes up here, so signed0.pdf belongs with the openssl files tagged "v1".
        const auto path = temp_file("signed" + std::to_string(n++) + ".pdf", *signed_file);

        const auto sig = run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
        EXPECT_NE(sig.out.find("Signature Type: ETSI.CAdES.detached"), std::string::npos)
            << sig.out;
        // The capital T matters: a signature that leaves out part of the file is listed as "Not
        // total document signed", which this search doesn't match.
        EXPECT_NE(sig.out.find("Total document signed"), std::string::npos) << sig.out;
        EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out;
        EXPECT_NE(sig.out.find("Signing Hash Algorithm: " + row.hash), std::string::npos)
            << sig.out;
        // The ranges and the CMS from the same listing: pdfsig lists the file once.
        EXPECT_TRUE(
            openssl_verifies(listed_signature(sig.out, *signed_file), "v" + std::to_string(n)));

        // qpdf reads the structure independently of the signature, so a broken cross-reference
        // table or object in the update shows up here.
        const auto check = run_tool({"qpdf", "--check", path});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
        const auto json = qpdf_json(path);
        // Annotation flags: 4 for print plus 128 for locked makes 132.
        EXPECT_NE(json.find("\"/F\": 132"), std::string::npos);
        // 1 says that signatures exist and 2 that the file may only be appended to, together 3.
        EXPECT_NE(json.find("\"/SigFlags\": 3"), std::string::npos);
        EXPECT_NE(json.find("\"/FT\": \"/Sig\""), std::string::npos);
        if (row.certify) {
            EXPECT_NE(json.find("\"/DocMDP\""), std::string::npos);
            EXPECT_NE(json.find("\"/P\": " + std::to_string(row.docmdp)), std::string::npos);
        }
        // The file read back: the new field with our signature dictionary.
        auto reread = open_bytes(*signed_file);
        ASSERT_TRUE(reread);
        // The new field is taken to be the last one listed, so this check depends on signing
        // adding its field after the existing ones.
        const auto fields = pdf::listing::sig_fields(*reread);
        ASSERT_FALSE(fields.empty());
        const auto sig_dict = fields.back().signature(*reread);
        ASSERT_TRUE(sig_dict);
        EXPECT_EQ(sig_dict->name("SubFilter"), "ETSI.CAdES.detached");
    }
}

// A turned page: the widget carries /MK /R, and the appearance is drawn inside the widget's
// rectangle on the rendered page and nowhere else.
TEST(SignFiles, TheAppearanceIsDrawnInsideTheWidgetOnly) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    struct Case {
        std::string name;
        std::optional<quorvant_sign::Graphic> graphic;
        int rotate;
    };
    // Only the outlines case turns the page; the others cover the default look, a drawing and an
    // image on an upright page.
    const Case cases[] = {
        {"name", std::nullopt, 0},
        {"drawn", drawn_graphic(), 0},
        {"outlines", outline_graphic(), 90},
        {"image", image_graphic(40, 20, 128), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A file without a form: a form that asks for new appearances has pdftoppm make its
        // own for every field, and it makes none for a signature.
        auto source = corpus_bytes("pdfjs/tracemonkey.pdf");
        Bytes input = source;
        // The turned copy is also what gets rendered as "before", so the turn itself doesn't count
        // as a change.
        if (c.rotate != 0) input = rotated_copy(source, c.rotate);
        auto doc = open_bytes(input);
        ASSERT_TRUE(doc);
        SignOptions o = options_at(0);
        o.graphic = c.graphic;
        o.reason = "pixels";
        auto signed_file = pdf::sign_inner(*doc, digital_id("p256"), o);
        ASSERT_TRUE(signed_file) << signed_file.error().message();
        const auto before = render_page(input, "before-" + c.name);
        const auto after = render_page(*signed_file, "after-" + c.name);
        // The pixels are compared by position below, which needs both renderings to have the same
        // size.
        ASSERT_EQ(before.width, after.width);
        ASSERT_EQ(before.height, after.height);
        // Changed pixels, in page space (72 dpi rendering: one pixel a point).
        int inside = 0, outside = 0;
        // Needs the rectangle options_at sets, with the lower left corner first; it is
        // dereferenced without a check.
        const auto [x0, y0, x1, y1] = *o.rect;
        for (int y = 0; y < before.height; ++y) {
            for (int x = 0; x < before.width; ++x) {
                if (before.gray(x, y) == after.gray(x, y)) continue;
                // Takes the centre of the pixel. Image rows count down from the top while page y
                // counts up from the bottom: on a page 792 high, row 0 is y = 791.5.
                double px = x + 0.5, py = before.height - y - 0.5;
                if (c.rotate == 90) { // the page shown turned: undo the turn
                    // A page turned by 90 degrees clockwise shows its x axis running down and its
                    // y axis running right, so row and column trade places. The pixel in column
                    // 10, row 20 is the page point (20.5, 10.5).
                    px = y + 0.5;
                    py = x + 0.5;
                }
                // One point of tolerance on each side takes in edge pixels that the rectangle
                // covers only in part.
                const bool in = px >= x0 - 1 && px <= x1 + 1 && py >= y0 - 1 && py <= y1 + 1;
                (in ? inside : outside)++;
            }
        }
        // Asks for a clear number of changed pixels, so an empty or nearly empty appearance fails.
        // Outside, not one pixel may change.
        EXPECT_GT(inside, 50);
        EXPECT_EQ(outside, 0);
        if (c.rotate != 0) {
            const auto json = qpdf_json(temp_file("turned.pdf", *signed_file));
            // The widget records the turn of the page, so that viewers show the appearance
            // upright.
            EXPECT_NE(json.find("\"/R\": 90"), std::string::npos);
        }
    }
}

// Signing a signed file again: ours and every earlier signature still validate, and each
// result starts with the file it was made from.
TEST(SignFiles, SigningSignedFiles) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    struct Case {
        std::string file;
        bool twice;
    };
    // The first file is signed twice by the test itself. The other two bring a signature of their
    // own, so every case ends with two.
    const Case cases[] = {{"pdfjs/tracemonkey.pdf", true},
                          {"pdfjs/bug854315.pdf", false},
                          {"pdfjs/issue16553.pdf", false}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Bytes input = corpus_bytes(c.file);
        Bytes first_signed;
        if (c.twice) {
            auto doc = open_bytes(input);
            ASSERT_TRUE(doc);
            auto once = pdf::sign_inner(*doc, digital_id("rsa"), options_at(0));
            ASSERT_TRUE(once) << once.error().message();
            // Kept apart from input so that the first signature can be checked on its own after
            // the second one is made.
            first_signed = *once;
            input = *once;
        }
        auto doc = open_bytes(input);
        ASSERT_TRUE(doc);
        // The file must open as it stands. A repaired one would have its structure rebuilt in
        // memory, and an update appended to it might not fit the bytes on disk.
        EXPECT_TRUE(doc->repair_notes().empty());
        SignOptions o = options_at(0);
        o.rect = std::array<double, 4>{300, 60, 520, 120};
        auto signed_file = pdf::sign_inner(*doc, digital_id("p384"), o);
        ASSERT_TRUE(signed_file) << signed_file.error().message();
        EXPECT_TRUE(starts_with(*signed_file, input));
        const auto path = temp_file("resigned" + std::to_string(n++) + ".pdf", *signed_file);
        const auto sig = run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
        std::size_t valid = 0, pos = 0;
        // pos moves one past each hit; without that the search would find the same line forever.
        while ((pos = sig.out.find("Signature is Valid.", pos)) != std::string::npos)
            ++valid, ++pos;
        EXPECT_EQ(valid, 2u) << sig.out;
        // The earlier signature covers only the file as it was then, so pdfsig must say that it
        // leaves out the later update.
        EXPECT_NE(sig.out.find("Not total document signed"), std::string::npos) << sig.out;
        EXPECT_NE(sig.out.rfind("Total document signed"), std::string::npos) << sig.out;
        // Our last signature covers the whole file.
        const auto last = sig.out.rfind("Signature #");
        // Searching from the last "Signature #" keeps the earlier signature's lines out. If no
        // such heading is listed, last is npos, nothing is found, and this expectation fails.
        EXPECT_NE(sig.out.find("Total document signed", last), std::string::npos);
        EXPECT_EQ(sig.out.find("Not total document signed", last), std::string::npos);
        if (c.twice) {
            // The first signature's CMS over its own ranges, read out of the twice-signed file.
            const auto first_path = temp_file("first-of-two.pdf", first_signed);
            // These are the bytes kept before the second signing. The final file starts with them,
            // as checked above, so the ranges of the first signature hold the same bytes there.
            auto dumped = last_signature(first_path, first_signed);
            EXPECT_TRUE(openssl_verifies(dumped, "first-of-two"));
        }
        const auto check = run_tool({"qpdf", "--check", path});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

// An empty signature field appended with the store's own writer, then signed by its name: the
// field gets the value, and no second widget is made.
TEST(SignFiles, AnEmptyFieldSignedByName) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    const auto original = corpus_bytes("pdfjs/tracemonkey.pdf");
    auto doc = open_bytes(original);
    ASSERT_TRUE(doc);
    const auto page = first_page(*doc);
    // Field and widget share one dictionary: FT and T describe the form field, Subtype, Rect, P
    // and F the annotation. That is why the same reference goes into both the page's Annots and
    // the form's Fields below.
    quorvant_cos::Dict field;
    field.set("Type", quorvant_cos::Object::name("Annot"));
    field.set("Subtype", quorvant_cos::Object::name("Widget"));
    field.set("FT", quorvant_cos::Object::name("Sig"));
    field.set("T", quorvant_cos::Object::string("Approval"));
    quorvant_cos::Array rect;
    // The corners are given the wrong way round on purpose of the BBox check at the end: (400,
    // 700) is the upper right and (300, 650) the lower left.
    for (double v : {400.0, 700.0, 300.0, 650.0})
        rect.push_back(quorvant_cos::Object::real(v));
    field.set("Rect", quorvant_cos::Object(std::move(rect)));
    field.set("P", quorvant_cos::Object(page));
    // 4 is the print flag alone; the field is not locked before signing.
    field.set("F", quorvant_cos::Object::integer(4));
    const auto ref = doc->add(quorvant_cos::Object(std::move(field)));
    // An existing array is copied and extended, so the page keeps its other annotations.
    ASSERT_TRUE(doc->update_dict(page.num, doc->generation(page.num), [&](quorvant_cos::Dict& d) {
        quorvant_cos::Array annots;
        if (const auto* a = d.get("Annots"); a && a->as_array()) annots = *a->as_array();
        annots.push_back(quorvant_cos::Object(ref));
        d.set("Annots", quorvant_cos::Object(std::move(annots)));
    }));
    const auto root = *doc->root();
    // Sets a form with this one field, which is why the last checks can expect exactly one. It
    // takes the place of any form the file had, so the test needs a source without one.
    ASSERT_TRUE(doc->update_dict(root.num, doc->generation(root.num), [&](quorvant_cos::Dict& d) {
        quorvant_cos::Dict form;
        quorvant_cos::Array fields;
        fields.push_back(quorvant_cos::Object(ref));
        form.set("Fields", quorvant_cos::Object(std::move(fields)));
        d.set("AcroForm", quorvant_cos::Object(std::move(form)));
    }));
    quorvant_cos::writer::WriteOptions w;
    w.id_seed = quorvant_cos::writer::kIdSeed;
    // The field is written out and the file opened again before signing, so signing meets it as
    // part of the existing file and its output can be compared with with_field as a prefix.
    const auto with_field = quorvant_cos::writer::write_incremental(*doc, w).value();
    auto reopened = open_bytes(with_field);
    ASSERT_TRUE(reopened);

    SignOptions o = options_at(0);
    // The place comes from the field's own widget, so no rectangle is passed along with the name.
    o.rect.reset();
    o.field = "Approval";
    auto signed_file = pdf::sign_inner(*reopened, digital_id("rsa"), o);
    ASSERT_TRUE(signed_file) << signed_file.error().message();
    EXPECT_TRUE(starts_with(*signed_file, with_field));
    const auto path = temp_file("field-signed.pdf", *signed_file);
    const auto sig = run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
    EXPECT_NE(sig.out.find("Signature Field Name: Approval"), std::string::npos) << sig.out;
    EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out;
    auto result = open_bytes(*signed_file);
    ASSERT_TRUE(result);
    const auto fields = pdf::listing::sig_fields(*result);
    // One field with one widget shows that the existing field was filled and that no new one was
    // added beside it.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_TRUE(fields[0].signature(*result));
    ASSERT_EQ(fields[0].widgets.size(), 1u);
    // The widget's rectangle was normalised for the appearance.
    const auto ap = result->dict(*fields[0].dict.get("AP"));
    ASSERT_TRUE(ap);
    const auto normal = result->resolve(*ap->get("N"));
    ASSERT_TRUE(normal->as_stream());
    // The rectangle 400 700 300 650 spans 400 - 300 = 100 by 700 - 650 = 50. Without putting the
    // corners in order, width and height would come out negative.
    EXPECT_EQ(pdf::listing::nums(*result, normal->as_stream()->dict, "BBox"),
              (std::vector<double>{0, 0, 100, 50}));
    EXPECT_EQ(run_tool({"qpdf", "--check", path}).exit_code, 0);
}

// An encrypted file opened with the owner password signs and certifies; the reservation is
// the CMS as it stands and the reason is not in the file in the clear. Opened with the user
// password under restricted permissions, a new field is refused.
TEST(SignFiles, EncryptedDocuments) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    const auto plain_path = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const auto open_path = run_folder() + "/encrypted-open.pdf";
    const auto closed_path = run_folder() + "/encrypted-closed.pdf";
    // The arguments are the user password, the owner password and the key length in bits. This
    // copy sets no restrictions.
    ASSERT_EQ(run_tool({"qpdf", "--encrypt", "user", "owner", "256", "--", plain_path, open_path})
                  .exit_code,
              0);
    // --modify=none binds whoever opens the file with the user password; the owner password would
    // still give full rights.
    ASSERT_EQ(run_tool({"qpdf", "--encrypt", "user", "owner", "256", "--modify=none", "--",
                        plain_path, closed_path})
                  .exit_code,
              0);

    // The underscore keeps the name apart from the helper open_bytes, which the next line calls
    // and a local of that name would hide.
    const auto open_bytes_ = read_path(open_path);
    auto owner = open_bytes(open_bytes_, "owner");
    ASSERT_TRUE(owner);
    SignOptions o = options_at(0);
    o.reason = "SecretReasonText";
    o.certify = true;
    auto signed_file = pdf::sign_inner(*owner, digital_id("p256"), o);
    ASSERT_TRUE(signed_file) << signed_file.error().message();
    // Compared with the encrypted bytes on disk: signing must not decrypt or rewrite the existing
    // part.
    EXPECT_TRUE(starts_with(*signed_file, open_bytes_));
    EXPECT_EQ(text_of(*signed_file).find("SecretReasonText"), std::string::npos);
    const auto path = temp_file("encrypted-signed.pdf", *signed_file);
    // pdfsig needs a password to open the file, and the user password is enough for reading.
    const auto sig = run_tool({"pdfsig", "-nocert", "-no-ocsp", "-upw", "user", path});
    EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out << sig.err;
    EXPECT_NE(sig.out.find("Total document signed"), std::string::npos) << sig.out;
    // Between the ranges stands the CMS itself, unencrypted.
    const auto dumped = last_signature(path, *signed_file, "user");
    // PDF encryption leaves a signature's Contents out, so the hex in the gap decodes straight to
    // a CMS that openssl can read without any password.
    EXPECT_TRUE(openssl_verifies(dumped, "encrypted"));
    // Checks that the objects added by signing can be read with the file's own key.
    EXPECT_EQ(run_tool({"qpdf", "--password=user", "--check", path}).exit_code, 0);

    const auto closed_bytes = read_path(closed_path);
    // Opening succeeds, since the restriction limits what may be changed and not reading; the
    // refusal has to come from signing.
    auto user = open_bytes(closed_bytes, "user");
    ASSERT_TRUE(user);
    auto refused = pdf::sign_inner(*user, digital_id("p256"), options_at(0));
    ASSERT_FALSE(refused);
    // The whole message is compared, because it tells the user the two ways on: the other
    // password, or a field that already exists.
    EXPECT_EQ(refused.error().message(),
              "the document's security settings don't allow adding new signature fields; open "
              "it with the permissions password, or sign an existing signature field");
}

// A timestamp from the test authority: the token is in the unsigned attributes and covers
// the signature value, and the signature still verifies.
TEST(SignFiles, TimestampedThroughTheCallersFunction) {
    QV_REQUIRE_TOOLS_AND_CORPUS();
    const auto original = corpus_bytes("pdfjs/form_two_pages.pdf");
    auto doc = open_bytes(original);
    ASSERT_TRUE(doc);
    int calls = 0;
    std::size_t request_size = 0;
    // Stands in for the network: it counts the calls, notes the request size and passes the
    // request to the test authority. It captures by reference, so the counters must outlive the
    // signing call.
    const quorvant_sign::TimestampFn tsa = [&](std::span<const std::uint8_t> request)
        -> quorvant_sign::Result<std::vector<std::uint8_t>> {
        ++calls;
        request_size = request.size();
        return tsa_reply(Bytes(request.begin(), request.end()));
    };
    auto signed_file = pdf::sign_inner(*doc, digital_id("rsa"), options_at(0), tsa);
    ASSERT_TRUE(signed_file) << signed_file.error().message();
    // One signing may ask for only one timestamp; a second request would show here.
    EXPECT_EQ(calls, 1);
    // The length is pinned, so a field added to the request or dropped from it is noticed.
    EXPECT_EQ(request_size, 57u);
    const auto path = temp_file("timestamped.pdf", *signed_file);
    const auto sig = run_tool({"pdfsig", "-nocert", "-no-ocsp", path});
    EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out;
    const auto dumped = listed_signature(sig.out, *signed_file);
    EXPECT_TRUE(openssl_verifies(dumped, "timestamped"));
    // The dumped bytes still carry any zero padding from the file, so the parser has to accept
    // zeros after the CMS.
    auto cms = quorvant_sign::cms::SignedData::parse(dumped.cms);
    ASSERT_TRUE(cms) << cms.error().message();
    ASSERT_TRUE(cms->signer.timestamp_token);
    const auto& token = *cms->signer.timestamp_token;
    const auto token_path = temp_file("pdf-token.der", token);
    // A signature timestamp covers the signature value and not the document, so these bytes are
    // what openssl gets as data.
    const auto value_path = temp_file("pdf-signature-value.bin", cms->signer.signature);
    // -token_in tells openssl that the file holds the bare token, as stored in the CMS, and not
    // the authority's full reply with its status.
    const auto verify = run_tool({"openssl", "ts", "-verify", "-token_in", "-in", token_path,
                                  "-data", value_path, "-CAfile", pki().path("root.pem")});
    EXPECT_NE(verify.out.find("Verification: OK"), std::string::npos) << verify.out << verify.err;

    // The function's failure ends signing with its own error.
    const quorvant_sign::TimestampFn failing =
        [](std::span<const std::uint8_t>) -> quorvant_sign::Result<std::vector<std::uint8_t>> {
        return std::unexpected(quorvant_sign::SignError::pdf("the authority is unreachable"));
    };
    // Uses the document already signed above, so the only difference from the run that succeeded
    // is the function passed in.
    auto failed = pdf::sign_inner(*doc, digital_id("rsa"), options_at(0), failing);
    ASSERT_FALSE(failed);
    // The text must arrive unchanged, so that the caller can show the cause the authority's
    // function gave.
    EXPECT_EQ(failed.error().message(), "the authority is unreachable");
}

} // namespace

}  // namespace sign_files_test
