// The recovery folder's files: the metadata text, listing, reading, writing, removing and
// repairing snapshots, and where the folder lies.

#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/persist/recovery.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace recovery_store_test {

namespace {

namespace rc = quorvant_ui::persist::recovery;
namespace fs = std::filesystem;
using quorvant_testkit::TempDir;

// Replaces any earlier content. The folder must already exist, and the stream closes on return, so
// the bytes are in place before the next step.
void put(const fs::path& p, std::string_view text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Gives an empty string for a file that can't be opened, so a missing file shows up as a failed
// text comparison.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Takes whole seconds. Call it after put, since writing a file sets its time again. The ASSERT
// inside leaves only this helper, not the test that called it.
void set_mtime(const fs::path& p, long secs) {
    struct utimbuf t {};
    t.actime = secs;
    t.modtime = secs;
    ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

// Sets or clears an environment variable for the test's lifetime.
struct EnvVar {
    std::string name;
    // Empty when the variable was not set at all, which differs from being set to an empty string.
    std::optional<std::string> old;
    EnvVar(std::string n, const char* value) : name(std::move(n)) {
        // The value is copied before the variable changes, because the pointer from getenv may not
        // survive a setenv.
        if (const char* v = std::getenv(name.c_str())) old = v;
        if (value) ::setenv(name.c_str(), value, 1);
        else ::unsetenv(name.c_str());
    }
    // Puts back the earlier value, or unsets the variable if there was none, so one block's
    // settings don't reach the next.
    ~EnvVar() {
        if (old) ::setenv(name.c_str(), old->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

// The instance is left unset, which is why the expected text below shows null for it.
rc::RecoveryMeta sample() {
    rc::RecoveryMeta m;
    m.key = "1700000000-42-3";
    m.name = "report.pdf";
    m.path = "/home/u/report.pdf";
    m.saved_at = 1700000060;
    m.encrypted = true;
    return m;
}

TEST(RecoveryMetaText, WritesTheSixKeysInOrderWithoutFinalNewline) {
    // Compares the exact text: key order, two-space indent and null for the unset member all
    // count.
    EXPECT_EQ(rc::meta_json(sample()),
              "{\n"
              "  \"key\": \"1700000000-42-3\",\n"
              "  \"name\": \"report.pdf\",\n"
              "  \"path\": \"/home/u/report.pdf\",\n"
              "  \"saved_at\": 1700000060,\n"
              "  \"encrypted\": true,\n"
              "  \"instance\": null\n"
              "}");
    // The text must also read back to an equal value, so nothing is lost on the way through the
    // file.
    auto back = rc::parse_meta(rc::meta_json(sample()));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, sample());
}

TEST(RecoveryMetaText, ReadingTable) {
    struct Row {
        const char* text;
        bool ok;
        const char* error_part;  // for refusals
    };
    // An absent path and a null one both read as no path, and unknown keys are ignored. A required
    // key that is missing, a value of the wrong kind and a repeated key each refuse the whole text
    // instead of falling back to a default.
    const Row rows[] = {
        {R"({"key":"k","name":"n","saved_at":5,"encrypted":false})", true, ""},
        {R"({"key":"k","name":"n","saved_at":5,"encrypted":false,"path":null,"instance":null})",
         true, ""},
        {R"({"key":"k","name":"n","saved_at":5,"encrypted":false,"colour":"red","x":[1]})", true,
         ""},
        {R"({"name":"n","saved_at":5,"encrypted":false})", false, "\"key\""},
        {R"({"key":"k","saved_at":5,"encrypted":false})", false, "\"name\""},
        {R"({"key":"k","name":"n","encrypted":false})", false, "\"saved_at\""},
        {R"({"key":"k","name":"n","saved_at":-1,"encrypted":false})", false, "\"saved_at\""},
        {R"({"key":"k","name":"n","saved_at":5})", false, "\"encrypted\""},
        {R"({"key":"k","name":"n","saved_at":5,"encrypted":false,"path":3})", false, "\"path\""},
        {R"({"key":"k","key":"k","name":"n","saved_at":5,"encrypted":false})", false, "repeated"},
        {R"({"key":"k","name":"n","saved_at":5,"encrypted":false,"name":"m"})", false, "repeated"},
        // A repeated key inside an ignored value is no repeat of the meta's own keys.
        {R"({"key":"k","name":"n","saved_at":5,"encrypted":false,"x":{"key":1}})", true, ""},
        {R"([1,2])", false, "object"},
        {R"({"key":)", false, "JSON"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        auto m = rc::parse_meta(row.text);
        // Must stop on a mismatch: the branches below use the value or the error according to
        // row.ok.
        ASSERT_EQ(m.has_value(), row.ok) << (m ? "" : m.error());
        if (row.ok) {
            EXPECT_EQ(m->key, "k");
            EXPECT_EQ(m->saved_at, 5u);
            EXPECT_FALSE(m->path);
        } else {
            // Looks only for the telling part, such as the key's name in quotes, so the rest of
            // the message may be reworded.
            EXPECT_NE(m.error().find(row.error_part), std::string::npos) << m.error();
        }
    }
}

TEST(RecoveryStoreFiles, ListsWhatMayBeOfferedNewestFirst) {
    TempDir dir;
    const fs::path d = dir.path();
    // The probe gives the same answer for any path, so the listing can't depend on the state of a
    // real file.
    rc::RecoveryStore store(d, [](const fs::path&) { return rc::Probe::Missing; });
    // Writes a snapshot with its matching metadata. The name ends in " name" so that it can't be
    // mistaken for the fallback, which is the file's name.
    auto with_meta = [&](const std::string& key, std::uint64_t at) {
        rc::RecoveryMeta m;
        m.key = key;
        m.name = key + " name";
        m.saved_at = at;
        put(d / (key + ".pdf"), "%PDF-1.7\n%%EOF\n");
        put(d / (key + ".json"), rc::meta_json(m));
    };
    with_meta("10-1-1", 100);
    with_meta("10-1-2", 300);
    with_meta("10-1-3", 300);  // the same time as the one above: the folder's order decides
    // No meta, a meta that is no JSON, a meta of another key: offered under the file's name.
    put(d / "20-1-1.pdf", "x");
    // Without usable metadata the file's own time decides its place: 200 puts this one between the
    // entries saved at 300 and at 100.
    set_mtime(d / "20-1-1.pdf", 200);
    put(d / "20-1-2.pdf", "x");
    set_mtime(d / "20-1-2.pdf", 50);
    put(d / "20-1-2.json", "{not json");
    put(d / "20-1-3.pdf", "x");
    set_mtime(d / "20-1-3.pdf", 60);
    {
        // Well-formed metadata, but for another key, so the snapshot beside it must not take its
        // name.
        rc::RecoveryMeta other;
        other.key = "99-9-9";
        other.name = "other";
        put(d / "20-1-3.json", rc::meta_json(other));
    }
    // Never listed: upper-case extension, a folder, a meta without its snapshot, a lock file.
    put(d / "30-1-1.PDF", "x");
    fs::create_directory(d / "30-1-2.pdf");
    put(d / "30-1-3.json", rc::meta_json(sample()));
    put(d / "instance-1-0.lock", "");

    const auto list = store.list();
    std::vector<std::string> keys;
    for (const auto& m : list) keys.push_back(m.key);
    // Stops before the indexing below if the count is wrong. The six times in order are 300, 300,
    // 200, 100, 60 and 50.
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].saved_at, 300u);
    EXPECT_EQ(list[1].saved_at, 300u);
    // Starts at the third entry, because the two saved at 300 may come in either order.
    EXPECT_EQ((std::vector<std::string>(keys.begin() + 2, keys.end())),
              (std::vector<std::string>{"20-1-1", "10-1-1", "20-1-3", "20-1-2"}));
    for (const auto& m : list) {
        SCOPED_TRACE(m.key);
        // Entries offered without usable metadata have the file's name and no path, encryption
        // mark or instance.
        if (m.key.starts_with("20-")) {
            EXPECT_EQ(m.name, m.key + ".pdf");
            EXPECT_FALSE(m.path);
            EXPECT_FALSE(m.encrypted);
            EXPECT_FALSE(m.instance);
        } else {
            EXPECT_EQ(m.name, m.key + " name");
        }
    }
    // The folder's files are left as they were.
    EXPECT_TRUE(fs::exists(d / "30-1-3.json"));
    EXPECT_TRUE(fs::exists(d / "20-1-3.json"));

    // A folder that doesn't exist gives an empty list, not a failure.
    EXPECT_TRUE(rc::RecoveryStore(d / "missing").list().empty());
}

TEST(RecoveryStoreFiles, WriteOverwritesOnePairReadGivesTheBytesRemoveDeletesBoth) {
    TempDir dir;
    // Neither level exists yet, so the first write has to create both.
    const fs::path d = fs::path(dir.path()) / "deep" / "Recovery";
    rc::RecoveryStore store(d);
    auto m = sample();
    const std::vector<std::uint8_t> first{'%', 'P', 'D', 'F', '1'};
    ASSERT_TRUE(store.write(m, first));
    struct stat st {};
    ASSERT_EQ(::stat(d.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    m.saved_at += 60;
    // One byte longer than the first, under the same key, so leftover old content would show in
    // the read below.
    const std::vector<std::uint8_t> second{'%', 'P', 'D', 'F', '2', '2'};
    ASSERT_TRUE(store.write(m, second));
    std::size_t files = 0;
    // Counts every entry in the folder, so a temporary file left behind by either write would also
    // fail.
    for (const auto& e : fs::directory_iterator(d)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2u);
    auto read = store.read(m.key);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, second);
    auto meta = rc::parse_meta(slurp(d / (m.key + ".json")));
    ASSERT_TRUE(meta);
    // Shows that the second write renewed the metadata as well as the snapshot: 1700000060 + 60 =
    // 1700000120.
    EXPECT_EQ(meta->saved_at, m.saved_at);
    EXPECT_EQ(meta->key, m.key);

    EXPECT_TRUE(store.remove(m.key));
    EXPECT_FALSE(fs::exists(d / (m.key + ".pdf")));
    EXPECT_FALSE(fs::exists(d / (m.key + ".json")));
    // The second removal finds nothing and reports false, and reading the key then fails too.
    EXPECT_FALSE(store.remove(m.key));
    EXPECT_FALSE(store.read(m.key));
}

// A copy stopped between the two files of a snapshot must not leave the snapshot without its
// metadata: it would be offered under its key instead of the document's name, with no path.
// A folder in a file's place makes that one step fail as a stop there would.
TEST(RecoveryStoreFiles, NoSnapshotIsLeftWithoutItsMetadata) {
    TempDir dir;
    const fs::path d = dir.path();
    rc::RecoveryStore store(d);
    const auto m = sample();
    const std::vector<std::uint8_t> bytes{'%', 'P', 'D', 'F'};

    // The inner folder keeps the outer one from being empty, so a plain remove can't clear the
    // metadata's place for the new file.
    fs::create_directories(d / (m.key + ".json") / "in the way");
    EXPECT_FALSE(store.write(m, bytes));
    // The failed write must not leave the snapshot alone in the folder, where the listing would
    // offer it without its metadata.
    EXPECT_FALSE(fs::exists(d / (m.key + ".pdf")));
    EXPECT_TRUE(store.list().empty());
    // Clears the obstacle so that the next write can succeed and set up the removal half of the
    // test.
    fs::remove_all(d / (m.key + ".json"));

    ASSERT_TRUE(store.write(m, bytes));
    // A snapshot that can't be removed keeps its metadata.
    const fs::path pdf = d / (m.key + ".pdf");
    // The real snapshot makes way for a folder with something in it, which a plain remove refuses
    // to delete.
    fs::remove(pdf);
    fs::create_directories(pdf / "in the way");
    EXPECT_FALSE(store.remove(m.key));
    EXPECT_TRUE(fs::exists(d / (m.key + ".json")));
}

TEST(RecoveryStoreFiles, AWriteIntoAFolderThatCannotBeMadeFails) {
    TempDir dir;
    // A regular file stands where a parent folder is needed, so creating the folder fails whatever
    // rights the user running the test has.
    put(fs::path(dir.path()) / "file", "x");
    rc::RecoveryStore store(fs::path(dir.path()) / "file" / "Recovery");
    EXPECT_FALSE(store.write(sample(), std::vector<std::uint8_t>{1, 2}));
}

TEST(RecoveryStoreFiles, RepairMetaRewritesOnlyAMetaThatDoesNotDescribeTheSnapshot) {
    TempDir dir;
    rc::RecoveryStore store(dir.path());
    const auto m = sample();
    const fs::path json = fs::path(dir.path()) / (m.key + ".json");

    put(json, "{broken");
    store.repair_meta(m);
    EXPECT_EQ(slurp(json), rc::meta_json(m));

    rc::RecoveryMeta other = m;
    // Readable metadata with the wrong key counts as not describing the snapshot, just like broken
    // text.
    other.key = "5-5-5";
    put(json, rc::meta_json(other));
    store.repair_meta(m);
    EXPECT_EQ(slurp(json), rc::meta_json(m));

    // A readable meta of this key stays as written, even with other values.
    rc::RecoveryMeta older = m;
    // Only the name differs from m, so a rewrite would be visible in the comparison below.
    older.name = "older name";
    put(json, rc::meta_json(older));
    store.repair_meta(m);
    EXPECT_EQ(slurp(json), rc::meta_json(older));
}

TEST(RecoveryStoreFolder, DefaultFolderTable) {
    const fs::path portable = "/media/stick/QuorvantData";
    // A portable folder decides by itself; the environment is consulted only in the cases without
    // one.
    EXPECT_EQ(rc::RecoveryStore::default_dir_for(portable), portable / "Recovery");
    {
        // Both variables are set here, so the result shows that XDG_DATA_HOME comes before HOME.
        EnvVar xdg("XDG_DATA_HOME", "/tmp/xdg");
        EnvVar home("HOME", "/home/u");
        EXPECT_EQ(rc::RecoveryStore::default_dir_for(std::nullopt),
                  fs::path("/tmp/xdg/Quorvant/Recovery"));
    }
    {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", "/home/u");
        EXPECT_EQ(rc::RecoveryStore::default_dir_for(std::nullopt),
                  fs::path("/home/u/.local/share/Quorvant/Recovery"));
    }
    // The cast gives both list items one type. Null unsets HOME and "" sets it empty; either way
    // there is no default folder, rather than a path starting at the root.
    for (const char* home_value : {static_cast<const char*>(nullptr), ""}) {
        EnvVar xdg("XDG_DATA_HOME", nullptr);
        EnvVar home("HOME", home_value);
        EXPECT_FALSE(rc::RecoveryStore::default_dir_for(std::nullopt));
    }
}

}  // namespace

}  // namespace recovery_store_test
