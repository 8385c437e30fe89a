/*
 * Checks key parsing, chord display and the text key that a command and its JSON arguments
 * produce. Fixed tables pin exact spellings, and loops over all key codes check that names and
 * codes agree. For command keys, a seeded generator also builds random JSON values, rewrites them
 * with members reordered and alters them in one place. Equal values must then give equal keys, and
 * altered ones different keys.
 */
#include "morvo_keymap/command.hpp"
#include "morvo_keymap/key.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace keymap_test {

namespace {

using morvo_keymap::Chord;
using morvo_keymap::CommandRef;
using morvo_keymap::Key;
using morvo_keymap::Mods;

TEST(KeyParse, NamesVariantsAndAliases) {
    struct Row {
        const char* text;
        std::optional<Key> want;
    };
    // The failing rows mark the limits of parsing: F36 lies past the last function key, Ctrl+S is
    // a chord and not a key, and the rows ending in a space show that input is not trimmed. Page
    // Up is found through an alias, pageup through the key's own name.
    const Row rows[] = {
        {"", std::nullopt},           {"f", Key::F},
        {"F1", Key::F1},              {"F35", Key::F35},
        {"F36", std::nullopt},        {"p", Key::P},
        {"P", Key::P},                {"num5", Key::Num5},
        {"NUM0", Key::Num0},          {"5", Key::Num5},
        {"PLUS", Key::Plus},          {"+", Key::Plus},
        {"Return", Key::Enter},       {"ESC", Key::Escape},
        {"page down", Key::PageDown}, {"Page Up", Key::PageUp},
        {"PgUp", Key::PageUp},        {"pageup", Key::PageUp},
        {"\u21A9", Key::Enter},       {"\u2212", Key::Minus},
        {"\u238B", Key::Escape},      {"\u2192", Key::Right},
        {"`", Key::Backtick},         {"Grave", Key::Backtick},
        {"Apostrophe", Key::Quote},   {"equal", Key::Equals},
        {"Questionmark", Key::Questionmark}, {"}", Key::CloseCurlyBracket},
        {"Ctrl+S", std::nullopt},     {"esc ", std::nullopt},
        {"pageup ", std::nullopt},    {"\u00C9", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(Key::parse(r.text), r.want);
    }
}

// Parsing returns the first match, so this also fails if a later key repeats a spelling that an
// earlier key already uses.
TEST(KeyParse, EveryKeyParsesFromBothItsNames) {
    for (std::size_t i = 0; i < Key::kCount; ++i) {
        const Key k(static_cast<Key::Code>(i));
        SCOPED_TRACE(std::string(k.variant_name()));
        EXPECT_EQ(Key::parse(k.name()), k);
        EXPECT_EQ(Key::parse(k.variant_name()), k);
    }
    // These pin the start or end of groups: 26 letters, 10 digits and 35 function keys put Escape
    // at 71, 15 named keys put Minus at 86, and 18 punctuation keys end at 103.
    EXPECT_EQ(Key(Key::CloseCurlyBracket).code(), 103);
    EXPECT_EQ(Key(Key::Escape).code(), 71);
    EXPECT_EQ(Key(Key::Minus).code(), 86);
    static_assert(sizeof(Key) == 1);
}

TEST(ChordDisplay, TextAndGlyphStyles) {
    struct Row {
        Mods mods;
        Key key;
        const char* label;
        const char* text;
        const char* glyph;
    };
    const Mods none{};
    const Mods cmd{.cmd = true};
    const Mods cmd_shift{.cmd = true, .shift = true};
    const Mods all{.cmd = true, .ctrl = true, .alt = true, .shift = true};
    // The row with Command and Control together expects a single Ctrl+ in text but two glyphs. The
    // last row has an empty label, which must suppress the key's own name.
    const Row rows[] = {
        {cmd_shift, Key::S, nullptr, "Ctrl+Shift+S", "\u21E7\u2318S"},
        {Mods{.alt = true}, Key::F4, nullptr, "Alt+F4", "\u2325F4"},
        {cmd, Key::Minus, nullptr, "Ctrl+-", "\u2318-"},
        {cmd, Key::Space, nullptr, "Ctrl+Space", "\u2318Space"},
        {none, Key::Up, nullptr, "Up", "\u2191"},
        {none, Key::F5, nullptr, "F5", "F5"},
        {none, Key::Escape, nullptr, "Escape", "\u238B"},
        {Mods{.ctrl = true, .alt = true}, Key::Delete, nullptr, "Ctrl+Alt+Delete",
         "\u2303\u2325\u2326"},
        {all, Key::PageDown, nullptr, "Ctrl+Alt+Shift+Page Down",
         "\u2303\u2325\u21E7\u2318Page Down"},
        {Mods{.cmd = true, .ctrl = true}, Key::Num1, nullptr, "Ctrl+1", "\u2303\u23181"},
        {cmd_shift, Key::Enter, "Ret", "Ctrl+Shift+Ret", "\u21E7\u2318Ret"},
        {none, Key::Tab, "", "", ""},
    };
    for (const auto& r : rows) {
        const Chord c{r.mods, r.key};
        SCOPED_TRACE(r.text);
        // Null means no label, while an empty string is a label that is present. The test also
        // keeps a string_view from being built from a null pointer.
        const auto label = r.label ? std::optional<std::string_view>(r.label) : std::nullopt;
        EXPECT_EQ(c.display_key(true, label), r.text);
        EXPECT_EQ(c.display_key(false, label), r.glyph);
    }
}

// Command+S and Control+S read the same in the text style, yet they must remain separate map
// entries.
TEST(ChordDisplay, ChordsKeyAMap) {
    std::unordered_map<Chord, std::string> map;
    map[{Mods{.cmd = true}, Key::S}] = "file.save";
    map[{Mods{.cmd = true, .shift = true}, Key::S}] = "file.save_as";
    map[{Mods{.ctrl = true}, Key::S}] = "other";
    EXPECT_EQ(map.size(), 3u);
    // The size is checked before this lookup because operator[] would add an absent chord. The
    // extra parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ((map[{Mods{.cmd = true}, Key::S}]), "file.save");
}

std::string key_of(const char* id, const char* args_json) {
    return CommandRef{id, args_json ? nlohmann::json::parse(args_json) : nlohmann::json()}.key();
}

TEST(CommandKey, CanonicalText) {
    struct Row {
        const char* args; // JSON text; nullptr: null
        const char* want;
    };
    // Null and an empty object both give the bare id, while an empty array or false is still
    // written out. Member names sort by byte value, so Z (0x5A) precedes a (0x61), and z precedes
    // the two-byte é. Control characters without a short escape here use lower-case hex, form feed
    // included, and the largest unsigned 64-bit integer must keep all its digits.
    const Row rows[] = {
        {nullptr, "view.zoom"},
        {"null", "view.zoom"},
        {"{}", "view.zoom"},
        {"[]", "view.zoom []"},
        {"false", "view.zoom false"},
        {"{\"b\":1,\"a\":2}", "view.zoom {\"a\":2,\"b\":1}"},
        {"{\"a\":2,\"b\":1}", "view.zoom {\"a\":2,\"b\":1}"},
        {"{\"a\":1,\"Z\":2}", "view.zoom {\"Z\":2,\"a\":1}"},
        {"{\"\u00E9\":1,\"z\":2}", "view.zoom {\"z\":2,\"\u00E9\":1}"},
        {" [ 1 , -2 , 1.5 , 1e300, {\"x\" : [ ] } ] ", "view.zoom [1,-2,1.5,1e+300,{\"x\":[]}]"},
        {"\"a\\fb\"", "view.zoom \"a\\u000cb\""},
        {"\"\\u0001\\u001B\\t\\n\\r\\\"\\\\/\"", "view.zoom \"\\u0001\\u001b\\t\\n\\r\\\"\\\\/\""},
        {"\"\u00E9\\u007f\"", "view.zoom \"\u00E9\x7F\""},
        {"18446744073709551615", "view.zoom 18446744073709551615"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args ? r.args : "(null)");
        EXPECT_EQ(key_of("view.zoom", r.args), r.want);
    }
}

// Random values: integers, strings with control and non-ASCII characters, nested arrays and
// objects. Written as text with members in a random order, they read back to the same key;
// canonical text reads back to the value; any change of a leaf or a name changes the key.
class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}

    nlohmann::json value(int depth) {
        // At depth 0 only the four leaf kinds can be drawn, which ends the recursion; above that,
        // two of six draws give a container.
        switch (depth <= 0 ? rng_() % 4 : rng_() % 6) {
            case 0: return nullptr;
            case 1: return rng_() % 2 == 0;
            case 2: return static_cast<std::int64_t>(rng_()) - (1ll << 31);
            case 3: return text();
            case 4: {
                nlohmann::json a = nlohmann::json::array();
                for (auto n = rng_() % 4; n > 0; --n) a.push_back(value(depth - 1));
                return a;
            }
            default: {
                nlohmann::json o = nlohmann::json::object();
                // A name drawn twice overwrites the earlier member, so the object can end up with
                // fewer members than n.
                for (auto n = rng_() % 4; n > 0; --n) o[text()] = value(depth - 1);
                return o;
            }
        }
    }

    std::string text() {
        // Each piece is a whole character, so any concatenation is valid UTF-8, which dump()
        // requires. U+0002 must stay out of this list because change() uses it to make names that
        // are certain to be new.
        static const char* const kPieces[] = {"a", "Z", "\t", "\n", "\r", "\x01", "\x1F",
                                              "\x7F", "\"", "\\", "/", "\u00E9", "\u4E2D",
                                              "\U0001F600", " ", "0"};
        std::string s;
        for (auto n = rng_() % 5; n > 0; --n) s += kPieces[rng_() % std::size(kPieces)];
        return s;
    }

    // The value as JSON text with every object's members in a random order.
    std::string shuffled(const nlohmann::json& v) {
        // The library's default object iterates in sorted order, so without the shuffle the text
        // would never test member sorting. Names go through dump() to be escaped, and values
        // recurse so that nested objects are shuffled too.
        if (v.is_object()) {
            std::vector<std::string> members;
            for (auto it = v.begin(); it != v.end(); ++it) {
                members.push_back(nlohmann::json(it.key()).dump() + ":" + shuffled(it.value()));
            }
            std::shuffle(members.begin(), members.end(), rng_);
            std::string out = "{";
            for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
            return out + "}";
        }
        // Array order is part of the value, so elements keep their places.
        if (v.is_array()) {
            std::string out = "[";
            for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + shuffled(v[i]);
            return out + "]";
        }
        return v.dump();
    }

    // A copy with one leaf, member name or element count changed.
    nlohmann::json changed(const nlohmann::json& v) {
        nlohmann::json out = v;
        change(out);
        return out;
    }

private:
    void change(nlohmann::json& v) {
        // A non-empty array is entered two times in three; otherwise, and when it is empty, it
        // grows by one null. Objects below follow the same odds.
        if (v.is_array() && !v.empty() && rng_() % 3 != 0) {
            change(v[rng_() % v.size()]);
        } else if (v.is_array()) {
            v.push_back(nullptr);
        } else if (v.is_object() && !v.empty() && rng_() % 3 != 0) {
            auto it = std::next(v.begin(), static_cast<long>(rng_() % v.size()));
            if (rng_() % 2 == 0) {
                change(it.value());
            } else {
                // Name and value are copied first because erasing the member invalidates the
                // iterator.
                const auto name = it.key();
                auto member = it.value();
                v.erase(name);
                v[name + "\x02"] = member; // no generated text holds U+0002
            }
        } else if (v.is_object()) {
            v["\x02"] = nullptr;
        } else if (v.is_string()) {
            v = v.get<std::string>() + "\x1F";
        } else if (v.is_number_integer()) {
            v = v.get<std::int64_t>() + 1;
        } else if (v.is_boolean()) {
            v = !v.get<bool>();
        } else {
            // Only null gets here, since the generator makes no floating-point numbers.
            v = 0;
        }
    }

    std::mt19937_64 rng_;
};

TEST(CommandKey, PropertyOverRandomValues) {
    // The fixed seed makes a failure repeatable. Values, shuffles and changes draw from the same
    // engine, so an added or moved call alters everything generated after it.
    Gen gen(2026);
    for (int n = 0; n < 10'000; ++n) {
        const nlohmann::json v = gen.value(3);
        const CommandRef ref{"cmd.x", v};
        const std::string key = ref.key();
        SCOPED_TRACE(key);
        const auto reread = nlohmann::json::parse(gen.shuffled(v));
        ASSERT_EQ((CommandRef{"cmd.x", reread}.key()), key);
        // Reading the canonical text back shows that nothing was lost, which comparing keys alone
        // would not reveal.
        std::string canonical;
        morvo_keymap::command::write_canonical(v, canonical);
        ASSERT_EQ(nlohmann::json::parse(canonical), v);

        const nlohmann::json other = gen.changed(v);
        // Confirms that the alteration took effect; otherwise the key comparison below would fail
        // for the wrong reason.
        ASSERT_NE(other, v);
        // Null and an empty object are different values that share the bare key, so that pair is
        // exempt from the inequality.
        const bool both_bare = (v.is_null() || v == nlohmann::json::object()) &&
                               (other.is_null() || other == nlohmann::json::object());
        if (!both_bare) {
            ASSERT_NE((CommandRef{"cmd.x", other}.key()), key);
        }
    }
}

} // namespace

}  // namespace keymap_test
