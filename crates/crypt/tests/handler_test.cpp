// Vectors marked "python" were computed once with hashlib and the cryptography package, from an
// independent implementation of ISO 32000-1 Algorithms 2–5 and ISO 32000-2 Algorithm 2.B.
#include <gtest/gtest.h>

#include <string>

#include "crypt_test_util.hpp"
#include "quorvant_crypt/aes_cbc.hpp"
#include "quorvant_crypt/handler.hpp"

namespace quorvant_crypt {

namespace handler_test {

namespace {

using test::hex;
using test::unhex;

// Passwords go in as plain text, leaving their preparation to the code under test. The default
// permissions, -4, are 0xFFFFFFFC: every bit set except the lowest two.
EncryptionOptions options(EncryptionMethod method, std::string_view user, std::string_view owner,
                          std::int32_t permissions = -4, bool encrypt_metadata = true) {
    EncryptionOptions o;
    o.user_password = SecretBytes::from_text(user);
    o.owner_password = SecretBytes::from_text(owner);
    o.method = method;
    o.permissions = permissions;
    o.encrypt_metadata = encrypt_metadata;
    return o;
}

// The keys and /U values in FileKeyR4 were computed with this ID, so changing it invalidates those
// rows.
const Bytes kId = unhex("00112233445566778899aabbccddeeff");

// Feeds hash_r6 bytes directly, without SASLprep, so a mismatch points at the hash and not at
// password preparation. The rows vary the password length, include and omit the 48 bytes of user
// data, and end with one revision 5 case.
TEST(HashR6, KnownAnswers) {
    // python
    struct Row {
        // The revision selects the algorithm; the other fields are hex, where an empty string
        // stands for no bytes.
        int r;
        const char* password;
        const char* salt;
        const char* udata;
        const char* hash;
    };
    const Row rows[] = {
        {6, "", "0001020304050607", "",
         "1403c04eb647d2e60452dfc4eb0a5e0cf322e8a83a759eabbd17d498a93ba041"},
        {6, "75736572", "73616c7473616c74", "",
         "1beccb72cb28d43491db899cba6e2be838828ec0e51e0ae3f912aff2d75ad148"},
        {6, "d09fd0b0d180d0bed0bbd18c", "0000000000000000",
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f",
         "7533f9532e7c83338072d1967d3cefc6be05c8195503ad73ddeb3dea743c9716"},
        {6, "78787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878787878",
         "0102030405060708",
         "6465666768696a6b6c6d6e6f707172737475767778797a7b7c7d7e7f808182838485868788898a8b8c8d8e8f90919293",
         "47413eda2ad36a07b1edb2ac70a5883fce2714ca70b9b0c16d96a533fd25e3e3"},
        {5, "6f776e6572", "3132333435363738",
         "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f",
         "d6fedc8cc7d5ccbcd21755e56a69f6256e52edd3c124f90aa432e4fd33e97dd7"},
    };
    for (const Row& row : rows) {
        // The rows have no names, so the expected hash identifies the failing one.
        SCOPED_TRACE(row.hash);
        EXPECT_EQ(hex(hash_r6(row.r, unhex(row.password), unhex(row.salt), unhex(row.udata)).bytes()),
                  row.hash);
    }
}

// Checks three steps on the same row: password to file key, file key to /U, and /U back to the
// file key through user_key_r4. The password bytes are handed over as they are, without padding by
// the test.
TEST(FileKeyR4, KnownAnswersAndKeyLengths) {
    // python; /O is bytes 32..63, /ID the 16 bytes of kId.
    struct Row {
        int r;
        // In bits, as in the dictionary, while the expected key below shows the bytes actually
        // used.
        int length;
        std::int32_t p;
        bool encrypt_metadata;
        const char* password;
        const char* key;
        const char* u;
    };
    // The revision 3 rows probe the key length: 60 bits give 7 bytes, 200 are held to 16 bytes and
    // 0 still gives 5. The last two rows differ only in encrypt_metadata and have different keys,
    // so in revision 4 that flag is part of the derivation.
    const Row rows[] = {
        // R2 keys are 5 bytes whatever /Length says.
        {2, 128, -4, true, "75736572", "86b2e11790",
         "7e309c7547c2346fb742f87e5f7221ee7ab94b70b559297063a9692a1e0ce356"},
        {3, 128, -3904, true, "", "137b3c6c2aef1f1a4f1f6d7e43f0accd",
         "22ceb0774d97e488199285f59219bd6200000000000000000000000000000000"},
        {3, 60, -4, true, "616263", "f50c9bb657555a",
         "e3a06e4d652cde8c8714424626660e8f00000000000000000000000000000000"},
        {3, 200, -4, true, "616263", "b63e0988988633055d062079f4e51f24",
         "0733e4e60cb7569fefb19412e78d22ac00000000000000000000000000000000"},
        {3, 0, -1, true, "616263", "df66ae758e",
         "9dfeb602a09e30612c11e08230d3b5a700000000000000000000000000000000"},
        {4, 128, -4, false, "7077", "a0e75eb8550ba5d0c561c41cf55b1445",
         "963af178d7e5dad9bbe3d2a4107bc81f00000000000000000000000000000000"},
        {4, 128, -4, true, "7077", "ecb187feb04ad98fa0e7c393069b0c63",
         "1014e3deedfb99c183cd74c01b7e642e00000000000000000000000000000000"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EncryptDict d;
        d.r = row.r;
        d.length = row.length;
        d.p = row.p;
        d.encrypt_metadata = row.encrypt_metadata;
        for (int i = 32; i < 64; ++i) d.o.push_back(static_cast<std::uint8_t>(i));
        const SecretBytes key = file_key_r4(d, kId, unhex(row.password));
        EXPECT_EQ(hex(key.bytes()), row.key);
        // From revision 3 on, the expected /U carries 16 computed bytes followed by 16 zeros; the
        // revision 2 value fills all 32.
        EXPECT_EQ(hex(u_value_r4(row.r, kId, key.bytes())), row.u);
        // The user check finds the same key from /U.
        d.u = unhex(row.u);
        const auto found = user_key_r4(d, kId, unhex(row.password));
        // Must be an ASSERT, since the next line dereferences the result.
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(hex(found->bytes()), row.key);
        // The same dictionary has to refuse another password, otherwise a check that accepts
        // everything would pass this test.
        EXPECT_FALSE(user_key_r4(d, kId, test::b("wrong")).has_value());
    }
}

// Takes /O from a dictionary made by create, then derives the wrapping key separately. The order
// matters when a row fails: a wrong /O with a right key points at the wrapping, not at the key.
TEST(OwnerKey, KnownAnswersThroughCreate) {
    // python: owner_rc4_key and the /O value that wraps the user password.
    struct Row {
        EncryptionMethod method;
        const char* owner;
        const char* user;
        const char* key;
        const char* o;
    };
    const Row rows[] = {
        {EncryptionMethod::Rc4_40, "owner", "user", "c6d30ab020",
         "94e8094419662a774442fb072e3d9f19e9d130ec09a4d0061e78fe920f7ab62f"},
        {EncryptionMethod::Rc4_128, "owner", "", "b4a89327b4f6f8f00a0b6e21e633778e",
         "566fa873ee33c797cd3b904fdadf814afa34df9a38f6ed41b984e2c6da2aa6f5"},
        // Only the first 32 bytes of the owner password count.
        {EncryptionMethod::Aes128, "oooooooooooooooooooooooooooooooooooooooo", "u",
         "611bd9fa9387dbe47234c67d1f19988f",
         "ed6a0c890352e419fa1f31e5ebd397eff09232e76a842f1e643cf063f2bafd1c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.o);
        auto h = create(options(row.method, row.user, row.owner), kId);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(hex(h->dict().o), row.o);
        // Revision and length are read from the created dictionary, so the key is derived with the
        // values create chose: revision 2 and 40 bits give the 5-byte key of the first row.
        EXPECT_EQ(hex(owner_rc4_key(h->dict().r, h->dict().length, test::b(row.owner)).bytes()),
                  row.key);
    }
}

// The rows sit on both sides of each range edge in pdfdoc_byte, such as 0x17 and 0x18 or 0xA0 and
// 0xA1, and add samples from the table and scalars that have no byte.
TEST(Passwords, PdfDocBytes) {
    struct Row {
        char32_t c;
        int byte;  // -1: none
    };
    const Row rows[] = {{0x00, 0x00}, {0x17, 0x17}, {0x18, -1},   {0x1F, -1},   {0x20, 0x20},
                        {0x7F, 0x7F}, {0x80, -1},   {0xA0, -1},   {0xA1, 0xA1}, {0xAD, 0xAD},
                        {0xFF, 0xFF}, {0x2D8, 0x18}, {0x2DC, 0x1F}, {0x2022, 0x80},
                        {0x20AC, 0xA0}, {0x17E, 0x9E}, {0xFB02, 0x94}, {0x100, -1},
                        {0x43F, -1},  {0x1F600, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<unsigned>(row.c));
        const auto got = pdfdoc_byte(row.c);
        // A negative byte marks a scalar that must be refused; a real result lies in 0 to 255, so
        // the two cannot be confused.
        if (row.byte < 0) {
            EXPECT_FALSE(got.has_value());
        } else {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, row.byte);
        }
    }
}

// Compares the prepared bytes before any padding, which is why the legacy rows expect short
// strings and not 32 bytes.
TEST(Passwords, Preparation) {
    struct Row {
        const char* name;
        std::string text;
        bool sasl;
        std::string expected;
    };
    // Both are longer than their limit, 32 bytes for the legacy form and 127 for SASLprep, so the
    // cut itself is visible.
    const std::string long40(40, 'a');
    const std::string long200(200, 'b');
    // Literals such as "a\xFF" "b" are split because a hex escape runs on through every hex digit,
    // and b is one. In the euro row, E2 82 AC becomes the byte A0, D0 96 has no byte and is
    // dropped, and x stays.
    const Row rows[] = {
        {"legacy ascii", "secret", false, "secret"},
        {"legacy euro and cyrillic skipped", "\xE2\x82\xAC\xD0\x96x", false, "\xA0x"},
        {"legacy invalid utf-8 skipped", "a\xFF" "b", false, "ab"},
        {"legacy cut at 32", long40, false, std::string(32, 'a')},
        {"sasl ascii", "secret", true, "secret"},
        {"sasl soft hyphen maps to nothing", "\xC2\xAD", true, ""},
        {"sasl soft hyphen inside", "I\xC2\xADX", true, "IX"},
        {"sasl nbsp maps to space", "a\xC2\xA0" "b", true, "a b"},
        {"sasl nfkc", "\xE2\x85\xA8", true, "IX"},
        {"sasl prohibited control keeps bytes", "a\x07", true, "a\x07"},
        {"sasl invalid utf-8 keeps bytes", "a\xFF", true, "a\xFF"},
        {"sasl cut at 127", long200, true, std::string(127, 'b')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const SecretBytes got = row.sasl ? sasl_password(row.text) : legacy_password(row.text);
        EXPECT_EQ(std::string(got.text()), row.expected);
    }
    // Same prepared bytes: the same password to the handler.
    EXPECT_EQ(effective_password(EncryptionMethod::Aes256, "\xC2\xAD"),
              effective_password(EncryptionMethod::Aes256, ""));
    // The two texts are 41 characters long and differ in the last one, beyond the 32 that count.
    EXPECT_EQ(effective_password(EncryptionMethod::Rc4_128, long40 + "x"),
              effective_password(EncryptionMethod::Rc4_128, long40 + "y"));
    // Nothing is left of an empty password, so the padding alone supplies the 32 bytes.
    EXPECT_EQ(effective_password(EncryptionMethod::Rc4_40, "").size(), 32u);
}

// One attempt to open a file. An empty optional means no password was supplied, which differs from
// supplying an empty one; restricted has meaning only when ok is true.
struct OpenCase {
    const char* name;
    std::optional<std::string> password;
    bool ok;
    bool restricted;
};

// Round trip through the dictionary alone: what create wrote must be enough for open to recover
// the same key, permissions and access level. It covers both passwords, wrong ones, a file without
// a separate owner password and one without a user password.
TEST(Handler, CreateThenOpenEveryMethod) {
    const Bytes key_ok;
    for (auto method : {EncryptionMethod::Rc4_40, EncryptionMethod::Rc4_128,
                        EncryptionMethod::Aes128, EncryptionMethod::Aes256}) {
        SCOPED_TRACE(static_cast<int>(method));
        // -3904 is 0xFFFFF0C0, which is also what a request of 0 turns into in PermissionBits, so
        // it should come back unchanged.
        auto made = create(options(method, "user", "owner", -3904), kId);
        ASSERT_TRUE(made.has_value());
        // The handler returned by create has owner access, whichever passwords were set.
        EXPECT_FALSE(made->restricted());
        // The last two cases must fail because this file has a user password; the file that opens
        // without one is made further down.
        const OpenCase cases[] = {{"user", "user", true, true},
                                  {"owner", "owner", true, false},
                                  {"wrong", "nope", false, false},
                                  {"none", std::nullopt, false, false},
                                  {"empty", "", false, false}};
        for (const OpenCase& c : cases) {
            SCOPED_TRACE(c.name);
            auto opened = SecurityHandler::open(made->dict(), kId, c.password);
            if (!c.ok) {
                // Has to stop the test here, since error() is read next and is valid only on a
                // failed result.
                ASSERT_FALSE(opened.has_value());
                EXPECT_EQ(opened.error().message(), "the password is incorrect");
                continue;
            }
            ASSERT_TRUE(opened.has_value());
            EXPECT_EQ(opened->restricted(), c.restricted);
            // User and owner reach the file key by different routes but must arrive at the same
            // one.
            EXPECT_EQ(hex(opened->key()), hex(made->key()));
            const auto perms = opened->permissions();
            EXPECT_EQ(perms.bits, static_cast<std::uint32_t>(-3904));
            EXPECT_EQ(perms.owner, !c.restricted);
        }
        // Without an owner password, the user password gives owner access.
        auto same = create(options(method, "user", method == EncryptionMethod::Aes256 ? "user" : ""), kId);
        ASSERT_TRUE(same.has_value());
        // The AES-256 file was given "user" for both passwords, while the others left the owner
        // password empty. Either way the owner check has to win over the user check.
        auto opened = SecurityHandler::open(same->dict(), kId, "user");
        ASSERT_TRUE(opened.has_value());
        EXPECT_FALSE(opened->restricted());
        // An empty user password opens without a password, restricted.
        auto open_doc = create(options(method, "", "owner"), kId);
        ASSERT_TRUE(open_doc.has_value());
        auto nopw = SecurityHandler::open(open_doc->dict(), kId, std::nullopt);
        ASSERT_TRUE(nopw.has_value());
        EXPECT_TRUE(nopw->restricted());
        // The file key depends on /ID for revisions 2–4; R6 keys do not.
        auto other_id = SecurityHandler::open(made->dict(), test::b("other"), "user");
        EXPECT_EQ(other_id.has_value(), method == EncryptionMethod::Aes256);
    }
}

// Pins the values that create writes for each method. Metadata encryption is switched off in the
// request, so the test also shows where that request is honoured.
TEST(Handler, CreateDictionaries) {
    struct Row {
        EncryptionMethod method;
        int v, r, length;
        std::size_t key_len, o_len;
        Method strings;
    };
    // The key length is the bit length divided by eight: 40 gives 5, 128 gives 16 and 256 gives
    // 32. None in the RC4 rows means that methods() does not name the cipher of V1 and V2 files.
    const Row rows[] = {{EncryptionMethod::Rc4_40, 1, 2, 40, 5, 32, Method::None},
                        {EncryptionMethod::Rc4_128, 2, 3, 128, 16, 32, Method::None},
                        {EncryptionMethod::Aes128, 4, 4, 128, 16, 32, Method::AesV2},
                        {EncryptionMethod::Aes256, 5, 6, 256, 32, 48, Method::AesV3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.v);
        auto h = create(options(row.method, "u", "o", -4, false), kId);
        ASSERT_TRUE(h.has_value());
        const EncryptDict& d = h->dict();
        EXPECT_EQ(d.v, row.v);
        EXPECT_EQ(d.r, row.r);
        EXPECT_EQ(d.length, row.length);
        EXPECT_EQ(h->key().size(), row.key_len);
        EXPECT_EQ(d.o.size(), row.o_len);
        EXPECT_EQ(d.u.size(), row.o_len);
        EXPECT_EQ(h->methods().strings, row.strings);
        EXPECT_EQ(h->methods().files, row.strings);
        // RC4 always encrypts metadata.
        EXPECT_EQ(d.encrypt_metadata, row.v < 4);
        // Sixteen zero bytes print as 32 zeros. Revision 2 is left out because its /U has no such
        // filler.
        if (row.r >= 3 && row.r <= 4) {
            EXPECT_EQ(hex(std::span(d.u).subspan(16)), std::string(32, '0'));
        }
        // /OE and /UE each hold the 32-byte file key in encrypted form, and /Perms is a single AES
        // block.
        if (row.r == 6) {
            EXPECT_EQ(d.oe.size(), 32u);
            EXPECT_EQ(d.ue.size(), 32u);
            EXPECT_EQ(d.perms.size(), 16u);
        }
    }
}

// Shows that create does not store the requested number as it stands but normalises it, in the
// same way for the oldest and the newest method.
TEST(Handler, PermissionBits) {
    struct Row {
        std::int32_t requested;
        std::int32_t p;
    };
    // The lowest two bits are cleared, so -1 becomes -4 and 3 counts as 0. The bits in 0xFFFFF0C0
    // are forced on, so 0 becomes -3904 and 4 | 16 becomes 0xFFFFF0D4.
    const Row rows[] = {{-4, -4}, {0, -3904}, {-1, -4}, {3, -3904}, {4 | 16, -3904 | 4 | 16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.requested);
        for (auto method : {EncryptionMethod::Rc4_40, EncryptionMethod::Aes256}) {
            auto h = create(options(method, "u", "o", row.requested), kId);
            ASSERT_TRUE(h.has_value());
            EXPECT_EQ(h->dict().p, row.p);
            // The same 32 bits read as unsigned: -4 is seen as 0xFFFFFFFC.
            EXPECT_EQ(h->permissions().bits, static_cast<std::uint32_t>(row.p));
            EXPECT_TRUE(h->permissions().owner);
        }
    }
}

// Alters the encrypted copy of the permissions while /P stays at -4, to see how open combines the
// two. The handler's own key is needed to decrypt the block and to encrypt it again.
TEST(Handler, PermsBlockNarrowsP) {
    auto made = create(options(EncryptionMethod::Aes256, "u", "o", -4), kId);
    ASSERT_TRUE(made.has_value());
    // With a zero IV, CBC over one 16-byte block gives the same result as ECB, so the CBC helpers
    // serve for /Perms.
    const std::uint8_t zero[16] = {};
    Bytes block = aes_cbc::aes_cbc_decrypt(made->key(), zero, made->dict().perms, false);
    // Confirms that the block was decrypted properly before it is changed; these three bytes are
    // the marker that open looks for.
    ASSERT_EQ(std::string(block.begin() + 9, block.begin() + 12), "adb");
    block[0] = static_cast<std::uint8_t>(block[0] & ~0x04);  // no printing
    EncryptDict stricter = made->dict();
    stricter.perms = aes_cbc::aes_cbc_encrypt(made->key(), zero, block, false);
    auto opened = SecurityHandler::open(stricter, kId, "u");
    ASSERT_TRUE(opened.has_value());
    // A bit survives only if both sources grant it: 0xFFFFFFFC without 0x04 is 0xFFFFFFF8.
    EXPECT_EQ(opened->permissions().bits, static_cast<std::uint32_t>(-4) & ~0x04u);
    // Without the marker, or a short block, /P stands alone.
    block[10] = 'x';
    // The block still lacks the 0x04 bit, so getting the full 0xFFFFFFFC back proves that it was
    // ignored and not merged.
    stricter.perms = aes_cbc::aes_cbc_encrypt(made->key(), zero, block, false);
    EXPECT_EQ(SecurityHandler::open(stricter, kId, "u")->permissions().bits, 0xFFFFFFFCu);
    stricter.perms.resize(15);
    EXPECT_EQ(SecurityHandler::open(stricter, kId, "u")->permissions().bits, 0xFFFFFFFCu);
}

// Each row copies a valid revision 6 dictionary and damages one entry, so the message can only
// come from that entry. The full text is compared, so rewording an error means changing it here
// too.
TEST(Handler, OpenErrors) {
    auto r6 = create(options(EncryptionMethod::Aes256, "u", "o"), kId);
    ASSERT_TRUE(r6.has_value());
    struct Row {
        const char* name;
        EncryptDict dict;
        const char* password;
        // Null marks a row that is expected to open.
        const char* message;
    };
    EncryptDict other_filter = r6->dict();
    // The name is raw bytes, and FF is not valid UTF-8; the message must show it as U+FFFD, which
    // is EF BF BD.
    other_filter.filter = test::b("Adobe.PubSec\xFF");
    EncryptDict r7 = r6->dict();
    r7.r = 7;
    EncryptDict r0 = r6->dict();
    r0.r = 0;
    EncryptDict short_u = r6->dict();
    // One byte short of the required 48.
    short_u.u.resize(47);
    EncryptDict short_ue = r6->dict();
    short_ue.ue.resize(31);
    EncryptDict short_oe = r6->dict();
    short_oe.oe.clear();
    // The password decides which wrapped key is needed: "u" leads to /UE and "o" to /OE. That is
    // why the short /OE row has to use the owner password to fail.
    const Row rows[] = {
        {"filter", other_filter, "u", "unsupported security handler: /Filter /Adobe.PubSec\xEF\xBF\xBD"},
        {"revision 7", r7, "u", "unsupported security handler: revision 7"},
        {"revision absent", r0, "u", "unsupported security handler: revision 0"},
        {"short u", short_u, "u", "malformed encryption dictionary: /O and /U must be 48 bytes for R5/R6"},
        {"short ue", short_ue, "u", "malformed encryption dictionary: /OE or /UE must be 32 bytes"},
        {"short oe", short_oe, "o", "malformed encryption dictionary: /OE or /UE must be 32 bytes"},
        // A short /OE does not matter when the password is the user's.
        {"short oe user", short_oe, "u", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto opened = SecurityHandler::open(row.dict, kId, row.password);
        if (row.message == nullptr) {
            EXPECT_TRUE(opened.has_value());
            continue;
        }
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().message(), row.message);
    }
}

// The file has an empty user password, so it would open without one if the length of /U were not
// checked.
TEST(Handler, ShortUOnRevision3NeverMatches) {
    auto made = create(options(EncryptionMethod::Rc4_128, "", "o"), kId);
    ASSERT_TRUE(made.has_value());
    EncryptDict d = made->dict();
    // One byte fewer than the 16 that are compared; a match on a shorter prefix must not count.
    d.u.resize(15);
    EXPECT_FALSE(SecurityHandler::open(d, kId, std::nullopt).has_value());
    d.u.assign(made->dict().u.begin(), made->dict().u.begin() + 16);  // all that is compared
    EXPECT_TRUE(SecurityHandler::open(d, kId, std::nullopt).has_value());
}

TEST(Handler, Revision4MetadataFlagRetry) {
    // A writer that said /EncryptMetadata false but derived the key as if true.
    auto made = create(options(EncryptionMethod::Aes128, "user", "owner", -4, true), kId);
    ASSERT_TRUE(made.has_value());
    EncryptDict d = made->dict();
    // In revision 4 this flag changes the derived key, so the key computed from the dictionary as
    // it now stands does not match /U. Open has to try again with the flag set to true.
    d.encrypt_metadata = false;
    // The owner password first yields the user password and then needs the same second attempt, so
    // both routes are covered.
    for (const char* pw : {"user", "owner"}) {
        SCOPED_TRACE(pw);
        auto opened = SecurityHandler::open(d, kId, pw);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(hex(opened->key()), hex(made->key()));
        // The retry affects the key alone; the dictionary keeps saying what the file said.
        EXPECT_FALSE(opened->dict().encrypt_metadata);
    }
}

TEST(Handler, KeyLengthThatOpensNothingIsReadAs128Bits) {
    // A writer's 128-bit RC4 file whose /Length went missing (read as 40) or was given in
    // bytes: the key of 128 bits is the one that opens it, and the handler keeps that length.
    for (const char* user : {"", "user"}) {
        // With an empty user password the retry must also work for a password that is the empty
        // text.
        SCOPED_TRACE(user);
        auto made = create(options(EncryptionMethod::Rc4_128, user, "owner"), kId);
        ASSERT_TRUE(made.has_value());
        for (std::int64_t length : {40, 16}) {
            SCOPED_TRACE(length);
            EncryptDict d = made->dict();
            d.length = length;
            // Opening through the owner password also derives its wrapping key from the length, so
            // that route depends on the corrected value too.
            for (const char* pw : {user, "owner"}) {
                auto opened = SecurityHandler::open(d, kId, pw);
                ASSERT_TRUE(opened.has_value());
                EXPECT_EQ(hex(opened->key()), hex(made->key()));
                // The length is replaced in the handler's dictionary, so later users of it see the
                // value that matches the 16-byte key.
                EXPECT_EQ(opened->dict().length, 128);
            }
            // Trying a second length must not make a wrong password acceptable.
            EXPECT_FALSE(SecurityHandler::open(d, kId, "wrong").has_value());
        }
    }
    // A real 40-bit file keeps its length.
    auto narrow = create(options(EncryptionMethod::Rc4_40, "", "owner"), kId);
    ASSERT_TRUE(narrow.has_value());
    auto opened = SecurityHandler::open(narrow->dict(), kId, std::nullopt);
    ASSERT_TRUE(opened.has_value());
    // Five bytes are 40 bits: the first attempt matched, so no longer length was tried.
    EXPECT_EQ(opened->key().size(), 5u);
}

// Builds the dictionary by hand, because create would prepare the password and drop these letters.
// Its six letters have no PDFDocEncoding byte, so the prepared form is empty and cannot open the
// file.
TEST(Handler, NonLatinPasswordSecondCandidate) {
    // Another writer used the UTF-8 bytes of a Cyrillic password for an R3 file.
    const std::string cyrillic = "\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C";
    EncryptDict d;
    d.filter = test::b("Standard");
    d.v = 2;
    d.r = 3;
    d.length = 128;
    d.p = -4;
    // Filler of the right size. It still enters the key derivation, so it must be set before
    // file_key_r4 is called.
    d.o = Bytes(32, 9);
    // The key comes from the 12 UTF-8 bytes themselves, which are the second candidate that open
    // has to try.
    const SecretBytes key = file_key_r4(d, kId, test::b(cyrillic));
    d.u = u_value_r4(3, kId, key.bytes());
    auto opened = SecurityHandler::open(d, kId, cyrillic);
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->restricted());
    // The prepared form of the Cyrillic text equals this empty password. Its refusal shows that
    // the raw bytes were what opened the file above.
    EXPECT_FALSE(SecurityHandler::open(d, kId, "").has_value());
}

// Raises a handler opened with the user password to owner access. The call returns a new handler,
// and the restricted one remains usable for the comparison at the end.
TEST(Handler, AuthenticateOwner) {
    for (auto method : {EncryptionMethod::Rc4_128, EncryptionMethod::Aes256}) {
        SCOPED_TRACE(static_cast<int>(method));
        auto made = create(options(method, "user", "owner"), kId);
        ASSERT_TRUE(made.has_value());
        auto user = SecurityHandler::open(made->dict(), kId, "user");
        ASSERT_TRUE(user.has_value());
        // A password that opens the file is still refused here, because it is not the owner's.
        auto bad = user->authenticate_owner(kId, "user");
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error().kind, CryptError::Kind::WrongPassword);
        auto good = user->authenticate_owner(kId, "owner");
        ASSERT_TRUE(good.has_value());
        EXPECT_FALSE(good->restricted());
        // Owner access changes the permissions and not the file key, so content decrypted under
        // either handler is the same.
        EXPECT_EQ(hex(good->key()), hex(user->key()));
    }
}

// A name that the map lacks gives None, and so do Identity, an empty name and an empty map; none
// of them is reported as an error.
TEST(Methods, Get) {
    const FilterMap filters{{"StdCF", Method::AesV2}, {"Other", Method::V2}};
    EXPECT_EQ(Methods::get(filters, test::b("StdCF")), Method::AesV2);
    EXPECT_EQ(Methods::get(filters, test::b("Other")), Method::V2);
    EXPECT_EQ(Methods::get(filters, test::b("Missing")), Method::None);
    EXPECT_EQ(Methods::get(filters, test::b("Identity")), Method::None);
    EXPECT_EQ(Methods::get(filters, {}), Method::None);
    EXPECT_EQ(Methods::get({}, test::b("StdCF")), Method::None);
}


// The handler keeps the prepared bytes that opened it, so that a parser preparing passwords
// differently can be handed what was accepted.
TEST(Handler, KeepsTheAcceptedPasswordBytes) {
    const std::string nbsp = "a\xC2\xA0" "b";          // SASLprep maps U+00A0 to a space
    const std::string snowman = "a\xE2\x98\x83" "b";   // no PDFDocEncoding byte: dropped
    struct Row {
        EncryptionMethod method;
        const char* user;
        const char* owner;
        std::string given;
        std::string accepted;
        bool owner_access;
    };
    // The accepted bytes are the prepared form without padding: "ab" stays two bytes for RC4, and
    // C3 A9 becomes the single byte E9. For AES-256 the no-break space has become a plain space.
    const Row rows[] = {
        {EncryptionMethod::Aes256, "a b", "own", nbsp, "a b", false},
        {EncryptionMethod::Aes256, "a b", "own", "own", "own", true},
        {EncryptionMethod::Rc4_128, "ab", "own", snowman, "ab", false},
        {EncryptionMethod::Rc4_128, "ab", "own", "own", "own", true},
        {EncryptionMethod::Aes128, "\xC3\xA9", "own", "\xC3\xA9", "\xE9", false},
        {EncryptionMethod::Aes128, "", "own", "", "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        auto made = create(options(row.method, row.user, row.owner), kId);
        ASSERT_TRUE(made.has_value());
        // No password has been checked yet on a handler that comes from create, so it has none to
        // report.
        EXPECT_TRUE(made->accepted_password().empty());
        auto opened = SecurityHandler::open(made->dict(), kId, row.given);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->accepted_password().text(), row.accepted);
        EXPECT_EQ(opened->restricted(), !row.owner_access);
        // Rows that opened with user access go on to the owner password, and the new handler must
        // report that one instead of the user's.
        if (!row.owner_access) {
            auto owner = opened->authenticate_owner(kId, row.owner);
            ASSERT_TRUE(owner.has_value());
            EXPECT_EQ(owner->accepted_password().text(), row.owner);
        }
    }
}

}  // namespace

}  // namespace handler_test

}  // namespace quorvant_crypt
