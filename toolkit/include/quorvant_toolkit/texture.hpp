#pragma once
// Named premultiplied-RGBA textures. Pixels are shared, not copied, until the renderer uploads
// them on the main thread at the end of a pass; a texture is freed when its last handle drops.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_toolkit {

struct TextureId {
    std::uint64_t value = 0;
    friend constexpr bool operator==(TextureId, TextureId) = default;
};

// The texture of the white pixel every untextured shape samples.
inline constexpr TextureId kWhiteTexture{1};

enum class TextureFilter : std::uint8_t { Linear, Nearest };

// A rectangle of texels: columns x to x + w, rows y to y + h.
struct TexelRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend constexpr bool operator==(const TexelRect&, const TexelRect&) = default;
};

// Premultiplied RGBA, row after row, width × height × 4 bytes shared with whoever made it.
struct ImageData {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
    // Straight RGBA converted to premultiplied; `rgba.size()` must be width × height × 4.
    static ImageData from_straight(int width, int height, const std::vector<std::uint8_t>& rgba);
    static ImageData from_premultiplied(int width, int height, std::vector<std::uint8_t> rgba);
    bool valid() const;
};

class TextureManager;

// Holding a handle keeps the texture alive; copies share it.
class TextureHandle {
public:
    TextureHandle() = default;
    TextureId id() const;
    int width() const;
    int height() const;
    const std::string& name() const;
    explicit operator bool() const { return entry_ != nullptr; }
    // Replaces the pixels (a new size is allowed); uploaded at the end of the pass.
    void set(ImageData image, TextureFilter filter = TextureFilter::Linear);
    // The same for new pixels of the same size that differ from those set last only within
    // `changed`: only that part is uploaded when the texture already holds the last pixels.
    void set_changed(ImageData image, TexelRect changed,
                     TextureFilter filter = TextureFilter::Linear);

    struct Entry;

private:
    friend class TextureManager;
    explicit TextureHandle(std::shared_ptr<Entry> e) : entry_(std::move(e)) {}
    std::shared_ptr<Entry> entry_;
};

// What the renderer must do at the end of a pass, in order: upload `set`, then free `freed`.
struct TexturesDelta {
    struct Upload {
        TextureId id;
        ImageData image;
        TextureFilter filter = TextureFilter::Linear;
        // When present, the texture's earlier pixels differ from `image` only here (and the
        // size is the same): the renderer may upload only this part.
        std::optional<TexelRect> changed;
        // When present, every row of `image` from this one down is transparent (all bytes
        // zero) and nothing draws from it yet: the renderer may leave those rows out of a new
        // texture's upload, and fills them once a changed part reaches them.
        std::optional<int> rows_in_use;
    };
    std::vector<Upload> set;
    std::vector<TextureId> freed;
    bool empty() const { return set.empty() && freed.empty(); }
};

// Owned by the context; any thread may load or drop a handle.
class TextureManager {
public:
    TextureManager();
    ~TextureManager();
    TextureManager(const TextureManager&) = delete;
    TextureManager& operator=(const TextureManager&) = delete;

    TextureHandle load(std::string name, ImageData image,
                       TextureFilter filter = TextureFilter::Linear);
    // The same for an image filled from the top, whose rows from `rows_in_use` down are still
    // transparent (all bytes zero): a mostly empty glyph page goes up as the rows it uses.
    TextureHandle load_top_rows(std::string name, ImageData image, int rows_in_use,
                                TextureFilter filter = TextureFilter::Linear);
    // Largest width or height the renderer takes (GL_MAX_TEXTURE_SIZE); larger images are
    // refused by the caller's own scaling, never silently cut.
    int max_side() const;
    void set_max_side(int side);
    std::size_t live_count() const;
    // How many textures were freed so far: output kept from an earlier pass may still name a
    // texture only while this has not moved.
    std::uint64_t freed_count() const;
    TexturesDelta take_delta();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace quorvant_toolkit
