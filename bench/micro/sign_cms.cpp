// CMS signatures and CRLs: reading and verifying the largest signature of the signed corpus
// files, building a detached signature with the key operation left out, and reading and
// checking a CRL of about 50,000 entries made by `openssl ca -gencrl`, beside
// `openssl crl -noout -text` of the same file.

#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/revocation.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Times reading, verifying and building CMS signatures, and parsing and querying a large
// revocation list next to the openssl command line. Inputs are made by outside tools on first use,
// in a temporary folder named after the process, and held in function-level statics so that
// repeated benchmark calls reuse them. The largest dumped signature serves twice: it is verified
// directly, and its signer and certificates feed the build benchmark. The revocation list exists
// both as bytes for our parser and as a file for openssl.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace cms = quorvant_sign::cms;
namespace keys = quorvant_sign::keys;
namespace rev = quorvant_sign::revocation;
namespace x509 = quorvant_sign::x509;
using Bytes = std::vector<std::uint8_t>;

bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Bytes read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

const fs::path& folder() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("bench_cms_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// The largest /Contents that pdfsig dumps from the signed corpus files.
const Bytes& largest_signature() {
    // The dumps of the listed files land in one folder and are compared by file size, so any
    // padding in a dump counts too. If pdfsig produced nothing, the result is empty.
    static const Bytes sig = [] {
        const fs::path corpus = QV_CORPUS_DIR;
        const auto dir = folder() / "dumps";
        fs::create_directories(dir);
        for (const char* rel : {"qpdf/digitally-signed.pdf", "pdfjs/bug854315.pdf",
                                "pdfjs/issue16553.pdf", "qpdf/minimal-signed-restricted.pdf"}) {
            run({"env", "-C", dir.string(), "pdfsig", "-dump", (corpus / rel).string()});
        }
        Bytes best;
        for (const auto& e : fs::directory_iterator(dir)) {
            auto b = read(e.path());
            if (b.size() > best.size()) best = std::move(b);
        }
        return best;
    }();
    return sig;
}

// An outside key that answers at once, so that only the building is measured.
class InstantKey : public keys::ExternalKey {
  public:
    // Ignores the digest and the input and returns 256 fixed bytes. The signature value in the
    // built message is filler, good for timing and not for verifying.
    keys::Result<Bytes> sign(keys::DigestAlg, keys::View) const override {
        return Bytes(256, 0x5A);
    }
};

struct Made {
    x509::Certificate signer;
    std::vector<x509::Certificate> chain;
    keys::PrivateKey key;
};

const Made& made() {
    static const Made m = [] {
        const auto sig = cms::SignedData::parse(largest_signature());
        // There is no benchmark state here to report an error through, so missing input ends the
        // program.
        if (!sig || sig->certificates.empty()) std::abort();
        const auto signer = *sig->signer_certificate();
        // The whole carried set is passed on as the chain, as large as in the real signature.
        std::vector<x509::Certificate> chain(sig->certificates.begin(), sig->certificates.end());
        auto key = keys::PrivateKey::external(std::make_shared<InstantKey>(), signer.public_key);
        return Made{signer, chain, std::move(key)};
    }();
    return m;
}

struct Crl {
    fs::path path;
    Bytes bytes;
    x509::Certificate ca, listed;
};

// A CA and a CRL of 50,000 revoked serials, written through openssl ca's own index file.
const Crl& crl() {
    static const Crl c = [] {
        const auto d = folder() / "ca";
        fs::create_directories(d);
        const auto key = (d / "ca.key").string(), pem = (d / "ca.pem").string();
        run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-nodes", "-keyout", key, "-out", pem, "-subj", "/CN=Bench CA", "-days", "3650"});
        {
            // The inner scope closes the stream, so the index is flushed to disk before openssl
            // reads it.
            std::ofstream index(d / "index.txt");
            for (int i = 0; i < 50000; ++i) {
                char serial[16];
                // openssl expects an even number of hex digits, which %08X guarantees. Serials run
                // from 10000000 to 1000C34F; the leading 10 keeps the top bit clear, so each is a
                // positive four-byte DER integer.
                std::snprintf(serial, sizeof serial, "%08X", 0x10000000 + i);
                index << "R\t351231000000Z\t240101000000Z,keyCompromise\t" << serial
                      << "\tunknown\t/CN=Revoked " << i << "\n";
            }
        }
        std::ofstream(d / "crlnumber") << "01\n";
        std::ofstream(d / "ca.cnf")
            << "[ca]\ndefault_ca=c\n[c]\ndatabase=" << (d / "index.txt").string()
            << "\ncrlnumber=" << (d / "crlnumber").string()
            << "\ndefault_md=sha256\ndefault_crl_days=30\n";
        const auto der = (d / "list.crl").string(), text = (d / "list.pem").string();
        run({"openssl", "ca", "-config", (d / "ca.cnf").string(), "-gencrl", "-cert", pem,
             "-keyfile", key, "-out", text});
        // openssl ca writes the list as PEM, while the parser is given DER.
        run({"openssl", "crl", "-in", text, "-outform", "DER", "-out", der});
        const auto ca_der = (d / "ca.der").string();
        run({"openssl", "x509", "-in", pem, "-outform", "DER", "-out", ca_der});
        auto ca = x509::Certificate::parse(read(ca_der));
        if (!ca) std::abort();
        // Stands in for a revoked certificate without issuing one. The CA is self-signed, so the
        // copy's issuer is the CA's own name, the same as the list's issuer; just the serial has
        // to change. The copy is fit for a lookup, as its DER and signature still belong to the
        // CA.
        auto listed = *ca;
        listed.serial = {0x10, 0x00, 0xC3, 0x4F}; // 49,999: the last entry
        return Crl{der, read(der), *ca, listed};
    }();
    return c;
}

void BM_ParseVerifyLargestCorpusSignature(benchmark::State& state) {
    const auto& sig = largest_signature();
    for (auto _ : state) {
        auto sd = cms::SignedData::parse(sig);
        // Fresh in each round, so notes do not pile up across iterations.
        keys::Notes notes;
        auto ok = sd->verify_signature_noting(*sd->signer_certificate(), {}, notes);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["bytes"] = static_cast<double>(sig.size());
}
BENCHMARK(BM_ParseVerifyLargestCorpusSignature)->Unit(benchmark::kMicrosecond);

void BM_BuildWithoutKeyOperation(benchmark::State& state) {
    const auto& m = made();
    // A ready 32-byte digest is passed in, so no document content is hashed in the loop.
    const Bytes digest(32, 0x11);
    for (auto _ : state) {
        auto built = cms::build(
            {.key = m.key, .signer = m.signer, .chain = m.chain, .message_digest = digest});
        benchmark::DoNotOptimize(built);
    }
}
BENCHMARK(BM_BuildWithoutKeyOperation)->Unit(benchmark::kMicrosecond);

void BM_CrlParseCheck(benchmark::State& state) {
    const auto& c = crl();
    for (auto _ : state) {
        auto list = rev::CertificateList::parse(c.bytes);
        // Asking about the list's own issue time keeps the answer independent of the clock, even
        // after the 30 days it is valid for. The kind is checked below so that a failed lookup
        // cannot pass as a fast one.
        auto answer = list->check(c.listed, c.ca, list->this_update);
        if (answer.kind != rev::RevocationAnswer::Kind::Revoked) state.SkipWithError("not revoked");
        benchmark::DoNotOptimize(answer);
    }
    state.counters["entries"] = 50000;
    state.counters["bytes"] = static_cast<double>(c.bytes.size());
}
BENCHMARK(BM_CrlParseCheck)->Unit(benchmark::kMillisecond);

// The figure includes starting a process and formatting the text. The child's work shows in wall
// time, as the CPU column covers this process.
void BM_OpensslCrlText(benchmark::State& state) {
    const auto& c = crl();
    for (auto _ : state) {
        run({"openssl", "crl", "-inform", "DER", "-in", c.path.string(), "-noout", "-text"});
    }
}
BENCHMARK(BM_OpensslCrlText)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
