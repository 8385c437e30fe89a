// The redaction properties: their stored form read back, the members a stored object may
// spoil, the mark request made from them, and the settings that keep them across a restart.

#include "prefs/support.hpp"
#include "quorvant_annot/types.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_platform/dirs.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/store.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/tools/redact_ui/prefs.hpp"

#include "quorvant_core/json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace prefs_test_file {

namespace {

using nlohmann::json;
using quorvant_ui::tools::redact_ui::RedactPrefs;
namespace e = quorvant_engine::edit;
namespace annot = quorvant_annot;

// Round trip in two halves: first an untouched object, then one in which each of the fourteen
// stored members differs from its default. A member that to_json or from_json left out would come
// back as its default and fail the last comparison.
TEST(RedactPrefs, TheDefaultsReadBackAsTheDefaultsInKeyOrder) {
    const RedactPrefs defaults;
    const json j = defaults.to_json();
    // The exact text is compared, so this pins the key order, the names and the number forms:
    // doubles keep their decimal point (1.0), while align stays an integer. The font is stored by
    // name, not by its index.
    EXPECT_EQ(j.dump(),
              R"({"align":1,"code_set":"foia","codes":[],"color":[1.0,0.0,0.0],"fill":[0.0,0.0,0.0],)"
              R"("font":"Helv","hover_fill":[0.89,0.13,0.13],"opacity":1.0,"outline":[0.89,0.13,0.13],)"
              R"("overlay":"","repeat":false,"size":0.0,"use_code":false,"use_overlay":false})");
    const auto back = RedactPrefs::from_json(j);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, defaults);
    // Everything changed survives too, and "make default" is never stored.
    RedactPrefs changed;
    changed.fill.reset();
    changed.overlay = "WITHHELD";
    // The codes set next must belong to this set and stand in the order that reading gives them.
    // from_json drops foreign codes and reorders the rest, which would break the final comparison.
    changed.code_set = quorvant_redact::codes::CODE_SETS[1];
    changed.codes = {"(d)(5)", "(k)(2)"};
    changed.size = 14.5;
    changed.color = {0, 0.5, 1};
    changed.align = 2;
    changed.font = 2;
    changed.repeat = true;
    changed.outline = {0, 0, 1};
    changed.hover_fill = {0, 1, 0};
    changed.opacity = 0.4;
    changed.use_overlay = changed.use_code = true;
    changed.make_default = false;
    EXPECT_FALSE(changed.to_json().contains("make_default"));
    // Goes through text and back, as a real store would, so 14.5 and 0.4 must also survive being
    // printed and parsed.
    auto read = RedactPrefs::from_json(json::parse(changed.to_json().dump()));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->make_default);
    // The flag was false when written but comes back true, as it has no key in the stored object.
    // It is set by hand here so that the whole objects can be compared.
    read->make_default = false;
    EXPECT_EQ(*read, changed);
}

// Every row is one stored object that names just a few members. A member that doesn't fit falls
// back to its own default; it never makes from_json refuse the object, and the members beside it
// are still read.
TEST(RedactPrefs, StoredMembersAreTakenOnlyWhenTheyFit) {
    struct Row {
        const char* stored;
        std::function<bool(const RedactPrefs&)> holds;
    };
    // A colour is taken or refused whole: [2,0,0] has a part above 1 and gives the default black,
    // not a clamped red. For the fill, null is a real value meaning no fill, so it must not fall
    // back. Numbers out of range give the default and not the nearest limit: align 3 becomes 1,
    // not 2, and size 500 becomes 0 while 400 is kept. The type counts too, so align 2.0 is
    // refused where 2 is taken.
    const std::vector<Row> rows = {
        {R"j({"fill":null})j", [](const RedactPrefs& p) { return !p.fill; }},
        {R"j({"fill":[1,1,1]})j", [](const RedactPrefs& p) { return p.fill == std::array{1.0, 1.0, 1.0}; }},
        {R"j({"fill":[2,0,0]})j", [](const RedactPrefs& p) { return p.fill == std::array{0.0, 0.0, 0.0}; }},
        {R"j({"fill":[0.5,0.5]})j", [](const RedactPrefs& p) { return p.fill == std::array{0.0, 0.0, 0.0}; }},
        {R"j({"fill":"red"})j", [](const RedactPrefs& p) { return p.fill == std::array{0.0, 0.0, 0.0}; }},
        {R"j({"code_set":"privacy-act","codes":["(k)(5)","(b)(6)","(d)(5)","(k)(5)",7]})j",
         [](const RedactPrefs& p) {
             // Of the five stored entries two remain: (b)(6) is not in this set, 7 is not a string
             // and the second (k)(5) is a duplicate. (d)(5) comes first although it was stored
             // after (k)(5).
             return p.code_set.key == "privacy-act" &&
                    p.codes == std::vector<std::string>{"(d)(5)", "(k)(5)"};
         }},
        {R"j({"codes":["(b)(6)"],"code_set":"nope"})j",
         [](const RedactPrefs& p) {
             // The unknown key falls back to foia, and the codes are judged against that fallback
             // set, so (b)(6) stays.
             return p.code_set.key == "foia" && p.codes == std::vector<std::string>{"(b)(6)"};
         }},
        {R"j({"font":"Courier"})j", [](const RedactPrefs& p) { return p.font == 2 && p.to_json()["font"] == "Cour"; }},
        {R"j({"font":"Times-Roman"})j", [](const RedactPrefs& p) { return p.font == 1; }},
        {R"j({"font":"TimesRoman"})j", [](const RedactPrefs& p) { return p.font == 1; }},
        {R"j({"font":"Arial"})j", [](const RedactPrefs& p) { return p.font == 0; }},
        {R"j({"font":2})j", [](const RedactPrefs& p) { return p.font == 0; }},
        {R"j({"align":2})j", [](const RedactPrefs& p) { return p.align == 2; }},
        {R"j({"align":2.0})j", [](const RedactPrefs& p) { return p.align == 1; }},
        {R"j({"align":3})j", [](const RedactPrefs& p) { return p.align == 1; }},
        {R"j({"align":-1})j", [](const RedactPrefs& p) { return p.align == 1; }},
        {R"j({"size":500})j", [](const RedactPrefs& p) { return p.size == 0; }},
        {R"j({"size":400})j", [](const RedactPrefs& p) { return p.size == 400; }},
        {R"j({"size":null})j", [](const RedactPrefs& p) { return p.size == 0; }},
        {R"j({"opacity":0.25})j", [](const RedactPrefs& p) { return p.opacity == 0.25; }},
        {R"j({"opacity":1.5})j", [](const RedactPrefs& p) { return p.opacity == 1.0; }},
        {R"j({"color":[0,1,0]})j", [](const RedactPrefs& p) { return p.color == std::array{0.0, 1.0, 0.0}; }},
        {R"j({"color":[0,1,0,1]})j", [](const RedactPrefs& p) { return p.color == std::array{1.0, 0.0, 0.0}; }},
        {R"j({"outline":[0,0,-0.1]})j", [](const RedactPrefs& p) { return p.outline == std::array{0.89, 0.13, 0.13}; }},
        {R"j({"use_overlay":1,"repeat":"yes"})j", [](const RedactPrefs& p) { return !p.use_overlay && !p.repeat; }},
        {R"j({"use_overlay":true,"use_code":true,"repeat":true})j",
         [](const RedactPrefs& p) { return p.use_overlay && p.use_code && p.repeat; }},
    };
    for (const Row& row : rows) {
        // Names the row in a failure message; the predicates alone would not tell which stored
        // object went wrong.
        SCOPED_TRACE(row.stored);
        const auto p = RedactPrefs::from_json(json::parse(row.stored));
        ASSERT_TRUE(p);
        EXPECT_TRUE(row.holds(*p));
        // No row stores this flag, so it has to be true after any read.
        EXPECT_TRUE(p->make_default);
    }
    // The own text is cut to 1000 characters, counted as characters.
    const std::string long_text(1500, 'x');
    // Plain letters take one byte each, so here 1000 characters are also 1000 bytes.
    EXPECT_EQ(RedactPrefs::from_json(json{{"overlay", long_text}})->overlay.size(), 1000u);
    std::string accented;
    for (int i = 0; i < 1200; ++i) accented += "é";
    // The accented letter takes two bytes in UTF-8: 1200 of them are 2400 bytes, and the first
    // 1000 characters are 2000 bytes. A cut made by bytes would leave 1000 and might split a
    // letter.
    EXPECT_EQ(RedactPrefs::from_json(json{{"overlay", accented}})->overlay.size(), 2000u);
    // Anything but an object is no preferences at all.
    for (const char* other : {"null", "[]", "\"prefs\"", "3"}) {
        // These texts are all valid JSON, so parse succeeds and the refusal comes from from_json,
        // as an empty optional.
        EXPECT_FALSE(RedactPrefs::from_json(json::parse(other))) << other;
    }
    // Values that aren't finite are written as null, which then reads as the default.
    RedactPrefs odd;
    odd.size = std::numeric_limits<double>::infinity();
    odd.opacity = std::numeric_limits<double>::quiet_NaN();
    const json written = odd.to_json();
    // Looked at on the value itself, before any dump to text, so to_json must already have left
    // null there.
    EXPECT_TRUE(written["size"].is_null());
    EXPECT_TRUE(written["opacity"].is_null());
    const auto back = RedactPrefs::from_json(written);
    EXPECT_EQ(back->size, 0);
    EXPECT_EQ(back->opacity, 1.0);
}

// std::get throws if the edit holds another kind, which fails the test. The reference points into
// the edit, so it is good only as long as the edit lives; a temporary edit lasts to the end of its
// full expression.
const annot::NewAnnotation& request(const e::Edit& edit) {
    return std::get<e::AddAnnotation>(edit.value).annotation;
}
// Reaches one level deeper than request, under the same lifetime rule.
const annot::shape::Redaction& shape(const e::Edit& edit) {
    return std::get<annot::shape::Redaction>(request(edit).shape);
}

// The first half changes only the overlay switches and codes, to show which text wins. The second
// half gives the other properties values unlike their defaults and follows each into the
// annotation that mark builds.
TEST(RedactPrefs, AMarkCarriesTheLookAsItStands) {
    RedactPrefs p;
    p.overlay = "PRIVATE";
    // Out of the set's order on purpose, so that the joined text below shows mark sorting them.
    p.codes = {"(b)(7)(C)", "(b)(6)"};
    // Sixteen numbers in one flat list: two quads of four x, y corners each.
    const std::vector<double> quads{10, 20, 30, 20, 10, 5, 30, 5, 1, 2, 3, 2, 1, 0, 3, 0};
    // Overlay text: none unless asked for, the own text, or the codes in the set's order.
    EXPECT_EQ(shape(p.mark(0, quads, "Ada")).overlay_text, "");
    p.use_overlay = true;
    EXPECT_EQ(shape(p.mark(0, quads, "Ada")).overlay_text, "PRIVATE");
    // Both switches are now on, and the codes win over the own text.
    p.use_code = true;
    EXPECT_EQ(shape(p.mark(0, quads, "Ada")).overlay_text, "(b)(6), (b)(7)(C)");
    p.codes = {"(b)(6)", "(k)(1)"};  // a code of the other set
    // (b)(6) does belong to the set, yet the text is empty: one foreign code empties it all.
    // from_json differs, as it drops the foreign code and keeps the others.
    EXPECT_EQ(shape(p.mark(0, quads, "Ada")).overlay_text, "");
    p.codes.clear();
    // Without codes the text is empty too; it does not go back to "PRIVATE" while use_code is on.
    EXPECT_EQ(shape(p.mark(0, quads, "Ada")).overlay_text, "");

    p.use_code = false;
    p.fill.reset();
    p.outline = {0, 0, 1};
    // Set directly, so from_json never saw it and mark has to bring it into range itself: 3
    // becomes 1.0 here, and -1 becomes 0.0 at the end.
    p.opacity = 3;
    p.size = 9;
    p.color = {0, 1, 0};
    p.align = 2;
    p.font = 1;
    p.repeat = true;
    // Kept in a named variable because a and r below are references into it.
    const e::Edit edit = p.mark(4, quads, "Ada");
    EXPECT_EQ(edit.label().text, "Add redaction mark");
    const auto& a = request(edit);
    EXPECT_EQ(a.page, 4u);
    EXPECT_FALSE(a.fill);
    // The mark's own colour comes from outline. The property called color is the overlay text's
    // colour and is checked further down.
    EXPECT_EQ(a.color, (annot::Rgb{0, 0, 1}));
    EXPECT_EQ(a.opacity, 1.0);
    EXPECT_EQ(a.width, 1.0);
    EXPECT_EQ(a.author, "Ada");
    EXPECT_EQ(a.contents, "");
    const auto& r = shape(edit);
    // Stops the test if the split went wrong, since the next line reads the second quad.
    ASSERT_EQ(r.quads.size(), 2u);
    EXPECT_EQ(r.quads[1], (annot::Quad{1, 2, 3, 2, 1, 0, 3, 0}));
    EXPECT_EQ(r.overlay.font_size, 9);
    EXPECT_EQ(r.overlay.text_color, (annot::Rgb{0, 1, 0}));
    EXPECT_EQ(r.overlay.align, 2);
    // Index 1 is the same font that the stored names Times-Roman and TimesRoman read as.
    EXPECT_EQ(r.overlay.font, annot::types::OverlayFont::Times);
    EXPECT_TRUE(r.overlay.repeat);
    p.opacity = -1;
    EXPECT_EQ(request(p.mark(0, quads, "")).opacity, 0.0);
}

// The settings as a restart finds them: written into the settings store of one run and read
// by the next from the same folder.
std::string stored_after(quorvant_ui::app::QuorvantApp& app, const std::string& folder) {
    quorvant_toolkit::Store store(folder);
    app.save(store);
    // The flush must come before another Store on this folder can be expected to see the settings.
    // EXPECT is used because a gtest ASSERT can't stand in a function that returns a value.
    EXPECT_TRUE(store.flush());
    return store.get("quorvant").value_or("");
}

// Three runs in turn: the first saves changed defaults, the second restores them from the same
// folder, and the third restores a copy of the settings with the redaction entry spoiled.
TEST(RedactPrefs, TheStoredDefaultsSurviveARestartAndASpoiledValueGivesTheDefaults) {
    quorvant_testkit::TempDir home;
    const std::string folder = home.file("settings");
    {
        auto owned = prefs_test::make_app();
        auto& app = *owned;
        app.restore("{}");
        // "OK" with "Make properties default" ticked makes the working properties the defaults;
        // a change without it stays in the working properties only.
        app.redact_prefs.overlay = "WITHHELD";
        app.redact_prefs.fill.reset();
        // The order of these lines matters: overlay and fill are changed before this copy and so
        // reach the defaults, while opacity is changed after it and stays out of them.
        app.redact_defaults = app.redact_prefs;
        app.redact_prefs.opacity = 0.5;
        (void)stored_after(app, folder);
    }
    {
        auto again = prefs_test::make_app();
        quorvant_toolkit::Store store(folder);
        again->restore(store.get("quorvant").value_or(""));
        EXPECT_EQ(again->redact_prefs.overlay, "WITHHELD");
        EXPECT_FALSE(again->redact_prefs.fill);
        // The first run ended with 0.5 in its working properties. Reading 1.0 shows that the
        // defaults were saved, not the working copy.
        EXPECT_EQ(again->redact_prefs.opacity, 1.0);
        EXPECT_EQ(again->redact_defaults, again->redact_prefs);
    }
    // A value of another shape: the defaults, and the rest of the settings as they were.
    json spoiled = json::parse(quorvant_toolkit::Store(folder).get("quorvant").value_or("{}"));
    // An array is valid JSON but no object, so from_json gives nothing for it and the app must use
    // the built-in defaults.
    spoiled["redact_prefs"] = json::array({1, 2});
    // Changed as well, to show that one bad entry does not cost the settings next to it.
    spoiled["theme"] = "Dark";
    auto third = prefs_test::make_app();
    third->restore(spoiled.dump());
    EXPECT_EQ(third->redact_prefs, RedactPrefs{});
    const json written = json::parse(stored_after(*third, folder));
    // Saving afterwards writes a proper object again, so the spoiled value does not live on.
    EXPECT_EQ(written["redact_prefs"], RedactPrefs{}.to_json());
    EXPECT_EQ(written["theme"], "Dark");
}

// A restart as the program makes one: the settings folder found from HOME and XDG_DATA_HOME
// as the program finds it at start, written by one run and read by the next.
TEST(RedactPrefs, PropertiesMadeDefaultSurviveARestartUnderATemporaryHome) {
    quorvant_testkit::TempDir root;
    const std::filesystem::path home = root.file("home"), data = root.file("data");
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(data);
    struct Case {
        bool xdg;
        std::filesystem::path folder;
    };
    for (const Case& c : {Case{true, data / "Quorvant"}, Case{false, home / ".local/share/Quorvant"}}) {
        SCOPED_TRACE(c.folder.string());
        quorvant_testkit::ScopedEnv env;
        env.set("HOME", home.string());
        if (c.xdg) {
            env.set("XDG_DATA_HOME", data.string());
        } else {
            // Must be removed and not just left alone: a value inherited from the surrounding
            // environment would decide the folder in place of HOME.
            env.unset("XDG_DATA_HOME");
        }
        const auto folder = quorvant_platform::dirs::app_data_dir("Quorvant");
        ASSERT_TRUE(folder);
        // Checked before anything is created or saved, so a wrong lookup ends the test before it
        // writes to some other folder.
        ASSERT_EQ(*folder, c.folder);
        std::filesystem::create_directories(*folder);
        RedactPrefs chosen;
        // Each case has its own text, so neither could pass by reading what the other one saved.
        chosen.overlay = c.xdg ? "CONFIDENTIAL" : "WITHHELD";
        chosen.use_overlay = true;
        chosen.fill = {0.2, 0.4, 0.6};
        chosen.align = 2;
        {
            auto first = prefs_test::make_app();
            first->restore("{}");
            first->redact_prefs = chosen;
            first->redact_defaults = chosen;  // "OK" with "Make properties default"
            (void)stored_after(*first, folder->string());
        }
        auto next = prefs_test::make_app();
        next->restore(quorvant_toolkit::Store(folder->string()).get("quorvant").value_or(""));
        EXPECT_EQ(next->redact_prefs, chosen);
        EXPECT_EQ(next->redact_defaults, chosen);
        EXPECT_TRUE(next->redact_prefs.make_default);
    }
}

}  // namespace

}  // namespace prefs_test_file
