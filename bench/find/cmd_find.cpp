// `qv-bench find --query TEXT [--unpaced] FILE...`: the application on the headless harness
// with the document's real render pool and its workers. Once the first page shows, the find
// opens with TEXT the way the find view option opens it, and passes run when the window's loop
// would run them: when a requested repaint falls due, woken early by any thread's request, and
// at most 60 a second, as a window's buffer swap on a 60 Hz display holds them.
// It prints
//   pages                 the document's pages
//   pdftotext_ms          pdftotext writing the same file's text (run first, alone)
//   search_ms             from opening the find until every page is searched
//   pages_per_s           pages searched a second meanwhile
//   passes, pass_ms       passes run meanwhile and their wall time in all (logic and ui)
//   pass_cpu_ms           the main thread's processor time in them
//   full_passes           passes that took in as many results as one pass takes
//   matches               matches once every page is searched
//   key_med_ms, key_max_ms  `rerun_find` with all pages held, once per prefix of TEXT (one a
//                         keystroke, as typed from an empty field), five rounds
//   key_ms_by_length      the median for each prefix length, a/b/c...
//   chars, chars_pages    characters of the document's text as the text layers arrived, and
//                         the pages counted (a layer let go of before a pass saw it is not)
//   seq_bytes             bytes of the search sequences the find keeps
//   layer_bytes           bytes of the text layers still held (glyph geometry), and the most
//   layer_peak_bytes      held after any pass of the search
//   bytes_per_char        (seq_bytes + layer_bytes) / chars
//   rss_open_kb           resident memory as the find opens, the first page shown
//   rss_end_kb, hwm_kb    resident memory once every page is searched, and the process's peak
// --unpaced runs passes back to back instead: the pool's own pace under the per-pass limit.
// The harness adds the peak resident memory of the process and its children (rss_kb).
//
// Built into the program qv-bench-app, which qv-bench runs for this subcommand.

#include "bench.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "quorvant_render/text/page_text.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/cache.hpp"

extern char** environ;

namespace qv_bench {
namespace {

namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kFindLimit = 300s;  // for one phase
constexpr auto kQuiet = 10s;       // no repaint pending nor requested: nothing will come
constexpr int kKeyRounds = 5;
constexpr auto kFindFrame = std::chrono::nanoseconds(16'666'667);

double seconds_now() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

std::uint64_t find_thread_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

// A line of /proc/self/status in kilobytes ("VmRSS", "VmHWM").
long status_kb(std::string_view key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':')
            return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

// pdftotext writing the file's text to nowhere: milliseconds, or -1 when it did not run.
double pdftotext_ms(const std::string& file) {
    std::vector<std::string> argv_s = {"pdftotext", "-q", file, "/dev/null"};
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    const double start = now_ms();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "pdftotext", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return now_ms() - start;
}

// Characters of a layer: the code points of its glyph texts.
std::uint64_t layer_chars(const quorvant_render::text::PageText& t) {
    std::uint64_t n = 0;
    for (const auto& g : t.glyphs())
        for (unsigned char c : g.text) n += (c & 0xC0) != 0x80;
    return n;
}

// Heap and inline bytes of a layer's glyph geometry, texts and line data.
std::uint64_t layer_bytes(const quorvant_render::text::PageText& t) {
    std::uint64_t n = sizeof(t) + t.glyphs().capacity() * sizeof(quorvant_render::text::TextGlyph) +
                      t.line_numbers().capacity() * sizeof(std::uint32_t) +
                      t.space_before().capacity() / 8;
    for (const auto& g : t.glyphs())
        if (g.text.capacity() > 15) n += g.text.capacity() + 1;  // beyond the inline buffer
    return n;
}

// Runs passes as the window's loop does: a pass when the earliest requested repaint is due,
// any thread's request waking the wait to look again.
class Loop {
public:
    Loop(qt::Harness& h, bool unpaced) : h_(h), unpaced_(unpaced) {
        h_.set_step_seconds(0);
        h_.ctx().set_clock(seconds_now);
        h_.ctx().set_repaint_callback([this] {
            std::lock_guard lock(mutex_);
            woken_ = true;
            wake_.notify_one();
        });
    }
    ~Loop() { h_.ctx().set_repaint_callback({}); }

    // One pass; its wall and processor time are added up.
    void pass() {
        h_.advance(seconds_now() - h_.time());
        const auto wall = Clock::now();
        last_ = wall;
        const std::uint64_t cpu = find_thread_ns();
        h_.step();
        cpu_ns += find_thread_ns() - cpu;
        wall_ns += static_cast<std::uint64_t>((Clock::now() - wall).count());
        ++passes;
    }

    // Waits until a pass is due; false when nothing is pending and nothing asks for one.
    bool wait_due() {
        if (unpaced_) return true;
        std::this_thread::sleep_until(last_ + kFindFrame);
        for (;;) {
            const auto d = h_.ctx().next_repaint_deadline();
            const double now = seconds_now();
            if (d && *d <= now) return true;
            std::unique_lock lock(mutex_);
            if (woken_) {
                woken_ = false;
                continue;
            }
            if (d) {
                wake_.wait_for(lock, std::chrono::duration<double>(*d - now));
            } else if (!wake_.wait_for(lock, kQuiet, [&] { return woken_; })) {
                return false;
            }
        }
    }

    std::uint64_t cpu_ns = 0, wall_ns = 0;
    int passes = 0;

private:
    qt::Harness& h_;
    bool unpaced_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    Clock::time_point last_{};
};

// Nothing left to render and every visible page shows a picture.
bool first_page_shown(const cv::DocView& v) {
    if (!v.render.render_queue.empty() || v.render.visible_pages.empty()) return false;
    for (std::uint32_t p : v.render.visible_pages) {
        if (v.render.pages.contains(p) || v.render.errors.contains(p)) continue;
        auto t = v.render.tiles.lower_bound(cv::cache::TileKey{p, 0, 0, 0});
        if (t == v.render.tiles.end() || t->first.page != p) return false;
    }
    return true;
}

std::optional<std::string> find_file(const Args& args, const std::string& file, Fields& fields) {
    const auto query = args.get("--query");
    if (!query || query->empty()) return "--query TEXT is required";
    const bool unpaced = args.has("--unpaced");
    const auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";

    const double pdftotext = pdftotext_ms(file);

    auto owned = std::make_unique<quorvant_ui::app::QuorvantApp>();
    quorvant_ui::app::QuorvantApp* app = owned.get();
    const std::string name = file.substr(file.rfind('/') + 1);
    if (auto opened = app->open_bytes_with_focus(name, bytes, true); !opened) return opened.error();
    qt::Harness h(std::move(owned), {1440, 920});
    Loop loop(h, unpaced);
    if (app->docs.empty()) return "the document has no tab";
    cv::DocView& view = app->docs.front();

    // The document as it first shows.
    auto phase_start = Clock::now();
    for (loop.pass(); !first_page_shown(view); loop.pass()) {
        if (Clock::now() - phase_start > kFindLimit || !loop.wait_due())
            return "the first page did not show";
    }
    const long rss_open = status_kb("VmRSS");
    const std::uint64_t total = view.page_count;

    // The find opens and searches as pages arrive.
    loop.cpu_ns = loop.wall_ns = 0;
    loop.passes = 0;
    std::map<std::uint32_t, std::uint64_t> counted;  // page -> bytes of its layer
    std::uint64_t chars = 0, layers_peak = 0;
    const auto count_layers = [&] {
        std::uint64_t held = 0;
        for (const auto& [p, t] : view.render.text_layers) {
            if (!t) continue;
            auto [it, fresh] = counted.try_emplace(p, 0);
            if (fresh) {
                chars += layer_chars(*t);
                it->second = layer_bytes(*t);
            }
            held += it->second;
        }
        layers_peak = std::max(layers_peak, held);
    };
    int full_passes = 0;
    const auto start = Clock::now();
    if (auto e = app->set_option("find", *query)) return *e;
    // The find opens between passes, where nothing asks for the pass that starts its search (a
    // view option given at launch comes before the first pass, a key press brings its own): the
    // window is asked for one as a key press would.
    h.ctx().request_repaint();
    while (view.render.pages_searched() < total) {
        if (Clock::now() - start > kFindLimit) return "the search did not end within its limit";
        if (!loop.wait_due())
            return "the search stopped at " + std::to_string(view.render.pages_searched()) + " of " +
                   std::to_string(total) + " pages";
        const std::uint64_t before = view.render.pages_searched();
        loop.pass();
        if (view.render.pages_searched() >= before + cv::cache::kMaxResultsPerCall) ++full_passes;
        count_layers();
    }
    const double search_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!view.find) return "the find closed";
    const std::size_t matches = view.find->matches.size();

    // Keystrokes with every page held: each prefix of the query, typed into an empty field.
    std::vector<double> keys;
    std::vector<std::vector<double>> by_length(query->size());
    for (int round = 0; round < kKeyRounds; ++round) {
        for (std::size_t n = 1; n <= query->size(); ++n) {
            view.find->query = query->substr(0, n);
            const auto a = Clock::now();
            view.rerun_find();
            const double t = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
            keys.push_back(t);
            by_length[n - 1].push_back(t);
        }
    }
    if (view.find->matches.size() != matches) return "the rerun found other matches";
    std::sort(keys.begin(), keys.end());
    std::string key_lengths;
    for (auto& k : by_length) {
        std::sort(k.begin(), k.end());
        char b[32];
        std::snprintf(b, sizeof b, "%s%.1f", key_lengths.empty() ? "" : "/", k[k.size() / 2]);
        key_lengths += b;
    }

    std::uint64_t seq_bytes = 0, text_bytes = 0;
    for (const auto& [p, s] : view.render.search_texts)
        if (s) seq_bytes += s->bytes();
    for (const auto& [p, t] : view.render.text_layers)
        if (t) text_bytes += layer_bytes(*t);
    const long hwm = status_kb("VmHWM");
    const long rss_end = status_kb("VmRSS");

    const auto ms = [](double v) { return std::to_string(static_cast<long>(v + 0.5)); };
    const auto ms2 = [](double v) {
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", v);
        return std::string(b);
    };
    fields.emplace_back("pages", std::to_string(total));
    fields.emplace_back("pdftotext_ms", pdftotext < 0 ? std::string("-") : ms(pdftotext));
    fields.emplace_back("search_ms", ms(search_ms));
    fields.emplace_back("pages_per_s", ms(static_cast<double>(total) * 1000.0 / std::max(search_ms, 1.0)));
    fields.emplace_back("passes", std::to_string(loop.passes));
    fields.emplace_back("pass_ms", ms(static_cast<double>(loop.wall_ns) / 1e6));
    fields.emplace_back("pass_cpu_ms", ms(static_cast<double>(loop.cpu_ns) / 1e6));
    fields.emplace_back("full_passes", std::to_string(full_passes));
    fields.emplace_back("matches", std::to_string(matches));
    fields.emplace_back("key_med_ms", ms2(keys[keys.size() / 2]));
    fields.emplace_back("key_max_ms", ms2(keys.back()));
    fields.emplace_back("key_ms_by_length", key_lengths);
    fields.emplace_back("chars", std::to_string(chars));
    fields.emplace_back("chars_pages", std::to_string(counted.size()));
    fields.emplace_back("seq_bytes", std::to_string(seq_bytes));
    fields.emplace_back("layer_bytes", std::to_string(text_bytes));
    fields.emplace_back("layer_peak_bytes", std::to_string(layers_peak));
    fields.emplace_back("bytes_per_char",
                        ms2(static_cast<double>(seq_bytes + text_bytes) / static_cast<double>(std::max<std::uint64_t>(chars, 1))));
    fields.emplace_back("rss_open_kb", std::to_string(rss_open));
    fields.emplace_back("rss_end_kb", std::to_string(rss_end));
    fields.emplace_back("hwm_kb", std::to_string(hwm));
    return std::nullopt;
}

const Registrar kFind{{.name = "find",
                       .usage = "--query TEXT [--unpaced] FILE...",
                       .valued_options = {"--query"},
                       .run_file = find_file,
                       .report_rss = true}};

} // namespace
} // namespace qv_bench
