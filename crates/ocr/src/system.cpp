// The recognizer the system ships, behind the same interface as the model pipeline. It is given
// pixels only: its own page readers take file names and addresses, and would fetch a URL.

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_core/utf8.hpp"

namespace quorvant_ocr {

namespace {

class TessEngine {
public:
    TessEngine() = default;
    TessEngine(const TessEngine&) = delete;
    TessEngine& operator=(const TessEngine&) = delete;
    ~TessEngine() { api.End(); }
    tesseract::TessBaseAPI api;
};

OcrResult<std::unique_ptr<TessEngine>> make_engine(const Models& models) {
    // Some of the recognizer's parameters (debug_file among them) are process-wide: engines are
    // made one at a time, so that two threads never set them at once.
    static std::mutex making;
    std::lock_guard lock(making);
    const std::filesystem::path data(models.recognition);
    auto engine = std::make_unique<TessEngine>();
    // Its messages go nowhere; the output stays within the alphabet a trained model would have.
    const std::vector<std::string> names{"debug_file", "tessedit_char_whitelist"};
    const std::vector<std::string> values{"/dev/null", std::string(kAlphabet)};
    // Set before Init too, so that a failing Init says nothing on the terminal either.
    engine->api.SetVariable("debug_file", "/dev/null");
    const auto folder = data.parent_path().string();
    const auto language = data.stem().string();
    if (engine->api.Init(folder.empty() ? "." : folder.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY,
                         nullptr, 0, &names, &values, false) != 0)
        return std::unexpected(OcrError::loading(quorvant_core::utf8::lossy(models.recognition),
                                                 "the recognizer's data could not be read"));
    engine->api.SetPageSegMode(tesseract::PSM_AUTO);
    return engine;
}

class SystemBackend final : public Backend {
public:
    explicit SystemBackend(const Models& models)
        : pool_(quorvant_core::usable_processors(), [models] { return make_engine(models); }) {}

    void add(std::unique_ptr<TessEngine> e) { pool_.add(std::move(e)); }

    Models::Kind kind() const override { return Models::Kind::System; }

    OcrResult<RawLines> lines(const Image& image) const override {
        auto lease = pool_.acquire();
        if (!lease) return std::unexpected(lease.error());
        auto& api = (**lease).api;
        struct Clear {
            tesseract::TessBaseAPI& api;
            ~Clear() { api.Clear(); }
        } clear{api};
        const int w = static_cast<int>(image.width);
        const int h = static_cast<int>(image.height);
        api.SetImage(image.data, w, h, image.channels, w * image.channels);
        if (api.Recognize(nullptr) != 0) return std::unexpected(OcrError::recognition("the page could not be recognized"));
        RawLines out;
        std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
        if (!it) return out;
        constexpr auto kSymbol = tesseract::RIL_SYMBOL;
        // Characters keep their own ink boxes: the text layer sizes each word from the letters it
        // holds (cap height, x-height, descenders), so a box stretched to the line's height would
        // make "as" or "on" larger and lower than its neighbours. Where the recognizer gives a
        // character no box of its own (text running down a sideways page), its word's box
        // stands for it.
        do {
            std::unique_ptr<char[]> text(it->GetUTF8Text(kSymbol));
            if (!text || text[0] == '\0') continue;
            if (out.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
                out.emplace_back(RawLine{});
            } else if (it->IsAtBeginningOf(tesseract::RIL_WORD)) {
                out.back()->push_back({" ", {}});
            }
            Box b;
            const bool own = it->BoundingBox(kSymbol, &b.left, &b.top, &b.right, &b.bottom) &&
                             b.right > b.left && b.bottom > b.top;
            if (!own && !it->BoundingBox(tesseract::RIL_WORD, &b.left, &b.top, &b.right, &b.bottom)) continue;
            out.back()->push_back({text.get(), b});
        } while (it->Next(kSymbol));
        return out;
    }

private:
    Pool<TessEngine> pool_;
};

}  // namespace

// The recognizer splits some of its steps over a team of threads of its own, whose members
// spin while they wait: pages recognized side by side then fight over the processors. The
// threading library keeps the setting that turns the teams off (no active nested level) per
// thread: set once on the loading thread, it would not reach the workers. Looked up at run
// time: the threading library comes with the recognizer, and a build without it has nothing
// to turn off.
void recognize_on_this_thread_alone() {
    using SetLevels = void (*)(int);
    static const SetLevels set_levels = [] {
        void* found = dlsym(RTLD_DEFAULT, "omp_set_max_active_levels");
        return found ? std::bit_cast<SetLevels>(found) : nullptr;
    }();
    thread_local bool done = false;
    if (done) return;
    done = true;
    if (set_levels) set_levels(0);
}

OcrResult<std::shared_ptr<const Backend>> load_system(const Models& models) {
    // The first engine is made here, so that data that cannot be read fails the load.
    auto first = make_engine(models);
    if (!first) return std::unexpected(first.error());
    auto backend = std::make_shared<SystemBackend>(models);
    backend->add(std::move(*first));
    return std::shared_ptr<const Backend>(std::move(backend));
}

}  // namespace quorvant_ocr
