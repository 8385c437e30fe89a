// The toolkit's key for each of ours. Both enums list the 104 keys in the same order, so the
// table is the identity; the assertions pin the order where the names differ or groups start.

#include "morvo_keymap/key.hpp"

#include "quorvant_toolkit/key.hpp"

namespace morvo_keymap {

namespace {

namespace gui = quorvant_toolkit;

constexpr bool same(Key::Code ours, gui::Key theirs) {
    return static_cast<int>(ours) == static_cast<int>(theirs);
}

static_assert(same(Key::A, gui::Key::A) && same(Key::Z, gui::Key::Z));
static_assert(same(Key::Num0, gui::Key::Num0) && same(Key::Num9, gui::Key::Num9));
static_assert(same(Key::F1, gui::Key::F1) && same(Key::F35, gui::Key::F35));
static_assert(same(Key::Escape, gui::Key::Escape) && same(Key::PageDown, gui::Key::PageDown));
static_assert(same(Key::Up, gui::Key::ArrowUp) && same(Key::Down, gui::Key::ArrowDown));
static_assert(same(Key::Left, gui::Key::ArrowLeft) && same(Key::Right, gui::Key::ArrowRight));
static_assert(same(Key::Minus, gui::Key::Minus) &&
              same(Key::CloseCurlyBracket, gui::Key::CloseCurlyBracket));
static_assert(Key::kCount == gui::kShortcutKeyCount);

}  // namespace

quorvant_toolkit::Key Key::to_gui_key() const { return static_cast<gui::Key>(code_); }

}  // namespace morvo_keymap
