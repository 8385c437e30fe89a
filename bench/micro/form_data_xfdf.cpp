// XFDF comments and fields: the export of a large commented form beside qpdf's JSON dump of the
// same file, and the placing of every exported comment into a copy without comments.
//
//   bench_form_data_xfdf [--benchmark_filter=...]
//
// The generated document has 1,000 pages, each with 20 comments (squares, highlights, inks,
// notes with pop-ups and callout text boxes, all named) and 5 text fields. BM_ExportXfdf writes
// the XFDF file of comments and fields; BM_QpdfJson times `qpdf --json` on the same PDF, so the
// two compare as a ratio. BM_PlaceComments reads each of the 20,000 annotation elements with
// `annot_from_xml` and places it (and its pop-up) on its page of the same pages without
// comments; drawing the appearances takes most of that time.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/xfdf.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

using quorvant_cos::document::Document;
namespace xml = quorvant_platform::xml;

constexpr int kPages = 1000;
constexpr int kCommentsPerPage = 20;
constexpr int kFieldsPerPage = 5;

bool run_quiet(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    // The null ends the argument list for the new program. The pointers before it lead into args,
    // which must not change until the spawn.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to /dev/null, so the tool still produces its whole output but nothing
    // is shown or stored.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // qpdf exits with 3 when it succeeded with warnings, so 3 counts as success beside 0. A
    // program ended by a signal has failed.
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3);
}

// A classic PDF file of kPages pages, each with its fields and, when `comments`, its comments.
std::string document_bytes(bool comments) {
    std::string s = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    // Objects are numbered in the order they are written; numbers are reserved up front.
    auto at = [&](int num, const std::string& body) {
        if (offsets.size() < static_cast<std::size_t>(num))
            offsets.resize(static_cast<std::size_t>(num));
        // A page is written after its annotations, so the list can grow past the page's slot
        // first; the slot holds 0 until the page itself is appended.
        offsets[static_cast<std::size_t>(num - 1)] = s.size();
        s += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    };
    // 1 catalog, 2 page tree, 3 form; page p at 4 + p × 32, its fields after it, then its
    // comments and pop-ups.
    constexpr int kStride = 1 + kFieldsPerPage + kCommentsPerPage + kCommentsPerPage / 4 + 1;
    std::string kids, fields;
    for (int p = 0; p < kPages; ++p) {
        const int page = 4 + p * kStride;
        kids += std::to_string(page) + " 0 R ";
        for (int f = 0; f < kFieldsPerPage; ++f)
            fields += std::to_string(page + 1 + f) + " 0 R ";
    }
    at(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>");
    at(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    at(3, "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>");
    for (int p = 0; p < kPages; ++p) {
        const int page = 4 + p * kStride;
        std::string annots;
        for (int f = 0; f < kFieldsPerPage; ++f) {
            const int num = page + 1 + f;
            annots += std::to_string(num) + " 0 R ";
            // The & in the value is a character XML has to escape, so an export of the fields has
            // escaping to do.
            at(num, "<< /FT /Tx /T (page" + std::to_string(p) + ".field" + std::to_string(f) +
                        ") /V (value " + std::to_string(p * kFieldsPerPage + f) +
                        " & more) /Type /Annot /Subtype /Widget /Rect [400 " +
                        std::to_string(700 - f * 30) + " 580 " + std::to_string(720 - f * 30) +
                        "] /P " + std::to_string(page) + " 0 R >>");
        }
        // The first pop-up number follows the last comment, 30 on page 0. Each note uses one and
        // moves it on.
        int popup = page + 1 + kFieldsPerPage + kCommentsPerPage;
        for (int c = 0; comments && c < kCommentsPerPage; ++c) {
            const int num = page + 1 + kFieldsPerPage + c;
            annots += std::to_string(num) + " 0 R ";
            // Five columns and four rows: c = 7 gives x = 160 and y = 190. The rightmost rectangle
            // ends at 360, left of the fields, which begin at 400.
            const double x = 20 + (c % 5) * 70, y = 40 + (c / 5) * 150;
            const std::string rect = "[" + std::to_string(x) + " " + std::to_string(y) + " " +
                                     std::to_string(x + 60) + " " + std::to_string(y + 40) + "]";
            // /NM joins the page and comment numbers, as in c-3-7, so no two comments share a
            // name.
            std::string common = "/Type /Annot /Rect " + rect + " /P " + std::to_string(page) +
                                 " 0 R /NM (c-" + std::to_string(p) + "-" + std::to_string(c) +
                                 ") /T (Reviewer) /M (D:20240101120000Z) /F 4 /C [1 0.5 0] "
                                 "/Contents (Comment " +
                                 std::to_string(c) + " on page " + std::to_string(p) + ") ";
            // Each of the four kinds comes five times per page. The five notes take exactly the
            // kCommentsPerPage / 4 pop-up numbers that kStride reserves.
            switch (c % 4) {
            case 0:
                at(num, "<< /Subtype /Square " + common + "/BS << /W 2 >> /IC [0.9 0.9 1] >>");
                break;
            case 1:
                // The corners go top left, top right, bottom left, bottom right: a Z shape, not a
                // walk around the edge.
                at(num, "<< /Subtype /Highlight " + common + "/QuadPoints [" + std::to_string(x) +
                            " " + std::to_string(y + 40) + " " + std::to_string(x + 60) + " " +
                            std::to_string(y + 40) + " " + std::to_string(x) + " " +
                            std::to_string(y) + " " + std::to_string(x + 60) + " " +
                            std::to_string(y) + "] /CA 0.5 >>");
                break;
            case 2: {
                std::string ink;
                // A zigzag of 20 points, 3 units apart and 30 high. It reaches x + 57 and y + 30,
                // so it stays inside the 60 by 40 rectangle.
                for (int i = 0; i < 20; ++i)
                    ink += std::to_string(x + i * 3) + " " + std::to_string(y + (i % 2) * 30) + " ";
                at(num,
                   "<< /Subtype /Ink " + common + "/InkList [[" + ink + "]] /BS << /W 1 >> >>");
                break;
            }
            default:
                // The pop-up is listed right after its note, and the two objects point at each
                // other through /Popup and /Parent, so both numbers must be known before either is
                // written.
                annots += std::to_string(popup) + " 0 R ";
                at(num, "<< /Subtype /Text " + common + "/Name /Comment /Popup " +
                            std::to_string(popup) + " 0 R >>");
                at(popup, "<< /Type /Annot /Subtype /Popup /Rect [420 500 600 620] /Parent " +
                              std::to_string(num) + " 0 R /Open false >>");
                ++popup;
                break;
            }
        }
        at(page,
           "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    }
    // Numbers a document without comments leaves out are free entries.
    const std::size_t xref = s.size();
    s += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t off : offsets) {
        // No object starts at offset 0, where the file header is, so 0 marks a number that was
        // never written. With comments present this still covers the unused number between one
        // page's range and the next.
        if (off == 0) {
            s += "0000000000 00000 f \n";
            continue;
        }
        std::string n = std::to_string(off);
        // Padding to ten digits keeps each entry at the fixed 20 bytes by which readers find an
        // object's entry from its number.
        s += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    // /Size is one more than the highest number written: 32003 with comments, where the last
    // pop-up is 32002, and 31978 without, where the last field is 31977.
    s += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return s;
}

// Copies the bytes into a shared buffer for the document. A failure to open becomes an empty
// result, which the benchmarks turn into a skip.
std::optional<Document> open(const std::string& bytes) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::nullopt;
    return std::move(*doc);
}

// Built on the first call and kept until the program ends. The benchmarks ask for it before their
// timed loops, so building it is not measured.
const std::string& commented() {
    static const std::string bytes = document_bytes(true);
    return bytes;
}

void BM_ExportXfdf(benchmark::State& state) {
    // Opened once, ahead of the loop, so the figure covers the export alone.
    auto doc = open(commented());
    if (!doc) {
        state.SkipWithError("does not open");
        return;
    }
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = quorvant_xfdf::xfdf::export_xfdf(*doc, true, true, "bench.pdf");
        size = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["MB"] = static_cast<double>(size) / 1e6;
}
BENCHMARK(BM_ExportXfdf)->Unit(benchmark::kMillisecond);

void BM_QpdfJson(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("qv-xfdf-bench-" + std::to_string(getpid()) + ".pdf");
    {
        // The enclosing block closes the stream, so the whole file has been written out before
        // qpdf reads it.
        std::ofstream out(path, std::ios::binary);
        out << commented();
    }
    for (auto _ : state) {
        if (!run_quiet({"qpdf", "--json", path.string()})) state.SkipWithError("qpdf failed");
    }
    std::filesystem::remove(path);
}
// The work is done in a child process, so wall time is what counts; the CPU time of this process
// would hardly show it.
BENCHMARK(BM_QpdfJson)->Unit(benchmark::kMillisecond)->UseRealTime();

// Exports the comments and parses the XML once, then in each pass turns every annotation element
// into a dictionary and places it in a fresh clone of the document without comments.
void BM_PlaceComments(benchmark::State& state) {
    auto source = open(commented());
    auto plain = open(document_bytes(false));
    if (!source || !plain) {
        state.SkipWithError("does not open");
        return;
    }
    const std::string text = quorvant_xfdf::xfdf::export_xfdf(*source, true, false, "bench.pdf");
    auto tree = xml::parse(text, {});
    if (!tree) {
        state.SkipWithError("export does not parse");
        return;
    }
    // The generated page tree is flat: the pages are the kids of the root node.
    std::vector<quorvant_cos::ObjRef> pages;
    {
        // A page's position in the list is the index the page attribute is looked up with. The
        // lookups rely on the layout of document_bytes; in a nested page tree the kids could be
        // inner nodes instead of pages.
        const auto catalog = plain->get(plain->root()->num);
        const auto tree_root = plain->get(catalog->as_dict()->reference("Pages")->num);
        for (const auto& kid : *tree_root->as_dict()->get("Kids")->as_array())
            pages.push_back(*kid.as_ref());
    }
    xml::Index annots = xml::kNone;
    for (const xml::Index e : tree->elements(tree->root()))
        if (tree->name(e) == "annots") annots = e;
    const auto elements = tree->elements(annots);
    std::size_t placed = 0;
    for (auto _ : state) {
        // Each pass needs a copy without comments, or they would pile up from pass to pass.
        // Cloning is kept out of the time.
        state.PauseTiming();
        Document doc = plain->clone();
        state.ResumeTiming();
        placed = 0;
        for (const xml::Index e : elements) {
            std::string_view subtype;
            // The element name selects the PDF subtype; a name absent from the table leaves it
            // empty.
            for (const auto& k : quorvant_xfdf::common::kAnnotKinds)
                if (k.element == tree->name(e)) subtype = k.subtype;
            std::size_t page = 0;
            const auto page_text = tree->attribute(e, "page").value_or("0");
            // Builds the number digit by digit: "417" goes 4, 41, 417. The text must be plain
            // digits below kPages, because the result indexes pages directly.
            for (const char c : page_text)
                page = page * 10 + static_cast<std::size_t>(c - '0');
            const auto page_ref = pages[page];
            auto dict = quorvant_xfdf::xfdf::annot_from_xml(*tree, e, subtype, page_ref);
            // An element that gives no dictionary is passed over, which shows as a placed count
            // below 20,000.
            if (!dict) continue;
            const auto ref = quorvant_xfdf::xfdf::place(doc, page_ref, std::move(*dict));
            if (!ref) {
                state.SkipWithError("placing failed");
                return;
            }
            ++placed;
            // The pop-up needs the reference of the annotation just placed as its parent, so it
            // can only follow it. Only the first popup child is used, and one whose rect is not
            // four numbers is left out.
            for (const xml::Index child : tree->elements(e)) {
                if (tree->name(child) != "popup") continue;
                const auto r =
                    quorvant_xfdf::common::csv(tree->attribute(child, "rect").value_or(""));
                if (r.size() == 4) {
                    (void)quorvant_xfdf::xfdf::add_popup(doc, page_ref, *ref,
                                                         {r[0], r[1], r[2], r[3]}, false);
                }
                break;
            }
        }
        benchmark::DoNotOptimize(doc);
    }
    // Reset in each pass, so this is the count of the last one, without pop-ups.
    state.counters["placed"] = static_cast<double>(placed);
}
BENCHMARK(BM_PlaceComments)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
