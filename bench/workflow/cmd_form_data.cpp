// `qv-bench form-data --import DATA FILE...` and `qv-bench form-data --merge N FILE...`: the form
// data commands as the window runs them, headless, with the file dialogs answered at once.
// --import opens FILE in a tab and imports DATA into it (the read and the import on the file
// job, the result taken in by the frame); --merge picks FILE N times in the merge dialog and
// saves the table into a fresh temporary folder. Frames are stepped throughout. Prints the time
// from the command to its outcome (ms), the longest frame meanwhile (longest_frame_ms), the
// frames drawn, and the field count (import) or the table's bytes (merge).
//
// Built into the program qv-bench-app, which qv-bench runs for this subcommand.

#include "bench.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"

namespace qv_bench {
namespace {

namespace qt = quorvant_toolkit;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kFormDataLimit = std::chrono::minutes(10);

struct Stepped {
    double ms = 0;
    double longest = 0;
    std::uint64_t frames = 0;
};

// Steps frames until `done` says the outcome came (an error text ends the run).
std::optional<std::string> step_until(qt::Harness& h, Stepped& out,
                                      const std::function<std::optional<bool>()>& done) {
    const auto start = Clock::now();
    for (;;) {
        const auto t0 = Clock::now();
        h.step();
        ++out.frames;
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        out.longest = std::max(out.longest, took);
        if (done()) {
            out.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            return std::nullopt;
        }
        if (Clock::now() - start > kFormDataLimit)
            return "the command did not end within its limit";
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::size_t undo_steps(quorvant_ui::app::QuorvantApp& app) {
    if (!app.active) return 0;
    const auto* doc = app.tab_document(*app.active);
    return doc && doc->editor ? doc->editor->undo.size() : 0;
}

std::optional<std::string> form_data(const Args& args, const std::string& file, Fields& fields) {
    const auto import = args.get("--import");
    const auto merge = args.get("--merge");
    if (import.has_value() == merge.has_value()) return "give one of --import DATA and --merge N";

    auto owned = std::make_unique<quorvant_ui::app::QuorvantApp>();
    quorvant_ui::app::QuorvantApp* app = owned.get();
    Stepped run;
    if (import) {
        const auto bytes = read_file_bytes(file);
        if (!bytes) return "cannot read the file";
        const std::string name = file.substr(file.rfind('/') + 1);
        if (auto opened = app->open_bytes_with_focus(name, bytes, true); !opened)
            return opened.error();
        qt::Harness h(std::move(owned), {1440, 920});
        h.set_step_seconds(0);
        for (int i = 0; i < 3; ++i) h.step();
        const std::size_t before = undo_steps(*app);
        app->pickers.preset = std::vector<std::string>{*import};
        app->run_command("form.import_data");
        if (auto e = step_until(h, run, [&]() -> std::optional<bool> {
                if (undo_steps(*app) > before) return true;
                const std::string toast = app->toast.value_or("");
                if (toast.starts_with("Couldn't") || toast.find(" failed: ") != std::string::npos)
                    return false;
                return std::nullopt;
            }))
            return e;
        if (undo_steps(*app) == before) return app->toast.value_or("the import made no step");
        const auto* doc = app->tab_document(*app->active);
        fields.emplace_back("ms", fmt::format("{:.1f}", run.ms));
        fields.emplace_back("longest_frame_ms", fmt::format("{:.1f}", run.longest));
        fields.emplace_back("frames", std::to_string(run.frames));
        fields.emplace_back("fields", std::to_string(doc && doc->fields ? doc->fields->size() : 0));
        return std::nullopt;
    }

    std::uint64_t copies = 0;
    const auto [end, ec] = std::from_chars(merge->data(), merge->data() + merge->size(), copies);
    if (ec != std::errc() || end != merge->data() + merge->size() || copies == 0)
        return "--merge wants a positive whole number";
    std::string tmpl = (fs::temp_directory_path() / "qv-merge-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return "cannot make a temporary folder";
    struct Cleanup {
        fs::path dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{tmpl};
    const std::string report = tmpl + "/report.csv";
    qt::Harness h(std::move(owned), {1440, 920});
    h.set_step_seconds(0);
    for (int i = 0; i < 3; ++i) h.step();
    // The picks are taken when the dialog is asked for; the table's save gets its own answer.
    app->pickers.preset = std::vector<std::string>(copies, file);
    app->run_command("form.merge_data");
    app->pickers.preset = std::vector<std::string>{report};
    if (auto e = step_until(h, run, [&]() -> std::optional<bool> {
            const std::string toast = app->toast.value_or("");
            if (toast.starts_with("Merged ")) return true;
            // A read error, or the engine's "{name}: {e}".
            if (toast.starts_with("Couldn't") || toast.find(": ") != std::string::npos)
                return false;
            return std::nullopt;
        }))
        return e;
    if (!app->toast.value_or("").starts_with("Merged ")) return app->toast.value_or("no merge");
    std::error_code size_ec;
    const auto table = fs::file_size(report, size_ec);
    fields.emplace_back("ms", fmt::format("{:.1f}", run.ms));
    fields.emplace_back("longest_frame_ms", fmt::format("{:.1f}", run.longest));
    fields.emplace_back("frames", std::to_string(run.frames));
    fields.emplace_back("table_bytes", std::to_string(size_ec ? 0 : table));
    return std::nullopt;
}

const Registrar kFormData{{.name = "form-data",
                           .usage = "--import DATA | --merge N FILE...",
                           .valued_options = {"--import", "--merge"},
                           .run_file = form_data,
                           .report_rss = true}};

}  // namespace
}  // namespace qv_bench
