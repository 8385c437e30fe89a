#pragma once
// Live previews while text is edited in place or an added item is dragged: small pools of their
// own render the page without the text or item being edited, so the editor can draw the live
// text (or the moving item) over it. One request per pool at a time, sent only when the preview
// scale changes; one poll per pool and frame.

#include <quorvant_ui/canvas/render_port.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_toolkit::text {
struct Galley;
}  // namespace quorvant_toolkit::text

namespace quorvant_ui::canvas::preview {

using cache::RenderPort;
using cache::Texture;
using cache::TextureSink;

inline constexpr std::uint32_t kEditorSideLimit = 4096;
inline constexpr std::uint32_t kMoveSideLimit = 2048;
inline constexpr std::chrono::nanoseconds kPreviewPollDelay{16000000};

// A preview pool, or why the engine could not make the preview document.
using PreviewPool = std::variant<std::unique_ptr<RenderPort>, std::string>;

// The engine's preview documents, each turned into a render pool with one worker.
class PreviewSource {
  public:
    virtual ~PreviewSource() = default;
    // The page without paragraph `block`.
    virtual PreviewPool text_edit_preview(std::uint32_t page, std::uint64_t block) = 0;
    // The page without the added text box `item`.
    virtual PreviewPool added_text_preview(std::uint32_t page, std::uint64_t item) = 0;
    // The page without the added item, and the item alone.
    virtual PreviewPool added_content_preview(std::uint32_t page, std::uint64_t item) = 0;
    virtual PreviewPool added_content_alone(std::uint32_t page, std::uint64_t item) = 0;
};

// What answers until the engine makes preview documents: no pool, so nothing is asked.
class UnavailablePreviews final : public PreviewSource {
  public:
    PreviewPool text_edit_preview(std::uint32_t, std::uint64_t) override;
    PreviewPool added_text_preview(std::uint32_t, std::uint64_t) override;
    PreviewPool added_content_preview(std::uint32_t, std::uint64_t) override;
    PreviewPool added_content_alone(std::uint32_t, std::uint64_t) override;
};
inline constexpr const char* kPreviewsUnavailable = "live edit previews aren't available yet";

// The key of a preview scale: scale × 1000 in f32, truncated, saturated (negative and NaN 0).
std::uint64_t preview_key(float scale);
// The preview scale of a page whose longer side is `longer` points: within `side_limit` and
// the GPU's maximum side, never above the view's render scale.
float preview_scale(float longer, std::uint32_t side_limit, std::uint32_t max_texture_side,
                    float render_scale);
// The one whole-page request of a preview.
cache::RenderRequest preview_request(std::uint32_t page, float scale);

enum class EditorKind : std::uint8_t { None, EditText, AddedText };

struct EditorIdentity {
    std::uint64_t revision = 0;
    std::uint32_t page = 0;
    EditorKind kind = EditorKind::None;
    std::uint64_t item = 0; // block index (edit text) or added item (added text)
    friend bool operator==(const EditorIdentity&, const EditorIdentity&) = default;
};

// The editor text as last drawn, kept so that it can stand in for the paragraph once its edit
// is applied and until the page's own render catches up.
struct HeldPicture {
    std::shared_ptr<const quorvant_toolkit::text::Galley> galley;
    std::uint32_t page = 0;
    std::uint64_t item = 0;  // the paragraph's index on its page
    // The layout's top left relative to the page (0..1 on both axes, view rotation undone).
    std::array<float, 2> at{};
    std::array<std::uint8_t, 4> color{0, 0, 0, 255};
    std::array<float, 2> page_size{};  // the page's size on screen when drawn
    std::uint16_t rotation = 0;        // the view rotation when drawn
};

// The preview behind the in-place text editor.
struct TextBackground {
    std::optional<EditorIdentity> identity;
    std::shared_ptr<RenderPort> pool; // shared only so that a view stays copyable
    std::optional<std::uint64_t> requested_key, shown_key;
    std::optional<Texture> texture; // "text-editor-background"
    // The editor text and style last laid out (the style as the editor's own comparable form).
    std::optional<std::pair<std::string, std::string>> laid_out;

    // The last editor text drawn over it, and that text kept after its edit was applied.
    std::optional<HeldPicture> held;
    std::optional<HeldPicture> after_edit;

    // Drops the pool, the texture and both pictures.
    void reset(TextureSink& sink);
    // After the edit of the held picture's paragraph: the pool goes, the texture stays and the
    // held picture becomes the after-edit picture. False (and nothing changes) when the held
    // picture is not of that page and paragraph or the background has no render for it.
    bool keep_after_edit(std::uint32_t page, std::uint64_t paragraph);
    // A current render of `page` arrived: an after-edit picture of that page has served, and
    // the whole background is let go of.
    void page_received(std::uint32_t page, TextureSink& sink);
    // Appends the id of the texture held, if any.
    void collect_texture_ids(std::vector<cache::TextureId>& out) const;
    // Whether the editor's text or style differ from what was last laid out; remembers them.
    // The caller lays the text out again when this answers true.
    bool needs_layout(const std::string& text, const std::string& style);
};

struct EditorFrame {
    EditorIdentity identity;      // kind None when no editor or new text box is open
    std::uint32_t page_count = 0; // of the document
    float page_longer_side = 0;   // of the identity's page, in points
    float render_scale = 1;       // the view's
};

// One frame of the editor preview. `repaint_after` asks for a later frame.
void editor_preview_frame(TextBackground& bg, PreviewSource& src, const EditorFrame& in,
                          TextureSink& sink,
                          const std::function<void(std::chrono::nanoseconds)>& repaint_after);

struct MoveIdentity {
    std::uint64_t revision = 0;
    std::uint32_t page = 0;
    std::uint64_t item = 0;
    friend bool operator==(const MoveIdentity&, const MoveIdentity&) = default;
};

// The preview while an added item is dragged: the page without it, and the item alone.
struct MoveBackground {
    bool active = false;
    std::optional<MoveIdentity> identity;
    std::optional<std::uint64_t> requested_key;
    std::shared_ptr<RenderPort> background_pool, item_pool;
    std::optional<Texture> background, item; // "added-content-move-background", "-item"
    bool placed = false;   // the item was found on its page
    bool is_image = false; // its marker carries no text
    // The item's edit was applied: the pictures show it at `target` (view space) until the
    // page's fresh render arrives.
    bool in_use = false;
    std::array<double, 4> target{};
    // The item's rectangle (view space) where the pictures were rendered.
    std::array<double, 4> source{};

    void reset(TextureSink& sink);
    // After an edit of the item the pictures are of (the page and item of the key, both
    // pictures there): they take the new document version and stand in at `target`. False
    // (and nothing changes) otherwise.
    bool keep_after_edit(std::uint64_t revision, std::uint32_t page, std::uint64_t item,
                         const std::array<double, 4>& target);
    // A fresh render of `page` arrived: pictures in use for that page have served and go.
    void page_received(std::uint32_t page, TextureSink& sink);
    void collect_texture_ids(std::vector<cache::TextureId>& out) const;
};

// The selected added item and a selection asked for by another part of the window.
struct ItemSelection {
    std::optional<std::pair<std::uint32_t, std::uint64_t>> selected;       // page, item number
    std::optional<std::pair<std::uint32_t, std::uint64_t>> select_request; // taken each frame
};

// Takes a pending selection when the item exists, and deselects an item that no longer does.
// `items_on_page` counts the added items on a page.
void settle_selection(ItemSelection& s, const std::function<std::uint64_t(std::uint32_t)>& items_on_page);

struct MoveFrame {
    // Present while the content tool drags the selected item on the item's own page.
    std::optional<int> drag_kind;
    MoveIdentity identity;
    bool placed = false;
    bool is_image = false;
    float page_longer_side = 0;
    float render_scale = 1;
};

void move_preview_frame(MoveBackground& mv, PreviewSource& src, const MoveFrame& in,
                        TextureSink& sink,
                        const std::function<void(std::chrono::nanoseconds)>& repaint_after);

} // namespace quorvant_ui::canvas::preview
