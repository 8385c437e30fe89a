// A small bounded fuzz driver for entry points shaped like LLVMFuzzerTestOneInput. It runs
// every seed once, then deterministic mutations of the seeds until the time is up. A crash is
// the sanitizer's report (an entry point's own abort saves its input too); a hang is caught by a
// per-input alarm. Deterministic: the same seeds and time give the same inputs, so a failure in
// CI can be replayed with --replay FILE.
//
//   fuzz_target --seconds 5 --seeds DIR [--seeds DIR ...] [--max-len N] [--rss-limit-mb N]
//               [--replay FILE]
//
// With --rss-limit-mb, an input after which the process's peak resident memory exceeds N MiB
// is a finding (saved like a crash): hostile input must not exhaust memory either.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

const std::vector<uint8_t>* g_current = nullptr;

void save_current(const char* why) {
    if (!g_current) return;
    FILE* f = std::fopen("fuzz-failure.bin", "wb");
    if (f) {
        std::fwrite(g_current->data(), 1, g_current->size(), f);
        std::fclose(f);
    }
    std::fprintf(stderr, "fuzz driver: %s; input of %zu bytes saved to fuzz-failure.bin\n", why,
                 g_current->size());
}

extern "C" void on_alarm(int) {
    save_current("an input ran longer than the per-input limit (hang)");
    std::_Exit(3);
}

extern "C" void on_death() { save_current("the target crashed"); }

// Without a sanitizer runtime (the check build) nothing reports a crash: a fault or a trapped
// undefined behaviour saves the input here, on a stack of its own so that a stack overflow is
// caught too, and then ends the process by the same signal so the test still fails as a crash.
extern "C" void on_fault(int sig) {
    if (g_current) {
        const int fd = ::open("fuzz-failure.bin", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            const uint8_t* p = g_current->data();
            size_t left = g_current->size();
            while (left > 0) {
                const ssize_t n = ::write(fd, p, left);
                if (n <= 0) break;
                p += n;
                left -= static_cast<size_t>(n);
            }
            ::close(fd);
        }
        static const char kMsg[] =
            "fuzz driver: the target crashed; input saved to fuzz-failure.bin\n";
        const ssize_t ignored = ::write(STDERR_FILENO, kMsg, sizeof kMsg - 1);
        (void)ignored;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

// A sanitizer reports the faults itself, on its own signal stack, but not an entry point's own
// abort on a broken invariant, whose input would otherwise be lost: under one only the abort is
// caught here.
void install_abort_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_fault;
    sa.sa_flags = SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGABRT, &sa, nullptr);
}

void install_fault_handlers() {
    static std::vector<char> alt(1 << 16);
    stack_t ss{};
    ss.ss_sp = alt.data();
    ss.ss_size = alt.size();
    if (sigaltstack(&ss, nullptr) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = on_fault;
    sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigaction(sig, &sa, nullptr);
}

struct Rng {
    uint64_t s = 0x9E3779B97F4A7C15ull;
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

// Bytes that matter to PDF syntax, spliced in by the mutator.
const char* const kTokens[] = {"obj",  "endobj", "stream\n", "endstream", "<<",   ">>",
                               "[",    "]",      "(",        ")",         "/",    "R",
                               " 0 ",  "xref",   "trailer",  "startxref", "%%EOF", "\\",
                               "-1",   "99999999999", "/Length", "/Filter", "/FlateDecode",
                               "/Prev", "/Type /ObjStm", "/XRefStm", "ID", "EI", "BI", "%PDF-1.7\n"};

void mutate(std::vector<uint8_t>& d, const std::vector<std::vector<uint8_t>>& seeds, Rng& rng,
            size_t max_len) {
    int rounds = 1 + static_cast<int>(rng.below(4));
    for (int r = 0; r < rounds; ++r) {
        switch (rng.below(7)) {
            case 0:
                if (!d.empty()) d[rng.below(d.size())] ^= static_cast<uint8_t>(1u << rng.below(8));
                break;
            case 1:
                if (!d.empty()) d[rng.below(d.size())] = static_cast<uint8_t>(rng.next());
                break;
            case 2: {  // delete a run
                if (d.empty()) break;
                size_t at = rng.below(d.size());
                size_t n = std::min(d.size() - at, 1 + rng.below(16));
                d.erase(d.begin() + static_cast<long>(at), d.begin() + static_cast<long>(at + n));
                break;
            }
            case 3: {  // insert a token
                const char* t = kTokens[rng.below(sizeof kTokens / sizeof kTokens[0])];
                size_t at = rng.below(d.size() + 1);
                d.insert(d.begin() + static_cast<long>(at), t, t + std::strlen(t));
                break;
            }
            case 4: {  // duplicate a run
                if (d.empty()) break;
                size_t at = rng.below(d.size());
                size_t n = std::min(d.size() - at, 1 + rng.below(64));
                std::vector<uint8_t> run(d.begin() + static_cast<long>(at),
                                         d.begin() + static_cast<long>(at + n));
                size_t to = rng.below(d.size() + 1);
                d.insert(d.begin() + static_cast<long>(to), run.begin(), run.end());
                break;
            }
            case 5: {  // splice from another seed
                const auto& o = seeds[rng.below(seeds.size())];
                if (o.empty()) break;
                size_t at = rng.below(o.size());
                size_t n = std::min(o.size() - at, 1 + rng.below(256));
                size_t to = rng.below(d.size() + 1);
                d.insert(d.begin() + static_cast<long>(to), o.begin() + static_cast<long>(at),
                         o.begin() + static_cast<long>(at + n));
                break;
            }
            case 6:  // truncate
                if (!d.empty()) d.resize(rng.below(d.size()));
                break;
        }
    }
    if (d.size() > max_len) d.resize(max_len);
}

void load_seeds(const std::filesystem::path& dir, size_t max_len,
                std::vector<std::vector<uint8_t>>& out) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) return;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && it->file_size(ec) <= max_len) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
        std::ifstream in(p, std::ios::binary);
        out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
}

// Peak resident memory of this process so far, in MiB.
long peak_rss_mb() {
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

void check_memory(long limit_mb) {
    if (limit_mb <= 0) return;
    const long peak = peak_rss_mb();
    if (peak <= limit_mb) return;
    char why[128];
    std::snprintf(why, sizeof why, "peak resident memory reached %ld MiB (limit %ld MiB)", peak,
                  limit_mb);
    save_current(why);
    std::_Exit(4);
}

}  // namespace

extern "C" __attribute__((weak)) void __sanitizer_set_death_callback(void (*)(void));

int main(int argc, char** argv) {
    double seconds = 5;
    size_t max_len = 256 * 1024;
    unsigned per_input_limit = 20;
    long rss_limit_mb = 0;
    std::vector<std::string> seed_dirs;
    std::string replay;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--seconds") seconds = std::atof(next().c_str());
        else if (a == "--seeds") seed_dirs.push_back(next());
        else if (a == "--max-len") max_len = static_cast<size_t>(std::atol(next().c_str()));
        else if (a == "--replay") replay = next();
        else if (a == "--rss-limit-mb") rss_limit_mb = std::atol(next().c_str());
        else {
            std::fprintf(stderr, "usage: %s [--seconds S] [--seeds DIR]... [--max-len N] "
                                 "[--rss-limit-mb N] [--replay FILE]\n", argv[0]);
            return 2;
        }
    }
    signal(SIGALRM, on_alarm);
    if (__sanitizer_set_death_callback) install_abort_handler();
    else install_fault_handlers();
    if (!replay.empty()) {
        std::ifstream in(replay, std::ios::binary);
        std::vector<uint8_t> d{std::istreambuf_iterator<char>(in), {}};
        g_current = &d;
        LLVMFuzzerTestOneInput(d.data(), d.size());
        check_memory(rss_limit_mb);
        return 0;
    }
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& dir : seed_dirs) load_seeds(dir, max_len, seeds);
    if (seeds.empty()) seeds.push_back({});

    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(seconds));
    size_t runs = 0;
    std::vector<uint8_t> input;
    g_current = &input;
    // Seeds first, each once, while time allows.
    for (const auto& s : seeds) {
        if (Clock::now() > deadline) break;
        input = s;
        alarm(per_input_limit);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        alarm(0);
        check_memory(rss_limit_mb);
        ++runs;
    }
    Rng rng;
    while (Clock::now() < deadline) {
        input = seeds[rng.below(seeds.size())];
        mutate(input, seeds, rng, max_len);
        alarm(per_input_limit);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        alarm(0);
        check_memory(rss_limit_mb);
        ++runs;
    }
    std::printf("fuzz driver: %zu inputs from %zu seeds, no failure\n", runs, seeds.size());
    return 0;
}

// The sanitizer runtime calls this before it ends the process on a report.
__attribute__((constructor)) static void qv_install_death_callback() {
    if (__sanitizer_set_death_callback) __sanitizer_set_death_callback(on_death);
}
