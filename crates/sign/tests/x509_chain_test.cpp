// Chain building over certificates issued by openssl, and over the real certificates of a
// signed corpus file against `openssl verify -attime`.

#include "quorvant_sign/x509.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

#include "samples.hpp"
#include "x509_fixture.hpp"

#include <gtest/gtest.h>

namespace x509_chain_test {

namespace {

namespace x509 = quorvant_sign::x509;
using quorvant_sign::der::Time;
using sign_test::issue;
using x509::Certificate;

constexpr const char* kCa = "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign\n";
constexpr const char* kLeaf = "keyUsage=critical,digitalSignature\n";

std::vector<std::string> subjects(const x509::ChainResult& r) {
    std::vector<std::string> out;
    for (const auto* c : r.chain)
        out.push_back(c->subject.display_name());
    return out;
}

std::string note_of(const x509::ChainResult& r) {
    return r.note ? r.note->english : "";
}

std::string sentence(std::string_view templ, const std::string& a, const std::string& b) {
    return quorvant_sign::pdf::types::Detail::of(
               templ, quorvant_sign::pdf::types::DetailArgument::pair(a, b))
        .english;
}

TEST(Chain, Cases) {
    const auto& root = issue("ch_root", "/CN=Root", kCa).cert;
    const auto& inter = issue("ch_inter", "/CN=Inter", kCa, "ch_root").cert;
    const auto& leaf = issue("ch_leaf", "/CN=Leaf", kLeaf, "ch_inter").cert;
    // Intermediates under the same name and key, each refused for one reason.
    const auto& no_bc =
        issue("ch_nobc", "/CN=Inter", "keyUsage=keyCertSign\n", "ch_root", 3650, "ch_inter").cert;
    const auto& no_certsign =
        issue("ch_nocs", "/CN=Inter",
              "basicConstraints=critical,CA:TRUE\nkeyUsage=digitalSignature\n", "ch_root", 3650,
              "ch_inter")
            .cert;
    const auto& crit =
        issue("ch_crit", "/CN=Inter", std::string(kCa) + "1.2.3.4=critical,ASN1:NULL\n", "ch_root",
              3650, "ch_inter")
            .cert;
    const auto& short_lived = issue("ch_short", "/CN=Inter", kCa, "ch_root", 1, "ch_inter").cert;
    // Roots: version 1, with an unknown critical extension, and with path length 0.
    const auto& v1_root = issue("ch_v1root", "/CN=Root", "", {}, 3650, "ch_root").cert;
    const auto& crit_root =
        issue("ch_critroot", "/CN=Root", std::string(kCa) + "1.2.3.4=critical,ASN1:NULL\n", {},
              3650, "ch_root")
            .cert;
    const auto& pl0_root =
        issue("ch_pl0root", "/CN=Root", "basicConstraints=critical,CA:TRUE,pathlen:0\n", {}, 3650,
              "ch_root")
            .cert;
    const auto& other = issue("ch_other", "/CN=Other", kCa).cert;
    ASSERT_EQ(v1_root.version, 0u);
    ASSERT_FALSE(no_bc.basic_constraints);
    ASSERT_EQ(crit.unknown_critical, std::vector<std::string>{"1.2.3.4"});
    const auto later = short_lived.not_after.add_seconds(1);

    const auto not_ca = sentence(x509::kChainNotCa, "Inter", "Leaf");
    struct Row {
        const char* what;
        const Certificate* signer;
        std::vector<Certificate> pool;
        std::optional<Time> time;
        std::vector<std::string> chain;
        std::string note;
    };
    const std::vector<Row> rows = {
        {"a self-issued signer stands alone", &root, {root, inter}, {}, {"Root"}, ""},
        {"an empty pool", &leaf, {}, {}, {"Leaf"}, ""},
        {"the whole chain, in any pool order",
         &leaf,
         {other, root, inter},
         {},
         {"Leaf", "Inter", "Root"},
         ""},
        {"version 3 without basicConstraints is no CA", &leaf, {no_bc, root}, {}, {"Leaf"}, not_ca},
        {"a version 1 self-signed root is a CA",
         &leaf,
         {inter, v1_root},
         {},
         {"Leaf", "Inter", "Root"},
         ""},
        {"no keyCertSign is no CA", &leaf, {no_certsign}, {}, {"Leaf"}, not_ca},
        {"an intermediate with an unknown critical extension",
         &leaf,
         {crit, root},
         {},
         {"Leaf"},
         sentence(x509::kChainUnknownCritical, "Inter", "Leaf")},
        {"a root with an unknown critical extension",
         &leaf,
         {inter, crit_root},
         {},
         {"Leaf", "Inter", "Root"},
         ""},
        {"path length 0 above an intermediate",
         &leaf,
         {inter, pl0_root},
         {},
         {"Leaf", "Inter"},
         sentence(x509::kChainPathLength, "Root", "Inter")},
        {"path length 0 on the direct issuer", &inter, {pl0_root}, {}, {"Inter", "Root"}, ""},
        {"one second after the issuer's notAfter",
         &leaf,
         {short_lived},
         later,
         {"Leaf"},
         sentence(x509::kChainValidity, "Inter", "Leaf")},
        {"without a time the same issuer is accepted",
         &leaf,
         {short_lived, root},
         {},
         {"Leaf", "Inter", "Root"},
         ""},
        {"the first refused, the second accepted: no note",
         &leaf,
         {no_bc, inter, root},
         later,
         {"Leaf", "Inter", "Root"},
         ""},
        {"the last refusal of the level wins",
         &leaf,
         {short_lived, no_bc},
         later,
         {"Leaf"},
         not_ca},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto r = x509::build_chain_noted(*row.signer, row.pool, row.time);
        EXPECT_EQ(subjects(r), row.chain);
        EXPECT_EQ(note_of(r), row.note);
        ASSERT_FALSE(r.chain.empty());
        EXPECT_EQ(r.chain[0], row.signer);
        // Every further entry points into the pool: nothing is copied.
        for (std::size_t i = 1; i < r.chain.size(); ++i) {
            EXPECT_GE(r.chain[i], row.pool.data());
            EXPECT_LT(r.chain[i], row.pool.data() + row.pool.size());
        }
    }
    // The issuer twice: the first copy in pool order.
    const std::vector<Certificate> twice = {inter, inter, root};
    const auto r = x509::build_chain_noted(leaf, twice, {});
    ASSERT_EQ(r.chain.size(), 3u);
    EXPECT_EQ(r.chain[1], &twice[0]);
}

TEST(Chain, CrossSignedPairStops) {
    // A and B each issued by the other: after signer, A, B the only issuer of B is A again.
    issue("mu_b0", "/CN=B", kCa);
    const auto& a = issue("mu_a", "/CN=A", kCa, "mu_b0").cert;
    const auto& b = issue("mu_b", "/CN=B", kCa, "mu_a", 3650, "mu_b0").cert;
    const auto& leaf = issue("mu_leaf", "/CN=Leaf M", kLeaf, "mu_a").cert;
    ASSERT_TRUE(a.signed_by(b));
    ASSERT_TRUE(b.signed_by(a));
    const std::vector<Certificate> pool = {b, a};
    const auto r = x509::build_chain_noted(leaf, pool, {});
    EXPECT_EQ(subjects(r), (std::vector<std::string>{"Leaf M", "A", "B"}));
    EXPECT_FALSE(r.note.has_value());
}

TEST(Chain, StopsAtTenCertificates) {
    // Twelve CA certificates, each issued by the one before; the first one's issuer is absent.
    issue("ten_top", "/CN=Top", kCa);
    std::vector<Certificate> pool;
    std::string previous = "ten_top";
    for (int i = 0; i < 12; ++i) {
        const auto name = "ten_" + std::to_string(i);
        pool.push_back(issue(name, "/CN=Level " + std::to_string(i), kCa, previous).cert);
        previous = name;
    }
    const auto signer = pool.back();
    pool.pop_back();
    const auto r = x509::build_chain_noted(signer, pool, {});
    EXPECT_EQ(r.chain.size(), x509::kMaxChain);
    EXPECT_EQ(r.chain.back()->subject.display_name(), "Level 2");
    EXPECT_FALSE(r.note.has_value());
}

// Seconds since 1970 of a time, for openssl's -attime.
std::int64_t unix_of(const Time& t) {
    const std::int64_t y = t.month <= 2 ? std::int64_t(t.year) - 1 : t.year;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t m = t.month;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

TEST(Chain, RealCertificatesAgreeWithOpensslVerify) {
    QV_REQUIRE_CORPUS();
    const sign_test::Signature* sig = nullptr;
    for (const auto& s : sign_test::corpus_signatures()) {
        if (s.name == "pdfjs/bug854315.pdf sig0") sig = &s;
    }
    ASSERT_NE(sig, nullptr);
    ASSERT_EQ(sig->certificates.size(), 3u);
    std::vector<Certificate> certs;
    for (const auto& d : sig->certificates)
        certs.push_back(*Certificate::parse(d));
    const auto& signer = certs[2];
    const std::vector<Certificate> pool = {certs[0], certs[1]};

    quorvant_testkit::TempDir dir;
    const auto pem = [&](const Certificate& c, const std::string& name) {
        const auto path = dir.file(name);
        quorvant_testkit::write_file(path, x509::to_pem(c));
        return path;
    };
    const auto root = pem(certs[0], "root.pem"), inter = pem(certs[1], "inter.pem"),
               leaf = pem(signer, "leaf.pem");
    const auto verify = [&](const Time& t) {
        return quorvant_testkit::run_tool({"openssl", "verify", "-attime",
                                           std::to_string(unix_of(t)), "-CAfile", root,
                                           "-untrusted", inter, leaf});
    };

    const auto signing = signer.not_before.add_seconds(86400);
    const auto r = x509::build_chain_noted(signer, pool, signing);
    ASSERT_EQ(r.chain.size(), 3u);
    EXPECT_EQ(r.chain[1], &pool[1]);
    EXPECT_EQ(r.chain[2], &pool[0]);
    EXPECT_FALSE(r.note.has_value());
    EXPECT_EQ(verify(signing).exit_code, 0) << verify(signing).out;

    const auto late = certs[1].not_after.add_seconds(1);
    const auto stopped = x509::build_chain_noted(signer, pool, late);
    EXPECT_EQ(stopped.chain.size(), 1u);
    EXPECT_EQ(note_of(stopped), sentence(x509::kChainValidity, "QuoVadis SuisseID Qualified CA",
                                         "Paul Frey (Qualified Signature)"));
    EXPECT_NE(verify(late).exit_code, 0);
}

} // namespace

}  // namespace x509_chain_test
