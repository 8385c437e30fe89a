// The signature listing: where each field's widget is and whether it shows, the byte-range
// sentences, document timestamps outside the fields, and the changes after a signature judged
// on the working document before it is saved.

#include "changes_support.hpp"

#include "quorvant_sign/pdf/cache.hpp"
#include "quorvant_sign/pdf/listing.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace signature_listing_test {

namespace {

using namespace changes_test;
using quorvant_sign::SignatureInfo;
using quorvant_sign::SignatureStatus;
using quorvant_sign::pdf::types::Modification;
using Kind = Modification::Kind;

quorvant_sign::Bytes shared(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

std::vector<std::string> sentences(const SignatureInfo& info) {
    std::vector<std::string> out;
    for (const auto& d : info.details) out.push_back(d.english);
    return out;
}

// Pages 3 and 4; fields: a hidden widget listed by both pages, a zero-width one placed by /P,
// an empty signature field, and one whose byte range overruns the file; object 20 is a
// document timestamp that no field points to, 21 one that field Stamp holds.
std::string fixture() {
    return quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R] >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 7 0 R] >> endobj
4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R] >> endobj
5 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (Hidden) /F 2 /Rect [100 100 10 10] >> endobj
6 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (Thin) /Rect [10 10 10 50] /P 4 0 R >> endobj
7 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (Shown) /F 4 /Rect [10 10 60 40] /V 10 0 R >> endobj
8 0 obj << /FT /Sig /T (Stamp) /V 21 0 R >> endobj
9 0 obj << /FT /Sig /T (NoView) /F 32 /Rect [0 0 50 50] >> endobj
10 0 obj << /Type /Sig /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 999999] /Contents <00> /Name (A. Signer) /Reason (ok) /M (D:20240131120000Z) >> endobj
20 0 obj << /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] /Contents <00> >> endobj
21 0 obj << /Type /DocTimeStamp /SubFilter /ETSI.RFC3161 /ByteRange [0 1 2 3] /Contents <00> >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
}

TEST(SignatureListing, FieldsAndTimestamps) {
    const std::string text = fixture();
    const Document doc = open_text(text);
    const auto list = quorvant_sign::pdf::listing::list(doc, shared(text), {});
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].field_name, "Hidden");
    EXPECT_EQ(list[0].page, 1u); // listed by both pages: the last
    EXPECT_EQ(list[0].rect, (std::array<double, 4>{10, 10, 100, 100}));
    EXPECT_FALSE(list[0].visible);
    EXPECT_FALSE(list[0].is_signed);
    EXPECT_EQ(list[0].status, SignatureStatus::Unknown);
    EXPECT_TRUE(list[0].details.empty());
    EXPECT_EQ(list[1].field_name, "Thin");
    EXPECT_EQ(list[1].page, 1u); // by its /P
    EXPECT_FALSE(list[1].visible);
    EXPECT_EQ(list[2].field_name, "Shown");
    EXPECT_EQ(list[2].page, 0u);
    EXPECT_TRUE(list[2].visible);
    EXPECT_TRUE(list[2].is_signed);
    EXPECT_EQ(list[2].signer_name, "A. Signer");
    EXPECT_EQ(list[2].reason, "ok");
    EXPECT_EQ(list[2].subfilter, "adbe.pkcs7.detached");
    EXPECT_EQ(list[2].status, SignatureStatus::Invalid);
    EXPECT_EQ(sentences(list[2]),
              (std::vector<std::string>{"The signature's byte range does not match the file."}));
    EXPECT_EQ(list[2].signed_length, 0u);
    EXPECT_EQ(list[2].revision, 0u);
    // A document timestamp held by a field is listed with the field, once.
    EXPECT_EQ(list[3].field_name, "Stamp");
    EXPECT_TRUE(list[3].doc_timestamp);
    EXPECT_EQ(list[3].subfilter, "ETSI.RFC3161");
    // [0 1 2 3]: a gap of one byte cannot hold contents.
    EXPECT_EQ(sentences(list[3]),
              (std::vector<std::string>{"The timestamp's byte range does not match the file."}));
    EXPECT_EQ(list[4].field_name, "NoView");
    EXPECT_FALSE(list[4].visible);
    EXPECT_EQ(list[5].field_name, "DocumentTimestamp");
    EXPECT_TRUE(list[5].doc_timestamp);
    EXPECT_FALSE(list[5].page);
    EXPECT_FALSE(list[5].visible);
}

TEST(SignatureListing, NoForm) {
    const std::string text = quorvant_testkit::build_pdf(R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj
2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    EXPECT_TRUE(quorvant_sign::pdf::listing::list(open_text(text), shared(text), {}).empty());
}

// A certified signature whose byte range brackets its contents exactly: `level` is its /P.
std::string certified(int level) {
    std::string text = quorvant_testkit::build_pdf(
        R"(%PDF-1.7
1 0 obj << /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >> endobj
2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >> endobj
4 0 obj << /Type /Annot /Subtype /Widget /FT /Sig /T (Cert) /Rect [0 0 0 0] /P 3 0 R /V 5 0 R >> endobj
5 0 obj << /Type /Sig /SubFilter /ETSI.CAdES.detached /ByteRange [0 BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD] /Contents <3082> /Reference [<< /Type /SigRef /TransformMethod /DocMDP /TransformParams << /P )" +
        std::to_string(level) + R"( >> >>] >> endobj
{{xref}}trailer << /Size {{size}} /Root 1 0 R >>
startxref
{{startxref}}
%%EOF
)");
    const std::size_t b = text.find("<3082>");
    const std::size_t c = b + 6;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%-10zu", b);
    text.replace(text.find("BBBBBBBBBB"), 10, buf);
    std::snprintf(buf, sizeof buf, "%-10zu", c);
    text.replace(text.find("CCCCCCCCCC"), 10, buf);
    std::snprintf(buf, sizeof buf, "%-10zu", text.size() - c);
    text.replace(text.find("DDDDDDDDDD"), 10, buf);
    return text;
}

// The contents here are no CMS: the byte range passes, the signed revision and the
// certification are read, and the verdict stops at reading the signature. The changes after
// real signatures are judged in the verdict tests.
TEST(SignatureListing, UnreadableContentsAfterAPassingRange) {
    const std::string text = certified(1);
    const Document doc = open_text(text);
    quorvant_sign::DigestCache cache;
    auto list = quorvant_sign::pdf::listing::list_cached(doc, shared(text), {}, cache);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(list[0].certifies);
    EXPECT_EQ(list[0].docmdp_p, 1);
    EXPECT_EQ(list[0].signed_length, text.size());
    EXPECT_EQ(list[0].revision, 1u);
    EXPECT_EQ(list[0].modification, Modification{});
    EXPECT_EQ(list[0].status, SignatureStatus::Invalid);
    ASSERT_EQ(list[0].details.size(), 1u);
    EXPECT_TRUE(list[0].details[0].english.starts_with("The signature could not be read ("))
        << list[0].details[0].english;

    // Listed again after an edit: the signed revision comes from the cache.
    Document edited = doc.clone();
    const auto note = edited.add(parse("<< /Type /Annot /Subtype /Text /Rect [0 0 9 9] >>"));
    edited.set(3, 0, parse("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R " +
                           note.to_string() + "] >>"));
    list = quorvant_sign::pdf::listing::list_cached(edited, shared(text), {}, cache);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].revision, 1u);
    EXPECT_EQ(cache.counts().revisions_opened, 1u);
}

} // namespace

}  // namespace signature_listing_test
