// The form readers' walks, over objects already parsed.
//
//   bench_forms_read [--benchmark_filter=...]
//
// BM_PageWalkManual walks the page tree of long/pgfmanual.pdf (1,321 pages); the objects are
// read once before the loop, so the figure is the walk itself; BM_PageObjectsFetched fetches
// the same page objects by number alone, the floor the walk stands on. BM_WidgetRecords builds the
// record of every widget of a generated form of 5,000 check boxes on 100 pages, each with a
// rectangle, flags, a state dictionary, /AS and /MK.
//
// BM_OpenAndReadFields opens a file from its bytes and reads every field with its widgets,
// actions and tab ranks, as `qpdf --json --json-key=acroform` opens it and lists its fields;
// BM_QpdfAcroform times that command on the same file (process start included; BM_QpdfVersion
// is the start alone). The files: pdfjs/prefilled_f1040.pdf, pdfjs/issue6127.pdf and a
// generated form of 20,000 text fields on 200 pages. BM_CalculationOrderChain builds the
// calculation-order model of 5,000 calculated fields, each reading the one before.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/full.hpp"
#include "quorvant_forms/calc_order.hpp"
#include "quorvant_forms/read.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// Times reading the structure of PDF forms: walking pages, building widget records, listing fields
// and ordering calculations. Each benchmark prepares its input first, so its loop holds only the
// work being measured, and reports the size of its input as a counter where it has one. The
// file-based benchmarks take their paths from form_path by the same index, so equal indexes in
// BM_OpenAndReadFields and BM_QpdfAcroform mean the same file. The large form is generated on
// first request and shared for the rest of the process. The qpdf rows start a child process, which
// gets this process's environ.
extern char** environ;

namespace {

using quorvant_cos::Array;
using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;
namespace read = quorvant_forms::read;

// The environment variable overrides the directory compiled in, so one binary can be pointed at
// another corpus. Only a null result falls back: a variable set to an empty string counts as set,
// and the path is then relative to the working directory.
std::filesystem::path corpus(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / rel;
}

// Follows the trailer's root to the catalog and takes its /Pages as a reference. A step that
// yields nothing ends in nullopt, which the callers turn into a skipped benchmark.
std::optional<ObjRef> pages_root(const Document& doc) {
    const auto root = doc.root();
    if (!root) return std::nullopt;
    const auto catalog = doc.dict(Object(*root));
    if (!catalog) return std::nullopt;
    return catalog->reference("Pages");
}

void BM_PageWalkManual(benchmark::State& state) {
    std::ifstream in(corpus("long/pgfmanual.pdf"), std::ios::binary);
    // A file that cannot be opened gives an empty vector here rather than an error, so a missing
    // file is noticed only through the check on root below.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    const auto root = doc ? pages_root(*doc) : std::nullopt;
    if (!root) {
        state.SkipWithError("long/pgfmanual.pdf is missing or unreadable");
        return;
    }
    std::size_t pages = 0;
    // Parse every object of the tree once, so that the loop times only the walk.
    for (read::PageWalk warm(*doc, Array{Object(*root)}); warm.next();)
        ++pages;
    for (auto _ : state) {
        std::size_t n = 0;
        // A walk is used up once next() yields nothing, so each pass builds a new one. Building it
        // and its one-element array is therefore part of the figure.
        for (read::PageWalk walk(*doc, Array{Object(*root)}); walk.next();)
            ++n;
        // Without a visible use of n the compiler would be free to drop the counting.
        benchmark::DoNotOptimize(n);
    }
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_PageWalkManual)->Unit(benchmark::kMicrosecond);

// The floor under the walk: fetching the same page objects by number, without the walk.
void BM_PageObjectsFetched(benchmark::State& state) {
    std::ifstream in(corpus("long/pgfmanual.pdf"), std::ios::binary);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
    const auto root = doc ? pages_root(*doc) : std::nullopt;
    if (!root) {
        state.SkipWithError("long/pgfmanual.pdf is missing or unreadable");
        return;
    }
    std::vector<std::uint32_t> nums;
    // The condition declares page afresh for each step and ends the loop when it holds nothing.
    // Collecting the numbers this way also visits the whole tree before timing, as the warm pass
    // of BM_PageWalkManual does, so the two figures start from the same state.
    for (read::PageWalk warm(*doc, Array{Object(*root)}); const auto page = warm.next();)
        nums.push_back(page->num);
    for (auto _ : state) {
        for (const auto num : nums) benchmark::DoNotOptimize(doc->get(num));
    }
    state.counters["pages"] = static_cast<double>(nums.size());
}
BENCHMARK(BM_PageObjectsFetched)->Unit(benchmark::kMicrosecond);

// Builds a dictionary from a braced list, so that nested PDF objects can be written in place.
// Elements of an initializer list are const: a value moved into the list by a caller still cannot
// be moved on from it into the dictionary.
Dict entries(std::initializer_list<std::pair<const char*, Object>> items) {
    Dict d;
    for (const auto& [k, v] : items)
        d.set(k, v);
    return d;
}

void BM_WidgetRecords(benchmark::State& state) {
    constexpr int kPages = 100;
    constexpr int kWidgets = 5000;
    Document doc = Document::new_empty();
    // One dictionary of two states serves as both /N and /D of each widget. Its values are null,
    // so no appearance streams are stored.
    Dict on;
    on.set("Off", Object::null());
    on.set("Yes", Object::null());
    const Dict field = entries({{"FT", Object::name("Btn")}, {"T", Object::string("boxes")}});
    const ObjRef field_ref = doc.add(Object(field));
    std::vector<ObjRef> widgets;
    read::PageOfWidget pages;
    for (int i = 0; i < kWidgets; ++i) {
        // Lays the boxes out 50 to a row, 10 units apart and 8 wide: widget 123 gets x = 23 * 10 =
        // 230 and y = 2 * 10 = 20. The second modulo starts again at the bottom after 2,500
        // widgets.
        const double x = (i % 50) * 10.0;
        const double y = (i / 50 % 50) * 10.0;
        Dict w = entries({
            {"Type", Object::name("Annot")},
            {"Subtype", Object::name("Widget")},
            {"Parent", Object(field_ref)},
            {"Rect", Object(Array{Object::real(x), Object::real(y), Object::real(x + 8),
                                  Object::real(y + 8)})},
            {"F", Object::integer(4)},
            {"AP", Object(entries({{"N", Object(on)}, {"D", Object(on)}}))},
            {"AS", Object::name(i % 2 ? "Yes" : "Off")},
            {"MK", Object(entries({{"R", Object::integer(0)}}))},
        });
        const ObjRef ref = doc.add(Object(std::move(w)));
        widgets.push_back(ref);
        // Deals the widgets out in turn, 50 to each page index: widgets 7, 107 and 207 go to index
        // 7. No page objects are added to this document; the map alone says where a widget sits.
        pages.emplace(ref, static_cast<std::uint64_t>(i % kPages));
    }
    for (auto _ : state) {
        // One call covers the whole list, so the time shown is for 5,000 widgets and not for one.
        auto records = read::widget_record(doc, field_ref, quorvant_forms::FieldKind::CheckBox, 0,
                                           std::nullopt, field, pages, widgets);
        benchmark::DoNotOptimize(records);
    }
    state.counters["widgets"] = kWidgets;
}
BENCHMARK(BM_WidgetRecords)->Unit(benchmark::kMicrosecond);

// 20,000 text fields, 100 to each of 200 pages, written to a file once.
const std::string& generated_form() {
    // The initialiser of a local static runs once, on the first call, and later calls return the
    // same path. A new process writes the file again, replacing the old one.
    static const std::string path = [] {
        Document doc = Document::new_empty();
        Array fields;
        Array pages;
        // Reserves an object number for the page tree, because each page needs a /Parent reference
        // before the list of kids is complete. The real dictionary replaces this empty one after
        // the loop.
        const ObjRef tree = doc.add(Object(Dict{}));
        for (int p = 0; p < 200; ++p) {
            Array annots;
            // Reserved for the same reason: the widgets name their page in /P before its /Annots
            // array exists.
            const ObjRef page_ref = doc.add(Object(Dict{}));
            for (int i = 0; i < 100; ++i) {
                // Ten columns and ten rows: the last widget, i = 99, starts at 495, 630 and ends
                // at 545, 650, inside the 612 x 792 page.
                const double x = (i % 10) * 55.0;
                const double y = (i / 10) * 70.0;
                // Field and widget are one merged dictionary, which is why the same reference goes
                // into both the page's /Annots and the form's /Fields. The page number in /T keeps
                // the names distinct, as in p3f7.
                const ObjRef w = doc.add(Object(entries({
                    {"Type", Object::name("Annot")},
                    {"Subtype", Object::name("Widget")},
                    {"FT", Object::name("Tx")},
                    {"T", Object::string("p" + std::to_string(p) + "f" + std::to_string(i))},
                    {"V", Object::string("value " + std::to_string(i))},
                    {"Rect", Object(Array{Object::real(x), Object::real(y), Object::real(x + 50),
                                          Object::real(y + 20)})},
                    {"P", Object(page_ref)},
                    {"F", Object::integer(4)},
                })));
                annots.push_back(Object(w));
                fields.push_back(Object(w));
            }
            // Fills the reserved object under its own number, so the /P references already stored
            // in the widgets lead to this page.
            doc.set(page_ref.num, 0, Object(entries({
                {"Type", Object::name("Page")},
                {"Parent", Object(tree)},
                {"MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)})},
                {"Annots", Object(std::move(annots))},
            })));
            pages.push_back(Object(page_ref));
        }
        // /Count is written by hand and has to agree with the bound of the page loop.
        doc.set(tree.num, 0, Object(entries({{"Type", Object::name("Pages")},
                                            {"Kids", Object(std::move(pages))},
                                            {"Count", Object(200)}})));
        const ObjRef form = doc.add(Object(entries({{"Fields", Object(std::move(fields))},
                                                    {"DA", Object::string("/Helv 0 Tf 0 g")}})));
        const ObjRef catalog = doc.add(Object(entries(
            {{"Type", Object::name("Catalog")}, {"Pages", Object(tree)}, {"AcroForm", Object(form)}})));
        doc.trailer_mut().set("Root", Object(catalog));
        const auto bytes = quorvant_cos::writer::write_full(doc, {});
        const auto out = std::filesystem::temp_directory_path() / "qv-bench-forms-20000.pdf";
        // The stream is local to the initialiser, so it is flushed and closed before the path
        // reaches a caller that opens the file.
        std::ofstream file(out, std::ios::binary);
        if (bytes) file.write(reinterpret_cast<const char*>(bytes->data()),
                              static_cast<std::streamsize>(bytes->size()));
        return out.string();
    }();
    return path;
}

// Any index other than 0 and 1 selects the generated form. Callers resolve the path before their
// loop, which keeps the generating of that file out of the timing.
std::string form_path(int which) {
    switch (which) {
    case 0: return corpus("pdfjs/prefilled_f1040.pdf").string();
    case 1: return corpus("pdfjs/issue6127.pdf").string();
    default: return generated_form();
    }
}

void BM_OpenAndReadFields(benchmark::State& state) {
    const std::string path = form_path(static_cast<int>(state.range(0)));
    std::ifstream in(path, std::ios::binary);
    // The bytes are read once and shared by all passes, so this figure leaves out disk reading,
    // while qpdf reads the file itself on each run.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::size_t fields = 0;
    for (auto _ : state) {
        // A new document on each pass keeps objects parsed in one pass from making the next one
        // cheaper.
        auto doc = Document::open_as(bytes, {}, Document::kMaxDecodeLimit);
        if (!doc) {
            state.SkipWithError("the form does not open");
            return;
        }
        const auto read = read::fields_with_adopted(*doc);
        fields = read.fields.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["fields"] = static_cast<double>(fields);
}
BENCHMARK(BM_OpenAndReadFields)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs qpdf to its end and tells whether it succeeded. The arguments are taken by value because
// the program name is inserted in front of them.
bool run_qpdf(std::vector<std::string> args) {
    args.insert(args.begin(), "qpdf");
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not be changed or resized from here
    // until the child has been started.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is discarded; error messages from qpdf still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "qpdf", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number rather than -1. Any nonzero value means there is no
    // child to wait for.
    if (spawned != 0) return false;
    int status = 0;
    // Waiting makes the measured time cover the child's whole run, and it also reaps the child.
    waitpid(pid, &status, 0);
    // qpdf exits with 3 when it finished with warnings, which counts as success here. A child
    // ended by a signal fails the WIFEXITED test.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

void BM_QpdfAcroform(benchmark::State& state) {
    const std::string path = form_path(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (!run_qpdf({"--json=2", "--json-key=acroform", path})) state.SkipWithError("qpdf failed");
    }
}
// The work happens in a child process, whose CPU time is not this process's own, so the wall clock
// has to drive the measurement.
BENCHMARK(BM_QpdfAcroform)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QpdfVersion(benchmark::State& state) {
    for (auto _ : state) {
        if (!run_qpdf({"--version"})) state.SkipWithError("qpdf failed");
    }
}
BENCHMARK(BM_QpdfVersion)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CalculationOrderChain(benchmark::State& state) {
    constexpr int kFields = 5000;
    std::vector<quorvant_forms::Field> fields(kFields);
    for (int i = 0; i < kFields; ++i) {
        auto& f = fields[static_cast<std::size_t>(i)];
        f.name = "f" + std::to_string(i);
        f.reference = ObjRef{static_cast<std::uint32_t>(i + 1), 0};
        // Field 3, for example, is named f3, has reference 4 0 and reads f2. Object numbers start
        // at 1 because number 0 is reserved in PDF. The first field reads "input", a name no field
        // here has, so the chain has a beginning and no cycle.
        f.actions.calculate = quorvant_forms::af::Calculate::Simple{
            0, {i == 0 ? std::string("input") : "f" + std::to_string(i - 1)}};
    }
    // The model is built from the fields vector; the document stays empty, and the references
    // above name no objects added to it.
    const Document doc = Document::new_empty();
    for (auto _ : state) {
        auto model = quorvant_forms::calc_order::calculation_order(doc, fields);
        benchmark::DoNotOptimize(model);
    }
    state.counters["fields"] = kFields;
}
BENCHMARK(BM_CalculationOrderChain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
