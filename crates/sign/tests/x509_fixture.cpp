/*
 * Supplies the X.509 tests with certificates by two routes. One assembles DER by hand and inserts
 * the caller's version, serial and signature bytes as given, so malformed encodings can be made
 * too. The other runs the openssl command line to make a key, a certificate and its DER form, then
 * parses the result and keeps it in a map until the process ends. Issuers and shared keys are read
 * back from the run folder, so they must be issued before the certificates that name them.
 */
#include "x509_fixture.hpp"

#include "quorvant_sign/der.hpp"
#include "quorvant_testkit/tool.hpp"

#include "openssl_keys.hpp"

#include <gtest/gtest.h>

#include <map>

namespace sign_test {

namespace der = quorvant_sign::der;
using quorvant_testkit::run_tool;

// `critical` goes in as raw content, so a BOOLEAN of {0x01}, or one with no content, is written
// just as given; the value is wrapped in an OCTET STRING (0x04).
Bytes extension(const std::string& oid, const std::optional<Bytes>& critical, const Bytes& value) {
    std::vector<Bytes> parts = {der::oid(oid)};
    if (critical) parts.push_back(der::tlv(0x01, *critical));
    parts.push_back(der::tlv(0x04, value));
    return der::seq(parts);
}

Bytes Synthetic::bytes() const {
    const auto name = quorvant_sign::x509::Name::build("Test", "", "", "", "").der;
    const std::string nb = "240101000000Z", na = "250101000000Z";
    const auto validity =
        der::seq({der::tlv(0x17, {reinterpret_cast<const std::uint8_t*>(nb.data()), nb.size()}),
                  der::tlv(0x17, {reinterpret_cast<const std::uint8_t*>(na.data()), na.size()})});
    const auto spki = der::seq({der::algorithm("1.2.3.4"), der::bit_string(Bytes{0})});
    const auto alg = der::algorithm("1.2.840.10045.4.3.2");
    std::vector<Bytes> tbs;
    if (version) tbs.push_back(*version);
    // The same name serves as issuer and subject, and `alg` is repeated outside the TBS because
    // X.509 requires the two to match.
    tbs.insert(tbs.end(), {serial, alg, name, validity, name, spki});
    // An empty list leaves out the whole [3] element instead of writing an empty SEQUENCE.
    if (!extensions.empty()) tbs.push_back(der::tlv(0xA3, der::seq(extensions)));
    return der::seq({der::seq(tbs), alg, signature});
}

// The name alone is the cache key: a second call with a known name returns the first certificate,
// whatever the other arguments say. Failures are recorded with EXPECT, so the call still returns
// an entry.
const Issued& issue(const std::string& name, const std::string& subject, const std::string& ext,
                    const std::string& issuer, int days, const std::string& key_of) {
    // Map nodes stay put on insertion, so references returned earlier remain valid.
    static std::map<std::string, Issued> made;
    if (const auto it = made.find(name); it != made.end()) return it->second;
    const auto base = run_folder() + "/" + name;
    quorvant_testkit::write_file(base + ".ext", "[v3]\n" + ext);
    auto ok = [](const quorvant_testkit::ToolResult& r) { EXPECT_EQ(r.exit_code, 0) << r.err; };
    if (key_of.empty()) {
        ok(run_tool({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt",
                     "ec_paramgen_curve:P-256", "-out", base + ".key"}));
    } else {
        ok(run_tool({"cp", run_folder() + "/" + key_of + ".key", base + ".key"}));
    }
    std::vector<std::string> args;
    if (issuer.empty() && ext.empty()) {
        // Without extensions openssl writes a version 1 certificate.
        ok(run_tool({"openssl", "req", "-new", "-key", base + ".key", "-subj", subject, "-config",
                     base + ".ext", "-out", base + ".csr"}));
        args = {"openssl",  "x509",        "-req",    "-in",  base + ".csr",
                "-signkey", base + ".key", "-sha256", "-out", base + ".pem"};
    } else if (issuer.empty()) {
        args = {"openssl",     "req",         "-new",    "-x509",       "-key",
                base + ".key", "-subj",       subject,   "-extensions", "v3",
                "-config",     base + ".ext", "-sha256", "-out",        base + ".pem"};
    } else {
        ok(run_tool({"openssl", "req", "-new", "-key", base + ".key", "-subj", subject, "-config",
                     base + ".ext", "-out", base + ".csr"}));
        const auto ib = run_folder() + "/" + issuer;
        // The serial is 100 plus the number of certificates finished so far, 101 when only the
        // root exists, so no two signed in this branch share one.
        args = {"openssl",
                "x509",
                "-req",
                "-in",
                base + ".csr",
                "-CA",
                ib + ".pem",
                "-CAkey",
                ib + ".key",
                "-set_serial",
                std::to_string(made.size() + 100),
                "-extfile",
                base + ".ext",
                "-extensions",
                "v3",
                "-sha256",
                "-out",
                base + ".pem"};
    }
    args.insert(args.end(), {"-days", std::to_string(days)});
    ok(run_tool(args));
    ok(run_tool(
        {"openssl", "x509", "-in", base + ".pem", "-outform", "DER", "-out", base + ".der"}));
    const auto text = quorvant_testkit::read_file(base + ".der");
    Issued out;
    out.name = name;
    out.der.assign(text.begin(), text.end());
    auto parsed = quorvant_sign::x509::Certificate::parse(out.der);
    EXPECT_TRUE(parsed.has_value()) << name << ": " << (parsed ? "" : parsed.error().message());
    if (parsed) out.cert = std::move(*parsed);
    return made.emplace(name, std::move(out)).first->second;
}

} // namespace sign_test
