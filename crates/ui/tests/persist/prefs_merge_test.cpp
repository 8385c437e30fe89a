// Two copies of the program saving their preferences into one store: what one changed
// survives the other's save, whichever saves last.

#include "quorvant_ui/persist/prefs_merge.hpp"

#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

namespace prefs_merge_test {

namespace {

using quorvant_ui::persist::merge_prefs;
using quorvant_ui::persist::prefs_as_read;
using Json = nlohmann::json;

// Takes the text last read, this copy's text and the other copy's text, in that order. Parsing the
// result makes the comparison ignore spacing and member order, and a result that isn't JSON throws
// and fails the test.
Json merged(const Json& base, const Json& mine, const Json& theirs) {
    return Json::parse(merge_prefs(base.dump(), mine.dump(), theirs.dump()));
}

// Only the path varies, so entries with the same path are equal in every list and the cases differ
// just by which paths are there and in what order.
Json recent(std::initializer_list<const char*> paths) {
    Json out = Json::array();
    for (const char* p : paths) out.push_back(Json{{"name", "n"}, {"pages", 1}, {"path", p}, {"size", 1}});
    return out;
}

}  // namespace

TEST(PrefsMerge, EachCopysChangesSurviveTheOthersSave) {
    // What both copies read before either changed anything. Empty lists are spelled Json::array()
    // because a bare pair of braces would not make an array.
    const Json base{{"theme", "light"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
                    {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}};
    // One merge: both copies' states and the whole object expected from it.
    struct Case {
        const char* what;
        Json mine, theirs, want;
    };
    const Json stamp{{"category", "c"}, {"data", "AAAA"}, {"file", "s.pdf"}, {"name", "Paid"}, {"page", 0}};
    // The base is what tells an addition from a removal. In the folder case /p2 is in the base and
    // in mine but not in theirs, so the other copy removed it and it goes; /p5 is in neither the
    // base nor theirs, so this copy added it and it stays. Without the base both would look the
    // same: a folder that only mine has.
    const Case cases[] = {
        {"a preference each: both kept",
         {{"theme", "light"}, {"units", "cm"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "dark"}, {"units", "in"}, {"recent", recent({"/b.pdf", "/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", {stamp}}},
         {{"theme", "dark"}, {"units", "cm"}, {"recent", recent({"/b.pdf", "/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", {stamp}}}},
        {"both opened a file: both on top, this copy's first",
         {{"theme", "light"}, {"units", "in"}, {"recent", recent({"/c.pdf", "/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "light"}, {"units", "in"}, {"recent", recent({"/b.pdf", "/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "light"}, {"units", "in"}, {"recent", recent({"/c.pdf", "/b.pdf", "/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}}},
        {"one unpinned a folder, the other pinned one: both hold",
         {{"theme", "light"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4", "/p5"}}, {"custom_stamps", Json::array()}},
         {{"theme", "light"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "light"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p3", "/p4", "/p5"}}, {"custom_stamps", Json::array()}}},
        {"the same preference changed by both: this copy's",
         {{"theme", "dark"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "system"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "dark"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}}},
        {"a member only the other copy knows is kept",
         {{"theme", "dark"}, {"units", "in"}, {"recent", recent({"/a.pdf"})},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "light"}, {"units", "in"}, {"recent", recent({"/a.pdf"})}, {"newer", 3},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}},
         {{"theme", "dark"}, {"units", "in"}, {"recent", recent({"/a.pdf"})}, {"newer", 3},
          {"pinned_folders", {"/p1", "/p2", "/p3", "/p4"}}, {"custom_stamps", Json::array()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares whole objects, so a member lost or invented by the merge fails as well as a
        // wrong value.
        EXPECT_EQ(merged(base, c.mine, c.theirs), c.want);
    }
}

TEST(PrefsMerge, ListsKeepTheirLimitsAndTextThatIsNotJsonIsLeftAlone) {
    const Json base{{"recent", recent({"/0"})}};
    // Seven paths new here, six new there and /0 in both make fourteen different paths; the merged
    // list holds twelve.
    Json mine_list = recent({"/m1", "/m2", "/m3", "/m4", "/m5", "/m6", "/m7", "/0"});
    Json theirs_list = recent({"/t1", "/t2", "/t3", "/t4", "/t5", "/t6", "/0"});
    const Json out = merged(base, Json{{"recent", mine_list}}, Json{{"recent", theirs_list}});
    ASSERT_EQ(out["recent"].size(), 12u);
    EXPECT_EQ(out["recent"][0]["path"], "/m1");
    // This copy's seven new paths take places 0 to 6, so the other copy's first one comes at 7.
    EXPECT_EQ(out["recent"][7]["path"], "/t1");

    // Compared as text, not as parsed JSON: when the other side can't be read, this copy's text
    // comes back unchanged.
    EXPECT_EQ(merge_prefs("{}", R"({"theme":"dark"})", "not json"), R"({"theme":"dark"})");
    // The base here is valid JSON but not an object, and that too returns this copy's text as it
    // is.
    EXPECT_EQ(merge_prefs("[1]", R"({"theme":"dark"})", "{}"), R"({"theme":"dark"})");
}

// What a copy read, in its own form: its defaults with the stored members over them. Merged
// against that, a preference the store lacked and this copy never touched is the other copy's,
// and what this copy set itself (here a layout read in an older form) is its own.
TEST(PrefsMerge, WhatACopyReadIsItsDefaultsWithTheStoredMembersOverThem) {
    const Json defaults{{"theme", "System"}, {"flatten_fill_sign", false}, {"side_panels", {{"version", 1}}}};
    // Shares no member with the defaults, so the result must hold all five members: three defaults
    // and two stored ones.
    const std::string older = R"({"units":"millimetres","docking":{"root":1}})";
    const Json read = Json::parse(prefs_as_read(defaults.dump(), older));
    // The extra parentheses keep the macro from splitting the braced value at its commas.
    EXPECT_EQ(read, (Json{{"theme", "System"}, {"flatten_fill_sign", false}, {"side_panels", {{"version", 1}}},
                          {"units", "millimetres"}, {"docking", {{"root", 1}}}}));

    // This copy ticked a box and migrated the layout; the other one saved the dark theme.
    Json mine = read;
    // Erasing a member that was read counts as a change by this copy, just like setting one.
    mine.erase("docking");
    mine["side_panels"] = Json{{"version", 1}, {"tools_width", 250}};
    mine["flatten_fill_sign"] = true;
    // Starts from the same read state, so it still carries docking and differs only in the theme.
    Json theirs = read;
    theirs["theme"] = "Dark";
    const Json out = merged(read, mine, theirs);
    // This copy's theme equals the one it read, so it made no change there and the other copy's
    // value wins.
    EXPECT_EQ(out["theme"], "Dark");
    EXPECT_EQ(out["flatten_fill_sign"], true);
    EXPECT_EQ(out["side_panels"], mine["side_panels"]);
    // The other copy still has docking, but unchanged from the base, so this copy's removal
    // stands.
    EXPECT_FALSE(out.contains("docking")) << "the older form goes with the migration";
    EXPECT_EQ(out["units"], "millimetres");

    // Nothing readable stored: the defaults alone; the same for text nested beyond reading.
    EXPECT_EQ(Json::parse(prefs_as_read(defaults.dump(), "")), defaults);
    // Valid JSON that isn't an object gives no members to lay over the defaults.
    EXPECT_EQ(Json::parse(prefs_as_read(defaults.dump(), "[1,2]")), defaults);
    // The 5,000 arrays are properly closed inside an object, so depth is the only reason left to
    // refuse this text.
    const std::string deep = "{\"a\":" + std::string(5000, '[') + std::string(5000, ']') + "}";
    EXPECT_EQ(Json::parse(prefs_as_read(defaults.dump(), deep)), defaults);
    // The merge treats such text from the other copy like text that isn't JSON.
    EXPECT_EQ(merge_prefs("{}", R"({"theme":"dark"})", deep), R"({"theme":"dark"})");
}

}  // namespace prefs_merge_test
