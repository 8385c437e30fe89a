#include "quorvant/startup.hpp"

#include "quorvant/apple_events.hpp"
#include "quorvant/hand_off.hpp"
#include "quorvant/logging.hpp"
#include "quorvant/window.hpp"
#include "quorvant_core/log.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_toolkit/image.hpp"
#include "quorvant_toolkit/events_start.hpp"
#include "quorvant_ui/app/early_open.hpp"
#include "quorvant_ui/platform/portable.hpp"
#include "quorvant_ui/platform/system_fonts.hpp"

#include <fmt/format.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>

namespace quorvant {
namespace {

namespace log = quorvant_core::log;
namespace fs = std::filesystem;

constexpr const char* kStartupLog = "quorvant";

std::string display(const fs::path& p) { return quorvant_core::utf8::lossy(p.native()); }

std::mutex& stdout_mutex() {
    static std::mutex m;
    return m;
}

// The description of the failure that is ending the process: the escaping exception's type
// and message when there is one.
std::string current_failure() {
    auto ep = std::current_exception();
    if (!ep) return "terminate called without an active exception";
    try {
        std::rethrow_exception(ep);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "an exception that is not a std::exception";
    }
}

[[noreturn]] void on_terminate() {
    try {
        report_internal_failure(current_failure());
    } catch (...) {
    }
    std::abort();
}

}  // namespace

void print_and_exit(std::string_view text) {
    std::lock_guard lock(stdout_mutex());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void install_failure_hook() {
    static std::once_flag once;
    std::call_once(once, [] { std::set_terminate(on_terminate); });
}

void report_internal_failure(std::string_view description) {
    std::string text = fmt::format("internal error: {}", description);
    if (log::may_log(log::Level::Error) && log::enabled(log::Level::Error, kStartupLog)) {
        log::write(log::Level::Error, kStartupLog, text);
    } else {
        log::write_stderr(fmt::format("quorvant: {}\n", text));
    }
}

std::optional<fs::path> settings_dir_for(std::string_view app_name) {
    return quorvant_platform::dirs::app_data_dir(app_name);
}

void move_former_settings(const std::optional<fs::path>& former,
                          const std::optional<fs::path>& current) {
    if (!former || !current) return;
    struct stat st {};
    if (::stat(former->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    // ENOTDIR: a file stands where a parent folder should be, so nothing exists there either.
    if (::lstat(current->c_str(), &st) == 0 || (errno != ENOENT && errno != ENOTDIR)) return;
    std::error_code ec;
    fs::create_directories(current->parent_path(), ec);  // errors show in the rename below
    if (::rename(former->c_str(), current->c_str()) == 0) {
        QV_LOG_INFO(kStartupLog, "moved {} to {}", display(*former), display(*current));
    } else {
        QV_LOG_WARN(kStartupLog, "moving {} to {}: {}", display(*former), display(*current),
                    std::strerror(errno));
    }
}

std::string_view SvgWarmUp::icon() {
    // Strokes with round caps and joins, a line and a circle, as the interface's icons have.
    return R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" )"
           R"(fill="none" stroke="#ffffff" stroke-width="1.75" stroke-linecap="round" )"
           R"(stroke-linejoin="round"><path d="M4 12h16M12 4v16"/><circle cx="12" cy="12" r="8"/></svg>)";
}

SvgWarmUp::SvgWarmUp()
    : thread_([] {
          pthread_setname_np(pthread_self(), "quorvant-svg");
          try {
              const std::string_view svg = icon();
              (void)quorvant_toolkit::rasterize_svg(
                  {reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()}, 16, 16);
          } catch (...) {
              // Only a head start: the first icon drawn on the main thread does it otherwise.
          }
      }) {}

SvgWarmUp::~SvgWarmUp() { thread_.join(); }

quorvant_core::Result<void, RunError> run_with_retry(RendererChoice choice,
                                                     const RunWindow& run) {
    bool started = false;
    auto first = run(choice != RendererChoice::OpenGl, started);
    if (first || first.error().kind != RunError::Kind::GpuStart ||
        choice != RendererChoice::Default || started) {
        return first;
    }
    QV_LOG_ERROR(kStartupLog,
                 "the GPU renderer ({}) didn't start: {}. Starting with OpenGL instead; set "
                 "QUORVANT_RENDERER=gl to skip {}.",
                 kGpuName, first.error().message(), kGpuName);
    bool started_again = false;
    return run(false, started_again);
}

bool hand_off_or_listen(const fs::path& settings, const Launch& launch,
                        apple_events::AppleEvents& events,
                        std::unique_ptr<hand_off::Listener>& listener) {
    auto runtime = hand_off::runtime_dir();
    if (!runtime) {
        QV_LOG_WARN(kStartupLog, "this window takes no files from later launches: {}",
                    runtime.error());
        return false;
    }
    auto path = hand_off::socket_path(*runtime, settings);
    if (!path) {
        QV_LOG_WARN(kStartupLog, "this window takes no files from later launches: {} is too long",
                    display(*runtime));
        return false;
    }
    auto election = hand_off::elect(*path, {launch.files, launch.view_options},
                                    [&events](hand_off::Request r) {
                                        return events.offer_documents(
                                            {std::move(r.files), std::move(r.options)});
                                    });
    if (election.handed_off) {
        QV_LOG_INFO(kStartupLog, "handed the files ({}) to the running window", launch.files.size());
        return true;
    }
    if (election.problem) {
        QV_LOG_WARN(kStartupLog, "this window takes no files from later launches: {}",
                    *election.problem);
        return false;
    }
    listener = std::move(election.listener);
    QV_LOG_DEBUG(kStartupLog, "taking files from later launches at {}", display(listener->path()));
    events.set_on_stop_taking([l = listener.get()] { l->stop(); });
    return false;
}

quorvant_core::Result<void, RunError> main(std::span<const std::string> args) {
    return main(args, CreatorDeps{});
}

quorvant_core::Result<void, RunError> main(std::span<const std::string> args,
                                           const CreatorDeps& deps) {
    // 1, 2: the logger, then the failure hook.
    auto& logger = logging::install();
    install_failure_hook();

    // 3: the command line; help and version end here, before any folder is touched.
    auto read = read_arguments(args);
    if (auto* exit = std::get_if<PrintAndExit>(&read)) {
        print_and_exit(exit->text);
        return {};
    }
    Launch launch = std::move(std::get<Launch>(read));

    // 4: names that a caller split at spaces.
    rejoin_split_names(launch.files);

    // 5, 6: portable mode decides the settings folder; only the user folder takes over the
    // former application's folder. The log file goes in it once this copy keeps running.
    const auto& portable = quorvant_ui::platform::portable::current();
    std::optional<fs::path> settings;
    if (portable.data) {
        settings = *portable.data;
    } else {
        settings = settings_dir_for("Quorvant");
        move_former_settings(settings_dir_for("Ferrovista"), settings);
    }

    // 7, 8: absolute file names; the renderer.
    make_absolute(launch.files);
    // While the window and its context start, the first file is read and prepared (the window
    // takes that answer only if nothing that decides it changed meanwhile), the interface's
    // borrowed faces are looked up and the SVG library draws its first icon. All wait for the
    // events start, which may fork; the file, the longest, starts first.
    std::optional<quorvant_ui::platform::system_fonts::Preload> fonts;
    std::optional<quorvant_ui::app::early_open::EarlyOpen> early;
    std::optional<SvgWarmUp> svg;
    quorvant_toolkit::after_events_start([&] {
        if (!early && !launch.create_images && !launch.files.empty()) {
            early.emplace(launch.files.front(),
                          quorvant_ui::app::early_open::launch_context_for_window());
        }
        if (!fonts) fonts.emplace();
        if (!svg) svg.emplace();
    });
    RendererChoice choice = renderer_choice(std::getenv("QUORVANT_RENDERER"));

    // 9: quit signals become Quit events from here on.
    apple_events::AppleEvents events;
    events.listen_for_signals();

    // One running copy per settings folder: a launch that finds one hands it its files and
    // view options and ends here. --new-window asks for a window of its own, and a control
    // channel's window is always its own, so that a script drives the window it started.
    std::unique_ptr<hand_off::Listener> listener;
    if (settings && !launch.new_window && !launch.control_file && !launch.create_images) {
        if (hand_off_or_listen(*settings, launch, events, listener)) {
            quorvant_toolkit::after_events_start({});
            return {};
        }
    }
    // Only the copy that keeps running rotates the logs and writes the file: a launch that hands
    // its files over would otherwise rename the running window's log under it. Until here the
    // lines wait in memory (and go to standard error).
    if (settings) logger.open_file(*settings);

    // 10-12: the window, and the OpenGL retry.
    auto result = run_with_retry(choice, [&](bool gpu, bool& started) {
        return run_window(gpu, launch, settings, events, started, deps);
    });
    events.stop_taking_documents();
    quorvant_toolkit::after_events_start({});
    return result;
}

int run_process(int argc, char** argv) { return run_process(argc, argv, CreatorDeps{}); }

int run_process(int argc, char** argv, const CreatorDeps& deps) {
    quorvant_core::set_allocator_for_threads();
    apple_events::block_quit_signals();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    auto result = main(args, deps);
    if (result) return 0;
    log::write_stderr(fmt::format("Error: {}\n", result.error().message()));
    return 1;
}

}  // namespace quorvant
