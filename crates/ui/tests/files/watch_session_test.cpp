// Files changed on disk by other programs (reloads, the notice, Save's warning) and the last
// session reopened at start-up.

#include "open_fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/persist/last_session.hpp"
#include "quorvant_ui/persist/settings_json.hpp"
#include "quorvant_ui/platform/file_watch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

namespace watch_session_test {

namespace {

using namespace files_test;
namespace fs = std::filesystem;
namespace fw = quorvant_ui::platform::file_watch;
using quorvant_testkit::read_file;
using quorvant_testkit::run_tool;
using quorvant_testkit::TempDir;
using quorvant_testkit::write_file;

Bytes shared(const std::string& s) { return bytes_of(s); }

// Writes `text` to a temporary sibling and renames it over `path`, as editors and sync tools do.
void replace_by_rename(const std::string& path, const std::string& text) {
    write_file(path + ".tmp", text);
    ASSERT_EQ(std::rename((path + ".tmp").c_str(), path.c_str()), 0);
}

// Puts back the modification time a stamp recorded, so that only the status time differs.
void keep_mtime(const std::string& path, const fw::Stamp& s) {
    struct timespec times[2];
    times[0].tv_sec = s.modified_s;
    times[0].tv_nsec = s.modified_ns;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(DiskDiffers, OnlyAnotherVersionCountsAndAStatusChangeIsCheckedByContent) {
    TempDir dir;
    const std::string p = dir.file("a.pdf");
    const std::string text = pdf_with_pages(1);
    write_file(p, text);
    const quorvant_ui::app::DocId doc{7};
    fw::FileWatch watch;
    EXPECT_FALSE(watch.disk_differs(doc, p, shared(text))) << "nothing known: no warning";
    const auto first = fw::Stamp::at(p);
    ASSERT_TRUE(first);
    watch.known_as(doc, first);
    EXPECT_EQ(watch.generations[doc], 1u);
    EXPECT_FALSE(watch.disk_differs(doc, p, shared(text)));

    // Permissions only: the same bytes are the same version; unknown bytes are not.
    ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
    EXPECT_FALSE(watch.disk_differs(doc, p, shared(text)));
    EXPECT_TRUE(watch.disk_differs(doc, p, nullptr));

    // Other bytes of the same length under the old modification time.
    std::string other = text;
    other[other.size() / 2] = other[other.size() / 2] == 'x' ? 'y' : 'x';
    {
        FILE* out = std::fopen(p.c_str(), "r+b");
        ASSERT_TRUE(out);
        ASSERT_EQ(std::fwrite(other.data(), 1, other.size(), out), other.size());
        std::fclose(out);
    }
    keep_mtime(p, *first);
    EXPECT_TRUE(watch.disk_differs(doc, p, shared(text)));

    // A new file at the path; then none at all.
    replace_by_rename(p, pdf_with_pages(2));
    EXPECT_TRUE(watch.disk_differs(doc, p, shared(text)));
    fs::remove(p);
    EXPECT_FALSE(watch.disk_differs(doc, p, shared(text))) << "a deleted file has no version";

    // A stamp that couldn't be taken still starts a new generation.
    watch.known_as(doc, std::nullopt);
    EXPECT_EQ(watch.generations[doc], 2u);
}

TEST(WatchFiles, AnotherProgramsRewriteReloadsAnUnchangedDocumentOnce) {
    TempDir dir;
    const std::string p = dir.file("a.pdf");
    write_file(p, pdf_with_pages(1));
    Fixture f;
    ASSERT_EQ(f.app->open_path_then(p, std::nullopt), quorvant_ui::app::OpenOutcome::Opened);
    f.settle();
    // In two steps: first cut short, then whole. Only the complete file is read.
    write_file(p, pdf_with_pages(3).substr(0, 40));
    write_file(p, pdf_with_pages(3));
    ASSERT_TRUE(pump(f, [&] { return f.app->tab_document(0)->info.pages.size() == 3; }));
    EXPECT_FALSE(f.app->docs[0].file_changed);
    EXPECT_FALSE(f.app->has_unsaved_work(0));
    // Through a temporary file and a rename.
    replace_by_rename(p, pdf_with_pages(4));
    ASSERT_TRUE(pump(f, [&] { return f.app->tab_document(0)->info.pages.size() == 4; }));
}

TEST(WatchFiles, UnsavedWorkGetsTheNoticeAndSaveAsksBeforeReplacingTheNewerFile) {
    TempDir dir;
    const std::string p = dir.file("a.pdf");
    const std::string text = pdf_with_pages(2);
    write_file(p, text);
    Fixture f;
    ASSERT_EQ(f.app->open_path_then(p, std::nullopt), quorvant_ui::app::OpenOutcome::Opened);
    f.settle();
    // Only the permissions, and a rewrite with the very same bytes: nothing to see.
    ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
    replace_by_rename(p, text);
    for (int i = 0; i < 40; ++i) {
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(f.app->docs[0].file_changed);
    EXPECT_FALSE(f.app->services().disk_differs(*f.app, f.app->docs[0].doc, p));

    ASSERT_TRUE(f.app->apply_edit(quorvant_engine::edit::RotatePages{{0}, 90}));
    replace_by_rename(p, pdf_with_pages(5));
    ASSERT_TRUE(pump(f, [&] { return f.app->docs[0].file_changed; }));
    EXPECT_EQ(f.app->tab_document(0)->info.pages.size(), 2u) << "the edits are not dropped";
    EXPECT_TRUE(f.app->has_unsaved_work(0));

    EXPECT_FALSE(f.app->save_doc_to_then(f.app->docs[0].doc, p, false, {}));
    ASSERT_TRUE(f.app->dialog);
    EXPECT_EQ(f.app->dialog->kind, quorvant_ui::app::DialogKind::OverwriteChanged);
    ASSERT_TRUE(f.app->pending_overwrite);
    EXPECT_EQ(read_file(p), pdf_with_pages(5)) << "nothing written before the answer";
}

TEST(WatchFiles, TurningThePreferenceOffStopsTheReports) {
    TempDir dir;
    const std::string p = dir.file("a.pdf");
    write_file(p, pdf_with_pages(1));
    Fixture f;
    f.app->reload_changed_files = false;
    ASSERT_EQ(f.app->open_path_then(p, std::nullopt), quorvant_ui::app::OpenOutcome::Opened);
    f.settle();
    EXPECT_TRUE(f.app->watched().empty());
    replace_by_rename(p, pdf_with_pages(3));
    for (int i = 0; i < 60; ++i) {
        f.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(f.app->tab_document(0)->info.pages.size(), 1u);
}

// ---- the last session ----

TEST(LastSession, AbsolutePathsAndWhatMayBeRecorded) {
    namespace ls = quorvant_ui::persist::last_session;
    EXPECT_EQ(ls::absolute(""), "");
    EXPECT_EQ(ls::absolute("/a/./b/../c.pdf"), "/a/b/../c.pdf");
    EXPECT_EQ(ls::absolute("x.pdf"), (fs::current_path() / "x.pdf").native());
    EXPECT_TRUE(ls::recordable("/home/u/r\xc3\xa9sum\xc3\xa9.pdf"));
    EXPECT_FALSE(ls::recordable("/home/u/r\xe9sum\xe9.pdf"));
}

TEST(LastSession, AFileWhoseNameIsNotUtf8IsNeitherRecordedNorRemembered) {
    TempDir dir;
    const std::string odd = dir.file("caf\xe9.pdf");
    write_file(odd, pdf_with_pages(1));
    write_file(dir.file("b.pdf"), pdf_with_pages(1));
    Fixture f;
    f.app->open_path(odd);
    f.app->open_path(dir.file("b.pdf"));
    ASSERT_EQ(f.app->docs.size(), 2u);
    const auto session = f.app->services().open_session(*f.app);
    EXPECT_EQ(session.files, std::vector<std::string>{dir.file("b.pdf")});
    EXPECT_EQ(session.active, 0u);
    EXPECT_FALSE(f.app->file_seams.view_to_remember(*f.app, 0));
    f.app->close_tab(0);
    EXPECT_TRUE(f.app->last_views.empty());
}

TEST(LastSession, ReopensTabsPagesAndTheActiveTabSkippingWhatMustNotOpen) {
    TempDir dir;
    for (const auto& [name, pages] :
         {std::pair{"a.pdf", 5}, std::pair{"b.pdf", 2}, std::pair{"c.pdf", 4},
          std::pair{"cli.pdf", 1}, std::pair{"offered.pdf", 1}}) {
        write_file(dir.file(name), pdf_with_pages(pages));
    }
    Fixture f;
    f.app->reopen_last_session = true;
    auto& s = f.app->last_session;
    s.files = {{dir.file("a.pdf"), 2},         {dir.file("gone.pdf"), 0}, {dir.file("b.pdf"), 0},
               {dir.file("c.pdf"), 40},        {dir.file("cli.pdf"), 0},
               {dir.file("offered.pdf"), 0},   {dir.file("a.pdf"), 1}};
    s.active = dir.file("b.pdf");
    quorvant_ui::app::RecoveryMeta offer;
    offer.key = "1-1-1";
    offer.path = dir.file("offered.pdf");
    f.app->recovery_offers.push_back(offer);

    f.app->reopen_last_files({dir.file("cli.pdf")});
    EXPECT_TRUE(f.app->last_session.files.empty()) << "taken once";
    ASSERT_EQ(f.app->docs.size(), 3u);
    const std::vector<std::pair<std::string, std::uint64_t>> want{
        {dir.file("a.pdf"), 2}, {dir.file("b.pdf"), 0}, {dir.file("c.pdf"), 3}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.app->tab_document(i)->path, want[i].first);
        EXPECT_EQ(f.app->docs[i].page, want[i].second);
    }
    EXPECT_EQ(f.app->active, 1u);
}

// Every tab comes back at the zoom it had, background tabs too, through the stored settings,
// also where files do not open at their last view: a custom zoom and a fit. A file the stored
// views do not know (settings from before its tab was recorded), or one whose stored zoom no
// view takes, opens at the default zoom.
TEST(LastSession, TabsComeBackAtTheirZoomAndUnknownFilesAtTheDefault) {
    TempDir dir;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) write_file(dir.file(name), pdf_with_pages(4));
    quorvant_ui::persist::settings::Json stored;
    {
        Fixture f;
        f.app->reopen_last_session = true;
        f.app->open_path(dir.file("a.pdf"));
        f.app->open_path(dir.file("b.pdf"));
        f.app->open_path(dir.file("d.pdf"));
        ASSERT_EQ(f.app->docs.size(), 3u);
        f.app->docs[0].set_zoom(1.375f);
        f.app->docs[0].go_to_page(2);
        f.app->docs[1].fit = quorvant_ui::canvas::Fit::Page;
        f.app->active = 1;
        stored = quorvant_ui::persist::settings::Json::parse(f.app->persist());
    }
    // A file the session lists that no stored view knows, and a stored zoom out of range.
    stored["last_session"]["files"].push_back({{"page", 1}, {"path", dir.file("c.pdf")}});
    for (auto& v : stored["last_views"])
        if (v["path"] == dir.file("d.pdf")) v["zoom"] = "1e9%";
    Fixture f;
    f.app->restore(stored.dump());
    ASSERT_TRUE(f.app->reopen_last_session);
    f.app->restore_last_view = false;
    f.app->reopen_last_files({});
    ASSERT_EQ(f.app->docs.size(), 4u);
    const auto& defaults = f.app->view_defaults;
    EXPECT_EQ(f.app->tab_document(0)->path, dir.file("a.pdf"));
    EXPECT_EQ(f.app->docs[0].fit, quorvant_ui::canvas::Fit::None);
    EXPECT_FLOAT_EQ(f.app->docs[0].zoom, 1.375f);
    EXPECT_EQ(f.app->docs[0].page, 2u);
    EXPECT_EQ(f.app->docs[1].fit, quorvant_ui::canvas::Fit::Page);
    EXPECT_EQ(f.app->active, 1u);
    for (std::size_t i : {2u, 3u}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f.app->docs[i].fit, defaults.fit);
        EXPECT_FLOAT_EQ(f.app->docs[i].zoom, defaults.zoom);
    }
    EXPECT_EQ(f.app->tab_document(3)->path, dir.file("c.pdf"));
    EXPECT_EQ(f.app->docs[3].page, 1u);
}

TEST(LastSession, OffDropsTheSessionAndTwoLockedFilesAskOnce) {
    TempDir dir;
    write_file(dir.file("plain.pdf"), pdf_with_pages(1));
    const auto one = encrypt(dir, "plain.pdf", "one.pdf", "user", "owner");
    const auto two = encrypt(dir, "plain.pdf", "two.pdf", "user", "owner");
    {
        Fixture f;
        f.app->last_session.files = {{one, 0}};
        f.app->reopen_last_files({});
        EXPECT_TRUE(f.app->last_session.files.empty());
        EXPECT_FALSE(f.app->password_prompt);
    }
    Fixture f;
    f.app->reopen_last_session = true;
    f.app->last_session.files = {{one, 0}, {two, 0}};
    f.app->reopen_last_files({});
    ASSERT_TRUE(f.app->password_prompt);
    EXPECT_EQ(f.app->password_prompt->path, one);
    f.app->submit_password(std::string("user"));
    ASSERT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(f.app->tab_document(0)->path, one);
    EXPECT_FALSE(f.app->password_prompt) << "the second file stays closed";
}

}  // namespace

}  // namespace watch_session_test
