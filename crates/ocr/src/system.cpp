// The recognizer the system ships, behind the same interface as the model pipeline. It is given
// pixels only: its own page readers take file names and addresses, and would fetch a URL.
//
// The recognizer's library is loaded with its first use rather than with the program: with the
// image, archive and network libraries it brings, it would be mapped and bound at every start
// of every program that links the engine. Its C calls are taken, so that nothing of it is bound
// at link time.

#include <tesseract/capi.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend.hpp"
#include "quorvant_core/loaded_library.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_core/utf8.hpp"

namespace quorvant_ocr {

namespace {

struct TessLibrary {
    decltype(&TessBaseAPICreate) create = nullptr;
    decltype(&TessBaseAPIDelete) destroy = nullptr;
    decltype(&TessBaseAPIEnd) end = nullptr;
    decltype(&TessBaseAPISetVariable) set_variable = nullptr;
    decltype(&TessBaseAPIInit4) init = nullptr;
    decltype(&TessBaseAPISetPageSegMode) set_page_seg_mode = nullptr;
    decltype(&TessBaseAPISetImage) set_image = nullptr;
    decltype(&TessBaseAPIRecognize) recognize = nullptr;
    decltype(&TessBaseAPIClear) clear = nullptr;
    decltype(&TessBaseAPIGetIterator) get_iterator = nullptr;
    decltype(&TessResultIteratorDelete) iterator_delete = nullptr;
    decltype(&TessResultIteratorNext) iterator_next = nullptr;
    decltype(&TessResultIteratorGetUTF8Text) iterator_text = nullptr;
    decltype(&TessResultIteratorGetPageIteratorConst) page_iterator = nullptr;
    decltype(&TessPageIteratorIsAtBeginningOf) is_at_beginning_of = nullptr;
    decltype(&TessPageIteratorBoundingBox) bounding_box = nullptr;
    decltype(&TessDeleteText) delete_text = nullptr;
    // The threading library's, when the recognizer brings one (a build without it has no teams
    // of threads to turn off).
    void (*set_max_active_levels)(int) = nullptr;

    // Loaded once per process; null when the library or one of its calls is missing.
    static const TessLibrary* get() {
        static const TessLibrary* const lib = load();
        return lib;
    }

private:
    static const TessLibrary* load() {
        static quorvant_core::LoadedLibrary so(QV_TESSERACT_SONAME);
        static TessLibrary lib;
        so.bind(lib.create, "TessBaseAPICreate");
        so.bind(lib.destroy, "TessBaseAPIDelete");
        so.bind(lib.end, "TessBaseAPIEnd");
        so.bind(lib.set_variable, "TessBaseAPISetVariable");
        so.bind(lib.init, "TessBaseAPIInit4");
        so.bind(lib.set_page_seg_mode, "TessBaseAPISetPageSegMode");
        so.bind(lib.set_image, "TessBaseAPISetImage");
        so.bind(lib.recognize, "TessBaseAPIRecognize");
        so.bind(lib.clear, "TessBaseAPIClear");
        so.bind(lib.get_iterator, "TessBaseAPIGetIterator");
        so.bind(lib.iterator_delete, "TessResultIteratorDelete");
        so.bind(lib.iterator_next, "TessResultIteratorNext");
        so.bind(lib.iterator_text, "TessResultIteratorGetUTF8Text");
        so.bind(lib.page_iterator, "TessResultIteratorGetPageIteratorConst");
        so.bind(lib.is_at_beginning_of, "TessPageIteratorIsAtBeginningOf");
        so.bind(lib.bounding_box, "TessPageIteratorBoundingBox");
        so.bind(lib.delete_text, "TessDeleteText");
        // Searched in the recognizer's own dependencies: loaded on its own, the threading
        // library is not among the program's.
        so.bind_optional(lib.set_max_active_levels, "omp_set_max_active_levels");
        return so.complete() ? &lib : nullptr;
    }
};

OcrError library_missing() {
    return OcrError::loading(QV_TESSERACT_SONAME, "the system's text recognizer is not installed");
}

class TessEngine {
public:
    explicit TessEngine(const TessLibrary& library) : lib(library), api(library.create()) {}
    TessEngine(const TessEngine&) = delete;
    TessEngine& operator=(const TessEngine&) = delete;
    ~TessEngine() {
        if (!api) return;
        lib.end(api);
        lib.destroy(api);
    }
    const TessLibrary& lib;
    TessBaseAPI* api;
};

OcrResult<std::unique_ptr<TessEngine>> make_engine(const Models& models) {
    const TessLibrary* lib = TessLibrary::get();
    if (!lib) return std::unexpected(library_missing());
    // Some of the recognizer's parameters (debug_file among them) are process-wide: engines are
    // made one at a time, so that two threads never set them at once.
    static std::mutex making;
    std::lock_guard lock(making);
    const std::filesystem::path data(models.recognition);
    auto engine = std::make_unique<TessEngine>(*lib);
    if (!engine->api) return std::unexpected(OcrError::loading(QV_TESSERACT_SONAME, "the recognizer could not be started"));
    // Its messages go nowhere; the output stays within the alphabet a trained model would have.
    std::string names[] = {"debug_file", "tessedit_char_whitelist"};
    std::string values[] = {"/dev/null", std::string(kAlphabet)};
    char* name_ptrs[] = {names[0].data(), names[1].data()};
    char* value_ptrs[] = {values[0].data(), values[1].data()};
    // Set before Init too, so that a failing Init says nothing on the terminal either.
    lib->set_variable(engine->api, "debug_file", "/dev/null");
    const auto folder = data.parent_path().string();
    const auto language = data.stem().string();
    if (lib->init(engine->api, folder.empty() ? "." : folder.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY,
                  nullptr, 0, name_ptrs, value_ptrs, std::size(name_ptrs), 0) != 0)
        return std::unexpected(OcrError::loading(quorvant_core::utf8::lossy(models.recognition),
                                                 "the recognizer's data could not be read"));
    lib->set_page_seg_mode(engine->api, tesseract::PSM_AUTO);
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
        const TessLibrary& lib = (**lease).lib;
        TessBaseAPI* api = (**lease).api;
        struct Clear {
            const TessLibrary& lib;
            TessBaseAPI* api;
            ~Clear() { lib.clear(api); }
        } clear{lib, api};
        const int w = static_cast<int>(image.width);
        const int h = static_cast<int>(image.height);
        lib.set_image(api, image.data, w, h, image.channels, w * image.channels);
        if (lib.recognize(api, nullptr) != 0) return std::unexpected(OcrError::recognition("the page could not be recognized"));
        RawLines out;
        const auto drop_iterator = [&lib](TessResultIterator* i) { lib.iterator_delete(i); };
        std::unique_ptr<TessResultIterator, decltype(drop_iterator)> it(lib.get_iterator(api), drop_iterator);
        if (!it) return out;
        const TessPageIterator* page = lib.page_iterator(it.get());
        constexpr auto kSymbol = tesseract::RIL_SYMBOL;
        const auto drop_text = [&lib](char* t) { lib.delete_text(t); };
        // Characters keep their own ink boxes: the text layer sizes each word from the letters it
        // holds (cap height, x-height, descenders), so a box stretched to the line's height would
        // make "as" or "on" larger and lower than its neighbours. Where the recognizer gives a
        // character no box of its own (text running down a sideways page), its word's box
        // stands for it.
        do {
            std::unique_ptr<char, decltype(drop_text)> text(lib.iterator_text(it.get(), kSymbol), drop_text);
            if (!text || text.get()[0] == '\0') continue;
            if (out.empty() || lib.is_at_beginning_of(page, tesseract::RIL_TEXTLINE)) {
                out.emplace_back(RawLine{});
            } else if (lib.is_at_beginning_of(page, tesseract::RIL_WORD)) {
                out.back()->push_back({" ", {}});
            }
            Box b;
            const bool own = lib.bounding_box(page, kSymbol, &b.left, &b.top, &b.right, &b.bottom) &&
                             b.right > b.left && b.bottom > b.top;
            if (!own && !lib.bounding_box(page, tesseract::RIL_WORD, &b.left, &b.top, &b.right, &b.bottom)) continue;
            out.back()->push_back({text.get(), b});
        } while (lib.iterator_next(it.get(), kSymbol));
        return out;
    }

private:
    Pool<TessEngine> pool_;
};

}  // namespace

// The recognizer splits some of its steps over a team of threads of its own, whose members
// spin while they wait: pages recognized side by side then fight over the processors. The
// threading library keeps the setting that turns the teams off (no active nested level) per
// thread: set once on the loading thread, it would not reach the workers.
void recognize_on_this_thread_alone() {
    thread_local bool done = false;
    if (done) return;
    done = true;
    const TessLibrary* lib = TessLibrary::get();
    if (lib && lib->set_max_active_levels) lib->set_max_active_levels(0);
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
