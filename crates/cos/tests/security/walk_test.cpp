/*
 * Tests `walk`, which takes an object, a security handler and an object number and gives back the
 * object with its strings and stream data decrypted or encrypted. A test makes a handler from
 * fixed passwords, parses its input from PDF text and walks it as object 7, generation 0;
 * `encrypted` uses the same two numbers, so its bytes can stand for what `walk` reads or writes.
 * Tables of rows run the exceptions (signatures, cross-reference streams, clear metadata, crypt
 * filters) through the modes they depend on.
 */
#include <gtest/gtest.h>

#include "quorvant_cos/parser.hpp"
#include "quorvant_cos/security.hpp"
#include "quorvant_crypt/handler.hpp"

namespace quorvant_cos::security {

namespace walk_test {

namespace {

using quorvant_crypt::EncryptionMethod;
using quorvant_crypt::Method;

// Metadata are encrypted unless the caller says otherwise; StreamsLeftAlone is the one test that
// passes the flag.
quorvant_crypt::SecurityHandler make(EncryptionMethod method, bool encrypt_metadata = true) {
    quorvant_crypt::EncryptionOptions o;
    o.user_password = quorvant_crypt::SecretBytes::from_text("u");
    o.owner_password = quorvant_crypt::SecretBytes::from_text("o");
    o.method = method;
    o.encrypt_metadata = encrypt_metadata;
    const std::string id = "0123456789abcdef";
    // The span borrows the bytes of `id`, so the string has to live until `create` returns.
    auto h = quorvant_crypt::create(o, std::span(reinterpret_cast<const std::uint8_t*>(id.data()), id.size()));
    EXPECT_TRUE(h.has_value());
    return *h;
}

// A text that does not parse is recorded as a failure together with the text, and a null object is
// returned so that the test can go on.
Object parse(std::string_view text) {
    parser::Lexer lx(text, 0);
    auto o = lx.object();
    EXPECT_TRUE(o.has_value()) << text;
    return o ? *o : Object();
}

// `dict` must be the text of a dictionary, since the result of `as_dict` is dereferenced directly.
// `data` is stored as given, even when the dictionary names a filter.
Stream stream(std::string_view dict, std::string_view data) {
    return Stream::from_raw(*parse(dict).as_dict(), std::vector<std::uint8_t>(data.begin(), data.end()));
}

// The raw bytes of the stream, with no filter decoded; `o` must be a stream.
std::string data_of(const Object& o) {
    const auto v = o.as_stream()->data.view();
    return std::string(v.begin(), v.end());
}

// Calls the cipher directly, without `walk`, to get an independent expected value. The key depends
// on the object number and generation, so a test must walk its object as 7 0 to match.
std::vector<std::uint8_t> encrypted(const quorvant_crypt::SecurityHandler& h, Method m,
                                    std::string_view plain) {
    return quorvant_crypt::SecurityHandler::apply(
        h.key(), m, 7, 0, std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()), true);
}

TEST(Walk, RoundTripsEveryMethod) {
    // Strings stand at the top, inside an array and inside a dictionary within an array, so the
    // walk has to descend through both container kinds; the other items are kinds that carry no
    // text.
    const Object original = parse(
        "<< /Title (Hello) /Kids [ (a) <00ff> 3 0 R /N 1.5 true null ] "
        "/Nested << /Deep [ << /S (deep string) >> ] >> >>");
    for (auto method : {EncryptionMethod::Rc4_40, EncryptionMethod::Rc4_128,
                        EncryptionMethod::Aes128, EncryptionMethod::Aes256}) {
        SCOPED_TRACE(static_cast<int>(method));
        const auto h = make(method);
        const Object enc = walk(original, h, 7, 0, WalkMode::Encrypt);
        EXPECT_NE(enc, original);
        const Object* title = enc.as_dict()->get("Title");
        ASSERT_TRUE(title && title->as_string());
        EXPECT_TRUE(title->as_string()->hex);  // encrypted strings are written in hex
        // A reference must come through encryption as it was, or the object graph would break.
        EXPECT_EQ(*enc.as_dict()->get("Kids")->as_array()->at(2).as_ref(), (ObjRef{3, 0}));
        // Another object number gives another key.
        EXPECT_NE(walk(enc, h, 8, 0, WalkMode::Decrypt), original);
        Object back = walk(enc, h, 7, 0, WalkMode::Decrypt);
        // Decryption keeps the hex flag it found; compare bytes.
        EXPECT_EQ(back.as_dict()->get("Title")->as_string()->bytes, "Hello");
        EXPECT_EQ(back.as_dict()->get("Nested")->as_dict()->get("Deep")->as_array()->at(0)
                      .as_dict()->get("S")->as_string()->bytes,
                  "deep string");
        // The explicit length of 2 is needed because the first byte is zero; without it the
        // expected string would be empty.
        EXPECT_EQ(back.as_dict()->get("Kids")->as_array()->at(1).as_string()->bytes,
                  std::string("\x00\xff", 2));
    }
}

TEST(Walk, DecryptKeepsLiteralForm) {
    const auto h = make(EncryptionMethod::Rc4_128);
    // The ciphertext comes from `encrypted` because `walk` itself would mark the encrypted string
    // as hex, and this test needs a literal one.
    const auto enc = encrypted(h, Method::V2, "plain");
    const Object lit(PdfString{std::string(enc.begin(), enc.end()), false});
    const Object out = walk(lit, h, 7, 0, WalkMode::Decrypt);
    EXPECT_EQ(out.as_string()->bytes, "plain");
    EXPECT_FALSE(out.as_string()->hex);
}

TEST(Walk, SignatureContentsStayAsTheyAre) {
    const auto h = make(EncryptionMethod::Aes128);
    struct Row {
        const char* name;
        const char* dict;
        bool contents_kept;
    };
    // /Contents is kept when /Type is /Sig or /DocTimeStamp, or when /Type is absent and
    // /ByteRange is there. A /Subtype cancels the rule, and another /Type is not rescued by
    // /ByteRange.
    const Row rows[] = {
        {"Type Sig", "<< /Type /Sig /Contents <0a0b> /M (D:2020) >>", true},
        {"Type DocTimeStamp", "<< /Type /DocTimeStamp /Contents <0a0b> /M (D:2020) >>", true},
        {"no Type, ByteRange", "<< /Contents <0a0b> /ByteRange [0 1 2 3] /M (D:2020) >>", true},
        {"no Type, no ByteRange", "<< /Contents <0a0b> /M (D:2020) >>", false},
        {"widget with Subtype", "<< /Type /Sig /Subtype /Widget /Contents <0a0b> /M (D:2020) >>", false},
        {"other Type", "<< /Type /Annot /Contents <0a0b> /ByteRange [0 1] /M (D:2020) >>", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Object in = parse(row.dict);
        // The input is plain in every mode, so Decrypt works here on bytes that were never
        // encrypted; what counts is whether they changed, not what they became.
        for (auto mode : {WalkMode::Decrypt, WalkMode::Encrypt, WalkMode::EncryptChanged}) {
            const Object out = walk(in, h, 7, 0, mode);
            EXPECT_EQ(*out.as_dict()->get("Contents") == *in.as_dict()->get("Contents"),
                      row.contents_kept);
            // /M is the control: it must change in each row, which shows that a kept /Contents is
            // an exception and not a walk that did nothing.
            EXPECT_NE(*out.as_dict()->get("M"), *in.as_dict()->get("M"));
        }
    }
    // Inside a stream's dictionary the signature rule does not apply.
    const Object s(stream("<< /Type /Sig /Contents <0a0b> /ByteRange [0 1] >>", "x"));
    EXPECT_NE(*walk(s, h, 7, 0, WalkMode::Encrypt).as_stream()->dict.get("Contents"),
              *s.as_stream()->dict.get("Contents"));
}

TEST(Walk, StreamsLeftAlone) {
    struct Row {
        const char* name;
        const char* dict;
        bool encrypt_metadata;
        WalkMode mode;
        bool unchanged;
    };
    // Cross-reference data are left alone on reading but not by Encrypt. Metadata are left alone
    // in all three modes when the handler keeps them clear. The last row has the same flag on an
    // ordinary stream and does change, so the flag reaches metadata only.
    const Row rows[] = {
        {"xref decrypt", "<< /Type /XRef /Length 4 >>", true, WalkMode::Decrypt, true},
        {"xref encrypt", "<< /Type /XRef /Length 4 >>", true, WalkMode::Encrypt, false},
        {"metadata clear, decrypt", "<< /Type /Metadata >>", false, WalkMode::Decrypt, true},
        {"metadata clear, encrypt", "<< /Type /Metadata >>", false, WalkMode::Encrypt, true},
        {"metadata clear, changed", "<< /Type /Metadata >>", false, WalkMode::EncryptChanged, true},
        {"metadata encrypted", "<< /Type /Metadata >>", true, WalkMode::Encrypt, false},
        {"plain stream", "<< /Length 4 >>", false, WalkMode::Decrypt, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto h = make(EncryptionMethod::Aes256, row.encrypt_metadata);
        // 32 bytes are two AES blocks: when decrypting, the first 16 serve as the initialization
        // vector and the other 16 are one whole block of data.
        const Object in(stream(row.dict, "0123456789abcdef0123456789abcdef"));
        const Object out = walk(in, h, 7, 0, row.mode);
        EXPECT_EQ(data_of(out) == data_of(in), row.unchanged);
        if (row.unchanged) {  // shared, not copied
            // Compares the buffer pointers, so an equal copy would fail.
            EXPECT_EQ(out.as_stream()->data.buf(), in.as_stream()->data.buf());
        }
    }
}

TEST(Walk, XrefStreamDictionaryStringsStayAsTheyAre) {
    // ISO 32000-1 §7.5.8.2: its /ID is the file identifier, never encrypted.
    const auto h = make(EncryptionMethod::Rc4_128);
    // /ID is put in as a hex string inside an array, a place where an ordinary dictionary would
    // have its string encrypted.
    Dict d = *parse("<< /Type /XRef >>").as_dict();
    d.set("ID", Object(Array{Object::string("0123456789abcdef", true)}));
    const Object in(Stream::from_raw(d, {1, 2, 3}));
    for (auto mode : {WalkMode::Decrypt, WalkMode::Encrypt, WalkMode::EncryptChanged}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const Object out = walk(in, h, 7, 0, mode);
        // The whole dictionary is compared, so an added, dropped or altered entry fails too. This
        // holds under Encrypt as well, although the stream's data do change in that mode.
        EXPECT_EQ(out.as_stream()->dict, d);
    }
}

TEST(Walk, RevisionsBelowFourUseRc4ForEverything) {
    const auto h = make(EncryptionMethod::Rc4_40);
    // Both the /EmbeddedFile type and the named crypt filter could select another method; with
    // this handler neither may have an effect.
    const Object in(stream("<< /Type /EmbeddedFile /Filter [/Crypt] /DecodeParms [<< /Name /X >>] >>", "data"));
    const Object out = walk(in, h, 7, 0, WalkMode::Encrypt);
    // RC4 has no initialization vector, so equal key and data give equal bytes and the result can
    // be compared exactly.
    const auto expected = encrypted(h, Method::V2, "data");
    EXPECT_EQ(data_of(out), std::string(expected.begin(), expected.end()));
}

TEST(Walk, CryptFilters) {
    const auto h = make(EncryptionMethod::Aes256);
    const std::string data = "0123456789abcdef";
    struct Row {
        const char* name;
        const char* dict;
        WalkMode mode;
        // Whether the data differ from the input after the walk, in whichever mode the row uses.
        bool encrypted;
        const char* filter;  // the /Filter and /DecodeParms afterwards, or null when absent
        const char* parms;
    };
    // A /Crypt filter that is Identity, by name or for want of one, leaves the data alone under
    // Decrypt and Encrypt. EncryptChanged takes it out with the parameters at the same index and
    // encrypts the data: [/FlateDecode /Crypt] with [null <<...>>] becomes [/FlateDecode] with
    // [null]. /StdCF is known to the handler and stays. In the last row a lone dictionary does not
    // belong to the second filter, so /Crypt has no name there and counts as Identity.
    const Row rows[] = {
        {"identity read", "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>",
         WalkMode::Decrypt, false, "[/Crypt /FlateDecode]", "[<< /Name /Identity >> null]"},
        {"identity saved unchanged", "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>",
         WalkMode::Encrypt, false, "[/Crypt /FlateDecode]", "[<< /Name /Identity >> null]"},
        {"identity saved after change", "<< /Filter [/Crypt /FlateDecode] /DecodeParms [<< /Name /Identity >> null] >>",
         WalkMode::EncryptChanged, true, "[/FlateDecode]", "[null]"},
        {"no name is Identity", "<< /Filter /Crypt >>", WalkMode::Decrypt, false, "/Crypt", nullptr},
        {"single Crypt removed with its parms", "<< /Filter /Crypt /DecodeParms << /Name /Identity >> >>",
         WalkMode::EncryptChanged, true, nullptr, nullptr},
        {"array of one", "<< /Filter [/Crypt] /DecodeParms [<< /Name /Identity >>] >>",
         WalkMode::EncryptChanged, true, nullptr, nullptr},
        {"second position", "<< /Filter [/FlateDecode /Crypt] /DecodeParms [null << /Name /X >>] >>",
         WalkMode::EncryptChanged, true, "[/FlateDecode]", "[null]"},
        {"named filter of the handler", "<< /Filter [/Crypt] /DecodeParms [<< /Name /StdCF >>] >>",
         WalkMode::EncryptChanged, true, "[/Crypt]", "[<< /Name /StdCF >>]"},
        {"parms dict ignored when Crypt is not first", "<< /Filter [/FlateDecode /Crypt] /DecodeParms << /Name /StdCF >> >>",
         WalkMode::Encrypt, false, "[/FlateDecode /Crypt]", "<< /Name /StdCF >>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Object in(stream(row.dict, data));
        const Object out = walk(in, h, 7, 0, row.mode);
        EXPECT_EQ(data_of(out) != data, row.encrypted);
        const Dict& d = out.as_stream()->dict;
        if (row.filter) {
            ASSERT_NE(d.get("Filter"), nullptr);
            EXPECT_EQ(*d.get("Filter"), parse(row.filter));
        } else {
            // When /Crypt was the sole filter the key itself goes; an empty array is not left
            // behind.
            EXPECT_EQ(d.get("Filter"), nullptr);
        }
        if (row.parms) {
            ASSERT_NE(d.get("DecodeParms"), nullptr);
            EXPECT_EQ(*d.get("DecodeParms"), parse(row.parms));
        } else {
            EXPECT_EQ(d.get("DecodeParms"), nullptr);
        }
        // The rewritten dictionary must still lead the reader to the method used for writing, so
        // decrypting the output has to give the first data again.
        if (row.encrypted) {
            const auto back = walk(out, h, 7, 0, WalkMode::Decrypt);
            EXPECT_EQ(data_of(back), data);
        }
    }
}

TEST(Walk, EmbeddedFilesUseTheirOwnMethod) {
    // A handler whose /EFF differs from /StmF: only attachments are encrypted.
    auto base = make(EncryptionMethod::Aes128);
    // A copy of the dictionary is edited and a second handler is made from it with the key of the
    // first, so no password is needed.
    quorvant_crypt::EncryptDict d = base.dict();
    // The filter name in `cf` must match the one put in `eff` below, since that is how the method
    // for attachments is found.
    d.cf.emplace_back(std::vector<std::uint8_t>{'E', 'F'}, Method::AesV2);
    d.stm_f = {'I', 'd', 'e', 'n', 't', 'i', 't', 'y'};
    d.eff = {'E', 'F'};
    const auto h = quorvant_crypt::SecurityHandler::make(
        d, quorvant_crypt::SecretBytes(base.key()), false);
    const Object file(stream("<< /Type /EmbeddedFile >>", "attachment"));
    const Object other(stream("<< >>", "attachment"));
    EXPECT_NE(data_of(walk(file, h, 7, 0, WalkMode::Encrypt)), "attachment");
    // With /StmF set to Identity a stream of no special type is written as it is.
    EXPECT_EQ(data_of(walk(other, h, 7, 0, WalkMode::Encrypt)), "attachment");
}

}  // namespace

}  // namespace walk_test

}  // namespace quorvant_cos::security
