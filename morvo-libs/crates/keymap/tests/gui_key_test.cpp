#include <gtest/gtest.h>

#include <string>

#include "morvo_keymap/key.hpp"
#include "quorvant_toolkit/key.hpp"

namespace gui_key_test {

namespace {

using morvo_keymap::Key;

// Every key reaches the toolkit key of the same name; only the arrows are named differently.
TEST(GuiKey, EveryKeyMapsToTheToolkitKeyOfTheSameMeaning) {
    for (std::size_t i = 0; i < Key::kCount; ++i) {
        Key k(static_cast<Key::Code>(i));
        SCOPED_TRACE(std::string(k.variant_name()));
        std::string want(k.variant_name());
        if (want == "Up" || want == "Down" || want == "Left" || want == "Right") want = "Arrow" + want;
        EXPECT_EQ(quorvant_toolkit::key_debug_name(k.to_gui_key()), want);
    }
    EXPECT_EQ(Key(Key::F35).to_gui_key(), quorvant_toolkit::Key::F35);
    EXPECT_EQ(Key(Key::Num5).to_gui_key(), quorvant_toolkit::Key::Num5);
}

}  // namespace

}  // namespace gui_key_test
