/*
 * Checks the digest algorithms against fixed facts and against the openssl command. The first test
 * pins lengths, names and OIDs without running a tool; the other two hash the same bytes with
 * alg.digest and with openssl_digest and compare the hex. Both lookup tables, kOpenssl and lens,
 * are read through alg.index(), so they have to keep the members' number order and grow with them.
 * The tests that run openssl skip when it is missing.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "hex.hpp"
#include "quorvant_sign/keys.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "samples.hpp"

namespace digest_test {

namespace {

using quorvant_sign::keys::all_digests;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::View;
using sign_test::to_hex;

// openssl dgst's option for each member, in number order.
const char* const kOpenssl[] = {"-sha1",     "-sha224",     "-sha256",   "-sha384",
                                "-sha512",   "-sha512-224", "-sha512-256", "-sha3-224",
                                "-sha3-256", "-sha3-384",   "-sha3-512", "-ripemd160"};

// A failed run comes back as text that can't equal a hex digest, so the caller's comparison fails
// and prints openssl's own error.
std::string openssl_digest(const char* option, const std::string& path) {
    const auto r = quorvant_testkit::run_tool({"openssl", "dgst", "-r", option, path});
    if (r.exit_code != 0) return "openssl failed: " + r.err;
    // With -r the output line is the hex digest, a space and then the file name, so cutting at the
    // first space leaves the digest.
    return r.out.substr(0, r.out.find(' '));
}

TEST(Digest, TableOfMembers) {
    const std::size_t lens[] = {20, 28, 32, 48, 64, 28, 32, 28, 32, 48, 64, 20};
    // The size check guards the indexing below: a thirteenth member would read past the end of
    // lens and kOpenssl.
    ASSERT_EQ(all_digests().size(), 12u);
    for (const auto alg : all_digests()) {
        SCOPED_TRACE(std::string(alg.name()));
        EXPECT_EQ(alg.output_len(), lens[alg.index()]);
        // Every member is there in libcrypto: the empty message hashes to the right length.
        EXPECT_EQ(alg.digest({}).size(), lens[alg.index()]);
        EXPECT_EQ(DigestAlg::from_oid(alg.oid()), alg);
    }
    EXPECT_EQ(DigestAlg(DigestAlg::Sha512_224).name(), "SHA-512/224");
    EXPECT_EQ(DigestAlg(DigestAlg::Ripemd160).name(), "RIPEMD-160");
    EXPECT_EQ(DigestAlg(DigestAlg::Sha3_512).oid(), "2.16.840.1.101.3.4.2.10");
    EXPECT_EQ(DigestAlg::from_oid("1.3.14.3.2.26"), DigestAlg(DigestAlg::Sha1));
    EXPECT_EQ(DigestAlg::from_oid("1.3.36.3.2.1"), DigestAlg(DigestAlg::Ripemd160));
    // Near misses of real OIDs: an arc too many, a leading zero in the last arc, a trailing dot.
    // The lookup has to match the whole text, not a prefix or the numeric value.
    for (const char* other : {"", "2.16.840.1.101.3.4.2.11", "1.3.14.3.2.26.1",
                              "1.2.840.113549.2.5", "1.3.14.3.2.026", "1.3.14.3.2.26."}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(DigestAlg::from_oid(other));
    }
}

TEST(Digest, EmptyMessageMatchesOpenssl) {
    if (!quorvant_testkit::tool_exists("openssl")) GTEST_SKIP() << "openssl missing";
    quorvant_testkit::TempDir dir;
    const auto empty = dir.file("empty");
    quorvant_testkit::write_file(empty, "");
    for (const auto alg : all_digests()) {
        SCOPED_TRACE(std::string(alg.name()));
        EXPECT_EQ(to_hex(alg.digest({})), openssl_digest(kOpenssl[alg.index()], empty));
        // Empty parts contribute nothing.
        EXPECT_EQ(alg.digest({View(), View()}), alg.digest({}));
    }
    EXPECT_EQ(to_hex(DigestAlg(DigestAlg::Sha256).digest({})),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

// Each digest of a signed file cut in two at random points equals openssl's digest of the
// whole file.
TEST(Digest, TwoSlicesOfCorpusFilesMatchOpenssl) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("openssl")) GTEST_SKIP() << "openssl missing";
    std::mt19937_64 rng(131);
    for (const auto& rel : sign_test::signed_files()) {
        const auto path = (quorvant_testkit::corpus_dir() / rel).string();
        const auto text = quorvant_testkit::read_file(path);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        ASSERT_FALSE(bytes.empty()) << rel;
        for (const auto alg : all_digests()) {
            SCOPED_TRACE(rel + " " + std::string(alg.name()));
            // The cut may fall on either end: for 10 bytes it ranges from 0 to 10, and 10 leaves
            // the second slice empty. The fixed seed repeats the same cuts on each run, as long as
            // the files and members come in the same order.
            const std::size_t cut = rng() % (bytes.size() + 1);
            const View all(bytes);
            const auto ours = alg.digest({all.first(cut), all.subspan(cut)});
            EXPECT_EQ(to_hex(ours), openssl_digest(kOpenssl[alg.index()], path));
            // An empty first or last part changes nothing.
            EXPECT_EQ(alg.digest({View(), all}), ours);
            EXPECT_EQ(alg.digest({all, View()}), ours);
        }
    }
}

}  // namespace

}  // namespace digest_test
