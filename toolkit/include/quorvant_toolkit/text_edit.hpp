#pragma once
// A text field on the text engine: single or multi-line, a caller-given layouter, editing by
// grapheme cluster and word, selection by keys and pointer, clipboard through the input events,
// undo inside the field, password mode, a character limit, and IME preedit at the caret.

#include "quorvant_toolkit/response.hpp"
#include "quorvant_toolkit/text.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_toolkit {

class Ui;
class Context;

// What the field keeps between passes, in memory under its id. Cursor and anchor are
// character (code point) indices, so callers can set them without knowing the encoding.
struct TextEditState {
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    std::string preedit; // IME composition shown at the caret, not yet in the text

    struct Snapshot {
        std::string text;
        std::size_t cursor = 0, anchor = 0;
    };
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;
    bool typing = false; // the last change was typing: the next typed text joins its undo step
    double last_click_time = -1;
    int click_count = 0;
    Vec2 scroll; // how far the text is moved left and up to keep the caret inside the field

    bool has_selection() const { return cursor != anchor; }
};

// Text (as shown: bullets in password mode) to a layout job at a wrap width (infinite for a
// single-line field).
using TextLayouter = std::function<text::LayoutJob(std::string_view text, float wrap_width)>;
// Text to a laid-out galley, for a caller that places the rows itself (caret, selection and
// pointer follow the rows and caret stops it returns). The galley's job gives the painting its
// formats: its glyphs' sections index that job's sections.
using TextGalleyLayouter =
    std::function<std::shared_ptr<const text::Galley>(std::string_view text, float wrap_width)>;

struct TextEditOutput {
    Response response;
    std::shared_ptr<const text::Galley> galley;
    Vec2 galley_pos; // where the galley's top left was drawn (the field's scroll applied)
    TextEditState state;
};

class TextEdit {
public:
    static TextEdit single_line(std::string& text) { return TextEdit(text, false); }
    static TextEdit multi_line(std::string& text) { return TextEdit(text, true); }

    TextEdit& id_salt(std::string_view salt);
    TextEdit& label(std::string_view accessible_label); // the node's label
    TextEdit& password(bool on);
    TextEdit& char_limit(std::size_t limit);
    TextEdit& desired_width(float points);
    TextEdit& desired_rows(int rows);
    // Space between the frame and the text on each side (4 points unless set).
    TextEdit& margin(Vec2 points) { margin_ = points; return *this; }
    // The least height of the field; a single line is centred in the extra room.
    TextEdit& min_height(float points) { min_height_ = points; return *this; }
    TextEdit& font(text::FontId font);
    TextEdit& layouter(TextLayouter layouter);
    // Takes the place of the layouter but for an IME composition, which is shown as the
    // layouter lays it out.
    TextEdit& galley_layouter(TextGalleyLayouter layouter);

    TextEditOutput show(Ui& ui);

    static std::optional<TextEditState> load_state(Context& ctx, Id id);
    static void store_state(Context& ctx, Id id, TextEditState state);

private:
    TextEdit(std::string& text, bool multiline) : text_(&text), multiline_(multiline) {}

    std::string* text_;
    bool multiline_;
    std::string salt_;
    std::string label_;
    bool password_ = false;
    std::size_t char_limit_ = 0; // 0: none
    float desired_width_ = 200;
    int desired_rows_ = 4;
    Vec2 margin_{4, 4};
    float min_height_ = 0;
    std::optional<text::FontId> font_;
    TextLayouter layouter_;
    TextGalleyLayouter galley_layouter_;
};

namespace text_editing {

// Grapheme and word boundaries by ICU, as byte offsets of UTF-8 text.
std::size_t next_grapheme(std::string_view text, std::size_t at);
std::size_t prev_grapheme(std::string_view text, std::size_t at);
std::size_t next_word_end(std::string_view text, std::size_t at);
std::size_t prev_word_start(std::string_view text, std::size_t at);
// The word (or run of spaces or punctuation) around a byte offset.
std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t at);
std::size_t byte_of_char(std::string_view text, std::size_t chars);
std::size_t char_of_byte(std::string_view text, std::size_t byte);

} // namespace text_editing

}  // namespace quorvant_toolkit
