// `qv-bench update-download --ca CA --size S --sha256 H URL OUT`: downloads URL to OUT as the
// updater does (partial file, SHA-256 check, rename), trusting CA for the local test server, and
// prints "URL<TAB>ok<TAB>ms=T bytes=N".
//
// `qv-bench update-serve --cert C --key K --port-file P FILE`: serves FILE as /FILE's name over
// HTTPS on 127.0.0.1 and an ephemeral port, written to P, until SIGTERM or SIGINT.

#include "morvo_update/http.hpp"
#include "quorvant_testkit/http_server.hpp"

#include "bench.hpp"

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace qv_bench {
namespace {

int update_download(const Args& args) {
    const auto ca = args.get("--ca");
    const auto size_text = args.get("--size");
    const auto sha = args.get("--sha256");
    if (!ca || !size_text || !sha || args.files.size() != 2) {
        std::fprintf(stderr,
                     "usage: qv-bench update-download --ca CA --size S --sha256 H URL OUT\n");
        return 2;
    }
    std::uint64_t size = 0;
    std::from_chars(size_text->data(), size_text->data() + size_text->size(), size);
    morvo_update::http::Http::Testing testing;
    testing.trust_file = *ca;
    const double t0 = now_ms();
    morvo_update::http::Http http("Quorvant/Update", std::move(testing));
    const morvo_update::http::Control control{morvo_update::http::kRun};
    const auto got = http.download(args.files[0], args.files[1], size, *sha, control, {});
    const double ms = now_ms() - t0;
    if (!got) {
        std::printf("%s\terror\t%s\n", args.files[0].c_str(), got.error().c_str());
        return 1;
    }
    std::printf("%s\tok\tms=%.1f bytes=%llu\n", args.files[0].c_str(), ms,
                static_cast<unsigned long long>(std::filesystem::file_size(args.files[1])));
    return 0;
}

int update_serve(const Args& args) {
    const auto cert = args.get("--cert");
    const auto key = args.get("--key");
    const auto port_file = args.get("--port-file");
    if (!cert || !key || !port_file || args.files.size() != 1) {
        std::fprintf(stderr, "usage: qv-bench update-serve --cert C --key K --port-file P FILE\n");
        return 2;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Blocked before the server's threads start, so that sigwait below receives them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    quorvant_testkit::HttpServer::Options options;
    options.cert = *cert;
    options.key = *key;
    quorvant_testkit::HttpServer server(std::move(options));
    quorvant_testkit::HttpReply reply;
    reply.file = args.files[0];
    server.route("/" + std::filesystem::path(args.files[0]).filename().string(), {reply});
    {
        const std::string tmp = *port_file + ".tmp";
        std::ofstream(tmp) << server.port() << "\n";
        std::filesystem::rename(tmp, *port_file);
    }
    int sig = 0;
    sigwait(&set, &sig);
    return 0;
}

const Registrar kUpdateDownload{{.name = "update-download",
                                 .usage = "--ca CA --size S --sha256 H URL OUT",
                                 .valued_options = {"--ca", "--size", "--sha256"},
                                 .run_whole = update_download}};
const Registrar kUpdateServe{{.name = "update-serve",
                              .usage = "--cert C --key K --port-file P FILE",
                              .valued_options = {"--cert", "--key", "--port-file"},
                              .run_whole = update_serve}};

} // namespace
} // namespace qv_bench
