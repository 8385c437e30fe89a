// `qv-bench split-workflow --every N [--out DIR] FILE...`: the Split command as the window runs
// it, headless: the file opened in a tab, split every N pages on the document job, the parts
// named and written into a folder (a fresh temporary one, or DIR) on the file job, frames
// stepped throughout. Prints the time from the command to the "Wrote …" notice (ms), the
// longest frame meanwhile (longest_frame_ms), the parts and their bytes (parts, out_bytes).
//
// Built into the program qv-bench-app, which qv-bench runs for this subcommand.

#include "bench.hpp"

#include <fmt/format.h>

#include <chrono>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/app/dialog_host.hpp"

namespace qv_bench {
namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kSplitLimit = std::chrono::minutes(5);

std::optional<std::string> split_workflow(const Args& args, const std::string& file,
                                          Fields& fields) {
    std::uint64_t every = 50;
    if (auto e = args.get("--every")) {
        const auto [end, ec] = std::from_chars(e->data(), e->data() + e->size(), every);
        if (ec != std::errc() || end != e->data() + e->size() || every == 0)
            return "--every wants a positive whole number";
    }
    const auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";

    std::string folder;
    std::optional<fs::path> made;
    if (auto out = args.get("--out")) {
        folder = *out;
    } else {
        std::string tmpl = (fs::temp_directory_path() / "qv-split-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) return "cannot make a temporary folder";
        folder = tmpl;
        made = folder;
    }
    struct Cleanup {
        std::optional<fs::path> dir;
        ~Cleanup() {
            std::error_code ec;
            if (dir) fs::remove_all(*dir, ec);
        }
    } cleanup{made};

    auto owned = std::make_unique<quorvant_ui::app::QuorvantApp>();
    quorvant_ui::app::QuorvantApp* app = owned.get();
    app->pickers.preset = std::vector<std::string>{folder};
    const std::string name = file.substr(file.rfind('/') + 1);
    if (auto opened = app->open_bytes_with_focus(name, bytes, true); !opened) return opened.error();
    qt::Harness h(std::move(owned), {1440, 920});
    h.set_step_seconds(0);
    for (int i = 0; i < 3; ++i) h.step();

    quorvant_ui::dialogs::SplitPlan plan;
    plan.mode = 0;
    plan.pages_per_file = every;
    double longest = 0;
    const auto start = Clock::now();
    app->split_active(plan);
    std::uint64_t frames = 0;
    for (;;) {
        const auto t0 = Clock::now();
        h.step();
        ++frames;
        longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        const std::string toast = app->toast.value_or("");
        if (toast.starts_with("Wrote ")) break;
        if (toast.starts_with("Couldn't")) return toast;
        if (Clock::now() - start > kSplitLimit) return "the split did not end within its limit";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::uint64_t parts = 0, out_bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        ++parts;
        out_bytes += e.file_size();
    }
    fields.emplace_back("ms", fmt::format("{:.1f}", ms));
    fields.emplace_back("longest_frame_ms", fmt::format("{:.1f}", longest));
    fields.emplace_back("frames", std::to_string(frames));
    fields.emplace_back("parts", std::to_string(parts));
    fields.emplace_back("out_bytes", std::to_string(out_bytes));
    return std::nullopt;
}

const Registrar kSplitWorkflow{{.name = "split-workflow",
                                .usage = "--every N [--out DIR] FILE...",
                                .valued_options = {"--every", "--out"},
                                .run_file = split_workflow,
                                .report_rss = true}};

}  // namespace
}  // namespace qv_bench
