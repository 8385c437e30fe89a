// The signing library's primitives: a signed file's digest over its two byte ranges (beside
// openssl dgst of the same file), a walk of the largest corpus CMS, and RSA-2048, P-256 and
// brainpoolP512r1 verification of signatures openssl makes at start.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorvant_sign/der.hpp"
#include "quorvant_sign/keys.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using quorvant_sign::der::Tlv;
using quorvant_sign::keys::DigestAlg;
using quorvant_sign::keys::Notes;
using quorvant_sign::keys::PublicKey;
using quorvant_sign::keys::Scheme;
using quorvant_sign::keys::View;
using Bytes = std::vector<std::uint8_t>;

const fs::path kCorpus = QV_CORPUS_DIR;

bool run(std::vector<std::string> args, const std::string& out = "/dev/null") {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

const fs::path& work() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("qv-bench-sign-" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

const Bytes& pgfmanual() {
    static const Bytes bytes = slurp(kCorpus / "long/pgfmanual.pdf");
    return bytes;
}

// A signed file is hashed as the bytes before and after its /Contents; here a cut in the middle.
void BM_Sha256TwoSlices(benchmark::State& state) {
    const View all(pgfmanual());
    if (all.empty()) return state.SkipWithError("corpus missing");
    const std::size_t cut = all.size() / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            DigestAlg(DigestAlg::Sha256).digest({all.first(cut), all.subspan(cut + 16)}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(all.size()));
}
BENCHMARK(BM_Sha256TwoSlices)->Unit(benchmark::kMillisecond);

// The whole openssl process, reading the file itself.
void BM_OpensslDgstSha256(benchmark::State& state) {
    const auto path = (kCorpus / "long/pgfmanual.pdf").string();
    for (auto _ : state) {
        if (!run({"openssl", "dgst", "-sha256", path})) return state.SkipWithError("openssl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(pgfmanual().size()));
}
BENCHMARK(BM_OpensslDgstSha256)->Unit(benchmark::kMillisecond);

// The largest CMS among the signed corpus files.
const Bytes& largest_cms() {
    static const Bytes cms = [] {
        Bytes best;
        for (const char* rel : {"qpdf/digitally-signed.pdf", "pdfjs/bug854315.pdf",
                                "pdfjs/issue16553.pdf", "pdfjs/xfa_filled_imm1344e.pdf",
                                "qpdf/minimal-signed-restricted.pdf"}) {
            const auto dir = work() / fs::path(rel).stem();
            fs::create_directories(dir);
            run({"env", "-C", dir.string(), "pdfsig", "-dump", (kCorpus / rel).string()});
            for (const auto& e : fs::directory_iterator(dir)) {
                auto bytes = slurp(e.path());
                const auto t = Tlv::read(bytes, true, 0);
                if (t && t->first.raw.size() > best.size()) {
                    best.assign(t->first.raw.begin(), t->first.raw.end());
                }
            }
        }
        return best;
    }();
    return cms;
}

std::size_t walk(const Tlv& top) {
    std::size_t n = 0;
    std::vector<Tlv> stack = {top};
    while (!stack.empty()) {
        const Tlv t = stack.back();
        stack.pop_back();
        ++n;
        if ((t.tag & 0x20) == 0) continue;
        const auto kids = t.children();
        if (kids) stack.insert(stack.end(), kids->begin(), kids->end());
    }
    return n;
}

void BM_TlvWalkLargestCms(benchmark::State& state) {
    const auto& cms = largest_cms();
    if (cms.empty()) return state.SkipWithError("no corpus CMS");
    std::size_t elements = 0;
    for (auto _ : state) {
        const auto top = Tlv::only(cms, true);
        elements = walk(*top);
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = static_cast<double>(elements);
    state.counters["bytes"] = static_cast<double>(cms.size());
}
BENCHMARK(BM_TlvWalkLargestCms)->Unit(benchmark::kMicrosecond);

struct Signed {
    PublicKey key;
    Bytes digest, sig;
    bool ok = false;
};

const Bytes kMessage = {'s', 'i', 'g', 'n', 'e', 'd'};

Signed make(const std::string& name, std::vector<std::string> genpkey, const char* dgst,
            DigestAlg alg) {
    Signed out;
    const auto key = (work() / (name + ".pem")).string();
    const auto pub = (work() / (name + ".der")).string();
    const auto msg = (work() / "message").string();
    const auto sig = (work() / (name + ".sig")).string();
    std::ofstream(msg, std::ios::binary).write(reinterpret_cast<const char*>(kMessage.data()),
                                               static_cast<std::streamsize>(kMessage.size()));
    genpkey.insert(genpkey.begin(), {"openssl", "genpkey"});
    genpkey.insert(genpkey.end(), {"-out", key});
    if (!run(genpkey) || !run({"openssl", "pkey", "-in", key, "-pubout", "-outform", "DER", "-out", pub}) ||
        !run({"openssl", "dgst", dgst, "-sign", key, "-out", sig, msg})) {
        return out;
    }
    const auto spki = slurp(pub);
    const auto t = Tlv::only(spki, false);
    if (!t) return out;
    const auto k = PublicKey::from_spki(*t);
    if (!k) return out;
    out.key = *k;
    out.digest = alg.digest({View(kMessage)});
    out.sig = slurp(sig);
    out.ok = true;
    return out;
}

void verify(benchmark::State& state, const Signed& s, const Scheme& scheme, DigestAlg alg) {
    if (!s.ok) return state.SkipWithError("openssl could not make the key");
    for (auto _ : state) {
        Notes notes;
        const auto r = s.key.verify_noting(scheme, alg, s.digest, s.sig, notes);
        if (!r || !*r) return state.SkipWithError("signature did not verify");
    }
}

void BM_VerifyRsa2048(benchmark::State& state) {
    static const Signed s =
        make("rsa", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, "-sha256",
             DigestAlg::Sha256);
    verify(state, s, Scheme::pkcs1v15(), DigestAlg::Sha256);
}
BENCHMARK(BM_VerifyRsa2048)->Unit(benchmark::kMicrosecond);

void BM_VerifyP256(benchmark::State& state) {
    static const Signed s = make("p256", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"},
                                 "-sha256", DigestAlg::Sha256);
    verify(state, s, Scheme::ecdsa(), DigestAlg::Sha256);
}
BENCHMARK(BM_VerifyP256)->Unit(benchmark::kMicrosecond);

void BM_VerifyBrainpoolP512r1(benchmark::State& state) {
    static const Signed s =
        make("bp512", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:brainpoolP512r1"},
             "-sha512", DigestAlg::Sha512);
    verify(state, s, Scheme::ecdsa(), DigestAlg::Sha512);
}
BENCHMARK(BM_VerifyBrainpoolP512r1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(work(), ec);
    return 0;
}
