/*
 * Exercises reading, unlocking, changing and removing a document's encryption, with qpdf as the
 * second opinion where it is installed. Inputs come from three places: files qpdf encrypts from
 * one plain PDF, a small file assembled by hand around an RC4 handler, and documents encrypted
 * here through `set_encryption` and saved. The tests then look at the handler, the trailer and
 * decrypted values, and several compare the objects with what qpdf reads. The helpers return
 * marker texts such as "<no dict>" for absent values, so a mismatch shows what was missing.
 */
#include <gtest/gtest.h>

#include <fmt/core.h>
#include <fmt/format.h>

#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_crypt/handler.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "support.hpp"

namespace quorvant_cos::security {

namespace document_test {

namespace {

using document::Document;
using quorvant_crypt::EncryptionMethod;
using test::open_bytes;

// A macro because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave only the helper and the test would run on. It is undefined again at the end.
#define QV_REQUIRE_QPDF() \
    if (!quorvant_testkit::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing"

// Builds the options for `set_encryption` and `create`. The default permissions of -4 are
// 0xfffffffc, every bit set but the lowest two.
quorvant_crypt::EncryptionOptions options(EncryptionMethod method, std::string user,
                                          std::string owner, bool encrypt_metadata = true,
                                          std::int32_t permissions = -4) {
    quorvant_crypt::EncryptionOptions o;
    o.user_password = quorvant_crypt::SecretBytes::from_text(user);
    o.owner_password = quorvant_crypt::SecretBytes::from_text(owner);
    o.method = method;
    o.encrypt_metadata = encrypt_metadata;
    o.permissions = permissions;
    // A fixed seed makes what is derived from it repeatable, which the identifier test relies on
    // when it compares runs. The bytes go 0, 7, 14 and so on, and the cast keeps the low eight
    // bits if the product passes 255.
    for (std::size_t i = 0; i < o.seed.size(); ++i) o.seed[i] = static_cast<std::uint8_t>(i * 7);
    return o;
}

// The string must stand directly under the key: the value is not looked up further, so a reference
// there gives "<no string>".
std::string text_of(const Document& doc, std::uint32_t num, const char* key) {
    const auto d = doc.dict(*doc.get(num));
    if (!d) return "<no dict>";
    const Object* v = d->get(key);
    return v && v->as_string() ? v->as_string()->bytes : "<no string>";
}

// Gives the bytes as the document holds them after decryption, with any stream filter still
// applied; `decoded_of_type` is the one that undoes filters.
std::string data_of(const Document& doc, std::uint32_t num) {
    const Stream* s = doc.get(num)->as_stream();
    if (!s) return "<no stream>";
    const auto v = s->data.view();
    return std::string(v.begin(), v.end());
}

// qpdf renumbers objects and compresses streams: find the values by their role.
std::string info_title(const Document& doc) {
    // /Info is optional, so each step down to the title passes on an empty result instead of
    // dereferencing it.
    const Object* info = doc.trailer().get("Info");
    const auto d = info ? doc.dict(*info) : std::nullopt;
    const Object* t = d ? d->get("Title") : nullptr;
    return t && t->as_string() ? t->as_string()->bytes : "<no title>";
}

std::string decoded_of_type(const Document& doc, std::string_view type) {
    for (std::uint32_t n : doc.object_numbers()) {
        const auto obj = doc.get(n);
        const Stream* s = obj->as_stream();
        // Comparing with an optional lets a stream without /Type count as different, so it is
        // skipped like one of another type.
        if (!s || s->dict.name("Type") != std::optional<std::string_view>(type)) continue;
        auto data = s->decoded_strict();
        if (!data) return "<undecodable>";
        return std::string(data->begin(), data->end());
    }
    return "<none>";
}

// Fixtures made here by qpdf from one plain file. Passwords include a non-Latin user password
// (Cyrillic) where the handler allows it: qpdf stores it as UTF-8 bytes for R2–R4 in
// --password-mode=bytes, and SASLprep'd UTF-8 for R5/R6.
struct QpdfCase {
    // `args` goes to qpdf as it stands, while `user` and `owner` repeat the passwords inside it
    // for the tests to open the file with. The two must be changed together.
    const char* name;
    std::vector<std::string> args;
    std::string user;
    std::string owner;
    bool clear_metadata = false;
};

// Six letters of two UTF-8 bytes each, spelled as escapes so that the bytes do not depend on the
// encoding of the source.
const std::string kCyrillic = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";

// One row for each revision and cipher, then the special passwords. The RC4 rows carry
// --allow-weak-crypto, which qpdf wants before it writes that cipher, and each list closes its
// --encrypt options with "--".
std::vector<QpdfCase> qpdf_cases() {
    return {
        {"R2 RC4-40", {"--allow-weak-crypto", "--encrypt", "user", "owner", "40", "--print=n", "--"}, "user", "owner"},
        {"R3 RC4-128", {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--use-aes=n", "--modify=annotate", "--"}, "user", "owner"},
        {"R4 RC4-128", {"--allow-weak-crypto", "--encrypt", "user", "owner", "128", "--force-V4", "--use-aes=n", "--"}, "user", "owner"},
        {"R4 AES-128", {"--encrypt", "user", "owner", "128", "--use-aes=y", "--extract=n", "--"}, "user", "owner"},
        {"R4 AES-128 clear metadata", {"--encrypt", "user", "owner", "128", "--use-aes=y", "--cleartext-metadata", "--"}, "user", "owner", true},
        {"R5 AES-256", {"--encrypt", "user", "owner", "256", "--force-R5", "--print=low", "--"}, "user", "owner"},
        {"R6 AES-256", {"--encrypt", "user", "owner", "256", "--"}, "user", "owner"},
        {"R6 AES-256 clear metadata", {"--encrypt", "user", "owner", "256", "--cleartext-metadata", "--"}, "user", "owner", true},
        {"R3 non-Latin user", {"--allow-weak-crypto", "--password-mode=bytes", "--encrypt", kCyrillic, "owner", "128", "--use-aes=n", "--"}, kCyrillic, "owner"},
        {"R6 non-Latin user", {"--encrypt", kCyrillic, "owner", "256", "--"}, kCyrillic, "owner"},
        {"R6 empty user", {"--encrypt", "", "owner", "256", "--"}, "", "owner"},
        {"R3 empty user", {"--allow-weak-crypto", "--encrypt", "", "owner", "128", "--use-aes=n", "--"}, "", "owner"},
    };
}

TEST(QpdfFixtures, OpenWithEveryPasswordAndMatchQpdf) {
    QV_REQUIRE_QPDF();
    const std::string plain = test::plain_pdf();
    for (const QpdfCase& c : qpdf_cases()) {
        SCOPED_TRACE(c.name);
        const std::string enc = test::qpdf_encrypt(plain, c.args);
        ASSERT_FALSE(enc.empty());
        // qpdf reads from a path and `open_bytes` from memory, so the same bytes are also written
        // out. The directory has to outlive the inner loop, which passes the path to qpdf for each
        // password.
        quorvant_testkit::TempDir dir;
        const std::string path = dir.file("enc.pdf");
        quorvant_testkit::write_file(path, enc);

        // With `error` set, the open must fail in that way and `restricted` is not looked at;
        // without it, the open must succeed. Only the owner password gives an unrestricted
        // handler.
        struct Try {
            const char* name;
            std::optional<std::string> password;
            std::optional<CosError::Kind> error;
            bool restricted;
        };
        const bool empty_user = c.user.empty();
        // Opening with no password works only when the user password is empty, and then in the
        // restricted user role. The wrong password must fail in that case too: a password that was
        // given and does not fit may not fall back to the empty one.
        const std::vector<Try> tries = {
            {"user", c.user, std::nullopt, true},
            {"owner", c.owner, std::nullopt, false},
            {"none", std::nullopt,
             empty_user ? std::nullopt : std::optional(CosError::Kind::PasswordRequired), true},
            {"wrong", "wrong", CosError::Kind::WrongPassword, false},
        };
        for (const Try& t : tries) {
            SCOPED_TRACE(t.name);
            auto doc = open_bytes(enc, t.password);
            if (t.error) {
                ASSERT_FALSE(doc.has_value());
                EXPECT_EQ(doc.error().kind, *t.error);
                EXPECT_EQ(doc.error().message(), *t.error == CosError::Kind::WrongPassword
                                                     ? "the password is incorrect"
                                                     : "the document is protected by a password");
                continue;
            }
            ASSERT_TRUE(doc.has_value()) << doc.error().message();
            ASSERT_TRUE(doc->read_handler());
            EXPECT_EQ(doc->read_handler()->restricted(), t.restricted);
            // With no password, only the files with an empty user password get this far, so the
            // empty string is the right one to hand to qpdf.
            const std::string pw = t.password.value_or("");
            const auto shown = test::qpdf_show_encryption(path, pw);
            ASSERT_TRUE(shown.ok);
            const auto perms = doc->read_handler()->permissions();
            // qpdf prints /P as a signed number and the handler keeps the raw bits, hence the cast
            // before comparing.
            EXPECT_EQ(perms.bits, static_cast<std::uint32_t>(shown.p));
            EXPECT_EQ(perms.owner, shown.owner);

            // An empty list of differences would also come from comparing nothing, so the count
            // must show that at least eight values were checked.
            std::size_t compared = 0;
            const auto diffs = test::differences_from_qpdf(*doc, path, pw, &compared);
            EXPECT_TRUE(diffs.empty()) << fmt::format("{}", fmt::join(diffs, "\n"));
            EXPECT_GE(compared, 8u);
            EXPECT_EQ(info_title(*doc), "A title");
            EXPECT_EQ(decoded_of_type(*doc, "EmbeddedFile"), "attached bytes");
        }
        // Metadata stays readable without decryption when the file says so.
        auto doc = open_bytes(enc, c.user);
        ASSERT_TRUE(doc.has_value());
        EXPECT_EQ(doc->read_handler()->dict().encrypt_metadata, !c.clear_metadata);
    }
}

Document open_plain() {
    auto doc = open_bytes(test::plain_pdf());
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Parses one dictionary literal for `read_encrypt_dict`. ASSERT macros need a function returning
// void, so a parse failure is recorded with EXPECT and an empty dictionary is returned.
Dict parse_dict(std::string_view text) {
    parser::Lexer lx(text, 0);
    auto o = lx.object();
    EXPECT_TRUE(o && o->as_dict()) << text;
    return o && o->as_dict() ? *o->as_dict() : Dict();
}

TEST(ReadEncryptDict, Fields) {
    // Indirect values are resolved through this document: 4 0 R is a stream, 5 0 R the info
    // dictionary.
    const Document doc = open_plain();
    struct Row {
        const char* dict;
        std::int64_t v, length;
        std::int32_t p;
    };
    // /P 4294967292 is 2^32 - 4 and wraps to -4; 3.0 counts as the integer 3, while 2.5 is no
    // integer and leaves the default -1. For V4 the length comes from the crypt filter, as bytes
    // if small (16 gives 128, 5 gives 40) or as bits (128), and a zero or absent one gives 128
    // even beside a top-level /Length 40. V5 gives 256 whatever /Length says, and lower versions
    // default to 40.
    const Row rows[] = {
        {"<< /V 2 /Length 128 /P 4294967292 >>", 2, 128, -4},
        {"<< /V 2 /P 3.0 >>", 2, 40, 3},
        {"<< /V 2 /P 2.5 >>", 2, 40, -1},
        {"<< /V 1 /P -3904 /Length 56.0 >>", 1, 56, -3904},
        {"<< /V 4 /CF << /StdCF << /Length 16 >> >> >>", 4, 128, -1},
        {"<< /V 4 /CF << /StdCF << /Length 128 >> >> >>", 4, 128, -1},
        {"<< /V 4 /CF << /StdCF << >> >> /Length 40 >>", 4, 128, -1},
        {"<< /V 4 /CF << /StdCF << /Length 5 >> >> >>", 4, 40, -1},
        {"<< /V 4 /CF << /StdCF << /Length 0 >> >> >>", 4, 128, -1},
        {"<< /V 5 /Length 128 >>", 5, 256, -1},
        {"<< /V 4.0 >>", 4, 128, -1},
        {"<< >>", 0, 40, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.dict);
        const auto e = read_encrypt_dict(doc, parse_dict(row.dict));
        EXPECT_EQ(e.v, row.v);
        EXPECT_EQ(e.length, row.length);
        EXPECT_EQ(e.p, row.p);
    }

    // Each crypt filter name differs, so that /StmF, /StrF and /EFF cannot be mixed up unnoticed.
    // Of the five /CF entries, the one that is not a dictionary is dropped, while the unknown /CFM
    // is kept with method None.
    const auto e = read_encrypt_dict(doc, parse_dict(
        "<< /Filter /Standard /R 4 /O (owner) /U 5 0 R /EncryptMetadata false /StmF /StdCF "
        "/StrF /Other /EFF /EF /CF << /StdCF << /CFM /AESV2 >> /Other << /CFM /V2 >> "
        "/EF << /CFM /AESV3 >> /Bad << /CFM /Unknown >> /NotADict 3 >> >>"));
    EXPECT_EQ(std::string(e.filter.begin(), e.filter.end()), "Standard");
    EXPECT_EQ(e.r, 4);
    EXPECT_EQ(std::string(e.o.begin(), e.o.end()), "owner");
    EXPECT_TRUE(e.u.empty());  // a reference to a dictionary is no string
    EXPECT_FALSE(e.encrypt_metadata);
    EXPECT_EQ(std::string(e.stm_f.begin(), e.stm_f.end()), "StdCF");
    EXPECT_EQ(std::string(e.str_f.begin(), e.str_f.end()), "Other");
    EXPECT_EQ(std::string(e.eff.begin(), e.eff.end()), "EF");
    // Stops the test here if the count is off, because the next lines index into the list. They
    // also fix its order, which is that of the dictionary.
    ASSERT_EQ(e.cf.size(), 4u);
    EXPECT_EQ(e.cf[0].second, quorvant_crypt::Method::AesV2);
    EXPECT_EQ(e.cf[1].second, quorvant_crypt::Method::V2);
    EXPECT_EQ(e.cf[2].second, quorvant_crypt::Method::AesV3);
    EXPECT_EQ(e.cf[3].second, quorvant_crypt::Method::None);

    // Values of the wrong type count as absent: /StmF is a string where a name belongs and reads
    // as Identity, and the number 0 is not the boolean false, so metadata stay encrypted.
    const auto defaults = read_encrypt_dict(doc, parse_dict("<< /StmF (x) /EncryptMetadata 0 >>"));
    EXPECT_EQ(std::string(defaults.stm_f.begin(), defaults.stm_f.end()), "Identity");
    EXPECT_TRUE(defaults.encrypt_metadata);
    EXPECT_TRUE(defaults.filter.empty());
}

// An encrypted file written by hand around a handler made here: lets a test choose where the
// /Encrypt dictionary lives and what it holds.
std::string hand_encrypted(const quorvant_crypt::SecurityHandler& h, bool direct_encrypt) {
    // RC4 in PDF mixes the object number and generation into the key, so `num` must be the number
    // of the object that will hold the string: 3 for the title below. The result is hex so that no
    // byte can clash with string syntax.
    const auto enc = [&](std::uint32_t num, std::string_view plain) {
        const auto bytes = quorvant_crypt::SecurityHandler::apply(
            h.key(), quorvant_crypt::Method::V2, num, 0,
            std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), true);
        std::string hex;
        for (auto b : bytes) hex += fmt::format("{:02x}", b);
        return hex;
    };
    const auto& d = h.dict();
    const auto hexs = [](const std::vector<std::uint8_t>& v) {
        std::string s;
        for (auto b : v) s += fmt::format("{:02x}", b);
        return s;
    };
    // Writes no /CF, /StmF or /StrF, so the handler passed in must be one that does without crypt
    // filters, as `rc4_handler` makes it.
    const std::string encrypt = fmt::format("<< /Filter /Standard /V {} /R {} /Length {} /O <{}> /U <{}> /P {} >>",
                                            d.v, d.r, d.length, hexs(d.o), hexs(d.u), d.p);
    std::string t = "%PDF-1.7\n"
                    "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                    "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                    "3 0 obj << /Title <" + enc(3, "secret title") + "> >> endobj\n";
    // The dictionary's own strings go in unencrypted, even as an indirect object, because they are
    // needed before there is a key.
    if (!direct_encrypt) t += "4 0 obj " + encrypt + " endobj\n";
    // The first /ID string enters the key derivation, so it must equal the sixteen bytes in
    // `rc4_handler`; with another one, no password would fit. The names in double braces are
    // filled in by `build_pdf`.
    t += "{{xref}}trailer << /Size {{size}} /Root 1 0 R /Info 3 0 R /ID [<0123456789abcdef0123456789abcdef> <0123456789abcdef0123456789abcdef>] /Encrypt " +
         (direct_encrypt ? encrypt : std::string("4 0 R")) + " >>\nstartxref\n{{startxref}}\n%%EOF\n";
    return quorvant_testkit::build_pdf(t);
}

// Makes the handler without a document, from the same identifier that `hand_encrypted` writes into
// the trailer.
quorvant_crypt::SecurityHandler rc4_handler(std::string user, std::string owner) {
    const std::vector<std::uint8_t> id{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                       0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    auto h = quorvant_crypt::create(options(EncryptionMethod::Rc4_128, user, owner), id);
    EXPECT_TRUE(h.has_value());
    return *h;
}

TEST(Authenticate, DirectAndIndirectEncryptDictionaries) {
    // The empty user password lets the file open below with no password given.
    const auto h = rc4_handler("", "owner");
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct);
        auto doc = open_bytes(hand_encrypted(h, direct));
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        ASSERT_TRUE(doc->read_handler());
        // A dictionary written straight into the trailer has no object number; the indirect one is
        // object 4.
        EXPECT_EQ(doc->read_encrypt_num(), direct ? std::nullopt : std::optional<std::uint32_t>(4));
        EXPECT_EQ(text_of(*doc, 3, "Title"), "secret title");
        if (!direct) {  // the /Encrypt dictionary itself is read as it is
            EXPECT_EQ(doc->get(4)->as_dict()->get("O")->as_string()->bytes,
                      std::string(h.dict().o.begin(), h.dict().o.end()));
        }
    }
}

TEST(Authenticate, MissingEncryptDictionaryReadsAsUnencrypted) {
    // A reference to a missing object, a name, a number, and a reference to a string: none leads
    // to a dictionary. Each file must still open, with /Encrypt gone from the trailer, a repair
    // note, and its strings left as they are.
    for (const char* value : {"9 0 R", "/Standard", "42", "3 0 R"}) {
        // `fmt::format` halves doubled braces, so four are needed here to leave the two that
        // `build_pdf` looks for.
        SCOPED_TRACE(value);
        // 3 0 R is the info dictionary's string... no: a reference to a non-dictionary.
        const std::string pdf = quorvant_testkit::build_pdf(fmt::format(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n3 0 obj (plain) endobj\n"
            "{{{{xref}}}}trailer << /Size {{{{size}}}} /Root 1 0 R /Encrypt {} >>\nstartxref\n"
            "{{{{startxref}}}}\n%%EOF\n", value));
        auto doc = open_bytes(pdf);
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        EXPECT_FALSE(doc->read_handler());
        EXPECT_EQ(doc->trailer().get("Encrypt"), nullptr);
        const auto& notes = doc->repair_notes();
        EXPECT_NE(std::find(notes.begin(), notes.end(),
                            "the trailer names an /Encrypt dictionary that does not exist; "
                            "reading the file as unencrypted"),
                  notes.end());
        EXPECT_EQ(doc->get(3)->as_string()->bytes, "plain");
    }
}

TEST(Authenticate, UnsupportedHandlers) {
    struct Row {
        const char* encrypt;
        const char* message;
    };
    // An unknown handler name, an unknown revision, and an R6 dictionary whose /O and /U hold one
    // byte instead of 48.
    const Row rows[] = {
        {"<< /Filter /Adobe.PubSec /V 4 /R 4 >>", "unsupported security: unsupported security handler: /Filter /Adobe.PubSec"},
        {"<< /Filter /Standard /V 2 /R 7 >>", "unsupported security: unsupported security handler: revision 7"},
        {"<< /Filter /Standard /V 5 /R 6 /O <00> /U <00> >>", "unsupported security: malformed encryption dictionary: /O and /U must be 48 bytes for R5/R6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.encrypt);
        const std::string pdf = quorvant_testkit::build_pdf(fmt::format(
            "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
            "{{{{xref}}}}trailer << /Size {{{{size}}}} /Root 1 0 R /Encrypt {} >>\nstartxref\n"
            "{{{{startxref}}}}\n%%EOF\n", row.encrypt));
        // A password is given, yet the error must be Unsupported and not WrongPassword: the user
        // should not be sent to look for another password when none could help.
        auto doc = open_bytes(pdf, "x");
        ASSERT_FALSE(doc.has_value());
        EXPECT_EQ(doc.error().kind, CosError::Kind::Unsupported);
        EXPECT_EQ(doc.error().message(), row.message);
    }
}

TEST(Unlock, OwnerPasswordLiftsTheRestriction) {
    const auto h = rc4_handler("user", "owner");
    const std::string pdf = hand_encrypted(h, false);
    auto doc = open_bytes(pdf, "user");
    ASSERT_TRUE(doc.has_value());
    ASSERT_TRUE(doc->read_handler()->restricted());
    // Keeping the pointer shows whether `unlock` replaced the handler. The user password opened
    // this file but is refused here, since `unlock` accepts only the owner's, and a refusal must
    // leave the current handler in place.
    const auto* before = doc->read_handler().get();
    auto wrong = doc->unlock("user");
    ASSERT_FALSE(wrong.has_value());
    EXPECT_EQ(wrong.error().kind, CosError::Kind::WrongPassword);
    EXPECT_EQ(doc->read_handler().get(), before);
    EXPECT_TRUE(doc->unlock("owner").has_value());
    EXPECT_FALSE(doc->read_handler()->restricted());
    EXPECT_EQ(text_of(*doc, 3, "Title"), "secret title");
    // Already owner, or unencrypted: nothing to do.
    const auto* after = doc->read_handler().get();
    // With owner rights already held the password is not checked, so even a wrong one succeeds and
    // the handler stays the same object.
    EXPECT_TRUE(doc->unlock("anything").has_value());
    EXPECT_EQ(doc->read_handler().get(), after);
    Document plain = open_plain();
    EXPECT_TRUE(plain.unlock("x").has_value());
}

TEST(OpenWithSameCredentials, SameHandlerOnlyForTheSameEncryption) {
    const auto h = rc4_handler("user", "owner");
    const std::string pdf = hand_encrypted(h, false);
    auto doc = open_bytes(pdf, "user");
    ASSERT_TRUE(doc.has_value());
    const auto buf = [](const std::string& s) {
        return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
    };
    // Equal pointers show that the handler is shared and not derived again, which is how the
    // document reopens without asking for the password.
    auto again = doc->open_with_same_credentials(buf(pdf));
    ASSERT_TRUE(again.has_value()) << again.error().message();
    EXPECT_EQ(again->read_handler().get(), doc->read_handler().get());
    EXPECT_EQ(text_of(*again, 3, "Title"), "secret title");

    // Changes only the first of the two identifiers. The replacement is also 34 characters, 32
    // digits and two brackets, so the offsets in the cross-reference table still hold.
    std::string other_id = pdf;
    const auto at = other_id.find("<0123456789abcdef0123456789abcdef>");
    other_id.replace(at, 34, "<ffffffffffffffffffffffffffffffff>");
    auto refused = doc->open_with_same_credentials(buf(other_id));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, CosError::Kind::PasswordRequired);

    // The user password is the same, but another owner password gives another /O. The credentials
    // must not carry over, even though "user" would open this file.
    const auto other = rc4_handler("user", "other owner");
    auto refused2 = doc->open_with_same_credentials(buf(hand_encrypted(other, false)));
    ASSERT_FALSE(refused2.has_value());
    EXPECT_EQ(refused2.error().kind, CosError::Kind::PasswordRequired);

    // An unencrypted file needs no credentials and opens without a handler.
    auto plain = doc->open_with_same_credentials(buf(test::plain_pdf()));
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(plain->read_handler());
}

TEST(SetEncryption, Identifier) {
    struct Row {
        const char* id;  // trailer /ID text, or null for none
        bool kept;
    };
    // An /ID is kept only as an array of exactly two strings, in hex or literal form. Otherwise a
    // new one is made, with the same 16-byte hex string twice.
    const Row rows[] = {{"[<aa> <bb>]", true}, {"[(x) (y)]", true}, {nullptr, false}, {"[<aa>]", false},
                        {"[<aa> <bb> <cc>]", false}};
    std::string made;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id ? row.id : "none");
        Document doc = open_plain();
        if (row.id) {
            parser::Lexer lx(std::string_view(row.id), 0);
            doc.trailer_mut().set("ID", *lx.object());
        } else {
            doc.trailer_mut().remove("ID");
        }
        // Copied before `set_encryption` runs, since that call may replace the value in the
        // trailer.
        const Object before = doc.trailer().get("ID") ? *doc.trailer().get("ID") : Object();
        ASSERT_TRUE(doc.set_encryption(options(EncryptionMethod::Aes128, "u", "o")).has_value());
        const Array& id = *doc.trailer().get("ID")->as_array();
        if (row.kept) {
            EXPECT_EQ(*doc.trailer().get("ID"), before);
            continue;
        }
        ASSERT_EQ(id.size(), 2u);
        EXPECT_EQ(id[0], id[1]);
        EXPECT_EQ(id[0].as_string()->bytes.size(), 16u);
        EXPECT_TRUE(id[0].as_string()->hex);
        if (made.empty()) made = id[0].as_string()->bytes;
        EXPECT_EQ(id[0].as_string()->bytes, made);  // same seed, same identifier
    }
    Document doc = open_plain();
    doc.trailer_mut().remove("ID");
    auto o = options(EncryptionMethod::Aes128, "u", "o");
    // One flipped seed bit must give another identifier, which shows that it comes from the seed
    // and is not a constant.
    o.seed[0] ^= 1;
    ASSERT_TRUE(doc.set_encryption(o).has_value());
    EXPECT_NE(doc.trailer().get("ID")->as_array()->at(0).as_string()->bytes, made);
}

TEST(SetEncryption, DictionaryAndWritingSide) {
    struct Row {
        EncryptionMethod method;
        bool encrypt_metadata;
        const char* keys;
    };
    // The crypt filter keys appear only for AES, and OE, UE and Perms only for AES-256.
    // /EncryptMetadata is written only where it is false and the method can honour it, so the
    // RC4-40 row asks for clear metadata and still gets no key.
    const Row rows[] = {
        {EncryptionMethod::Rc4_40, false, "Filter V R Length O U P"},
        {EncryptionMethod::Rc4_128, true, "Filter V R Length O U P"},
        {EncryptionMethod::Aes128, true, "Filter V R Length O U P CF StmF StrF"},
        {EncryptionMethod::Aes128, false, "Filter V R Length O U P CF StmF StrF EncryptMetadata"},
        {EncryptionMethod::Aes256, false, "Filter V R Length O U P CF StmF StrF EncryptMetadata OE UE Perms"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.keys);
        Document doc = open_plain();
        // `set_encryption` sets up the writing side only. What was already loaded still depends on
        // the reading handler, so that must stay the same.
        const auto* read_before = doc.read_handler().get();
        ASSERT_TRUE(doc.set_encryption(options(row.method, "u", "o", row.encrypt_metadata)).has_value());
        ASSERT_TRUE(doc.write_handler());
        ASSERT_TRUE(doc.write_encrypt_num());
        EXPECT_TRUE(doc.security_changed());
        EXPECT_EQ(doc.read_handler().get(), read_before);
        const auto ref = doc.trailer().reference("Encrypt");
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->num, *doc.write_encrypt_num());
        EXPECT_EQ(ref->generation, 0);
        const Dict& d = *doc.get(ref->num)->as_dict();
        std::string keys;
        // Joining the keys into one text checks their order as well as their presence.
        for (const auto& [k, v] : d) keys += (keys.empty() ? "" : " ") + k;
        EXPECT_EQ(keys, row.keys);
        EXPECT_TRUE(d.get("O")->as_string()->hex);
        // The dictionary reads back into the handler's record.
        auto expected = doc.write_handler()->dict();
        if (expected.v < 4) {  // absent /StmF and /StrF read as Identity
            expected.stm_f = expected.str_f = {'I', 'd', 'e', 'n', 't', 'i', 't', 'y'};
        }
        EXPECT_EQ(read_encrypt_dict(doc, d), expected);

        // A second change frees the first dictionary.
        const std::uint32_t first = ref->num;
        // The new dictionary must get a new object number. The old object then reads as null, and
        // its generation goes from 0 to 1, as for any freed object.
        ASSERT_TRUE(doc.set_encryption(options(row.method, "u2", "o2")).has_value());
        EXPECT_NE(*doc.write_encrypt_num(), first);
        EXPECT_TRUE(doc.get(first)->is_null());
        EXPECT_EQ(doc.generation(first), 1);
        // The /ID stays, since it identifies the file with or without encryption. The change flag
        // also stays set, although the document is now as unencrypted as it was at the start.
        doc.remove_encryption();
        EXPECT_FALSE(doc.write_handler());
        EXPECT_FALSE(doc.write_encrypt_num());
        EXPECT_EQ(doc.trailer().get("Encrypt"), nullptr);
        EXPECT_NE(doc.trailer().get("ID"), nullptr);
        EXPECT_TRUE(doc.security_changed());
    }
}

TEST(SetEncryption, SavedFileOpensHereAndInQpdf) {
    QV_REQUIRE_QPDF();
    // Each of the eight rounds, four methods with metadata on and off, starts from its own clone,
    // so no encryption settings carry over to the next.
    const Document original = open_plain();
    for (auto method : {EncryptionMethod::Rc4_40, EncryptionMethod::Rc4_128,
                        EncryptionMethod::Aes128, EncryptionMethod::Aes256}) {
        for (bool metadata : {true, false}) {
            SCOPED_TRACE(fmt::format("method {} metadata {}", static_cast<int>(method), metadata));
            Document doc = original.clone();
            // Asking for permissions 0 grants nothing, but the reserved bits of /P must be ones.
            // The stored value is therefore 0xfffff0c0, or -3904, which is what the checks below
            // expect from both readers.
            ASSERT_TRUE(doc.set_encryption(options(method, "user", "owner", metadata, 0)).has_value());
            const std::string saved = test::save_full(doc);
            quorvant_testkit::TempDir dir;
            quorvant_testkit::write_file(dir.file("saved.pdf"), saved);

            auto none = open_bytes(saved);
            ASSERT_FALSE(none.has_value());
            EXPECT_EQ(none.error().message(), "the document is protected by a password");
            for (const char* pw : {"user", "owner"}) {
                SCOPED_TRACE(pw);
                auto re = open_bytes(saved, pw);
                ASSERT_TRUE(re.has_value()) << re.error().message();
                EXPECT_EQ(re->read_handler()->restricted(), std::string(pw) == "user");
                EXPECT_FALSE(re->security_changed());
                EXPECT_EQ(re->read_handler()->permissions().bits,
                          static_cast<std::uint32_t>(-3904));
                // Objects can be looked up by number here because this save keeps the numbers of
                // the plain file, unlike qpdf's output, where `info_title` and `decoded_of_type`
                // search by role.
                EXPECT_EQ(text_of(*re, 5, "Title"), "A title");
                EXPECT_EQ(data_of(*re, 4), data_of(original, 4));
                EXPECT_EQ(data_of(*re, 8), "attached bytes");
                // qpdf reads what we wrote, with the same permissions and role.
                const auto shown = test::qpdf_show_encryption(dir.file("saved.pdf"), pw);
                ASSERT_TRUE(shown.ok);
                EXPECT_EQ(shown.p, -3904);
                EXPECT_EQ(shown.owner, std::string(pw) == "owner");
                const auto diffs = test::differences_from_qpdf(*re, dir.file("saved.pdf"), pw);
                EXPECT_TRUE(diffs.empty()) << fmt::format("{}", fmt::join(diffs, "\n"));
            }
            // Clear metadata is written unencrypted (RC4 always encrypts it).
            const bool clear = !metadata && (method == EncryptionMethod::Aes128 ||
                                             method == EncryptionMethod::Aes256);
            // Searches the raw saved bytes: the opening tag of the XMP packet is visible only if
            // its stream was left unencrypted.
            EXPECT_EQ(saved.find("<x:xmpmeta") != std::string::npos, clear);
        }
    }
}

TEST(RemoveEncryption, SavedFileIsPlain) {
    QV_REQUIRE_QPDF();
    const std::string enc = test::qpdf_encrypt(test::plain_pdf(), {"--encrypt", "user", "owner", "256", "--"});
    auto doc = open_bytes(enc, "owner");
    ASSERT_TRUE(doc.has_value());
    doc->remove_encryption();
    // `read_encrypt_num` still names the dictionary the file was opened with, even after the
    // removal, so it can be used to check that the object is gone.
    EXPECT_TRUE(doc->get(*doc->read_encrypt_num())->is_null());  // the old dictionary is freed
    EXPECT_EQ(info_title(*doc), "A title");
    const std::string saved = test::save_full(*doc);
    EXPECT_EQ(saved.find("/Encrypt"), std::string::npos);
    auto re = open_bytes(saved);
    ASSERT_TRUE(re.has_value());
    EXPECT_FALSE(re->read_handler());
    EXPECT_EQ(info_title(*re), "A title");
    EXPECT_EQ(decoded_of_type(*re, "EmbeddedFile"), "attached bytes");
    for (std::uint32_t n : re->object_numbers()) {
        SCOPED_TRACE(n);
        // Works on copies, so that dropping /Length for the comparison leaves both documents as
        // they are.
        Object a = *re->get(n), b = *doc->get(n);
        for (Object* o : {&a, &b})  // the decrypted data are shorter than the stored /Length
            if (Stream* s = o->as_stream_mut()) s->dict.remove("Length");
        EXPECT_EQ(a, b);
    }
}

// An encrypted file with object streams whose cross-reference data are unusable: the rebuild
// must authenticate before it reads the object streams, or it loses every compressed object
// (the comparison with qpdf requires each of them to load).
TEST(Rebuild, EncryptedObjectStreamsSurviveABrokenXref) {
    QV_REQUIRE_QPDF();
    for (const char* bits : {"128", "256"}) {
        SCOPED_TRACE(bits);
        // Generated object streams put many objects inside encrypted streams. The AES switch is
        // needed only for 128 bits, as 256 is AES in any case, and it must come before the closing
        // "--".
        std::vector<std::string> args{"--object-streams=generate", "--encrypt", "user", "owner", bits};
        if (std::string_view(bits) == "128") args.push_back("--use-aes=y");
        args.push_back("--");
        std::string enc = test::qpdf_encrypt(test::plain_pdf(), args);
        ASSERT_FALSE(enc.empty());
        // qpdf cannot recover the damaged copy; it reads the intact one with the same numbers.
        quorvant_testkit::TempDir dir;
        quorvant_testkit::write_file(dir.file("intact.pdf"), enc);
        // Searches from the end because the last startxref is the one a reader follows. The new
        // offset lies far past the end of the file, so no table can be found there.
        const auto sx = enc.rfind("startxref");
        ASSERT_NE(sx, std::string::npos);
        enc.replace(sx, enc.size() - sx, "startxref\n999999999\n%%EOF\n");
        auto doc = open_bytes(enc, "user");
        ASSERT_TRUE(doc.has_value()) << doc.error().message();
        // A repair note shows that the damage was noticed and the file was not simply read through
        // an intact table.
        EXPECT_FALSE(doc->repair_notes().empty());
        const auto root = doc->root();
        ASSERT_TRUE(root);
        const auto catalog = doc->dict(*doc->get(root->num));
        ASSERT_TRUE(catalog);
        EXPECT_EQ(catalog->name("Type"), std::optional<std::string_view>("Catalog"));
        std::size_t compared = 0;
        const auto diffs = test::differences_from_qpdf(*doc, dir.file("intact.pdf"), "user", &compared);
        EXPECT_GE(compared, 8u);
        EXPECT_TRUE(diffs.empty()) << fmt::format("{}", fmt::join(diffs, "\n"));
    }
}

}  // namespace

}  // namespace document_test

}  // namespace quorvant_cos::security

#undef QV_REQUIRE_QPDF
