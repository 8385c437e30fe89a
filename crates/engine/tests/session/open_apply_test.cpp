// Opening real files on a worker, adopting them, and the road of one edit through apply, undo
// and redo, with peer tools as oracles.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_organize/testing/fake.hpp"
#include "quorvant_render/inspect_core.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace open_apply_test {

namespace {

using namespace quorvant_engine;
using quorvant_engine::edit::RotatePages;
using quorvant_engine::doc_state::DocId;
using quorvant_testkit::corpus_dir;
using quorvant_testkit::run_tool;

// The vector is held through a shared pointer to const, so comparing two such pointers later asks
// whether they are the same buffer, not whether the contents are equal. The tests lean on this to
// prove that nothing was rewritten.
doc_state::Bytes read_bytes(const std::string& path) {
    auto text = quorvant_testkit::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The manifest's password column: the first quoted word.
std::optional<std::string> manifest_password(const std::string& text) {
    // Text that doesn't start with a quote, or never closes it, means no password. For example,
    // 'user owner' in quotes yields user, while an unclosed 'user yields nothing.
    if (text.size() < 2 || text.front() != '\'') return std::nullopt;
    auto end = text.find('\'', 1);
    if (end == std::string::npos) return std::nullopt;
    auto inner = text.substr(1, end - 1);
    auto space = inner.find(' ');
    if (space != std::string::npos) inner = inner.substr(0, space);
    return inner;
}

// The zeros stay in place for a page pdfinfo prints no line for, so such a page fails the size
// comparison instead of being skipped.
struct PeerPage {
    float w = 0, h = 0;
    int rot = 0;
};

// "Page    N size: W x H pts" and "Page    N rot:  R" of pdfinfo -box.
std::vector<PeerPage> pdfinfo_pages(const std::string& path, const std::optional<std::string>& pw,
                                    std::size_t n) {
    // The password options go in before the path, which has to stay the last argument. Without a
    // password the flag is ignored.
    auto run = [&](const char* flag) {
        std::vector<std::string> argv{"pdfinfo", "-box", "-f", "1", "-l", std::to_string(n)};
        if (pw) argv.insert(argv.end(), {flag, *pw});
        argv.push_back(path);
        return run_tool(argv);
    };
    // The manifest's password may be the user or the owner password.
    auto r = run("-upw");
    // Without a password the second run would repeat the very same command, so it is tried only
    // when there is one.
    if (r.exit_code != 0 && pw) r = run("-opw");
    // A password too long for the peer: nothing to compare with.
    if (r.exit_code != 0) return {};
    std::vector<PeerPage> pages(n);
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        unsigned idx = 0;
        float w = 0, h = 0;
        int rot = 0;
        // A blank in the format matches any run of spaces, so the padded columns don't matter. A
        // line such as "Page    2 rot:  90" stops the first scan at "size" with one field read,
        // then gives both fields to the second scan and sets pages[1].rot to 90. The range test on
        // idx guards the write into the vector; lines of other boxes match neither format.
        if (std::sscanf(line.c_str(), "Page %u size: %f x %f", &idx, &w, &h) == 3 && idx >= 1 &&
            idx <= n) {
            pages[idx - 1].w = w;
            pages[idx - 1].h = h;
        } else if (std::sscanf(line.c_str(), "Page %u rot: %d", &idx, &rot) == 2 && idx >= 1 &&
                   idx <= n) {
            pages[idx - 1].rot = rot;
        }
    }
    return pages;
}

// The corpus in four shards, so that each stays short under the sanitizers.
class OpenCorpus : public ::testing::TestWithParam<int> {};

// Each file goes through prepare_open on a worker and adopt on this thread. An adopted document is
// then held against the bytes it came from, qpdf's check of the display copy, qpdf's page count
// and pdfinfo's page boxes.
TEST_P(OpenCorpus, EveryFileIsAdoptedOrRefusedAndAgreesWithPeers) {
    QV_REQUIRE_CORPUS();
    const int shard = GetParam();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    ASSERT_TRUE(quorvant_testkit::tool_exists("pdfinfo"));
    Session session;
    // Taken once, before any worker starts, so that the worker touches only this context and never
    // the session itself.
    auto context = session.open_context();
    int adopted = 0, refused = 0, compared = 0;
    int index = 0;
    for (const auto& file : quorvant_testkit::corpus_files()) {
        // The index advances for skipped files too, so the shards don't overlap and together cover
        // the list: shard 1 takes files 1, 5, 9 and so on.
        if (index++ % 4 != shard) continue;
        SCOPED_TRACE(file.rel);
        auto password = manifest_password(file.password);
        auto bytes = read_bytes(file.path.string());
        // Prepared on a worker, adopted here.
        auto prepared = std::async(std::launch::async, [&] {
                            // The lambda captures locals by reference; that holds because get()
                            // waits for the worker before the loop goes on. It also rethrows here
                            // anything thrown there.
                            return context.prepare_open(file.rel, file.path.string(), bytes,
                                                        password);
                        }).get();
        if (!prepared) {
            ++refused;
            // A refusal is an accepted outcome as long as it gives a reason.
            EXPECT_FALSE(prepared.error().message().empty());
            continue;
        }
        ++adopted;
        auto id = session.adopt(std::move(*prepared));
        // This reference is good only until the documents are cleared at the end of the pass.
        auto& doc = *session.find(id).value();
        // The wording of the note is the only sign of this case, so a change to that text must be
        // made here as well.
        const bool took_values = std::any_of(doc.info.notes.begin(), doc.info.notes.end(), [](const auto& n) {
            return n.find("were taken from this form's XFA data") != std::string::npos;
        });
        // The size test keeps a form that gained no update in the strict branch below, and
        // guarantees that the prefix comparison has enough bytes to read.
        if ((doc.xfa_report || took_values) && doc.bytes->size() > bytes->size()) {
            // A dynamic XFA form is laid out as it opens, and a form whose XFA data holds other
            // values than its fields takes them, in an update after the file's bytes.
            EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), doc.bytes->begin()));
        } else {
            EXPECT_EQ(doc.bytes, bytes);  // nothing drawn: the very buffer opened
        }
        // Comments without an appearance are drawn on a copy that must stay a sound file.
        if (doc.display_bytes != bytes) {
            EXPECT_TRUE(doc.editor);
            quorvant_testkit::TempDir dir;
            const auto shown = dir.file("display.pdf");
            quorvant_testkit::write_file(
                shown, std::string_view(reinterpret_cast<const char*>(doc.display_bytes->data()),
                                        doc.display_bytes->size()));
            // The path is pushed last on purpose: the same command is run again below with only
            // its last element replaced.
            std::vector<std::string> check{"qpdf", "--check"};
            if (password) check.push_back("--password=" + *password);
            check.push_back(shown);
            auto checked = run_tool(check);
            // Warnings (3) only where the file itself already gives them.
            if (checked.exit_code == 3) {
                check.back() = file.path.string();
                // If the source file checks without warnings, the 3 is kept and the expectation
                // below fails. If the source gives a nonzero exit itself, the warnings are
                // forgiven.
                checked.exit_code = run_tool(check).exit_code == 0 ? 3 : 0;
            }
            EXPECT_EQ(checked.exit_code, 0) << checked.out << checked.err;
        }
        // Exactly one of the two is present, which is what lets the branch below read load_error
        // when there is no editor.
        EXPECT_EQ(doc.editor.has_value(), !doc.load_error.has_value());
        if (!doc.editor) {
            auto e = session.apply(id, RotatePages{{0}, 90});
            ASSERT_FALSE(e);
            EXPECT_EQ(e.error().message(),
                      "this document can't be edited: " + *doc.load_error);
        }
        std::vector<std::string> npages{"qpdf", "--show-npages"};
        if (password) npages.push_back("--password=" + *password);
        npages.push_back(file.path.string());
        auto q = run_tool(npages);
        // A catalog whose Pages is a page object lists that page here; qpdf counts none.
        // A dynamic XFA form laid out as it opened shows the layout's pages, not the file's.
        if ((q.exit_code == 0 || q.exit_code == 3) && file.rel != "qpdf/pages-is-page.pdf" &&
            !(doc.xfa_report && doc.bytes->size() > bytes->size())) {
            // qpdf prints the count even when it exits with warnings, and stoull stops at the line
            // break after the digits.
            auto n = std::stoull(q.out);
            EXPECT_EQ(doc.info.pages.size(), n);
            // The loop below indexes the document's pages by the peer's, so it may run only when
            // the counts agree.
            if (doc.info.pages.size() == n) {
                auto peer = pdfinfo_pages(file.path.string(), password, n);
                for (std::size_t i = 0; i < peer.size(); ++i) {
                    // The peer's size is the visible box's, without UserUnit.
                    const auto& p = doc.info.pages[i];
                    float w = p.visible_box.x1 - p.visible_box.x0;
                    float h = p.visible_box.y1 - p.visible_box.y0;
                    // The peer's sizes come from printed, rounded text, hence a tolerance and not
                    // equality.
                    EXPECT_NEAR(w, peer[i].w, 0.01) << "page " << i + 1;
                    EXPECT_NEAR(h, peer[i].h, 0.01) << "page " << i + 1;
                    EXPECT_EQ(p.rotation, peer[i].rot) << "page " << i + 1;
                }
                ++compared;
            }
        }
        session.documents.clear();  // stops the pool
    }
    // The counters belong to one shard, so each shard must reach these floors by itself. Without
    // them a run in which every file was refused would pass.
    EXPECT_GT(adopted, 60);
    EXPECT_GT(compared, 50);
    std::fprintf(stderr, "adopted %d, refused %d, compared %d\n", adopted, refused, compared);
}

// The values must be exactly the remainders of the modulo in the test; a change in the number of
// shards has to be made in both places.
INSTANTIATE_TEST_SUITE_P(Shards, OpenCorpus, ::testing::Values(0, 1, 2, 3));

std::string corpus(const std::string& rel) { return (corpus_dir() / rel).string(); }

TEST(OpenPasswords, RightWrongAndMissing) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto bytes = read_bytes(corpus("qpdf/20-pages.pdf"));
    EXPECT_EQ(session.open("a", {}, bytes, "nope").error().message(), "the password is incorrect");
    EXPECT_EQ(session.open("a", {}, bytes, std::nullopt).error().message(),
              "the document is protected by a password");
    EXPECT_TRUE(session.documents.empty());
    auto id = session.open("a", {}, bytes, "user");
    ASSERT_TRUE(id);
    // The two failed opens above used up no id.
    EXPECT_EQ(id->value, 1u);
    auto& doc = *session.find(*id).value();
    EXPECT_TRUE(doc.editor);
    EXPECT_EQ(doc.info.pages.size(), 20u);
}

TEST(ApplyUndoRedo, HundredAndOneRotationsThenUndoAll) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto bytes = read_bytes(corpus("qpdf/20-pages.pdf"));
    auto id = session.open("20-pages.pdf", {}, bytes, "user").value();
    auto& doc = *session.find(id).value();
    // Even steps turn page 4 alone, 51 times in all; odd steps turn pages 1 and 2 together, 50
    // times. The labels checked below tell the two kinds apart by singular and plural.
    for (int i = 0; i < 101; ++i) {
        RotatePages edit{i % 2 ? std::vector<std::uint64_t>{0, 1} : std::vector<std::uint64_t>{3},
                         90};
        ASSERT_TRUE(session.apply(id, edit)) << i;
    }
    EXPECT_TRUE(doc.modified);
    // This counts edits and not history entries, so it passes the limit of 100 at which undo stops
    // growing.
    EXPECT_EQ(doc.changes, 101u);
    ASSERT_EQ(doc.editor->undo.size(), 100u);
    EXPECT_EQ(doc.editor->undo.back().label.text, "Rotate page");
    // The entry of step 0 has been dropped, so index 98 holds step 99, an odd one that turned two
    // pages.
    EXPECT_EQ(doc.editor->undo[99 - 1].label.text, "Rotate pages");
    // Page 4 turned 51 times: a quarter turn short of a whole number of turns.
    EXPECT_EQ(doc.info.pages[3].rotation, 270);
    EXPECT_NE(doc.bytes, bytes);
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(session.undo(id)) << i;
    EXPECT_EQ(session.undo(id).error().message(), "nothing to undo");
    // The first rotation can no longer be undone: still modified, page 4 turned once.
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.info.pages[3].rotation, 90);
    // The last step undone was step 1, so it is the first to come back, with its plural label.
    // Undoing it again leaves all 100 steps in redo.
    auto label = session.redo(id);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text, "Rotate pages");
    ASSERT_TRUE(session.undo(id));
    EXPECT_EQ(doc.editor->redo.size(), 100u);
}

TEST(ApplyUndoRedo, UndoingEveryChangeReadsTheVeryBufferOpened) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto bytes = read_bytes(corpus("qpdf/20-pages.pdf"));
    auto id = session.open("20-pages.pdf", {}, bytes, "user").value();
    auto& doc = *session.find(id).value();
    ASSERT_TRUE(session.apply(id, RotatePages{{0}, 90}));
    ASSERT_TRUE(session.apply(id, RotatePages{{0, 5}, -90}));
    // A turn of -90 from 0 is kept as 270, not as a negative angle.
    EXPECT_EQ(doc.info.pages[5].rotation, 270);
    EXPECT_EQ(session.undo(id)->text, "Rotate pages");
    EXPECT_EQ(session.undo(id)->text, "Rotate page");
    EXPECT_FALSE(doc.modified);
    // These compare pointers: undo must bring back the original buffer itself, and a rewritten
    // file with equal contents would not do.
    EXPECT_EQ(doc.editor->doc.file(), bytes);
    EXPECT_EQ(doc.bytes, bytes);
    EXPECT_EQ(doc.info.pages[0].rotation, 0);
    EXPECT_TRUE(session.redo(id));
    EXPECT_TRUE(session.redo(id));
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(session.redo(id).error().message(), "nothing to redo");
    // A new edit after an undo empties redo.
    ASSERT_TRUE(session.undo(id));
    ASSERT_TRUE(session.apply(id, RotatePages{{1}, 180}));
    EXPECT_TRUE(doc.editor->redo.empty());
    EXPECT_EQ(session.undo(DocId{99}).error().message(), "no such document");
}

TEST(ApplyPermissions, RestrictedFileNeedsTheOwnerPassword) {
    QV_REQUIRE_CORPUS();
    ASSERT_TRUE(quorvant_testkit::tool_exists("qpdf"));
    quorvant_testkit::TempDir dir;
    auto out = dir.file("restricted.pdf");
    // The file gets user password u and owner password o, with modification and page assembly both
    // denied. The same bytes are then opened twice, so only the password differs between the
    // refusal and the success.
    auto r = run_tool({"qpdf", "--encrypt", "u", "o", "256", "--modify=none", "--assemble=n",
                       "--", corpus("qpdf/annotations-rotated-180.pdf"), out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto bytes = read_bytes(out);
    Session session;
    auto user = session.open("r", {}, bytes, "u").value();
    auto refused = session.apply(user, RotatePages{{0}, 90});
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(), ::testing::HasSubstr("don't allow page changes; "));
    auto owner = session.open("r", {}, bytes, "o").value();
    EXPECT_TRUE(session.apply(owner, RotatePages{{0}, 90}));
}

TEST(ApplySigned, RotationOfASignedFileIsAnIncrementalChange) {
    QV_REQUIRE_CORPUS();
    Session session;
    auto id = session.open("s", {}, read_bytes(corpus("pdfjs/160F-2019.pdf")), std::nullopt);
    ASSERT_TRUE(id);
    EXPECT_TRUE(session.apply(*id, RotatePages{{0}, 90}));
}

TEST(CheckPages, ADroppedLastPageIsCaught) {
    QV_REQUIRE_CORPUS();
    quorvant_testkit::TempDir dir;
    auto out = dir.file("short.pdf");
    // The output starts from an empty document and not from the encrypted input, which is why it
    // can be checked without a password.
    auto r = run_tool({"qpdf", "--empty", "--pages", corpus("qpdf/20-pages.pdf"),
                       "--password=user", "1-19", "--", out});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto checked = quorvant_render::inspect::core::check_pages(read_bytes(out), std::nullopt, 20);
    EXPECT_EQ(checked.error().message(),
              "the file is not a readable PDF: the edit changed the page count from 20 to 19");
}

// ---- failures over a fake page library ----

struct FakeSession {
    // The test and the services share this fake, so expectations can still be set on it after the
    // session has been built.
    std::shared_ptr<::testing::NiceMock<quorvant_organize::testing::FakeService>> organize =
        std::make_shared<::testing::NiceMock<quorvant_organize::testing::FakeService>>();
    std::unique_ptr<Session> session;
    DocId id;
    FakeSession() {
        auto services = Services::defaults();
        // Only the page library is replaced, so opening and inspecting still run on the default
        // services. This must come before the session is built from them.
        services.organize = organize;
        session = std::make_unique<Session>(services);
        id = session->open("20-pages.pdf", {}, read_bytes(corpus("qpdf/20-pages.pdf")), "user")
                 .value();
    }
    document::Document& doc() { return *session->find(id).value(); }
};

TEST(ApplyFailures, ThrowingDispatcherChangesNothing) {
    QV_REQUIRE_CORPUS();
    FakeSession s;
    EXPECT_CALL(*s.organize, rotate_pages)
        .WillOnce([](quorvant_organize::Doc& d, auto&, auto) -> quorvant_organize::Result<void> {
            // The document is really altered before the throw, so the test fails unless apply
            // restores it as well as turning the exception into an error.
            d.set(1, 0, quorvant_cos::Object::integer(5));
            throw std::runtime_error("boom");
        });
    auto& doc = s.doc();
    auto state = doc.editor->doc.read_state();
    auto bytes = doc.bytes;
    auto e = s.session->apply(s.id, RotatePages{{0, 1}, 90});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "Rotate pages failed unexpectedly (boom); the document was not changed");
    EXPECT_TRUE(state.matches(doc.editor->doc));
    EXPECT_TRUE(doc.editor->undo.empty());
    EXPECT_EQ(doc.editor->keys.user->text(), "user");
    EXPECT_EQ(doc.bytes, bytes);
    EXPECT_FALSE(doc.modified);
}

TEST(ApplyFailures, FailedRefreshRollsBackWithBothStacksIntact) {
    QV_REQUIRE_CORPUS();
    FakeSession s;
    auto& doc = s.doc();
    // A full history and one entry to redo.
    history::UndoEntry entry{history::Label::of("Old"), doc.editor->doc.clone(), {}, {}};
    for (int i = 0; i < 100; ++i) doc.editor->undo.push_back(entry);
    // The stack is already full, so an edit recorded before it had fully succeeded would push this
    // entry out. The redo entry below would likewise be lost if redo were emptied too early.
    doc.editor->undo.front().label = history::Label::of("Oldest");
    doc.editor->redo.push_back(
        {history::Label::of("Undone"), doc.editor->doc.clone(), {}, history::Scope::Full});
    // An edit whose result loses every page: the reinspection refuses it.
    EXPECT_CALL(*s.organize, rotate_pages)
        .WillOnce([](quorvant_organize::Doc& d, auto&, auto) -> quorvant_organize::Result<void> {
            // The page tree is found through the trailer and the catalog, and the empty node is
            // written under its old number, so the catalog still points to it. The edit itself
            // reports success; the failure comes only when the result is read again.
            auto root = d.trailer().get("Root")->as_ref().value();
            auto catalog = *d.get(root.num);
            auto pages = catalog.as_dict()->get("Pages")->as_ref().value();
            quorvant_cos::Dict empty;
            empty.set("Type", quorvant_cos::Object::name("Pages"));
            empty.set("Kids", quorvant_cos::Array{});
            empty.set("Count", 0);
            d.set(pages.num, pages.generation, empty);
            return {};
        });
    auto state = doc.editor->doc.read_state();
    auto e = s.session->apply(s.id, RotatePages{{0}, 90});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().message(),
              "the edited document could not be reopened: the file is not a readable PDF: the "
              "document has no pages");
    EXPECT_TRUE(state.matches(doc.editor->doc));
    ASSERT_EQ(doc.editor->undo.size(), 100u);
    EXPECT_EQ(doc.editor->undo.front().label.text, "Oldest");
    ASSERT_EQ(doc.editor->redo.size(), 1u);
    EXPECT_EQ(doc.editor->redo.back().label.text, "Undone");
    // The page list, the flags and the pool must still be those from before the edit, so the
    // document stays usable after the failure.
    EXPECT_EQ(doc.info.pages.size(), 20u);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.changes, 0u);
    EXPECT_TRUE(doc.pool);
}

}  // namespace

}  // namespace open_apply_test
