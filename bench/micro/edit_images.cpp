// Listing a page's image placements, in editing order and in reading order, and one quarter
// turn of an image on a page of heavy content.
//
//   bench_edit_images [--benchmark_filter=...]
//
// BM_PageImagesGenerated and BM_ReadingImagesGenerated list a generated page drawing 20,000
// images, each under eight nested clips; BM_MutoolTraceGenerated times `mutool trace` of the same
// page beside them. BM_PageImagesComments11, BM_ReadingImagesComments11 and
// BM_MutoolTraceComments11 do the same for page 11 of pdfjs/comments.pdf, the corpus page that
// draws the most images (78, inside a form). BM_QuarterTurn1MB turns the one image of a page
// whose content is 1 MB of paths, on a copy of the document each time.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_edit/images.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// This must be declared outside the unnamed namespace, since inside it the name would mean a
// different variable. It hands the program's environment on to the child process.
extern char** environ;

namespace {

using quorvant_cos::document::Document;
namespace img = quorvant_edit::images;

std::string corpus_file(const char* rel) {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    return std::string(dir && *dir ? dir : QV_CORPUS_DIR) + "/" + rel;
}

Document open_bytes(std::string text) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto d = Document::open_as(std::move(bytes), {}, Document::kMaxDecodeLimit);
    if (!d) std::abort();
    return std::move(*d);
}

// A file that cannot be opened gives an empty string, which open_bytes then receives.
std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A one-page file whose page draws `content` with the 2 × 2 image /Im0 (object 5).
std::string page_file(const std::string& content) {
    // The position in the list sets the object number, index 0 being object 1, so the references
    // such as 4 0 R and 5 0 R hold only while the order stays. The image's four data bytes are its
    // 2 × 2 samples of 8 bits.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        "/Resources << /XObject << /Im0 5 0 R >> >> >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
            "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length 4 >>\nstream\nabcd\nendstream",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is written, because the table must point to the
        // object's first byte. The first one is 9, the length of the header line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The count is one more than the objects, 6 here, because entry 0 is the head of the free
    // list.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        std::string n = std::to_string(o);
        // Each entry must be exactly 20 bytes with a ten-digit offset: 9 becomes "0000000009 00000
        // n " and a line feed.
        out += std::string(10 - n.size(), '0') + n + " 00000 n \n";
    }
    out += "trailer << /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// 20,000 images in groups of 100, each group under eight nested clip rectangles.
std::string many_images() {
    std::string c;
    for (int group = 0; group < 200; ++group) {
        c += "q\n";
        // Each rectangle lies one unit inside the one before, from 0 to 600 across for k = 0 down
        // to 7 to 593 for k = 7, so no two clips are equal.
        for (int k = 0; k < 8; ++k) {
            c += std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(600 - 2 * k) +
                 " " + std::to_string(780 - 2 * k) + " re W n\n";
        }
        // The images fall in ten columns, x from 10 to 460, and the groups in fifteen rows, y from
        // 10 to 710. At 5 units wide they all stay inside the innermost clip. The ten columns
        // repeat, so each spot in a group is drawn ten times.
        for (int i = 0; i < 100; ++i) {
            c += "q 5 0 0 5 " + std::to_string(10 + (i % 10) * 50) + " " +
                 std::to_string(10 + (group % 15) * 50) + " cm /Im0 Do Q\n";
        }
        c += "Q\n";
    }
    return c;
}

// About 1 MB of stroked paths with one image drawn in the middle.
std::string heavy_content() {
    std::string c;
    int i = 0;
    // The first half stops just past 500,000 bytes. The remainders keep all points within 600 ×
    // 780, inside the page.
    while (c.size() < 500'000) {
        c += std::to_string(i % 600) + " " + std::to_string(i % 780) + " m " +
             std::to_string((i * 7) % 600) + " " + std::to_string((i * 3) % 780) + " l S\n";
        ++i;
    }
    c += "q 100 0 0 80 200 300 cm /Im0 Do Q\n";
    // Measured after the image is added, so the second loop writes about as much after the image
    // as came before it, and the total is just over 1,000,000 bytes.
    const std::size_t half = c.size();
    while (c.size() < 2 * half) {
        c += std::to_string(i % 600) + " " + std::to_string(i % 780) + " m " +
             std::to_string((i * 7) % 600) + " " + std::to_string((i * 3) % 780) + " l S\n";
        ++i;
    }
    return c;
}

std::string temp_file(const std::string& name, const std::string& text) {
    // The process id keeps two runs at the same time from writing to the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("qv-images-bench-" + std::to_string(getpid()) + "-" + name);
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Runs a program with its standard output thrown away, waits for it, and tells whether it exited
// with status 0. No shell is involved, so a path with spaces needs no quoting.
bool run(std::vector<std::string> args) {
    std::vector<char*> argv;
    // The pointers lead into the strings of args, which is taken by value, so they stay valid
    // through the spawn. The list must end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is standard output; errors still reach the terminal.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    // Waiting brings the whole run of the child into the iteration and also keeps finished
    // children from piling up.
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status, so it counts as failed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The image reading without a stop callback (the name has an overload that takes one), whose
// signature is the listing's.
constexpr auto kPlainReading = static_cast<decltype(&img::page_images)>(&img::reading_images);

// The listing function is a template argument, so both orders share one loop and no pointer is
// chosen at run time.
template <auto List>
void list_page(benchmark::State& state, const Document& doc, std::uint64_t page) {
    std::size_t count = 0;
    for (auto _ : state) {
        auto listed = List(doc, page);
        if (!listed) {
            state.SkipWithError("the page did not list");
            return;
        }
        count = listed->size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["images"] = static_cast<double>(count);
}

void trace_page(benchmark::State& state, const std::string& path, const std::string& page) {
    for (auto _ : state) {
        // Each iteration starts a new process that opens the file itself, whereas list_page works
        // on a document opened before its loop. Keep this in mind when comparing the two.
        if (!run({"mutool", "trace", path, page})) state.SkipWithError("mutool trace failed");
    }
}

void BM_PageImagesGenerated(benchmark::State& state) {
    const Document doc = open_bytes(page_file(many_images()));
    list_page<&img::page_images>(state, doc, 0);
}
BENCHMARK(BM_PageImagesGenerated)->Unit(benchmark::kMillisecond);

void BM_ReadingImagesGenerated(benchmark::State& state) {
    const Document doc = open_bytes(page_file(many_images()));
    list_page<kPlainReading>(state, doc, 0);
}
BENCHMARK(BM_ReadingImagesGenerated)->Unit(benchmark::kMillisecond);

void BM_MutoolTraceGenerated(benchmark::State& state) {
    const std::string path = temp_file("generated.pdf", page_file(many_images()));
    // The tool counts pages from 1, while list_page counts from 0, so this is the page that the
    // listings call 0.
    trace_page(state, path, "1");
    std::filesystem::remove(path);
}
BENCHMARK(BM_MutoolTraceGenerated)->Unit(benchmark::kMillisecond);

void BM_PageImagesComments11(benchmark::State& state) {
    const Document doc = open_bytes(read(corpus_file("pdfjs/comments.pdf")));
    // Index 10 is page 11 of the file.
    list_page<&img::page_images>(state, doc, 10);
}
BENCHMARK(BM_PageImagesComments11)->Unit(benchmark::kMillisecond);

void BM_ReadingImagesComments11(benchmark::State& state) {
    const Document doc = open_bytes(read(corpus_file("pdfjs/comments.pdf")));
    list_page<kPlainReading>(state, doc, 10);
}
BENCHMARK(BM_ReadingImagesComments11)->Unit(benchmark::kMillisecond);

void BM_MutoolTraceComments11(benchmark::State& state) {
    trace_page(state, corpus_file("pdfjs/comments.pdf"), "11");
}
BENCHMARK(BM_MutoolTraceComments11)->Unit(benchmark::kMillisecond);

void BM_QuarterTurn1MB(benchmark::State& state) {
    const std::string content = heavy_content();
    const Document doc = open_bytes(page_file(content));
    const auto listed = img::page_images(doc, 0);
    // The change below names image 0, which is sure to be the intended one only if it is the only
    // one.
    if (!listed || listed->size() != 1) {
        state.SkipWithError("the page does not list one image");
        return;
    }
    const img::ImageChange turn =
        img::Transform{img::turn_about_centre((*listed)[0].bounds, 1, false, false)};
    for (auto _ : state) {
        // The copy is inside the timed loop, so its cost is part of the result.
        Document copy = doc.clone();
        if (!img::change_image(copy, 0, 0, turn)) state.SkipWithError("the turn was refused");
        benchmark::DoNotOptimize(copy);
    }
    state.counters["content_bytes"] = static_cast<double>(content.size());
}
BENCHMARK(BM_QuarterTurn1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
