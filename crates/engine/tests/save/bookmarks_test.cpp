// Bookmark edits through the session on real files, saved as incremental updates: qpdf reads
// the change, every /Count agrees with the saved tree, the old bytes stay a prefix, and one undo
// gives back the outline as it was.

#include "quorvant_a11y/testing/fake.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_organize/outline.hpp"

#include "save_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "quorvant_core/json.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace bookmarks_test {

namespace {

using namespace quorvant_engine;
using namespace save_test;
using nlohmann::json;
using quorvant_cos::ObjRef;
namespace outline = quorvant_organize::outline;
namespace e = quorvant_engine::edit;
using Pw = std::optional<std::string>;
constexpr auto kAll = std::numeric_limits<std::uint64_t>::max();

json qpdf_json(const std::string& path, const std::optional<std::string>& password,
               std::vector<std::string> extra) {
    std::vector<std::string> argv{"qpdf", "--json"};
    if (password) argv.push_back("--password=" + *password);
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    return json::parse(r.out, nullptr, false);
}

json outlines(const std::string& path, const std::optional<std::string>& password) {
    return qpdf_json(path, password, {"--json-key=outlines"})["outlines"];
}

// A value in the form qpdf's JSON gives it: names with their slash, references as "N G R".
json as_qpdf_json(const quorvant_cos::Object& o) {
    using K = quorvant_cos::object::ObjectKind;
    switch (o.kind()) {
    case K::Boolean: return *o.as_bool();
    case K::Integer: return *o.as_int();
    case K::Real: return *o.as_f64();
    case K::Name: return "/" + std::string(*o.as_name());
    case K::Reference: return o.as_ref()->to_string();
    case K::Array: {
        json out = json::array();
        for (const auto& e : *o.as_array()) out.push_back(as_qpdf_json(e));
        return out;
    }
    case K::Dictionary: {
        json out = json::object();
        for (const auto& [key, value] : *o.as_dict()) out["/" + key] = as_qpdf_json(value);
        return out;
    }
    default: return nullptr;
    }
}

// The dictionary qpdf shows for one object. Its JSON of a single object still walks every
// object of the file (a second and a half for the long manual); the object as qpdf prints it
// is read in a fortieth of that, and only turned into the same JSON here.
json object_value(const std::string& path, const std::optional<std::string>& password,
                  std::uint32_t num) {
    std::vector<std::string> argv{"qpdf", "--show-object=" + std::to_string(num)};
    if (password) argv.push_back("--password=" + *password);
    argv.push_back(path);
    auto r = quorvant_testkit::run_tool(argv);
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.err;
    quorvant_cos::parser::Lexer lexer(r.out, 0);
    auto value = lexer.object();
    EXPECT_TRUE(value && value->as_dict()) << r.out;
    return value ? as_qpdf_json(*value) : json();
}

// Items shown below `node` when it is open, counted from the saved tree by the test itself.
std::int64_t visible_below(const quorvant_cos::document::Document& doc, ObjRef node) {
    std::int64_t n = 0;
    for (ObjRef kid : outline::children(doc, node)) {
        ++n;
        auto obj = doc.get(kid.num);
        if (obj->as_dict()->integer("Count").value_or(0) > 0) n += visible_below(doc, kid);
    }
    return n;
}

void expect_counts(const Bytes& saved, const std::optional<std::string>& password) {
    quorvant_cos::document::Credentials credentials;
    credentials.password = password;
    auto doc = quorvant_cos::document::Document::open_as(
        saved, credentials, quorvant_cos::document::Document::kMaxDecodeLimit);
    ASSERT_TRUE(doc);
    auto root = outline::outline_root(*doc);
    ASSERT_TRUE(root);
    std::vector<ObjRef> todo{*root};
    while (!todo.empty()) {
        const ObjRef node = todo.back();
        todo.pop_back();
        SCOPED_TRACE(node.to_string());
        auto kids = outline::children(*doc, node);
        auto count = doc->get(node.num)->as_dict()->integer("Count");
        if (kids.empty()) {
            EXPECT_FALSE(count);
            continue;
        }
        const std::int64_t below = visible_below(*doc, node);
        EXPECT_EQ(node == *root ? count : std::optional<std::int64_t>(std::abs(count.value_or(0))),
                  below);
        todo.insert(todo.end(), kids.begin(), kids.end());
    }
}

struct Step {
    const char* name;
    Edit edit;
    // Checks the saved file (its path) for what the edit must have changed.
    std::function<void(const std::string&, const Pw&)> check;
};

// Edits in turn on one file, each saved as an update onto the one before.
std::vector<Step> spec_steps() {
    using P = std::vector<std::uint64_t>;
    return {
        {"rename", Edit(e::RenameBookmark{P{10, 1}, " Renamed "}),
         [](const std::string& path, const Pw& pw) {
             EXPECT_EQ(outlines(path, pw)[10]["kids"][1]["title"], " Renamed ");
         }},
        {"colour", Edit(e::SetBookmarkColour{quorvant_organize::Rgb{1, 0.5, 0}, P{2}}),
         [](const std::string& path, const Pw& pw) {
             EXPECT_EQ(object_value(path, pw, 87)["/C"], json::parse("[1, 0.5, 0]"));
         }},
        {"style", Edit(e::SetBookmarkStyle{P{3}, true, true}),
         [](const std::string& path, const Pw& pw) {
             EXPECT_EQ(object_value(path, pw, 86)["/F"], 3);
         }},
        {"set the page", Edit(e::SetBookmarkDestination{P{1}, 3}),
         [](const std::string& path, const Pw& pw) {
             EXPECT_EQ(outlines(path, pw)[1]["destpageposfrom1"], 4);
             auto v = object_value(path, pw, 88);
             EXPECT_EQ(v["/Dest"][1], "/XYZ");
             EXPECT_FALSE(v.contains("/A"));
         }},
        {"add under a closed item", Edit(e::AddBookmark{P{5}, "Added", 2, 4, 72.0, 700.0}),
         [](const std::string& path, const Pw& pw) {
             auto o = outlines(path, pw);
             EXPECT_TRUE(o[5]["open"].get<bool>());
             ASSERT_EQ(o[5]["kids"].size(), 5u);
             EXPECT_EQ(o[5]["kids"][2]["title"], "Added");
             EXPECT_EQ(o[5]["kids"][2]["destpageposfrom1"], 5);
             EXPECT_EQ(o[5]["kids"][3]["object"], "89 0 R");
         }},
        {"delete", Edit(e::DeleteBookmark{P{5, 0}}),
         [](const std::string& path, const Pw& pw) {
             auto kids = outlines(path, pw)[5]["kids"];
             ASSERT_EQ(kids.size(), 4u);
             EXPECT_EQ(kids[0]["object"], "90 0 R");
             EXPECT_EQ(kids[1]["title"], "Added");
         }},
        {"move the first under the eleventh", Edit(e::MoveBookmark{P{0}, P{10}, 0}),
         [](const std::string& path, const Pw& pw) {
             auto o = outlines(path, pw);
             EXPECT_EQ(o[0]["object"], "88 0 R");
             EXPECT_EQ(o[9]["object"], "75 0 R");
             EXPECT_EQ(o[9]["kids"][0]["object"], "15 0 R");
             EXPECT_EQ(o[9]["kids"].size(), 13u);
         }},
        {"headings", Edit(e::BookmarksFromStructure{}),
         [](const std::string& path, const Pw& pw) {
             auto o = outlines(path, pw);
             EXPECT_EQ(o[0]["title"], "Untitled");
             ASSERT_EQ(o[0]["kids"].size(), 2u);
             EXPECT_EQ(o[0]["kids"][0]["title"], "One");
             EXPECT_EQ(o[0]["kids"][0]["kids"][0]["destpageposfrom1"], 2);
             EXPECT_EQ(o[0]["kids"][1]["destpageposfrom1"], 3);
             EXPECT_EQ(o[1]["object"], "88 0 R");
         }},
    };
}

// Applies each step, undoes and redoes it, saves it onto the last save and checks the file;
// qpdf --check then finds no problem in the final file that the original did not have.
void run_steps(const char* file, const Pw& password, const std::vector<Step>& steps) {
    SCOPED_TRACE(file);
    quorvant_testkit::TempDir dir;
    auto services = Services::defaults();
    auto headings = std::make_shared<::testing::NiceMock<quorvant_a11y::testing::FakeService>>();
    ON_CALL(*headings, headings)
        .WillByDefault(
            ::testing::Return(std::vector<quorvant_a11y::Heading>{{1, "One", 0, std::nullopt},
                                                                  {2, "Two", 1, std::nullopt},
                                                                  {1, "Three", 2, std::nullopt}}));
    services.a11y = headings;
    Session session(services);
    const auto original = read_bytes(corpus(file));
    auto id = session.open(file, {}, original, password).value();
    auto& doc = *session.find(id).value();
    Bytes last = original;
    std::string out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        SCOPED_TRACE(step.name);
        const auto before = outline::list(doc.editor->doc, kAll, 0, kAll).second;
        auto label = session.apply(id, step.edit);
        ASSERT_TRUE(label) << label.error().message();
        ASSERT_TRUE(session.undo(id));
        EXPECT_FALSE(doc.modified);
        EXPECT_EQ(outline::list(doc.editor->doc, kAll, 0, kAll).second, before);
        ASSERT_TRUE(session.redo(id));

        auto saved = session.save_bytes(id).value();
        ASSERT_GT(saved->size(), last->size());
        EXPECT_TRUE(std::equal(last->begin(), last->end(), saved->begin()));
        ASSERT_TRUE(session.check_save(id, saved));
        out = dir.file("step" + std::to_string(i) + ".pdf");
        quorvant_testkit::write_file(out, text_of(saved));
        step.check(out, password);
        expect_counts(saved, password);
        ASSERT_TRUE(session.mark_saved(id, saved, out));
        last = saved;
    }
    // A clean final file needs no look at the original.
    if (const int saved_rank = qpdf_check_rank(qpdf_check(out, password)); saved_rank > 0) {
        const auto in = dir.file("in.pdf");
        quorvant_testkit::write_file(in, text_of(original));
        EXPECT_LE(saved_rank, qpdf_check_rank(qpdf_check(in, password)));
    }
}

TEST(BookmarkEdits, SavedAsUpdatesReadByQpdfAndUndone) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    run_steps("perf/pdf-spec-1-100.pdf", std::nullopt, spec_steps());
    // An encrypted file without outline gets its root with the first bookmark.
    run_steps(
        "qpdf/20-pages.pdf", "user",
        {{"first bookmark", Edit(e::AddBookmark{{}, "First", 3, 7, std::nullopt, std::nullopt}),
          [](const std::string& path, const Pw& pw) {
              auto o = outlines(path, pw);
              ASSERT_EQ(o.size(), 1u);
              EXPECT_EQ(o[0]["title"], "First");
              EXPECT_EQ(o[0]["destpageposfrom1"], 8);
          }},
         {"rename it", Edit(e::RenameBookmark{{0}, "Première"}),
          [](const std::string& path, const Pw& pw) {
              EXPECT_EQ(outlines(path, pw)[0]["title"], "Première");
          }}});
}

} // namespace

}  // namespace bookmarks_test
