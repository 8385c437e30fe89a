// Updates made to pass for changes a signature permits: objects shadowed by bytes appended
// after signing, overlays under a certification, a signature dictionary swapped for a copy;
// and the forms a writer may give an unchanged value, which must not read as changes.

#include "changes_support.hpp"

#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/changes.hpp"
#include "quorvant_sign/pdf/listing.hpp"
#include "quorvant_sign/pdf/signing.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "pki.hpp"
#include "sign_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace verdict_truth_test {

namespace {

using namespace changes_test;
namespace changes = quorvant_sign::pdf::changes;
namespace listing = quorvant_sign::pdf::listing;
using changes::classify_changes;
using quorvant_sign::SignatureStatus;
using quorvant_sign::pdf::types::Modification;
using Kind = Modification::Kind;

// `file` with the classic cross-reference row of `num` (as the fixture builder writes it)
// pointing at `offset` instead.
std::string repoint(std::string file, std::uint32_t num, std::uint64_t offset) {
    char from[32], to[32];
    std::snprintf(from, sizeof from, "%010llu 00000 n\r\n",
                  static_cast<unsigned long long>(offset_of(file, num)));
    std::snprintf(to, sizeof to, "%010llu 00000 n\r\n", static_cast<unsigned long long>(offset));
    const auto at = file.find(from);
    if (at == std::string::npos) throw std::runtime_error("no row for the object");
    file.replace(at, std::string_view(to).size(), to);
    return file;
}

// What an attacker appends to a signed file: padding up to `at`, another definition of the
// page's content stream 5 saying `text`, and a startxref naming the signed file's own last
// section, so that no cross-reference entry is added.
std::string shadow(const std::string& signed_bytes, std::uint64_t at, const std::string& text) {
    std::string out = signed_bytes;
    if (out.size() < at) out.resize(at, ' ');
    const std::string content = "BT /F1 12 Tf 20 150 Td (" + text + ") Tj ET";
    out += "5 0 obj << /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "\nendstream\nendobj\n";
    const std::size_t sx = signed_bytes.rfind("startxref");
    const std::uint64_t last = std::stoull(signed_bytes.substr(sx + 9));
    out += "startxref\n" + std::to_string(last) + "\n%%EOF\n";
    return out;
}

std::string contents_of(const Document& doc) {
    const auto s = doc.get(5);
    if (!s->as_stream()) return {};
    const auto v = s->as_stream()->data.view();
    return {v.begin(), v.end()};
}

} // namespace

// The signed revision found the content stream by scanning (its entry points past the end, or
// at another object); the bytes appended later answer that same entry, or the scan, with
// other text. The entries agree, the objects do not: page content.
TEST(ChangeTruth, ShadowedObjectsAreJudgedByValue) {
    const std::string clean = signed_base();
    struct Case {
        const char* name;
        std::uint64_t entry;   // where the signed file's row of object 5 points
        std::uint64_t append;  // where the attacker writes the new object 5
        Modification untouched; // the signed file judged as it is
    };
    const std::uint64_t far = clean.size() + 512;
    const Case cases[] = {
        // Still past the end: the entry names no bytes that were signed.
        {"an entry past the end of the signed file", far, far,
         {Kind::NotPermitted, {"other changes"}}},
        {"an entry at another object's definition", offset_of(clean, 10), clean.size(),
         {Kind::Permitted, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string signed_bytes = repoint(clean, 5, c.entry);
        const Document signed_revision = open_text(signed_bytes);
        ASSERT_NE(contents_of(signed_revision).find("(Signed)"), std::string::npos);
        const Document attacked = open_text(shadow(signed_bytes, c.append, "EVIL"));
        ASSERT_NE(contents_of(attacked).find("(EVIL)"), std::string::npos);
        for (const bool certified : {false, true}) {
            EXPECT_EQ(classify_changes(attacked, signed_revision.clone(), certified, 3),
                      (Modification{Kind::NotPermitted, {"page content"}}));
        }
        EXPECT_EQ(classify_changes(open_text(signed_bytes), signed_revision.clone(), false, 2),
                  c.untouched);
    }
}

TEST(ChangeTruth, SameValueAsReadersSeeIt) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"612", "612.0", true},
        {"[0 0 612 792]", "[0.0 0.0 612.0 792.0]", true},
        {"612", "612.5", false},
        {"-0.0", "0", true},
        {"(AB)", "<4142>", true},
        {"(AB)", "(AC)", false},
        {"<< /A 1 /B 2 >>", "<< /A 1 /B 2.0 >>", true},
        {"<< /A 1 /B 2 >>", "<< /B 2 /A 1 >>", false},
        {"<< /A 1 /B 2 >>", "<< /A 1 >>", false},
        {"<< /A 1 >>", "<< /A 1 /B 2 >>", false},
        {"<< /A [1 (x)] >>", "<< /A [1.0 <78>] >>", true},
        {"/N", "(N)", false},
        {"1 0 R", "1 1 R", false},
        {"true", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(changes::same_value(parse(c.a), parse(c.b)), c.same);
        EXPECT_EQ(changes::same_value(parse(c.b), parse(c.a)), c.same);
    }
}

// A /V naming the signature dictionary with another generation than its own names nothing, as
// other readers take it: the field is not signed.
TEST(ChangeTruth, AValueOfAnotherGenerationIsNoSignature) {
    std::string file = signed_base();
    const auto at = file.find("/V 11 0 R");
    ASSERT_NE(at, std::string::npos);
    file.replace(at, 9, "/V 11 1 R"); // same length: the offsets hold
    const Document doc = open_text(file);
    const auto list = listing::list(
        doc, std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end()), {});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].is_signed);
    const auto fields = listing::sig_fields(doc);
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_FALSE(fields[0].signature(doc).has_value());
}

namespace {

// A widget added to the signed page and the form: `widget` is its dictionary's text without
// the closing ">>"; it gets an appearance of its own drawn over the signed text.
void add_widget(Document& d, const std::string& widget) {
    const auto ap = d.add(Object(quorvant_cos::Stream::from_raw(
        parse_dict("<< /Type /XObject /Subtype /Form /BBox [0 0 180 60] >>"),
        {'0', ' ', 'g', ' ', '0', ' ', '0', ' ', '1', '8', '0', ' ', '6', '0', ' ', 'r', 'e', ' ',
         'f'})));
    const auto w = d.add(parse(widget + " /AP << /N " + ap.to_string() + " >> >>"));
    d.set(9, 0, parse("<< /Fields [7 0 R 8 0 R " + w.to_string() + "] /SigFlags 3 /DA (/Helv 0 Tf 0 g) >>"));
    d.set(3, 0,
          parse("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R "
                "/Annots [7 0 R 8 0 R 15 0 R " + w.to_string() + "] >>"));
}

} // namespace

// New widgets whose look covers signed text: a signature widget that holds no signature, a
// text field. After an approval signature they are form filling; a certification permits the
// filling of the fields it was signed with only. A new signature, or a hidden empty signature
// field, stays "signature" except under level 1, which permits document timestamps only.
TEST(ChangeTruth, NewWidgetsUnderCertification) {
    struct Case {
        const char* name;
        std::string widget;
        Modification approval, level1, level2, level3;
    };
    const Modification other{Kind::NotPermitted, {"other changes"}};
    const std::string sig_widget =
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Overlay) /Rect [10 140 190 200] /P 3 0 R";
    const std::vector<Case> cases = {
        {"an unsigned signature widget with a look", sig_widget,
         {Kind::Permitted, {"signature", "form fill"}}, other, other, other},
        {"a text field with a look",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (Overlay) /Rect [10 140 190 200] /P 3 0 R /V (x)",
         {Kind::Permitted, {"form fill"}}, {Kind::NotPermitted, {"form fill", "other changes"}},
         other, other},
        {"a hidden unsigned signature widget", sig_widget + " /F 2",
         {Kind::Permitted, {"signature"}}, {Kind::NotPermitted, {"signature"}},
         {Kind::Permitted, {"signature"}}, {Kind::Permitted, {"signature"}}},
        {"a signed signature widget",
         sig_widget + " /V << /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 1 2 3] /Contents <00> >>",
         {Kind::Permitted, {"signature"}}, {Kind::NotPermitted, {"signature"}},
         {Kind::Permitted, {"signature"}}, {Kind::Permitted, {"signature"}}},
        {"a document timestamp",
         sig_widget + " /V << /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] "
                      "/Contents <00> >>",
         {Kind::Permitted, {"signature"}}, {Kind::Permitted, {"signature"}},
         {Kind::Permitted, {"signature"}}, {Kind::Permitted, {"signature"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Revised rev = revise(signed_base(), [&](Document& d) { add_widget(d, c.widget); });
        for (const auto* doc : {&rev.saved, &rev.working}) {
            EXPECT_EQ(classify_changes(*doc, rev.signed_revision.clone(), false, 2), c.approval);
            EXPECT_EQ(classify_changes(*doc, rev.signed_revision.clone(), true, 1), c.level1);
            EXPECT_EQ(classify_changes(*doc, rev.signed_revision.clone(), true, 2), c.level2);
            EXPECT_EQ(classify_changes(*doc, rev.signed_revision.clone(), true, 3), c.level3);
        }
    }
    // A FreeText note drawn over the text stays a comment.
    const Revised note = revise(signed_base(), [](Document& d) {
        const auto n = d.add(parse("<< /Type /Annot /Subtype /FreeText /Rect [10 140 190 200] "
                                   "/Contents (EVIL) /DA (/Helv 12 Tf 0 g) >>"));
        d.set(3, 0,
              parse("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R "
                    "/Contents 5 0 R /Annots [7 0 R 8 0 R 15 0 R " + n.to_string() + "] >>"));
    });
    EXPECT_EQ(classify_changes(note.saved, note.signed_revision.clone(), true, 2),
              (Modification{Kind::NotPermitted, {"comments"}}));
}

namespace {

// signed_base with the signature field apart from its widget: field 16 holds /FT, /T and /V,
// widget 8 only points at it.
std::string separate_field_base() {
    std::string text = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm 9 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [8 0 R] >> endobj
8 0 obj << /Type /Annot /Subtype /Widget /Parent 16 0 R /Rect [20 60 120 90] /P 3 0 R >> endobj
9 0 obj << /Fields [16 0 R] /SigFlags 3 >> endobj
11 0 obj << /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] /Contents <00> /Reason (Approved) /M (D:20240131120000Z) >> endobj
16 0 obj << /FT /Sig /T (Approval) /V 11 0 R /Kids [8 0 R] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)";
    return quorvant_testkit::build_pdf(text);
}

} // namespace

// The field's /V repointed at a copy of its signature dictionary with another /Reason: no
// longer the dictionary that was signed, whatever the certification.
TEST(ChangeTruth, ASignedFieldKeepsItsDictionary) {
    const Revised rev = revise(separate_field_base(), [](Document& d) {
        const auto copy = d.add(parse(
            "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
            "/Contents <00> /Reason (Forged) /M (D:20991231120000Z) >>"));
        d.set(16, 0, parse("<< /FT /Sig /T (Approval) /V " + copy.to_string() + " /Kids [8 0 R] >>"));
    });
    for (const bool certified : {false, true}) {
        EXPECT_EQ(classify_changes(rev.saved, rev.signed_revision.clone(), certified, 3),
                  (Modification{Kind::NotPermitted, {"other changes"}}));
    }
    // The field rewritten with the same value is no change.
    const Revised same = revise(separate_field_base(), [](Document& d) {
        d.set(16, 0, parse("<< /FT /Sig /T (Approval) /V 11 0 R /Kids [8 0 R] >>"));
    });
    EXPECT_EQ(classify_changes(same.saved, same.signed_revision.clone(), false, 2),
              (Modification{Kind::Permitted, {}}));
}

// A signed page whose numbers are reals, rewritten by the store's writer when a note is added
// to its /Annots: the writer gives an integral real as an integer, which is the same value, so
// only the note is a change.
TEST(ChangeTruth, ARewrittenPageKeepsItsNumbers) {
    std::string text = R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0.0 0.0 612.0 792.0] /CropBox [0 0 612 792] /UserUnit 1.0 /Contents 4 0 R >> endobj
4 0 obj << /Length 0 >>
stream

endstream
endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)";
    const Revised rev = revise(quorvant_testkit::build_pdf(text), [](Document& d) {
        const auto note = d.add(parse("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>"));
        ASSERT_TRUE(d.update_dict(3, 0, [&](Dict& p) {
            p.set("Annots", Object(quorvant_cos::Array{Object(note)}));
        }));
    });
    EXPECT_EQ(classify_changes(rev.saved, rev.signed_revision.clone(), false, 2),
              (Modification{Kind::Permitted, {"comments"}}));
}

namespace {

using sign_test::pki;

std::string now_date() {
    const std::time_t t = std::time(nullptr) + 60;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "D:%Y%m%d%H%M%SZ", &tm);
    return buf;
}

quorvant_sign::Result<std::vector<std::uint8_t>> sign(const std::string& file) {
    auto options = sign_test::options_at(0);
    options.date = now_date();
    options.reason = "Approved";
    return quorvant_sign::pdf::sign_inner(open_text(file), sign_test::digital_id("p256"), options,
                                          {});
}

std::vector<quorvant_sign::SignatureInfo> listed(const std::string& file) {
    quorvant_sign::TrustStore trust;
    trust.certificates.push_back(pki().cert("root").der);
    return listing::list(open_text(file),
                         std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end()),
                         trust);
}

std::string text_of(const std::vector<std::uint8_t>& b) {
    return {b.begin(), b.end()};
}

} // namespace

// Our own signature over files made to deceive: the signer refuses an entry past the end of
// the file; a shadowed object added after signing makes the signature invalid; a copy of the
// signature dictionary with another reason neither passes nor shows its reason.
TEST(ChangeTruth, SignaturesOverCraftedFiles) {
    if (pki().dir.empty()) GTEST_SKIP() << "no test PKI";
    const std::string clean = signed_base();
    const auto refused = sign(repoint(clean, 5, clean.size() + 512));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(),
              "this file's cross-reference table points outside the file; save a repaired copy "
              "first");

    // An entry at another object: signing is allowed (the file reads), the shadow is caught.
    const auto signed_file = sign(repoint(clean, 5, offset_of(clean, 10)));
    ASSERT_TRUE(signed_file.has_value()) << signed_file.error().message();
    const std::string ok = text_of(*signed_file);
    auto list = listed(ok);
    ASSERT_EQ(list.size(), 2u); // the base's own unsigned-looking field and ours
    const auto ours = [](const std::vector<quorvant_sign::SignatureInfo>& l) {
        for (const auto& i : l)
            if (i.reason == "Approved" || i.reason == "Forged") return i;
        return quorvant_sign::SignatureInfo{};
    };
    EXPECT_EQ(ours(list).status, SignatureStatus::Valid);
    // Bytes after the signature that change no object have a sentence of their own.
    const auto commented = listed(ok + "% a comment\n");
    EXPECT_EQ(ours(commented).status, SignatureStatus::Valid);
    EXPECT_EQ(ours(commented).modification, (Modification{Kind::Permitted, {}}));
    ASSERT_FALSE(ours(commented).details.empty());
    EXPECT_EQ(ours(commented).details[0].english,
              "Bytes were added after this signature was applied, but no object changed.");
    const auto attacked = listed(shadow(ok, ok.size(), "EVIL"));
    EXPECT_EQ(ours(attacked).status, SignatureStatus::Invalid);
    EXPECT_EQ(ours(attacked).modification, (Modification{Kind::NotPermitted, {"page content"}}));

    // Our signature's dictionary copied with another reason and date, its field repointed.
    const auto doc = open_text(ok);
    const auto fields = listing::sig_fields(doc);
    std::optional<listing::Field> field;
    for (const auto& f : fields)
        if (const auto s = f.signature(doc); s && listing::text(doc, *s, "Reason") == "Approved")
            field = f;
    ASSERT_TRUE(field && field->reference);
    const Revised swapped = revise(ok, [&](Document& d) {
        auto copy = *field->signature(d);
        copy.set("Reason", Object::string("Forged"));
        copy.set("M", Object::string("D:20991231120000Z"));
        const auto c = d.add(Object(copy));
        ASSERT_TRUE(d.update_dict(field->reference->num, field->reference->generation,
                                  [&](Dict& f) { f.set("V", Object(c)); }));
    });
    list = listed(swapped.saved_bytes);
    const auto forged = ours(list);
    EXPECT_EQ(forged.status, SignatureStatus::Invalid);
    EXPECT_EQ(forged.reason, "Approved");
    ASSERT_TRUE(forged.date);
    EXPECT_EQ(forged.date->rfind("D:2099", 0), std::string::npos);
}

} // namespace verdict_truth_test
