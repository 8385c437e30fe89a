// Identities of the system key store, for real: a Secret Service of the test's own (see
// keychain_session.sh) filled with `secret-tool store`. Without that session the tests skip.
// The empty-store test runs first, before anything is stored.

#include "quorvant_sign/keychain.hpp"
#include "quorvant_testkit/tool.hpp"

#include "openssl_keys.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace keychain_test {

namespace {

namespace keychain = quorvant_sign::keychain;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::keys::DigestAlg;
using sign_test::Bytes;

// Only the variable's presence counts; its value isn't read.
bool in_session() {
    return std::getenv("QV_KEYRING_SESSION") != nullptr;
}

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with '=' for digits that
// have no input byte. The single byte 0x4D gives v = 0x4D0000, whose first two digits are 19 and
// 16, so the text is "TQ==".
std::string b64(const Bytes& b) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        std::uint32_t v = std::uint32_t{b[i]} << 16;
        if (i + 1 < b.size()) v |= std::uint32_t{b[i + 1]} << 8;
        if (i + 2 < b.size()) v |= b[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < b.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < b.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// A key with its certificate, the latter both as a file path for openssl and as DER bytes for
// comparisons. The key is borrowed from openssl_key, not owned, so copying a Made is cheap.
struct Made {
    const sign_test::KeyFile* key;
    std::string cert_pem;
    Bytes cert_der;
};

// Without a ca the certificate signs itself. With one, a request is written first and then signed
// with the ca's files, so the ca has to be made before the certificates it issues.
Made make(const std::vector<std::string>& key_args, const std::string& cn, const Made* ca) {
    Made m;
    m.key = &sign_test::openssl_key(key_args);
    // The name is built from the length and first three letters of cn, so "Alice Keyring" gives
    // kc_13Ali.pem. Two names that agree in both would share a file.
    m.cert_pem =
        sign_test::run_folder() + "/kc_" + std::to_string(cn.size()) + cn.substr(0, 3) + ".pem";
    quorvant_testkit::ToolResult r;
    if (!ca) {
        r = quorvant_testkit::run_tool({"openssl", "req", "-x509", "-new", "-key", m.key->pem,
                                        "-subj", "/CN=" + cn, "-days", "30", "-out", m.cert_pem});
    } else {
        const auto csr = m.cert_pem + ".csr";
        r = quorvant_testkit::run_tool(
            {"openssl", "req", "-new", "-key", m.key->pem, "-subj", "/CN=" + cn, "-out", csr});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        r = quorvant_testkit::run_tool({"openssl", "x509", "-req", "-in", csr, "-CA", ca->cert_pem,
                                        "-CAkey", ca->key->pem, "-set_serial", "3", "-days", "30",
                                        "-out", m.cert_pem});
    }
    EXPECT_EQ(r.exit_code, 0) << r.err;
    m.cert_der = sign_test::openssl_out({"x509", "-in", m.cert_pem, "-outform", "DER"});
    return m;
}

// Hashes the whole DER certificate into 64 lowercase digits. Stored items carry this value as
// their sha256 attribute, and references are built from it too, so both sides have to use the same
// form.
std::string sha_hex(const Bytes& der) {
    const auto d = DigestAlg(DigestAlg::Sha256).digest({quorvant_sign::keys::View(der)});
    std::string out;
    for (const auto b : d)
        out += fmt::format("{:02x}", b);
    return out;
}

// Stores one item with secret-tool; the secret travels through a file on standard input, never
// on a command line.
void store(const std::string& kind, const Bytes& cert_der, const std::string& secret) {
    // The counter gives each secret a file name of its own.
    static int n = 0;
    const auto file =
        sign_test::temp_file("secret" + std::to_string(n++), Bytes(secret.begin(), secret.end()));
    // After the script, sh takes its arguments from $0 on: $0 is the secret's file, $1 the kind,
    // $2 the fingerprint and $3 the certificate. Passing them this way, quoted, keeps the shell
    // from interpreting their contents.
    const auto r = quorvant_testkit::run_tool(
        {"sh", "-c",
         "exec secret-tool store --label=\"$1\" xdg:schema org.kestrelon.DigitalId kind \"$1\" "
         "sha256 \"$2\" certificate \"$3\" < \"$0\"",
         file, kind, sha_hex(cert_der), b64(cert_der)});
    // ASSERT needs a void function and leaves only this helper, so the calling test carries on
    // after a failed store.
    ASSERT_EQ(r.exit_code, 0) << r.err;
}

// gtest runs the tests of a suite in the order they are defined unless told to shuffle, and the
// next test fills the same store, so this one has to stay ahead of it.
TEST(Keychain, EmptyStore) {
    if (!in_session()) GTEST_SKIP() << "needs the key-store session (ctest sign.keychain_session)";
    const auto list = keychain::identities();
    ASSERT_TRUE(list) << list.error().message();
    EXPECT_TRUE(list->empty());
    const auto f = keychain::find("keychain:Nobody");
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().message(), "no Keychain identity keychain:Nobody");
}

TEST(Keychain, ListsFindsAndSigns) {
    if (!in_session()) GTEST_SKIP() << "needs the key-store session (ctest sign.keychain_session)";
    // Alice is issued by the root and Bob signs his own certificate, which gives one identity with
    // an issuer to find and one without.
    const auto ca =
        make({"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-384"}, "Keyring Root", nullptr);
    const auto alice =
        make({"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}, "Alice Keyring", &ca);
    const auto bob =
        make({"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, "Bob Keyring", nullptr);
    for (const auto* m : {&alice, &bob}) {
        const auto pkcs8 = sign_test::openssl_out(
            {"pkcs8", "-topk8", "-nocrypt", "-in", m->key->pem, "-outform", "DER"});
        // The secret is the unencrypted PKCS#8 key in base64, since the DER bytes themselves are
        // not text.
        store("identity", m->cert_der, b64(pkcs8));
    }
    // The root goes in as a bare certificate without a key. It must not be listed as an identity,
    // yet has to be available for Alice's chain.
    store("certificate", ca.cert_der, "-");

    const auto list = keychain::identities();
    ASSERT_TRUE(list) << list.error().message();
    // Three items are stored, but only the two of kind "identity" count.
    ASSERT_EQ(list->size(), 2u);
    std::set<std::string> names;
    for (const auto& id : *list) {
        ASSERT_TRUE(id.name);
        names.insert(*id.name);
        const auto ref = keychain::reference(id.certificate);
        EXPECT_EQ(ref, "keychain:" + sha_hex(id.certificate.der));
        // "keychain:" is 9 characters and a SHA-256 in hex is 64.
        EXPECT_EQ(ref.size(), 9u + 64u);
        // Listing leaves the chain empty; find, checked further down, is what fills it in.
        EXPECT_TRUE(id.chain.empty());
        // No private key bytes come out with a listed identity, although its public key is known
        // and must match the certificate.
        EXPECT_TRUE(id.key.pkcs8().empty());
        EXPECT_EQ(id.key.public_key(), id.certificate.public_key);
    }
    // Compared as a set, so the test doesn't depend on the order in which the store returns its
    // items.
    EXPECT_EQ(names, (std::set<std::string>{"Alice Keyring", "Bob Keyring"}));

    const auto alice_ref = "keychain:" + sha_hex(alice.cert_der);
    // One identity under four spellings: by fingerprint, by name, by name with the prefix doubled,
    // and by name with no prefix at all.
    for (const std::string& text :
         {alice_ref, std::string("keychain:Alice Keyring"),
          std::string("keychain:keychain:Alice Keyring"), std::string("Alice Keyring")}) {
        SCOPED_TRACE(text);
        const auto id = keychain::find(text);
        ASSERT_TRUE(id) << id.error().message();
        EXPECT_EQ(id->certificate.der, alice.cert_der);
        // The chain holds the issuer alone; the identity's own certificate is kept apart from it.
        ASSERT_EQ(id->chain.size(), 1u);
        EXPECT_EQ(id->chain[0].der, ca.cert_der);
    }
    // The root's fingerprint belongs to an item that is in the store, but of kind "certificate",
    // so looking it up must fail like an unknown reference.
    const auto other = "keychain:" + sha_hex(ca.cert_der);
    const auto missing = keychain::find(other);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "no Keychain identity " + other);

    // Signatures through the store's keys verify with openssl.
    const Bytes message = {'s', 'i', 'g', 'n', ' ', 'm', 'e'};
    const auto msg = sign_test::temp_file("kc_message", message);
    for (const auto* m : {&alice, &bob}) {
        // Two hash lengths for each key: with P-256, the 64 bytes of SHA-512 are longer than the
        // order, so that pair also covers shortening the digest.
        for (const auto& [alg, name] : {std::pair{DigestAlg(DigestAlg::Sha256), "sha256"},
                                        std::pair{DigestAlg(DigestAlg::Sha512), "sha512"}}) {
            SCOPED_TRACE(std::string(m == &alice ? "alice " : "bob ") + name);
            const auto id = keychain::find("keychain:" + sha_hex(m->cert_der));
            ASSERT_TRUE(id) << id.error().message();
            // sign takes the message itself and hashes it with alg; openssl hashes the message
            // file again with the same algorithm, so the two have to agree on both.
            const auto sig = id->key.sign(alg, message);
            ASSERT_TRUE(sig) << sig.error().message();
            const auto sig_file = sign_test::temp_file(std::string("kc_sig_") + name, *sig);
            // The public key comes from the generated key file, not from the identity found, so a
            // signature made with the wrong key would be noticed. It is DER, hence -keyform below.
            const auto pub = sign_test::temp_file("kc_pub", m->key->spki);
            const auto r =
                quorvant_testkit::run_tool({"openssl", "dgst", std::string("-") + name, "-verify",
                                            pub, "-keyform", "DER", "-signature", sig_file, msg});
            EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        }
    }
}

// `collect` works on the items of a search alone, so it runs without a store.
TEST(KeychainCollect, FiltersAndNames) {
    // All three certificates share this one key, so the filtering can depend only on the items and
    // the certificates' extensions.
    const auto& key =
        sign_test::openssl_key({"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
    // cn serves as both subject and file name, so each call needs a different one. The extension
    // arguments go at the end of the openssl command.
    const auto cert_with = [&](const std::string& cn, const std::vector<std::string>& ext) {
        const auto pem = sign_test::run_folder() + "/collect_" + cn + ".pem";
        std::vector<std::string> args = {"openssl", "req",       "-x509", "-new", "-key", key.pem,
                                         "-subj",   "/CN=" + cn, "-days", "30",   "-out", pem};
        args.insert(args.end(), ext.begin(), ext.end());
        const auto r = quorvant_testkit::run_tool(args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return sign_test::openssl_out({"x509", "-in", pem, "-outform", "DER"});
    };
    const auto encipher = cert_with("Encipher", {"-addext", "keyUsage=keyEncipherment"});
    const auto signing = cert_with("Signing", {"-addext", "keyUsage=nonRepudiation"});
    const auto plain = cert_with("Plain", {});
    const auto item = [](const std::string& kind, const Bytes& der) {
        return keychain::Item{
            {{"kind", kind}, {"sha256", sha_hex(der)}, {"certificate", b64(der)}}};
    };
    keychain::Search s;
    // The second item is dropped for its kind and the fourth because its certificate can't be
    // decoded; neither makes the whole search fail. "Plain" appears under both kinds but is
    // expected once.
    s.items = {item("identity", encipher), item("certificate", plain), item("identity", signing),
               keychain::Item{{{"kind", "identity"}, {"certificate", "not base64!"}}},
               item("identity", plain)};
    // On a smart card a certificate whose key usage allows key encipherment alone is left out,
    // while one with nonRepudiation or no key usage at all stays. Without the flag all three are
    // kept, and the names get no suffix.
    const struct {
        bool smart_card;
        std::vector<std::string> names;
    } rows[] = {
        {false, {"Encipher", "Signing", "Plain"}},
        {true, {"Signing (smart card)", "Plain (smart card)"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.smart_card);
        const auto got = keychain::collect(s, row.smart_card);
        ASSERT_TRUE(got) << got.error().message();
        std::vector<std::string> names;
        for (const auto& id : *got) {
            names.push_back(id.name.value_or("-"));
            // External marks a key that is used through the store instead of being held in memory.
            EXPECT_EQ(id.key.inner(), quorvant_sign::keys::PrivateKey::Inner::External);
            EXPECT_EQ(id.key.public_key(), key.key);
        }
        // A vector this time: the result must keep the order of the search items.
        EXPECT_EQ(names, row.names);
    }
    keychain::Search failed;
    // A failed search has to surface as an error with its reason, so it can't be mistaken for an
    // empty store.
    failed.failure = "the bus is gone";
    const auto err = keychain::collect(failed, false);
    ASSERT_FALSE(err);
    EXPECT_EQ(err.error().message(), "the Keychain couldn't be searched: the bus is gone");
}

} // namespace

}  // namespace keychain_test
