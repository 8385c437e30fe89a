// `qv-bench shape --font FONT TEXTFILE...`: shapes every line of each text file with the font
// program as a document's own font (bidi runs, shaping, clusters), as text rewriting does.
// The program qv-bench-shape runs it (see bench/CMakeLists.txt).

#include "bench.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <span>
#include <string>

#include "quorvant_fonts/source_shaping.hpp"

namespace qv_bench {
namespace {

// A file mapped read-only, as hb-shape opens its font: only the pages the engine reads are
// loaded, where reading the file into a buffer first touches every page of it.
class MappedFile {
  public:
    explicit MappedFile(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st{};
        if (fstat(fd, &st) == 0 && st.st_size > 0) {
            void* p = mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE,
                           fd, 0);
            if (p != MAP_FAILED) {
                data_ = static_cast<const std::uint8_t*>(p);
                size_ = static_cast<std::size_t>(st.st_size);
            }
        }
        close(fd);
    }
    ~MappedFile() {
        if (data_ != nullptr) munmap(const_cast<std::uint8_t*>(data_), size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool ok() const { return data_ != nullptr; }
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

std::optional<std::string> shape(const Args& args, const std::string& file, Fields& fields) {
    const auto font_path = args.get("--font");
    if (!font_path) return "--font FONT is required";
    const MappedFile font(*font_path);
    if (!font.ok()) return "cannot read the font";
    std::ifstream in(file, std::ios::binary);
    if (!in) return "cannot read the text file";
    const double start = now_ms();
    // One face for the whole file, as text rewriting keeps one per font it writes with.
    const quorvant_fonts::source_shaping::SourceFace face(font.bytes());
    long lines = 0;
    long glyphs = 0;
    long failed = 0;
    for (std::string line; std::getline(in, line);) {
        ++lines;
        const auto run = face.shape(line);
        if (run) {
            glyphs += static_cast<long>(run->glyphs.size());
        } else {
            ++failed;
        }
    }
    fields.emplace_back("lines", std::to_string(lines));
    fields.emplace_back("glyphs", std::to_string(glyphs));
    fields.emplace_back("failed", std::to_string(failed));
    fields.emplace_back("ms", std::to_string(static_cast<long>(now_ms() - start)));
    return std::nullopt;
}

const Registrar kShape{{.name = "shape",
                        .usage = "--font FONT TEXTFILE...",
                        .valued_options = {"--font"},
                        .run_file = shape,
                        .report_rss = true}};

} // namespace
} // namespace qv_bench
