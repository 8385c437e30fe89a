// qv-bench export-office [--format html|rtf|docx|pptx] [--out FILE] FILE...
// Opens each file and exports it to HTML (or the format named) as the window's File › Export
// does (the whole page gathering and the writer), then runs `pdftotext -bbox-layout` over the
// same file in the same child. One status line per file: format=F pages=N bytes=N flagged=N
// ms=T (opening included) pdftotext_ms=T ratio=R (ours over pdftotext's). With --cancel-ms N the
// export is cancelled N ms after it starts, as the window's Cancel does, and cancel_ms=T tells
// how long the work went on after that (ms is then the time until it ended).
#if defined(QV_HAVE_QUORVANT_ENGINE)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <thread>
#include <fstream>

#include "bench.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/export_office.hpp"
#include "quorvant_engine/session.hpp"

extern char** environ;

namespace qv_bench {
namespace {

std::string fixed_digits(double v, int digits = 1) {
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, digits);
    return std::string(buf, ec == std::errc() ? end : buf);
}

// The wall time of `pdftotext -bbox-layout FILE -` with its output thrown away; none when it
// did not run or failed.
std::optional<double> pdftotext_ms(const std::string& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string name = "pdftotext", option = "-bbox-layout", in = file, out = "-";
    char* argv[] = {name.data(), option.data(), in.data(), out.data(), nullptr};
    const double start = now_ms();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "pdftotext", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return now_ms() - start;
}

std::optional<std::string> export_office_file(const Args& args, const std::string& file, Fields& fields) {
    namespace ed = quorvant_engine::document;
    const std::string name = args.get("--format").value_or("html");
    std::optional<ed::OfficeFormat> format;
    for (std::uint8_t k = 0; k < 4; ++k)
        if (ed::office_extension(*ed::office_format(k)) == name) format = ed::office_format(k);
    if (!format) return "unknown format (html, rtf, docx or pptx)";
    auto bytes = read_file_bytes(file);
    if (!bytes) return "cannot read the file";
    const double start = now_ms();
    quorvant_engine::Session session;
    auto id = session.open("doc.pdf", file, bytes, {});
    if (!id) return id.error().message();
    const auto& doc = **session.find(*id);
    std::optional<double> cancel_after;
    if (const auto v = args.get("--cancel-ms")) {
        double n = 0;
        const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
        if (ec != std::errc() || end != v->data() + v->size() || !(n >= 0)) return "--cancel-ms takes a number of ms";
        cancel_after = n;
    }
    ed::OfficeExport out;
    std::optional<double> cancel_ms;
    if (cancel_after) {
        std::atomic<bool> cancelled{false};
        std::atomic<double> cancelled_at{0.0};
        std::jthread canceller([&](std::stop_token stop) {
            const double due = now_ms() + *cancel_after;
            while (!stop.stop_requested() && now_ms() < due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stop.stop_requested()) return;
            cancelled_at = now_ms();
            cancelled = true;
        });
        ed::GatherControl control;
        control.page = [&](std::uint64_t) { return !cancelled.load(); };
        control.reading = [&](double) { return !cancelled.load(); };
        auto got = ed::export_office_checked(doc, session.services(), *format, control);
        const double ended = now_ms();
        canceller.request_stop();
        canceller.join();
        if (cancelled) cancel_ms = ended - cancelled_at.load();
        if (got) out = std::move(*got);
    } else {
        out = ed::export_office_checked(doc, session.services(), *format);
    }
    const double ours = now_ms() - start;
    if (const auto path = args.get("--out")) {
        std::ofstream f(std::string(*path), std::ios::binary);
        f.write(reinterpret_cast<const char*>(out.bytes.data()), static_cast<std::streamsize>(out.bytes.size()));
    }
    fields.emplace_back("format", name);
    fields.emplace_back("pages", std::to_string(doc.info.pages.size()));
    fields.emplace_back("bytes", std::to_string(out.bytes.size()));
    fields.emplace_back("flagged", std::to_string(out.flagged.size()));
    fields.emplace_back("ms", fixed_digits(ours));
    if (cancel_after) fields.emplace_back("cancel_ms", cancel_ms ? fixed_digits(*cancel_ms) : "none");
    const auto theirs = pdftotext_ms(file);
    if (!theirs) return "pdftotext -bbox-layout did not run";
    fields.emplace_back("pdftotext_ms", fixed_digits(*theirs));
    fields.emplace_back("ratio", fixed_digits(ours / std::max(*theirs, 0.001), 2));
    return std::nullopt;
}

const Registrar kExportOffice{{.name = "export-office",
                               .usage = "[--format html|rtf|docx|pptx] [--out FILE] [--cancel-ms N] FILE...",
                               .valued_options = {"--format", "--out", "--cancel-ms"},
                               .run_file = export_office_file,
                               .report_rss = true}};

}  // namespace
}  // namespace qv_bench

#endif
