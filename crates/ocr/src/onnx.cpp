// The model pipeline's side in the program: the model files read and checked, a pool of network
// pairs, and the module that runs them (onnx_module.h), opened with the first pair loaded. The
// module is looked for only in the program's own folders, never where the environment or a
// file points: what it holds runs as the program.

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "backend.hpp"
#include "onnx_module.h"
#include "onnx_run.hpp"
#include "onnx_walk.hpp"
#include "quorvant_core/loaded_library.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_core/utf8.hpp"

namespace quorvant_ocr {

namespace fs = std::filesystem;

namespace {

// The runtime keeps several float copies of the page: past this the page is refused.
constexpr std::uint64_t kMostPixels = 120'000'000;
constexpr std::size_t kErrorSize = 512;

using Bytes = std::vector<std::uint8_t>;

std::vector<std::string> alphabet_chars() {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < kAlphabet.size();) {
        const auto b = static_cast<unsigned char>(kAlphabet[i]);
        const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        out.emplace_back(kAlphabet.substr(i, n));
        i += n;
    }
    return out;
}

std::string what_of(const std::string& path) { return quorvant_core::utf8::lossy(path); }

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// `inner` lies within `outer`, compared a whole folder name at a time.
bool within(const fs::path& inner, const fs::path& outer) {
    const auto outer_end = std::find_if(outer.begin(), outer.end(), [](const fs::path& p) { return p.empty(); });
    return std::mismatch(outer.begin(), outer_end, inner.begin(), inner.end()).first == outer_end;
}

struct NetDeleter {
    const qv_onnx_api* api;
    void operator()(qv_onnx_net* net) const { api->net_free(net); }
};
using Net = std::unique_ptr<qv_onnx_net, NetDeleter>;

struct Nets {
    Net detection;
    Net recognition;
};

// One model from its bytes; the failure names `what`.
OcrResult<Net> net_of(const qv_onnx_api& api, const Bytes& bytes, const std::string& what) {
    char error[kErrorSize] = {};
    qv_onnx_net* net = api.net_new(bytes.data(), bytes.size(), error, sizeof error);
    if (!net) return std::unexpected(OcrError::loading(what, error));
    return Net(net, NetDeleter{&api});
}

class OnnxBackend final : public Backend {
public:
    OnnxBackend(const qv_onnx_api& api, Bytes detection, Bytes recognition)
        : api_(api), detection_(std::move(detection)), recognition_(std::move(recognition)), chars_(alphabet_chars()),
          pool_(quorvant_core::usable_processors(), [this] { return make(); }) {}

    void add(std::unique_ptr<Nets> nets) { pool_.add(std::move(nets)); }

    Models::Kind kind() const override { return Models::Kind::Onnx; }

    // One pair of nets per concurrent call: a net's forward pass keeps state of its own.
    OcrResult<std::unique_ptr<Nets>> make() const {
        auto det = net_of(api_, detection_, "ocr engine");
        if (!det) return std::unexpected(det.error());
        auto rec = net_of(api_, recognition_, "ocr engine");
        if (!rec) return std::unexpected(rec.error());
        return std::make_unique<Nets>(Nets{std::move(*det), std::move(*rec)});
    }

    OcrResult<RawLines> lines(const Image& image) const override {
        if (std::uint64_t{image.width} * image.height > kMostPixels)
            return std::unexpected(OcrError::recognition("the image is too large to recognize"));
        auto lease = pool_.acquire();
        if (!lease) return std::unexpected(lease.error());
        struct Collect {
            const std::vector<std::string>& chars;
            RawLines out;
        } collect{chars_, {}};
        const auto on_line = [](void* context, const qv_onnx_glyph* glyphs, std::size_t count) {
            auto& c = *static_cast<Collect*>(context);
            RawLine& line = c.out.emplace_back(RawLine{}).value();
            for (std::size_t i = 0; i < count; ++i) {
                const auto& g = glyphs[i];
                // The module answers classes 1 to 96 alone; anything else is no character of ours.
                if (g.cls < 1 || static_cast<std::size_t>(g.cls) > c.chars.size()) continue;
                line.push_back({c.chars[static_cast<std::size_t>(g.cls - 1)], Box{g.left, g.top, g.right, g.bottom}});
            }
        };
        const qv_onnx_image img{image.data, image.width, image.height, image.channels};
        char error[kErrorSize] = {};
        if (api_.lines((**lease).detection.get(), (**lease).recognition.get(), &img, on_line, &collect, error,
                       sizeof error) != 0)
            return std::unexpected(OcrError::recognition(error));
        return std::move(collect.out);
    }

private:
    const qv_onnx_api& api_;
    Bytes detection_;
    Bytes recognition_;
    std::vector<std::string> chars_;
    Pool<Nets> pool_;
};

OcrResult<Bytes> read_model(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected(OcrError::loading(what_of(path), "the file could not be opened"));
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(OcrError::loading(what_of(path), "the file could not be read"));
    return bytes;
}

// Reads, checks and builds one model; the failure names its file.
OcrResult<Net> load_model(const qv_onnx_api& api, const std::string& path, Bytes& bytes) {
    auto read = read_model(path);
    if (!read) return std::unexpected(read.error());
    bytes = std::move(*read);
    if (has_gru_resetting_before(bytes))
        return std::unexpected(OcrError::loading(
            what_of(path), "its GRU resets before the linear step (linear_before_reset = 0), which this runtime "
                           "computes in the other form; export the model with linear_before_reset = 1"));
    return net_of(api, bytes, what_of(path));
}

}  // namespace

std::vector<fs::path> onnx_module_paths(const fs::path& exe) {
    const fs::path dir = exe.parent_path();
    // Beside the program (the portable folder), then the installed layout's private library folder.
    std::vector<fs::path> paths{dir / QV_OCR_ONNX_FILE, dir / "../lib/quorvant" / QV_OCR_ONNX_FILE};
    // A program of the build tree (the tests, the benchmarks, the tools) uses the tree's own module.
    std::error_code ec;
    const auto tree = fs::weakly_canonical(QV_OCR_BUILD_DIR, ec);
    if (!ec && !tree.empty() && within(exe.lexically_normal(), tree)) paths.emplace_back(QV_OCR_MODULE_BUILT);
    return paths;
}

OcrResult<const qv_onnx_api*> open_onnx_module(const std::vector<fs::path>& paths) {
    const auto found = std::find_if(paths.begin(), paths.end(), [](const fs::path& p) { return is_file(p); });
    if (found == paths.end())
        return std::unexpected(OcrError::loading(
            QV_OCR_ONNX_FILE, "the model pipeline's network runner isn't available (reinstall Kestrelon PDF)"));
    const auto shown = what_of(found->string());
    // Never closed (the loader keeps it to the end of the process): its nets may live as long.
    quorvant_core::LoadedLibrary so(found->c_str());
    qv_onnx_entry_fn entry = nullptr;
    so.bind(entry, QV_OCR_ONNX_ENTRY);
    if (!so.complete()) {
        const char* why = ::dlerror();
        return std::unexpected(OcrError::loading(
            shown, std::string("the model pipeline's network runner isn't available: ") +
                       (why ? why : "it is not a module of this program")));
    }
    const qv_onnx_api* api = entry(QV_OCR_ONNX_ABI);
    if (!api || api->abi != QV_OCR_ONNX_ABI)
        return std::unexpected(OcrError::loading(
            shown, "the model pipeline's network runner is of another version (reinstall Kestrelon PDF)"));
    return api;
}

namespace {

// The running program's runner, opened once per process: a missing one stays missing until the
// program starts again.
const OcrResult<const qv_onnx_api*>& program_runner() {
    static const auto runner = [] {
        std::error_code ec;
        const auto exe = fs::read_symlink("/proc/self/exe", ec);
        return open_onnx_module(ec ? std::vector<fs::path>{} : onnx_module_paths(exe));
    }();
    return runner;
}

}  // namespace

OcrResult<std::shared_ptr<const Backend>> load_onnx(const Models& models) {
    const auto& runner = program_runner();
    if (!runner) return std::unexpected(runner.error());
    const qv_onnx_api& api = **runner;
    Bytes detection, recognition;
    auto det = load_model(api, models.detection, detection);
    if (!det) return std::unexpected(det.error());
    auto rec = load_model(api, models.recognition, recognition);
    if (!rec) return std::unexpected(rec.error());
    // The pair must fit the pipeline: one map of the input's size, and 97 classes a step.
    char error[kErrorSize] = {};
    if (api.check_pair(det->get(), rec->get(), error, sizeof error) != 0)
        return std::unexpected(OcrError::loading("ocr engine", error));
    auto backend = std::make_shared<OnnxBackend>(api, std::move(detection), std::move(recognition));
    backend->add(std::make_unique<Nets>(Nets{std::move(*det), std::move(*rec)}));
    return std::shared_ptr<const Backend>(std::move(backend));
}

OcrResult<Tensor> run_model(std::span<const std::uint8_t> model, const Tensor& input) {
    const auto& runner = program_runner();
    if (!runner) return std::unexpected(runner.error());
    Tensor t;
    const auto on_out = [](void* context, const int* shape, std::size_t dims, const float* data, std::size_t count) {
        auto& out = *static_cast<Tensor*>(context);
        out.shape.assign(shape, shape + dims);
        out.data.assign(data, data + count);
    };
    char error[kErrorSize] = {};
    if ((*runner)->run(model.data(), model.size(), input.shape.data(), input.shape.size(), input.data.data(), on_out,
                        &t, error, sizeof error) != 0)
        return std::unexpected(OcrError::recognition(error));
    return t;
}

}  // namespace quorvant_ocr
