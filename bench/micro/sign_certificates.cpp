// Certificates: parsing the signer certificates the corpus's signed files carry, building a
// chain through a pool of 500 unrelated certificates beside the three real ones, a P-256
// signature, and making a 4096-bit RSA key (seconds: why new IDs are made on a worker).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorvant_sign/cms.hpp"
#include "quorvant_sign/der.hpp"
#include "quorvant_sign/private_key.hpp"
#include "quorvant_sign/x509.hpp"

// Measures certificate parsing, chain building, P-256 signing and RSA key generation. The parsing
// and chain benchmarks share one lazily built collection: pdfsig dumps the signatures of several
// corpus files into a temporary folder, the DER structure of each dump is walked down to its
// certificate set, and the raw certificates are kept in memory. If the tool or the corpus is
// absent the collection stays empty, and those two benchmarks report an error instead of a time.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::der::Tlv;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::PrivateKey;
using Bytes = std::vector<std::uint8_t>;

const fs::path kCorpus = QV_CORPUS_DIR;

// Starts a program found through PATH and waits for it, with its output discarded. The argv
// pointers refer to the strings in args, which the by-value parameter keeps alive and writable;
// posix_spawnp needs the closing null.
bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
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

Bytes slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The certificate set of a SignedData ContentInfo: [0] → SignedData → its [0] IMPLICIT set. A
// dumped /Contents is padded with zeros after the element.
std::vector<x509::Certificate> certificates_of(const Bytes& cms) {
    // Just the first element is used, so the zero padding behind it does no harm. A step that
    // fails to parse on the way down gives an empty result.
    const auto top = Tlv::read(cms, true, 0);
    if (!top) return {};
    const auto outer = top->first.children();
    if (!outer || outer->size() < 2) return {};
    const auto wrapped = (*outer)[1].children();
    if (!wrapped || wrapped->empty()) return {};
    const auto signed_data = (*wrapped)[0].children();
    if (!signed_data) return {};
    // 0xA0 is context class 0x80, constructed bit 0x20 and tag number 0. The encapsulated content
    // has a [0] of its own, but one level deeper, so this scan of direct children does not meet
    // it.
    for (const auto& e : *signed_data) {
        if (e.tag == 0xA0) return quorvant_sign::cms::carried_certificates(e);
    }
    return {};
}

// Every signature's certificates, by file, as DER.
const std::vector<std::vector<Bytes>>& corpus_sets() {
    // Built on first use and kept for the process, since the framework may call a benchmark
    // function several times while it settles the iteration count. The process id in the folder
    // name keeps parallel runs apart.
    static const std::vector<std::vector<Bytes>> sets = [] {
        std::vector<std::vector<Bytes>> out;
        const auto work = fs::temp_directory_path() / ("qv-bench-certs-" + std::to_string(getpid()));
        for (const char* rel : {"pdfjs/bug854315.pdf", "qpdf/digitally-signed.pdf",
                                "pdfjs/issue16553.pdf", "pdfjs/xfa_filled_imm1344e.pdf",
                                "qpdf/minimal-signed-restricted.pdf"}) {
            const auto dir = work / fs::path(rel).stem();
            fs::create_directories(dir);
            // pdfsig -dump writes into its current directory, hence env -C with a folder per file.
            run({"env", "-C", dir.string(), "pdfsig", "-dump", (kCorpus / rel).string()});
            std::vector<fs::path> dumps;
            for (const auto& e : fs::directory_iterator(dir)) dumps.push_back(e.path());
            // Directory order is unspecified; sorting keeps the order of the sets, and so the
            // choice of the first set of three, the same between runs.
            std::sort(dumps.begin(), dumps.end());
            for (const auto& p : dumps) {
                std::vector<Bytes> set;
                for (const auto& c : certificates_of(slurp(p))) set.push_back(c.der);
                if (!set.empty()) out.push_back(std::move(set));
            }
        }
        fs::remove_all(work);
        return out;
    }();
    return sets;
}

void BM_CertificateParseCorpusSigners(benchmark::State& state) {
    std::vector<Bytes> all;
    for (const auto& set : corpus_sets()) all.insert(all.end(), set.begin(), set.end());
    if (all.empty()) return state.SkipWithError("no corpus certificates");
    for (auto _ : state) {
        for (const auto& der : all) benchmark::DoNotOptimize(x509::Certificate::parse(der));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
    state.counters["certificates"] = static_cast<double>(all.size());
}
BENCHMARK(BM_CertificateParseCorpusSigners)->Unit(benchmark::kMicrosecond);

// The first corpus set of three: a signer with its two issuers.
void BM_BuildChainPoolOf500(benchmark::State& state) {
    const std::vector<Bytes>* real = nullptr;
    for (const auto& set : corpus_sets()) {
        if (set.size() == 3) {
            real = &set;
            break;
        }
    }
    if (!real) return state.SkipWithError("no three-certificate corpus set");
    std::vector<x509::Certificate> mine;
    for (const auto& der : *real) mine.push_back(*x509::Certificate::parse(der));
    // The signer is the one that issued none of the others.
    const x509::Certificate* signer = nullptr;
    for (const auto& c : mine) {
        bool issued = false;
        for (const auto& other : mine) issued |= &other != &c && other.issuer == c.subject;
        if (!issued) signer = &c;
    }
    if (!signer) return state.SkipWithError("no signer");
    const auto key = PrivateKey::generate_p256();
    std::vector<x509::Certificate> pool;
    for (int i = 0; i < 500; ++i) {
        const auto name = x509::Name::build("Unrelated " + std::to_string(i), "", "Pool AG", "", "CH");
        // The serial carries i in two bytes after a leading 1: i = 300 gives 01 01 2C.
        const Bytes serial = {0x01, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)};
        pool.push_back(*x509::Certificate::self_signed(name, *key, {2024, 1, 1, 0, 0, 0}, 5, serial));
    }
    // The real certificates go in last, so a front-to-back search has to pass the 500 others
    // first.
    for (const auto& c : mine) pool.push_back(c);
    std::size_t length = 0;
    for (auto _ : state) {
        const auto chain = x509::build_chain_noted(*signer, pool, std::nullopt);
        length = chain.chain.size();
        benchmark::DoNotOptimize(chain);
    }
    state.counters["chain"] = static_cast<double>(length);
}
BENCHMARK(BM_BuildChainPoolOf500)->Unit(benchmark::kMicrosecond);

void BM_SignP256(benchmark::State& state) {
    const auto key = PrivateKey::generate_p256();
    const Bytes message(4096, 0x5a);
    for (auto _ : state) benchmark::DoNotOptimize(key->sign(DigestAlg(DigestAlg::Sha256), message));
}
BENCHMARK(BM_SignP256)->Unit(benchmark::kMicrosecond);

// The search for primes is random, so single runs differ widely; three fixed iterations keep the
// total time bearable.
void BM_GenerateRsa4096(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(PrivateKey::generate_rsa(4096));
}
BENCHMARK(BM_GenerateRsa4096)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
