// Encryption set, kept and removed through the writers, judged by qpdf.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"

namespace quorvant_cos::writer {

namespace encryption_test {

namespace {

using document::Document;
using quorvant_crypt::EncryptionMethod;
using quorvant_testkit::run_tool;

// A template that build_pdf completes: the placeholders stand for stream lengths, table, size and
// start offset. Both streams are stored without a filter, so the page text is literally findable
// in the plain file. The tests lean on the numbering: 1 is the catalog, 6 the information
// dictionary whose title is edited later.
const char* kDoc = R"(%PDF-1.4
1 0 obj <</Type /Catalog/Pages 2 0 R/Metadata 5 0 R>> endobj
2 0 obj <</Type /Pages/Kids [3 0 R]/Count 1>> endobj
3 0 obj <</Type /Page/Parent 2 0 R/MediaBox [0 0 612 792]/Contents 4 0 R>> endobj
4 0 obj <</Length {{len}}>>
stream
BT /F1 12 Tf 72 720 Td (Secret text) Tj ET
endstream
endobj
5 0 obj <</Type /Metadata/Subtype /XML/Length {{len}}>>
stream
<x:xmpmeta xmlns:x="adobe:ns:meta/"></x:xmpmeta>
endstream
endobj
6 0 obj <</Title (A title)>> endobj
{{xref}}trailer
<</Size {{size}}/Root 1 0 R/Info 6 0 R>>
startxref
{{startxref}}
%%EOF
)";

// Copies the bytes into a buffer the document can share, so a caller may pass a temporary string.
std::shared_ptr<const std::vector<std::uint8_t>> buf_of(const std::string& s) {
    return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// Eight rounds, four methods with metadata encrypted or not. Each round takes one document through
// three saves, each building on the one before: encryption set, an update under it, then
// encryption removed.
TEST(WriterEncryption, SetKeepAndRemoveAcceptedByQpdf) {
    // Skips the whole test, including the checks that only reopen the file with Document.
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    const std::string plain = quorvant_testkit::build_pdf(kDoc);
    const struct {
        EncryptionMethod method;
        const char* name;
    } methods[] = {{EncryptionMethod::Rc4_40, "rc4-40"},
                   {EncryptionMethod::Rc4_128, "rc4-128"},
                   {EncryptionMethod::Aes128, "aes-128"},
                   {EncryptionMethod::Aes256, "aes-256"}};
    for (const auto& m : methods) {
        for (const bool meta : {true, false}) {
            SCOPED_TRACE(std::string(m.name) + (meta ? " metadata" : " clear metadata"));
            auto opened = Document::open_as(buf_of(plain), {}, Document::kMaxDecodeLimit);
            ASSERT_TRUE(opened.has_value());
            Document doc = std::move(*opened);
            quorvant_crypt::EncryptionOptions o;
            o.method = m.method;
            o.encrypt_metadata = meta;
            o.user_password = quorvant_crypt::SecretBytes::from_text("user");
            o.owner_password = quorvant_crypt::SecretBytes::from_text("owner");
            for (std::size_t i = 0; i < o.seed.size(); ++i) o.seed[i] = static_cast<std::uint8_t>(i);
            ASSERT_TRUE(doc.set_encryption(o).has_value());
            WriteOptions opts;
            // Object streams are used for every method but 40-bit RC4, so both file layouts get
            // encrypted within the one loop.
            opts.compact = m.method != EncryptionMethod::Rc4_40;
            // The incremental writer falls back to a full rewrite after a security change.
            const auto out = write_incremental(doc, opts);
            ASSERT_TRUE(out.has_value()) << out.error().message();
            const std::string text(out->begin(), out->end());
            // Absence alone would also hold if the page content had been lost; the search in the
            // decrypted copy below rules that out.
            EXPECT_EQ(text.find("Secret text"), std::string::npos);
            const std::string path = dir.file("enc.pdf");
            quorvant_testkit::write_file(path, text);
            const auto check = run_tool({"qpdf", "--check", "--password=user", path});
            EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
            const std::string decrypted = dir.file("dec.pdf");
            // Uncompressing matters as much as decrypting: the search that follows looks for
            // literal text, which a compressed stream would hide.
            const auto dec = run_tool({"qpdf", "--password=user", "--decrypt", "--stream-data=uncompress", path,
                                      decrypted});
            EXPECT_EQ(dec.exit_code, 0) << dec.err;
            EXPECT_NE(quorvant_testkit::read_file(decrypted).find("Secret text"), std::string::npos);

            // Reopened with the password: an update keeps the encryption and /ID.
            document::Credentials cred;
            cred.password = "user";
            auto back = Document::open_as(buf_of(text), cred, Document::kMaxDecodeLimit);
            ASSERT_TRUE(back.has_value());
            // A copy taken before the edits, to compare /ID with after the update.
            const Dict before = back->trailer();
            ASSERT_TRUE(back->update_dict(6, 0, [](Dict& d) {
                d.set("Title", Object::string("Changed"));
            }).has_value());
            // The new string is hung from the catalog so that it is reachable from /Root and does
            // not count as unlinked.
            const ObjRef added = back->add(Object::string("new secret"));
            ASSERT_TRUE(back->update_dict(1, 0, [&](Dict& d) { d.set("QvExtra", Object(added)); })
                            .has_value());
            const auto inc = write_incremental(*back, {});
            ASSERT_TRUE(inc.has_value());
            const std::string inc_text(inc->begin(), inc->end());
            // Unlike the save that set the encryption, this one must be a true append: the earlier
            // file stays as an exact prefix.
            EXPECT_TRUE(inc_text.starts_with(text));
            // Strings are encrypted as well as streams, so an object added by an update must not
            // show in the clear either.
            EXPECT_EQ(inc_text.find("new secret"), std::string::npos);
            quorvant_testkit::write_file(path, inc_text);
            EXPECT_EQ(run_tool({"qpdf", "--check", "--password=user", path}).exit_code, 0);
            auto again = Document::open_as(buf_of(inc_text), cred, Document::kMaxDecodeLimit);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(again->get(added.num)->as_string()->bytes, "new secret");
            // The whole array is compared. For the RC4 and AES-128 methods the file key is derived
            // partly from the first /ID string, so a changed one would lock out the right
            // password.
            EXPECT_EQ(*again->trailer().get("ID"), *before.get("ID"));

            // Removed: qpdf opens the result without a password.
            Document removed = *back;
            removed.remove_encryption();
            // A full rewrite is needed here, since an append would keep the encrypted bytes as its
            // prefix.
            const auto clear = write_full(removed, {});
            ASSERT_TRUE(clear.has_value());
            quorvant_testkit::write_file(path, std::string(clear->begin(), clear->end()));
            const auto show = run_tool({"qpdf", "--check", path});
            EXPECT_EQ(show.exit_code, 0) << show.out << show.err;
            // The exit code is not enough: a file encrypted with an empty user password would also
            // open without one.
            EXPECT_NE(show.out.find("File is not encrypted"), std::string::npos);
        }
    }
}

TEST(WriterEncryption, ARebuiltTrailerKeepsTheEncryptionTheFileWasReadWith) {
    // The chain's trailer names /Encrypt and /ID, but a stray byte makes it unreadable to the
    // rebuild's scan, and a wrong catalog offset forces the rebuild. The data was decrypted with
    // that dictionary, so the document must go on saying so: a save once wrote the ciphertext
    // under a trailer without /Encrypt, and the saved page could not be read by anyone.
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    quorvant_testkit::TempDir dir;
    for (const auto method : {EncryptionMethod::Aes128, EncryptionMethod::Aes256}) {
        SCOPED_TRACE(method == EncryptionMethod::Aes128 ? "aes-128" : "aes-256");
        auto opened = Document::open_as(buf_of(quorvant_testkit::build_pdf(kDoc)), {},
                                        Document::kMaxDecodeLimit);
        ASSERT_TRUE(opened.has_value());
        // No passwords are set, so the file can be reopened below with empty credentials and by
        // qpdf without a password argument.
        quorvant_crypt::EncryptionOptions o;
        o.method = method;
        for (std::size_t i = 0; i < o.seed.size(); ++i) o.seed[i] = static_cast<std::uint8_t>(i);
        ASSERT_TRUE(opened->set_encryption(o).has_value());
        const auto written = write_full(*opened, {});
        ASSERT_TRUE(written.has_value());
        std::string damaged(written->begin(), written->end());
        // The damage relies on the default options writing a classic table and a trailer keyword.
        const auto trailer = damaged.rfind("trailer");
        const auto root = damaged.find("/Root 1 0 R", trailer);
        ASSERT_NE(root, std::string::npos);
        // "/Root 1 0 R" is 11 characters long, so the reference becomes "1 0 RD". The trailer
        // follows the table and the objects, so the insertion shifts no offset.
        damaged.insert(root + 11, "D");
        // Adding 5 steps over "xref" and its line end, and the search then finds the end of the
        // subsection header. From there 21 is that newline plus the 20-byte row of object 0, which
        // lands on the row of object 1, the catalog.
        const auto row = damaged.find("\n", damaged.rfind("xref", trailer) + 5) + 21;
        // Guards the arithmetic: a row is ten offset digits, a space, five generation digits, then
        // " n ".
        ASSERT_EQ(damaged.substr(row + 16, 3), " n ");
        // Changes the last offset digit but keeps it a digit: 15 becomes 16, and 19 becomes 10.
        damaged[row + 9] = damaged[row + 9] == '9' ? '0' : static_cast<char>(damaged[row + 9] + 1);

        auto doc = Document::open_as(buf_of(damaged), {}, Document::kMaxDecodeLimit);
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        ASSERT_NE(doc->trailer().get("Encrypt"), nullptr);
        Document copy = doc->clone();
        copy.set_content_removed();
        const auto saved = write_incremental(copy, {});
        ASSERT_TRUE(saved.has_value());
        const std::string path = dir.file("saved.pdf");
        quorvant_testkit::write_file(path, std::string(saved->begin(), saved->end()));
        const std::string plain = dir.file("plain.pdf");
        const auto dec = run_tool({"qpdf", "--decrypt", "--stream-data=uncompress", path, plain});
        // Code 2 means errors; warnings, code 3, are let through. The text search below is what
        // proves the page can still be decrypted.
        EXPECT_NE(dec.exit_code, 2) << dec.err;
        EXPECT_NE(quorvant_testkit::read_file(plain).find("Secret text"), std::string::npos);
    }
}

}  // namespace

}  // namespace encryption_test

}  // namespace quorvant_cos::writer
