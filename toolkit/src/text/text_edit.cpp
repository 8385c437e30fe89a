/*
 * Edits a caller's UTF-8 string in place, through a text field that is handled and painted in one
 * call to show(). The helpers at the top find grapheme and word boundaries with ICU and convert
 * between byte offsets and character counts. show() loads the state kept under the widget's id,
 * turns its character counts into byte offsets, applies pointer input and then queued events
 * through Editing, lays the text out again if it changed, scrolls, paints and stores the state.
 * Byte offsets live only within one call; character counts are what persists.
 */
#include "quorvant_toolkit/text_edit.hpp"

#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/ui.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>

namespace quorvant_toolkit {

namespace text_editing {

namespace {

// One iterator of each kind per thread: creating them costs far more than using them.
icu::BreakIterator* iterator(bool words) {
    // A break iterator carries its current text and position, so threads cannot share one.
    thread_local std::unique_ptr<icu::BreakIterator> graphemes, word_it;
    auto& slot = words ? word_it : graphemes;
    if (!slot) {
        UErrorCode err = U_ZERO_ERROR;
        slot.reset(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), err)
                         : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), err));
        // An empty slot makes the next call try again, and callers see null in the meantime.
        if (U_FAILURE(err)) slot.reset();
    }
    return slot.get();
}

// Runs `fn` with the iterator set on the text; UTF-8 indices are byte offsets.
template <class Fn>
std::size_t with_iterator(std::string_view text, bool words, std::size_t fallback, Fn fn) {
    // The iterator is shared by all calls of its kind on this thread, so `fn` must not start
    // another search of the same kind: that would point the iterator at a different text halfway
    // through.
    icu::BreakIterator* it = iterator(words);
    if (!it) return fallback;
    UErrorCode err = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &err);
    if (U_FAILURE(err)) return fallback;
    // The iterator reads the caller's bytes through `ut` instead of a UTF-16 copy, which is why
    // the boundaries it reports are byte offsets. The text must stay alive and unchanged while
    // `fn` runs.
    it->setText(ut, err);
    const std::size_t r = U_SUCCESS(err) ? fn(*it) : fallback;
    utext_close(ut);
    return r;
}

// `at` must be below text.size(). The cast to unsigned char matters because isalnum is undefined
// for negative values, which bytes from 0x80 up would be where char is signed.
bool is_word_char(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) return true; // letters of other scripts
    return std::isalnum(c) != 0 || c == '_';
}

} // namespace

std::size_t next_grapheme(std::string_view text, std::size_t at) {
    if (at >= text.size()) return text.size();
    return with_iterator(text, false, at + 1, [&](icu::BreakIterator& it) {
        // following() gives the first boundary strictly after `at`, so a letter with its combining
        // marks, or a joined emoji, is passed in one step.
        const int32_t b = it.following(static_cast<int32_t>(at));
        return b == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(b);
    });
}

std::size_t prev_grapheme(std::string_view text, std::size_t at) {
    if (at == 0) return 0;
    at = std::min(at, text.size());
    return with_iterator(text, false, at - 1, [&](icu::BreakIterator& it) {
        const int32_t b = it.preceding(static_cast<int32_t>(at));
        return b == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(b);
    });
}

std::size_t next_word_end(std::string_view text, std::size_t at) {
    // Skip what is not a word, then to the end of the word.
    std::size_t p = std::min(at, text.size());
    // In "foo, bar" from offset 3, the segments "," and " " are not words and move p to 4 and then
    // 5; "bar" is one, so the result is 8. Without any further word, the loop runs to the end of
    // the text.
    return with_iterator(text, true, text.size(), [&](icu::BreakIterator& it) {
        while (p < text.size()) {
            const int32_t b = it.following(static_cast<int32_t>(p));
            const std::size_t end = b == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(b);
            // The rule status describes the segment that ends at the boundary just found. Numbers
            // rank below UBRK_WORD_LETTER, so the test of the byte at p is what lets a segment
            // such as "42" count as a word.
            const bool word = it.getRuleStatus() >= UBRK_WORD_LETTER || is_word_char(text, p);
            p = end;
            if (word) break;
        }
        return p;
    });
}

std::size_t prev_word_start(std::string_view text, std::size_t at) {
    std::size_t p = std::min(at, text.size());
    return with_iterator(text, true, 0, [&](icu::BreakIterator& it) {
        while (p > 0) {
            // Mirrors next_word_end, but judges each segment by its first byte. In "foo, bar" from
            // offset 5 it steps back over " " to 4 and "," to 3, then stops at 0, the start of
            // "foo".
            const int32_t b = it.preceding(static_cast<int32_t>(p));
            const std::size_t start = b == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(b);
            const bool word = is_word_char(text, start) && text[start] != ' ';
            p = start;
            if (word) break;
        }
        return p;
    });
}

std::pair<std::size_t, std::size_t> word_at(std::string_view text, std::size_t at) {
    if (text.empty()) return {0, 0};
    // The clamp makes a click past the last character pick the last segment, since there is no
    // segment after the end.
    at = std::min(at, text.size() - 1);
    std::size_t start = 0, end = text.size();
    // The result travels through the captured start and end, and the returned zero is ignored. If
    // no iterator is available both keep their initial values, which select the whole text. In
    // "foo, bar" at offset 5, following gives 8 and preceding(8) gives 5, so the pair is {5, 8}.
    with_iterator(text, true, 0, [&](icu::BreakIterator& it) {
        const int32_t e = it.following(static_cast<int32_t>(at));
        end = e == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(e);
        const int32_t s = it.preceding(static_cast<int32_t>(end));
        start = s == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(s);
        return std::size_t{0};
    });
    return {start, end};
}

std::size_t byte_of_char(std::string_view text, std::size_t chars) {
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx, so every other byte starts a character. In
        // "aéb", with é in two bytes, character 2 is found at byte 3. A count past the end yields
        // text.size(), which makes stale stored positions harmless to convert.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (chars == 0) return i;
            --chars;
        }
    }
    return text.size();
}

std::size_t char_of_byte(std::string_view text, std::size_t byte) {
    std::size_t n = 0;
    // Counts the characters that start before `byte`: 3 in "aéb" gives 2. An offset beyond the
    // text gives the full count, so passing text.size() measures the length in characters.
    for (std::size_t i = 0; i < text.size() && i < byte; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++n;
    return n;
}

} // namespace text_editing

namespace te = text_editing;

TextEdit& TextEdit::id_salt(std::string_view salt) {
    salt_ = salt;
    return *this;
}
TextEdit& TextEdit::label(std::string_view l) {
    label_ = l;
    return *this;
}
TextEdit& TextEdit::password(bool on) {
    password_ = on;
    return *this;
}
TextEdit& TextEdit::char_limit(std::size_t limit) {
    char_limit_ = limit;
    return *this;
}
TextEdit& TextEdit::desired_width(float points) {
    desired_width_ = points;
    return *this;
}
TextEdit& TextEdit::desired_rows(int rows) {
    // At least one row, so the height computed in show() never drops to zero rows or below.
    desired_rows_ = std::max(1, rows);
    return *this;
}
TextEdit& TextEdit::font(text::FontId f) {
    font_ = std::move(f);
    return *this;
}
TextEdit& TextEdit::layouter(TextLayouter l) {
    layouter_ = std::move(l);
    return *this;
}
TextEdit& TextEdit::galley_layouter(TextGalleyLayouter l) {
    galley_layouter_ = std::move(l);
    return *this;
}

std::optional<TextEditState> TextEdit::load_state(Context& ctx, Id id) {
    // The state is copied out; changes to the copy reach the context's memory only through
    // store_state.
    if (auto* s = ctx.memory().get_temp<TextEditState>(id)) return *s;
    return std::nullopt;
}

void TextEdit::store_state(Context& ctx, Id id, TextEditState state) {
    ctx.memory().insert_temp(id, std::move(state));
}

namespace {

constexpr std::string_view kBullet = "\u2022";
constexpr std::size_t kUndoDepth = 100;

// The text being edited with its cursor and anchor as byte offsets.
struct Editing {
    std::string& text;
    TextEditState& st;
    // The selection is the range between the two, in either order: the cursor is the end that
    // moves and the anchor the end that stays. Equal values mean there is no selection.
    std::size_t cursor, anchor;
    bool multiline;
    std::size_t limit;
    // Off for a password: its earlier texts would otherwise outlive the field in the undo
    // steps kept in the context's memory.
    bool keep_history = true;
    bool changed = false;

    std::size_t lo() const { return std::min(cursor, anchor); }
    std::size_t hi() const { return std::max(cursor, anchor); }

    // Must run before the text changes, since it records the text as it stands. A run of typing
    // shares the step taken at its first character: typing "abc", pasting "xy" and typing "d"
    // leaves three steps, because the paste ends the run.
    void snapshot(bool typing) {
        if (!keep_history) return;
        if (typing && st.typing) return;
        st.undo.push_back({text, te::char_of_byte(text, cursor), te::char_of_byte(text, anchor)});
        // Beyond kUndoDepth steps the oldest is dropped. The redo steps go too, because they lead
        // on from a text that the coming edit abandons.
        if (st.undo.size() > kUndoDepth) st.undo.erase(st.undo.begin());
        st.redo.clear();
        st.typing = typing;
    }

    void erase_selection() {
        text.erase(lo(), hi() - lo());
        cursor = anchor = lo();
        changed = true;
    }

    void insert(std::string_view s, bool typing) {
        std::string clean;
        for (char c : s) {
            if (c == '\r') continue;
            if (c == '\n' && !multiline) continue;
            clean.push_back(c);
        }
        if (limit != 0) {
            // Counts the characters that remain once the selection is replaced. With a limit of 10
            // and nine characters of which two are selected, seven remain and there is room for
            // three. A limit of zero means no limit.
            const std::size_t have = te::char_of_byte(text, text.size()) -
                                     te::char_of_byte(text, hi()) + te::char_of_byte(text, lo());
            const std::size_t room = have >= limit ? 0 : limit - have;
            // Cutting at a character start keeps a multi-byte character from being split at the
            // limit.
            clean.resize(te::byte_of_char(clean, room));
        }
        // Input that filters down to nothing adds no undo step, but with a selection present the
        // call goes on and deletes it.
        if (clean.empty() && !(cursor != anchor)) return;
        snapshot(typing);
        if (cursor != anchor) erase_selection();
        text.insert(cursor, clean);
        cursor = anchor = cursor + clean.size();
        changed = true;
    }

    void delete_towards(std::size_t to) {
        // A selection takes precedence: it is deleted and `to` is ignored, so callers can work out
        // the target without checking for one.
        if (cursor != anchor) {
            snapshot(false);
            erase_selection();
            return;
        }
        // At either end of the text the target equals the cursor, and returning here avoids an
        // undo step for a deletion that removes nothing.
        if (to == cursor) return;
        snapshot(false);
        // Turning the stretch up to `to` into a selection lets one erase serve both directions,
        // since lo() and hi() sort the ends.
        anchor = to;
        erase_selection();
    }

    void restore(const TextEditState::Snapshot& s) {
        text = s.text;
        // Snapshots hold character counts, so the text has to be replaced first and the offsets
        // then measured in it.
        cursor = te::byte_of_char(text, s.cursor);
        anchor = te::byte_of_char(text, s.anchor);
        changed = true;
        // Ends the typing run, so the next character typed takes a step of its own.
        st.typing = false;
    }
};

// Bullets in place of every character; offsets map by character index.
std::string masked(std::string_view text) {
    std::string out;
    const std::size_t n = te::char_of_byte(text, text.size());
    for (std::size_t i = 0; i < n; ++i) out += kBullet;
    return out;
}

} // namespace

TextEditOutput TextEdit::show(Ui& ui) {
    Context& ctx = ui.ctx();
    TextPainting* painting = text_painting(ctx);
    // Without a text painter in the context nothing can be measured or drawn, so one with its own
    // fonts is installed on first use.
    if (!painting) {
        ctx.set_label_painter(make_text_label_painter(ctx, std::make_shared<text::Fonts>()));
        painting = text_painting(ctx);
    }
    painting->sync();
    text::Fonts& fonts = painting->fonts();
    const Style& style = ui.style();
    const Id id = salt_.empty() ? ui.next_auto_id() : ui.make_id(salt_);
    TextEditState st = load_state(ctx, id).value_or(TextEditState{});

    text::FontId font = font_.value_or(text::FontId{std::string(text::kProportional), style.body_size});
    const Vec2 margin = margin_;
    // A multiline field wraps at its inner width, but never below 10, so a narrow field still gets
    // a usable wrap width. A single line has no wrap width and scrolls sideways instead.
    const float wrap = multiline_ ? std::max(10.f, desired_width_ - 2 * margin.x)
                                  : std::numeric_limits<float>::infinity();
    auto layout = [&](std::string_view shown) -> std::shared_ptr<const text::Galley> {
        // The galley layouter goes first and may return null to decline. Then the job layouter is
        // used if set, otherwise a plain job in the field's font.
        if (galley_layouter_) {
            if (auto g = galley_layouter_(shown, wrap)) return g;
        }
        text::LayoutJob job;
        if (layouter_) {
            job = layouter_(shown, wrap);
        } else {
            job = text::LayoutJob::simple(std::string(shown), font, text::kPlaceholderColor, wrap);
        }
        return fonts.layout(std::move(job));
    };
    // Measured through the same layout path as the text, so a custom layouter's font also
    // determines the height of the field.
    const float row_h = [&] {
        auto g = layout("Ag");
        return g->rows.empty() ? font.size * 1.3f : g->rows[0].rect.height();
    }();
    const float text_h = (multiline_ ? static_cast<float>(desired_rows_) : 1.f) * row_h;
    const Vec2 size{desired_width_, std::max(min_height_, text_h + 2 * margin.y)};
    // A single line sits in the middle of whatever height the minimum adds.
    const float extra = multiline_ ? 0.f : (size.y - text_h - 2 * margin.y) / 2;
    // Drags and focus but no clicks: a clickable widget gives Enter and Space to its click.
    Response r = ui.allocate_with_id(id, size, Sense::drags());
    const Rect inner{{r.rect.min.x + margin.x, r.rect.min.y + margin.y + extra},
                     {r.rect.max.x - margin.x, r.rect.max.y - margin.y - extra}};
    // Starts from the scroll stored by the previous call, so a pointer position is matched against
    // the text where it was last painted. It is computed again below once the scroll is updated.
    Vec2 origin{inner.min.x - st.scroll.x, inner.min.y - st.scroll.y};

    // The conversion clamps to the current text, so the caret stays valid if the caller shortened
    // the string between calls.
    Editing ed{*text_, st, te::byte_of_char(*text_, st.cursor), te::byte_of_char(*text_, st.anchor),
               multiline_, char_limit_, !password_};
    if (password_) {
        // Also drops steps recorded while the same field was not yet a password.
        st.undo.clear();
        st.redo.clear();
    }
    auto shown_text = [&] { return password_ ? masked(*text_) : *text_; };
    // Offsets between the text and what is shown.
    auto to_shown = [&](std::size_t b) {
        // A bullet takes three bytes in UTF-8. In the password "aéb", byte 3 follows two
        // characters and so maps to 6 in the shown text; from_shown divides 6 by 3 and finds
        // character 2 at byte 3 again.
        return password_ ? te::char_of_byte(*text_, b) * kBullet.size() : b;
    };
    auto from_shown = [&](std::size_t b) {
        return password_ ? te::byte_of_char(*text_, b / kBullet.size()) : b;
    };
    std::shared_ptr<const text::Galley> galley = layout(shown_text());
    auto point_to_offset = [&](Vec2 p) {
        return from_shown(galley->cursor_from_point({p.x - origin.x, p.y - origin.y}));
    };

    if (r.enabled) {
        // Pointer: press places the caret (Shift extends), drag selects, double-click selects a
        // word, triple-click the line.
        const auto& ptr = ctx.input().pointer;
        std::optional<Vec2> press;
        // If several presses arrived since the last call, the last one inside the field wins.
        for (const auto& c : ptr.changes)
            if (c.pressed && c.button == PointerButton::Primary && r.hovered && r.rect.contains(c.pos))
                press = c.pos;
        if (press) {
            ctx.request_focus(id);
            const std::size_t at = point_to_offset(*press);
            const double now = ctx.input().time;
            // Each press is timed against the one before it: presses at 1.0, 1.3 and 1.6 seconds
            // count 1, 2 and 3. Further quick presses keep counting up and still select the line.
            st.click_count = (now - st.last_click_time < 0.4) ? st.click_count + 1 : 1;
            st.last_click_time = now;
            if (st.click_count >= 3) {
                // The search starts one byte before the click, so a click right before a newline
                // selects the line it ends. In "ab\ncd" at offset 4 the newline is found at 2,
                // which gives the range 3 to 5.
                const std::size_t s = ed.text.rfind('\n', at == 0 ? 0 : at - 1);
                const std::size_t e = ed.text.find('\n', at);
                ed.anchor = (s == std::string::npos || at == 0) ? 0 : s + 1;
                ed.cursor = e == std::string::npos ? ed.text.size() : e;
            } else if (st.click_count == 2 && !password_) {
                auto [ws, we] = te::word_at(ed.text, at);
                ed.anchor = ws;
                ed.cursor = we;
            } else {
                ed.cursor = at;
                if (!ctx.input().modifiers.shift) ed.anchor = at;
            }
            // Moving the caret by pointer ends the typing run, so text typed at the new place is
            // undone separately.
            st.typing = false;
        } else if (r.dragged() && st.click_count <= 1) {
            // Only the cursor follows a drag, and the anchor stays where the press left it. Drags
            // after a double or triple click are ignored, because the slightest movement would
            // otherwise replace the word or line just selected.
            ed.cursor = point_to_offset(r.interact_pointer);
        }
    }

    const bool focused = ctx.has_focus(id);
    if (focused && r.enabled) {
        ctx.set_wants_text_input(id);
        ctx.set_focus_filter(id, FocusFilter{true, multiline_, false, false});
        InputState& in = ctx.input();
        const auto word_mod = [](const Modifiers& m) { return m.ctrl || m.alt; };
        auto caret_row_rtl = [&] {
            const auto& rows = galley->rows;
            if (rows.empty()) return false;
            return rows[galley->row_of(static_cast<std::uint32_t>(to_shown(ed.cursor)))].rtl;
        };
        auto visual_step = [&](bool right) -> std::optional<std::size_t> {
            if (galley->rows.empty()) return std::nullopt;
            const auto shown = static_cast<std::uint32_t>(to_shown(ed.cursor));
            const text::Row& row = galley->rows[galley->row_of(shown)];
            const float x = galley->cursor_rect(shown).x0;
            std::optional<std::uint32_t> best;
            float best_d = 0;
            auto consider = [&](std::uint32_t o) {
                if (o == shown || galley->row_of(o) != galley->row_of(shown)) return;
                const float cx = galley->cursor_rect(o).x0;
                const float d = right ? cx - x : x - cx;
                // Keeps the closest stop on the requested side. From x = 20 going right, stops at
                // 10, 28 and 36 give distances -10, 8 and 16, so 28 wins. The small threshold
                // skips stops at the same x, where the caret would not visibly move.
                if (d > 0.01f && (!best || d < best_d)) {
                    best = o;
                    best_d = d;
                }
            };
            for (const text::CaretStop& s : row.stops) {
                consider(s.begin);
                consider(s.end);
            }
            if (!best) return std::nullopt;
            return from_shown(*best);
        };
        auto handle_key = [&](const event::KeyChanged& k) -> bool {
            if (!k.pressed) return false;
            const Modifiers& m = k.modifiers;
            const bool sel = m.shift;
            auto move_to = [&](std::size_t to) {
                if (!sel && ed.cursor != ed.anchor && !m.ctrl && (k.key == Key::ArrowLeft || k.key == Key::ArrowRight)) {
                    // An arrow without Shift collapses a selection to its side.
                    const bool towards_end = to > ed.cursor;
                    to = towards_end ? ed.hi() : ed.lo();
                }
                // Without Shift the anchor follows and the selection collapses; with Shift it
                // stays and the selection grows or shrinks.
                ed.cursor = to;
                if (!sel) ed.anchor = to;
                st.typing = false;
            };
            switch (k.key) {
            case Key::ArrowLeft:
            case Key::ArrowRight: {
                const bool right = k.key == Key::ArrowRight;
                // Word moves are logical; in a right-to-left row the arrows swap.
                bool forward = right;
                if (caret_row_rtl()) forward = !forward;
                std::size_t to = ed.cursor;
                // Hidden text shows no words, so a word move goes straight to one end instead of
                // revealing where the words lie.
                if (password_ && word_mod(m)) {
                    to = forward ? ed.text.size() : 0;
                } else if (word_mod(m)) {
                    to = forward ? te::next_word_end(ed.text, ed.cursor) : te::prev_word_start(ed.text, ed.cursor);
                } else if (!sel && ed.cursor != ed.anchor) {
                    to = forward ? ed.hi() : ed.lo();
                } else if (auto v = visual_step(right)) {
                    // Plain arrows move visually: to the nearest caret position on that side,
                    // across runs of the other direction.
                    to = *v;
                } else {
                    // At the row's visual edge: on to the next or previous row, if any.
                    to = forward ? te::next_grapheme(ed.text, ed.cursor) : te::prev_grapheme(ed.text, ed.cursor);
                    const auto row_now = galley->row_of(static_cast<std::uint32_t>(to_shown(ed.cursor)));
                    // In a row of mixed directions the logical neighbour can lie in the same row
                    // even at its visual edge. That step would throw the caret back across the
                    // row, so it is discarded.
                    if (galley->row_of(static_cast<std::uint32_t>(to_shown(to))) == row_now) to = ed.cursor;
                }
                ed.cursor = to;
                if (!sel) ed.anchor = to;
                st.typing = false;
                return true;
            }
            case Key::ArrowUp:
            case Key::ArrowDown: {
                if (!multiline_) return false;
                const text::Box c = galley->cursor_rect(static_cast<std::uint32_t>(to_shown(ed.cursor)));
                // Probes one unit above or below the caret's box, at the same x, to land in the
                // neighbouring row. For a box from 20 to 40 that is 19 or 41. Past the first or
                // last row the caret goes to the start or end of the text.
                const float y = k.key == Key::ArrowUp ? c.y0 - 1 : c.y1 + 1;
                if (y < 0) move_to(0);
                else if (y > galley->rect.y1) move_to(ed.text.size());
                else move_to(from_shown(galley->cursor_from_point({c.x0, y})));
                return true;
            }
            case Key::Home:
            case Key::End: {
                // Ctrl reaches the ends of the whole text; otherwise the ends of the caret's row,
                // which in wrapped text may be only part of a line.
                if (m.ctrl || galley->rows.empty()) {
                    move_to(k.key == Key::Home ? 0 : ed.text.size());
                } else {
                    const auto& row = galley->rows[galley->row_of(static_cast<std::uint32_t>(to_shown(ed.cursor)))];
                    move_to(from_shown(k.key == Key::Home ? row.begin : row.end));
                }
                return true;
            }
            case Key::Backspace:
                // In a password the word modifier is ignored and one grapheme is deleted.
                ed.delete_towards(word_mod(m) && !password_ ? te::prev_word_start(ed.text, ed.cursor)
                                                           : te::prev_grapheme(ed.text, ed.cursor));
                return true;
            case Key::Delete:
                ed.delete_towards(word_mod(m) && !password_ ? te::next_word_end(ed.text, ed.cursor)
                                                           : te::next_grapheme(ed.text, ed.cursor));
                return true;
            case Key::Enter:
                // Returning false leaves the event in the input, as consume_if removes only what
                // is reported as handled.
                if (!multiline_) return false;
                ed.insert("\n", false);
                return true;
            case Key::A:
                if (!m.command) return false;
                ed.anchor = 0;
                ed.cursor = ed.text.size();
                return true;
            case Key::Z:
            case Key::Y: {
                if (!m.command) return false;
                const bool redo = k.key == Key::Y || m.shift;
                auto& from = redo ? st.redo : st.undo;
                auto& to = redo ? st.undo : st.redo;
                // With nothing to undo or redo the shortcut still counts as handled. This is also
                // the outcome for a password, whose stacks stay empty.
                if (from.empty()) return true;
                // The present text goes on the opposite stack before it is replaced, so each undo
                // can be redone and the other way round.
                to.push_back({ed.text, te::char_of_byte(ed.text, ed.cursor), te::char_of_byte(ed.text, ed.anchor)});
                // Copied, since pop_back destroys the element that back() refers to.
                const auto snap = from.back();
                from.pop_back();
                ed.restore(snap);
                return true;
            }
            default:
                return false;
            }
        };
        auto selected = [&] { return ed.text.substr(ed.lo(), ed.hi() - ed.lo()); };
        in.consume_if([&](const Event& e) {
            if (auto* t = std::get_if<event::Text>(&e)) {
                ed.insert(t->text, true);
                st.preedit.clear();
                return true;
            }
            if (auto* ime = std::get_if<event::Ime>(&e)) {
                switch (ime->kind) {
                case event::Ime::Kind::Preedit:
                    // The composition is kept in the state and not in the text; only a commit
                    // edits the string and the undo steps.
                    st.preedit = ime->text;
                    break;
                case event::Ime::Kind::Commit:
                    ed.insert(ime->text, true);
                    st.preedit.clear();
                    break;
                case event::Ime::Kind::Enabled:
                case event::Ime::Kind::Disabled:
                    st.preedit.clear();
                    break;
                }
                return true;
            }
            if (std::holds_alternative<event::Copy>(e)) {
                // A password is never put on the clipboard, yet the event is consumed all the
                // same.
                if (!password_ && ed.cursor != ed.anchor) ctx.copy_text(selected());
                return true;
            }
            if (std::holds_alternative<event::Cut>(e)) {
                if (!password_ && ed.cursor != ed.anchor) {
                    ctx.copy_text(selected());
                    ed.snapshot(false);
                    ed.erase_selection();
                }
                return true;
            }
            if (auto* p = std::get_if<event::Paste>(&e)) {
                ed.insert(p->text, false);
                return true;
            }
            if (auto* k = std::get_if<event::KeyChanged>(&e)) return handle_key(*k);
            return false;
        });
        for (const auto& k : ctx.reserved_keys(id)) handle_key(k);
    }

    if (ed.changed) {
        r.mark_changed();
        // The scroll, selection and caret below all look up offsets in the galley, so it has to
        // match the edited text.
        galley = layout(shown_text());
    }
    ed.cursor = std::min(ed.cursor, ed.text.size());
    ed.anchor = std::min(ed.anchor, ed.text.size());
    st.cursor = te::char_of_byte(ed.text, ed.cursor);
    st.anchor = te::char_of_byte(ed.text, ed.anchor);

    // Scroll so the caret stays inside the field, and no further than the text reaches.
    {
        const text::Box c = galley->cursor_rect(static_cast<std::uint32_t>(to_shown(ed.cursor)));
        const float w = inner.max.x - inner.min.x, h = inner.max.y - inner.min.y;
        Vec2& sc = st.scroll;
        // With a width of 100, no scroll and the caret at 150, the scroll becomes 52 and the caret
        // appears at 98, leaving 2 units for its own width. The near edge is checked after the far
        // one, so it wins when a row is taller than the field.
        if (c.x0 - sc.x > w - 2) sc.x = c.x0 - w + 2;
        if (c.x0 - sc.x < 0) sc.x = c.x0;
        if (c.y1 - sc.y > h) sc.y = c.y1 - h;
        if (c.y0 - sc.y < 0) sc.y = c.y0;
        // Pulls the scroll back after deletions; text that fits entirely gets a scroll of zero.
        sc.x = std::clamp(sc.x, 0.f, std::max(0.f, galley->rect.x1 - w + 2));
        sc.y = std::clamp(sc.y, 0.f, std::max(0.f, galley->rect.y1 - h));
        origin = {inner.min.x - sc.x, inner.min.y - sc.y};
    }

    // Painting: frame, selection, text, preedit and caret.
    const Painter painter = ui.painter().with_clip(r.rect);
    const Visuals& vis = style.visuals;
    painter.rect(r.rect, CornerRadius::same(3), vis.extreme_bg,
                 Stroke{1, focused ? vis.focus_ring : vis.weak_text}, StrokeKind::Inside);
    const std::uint32_t sc = static_cast<std::uint32_t>(to_shown(ed.cursor));
    if (ed.cursor != ed.anchor) {
        // Painted before the text so that the glyphs stay on top of the highlight.
        for (const text::Box& b : galley->selection_rects(static_cast<std::uint32_t>(to_shown(ed.anchor)), sc))
            painter.rect_filled(Rect{{origin.x + b.x0, origin.y + b.y0}, {origin.x + b.x1, origin.y + b.y1}},
                                CornerRadius{}, vis.selection_bg);
    }
    // Only the painting uses the version with the composition; `galley`, which is returned to the
    // caller, holds the text without it.
    std::shared_ptr<const text::Galley> drawn = galley;
    std::uint32_t caret_at = sc;
    if (focused && !st.preedit.empty()) {
        // The composition is shown inside the text at the caret, underlined.
        std::string shown = shown_text();
        const std::size_t at = std::min<std::size_t>(sc, shown.size());
        shown.insert(at, st.preedit);
        text::LayoutJob job = layouter_ ? layouter_(shown, wrap)
                                        : text::LayoutJob::simple(shown, font, text::kPlaceholderColor, wrap);
        // Split the section under the composition so it carries an underline.
        std::vector<text::LayoutSection> out;
        const auto pa = static_cast<std::uint32_t>(at), pb = static_cast<std::uint32_t>(at + st.preedit.size());
        for (const auto& s : job.sections) {
            // Cuts each section into the parts before, inside and after the composition. With the
            // composition at 4 to 7, a section 0 to 10 yields 0 to 4, 4 to 7 underlined and 7 to
            // 10. Parts that come out empty or inverted are skipped.
            for (auto [a, b, under] : {std::tuple{s.begin, std::min(s.end, pa), false},
                                       std::tuple{std::max(s.begin, pa), std::min(s.end, pb), true},
                                       std::tuple{std::max(s.begin, pb), s.end, false}}) {
                if (a >= b) continue;
                text::LayoutSection ns = s;
                ns.begin = a;
                ns.end = b;
                if (under) ns.format.underline = text::Stroke{1, text::kPlaceholderColor};
                // Only the piece that opens the section keeps its leading space; repeating it
                // would open gaps at the cuts.
                if (a != s.begin) ns.leading_space = 0;
                out.push_back(ns);
            }
        }
        job.sections = std::move(out);
        drawn = fonts.layout(std::move(job));
        caret_at = pb;
    }
    // Clipping to the inner rectangle keeps scrolled text out of the margins.
    painting->paint(painter.with_clip(inner), origin, *drawn, vis.text);
    if (focused) {
        const text::Box c = drawn->cursor_rect(caret_at);
        const Rect caret{{origin.x + c.x0, origin.y + c.y0}, {origin.x + c.x0 + 1.5f, origin.y + c.y1}};
        painter.rect_filled(caret, CornerRadius{}, vis.text);
        ctx.set_ime_rect(caret);
    }

    AccessNode& node = ui.access_node(r, Role::TextField, label_);
    // The accessibility node gets an empty value for a password, so its content is not exposed
    // there.
    node.value_text = password_ ? std::string() : *text_;
    node.focused = focused;

    // Stored by copy because the output below also carries the state.
    store_state(ctx, id, st);
    return {r, galley, origin, st};
}

}  // namespace quorvant_toolkit
