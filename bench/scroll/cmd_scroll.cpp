// `qv-bench scroll --zoom PERCENT [--speed PT_PER_S] [--seconds S] [--script scroll|end|zoom|still]
// [--tabs N] FILE...`: the application's real document area in a window on SDL's offscreen driver, the
// document's render pool with its workers, frames paced at 60 a second by the real clock.
//
// Without --script the column scrolls down at PT_PER_S (4,000) for S seconds (4), then holds
// still until every visible page is sharp, and prints
//   paint_med_us, paint_p99_us  processor time of draw_pages per frame while scrolling
//   upload_max_bytes            the most texture bytes a frame took in (new textures)
//   blank_frames                scrolling frames that showed a visible page without any picture
//   sharp_ms                    from the last scrolling frame until nothing is left to render
//   page                        the current page then (1-based)
// With --script: `scroll` runs to the last page and back at PT_PER_S (40,000), `zoom` sweeps
// 8 % to 3,200 % and back over S seconds (2) each way, `end` runs to the last page at PT_PER_S
// (40,000) and stays there, `still` does nothing; each then holds
// still. It prints the median and 95th percentile of the main thread's processor time in the
// application's logic and ui per moving frame (uploads made there included, the buffer swap
// not), and for every run the set_queue calls and repaints in the three still seconds that
// follow once all is sharp (a pass the bench's own 60-a-second pacing asked for before then is
// the bench's, not the application's, and is not counted), then paces two idle seconds at 60
// frames a second and prints the median and 95th percentile of those frames' processor time
// (idle_med_us, idle_p95_us). `--tabs N` opens the file in N tabs, the first one shown, the
// others hidden with their own render pools. The harness adds the peak resident
// memory (rss_kb); at the end the toolkit's live textures, the caches' handles to them,
// malloc's heap in use and free and the resident memory then (rss_now_kb), and with
// QV_BENCH_MALLOC_STATS set in the environment malloc's figures for each arena on stderr.
//
// Built into the program qv-bench-app, which qv-bench runs for this subcommand.

#include "bench.hpp"
#include "quorvant_toolkit/region_replay.hpp"

#include <dlfcn.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quorvant_toolkit/app.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_toolkit/upload_clock.hpp"
#include "quorvant_toolkit/window.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/canvas/column_painter.hpp"
#include "quorvant_ui/canvas/toolkit_textures.hpp"

namespace qv_bench {
namespace {

namespace qt = quorvant_toolkit;
namespace cv = quorvant_ui::canvas;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kFrame = std::chrono::nanoseconds(16'666'667);
constexpr auto kStill = 3s;
constexpr auto kIdle = 2s;
// The scroll script's run down 1,000 pages and back is 2,400 frames of scripted input: on two
// busy cores they can take well over a minute.
constexpr auto kPhaseLimit = 300s;

double number(const Args& args, const char* name, double fallback) {
    const auto v = args.get(name);
    if (!v) return fallback;
    double out = fallback;
    std::from_chars(v->data(), v->data() + v->size(), out);
    return out;
}

std::uint64_t thread_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

// The value at fraction q of the sorted samples (nearest rank), in microseconds.
long percentile_us(std::vector<std::uint64_t> ns, double q) {
    if (ns.empty()) return 0;
    std::sort(ns.begin(), ns.end());
    const auto i = static_cast<std::size_t>(std::ceil(q * static_cast<double>(ns.size()))) - 1;
    return static_cast<long>(ns[std::min(i, ns.size() - 1)] / 1000);
}

enum class Script { None, Scroll, End, Zoom, Still };
enum class Phase { Warm, Move, Settle, Still, Idle, Done };

struct Results {
    std::vector<std::uint64_t> paint_ns, cpu_ns;  // per moving frame
    std::vector<std::uint64_t> idle_ns;           // per idle frame
    std::uint64_t upload_max = 0;
    int blank_frames = 0;
    int moving_frames = 0;
    double sharp_ms = -1;
    std::uint64_t page = 0;  // the current page once sharp, 1-based
    int still_set_queue = 0;
    int still_repaints = 0;
    // Regions repeated from the pass before and drawn afresh, over the idle frames.
    std::uint64_t idle_replayed = 0, idle_drawn = 0;
    bool timed_out = false;
    // At the end: the toolkit's live textures, the caches' handles to them, and malloc's heap.
    std::size_t textures_live = 0, texture_handles = 0;
    std::uint64_t heap_in_use = 0, heap_free = 0;
    std::uint64_t rss_now_kb = 0;  // the resident memory then
};

// The process's resident memory now, in KiB; 0 when unknown.
std::uint64_t resident_kb() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    char line[128] = "";
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    if (!read) return 0;
    const char* p = line;
    const char* end = line + std::strlen(line);
    std::uint64_t size = 0, resident = 0;
    auto r = std::from_chars(p, end, size);
    if (r.ec != std::errc()) return 0;
    r = std::from_chars(r.ptr + 1, end, resident);
    if (r.ec != std::errc()) return 0;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

// Drives the application: a scripted movement, then the still period, measuring each pass.
class Driver final : public qt::App {
public:
    Driver(std::unique_ptr<quorvant_ui::app::QuorvantApp> app, Script script, double speed,
           double seconds, Results& out)
        : app_(std::move(app)), script_(script), speed_(speed), seconds_(seconds), out_(out) {}

    void raw_input_hook(qt::Context& ctx, qt::RawInput& input) override {
        // The textures a pass made go to the GPU after its ui, before the buffer swap: add
        // what that cost to the pass's sample at the start of the next.
        const std::uint64_t uploaded = qt::texture_upload_thread_ns();
        if (sampled_) {
            auto& samples = phase_ == Phase::Idle || phase_ == Phase::Done ? out_.idle_ns : out_.cpu_ns;
            samples.back() += uploaded - upload_mark_;
        }
        sampled_ = false;
        upload_mark_ = uploaded;
        app_->raw_input_hook(ctx, input);
    }
    void logic(qt::Context& ctx) override {
        const std::uint64_t a = thread_ns();
        app_->logic(ctx);
        cpu_ = thread_ns() - a;
    }
    void ui(qt::Ui& ui) override {
        const std::uint64_t paint_before = cv::draw_pages_thread_ns();
        const std::uint64_t a = thread_ns();
        app_->ui(ui);
        cpu_ += thread_ns() - a;
        const std::uint64_t paint = cv::draw_pages_thread_ns() - paint_before;
        step(ui.ctx(), paint);
    }
    std::array<float, 4> clear_color(const qt::Visuals& v) const override { return app_->clear_color(v); }
    bool persist_memory() const override { return false; }

private:
    cv::DocView* view() { return app_->docs.empty() ? nullptr : &app_->docs.front(); }

    // Nothing left to render and every visible page shows a picture; not while the zoom settles,
    // which holds back the renders of slow pages until it has.
    bool sharp(const cv::DocView& v, double now) const {
        if (!v.render.render_queue.empty() || v.render.visible_pages.empty()) return false;
        if (now < v.zoom_settle_until) return false;
        return blank_pages(v) == 0;
    }
    static int blank_pages(const cv::DocView& v) {
        int n = 0;
        for (std::uint32_t p : v.render.visible_pages) {
            if (v.render.pages.contains(p) || v.render.errors.contains(p)) continue;
            auto t = v.render.tiles.lower_bound(cv::cache::TileKey{p, 0, 0, 0});
            if (t == v.render.tiles.end() || t->first.page != p) ++n;
        }
        return n;
    }
    // Bytes of the textures that appeared in this pass.
    std::uint64_t new_texture_bytes(const cv::DocView& v) {
        std::uint64_t bytes = 0;
        auto count = [&](const cv::cache::Texture& t) {
            if (seen_.insert(t.id).second) bytes += t.bytes();
        };
        for (const auto& [p, t] : v.render.pages) count(t.tex);
        for (const auto& [p, t] : v.render.thumbs) count(t.tex);
        for (const auto& [k, t] : v.render.tiles) count(t);
        return bytes;
    }

    // One movement step of the script; false once it has finished.
    bool move(cv::DocView& v) {
        const double dt = std::chrono::duration<double>(kFrame).count();
        switch (script_) {
        case Script::None:
            if (out_.moving_frames >= static_cast<int>(seconds_ * 60)) return false;
            v.key_scroll += static_cast<float>(speed_ * dt);
            return true;
        case Script::End:
            if (v.page + 1 >= v.page_count) return false;
            v.key_scroll += static_cast<float>(speed_ * dt);
            return true;
        case Script::Scroll:
            if (!back_ && v.page + 1 >= v.page_count) back_ = true;
            if (back_ && v.page == 0 && v.last_offset_y <= 0) return false;
            v.key_scroll += static_cast<float>((back_ ? -speed_ : speed_) * dt);
            return true;
        case Script::Zoom: {
            // 8 % to 3,200 % is a factor of 400, taken evenly over `seconds_` each way.
            const double factor = std::pow(400.0, 1.0 / std::max(1.0, seconds_ * 60));
            double z = static_cast<double>(v.zoom) * (back_ ? 1 / factor : factor);
            if (!back_ && z >= 32.0) {
                z = 32.0;
                back_ = true;
            } else if (back_ && z <= 0.08) {
                v.zoom_at(0.08f, v.viewport_anchor());
                return false;
            }
            v.zoom_at(static_cast<float>(z), v.viewport_anchor());
            return true;
        }
        case Script::Still: return false;
        }
        return false;
    }

    void step(qt::Context& ctx, std::uint64_t paint) {
        const auto now = Clock::now();
        cv::DocView* v = view();
        if (phase_ == Phase::Done) return;
        if (!v || now - phase_start_ > kPhaseLimit) {
            out_.timed_out = true;
            finish(ctx);
            return;
        }
        const auto queue_before = queue_;
        queue_ = v->render.render_queue;
        switch (phase_) {
        case Phase::Warm:
            // What the first view took in is not a frame of the movement: only textures that
            // appear once it starts count toward the largest upload.
            new_texture_bytes(*v);
            ++warm_frames_;
            if (warm_frames_ > 10 && sharp(*v, ctx.input().time)) {
                if (script_ == Script::Zoom) v->zoom_at(0.08f, v->viewport_anchor());
                start(Phase::Move, now);
            }
            break;
        case Phase::Move:
            out_.paint_ns.push_back(paint);
            out_.cpu_ns.push_back(cpu_);
            sampled_ = true;
            out_.upload_max = std::max(out_.upload_max, new_texture_bytes(*v));
            if (blank_pages(*v) > 0) ++out_.blank_frames;
            if (now >= next_) {
                if (!move(*v)) {
                    start(Phase::Settle, now);
                    break;
                }
                ++out_.moving_frames;
            }
            break;
        case Phase::Settle:
            new_texture_bytes(*v);
            if (sharp(*v, ctx.input().time)) {
                out_.sharp_ms = std::chrono::duration<double, std::milli>(now - phase_start_).count();
                out_.page = std::uint64_t{v->page} + 1;
                start(Phase::Still, now);
                if (paced_ && *paced_ <= ctx.input().time) paced_.reset();
                ctx.request_repaint_after(kStill);
                return;
            }
            break;
        case Phase::Still:
            if (now - phase_start_ >= kStill) {
                start(Phase::Idle, now);
                break;
            }
            // A pass at or after the time the pacing of the last settling frame asked for is
            // that request's: the frame that found all sharp came earlier, brought by a result.
            if (paced_ && *paced_ <= ctx.input().time) {
                paced_.reset();
            } else {
                ++out_.still_repaints;
            }
            if (queue_ != queue_before) ++out_.still_set_queue;
            ctx.request_repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(kStill - (now - phase_start_)));
            return;
        case Phase::Idle:
            // Every pass here is one the pacing below asked for: nothing moves.
            if (now - phase_start_ >= kIdle) {
                finish(ctx);
                return;
            }
            out_.idle_ns.push_back(cpu_);
            sampled_ = true;
            {
                const qt::ReplayCounts n = qt::last_replay_counts(ctx);
                out_.idle_replayed += n.replayed;
                out_.idle_drawn += n.drawn;
            }
            break;
        case Phase::Done: return;
        }
        // Paced at 60 frames a second.
        while (next_ <= now) next_ += kFrame;
        const auto pace = std::chrono::duration_cast<std::chrono::nanoseconds>(next_ - now);
        paced_ = ctx.now() + std::chrono::duration<double>(pace).count();
        ctx.request_repaint_after(pace);
    }
    void start(Phase p, Clock::time_point now) {
        phase_ = p;
        phase_start_ = now;
        next_ = now;
    }
    void finish(qt::Context& ctx) {
        phase_ = Phase::Done;
        out_.textures_live = ctx.textures().live_count();
        out_.texture_handles = app_->textures(ctx).live();
        const struct mallinfo2 m = ::mallinfo2();
        out_.heap_in_use = m.uordblks + m.hblkhd;
        out_.heap_free = m.fordblks;
        out_.rss_now_kb = resident_kb();
        if (std::getenv("QV_BENCH_MALLOC_STATS")) ::malloc_stats();
        ctx.send_command(qt::WindowCommand::exit());
    }

    std::unique_ptr<quorvant_ui::app::QuorvantApp> app_;
    Script script_;
    double speed_, seconds_;
    Results& out_;
    Phase phase_ = Phase::Warm;
    Clock::time_point phase_start_ = Clock::now(), next_ = Clock::now();
    int warm_frames_ = 0;
    bool back_ = false;
    std::uint64_t cpu_ = 0;
    std::optional<double> paced_;  // when the last pacing request falls due, on the loop's clock
    std::uint64_t upload_mark_ = 0;  // the upload clock at the start of this pass
    bool sampled_ = false;           // this pass added a sample to cpu_ns
    std::set<cv::cache::TextureId> seen_;
    std::vector<cv::cache::RenderRequest> queue_;
};

// SDL unloads the GL libraries at exit and Mesa's driver leaves a few blocks behind that the
// leak checker can no longer attribute: keep them loaded for the life of the process.
void pin_gl_libraries() {
    for (const char* lib : {"libEGL.so.1", "libEGL_mesa.so.0", "libGLX_mesa.so.0", "libGL.so.1",
                            "libGLX.so.0", "libGLdispatch.so.0", "libglapi.so.0",
                            "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
        ::dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

std::optional<std::string> scroll(const Args& args, const std::string& file, Fields& fields) {
    const auto zoom = args.get("--zoom");
    const auto script_name = args.get("--script").value_or("");
    Script script = Script::None;
    if (script_name == "scroll") script = Script::Scroll;
    else if (script_name == "end") script = Script::End;
    else if (script_name == "zoom") script = Script::Zoom;
    else if (script_name == "still") script = Script::Still;
    else if (!script_name.empty()) return "--script is scroll, end, zoom or still";
    if (!zoom && script == Script::None) return "--zoom PERCENT is required";
    const auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    ::setenv("SDL_VIDEODRIVER", "offscreen", 0);
    pin_gl_libraries();

    auto app = std::make_unique<quorvant_ui::app::QuorvantApp>();
    const std::string name = file.substr(file.rfind('/') + 1);
    if (auto opened = app->open_bytes_with_focus(name, bytes, true); !opened) return opened.error();
    const auto tabs = static_cast<int>(std::clamp(number(args, "--tabs", 1), 1.0, 64.0));
    for (int t = 1; t < tabs; ++t) {
        if (auto opened = app->open_bytes_with_focus(name, bytes, false); !opened)
            return opened.error();
    }
    if (auto e = app->set_option("layout", "continuous")) return *e;
    if (zoom) {
        if (auto e = app->set_option("zoom", *zoom)) return *e;
    }
    const double speed =
        number(args, "--speed", script == Script::Scroll || script == Script::End ? 40000 : 4000);
    const double seconds = number(args, "--seconds", script == Script::Zoom ? 2 : 4);

    Results r;
    qt::WindowOptions o;
    o.title = "qv-bench scroll";
    o.inner_size = {1440, 920};
    o.vsync = false;
    auto run = qt::run(o, [&](qt::CreationContext&) -> std::unique_ptr<qt::App> {
        return std::make_unique<Driver>(std::move(app), script, speed, seconds, r);
    });
    if (!run) return "the window did not start: " + run.error().message();
    if (r.timed_out) return "a phase did not end within five minutes";

    if (script == Script::None) {
        fields.emplace_back("paint_med_us", std::to_string(percentile_us(r.paint_ns, 0.5)));
        fields.emplace_back("paint_p99_us", std::to_string(percentile_us(r.paint_ns, 0.99)));
        fields.emplace_back("upload_max_bytes", std::to_string(r.upload_max));
        fields.emplace_back("blank_frames", std::to_string(r.blank_frames));
        fields.emplace_back("sharp_ms", std::to_string(static_cast<long>(r.sharp_ms)));
        fields.emplace_back("page", std::to_string(r.page));
    } else {
        fields.emplace_back("cpu_med_us", std::to_string(percentile_us(r.cpu_ns, 0.5)));
        fields.emplace_back("cpu_p95_us", std::to_string(percentile_us(r.cpu_ns, 0.95)));
        fields.emplace_back("paint_med_us", std::to_string(percentile_us(r.paint_ns, 0.5)));
    }
    fields.emplace_back("frames", std::to_string(r.moving_frames));
    fields.emplace_back("idle_med_us", std::to_string(percentile_us(r.idle_ns, 0.5)));
    fields.emplace_back("idle_p95_us", std::to_string(percentile_us(r.idle_ns, 0.95)));
    fields.emplace_back("idle_regions_replayed", std::to_string(r.idle_replayed));
    fields.emplace_back("idle_regions_drawn", std::to_string(r.idle_drawn));
    fields.emplace_back("still_set_queue", std::to_string(r.still_set_queue));
    fields.emplace_back("still_repaints", std::to_string(r.still_repaints));
    fields.emplace_back("textures_live", std::to_string(r.textures_live));
    fields.emplace_back("texture_handles", std::to_string(r.texture_handles));
    fields.emplace_back("heap_in_use_kb", std::to_string(r.heap_in_use / 1024));
    fields.emplace_back("heap_free_kb", std::to_string(r.heap_free / 1024));
    fields.emplace_back("rss_now_kb", std::to_string(r.rss_now_kb));
    return std::nullopt;
}

const Registrar kScroll{{.name = "scroll",
                         .usage = "--zoom PERCENT [--speed PT_PER_S] [--seconds S] "
                                  "[--script scroll|end|zoom|still] [--tabs N] FILE...",
                         .valued_options = {"--zoom", "--speed", "--seconds", "--script", "--tabs"},
                         .run_file = scroll,
                         .report_rss = true}};

} // namespace
} // namespace qv_bench
