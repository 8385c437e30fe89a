// Digital-ID files: writing a P-256 ID and opening that file (1,800,000 derivation rounds
// each), beside openssl making and reading a file of the same strength in the same run. The
// cost is the point of the iteration count: it is why new and opened IDs run on a worker.

#include "quorvant_sign/pkcs12.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Times writing and opening a password-protected digital ID, then has openssl export and read such
// files for comparison. One key and self-signed certificate, made on first use, supply our side;
// the openssl export works from a pair that openssl makes itself. Iteration counts are fixed at
// three because key derivation makes a single pass slow by design. Files for openssl pass through
// a temporary folder that the last benchmark removes.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace p12 = quorvant_sign::pkcs12;
namespace x509 = quorvant_sign::x509;
using quorvant_sign::keys::PrivateKey;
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

const fs::path& folder() {
    static const fs::path dir = [] {
        auto d = fs::temp_directory_path() / ("bench_pkcs12_" + std::to_string(getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

const p12::DigitalId& id() {
    static const p12::DigitalId made = [] {
        auto key = PrivateKey::generate_p256();
        auto cert = x509::Certificate::self_signed(x509::Name::build("Bench", "", "", "", ""), *key,
                                                   {2026, 1, 1, 0, 0, 0}, 2, Bytes{1});
        // The certificate above was signed with this key, so the key may be moved only now.
        return p12::DigitalId{std::move(*key), std::move(*cert), {}, std::string("Bench")};
    }();
    return made;
}

void BM_WriteP256(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(p12::write(id(), "bench password"));
}
BENCHMARK(BM_WriteP256)->Unit(benchmark::kMillisecond)->Iterations(3);

// The file is written once before the loop, so the time covers opening alone.
void BM_OpenWritten(benchmark::State& state) {
    const auto file = p12::write(id(), "bench password");
    for (auto _ : state)
        benchmark::DoNotOptimize(p12::open(*file, "bench password"));
}
BENCHMARK(BM_OpenWritten)->Unit(benchmark::kMillisecond)->Iterations(3);

// The peer: openssl pkcs12 -export with the same counts, and -info of our file.
void BM_OpensslExport(benchmark::State& state) {
    const auto key = (folder() / "key.pem").string();
    const auto cert = (folder() / "cert.pem").string();
    run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
         "-nodes", "-keyout", key, "-subj", "/CN=Bench", "-out", cert});
    const auto out = (folder() / "peer.p12").string();
    for (auto _ : state) {
        // -iter applies to the encryption of the key, that of the certificate and the MAC, so 3 ×
        // 600,000 gives the 1,800,000 rounds of our own files. No shell is involved, so the
        // password with its space stays one argument.
        if (!run({"openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-iter", "600000",
                  "-macalg", "sha256", "-maciter", "-passout", "pass:bench password", "-out",
                  out})) {
            state.SkipWithError("openssl pkcs12 -export failed");
        }
    }
}
BENCHMARK(BM_OpensslExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpensslInfo(benchmark::State& state) {
    const auto file = p12::write(id(), "bench password");
    const auto path = (folder() / "ours.p12").string();
    // The temporary stream closes at the end of this statement, so the file is complete before
    // openssl opens it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file->data()),
               static_cast<std::streamsize>(file->size()));
    for (auto _ : state) {
        // With -nokeys no private key is written out, so openssl has no output passphrase to ask
        // for.
        if (!run({"openssl", "pkcs12", "-info", "-nokeys", "-in", path, "-passin",
                  "pass:bench password"})) {
            state.SkipWithError("openssl pkcs12 -info failed");
        }
    }
    // Benchmarks run in the order they are registered, so this one has to stay last among the
    // users of folder(): its static creates the directory once, and a later user would find it
    // gone.
    fs::remove_all(folder());
}
BENCHMARK(BM_OpensslInfo)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
