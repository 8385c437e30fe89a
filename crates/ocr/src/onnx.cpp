// The model pipeline's calls, forwarded to the module that holds it (see onnx_module.hpp), which
// is opened once, on the first call.

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "onnx_module.hpp"

namespace quorvant_ocr {

namespace {

struct Module {
    const OnnxCalls* calls = nullptr;
    std::string error;
};

// Beside an installed program, in the program's folder under the library folder; for a program
// inside the build tree, the build's own copy. Never a name the loader searches for, nor one
// relative to the working folder: none when the program's own path can't be read.
std::string module_path() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || !exe.is_absolute()) return {};
    if (exe.native().starts_with(QV_OCR_BUILD_TREE)) return std::string(QV_OCR_ONNX_BUILT);
    return (exe.parent_path() / QV_OCR_ONNX_INSTALLED).lexically_normal().native();
}

// Opened once per process and never closed: the backends it makes run its code.
const Module& module() {
    static const Module m = [] {
        Module out;
        const std::string path = module_path();
        if (path.empty()) {
            out.error = "the program's own folder could not be read";
            return out;
        }
        void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!h) {
            const char* e = ::dlerror();
            out.error = e ? e : "the model runtime's module could not be opened";
            return out;
        }
        using Entry = const OnnxCalls* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(h, kOnnxEntry));
        out.calls = entry ? entry() : nullptr;
        if (!out.calls) out.error = "the model runtime's module has no entry point";
        return out;
    }();
    return m;
}

}  // namespace

OcrResult<std::shared_ptr<const Backend>> load_onnx(const Models& models) {
    const Module& m = module();
    if (!m.calls) return std::unexpected(OcrError::loading("ocr engine", m.error));
    return m.calls->load(models);
}

OcrResult<Tensor> run_model(std::span<const std::uint8_t> model, const Tensor& input) {
    const Module& m = module();
    if (!m.calls) return std::unexpected(OcrError::loading("ocr engine", m.error));
    return m.calls->run(model, input);
}

}  // namespace quorvant_ocr
