#pragma once
// The thin layer over the page rasteriser's C library. Its errors are longjmps: every call into
// it stays inside the functions of mupdf.cpp, whose frames hold only plain C data, and every
// callback it makes into us is noexcept.

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_render/page_renderer.hpp"

struct fz_context;
struct fz_document;

namespace quorvant_render::raster {

// A page as the rasteriser's parser sees it.
struct PageRecord {
    std::array<double, 4> media{0, 0, 0, 0};  // x0, y0, x1, y1
    std::array<double, 4> crop{0, 0, 0, 0};   // the media box when the page has none
    float user_unit = 1.0f;
    int rotation = 0;  // 0, 90, 180 or 270
};

// The raster settings of one page render.
struct RasterSettings {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::optional<reading::ReadingParams> replacement;
    float x_scale = 1.0f;
    float y_scale = 1.0f;
    std::array<float, 4> background{1, 1, 1, 1};  // R, G, B, A in 0…1
    float origin_x = 0.0f;  // the device pixel of the page raster at the buffer's top-left
    float origin_y = 0.0f;
};

// The memory budget of one render or text extraction. While it is open, every allocation the
// rasteriser makes on this thread is charged to it and one that would go past the limit fails,
// which the rasteriser meets as a memory error: a decompression bomb ends there instead of
// exhausting memory. Blocks freed within the scope give their size back. One per thread at a
// time; open it around the whole render.
class MemoryBudget {
public:
    static constexpr std::uint64_t kDefault = std::uint64_t{1} << 30;
    struct State {
        std::uint64_t id = 0;
        std::uint64_t limit = 0;
        std::uint64_t used = 0;
        std::uint64_t peak = 0;
        bool refused = false;  // an allocation was refused
    };
    explicit MemoryBudget(std::uint64_t limit);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
    bool refused() const { return state_.refused; }
    std::uint64_t peak() const { return state_.peak; }

private:
    State state_;
    State* previous_;
};

// Whether the parser opens `bytes` and loads each of `pages` through the file's own page tree,
// without the page-tree walk of `open`: for a change that kept the tree as it was. Nullopt when
// the tree's own count is not `expected` (the caller then checks the full way through `open`).
// Indices past `expected` are ignored.
std::optional<quorvant_core::Result<void, OpenError>> check_touched(
    SharedBytes bytes, const std::string* password, std::uint32_t expected,
    const std::vector<std::uint32_t>& pages);

// Whether the parse's documents read a solid index after the bytes instead of the file's own
// cross-reference chain (solid_index.hpp). For tests.
bool reads_solid_index(const Parsed& parsed);

// The version the parser reports, as major × 10 + minor (17 for 1.7); 0 when unknown.
int pdf_version_number(Parsed& parsed);

// The page objects (number, generation) of the page list, in page order.
std::vector<std::pair<int, int>> page_refs(const Parsed& parsed);
// The file's own catalog reference, which the page list's catalog copy stands in for.
std::optional<std::pair<int, int>> original_root(const Parsed& parsed);

// The page record, or nullopt when the page cannot be read.
std::optional<PageRecord> page_record(Parsed& parsed, std::uint32_t index);
// page_record as the store's page-tree walk read it at open when the page's entries are plain,
// else page_record itself: the same record without loading the page through the rasteriser.
std::optional<PageRecord> listed_record(Parsed& parsed, std::uint32_t index);

// A buffer of width × height × 4 bytes holding the premultiplied background colour everywhere.
std::vector<std::uint8_t> background_buffer(const RasterSettings& raster);

// Draws page content, then annotations, into a buffer made by background_buffer. Returns an error text when the page cannot be loaded; a failure after that keeps
// what was drawn (the rasteriser's message goes to the log).
std::optional<std::string> render_into(Parsed& parsed, std::uint32_t index,
                                       const InterpSettings& settings,
                                       const RasterSettings& raster, std::uint8_t* buffer);

// A new rasteriser context for the calling thread, cloned from the parse's base context (drop it
// with fz_drop_context); null when the rasteriser cannot make one. For work that reads no page.
fz_context* thread_context(Parsed& parsed);

struct Lane;

// One of the parse's documents, held by the calling thread alone until the turn ends: the copy
// the thread held last when it is idle, else the parse's own when it is free, else an idle copy
// opened over the same bytes (password and page list applied), else a newly opened copy, else
// (no copy would open, or the most are open) a wait for the parse's own. Workers thus interpret different pages at once. Take the turn before
// opening a memory budget: a copy opened for it outlives the render.
// The optional-content states a document was opened with (its default configuration as the
// rasteriser read it), one per group of /OCProperties /OCGs, read on the first render.
struct LayerStates {
    bool read = false;
    std::vector<int> defaults;
};

class DocumentTurn {
public:
    explicit DocumentTurn(Parsed& parsed);
    ~DocumentTurn();
    DocumentTurn(const DocumentTurn&) = delete;
    DocumentTurn& operator=(const DocumentTurn&) = delete;

    fz_document* document() const;
    // The layer states of document(), held with the turn.
    LayerStates& layers() const;
    // A new context for this document, cloned from the one it was opened in (drop it with
    // fz_drop_context); null when the rasteriser cannot make one. It stays usable after the turn.
    fz_context* new_context();

private:
    Parsed& parsed_;
    Lane* lane_ = nullptr;
    std::unique_lock<std::mutex> lock_;
};

// Sets the document's optional-content groups to `choices` (by object number and generation),
// the others to the states it was opened with; null choices restore every group. The caller
// holds the turn `states` belongs to.
void apply_layers(fz_context* ctx, fz_document* doc, LayerStates& states,
                  const std::vector<LayerChoice>* choices);

// The copies of the document opened so far for renders running at once, and whether opening
// one failed (renders then take turns on the parse's own document). For tests.
struct DocumentCopies {
    std::size_t opened = 0;
    bool failed = false;
};
DocumentCopies document_copies(Parsed& parsed);
// Lets go of what the parse's documents that no render holds keep for later renders: the
// objects parsed since opening and the resource store (fonts, images). A later render parses
// and loads them again, with the same pixels.
void release_idle_copies(Parsed& parsed);
// How many parsed objects the parse's own document holds in its cross-reference table. For tests.
std::size_t held_objects(Parsed& parsed);
// Sets how many parsed objects each of the parse's documents may hold before a render's turn
// lets go of those loaded since opening (32,768 when a parse is made). For tests.
void set_held_objects_bound(Parsed& parsed, std::size_t objects);
// What the parse's own document and its copies hold allocated together now: parsed objects,
// resource stores, glyph caches and the blocks of renders running on them. Any thread.
std::uint64_t held_bytes(Parsed& parsed);
// Sets how many bytes the parse's documents may hold together before a render's turn, as it
// ends, lets go of what its document loaded since opening and of its store's contents (192 MiB
// when a parse is made). For tests.
void set_held_bytes_bound(Parsed& parsed, std::uint64_t bytes);
// Sets what further copies may allocate while opening, together (128 MiB when a parse is made).
// A copy that would need more is not opened. For tests.
void set_copies_allowance(Parsed& parsed, std::uint64_t bytes);

}  // namespace quorvant_render::raster
