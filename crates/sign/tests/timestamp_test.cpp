// Time-stamp requests, responses and tokens against the openssl tool's time-stamp authority.

#include "quorvant_sign/timestamp.hpp"
#include "quorvant_testkit/tool.hpp"

#include "hex.hpp"
#include "openssl_keys.hpp"
#include "pki.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace sign_test {

namespace timestamp_test {

namespace {

namespace cms = quorvant_sign::cms;
namespace der = quorvant_sign::der;
namespace ts = quorvant_sign::timestamp;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::keys::DigestAlg;
using quorvant_testkit::run_tool;
using View = std::span<const std::uint8_t>;

// Numbers the request and reply files, so that a later exchange in the same run folder does not
// overwrite an earlier one.
int serial = 0;

// The response of the test authority to a request.
Bytes tsa_reply(const Bytes& request) {
    const auto& p = pki();
    const auto n = std::to_string(serial++);
    const auto q = temp_file("ts" + n + ".tsq", request);
    const auto out = run_folder() + "/ts" + n + ".tsr";
    // env -C enters the PKI folder first because tsa.cnf is named relative to it. The query and
    // output paths must therefore not depend on the folder the test was started in.
    const auto r = run_tool({"env", "-C", p.dir, "openssl", "ts", "-reply", "-config", "tsa.cnf",
                             "-queryfile", q, "-out", out});
    // EXPECT rather than ASSERT, since ASSERT macros return without a value and cannot be used in
    // a function that returns bytes.
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto text = quorvant_testkit::read_file(out);
    return {text.begin(), text.end()};
}

// The children's encodings of the element `bytes` holds.
std::vector<Bytes> parts_of(View bytes) {
    std::vector<Bytes> out;
    const auto children = der::Tlv::only(bytes, false).value().children().value();
    // The raw bytes include tag and length, so a part can be compared or put back into der::seq
    // unchanged. They are copied, which lets callers pass a temporary.
    for (const auto& c : children)
        out.emplace_back(c.raw.begin(), c.raw.end());
    return out;
}

// `make(pad)` grown until it is exactly `size` bytes long.
Bytes sized(std::size_t size, const std::function<Bytes(std::size_t)>& make) {
    // Starts 64 bytes short as a guess at the overhead; the loop then corrects it by the measured
    // difference.
    std::size_t pad = size > 64 ? size - 64 : 0;
    // More than one round can be needed because DER length fields grow with the content, and some
    // sizes cannot be reached: one element with 127 content bytes takes 129 bytes, with 128 it
    // takes 131, so 130 never occurs. The limit of 8 stops the search in such a case.
    for (int i = 0; i < 8; ++i) {
        const auto b = make(pad);
        if (b.size() == size) return b;
        // Adding before subtracting keeps the unsigned value from passing below zero after an
        // overshoot: for size 1000, a pad of 980 that gave 1003 bytes becomes 1980 - 1003 = 977.
        pad = pad + size - b.size();
    }
    ADD_FAILURE() << "no padding gives " << size;
    return {};
}

// Keeps the signature value beside the message because the time-stamp is made over that value, not
// over the content or the whole message.
struct Signed {
    Bytes cms;
    Bytes signature; // the SignerInfo's signature value
};

// Takes a digest, not the data, and passes no content to the builder, so whoever verifies the
// message has to supply the content separately.
Signed p256_signature(const Bytes& digest) {
    const auto& p = pki();
    const auto key = p.key("p256");
    const auto signer = p.cert("p256");
    // The chain is handed to the builder because the openssl check later gets just root.pem as its
    // trust file and no intermediate.
    const std::vector<x509::Certificate> chain = {p.cert("sub"), p.cert("root")};
    Signed s;
    s.cms = cms::build({.key = key, .signer = signer, .chain = chain, .message_digest = digest})
                .value();
    // Read back from the finished message, so these are the very bytes a verifier will find there.
    s.signature = cms::SignedData::parse(s.cms).value().signer.signature;
    return s;
}

TEST(Timestamp, QueryEncoding) {
    const auto imprint = hex("00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF "
                             "00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");
    const auto q = ts::TimestampQuery::make(DigestAlg::Sha256, imprint).value();
    const auto der_bytes = q.encode().value();
    // 57 is a 2-byte header plus 0x37 = 55: version 3, imprint 49, certificate request 3. The
    // imprint is a 2-byte header around 13 bytes of algorithm and 34 of digest.
    ASSERT_EQ(der_bytes.size(), 57u);
    // These 22 bytes are all the structure before the digest, whose 32 bytes then fill 22..53. The
    // last three are the certificate request flag, set to true.
    EXPECT_EQ(Bytes(der_bytes.begin(), der_bytes.begin() + 22),
              hex("30 37 02 01 01 30 2F 30 0B 06 09 60 86 48 01 65 03 04 02 01 04 20"));
    EXPECT_EQ(Bytes(der_bytes.end() - 3, der_bytes.end()), hex("01 01 FF"));

    // openssl writes the same fields with a NULL hash parameter: 59 bytes.
    const auto theirs =
        openssl_out({"ts", "-query", "-sha256", "-cert", "-no_nonce", "-digest",
                     "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF"});
    ASSERT_EQ(theirs.size(), 59u);
    auto without_null = theirs;
    // Bytes 9..19 of our encoding are the hash OID with its tag and length, 11 bytes, so 11 past
    // the match is the first byte after the OID, where openssl puts the NULL.
    const auto null_at = std::search(without_null.begin(), without_null.end(),
                                     der_bytes.begin() + 9, der_bytes.begin() + 20) +
                         11;
    ASSERT_EQ(*null_at, 0x05);
    // Removing the two NULL bytes shortens three enclosing elements, so their length bytes must
    // each drop by 2 before the encodings can be equal: the request, the imprint and the
    // algorithm.
    without_null.erase(null_at, null_at + 2);
    without_null[1] = 0x37;
    without_null[6] = 0x2F;
    without_null[8] = 0x0B;
    EXPECT_EQ(without_null, der_bytes);

    auto with_all = q;
    // The top bit is set, so the INTEGER needs a leading zero byte to stay positive: nine content
    // bytes for an eight-byte number.
    with_all.nonce = 0x8000000000000001ULL;
    with_all.policy = "1.2.3.4";
    with_all.cert_req = false;
    const auto full = parts_of(with_all.encode().value());
    // Version, imprint, policy and nonce. The certificate flag is left out because DER omits a
    // value equal to its default, which is false here.
    ASSERT_EQ(full.size(), 4u);
    EXPECT_EQ(full[2], der::oid("1.2.3.4"));
    EXPECT_EQ(full[3], hex("02 09 00 80 00 00 00 00 00 00 01"));
    // A DER object identifier packs its first two numbers together, so one with a single number
    // cannot be encoded and the failure appears in encode.
    with_all.policy = "1";
    EXPECT_FALSE(with_all.encode());

    // 20 bytes do not fit SHA-256, which gives 32. The mismatch is refused when the query is made,
    // before anything is encoded.
    const auto short_imprint = ts::TimestampQuery::make(DigestAlg::Sha256, Bytes(20, 1));
    ASSERT_FALSE(short_imprint);
    EXPECT_EQ(short_imprint.error().message(),
              "malformed data: RFC 3161 imprint length does not match its digest algorithm");
}

TEST(Timestamp, TokenFromOpensslAttachedToOurSignature) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const Bytes content = {'s', 'i', 'g', 'n', 'e', 'd'};
    const auto content_path = temp_file("ts-content.bin", content);
    const auto s = p256_signature(DigestAlg(DigestAlg::Sha256).digest({View(content)}));
    // The imprint is the digest of the signature value, which ties the token to this one
    // signature. The later openssl check is given the same value as its data.
    const auto query =
        ts::TimestampQuery::make(DigestAlg::Sha256,
                                 DigestAlg(DigestAlg::Sha256).digest({View(s.signature)}))
            .value();
    const auto response = tsa_reply(query.encode().value());
    const auto token = ts::parse_response(response, query);
    ASSERT_TRUE(token) << token.error().message();
    EXPECT_EQ(token->policy, "1.3.6.1.4.1.99999.1");
    EXPECT_EQ(token->imprint, query.imprint);
    // The query asked for no nonce, and the token has none.
    EXPECT_FALSE(token->nonce);
    const auto tsa = token->signer_certificate();
    ASSERT_TRUE(tsa);
    EXPECT_EQ(tsa->der, p.cert("tsa").der);
    EXPECT_TRUE(tsa->may_timestamp());
    const auto certs = ts::token_certs(token->token);
    EXPECT_FALSE(certs.empty());
    // Input that is not a token gives an empty list, not an error.
    EXPECT_TRUE(ts::token_certs(Bytes{1, 2, 3}).empty());

    // The result is a separate message; s.cms stays as it was and serves below as the "before"
    // side of the comparison.
    const auto attached = cms::attach_timestamp_token(s.cms, token->token);
    ASSERT_TRUE(attached) << attached.error().message();
    const auto sig_path = temp_file("timestamped.p7s", *attached);
    // The content is detached, so it is passed with -content, and -binary keeps openssl from
    // converting line ends before hashing. Success shows that adding the token left the signature
    // valid.
    const auto verify =
        run_tool({"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", sig_path,
                  "-content", content_path, "-CAfile", p.path("root.pem"), "-out", "/dev/null"});
    EXPECT_EQ(verify.exit_code, 0) << verify.err;
    const auto token_path = temp_file("token.der", token->token);
    const auto value_path = temp_file("signature-value.bin", s.signature);
    // -token_in says the file holds the bare token, not a whole response with its status.
    const auto ts_verify = run_tool({"openssl", "ts", "-verify", "-token_in", "-in", token_path,
                                     "-data", value_path, "-CAfile", p.path("root.pem")});
    EXPECT_EQ(ts_verify.exit_code, 0) << ts_verify.err;
    EXPECT_NE(ts_verify.out.find("Verification: OK"), std::string::npos) << ts_verify.out;

    // The rewritten SignerInfo: seven elements, the last the token attribute; the rest as built.
    const auto infos = [](const Bytes& ci) {
        const auto sd = parts_of(der::Tlv::only(parts_of(ci)[1], false).value().content);
        return std::pair(sd, parts_of(parts_of(sd.back())[0]));
    };
    const auto [sd_before, si_before] = infos(s.cms);
    const auto [sd_after, si_after] = infos(*attached);
    ASSERT_EQ(si_after.size(), 7u);
    // The range comparison also checks that there were exactly six elements before.
    EXPECT_EQ(std::vector<Bytes>(si_after.begin(), si_after.begin() + 6), si_before);
    // 0xA1 takes the place of the SET tag, so the attribute sits directly inside it.
    EXPECT_EQ(si_after[6], der::tlv(0xA1, cms::attribute(cms::kAttrTimestampToken, token->token)));
    // The last part is left out because it holds the rewritten SignerInfo; the others must match
    // byte for byte.
    EXPECT_EQ(std::vector<Bytes>(sd_after.begin(), sd_after.end() - 1),
              std::vector<Bytes>(sd_before.begin(), sd_before.end() - 1));
    const auto read = cms::SignedData::parse(*attached).value();
    EXPECT_EQ(read.signer.timestamp_token, token->token);
    EXPECT_EQ(read.signer.signature, s.signature);
    // value_or(false) turns an error into a failed expectation, so "could not check" does not pass
    // as "valid".
    EXPECT_TRUE(read.verify_signature(*read.signer_certificate(), {}).value_or(false));
    const auto token_again = ts::parse_token(*read.signer.timestamp_token);
    ASSERT_TRUE(token_again);
    EXPECT_EQ(token_again->gen_time, token->gen_time);
}

TEST(Timestamp, ResponsesRefused) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    const auto imprint = DigestAlg(DigestAlg::Sha256).digest({View(Bytes{9, 9})});
    const auto query = ts::TimestampQuery::make(DigestAlg::Sha256, imprint).value();
    const auto response = tsa_reply(query.encode().value());
    const auto parts = parts_of(response);
    // The status and the token. Several rows pair this genuine token with a different status
    // around it.
    ASSERT_EQ(parts.size(), 2u);
    const auto& token = parts[1];

    // The status lies outside the signed token, so it can be rewritten without breaking the
    // signature. Status 1 is accepted; status 2 is refused although a token follows it.
    const auto status = [&](std::uint8_t s) {
        return der::seq({der::seq({der::uint(Bytes{s})}), token});
    };
    auto trailing = response;
    trailing.push_back(0);
    // The padding goes into the status part, beside the number, where it leaves the token
    // untouched.
    const auto big_status = [&](std::size_t pad) {
        return der::seq({der::seq({der::uint(Bytes{0}), der::tlv(0x04, Bytes(pad, 0))}), token});
    };
    // The two sizes sit on either side of the limit: kMaxResponse itself is accepted and one byte
    // more is refused.
    const auto exactly_4mib = sized(ts::kMaxResponse, big_status);
    const auto over_4mib = sized(ts::kMaxResponse + 1, big_status);

    // The data is the same two bytes, but the digest differs. The reply is a proper answer to its
    // own query and is refused against the SHA-256 one.
    auto sha384_query =
        ts::TimestampQuery::make(DigestAlg::Sha384,
                                 DigestAlg(DigestAlg::Sha384).digest({View(Bytes{9, 9})}))
            .value();
    const auto sha384_response = tsa_reply(sha384_query.encode().value());
    auto other_imprint = query;
    // The mismatches are made in copies of the query. Changing the token instead would break its
    // signature and could hide the comparison under test.
    other_imprint.imprint[0] ^= 1;
    auto with_nonce = query;
    with_nonce.nonce = 42;
    auto with_policy = query;
    with_policy.policy = "1.3.6.1.4.1.99999.2";

    struct Row {
        std::string name;
        Bytes response;
        ts::TimestampQuery query;
        std::string error; // empty: accepted
    };
    const std::vector<Row> rows = {
        {"granted", response, query, ""},
        {"granted with modifications", status(1), query, ""},
        {"exactly 4 MiB", exactly_4mib, query, ""},
        {"one byte over 4 MiB", over_4mib, query,
         "malformed data: RFC 3161: response is empty or exceeds the 4 MiB limit"},
        {"empty",
         {},
         query,
         "malformed data: RFC 3161: response is empty or exceeds the 4 MiB limit"},
        {"rejected", status(2), query,
         "malformed data: RFC 3161: TSA rejected the request (status 2)"},
        {"granted without token", der::seq({der::seq({der::uint(Bytes{0})})}), query,
         "malformed data: RFC 3161: granted response has no time-stamp token"},
        {"no status", der::seq(std::vector<Bytes>{}), query,
         "malformed data: RFC 3161: missing status"},
        {"empty status", der::seq({der::seq(std::vector<Bytes>{})}), query,
         "malformed data: RFC 3161: missing status value"},
        {"trailing byte", trailing, query, "malformed data: trailing bytes after DER element"},
        {"not a SEQUENCE", der::tlv(0x31, Bytes{}), query,
         "malformed data: TimeStampResp: expected tag 0x30, found 0x31"},
        {"another imprint", response, other_imprint,
         "malformed data: RFC 3161: message imprint does not match the requested digest"},
        {"SHA-384 imprint of the same data", sha384_response, query,
         "malformed data: RFC 3161: message imprint does not match the requested digest"},
        {"nonce asked, none given", response, with_nonce,
         "malformed data: RFC 3161: time-stamp token does not carry the requested nonce"},
        {"another policy", response, with_policy,
         "malformed data: RFC 3161: time-stamp token was issued under another policy than the one "
         "requested"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto got = ts::parse_response(row.response, row.query);
        if (row.error.empty()) {
            // The streamed message is evaluated just when the expectation fails, so error() is not
            // called on a successful result.
            EXPECT_TRUE(got) << got.error().message();
        } else {
            ASSERT_FALSE(got);
            // Whole messages are compared, so a change of wording in the parser has to be made in
            // the table as well.
            EXPECT_EQ(got.error().message(), row.error);
        }
    }
}

// A token made by our own builder around a TSTInfo, signed by the test authority.
Bytes our_token(const Bytes& tst_info, bool tsa_certificate = true) {
    const auto& p = pki();
    const auto key = p.key("tsa");
    const auto tsa = p.cert("tsa");
    // Left empty so that the authority's certificate is the one certificate put in, which is what
    // the replacement below relies on.
    const std::vector<x509::Certificate> chain;
    // The content is embedded here, and the digest must be taken from the same bytes, or the token
    // would fail its own check.
    auto built =
        cms::build({.key = key,
                    .signer = tsa,
                    .chain = chain,
                    .content_type = std::string(ts::kIdTstInfo),
                    .message_digest = DigestAlg(DigestAlg::Sha256).digest({View(tst_info)}),
                    .content = View(tst_info)})
            .value();
    if (tsa_certificate) return built;
    // The same token with the root in place of the authority's certificate.
    const auto outer = parts_of(built);
    auto sd = parts_of(der::Tlv::only(outer[1], false).value().content);
    // Index 3 is the certificate set, after version, digest algorithms and content. The signature
    // does not cover it, so the token fails for the missing certificate and not for a bad
    // signature.
    sd[3] = der::tlv(0xA0, p.cert("root").der);
    // Both layers are encoded again because the new certificate can change the lengths of all the
    // elements around it.
    return der::seq({outer[0], der::tlv(0xA0, der::seq(sd))});
}

// Builds the fields up to the generation time and appends the caller's encodings unchanged, so a
// row can supply forms our own encoder might not write. The serial needs its leading zero because
// 9A has the top bit set; the reader is expected to return it without that zero.
Bytes tst_info(std::vector<Bytes> after_gen_time) {
    std::vector<Bytes> f = {der::uint(Bytes{1}), der::oid("1.3.6.1.4.1.99999.1"),
                            der::seq({der::algorithm(DigestAlg(DigestAlg::Sha256).oid()),
                                      der::tlv(0x04, Bytes(32, 5))}),
                            der::tlv(0x02, hex("00 9A")),
                            der::tlv(0x18, Bytes{'2', '0', '2', '6', '0', '1', '0', '2', '0', '3',
                                                 '0', '4', '0', '5', 'Z'})};
    f.insert(f.end(), after_gen_time.begin(), after_gen_time.end());
    return der::seq(f);
}

TEST(Timestamp, TokensRead) {
    const auto& p = pki();
    ASSERT_FALSE(p.dir.empty());
    // An accuracy of one second. It comes before the nonce and may be absent, so rows with and
    // without it check that the nonce is found either way.
    const auto accuracy = der::seq({der::uint(Bytes{1})});
    struct Row {
        std::string name;
        Bytes token;
        std::optional<std::uint64_t> nonce;
        std::string error;
    };
    // A token of exactly 2 MiB: a large crls element the signature does not cover.
    const auto padded = [&](std::size_t pad) {
        const auto base = our_token(tst_info({}));
        const auto outer = parts_of(base);
        auto sd = parts_of(der::Tlv::only(outer[1], false).value().content);
        // Placed at index 4, after the certificates and before the SignerInfos, which is where the
        // SignedData order has its crls.
        sd.insert(sd.begin() + 4, der::tlv(0xA1, der::tlv(0x04, Bytes(pad, 0))));
        return der::seq({outer[0], der::tlv(0xA0, der::seq(sd))});
    };
    // The content is embedded under the TSTInfo type, but -noattr leaves out the signed
    // attributes. The expected refusal says the content is not TSTInfo, so the type beside the
    // content is not enough by itself.
    const auto noattr = openssl_out({"cms", "-sign", "-binary", "-nodetach", "-noattr", "-in",
                                     temp_file("tst.der", tst_info({})), "-econtent_type",
                                     std::string(ts::kIdTstInfo), "-signer", p.path("tsa.pem"),
                                     "-inkey", p.path("tsa.key"), "-outform", "DER"});
    // A nonce that is negative or too wide for 64 bits is not an error: the token is read and its
    // nonce is reported as absent. The widest that fits is nine bytes with a leading zero; the
    // ten-byte one has nine significant bytes.
    const std::vector<Row> rows = {
        {"no nonce", our_token(tst_info({accuracy})), std::nullopt, ""},
        {"largest nonce",
         our_token(tst_info({accuracy, der::tlv(0x02, hex("00 FF FF FF FF FF FF FF FF"))})),
         0xFFFFFFFFFFFFFFFFULL, ""},
        {"small nonce", our_token(tst_info({der::tlv(0x02, hex("2A"))})), 42, ""},
        {"negative nonce", our_token(tst_info({der::tlv(0x02, hex("80 01"))})), std::nullopt, ""},
        {"ten-byte nonce",
         our_token(tst_info({der::tlv(0x02, hex("00 01 02 03 04 05 06 07 08 09"))})), std::nullopt,
         ""},
        {"exactly 2 MiB", sized(ts::kMaxToken, padded), std::nullopt, ""},
        {"one byte over 2 MiB", sized(ts::kMaxToken + 1, padded), std::nullopt,
         "malformed data: RFC 3161: token is empty or exceeds the 2 MiB limit"},
        {"no signed attributes", noattr, std::nullopt,
         "malformed data: RFC 3161: token content is not TSTInfo"},
        {"authority certificate missing", our_token(tst_info({}), false), std::nullopt,
         "malformed data: RFC 3161: TSA certificate is missing"},
        {"no generation time",
         our_token(der::seq({der::uint(Bytes{1}), der::oid("1.2.3"),
                             der::seq({der::algorithm(DigestAlg(DigestAlg::Sha256).oid()),
                                       der::tlv(0x04, Bytes(32, 5))}),
                             der::uint(Bytes{1})})),
         std::nullopt, "malformed data: RFC 3161: TSTInfo has no generation time"},
        {"imprint digest not an OCTET STRING",
         our_token(der::seq({der::uint(Bytes{1}), der::oid("1.2.3"),
                             der::seq({der::algorithm(DigestAlg(DigestAlg::Sha256).oid()),
                                       der::tlv(0x05, Bytes{})})})),
         std::nullopt, "malformed data: message imprint digest: expected tag 0x04, found 0x05"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The parser gives one message for empty and for oversized tokens, so if sized() failed
        // and returned nothing, the oversized row would pass for the wrong reason.
        ASSERT_FALSE(row.token.empty());
        const auto got = ts::parse_token(row.token);
        if (!row.error.empty()) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error().message(), row.error);
            // A refused token has no fields to read, so the checks below are for accepted rows.
            continue;
        }
        ASSERT_TRUE(got) << got.error().message();
        EXPECT_EQ(got->nonce, row.nonce);
        // The same serial and time fit all accepted rows because each of their tokens is built
        // from tst_info.
        EXPECT_EQ(got->serial, hex("9A"));
        EXPECT_EQ(got->gen_time.to_string(), "2026.01.02 03:04:05 UTC");
        EXPECT_EQ(got->token, row.token);
    }

    // A changed signed byte: the signature no longer verifies.
    auto broken = our_token(tst_info({}));
    const auto sig = cms::SignedData::parse(broken).value().signer.signature;
    // The signature value is located by its bytes, so the test needs no fixed offset into the
    // token.
    const auto at = std::search(broken.begin(), broken.end(), sig.begin(), sig.end());
    // Must hold before the write below, which would otherwise land past the end of the buffer.
    ASSERT_NE(at, broken.end());
    // One bit flips inside the signature value and no length outside it changes, so the token can
    // still be taken apart and the refusal comes from the signature check.
    at[10] ^= 1;
    const auto got = ts::parse_token(broken);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().message(), "malformed data: RFC 3161: TSA signature is invalid");
}

} // namespace

}  // namespace timestamp_test

} // namespace sign_test
