// Form authoring: redrawing widgets, finding a free name, moving a field in the tab order.
//
//   bench_forms_authoring [--benchmark_filter=...]
//
// BM_RedrawEveryField redraws every field of a copy of pdfjs/prefilled_f1040.pdf with
// /NeedAppearances true (each run on a fresh clone of the opened file);
// BM_QpdfGenerateAppearances runs `qpdf --generate-appearances` over the same copy, process
// start and the whole write included; BM_RedrawEveryFieldOfOneRead redraws the same fields from
// one field list read once. BM_FreeName looks for a free "Text" name among 10,000
// generated fields whose names take Text1 to Text10000. BM_MoveInTabOrder moves the middle
// field of a generated page of 500 text widgets one place earlier (on a fresh clone).
// BM_AddField adds a text field to a generated form of 1,000 text fields on 100 pages,
// BM_DeleteField deletes one of them, and BM_DuplicateField copies a field onto 100 further
// pages (each on a fresh clone). BM_SetPropsLook gives one field of a generated 1,000-field form a
// complete look (fonts, colours, border) with a font size; BM_RenameWithCalculations renames a
// field of a generated 500-field form whose other fields all calculate from it (each on a fresh
// clone).

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_forms/author/edit.hpp"
#include "quorvant_forms/author/lifecycle.hpp"
#include "quorvant_forms/author/look.hpp"
#include "quorvant_forms/author/tree.hpp"
#include "quorvant_forms/read.hpp"
#include "quorvant_forms/tab_order.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

std::optional<Document> open_bytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes) {
    auto doc = Document::open_as(std::move(bytes), {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

std::optional<Document> open(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return open_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                                       std::istreambuf_iterator<char>()));
}

// The 1040 form with /NeedAppearances true, written whole once to a temporary file so that
// both programs start from the same bytes.
const std::string& asking_copy() {
    static const std::string path = [] {
        const std::string out = (std::filesystem::temp_directory_path() / "qv-bench-f1040-author.pdf").string();
        auto doc = open(corpus("pdfjs/prefilled_f1040.pdf"));
        if (!doc) return std::string();
        const auto root = doc->root();
        const auto catalog = root ? doc->dict(Object(*root)) : std::nullopt;
        const auto form = catalog ? catalog->reference("AcroForm") : std::nullopt;
        if (!form) return std::string();
        (void)doc->update_dict(form->num, form->generation,
                               [](Dict& d) { d.set("NeedAppearances", Object::boolean(true)); });
        auto bytes = quorvant_cos::writer::write_full(*doc, {});
        if (!bytes) return std::string();
        std::ofstream(out, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        return out;
    }();
    return path;
}

void BM_RedrawEveryField(benchmark::State& state) {
    const auto& path = asking_copy();
    auto doc = path.empty() ? std::nullopt : open(path);
    if (!doc) {
        state.SkipWithError("file missing");
        return;
    }
    std::vector<std::string> names;
    std::size_t widgets = 0;
    {
        std::set<std::string> seen;
        for (const auto& f : quorvant_forms::read::fields_with_adopted(*doc).fields) {
            widgets += f.widgets.size();
            if (seen.insert(f.name).second) names.push_back(f.name);
        }
    }
    for (auto _ : state) {
        Document copy = doc->clone();
        for (const auto& name : names) benchmark::DoNotOptimize(quorvant_forms::author::look::redraw_widgets(copy, name));
    }
    state.counters["widgets"] = static_cast<double>(widgets);
}
BENCHMARK(BM_RedrawEveryField)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same redraw from one field list read once.
void BM_RedrawEveryFieldOfOneRead(benchmark::State& state) {
    const auto& path = asking_copy();
    auto doc = path.empty() ? std::nullopt : open(path);
    if (!doc) {
        state.SkipWithError("file missing");
        return;
    }
    std::size_t widgets = 0;
    for (auto _ : state) {
        Document copy = doc->clone();
        const auto fields = quorvant_forms::read::fields_with_adopted(copy).fields;
        widgets = 0;
        std::set<std::string> seen;
        for (const auto& f : fields)
            if (seen.insert(f.name).second) {
                widgets += f.widgets.size();
                benchmark::DoNotOptimize(quorvant_forms::author::look::redraw_field(copy, f));
            }
    }
    state.counters["widgets"] = static_cast<double>(widgets);
}
BENCHMARK(BM_RedrawEveryFieldOfOneRead)->Unit(benchmark::kMillisecond)->UseRealTime();

bool run_qpdf(std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "qpdf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

void BM_QpdfGenerateAppearances(benchmark::State& state) {
    const auto& path = asking_copy();
    if (path.empty()) {
        state.SkipWithError("file missing");
        return;
    }
    const std::string out = path + ".qpdf.pdf";
    for (auto _ : state)
        if (!run_qpdf({"--generate-appearances", path, out})) state.SkipWithError("qpdf failed");
    std::filesystem::remove(out);
}
BENCHMARK(BM_QpdfGenerateAppearances)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FreeName(benchmark::State& state) {
    std::vector<quorvant_forms::Field> fields(10'000);
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i].name = "Text" + std::to_string(i + 1) + (i % 3 == 0 ? ".a" : "");
    for (auto _ : state) benchmark::DoNotOptimize(quorvant_forms::author::tree::free_name("Text", fields, {}));
}
BENCHMARK(BM_FreeName)->Unit(benchmark::kMillisecond)->UseRealTime();

// `pages` pages holding `count` text fields in columns, spread evenly, each listed on its page.
std::optional<Document> fields_on_pages(int count, int pages);

// One page with `count` text fields in a column, listed in /Annots in field order.
std::optional<Document> column_of_fields(int count) { return fields_on_pages(count, 1); }

std::optional<Document> fields_on_pages(int count, int pages) {
    std::vector<std::size_t> offsets;
    std::string body = "%PDF-1.7\n";
    const auto object = [&](int num, const std::string& text) {
        if (static_cast<std::size_t>(num) >= offsets.size()) offsets.resize(static_cast<std::size_t>(num) + 1);
        offsets[static_cast<std::size_t>(num)] = body.size();
        body += std::to_string(num) + " 0 obj " + text + " endobj\n";
    };
    const int per_page = (count + pages - 1) / pages;
    const int first_field = 10 + pages;
    std::string refs;
    for (int i = 0; i < count; ++i) refs += std::to_string(first_field + i) + " 0 R ";
    std::string kids;
    for (int p = 0; p < pages; ++p) kids += std::to_string(10 + p) + " 0 R ";
    object(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>");
    object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
    object(4, "<< /Fields [" + refs + "] /DA (/Helv 0 Tf 0 g) >>");
    for (int p = 0; p < pages; ++p) {
        std::string annots;
        for (int i = p * per_page; i < std::min(count, (p + 1) * per_page); ++i)
            annots += std::to_string(first_field + i) + " 0 R ";
        object(10 + p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 20000] /Annots [" + annots + "] >>");
    }
    for (int i = 0; i < count; ++i) {
        const int top = 19990 - (i % per_page) * 30;
        object(first_field + i, "<< /FT /Tx /T (f" + std::to_string(i) + ") /Type /Annot /Subtype /Widget /P " +
                                    std::to_string(10 + i / per_page) + " 0 R /Rect [10 " + std::to_string(top - 20) +
                                    " 200 " + std::to_string(top) + "] >>");
    }
    const std::size_t xref = body.size();
    body += "xref\n0 " + std::to_string(offsets.size()) + "\n0000000000 65535 f \n";
    for (std::size_t n = 1; n < offsets.size(); ++n) {
        char line[21];
        std::snprintf(line, sizeof line, "%010zu %05d %c \n", offsets[n], offsets[n] ? 0 : 65535, offsets[n] ? 'n' : 'f');
        body += line;
    }
    body += "trailer << /Size " + std::to_string(offsets.size()) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
            "\n%%EOF\n";
    return open_bytes(std::make_shared<const std::vector<std::uint8_t>>(body.begin(), body.end()));
}

void BM_MoveInTabOrder(benchmark::State& state) {
    const auto doc = column_of_fields(500);
    if (!doc) {
        state.SkipWithError("fixture does not open");
        return;
    }
    for (auto _ : state) {
        Document copy = doc->clone();
        if (!quorvant_forms::tab_order::move_in_tab_order(copy, "f250", true)) state.SkipWithError("move failed");
    }
}
BENCHMARK(BM_MoveInTabOrder)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddField(benchmark::State& state) {
    const auto doc = fields_on_pages(1000, 100);
    if (!doc) {
        state.SkipWithError("fixture does not open");
        return;
    }
    for (auto _ : state) {
        Document copy = doc->clone();
        const auto made = quorvant_forms::author::lifecycle::add_field(copy, 50, {300, 100, 400, 120},
                                                                       quorvant_forms::NewField::Text{}, std::nullopt);
        if (!made) state.SkipWithError("add failed");
    }
}
BENCHMARK(BM_AddField)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DeleteField(benchmark::State& state) {
    const auto doc = fields_on_pages(1000, 100);
    if (!doc) {
        state.SkipWithError("fixture does not open");
        return;
    }
    for (auto _ : state) {
        Document copy = doc->clone();
        if (!quorvant_forms::author::lifecycle::delete_field(copy, "f500")) state.SkipWithError("delete failed");
    }
}
BENCHMARK(BM_DeleteField)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DuplicateField(benchmark::State& state) {
    const auto doc = fields_on_pages(1, 101);
    if (!doc) {
        state.SkipWithError("fixture does not open");
        return;
    }
    std::vector<std::uint64_t> pages;
    for (std::uint64_t p = 1; p <= 100; ++p) pages.push_back(p);
    for (auto _ : state) {
        Document copy = doc->clone();
        const auto added = quorvant_forms::author::lifecycle::duplicate_field(copy, "f0", pages);
        if (!added || *added != 100) state.SkipWithError("duplicate failed");
    }
}
BENCHMARK(BM_DuplicateField)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SetPropsLook(benchmark::State& state) {
    const auto doc = fields_on_pages(1000, 100);
    if (!doc) {
        state.SkipWithError("fixture does not open");
        return;
    }
    namespace look = quorvant_forms::author::look;
    look::Look lk;
    lk.font = look::FieldFont::Courier;
    lk.text_colour = {0, 0, 0.5};
    lk.fill_colour = quorvant_forms::Rgb{1, 1, 0.8};
    lk.border_colour = quorvant_forms::Rgb{0, 0, 0.5};
    lk.border_style = look::BorderStyle::Dashed;
    lk.border_width = 2;
    quorvant_forms::FieldProps props;
    props.font_size = 9.5;
    props.look = lk;
    for (auto _ : state) {
        Document copy = doc->clone();
        if (!quorvant_forms::author::edit::set_props(copy, "f500", props)) state.SkipWithError("set_props failed");
    }
}
BENCHMARK(BM_SetPropsLook)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenameWithCalculations(benchmark::State& state) {
    auto doc = fields_on_pages(500, 10);
    if (!doc) {
        state.SkipWithError("fixture does not open");
        return;
    }
    // Every field but f0 sums f0 and itself.
    for (const auto& f : quorvant_forms::read::fields_with_adopted(*doc).fields) {
        if (f.name == "f0") continue;
        Dict action;
        action.set("S", Object::name("JavaScript"));
        action.set("JS", quorvant_cos::PdfString::text("AFSimple_Calculate(\"SUM\", new Array(\"f0\", \"" + f.name + "\"));"));
        Dict aa;
        aa.set("C", Object(std::move(action)));
        (void)doc->update_dict(f.reference.num, f.reference.generation, [&](Dict& d) { d.set("AA", Object(aa)); });
    }
    quorvant_forms::FieldProps props;
    props.name = "first";
    for (auto _ : state) {
        Document copy = doc->clone();
        if (!quorvant_forms::author::edit::set_props(copy, "f0", props)) state.SkipWithError("rename failed");
    }
}
BENCHMARK(BM_RenameWithCalculations)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
