// The user's own stamps: suggestions, the stored list, the picked file's limits, making,
// selecting and deleting stamps, and the preferences round trip.

#include "quorvant_ui/app/stamps_host.hpp"
#include "quorvant_ui/tools/stamps_ui.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "quorvant_core/json.hpp"

#include "prefs/support.hpp"
#include "quorvant_ui/persist/settings_json.hpp"

namespace stamps_test {

namespace {

namespace su = quorvant_ui::tools::stamps_ui;
namespace st = quorvant_ui::persist::settings;
using prefs_test::make_app;
using Json = nlohmann::json;
using Kind = quorvant_ui::state::ActiveTool::Kind;

// Only category and name vary; the file name, page 0 and the three data bytes are fixed, so two
// stamps built here differ just where a test makes them differ.
su::CustomStamp stamp(std::string category, std::string name) {
    return su::CustomStamp{std::move(category), std::move(name), "f.png", 0, {1, 2, 3}};
}

TEST(CustomStamps, Suggestions) {
    // The name is cut at the last dot: "logo.final.png" keeps "logo.final", a name without a dot
    // stays whole, and ".png" leaves nothing, which can_create then refuses.
    struct Row {
        const char* file;
        const char* name;
    } rows[] = {{"logo.final.png", "logo.final"}, {"README", "README"}, {".png", ""}, {"a.", "a"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        EXPECT_EQ(su::suggested_name(r.file), r.name);
    }
    // Without any stamps the suggestion is a fixed text; otherwise it is the category of the last
    // stamp in the list, so Sales followed by Legal suggests Legal.
    EXPECT_EQ(su::suggested_category({}), "My stamps");
    const std::vector<su::CustomStamp> made{stamp("Sales", "a"), stamp("Legal", "b")};
    EXPECT_EQ(su::suggested_category(made), "Legal");

    // Category and name must each hold something other than white space. The draft's data is empty
    // in every row, the accepted one too, so can_create does not judge the bytes.
    struct Ok {
        const char* category;
        const char* name;
        bool ok;
    } oks[] = {{"My stamps", "Logo", true}, {"My stamps", "   ", false}, {"", "Logo", false},
               {" \t", "Logo", false}, {"x", "", false}};
    for (const auto& o : oks) {
        SCOPED_TRACE(std::string(o.category) + "|" + o.name);
        EXPECT_EQ(su::can_create({"f", o.category, o.name, {}}), o.ok);
    }
    // White space is trimmed from both ends of the category and the name, while the file name and
    // bytes pass through as they are. The page starts at 0.
    const su::CustomStamp s = su::stamp_from({"f.png", "  Sales  ", "\tLogo ", {9}});
    EXPECT_EQ(s.category, "Sales");
    EXPECT_EQ(s.name, "Logo");
    EXPECT_EQ(s.file, "f.png");
    EXPECT_EQ(s.page, 0u);
    EXPECT_EQ(s.data, (std::vector<std::uint8_t>{9}));
}

TEST(CustomStamps, GroupsSortByBytesAndKeepListOrder) {
    const std::vector<su::CustomStamp> list{stamp("Q", "A"), stamp("P", "B"), stamp("Q", "C"),
                                            stamp("Zeta", "z"), stamp("alpha", "a"), stamp("Beta", "b"),
                                            stamp("approved", "x"), stamp("Approved", "y"),
                                            stamp("", "none")};
    const auto g = su::groups(list);
    std::vector<std::string> names;
    for (const auto& group : g) names.push_back(group.category);
    // Plain byte order puts capitals before small letters ('Z' is 0x5A, 'a' is 0x61), so "Zeta"
    // precedes "alpha", and "Approved" and "approved" stay two groups. The empty category sorts
    // first.
    EXPECT_EQ(names, (std::vector<std::string>{"", "Approved", "Beta", "P", "Q", "Zeta", "alpha",
                                               "approved"}));
    // A group holds positions in `list`, not copies of stamps, so the positions fit only the list
    // they were computed from.
    EXPECT_EQ(g[4].stamps, (std::vector<std::size_t>{0, 2}));  // Q: A then C
    EXPECT_EQ(g[3].stamps, (std::vector<std::size_t>{1}));
}

TEST(CustomStamps, Base64IsStrict) {
    // No bytes means the text is refused, while the empty text is valid and gives zero bytes.
    // Padding must be complete and its unused bits zero: in "QR==" the R is 010001, whose last
    // four bits belong to no byte, so only "QQ==" stands for "A". White space and the URL
    // alphabet's '-' and '_' are refused too.
    struct Row {
        const char* text;
        std::optional<std::string> bytes;
    } rows[] = {
        {"", std::string()},          {"QQ==", std::string("A")},   {"QUI=", std::string("AB")},
        {"QUJD", std::string("ABC")}, {"QR==", std::nullopt},       {"QUJ=", std::nullopt},
        {"QQ", std::nullopt},         {"QQ=", std::nullopt},        {"Q===", std::nullopt},
        {"QQ==QQ==", std::nullopt},   {"QU JD", std::nullopt},      {"QUJD\n", std::nullopt},
        {"QU-D", std::nullopt},       {"QU_D", std::nullopt},       {"=QQQ", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        const auto got = st::base64_decode(r.text);
        // Stopping here on a mismatch keeps *r.bytes below from being read when the row expects a
        // refusal.
        ASSERT_EQ(got.has_value(), r.bytes.has_value());
        if (got) {
            EXPECT_EQ(std::string(got->begin(), got->end()), *r.bytes);
        }
    }
}

TEST(CustomStamps, DecodeLeavesOutBrokenEntries) {
    const std::string ok = R"({"category":"c","name":"n","file":"f.png","page":3,"data":"QUJD"})";
    // An entry may be an object or an array in the order category, name, file, page, data. An
    // object may leave the page out, but an array needs all five elements. 18446744073709551616 is
    // 2^64, one more than a 64-bit page can hold.
    struct Row {
        const char* what;
        std::string element;
        // The page is compared only for entries that are kept; the 0 in the refused rows is never
        // looked at.
        bool kept;
        std::uint64_t page;
    } rows[] = {
        {"an object", ok, true, 3},
        {"other members ignored", R"({"category":"c","name":"n","file":"f","data":"QQ==","x":1,"page":0})", true, 0},
        {"no page reads as 0", R"({"category":"c","name":"n","file":"f","data":"QQ=="})", true, 0},
        {"five-element array", R"(["c","n","f",2,"QQ=="])", true, 2},
        {"negative page", R"({"category":"c","name":"n","file":"f","data":"QQ==","page":-1})", false, 0},
        {"fractional page", R"({"category":"c","name":"n","file":"f","data":"QQ==","page":1.5})", false, 0},
        {"page as text", R"({"category":"c","name":"n","file":"f","data":"QQ==","page":"1"})", false, 0},
        {"page beyond 64 bits", R"({"category":"c","name":"n","file":"f","data":"QQ==","page":18446744073709551616})", false, 0},
        {"no category", R"({"name":"n","file":"f","data":"QQ=="})", false, 0},
        {"name not text", R"({"category":"c","name":1,"file":"f","data":"QQ=="})", false, 0},
        {"no file", R"({"category":"c","name":"n","data":"QQ=="})", false, 0},
        {"data not Base64", R"({"category":"c","name":"n","file":"f","data":"not base64!"})", false, 0},
        {"data non-canonical", R"({"category":"c","name":"n","file":"f","data":"QR=="})", false, 0},
        {"data as bytes array", R"({"category":"c","name":"n","file":"f","data":[65]})", false, 0},
        {"four-element array", R"(["c","n","f","QQ=="])", false, 0},
        {"array with negative page", R"(["c","n","f",-2,"QQ=="])", false, 0},
        {"array in wrong order", R"(["c","n","f","QQ==",0])", false, 0},
        {"a number", "7", false, 0},
        {"null", "null", false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // The broken entry between two good ones: only it is left out.
        const auto list = su::decode(Json::parse("[" + ok + "," + r.element + "," + ok + "]"));
        // Three entries go in, so a refused one leaves two. A kept one sits at index 1, because
        // decoding keeps the order.
        ASSERT_EQ(list.size(), r.kept ? 3u : 2u);
        if (r.kept) {
            EXPECT_EQ(list[1].page, r.page);
        }
    }
    // A stored value that is not an array gives an empty list instead of an exception.
    for (const char* not_array : {R"({"a":1})", R"("text")", "null", "3"}) {
        SCOPED_TRACE(not_array);
        EXPECT_TRUE(su::decode(Json::parse(not_array)).empty());
    }
}

TEST(CustomStamps, DecodeAppliesTheLimit) {
    // Builds an entry that is valid except perhaps for its size; n counts the decoded bytes, which
    // are fewer than the Base64 characters that carry them.
    const auto element = [](std::size_t n) {
        return Json{{"category", "c"}, {"name", "n"}, {"file", "f"},
                    {"data", st::base64_encode(std::vector<std::uint8_t>(n, 7))}};
    };
    // The limit is inclusive: exactly kMaxBytes is kept, and one byte more drops that entry alone.
    const auto list = su::decode(Json::array({element(su::kMaxBytes), element(su::kMaxBytes + 1)}));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].data.size(), su::kMaxBytes);
}

// Gives each test a folder of its own. The process id and the test's name are both in the path, so
// tests running at the same time in separate processes do not touch each other's files.
class StampFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("qv_stamps_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A sparse file of `size` bytes: nothing is written, so its size costs no disk.
    std::string sparse(const std::string& name, off_t size) {
        const std::string path = (dir_ / name).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // EXPECT and not ASSERT: the fatal macros return without a value, which does not compile
        // in a function that returns a string.
        EXPECT_GE(fd, 0);
        // Growing an empty file this way leaves a hole that reads back as zeros.
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(StampFiles, LimitAndKinds) {
    // 4194304 is 4 * 1024 * 1024, the largest size still accepted; the next file is one byte
    // longer.
    const auto exact = su::read_source(sparse("exact.png", 4194304));
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->size(), 4194304u);

    const auto over = su::read_source(sparse("logo.png", 4194305));
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error(), "logo.png is too large for a stamp (at most 4 MB)");
    // Refused by its size alone: a file of many gigabytes is never read into memory.
    const auto huge = su::read_source(sparse("huge.pdf", off_t{64} << 30));
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error(), "huge.pdf is too large for a stamp (at most 4 MB)");

    // /dev/zero never reaches an end of file, so the kind of file has to be checked as well as the
    // size. These messages give the full path, while the size message gives only the file's name.
    const auto device = su::read_source("/dev/zero");
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(device.error(), "Couldn't read /dev/zero: not a regular file");
    const auto folder = su::read_source(dir_.string());
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error(), "Couldn't read " + dir_.string() + ": not a regular file");
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang this test instead of failing it.
    const std::string fifo = (dir_ / "pipe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto pipe = su::read_source(fifo);  // returns at once: no writer is waited for
    ASSERT_FALSE(pipe.has_value());
    EXPECT_EQ(pipe.error(), "Couldn't read " + fifo + ": not a regular file");
    const auto missing = su::read_source((dir_ / "gone.png").string());
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "Couldn't read " + (dir_ / "gone.png").string() + ": No such file or directory");

    EXPECT_EQ(su::file_name_of("/a/b/logo.png"), "logo.png");
    // A path that ends in a slash has no file name; the last folder is not taken instead.
    EXPECT_EQ(su::file_name_of("/a/b/"), "");
    // The byte 0xFF cannot occur in UTF-8, so it is replaced by U+FFFD, whose UTF-8 form is EF BF
    // BD.
    EXPECT_EQ(su::file_name_of("/a/\xff.png"), "\xEF\xBF\xBD.png");
}

TEST_F(StampFiles, PickedFileOpensTheDialogOrSaysWhy) {
    auto app = make_app();
    // Two different categories, so that the suggestion checked further down can be told apart from
    // the first stamp's.
    app->custom_stamps = {stamp("Sales", "a"), stamp("Legal", "b")};
    // A refused file only shows the toast; neither a dialog nor a draft may be left behind.
    su::read_picked(*app, sparse("logo.png", 4194305));
    EXPECT_EQ(app->toast, "logo.png is too large for a stamp (at most 4 MB)");
    EXPECT_FALSE(app->dialog);
    EXPECT_FALSE(app->stamp_draft);

    su::read_picked(*app, sparse("logo.final.png", 4194304));
    ASSERT_TRUE(app->dialog);
    EXPECT_EQ(app->dialog->kind, quorvant_ui::state::DialogKind::CreateStamp);
    ASSERT_TRUE(app->stamp_draft);
    EXPECT_EQ(app->stamp_draft->file, "logo.final.png");
    EXPECT_EQ(app->stamp_draft->name, "logo.final");
    EXPECT_EQ(app->stamp_draft->category, "Legal");
    EXPECT_EQ(app->stamp_draft->data.size(), 4194304u);
}

TEST(CustomStamps, MakingSelectsAndDeletingEndsTheTool) {
    auto app = make_app();
    app->custom_stamps = {stamp("Sales", "a")};
    su::start_custom_stamp(*app, "sig.png", {1, 2});
    // Stands for what the user types into the dialog over the suggested texts.
    app->stamp_draft->category = "  Sales  ";
    app->stamp_draft->name = " Sig ";
    su::create_from_draft(*app);
    EXPECT_FALSE(app->stamp_draft);
    ASSERT_EQ(app->custom_stamps.size(), 2u);
    EXPECT_EQ(app->custom_stamps[1], (su::CustomStamp{"Sales", "Sig", "sig.png", 0, {1, 2}}));
    // The tool refers to a stamp by its position in custom_stamps. The new stamp is appended at 1
    // and selected at once.
    EXPECT_EQ(app->tool, (quorvant_ui::state::ActiveTool{Kind::CustomStamp, 1}));
    EXPECT_EQ(su::groups(app->custom_stamps).size(), 1u);  // joins the Sales group

    // A draft left blank makes nothing (OK is disabled for it).
    su::start_custom_stamp(*app, ".png", {1});
    EXPECT_EQ(app->stamp_draft->name, "");
    // The check is made here as well as in the dialog, so calling this directly with a blank name
    // adds nothing.
    su::create_from_draft(*app);
    EXPECT_EQ(app->custom_stamps.size(), 2u);

    app->custom_stamps.push_back(stamp("X", "third"));
    su::select_stamp(*app, 2);
    su::select_stamp(*app, 2);  // clicking the selected stamp keeps it
    EXPECT_EQ(app->tool, (quorvant_ui::state::ActiveTool{Kind::CustomStamp, 2}));
    // Deleting a stamp before the selected one moves "third" from position 2 to 1, and the tool's
    // 2 would then point past the end. The tool is therefore ended, although its stamp still
    // exists.
    su::delete_stamp(*app, 0);
    EXPECT_EQ(app->custom_stamps.size(), 2u);
    EXPECT_EQ(app->custom_stamps[1].name, "third");
    EXPECT_EQ(app->tool, quorvant_ui::state::ActiveTool{});
    su::delete_stamp(*app, 0);
    su::delete_stamp(*app, 0);
    EXPECT_TRUE(app->custom_stamps.empty());
    EXPECT_EQ(app->tool, quorvant_ui::state::ActiveTool{});
}

TEST(CustomStamps, PreferencesRoundTrip) {
    auto app = make_app();
    std::vector<std::uint8_t> big(su::kMaxBytes);
    // 31 is odd, so any 256 bytes in a row within a 512-byte block hold every value once, and the
    // shift makes neighbouring blocks differ: byte 0 is 0 and byte 512 is 1. Lost or swapped
    // blocks would therefore show.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));
    app->custom_stamps = {{"Mine", "Logo", "logo.pdf", 0, big},
                          {"Approved", "Sig", "s\xC3\xA9.png", 2, {0, 255, 10, 13}}};
    const std::string text = app->persist();
    const Json j = Json::parse(text);
    ASSERT_TRUE(j["custom_stamps"].is_array());
    // Base64 writes 4 characters for every 3 bytes begun: 4194304 bytes make 1398102 groups, and 4
    // * 1398102 is 5592408.
    EXPECT_EQ(j["custom_stamps"][0]["data"].get<std::string>().size(), 5592408u);
    // A second app, so that the stamps can only have come from the saved text.
    auto again = make_app();
    again->restore(text);
    EXPECT_EQ(again->custom_stamps, app->custom_stamps);
}

}  // namespace

}  // namespace stamps_test
