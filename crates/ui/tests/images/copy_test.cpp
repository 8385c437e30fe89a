// Copying page images on the real engine with the image libraries faked: the copy as a file
// in the clipboard folder on a real file system, the copy as pixels, the names, the folder's
// rules, the copy permission and the clipboard's failures in the user's words.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "quorvant_edit/testing/images.hpp"
#include "image_fakes.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/page_images.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "quorvant_ui/app/image_copy.hpp"
#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/platform/worker_guard.hpp"
#include "quorvant_ui/canvas/image_pick.hpp"
#include "quorvant_ui/canvas/page_out.hpp"

namespace copy_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
namespace pick = quorvant_ui::canvas::image_pick;
using quorvant_ui::app::QuorvantApp;
using quorvant_ui::app::copy_page_image;
using quorvant_ui::app::copy_page_image_file;
using quorvant_ui::app::finish_image_copy;
using quorvant_ui::app::image_copy_step;
using namespace images_test;

// Sets an environment variable for the length of a scope, or removes it when `value` is null, and
// puts the earlier state back at the end. The name is kept as a bare pointer, so it must outlive
// the object; the uses here pass literals.
class Env {
public:
    Env(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string before the change, because the pointer from getenv
        // may no longer be valid once setenv or unsetenv has run.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~Env() {
        // An empty `old_` means the variable did not exist, which differs from one that was set to
        // an empty text, so it is removed again and not set to "".
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A clipboard that refuses with one kind of error.
class Refusing final : public qt::Clipboard {
public:
    explicit Refusing(qt::ClipboardError e) : e_(std::move(e)) {}
    quorvant_core::Result<std::string, qt::ClipboardError> text() override { return no<std::string>(); }
    quorvant_core::Result<void, qt::ClipboardError> set_text(const std::string&) override { return no<void>(); }
    quorvant_core::Result<std::vector<std::uint8_t>, qt::ClipboardError> png() override { return no<std::vector<std::uint8_t>>(); }
    quorvant_core::Result<void, qt::ClipboardError> set_png(std::vector<std::uint8_t>) override { return no<void>(); }
    quorvant_core::Result<void, qt::ClipboardError> set_files(const std::vector<std::string>&) override { return no<void>(); }

private:
    // Gives the stored error as a failed result of whatever type the calling override returns, so
    // reads and writes are refused alike.
    template <class T>
    quorvant_core::Result<T, qt::ClipboardError> no() { return std::unexpected(e_); }
    qt::ClipboardError e_;
};

std::string corpus_path(const std::string& rel) {
    return (quorvant_testkit::corpus_dir() / rel).string();
}

// The application over the faked image libraries, a headless context with an in-memory
// clipboard, and a cache folder of its own.
struct Fixture {
    // The order of the members matters. `xdg` takes its value from the path of `home`, so it comes
    // after it, and on the way out the variable is restored before the temporary folder goes.
    quorvant_testkit::TempDir home;
    Env xdg{"XDG_CACHE_HOME", home.path().c_str()};
    // Shared with the image services behind the session, so a test can change the images of a page
    // after the document was opened.
    std::shared_ptr<PageList> pages = std::make_shared<PageList>();
    std::unique_ptr<QuorvantApp> app;
    qt::Harness harness{[](qt::Ui&) {}};
    std::shared_ptr<qt::Clipboard> clipboard = qt::make_fake_clipboard();

    Fixture() {
        quorvant_ui::app::FrameServices s;
        app = std::make_unique<QuorvantApp>(std::move(s));
        app->session = quorvant_engine::Session(image_services(pages));
        harness.ctx().set_clipboard(clipboard);
        // The app gets its context from the harness, and through it the clipboard set one line
        // earlier. Tests that draw their own frames point this at another context.
        app->ctx = &harness.ctx();
    }
    // Built from `home` and not read from the environment, so it still names the same place in
    // tests that change XDG_CACHE_HOME after the fixture exists.
    fs::path folder() const { return fs::path(home.path()) / "Quorvant" / "Clipboard"; }
    // Opens the bytes in the two steps the app uses: the session prepares the document, then
    // `finish_open` takes it over. A failed ASSERT leaves this function alone, not the calling
    // test, which then goes on without the document.
    void open(const std::string& name, const std::string& bytes,
              std::optional<std::string> password = std::nullopt) {
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto prepared = app->session.prepare_open(name, std::nullopt, buf, password);
        ASSERT_TRUE(prepared) << prepared.error().message();
        auto id = app->finish_open(name, std::nullopt, bytes.size(), std::move(*prepared), true);
        ASSERT_TRUE(id) << id.error();
    }
    void serve(const CorpusImage& row) {
        // Replaces the whole list with one image, so page 0, image 0 is the corpus picture, tied
        // to its real object in the file.
        pages->images = {quorvant_edit::testing::placed_image(row.box, std::pair{row.object, std::uint16_t{0}}, false)};
    }
    // A set makes the result independent of the order in which the directory is read. Folders and
    // links count by their own names. The iterator throws when the folder does not exist, so tests
    // that expect none ask `fs::exists` instead.
    std::set<std::string> listing() const {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(folder())) out.insert(e.path().filename().string());
        return out;
    }
    // No toast and an empty toast both read as "", which lets a test expect silence with an empty
    // text.
    std::string toast() const { return app->toast.value_or(""); }
};

TEST(CopiedImageNames, StemsAndTheNameTestFollowTheirTables) {
    struct Name {
        const char* document;
        std::uint64_t page, image;
        const char* ext;
        const char* want;
    };
    // The stem loses its .pdf ending, unsuitable characters become underscores, and dots and
    // spaces at both ends go: "  .x. .pdf" leaves "  .x. " and then "x". When nothing is left, as
    // for "..pdf", the name starts with Quorvant. Page and image are counted from 1, so 4 and 0
    // give "p5 img1". Control characters and spaces beyond ASCII follow the same rules.
    for (const Name& r : {
             Name{"report.pdf", 0, 2, "png", "report p1 img3.png"},
             Name{"..pdf", 0, 0, "png", "Quorvant p1 img1.png"},
             Name{"a:b\tc.pdf", 4, 0, "jpg", "a_b_c p5 img1.jpg"},
             Name{"Q3 report.pdf", 1, 0, "jpg", "Q3 report p2 img1.jpg"},
             Name{"  .x. .pdf", 0, 0, "jpg", "x p1 img1.jpg"},
             Name{"no extension", 9, 10, "png", "no extension p10 img11.png"},
             Name{"a/b\\c*d?e\"f<g>h|i\x7f.pdf", 0, 0, "png", "a_b_c_d_e_f_g_h_i_ p1 img1.png"},
             Name{"c1\xc2\x85x\xc2\xa0.pdf", 0, 0, "png", "c1_x p1 img1.png"},
             Name{"\xe2\x80\x83", 0, 0, "png", "Quorvant p1 img1.png"},
         }) {
        SCOPED_TRACE(r.document);
        const std::string name = pick::copied_image_name(r.document, r.page, r.image, r.ext);
        EXPECT_EQ(name, r.want);
        // Every name built here must also pass the name test, since clearing old copies goes by
        // the form of the name, and a copy that failed it would stay in the folder.
        EXPECT_TRUE(pick::is_copied_image_name(name));
    }
    struct Probe {
        const char* name;
        bool want;
    };
    // A match needs a stem that is not empty, digits after both "p" and "img", and a lower-case
    // png or jpg ending at the very end. The stem may itself look like part of the pattern: "a p1
    // b p2 img3.png" matches by its last page and image.
    for (const Probe& r : {Probe{"x p1 img1.png", true}, Probe{"x p1 img1.jpeg", false},
                          Probe{"x p img1.png", false}, Probe{" p1 img1.png", false},
                          Probe{"x p1 img1.JPG", false}, Probe{"x p1 img.png", false},
                          Probe{"x p1 img1x.png", false}, Probe{"x p1x img1.png", false},
                          Probe{"x p12 img345.jpg", true}, Probe{"x p1 img1", false},
                          Probe{"a p1 b p2 img3.png", true}, Probe{"x p1 img1.png.txt", false}}) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pick::is_copied_image_name(r.name), r.want);
    }
}

TEST(CopyPageImage, OriginalFormatLeavesOneFileEqualToTheStoredStream) {
    QV_REQUIRE_CORPUS();
    for (const auto& row : kCorpusImages) {
        SCOPED_TRACE(row.file);
        // Each corpus file gets its own app and cache folder, so the listing below can expect
        // exactly one file.
        Fixture f;
        const std::string stem = fs::path(row.file).stem().string();
        f.open(stem + ".pdf", quorvant_testkit::read_file(corpus_path(row.file)));
        f.serve(row);
        // This starts the copy and reports whether it could start; the file, the clipboard and the
        // toast are checked after `finish_image_copy` has brought it to its end.
        EXPECT_TRUE(copy_page_image_file(*f.app, 0, 0));
        EXPECT_TRUE(finish_image_copy(*f.app));
        EXPECT_EQ(f.toast(), "The image has been copied as a JPG file");
        const std::string name = stem + " p1 img1.jpg";
        EXPECT_EQ(f.listing(), std::set<std::string>{name});
        const std::string path = (f.folder() / name).string();
        // Only the comparison with the raw stream needs qpdf. Without the tool the rest of the
        // test still runs.
        if (quorvant_testkit::tool_exists("qpdf")) {
            // Asks for the stream as stored, without decoding, so equality means the JPEG data was
            // copied byte for byte and not encoded again.
            auto raw = quorvant_testkit::run_tool({"qpdf", "--show-object=" + std::to_string(row.object),
                                                   "--raw-stream-data", corpus_path(row.file)});
            EXPECT_EQ(quorvant_testkit::read_file(path), raw.out);
        }
        auto listed = f.clipboard->text();
        ASSERT_TRUE(listed);
        // The fake clipboard shows a file list as text: a file URI with its spaces escaped, ended
        // by CR and LF. Folder and stem are put in unescaped here, so they must not contain
        // characters that a URI has to escape.
        EXPECT_EQ(*listed, "file://" + (f.folder() / stem).string() + "%20p1%20img1.jpg\r\n");
        struct stat st{};
        ASSERT_EQ(::stat(f.folder().c_str(), &st), 0);
        // The mask drops the file type bits. What remains must give the owner full access and
        // nobody else any, as the folder holds pictures taken from documents.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
}

TEST(CopyPageImage, PixelsMatchPopplersWithinTwoAChannel) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("pdfimages")) GTEST_SKIP() << "pdfimages missing";
    for (const auto& row : kCorpusImages) {
        SCOPED_TRACE(row.file);
        Fixture f;
        f.open("doc.pdf", quorvant_testkit::read_file(corpus_path(row.file)));
        f.serve(row);
        EXPECT_TRUE(copy_page_image(*f.app, 0, 0));
        EXPECT_TRUE(finish_image_copy(*f.app));
        EXPECT_EQ(f.toast(), "The image has been copied (" + std::to_string(row.width) + " \u00d7 " +
                                 std::to_string(row.height) + " pixels)");
        auto png = f.clipboard->png();
        ASSERT_TRUE(png);
        auto ours = quorvant_engine::codec::decode(*png, quorvant_engine::codec::kCopyLimit);
        ASSERT_TRUE(ours) << ours.error();
        // A new folder for each row, so that "img-000.png" cannot be left over from the row
        // before.
        quorvant_testkit::TempDir dir;
        auto r = quorvant_testkit::run_tool({"pdfimages", "-f", "1", "-l", "1", "-png",
                                             corpus_path(row.file), dir.file("img")});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        // pdfimages numbers its output from 000, so this is the first image of page 1, the one
        // copied as page 0, image 0.
        auto peer_file = quorvant_testkit::read_file(dir.file("img-000.png"));
        auto peer = quorvant_engine::codec::decode(
            std::vector<std::uint8_t>(peer_file.begin(), peer_file.end()),
            quorvant_engine::codec::kCopyLimit);
        ASSERT_TRUE(peer) << peer.error();
        // The sizes are asserted before the pixels because the loop below indexes both buffers
        // with one counter.
        ASSERT_EQ(ours->width, peer->width);
        ASSERT_EQ(ours->height, peer->height);
        // Counts channel values that differ by more than 2. JPEG decoders may round differently,
        // so 100 against 102 passes while 100 against 103 counts.
        std::size_t off = 0;
        for (std::size_t i = 0; i < ours->pixels.size(); ++i)
            if (std::abs(int(ours->pixels[i]) - int(peer->pixels[i])) > 2) ++off;
        EXPECT_EQ(off, 0u);
        // Nothing is written to the folder for a copy as pixels.
        EXPECT_FALSE(fs::exists(f.folder()));
    }
}

TEST(CopyPageImage, TheFolderKeepsOnlyTheNewestCopyAndRefusesWhatIsNoFolder) {
    QV_REQUIRE_CORPUS();
    const auto& row = kCorpusImages[0];
    Fixture f;
    f.open("Q3 report.pdf", quorvant_testkit::read_file(corpus_path(row.file)));
    // Both entries show the same stored object. What tells the two copies apart is the image
    // index, which ends up in the file name as img1 or img2.
    f.pages->images = {
        quorvant_edit::testing::placed_image(row.box, std::pair{row.object, std::uint16_t{0}}, false),
        quorvant_edit::testing::placed_image(row.box, std::pair{row.object, std::uint16_t{0}}, false),
    };
    fs::create_directories(f.folder() / "keep p1 img1.jpg");  // a folder of the same form
    // This name does not have the form of a copy, so it must survive. The next file does have it
    // and is a plain file, so it must go.
    quorvant_testkit::write_file((f.folder() / "notes.txt").string(), "mine");
    quorvant_testkit::write_file((f.folder() / "old p3 img9.png").string(), "old copy");
    // Has the form of a copy but is a link, so it must stay in the folder, and the file it points
    // to must keep its content.
    fs::create_symlink(f.folder() / "notes.txt", f.folder() / "link p1 img2.png");
    // The first copy is replaced by the second before or after it wrote its file.
    EXPECT_TRUE(copy_page_image_file(*f.app, 0, 0));
    // Started without finishing the first. Whichever way the two overlap, "Q3 report p1 img1.jpg"
    // must be missing at the end.
    EXPECT_TRUE(copy_page_image_file(*f.app, 0, 1));
    EXPECT_TRUE(finish_image_copy(*f.app));
    EXPECT_EQ(f.listing(), (std::set<std::string>{"Q3 report p1 img2.jpg", "keep p1 img1.jpg",
                                                  "notes.txt", "link p1 img2.png"}));
    EXPECT_EQ(quorvant_testkit::read_file((f.folder() / "notes.txt").string()), "mine");

    // A stale image index ends in the engine's words; what was there stays.
    EXPECT_FALSE(copy_page_image_file(*f.app, 0, 5));
    EXPECT_EQ(f.toast(), "Couldn't copy the image: page 1 has no image 6");
    EXPECT_TRUE(fs::exists(f.folder() / "Q3 report p1 img2.jpg"));

    // A symbolic link in the folder's place, to a real folder, is refused.
    quorvant_testkit::TempDir elsewhere;
    fs::remove_all(f.folder());
    fs::create_symlink(elsewhere.path(), f.folder());
    // The start still succeeds, because the state of the folder comes out when the copy is
    // finished, not when it is asked for.
    EXPECT_TRUE(copy_page_image_file(*f.app, 0, 0));
    EXPECT_FALSE(finish_image_copy(*f.app));
    EXPECT_EQ(f.toast(), "Couldn't copy the image: " + f.folder().string() + " is not a folder");
    // Shows that nothing was written through the link into the folder behind it.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST(CopyPageImage, WithoutAnAbsoluteHomeThereIsNoFolder) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    f.open("a.pdf", quorvant_testkit::read_file(corpus_path(kCorpusImages[0].file)));
    f.serve(kCorpusImages[0]);
    // Declared after the fixture so that it overrides the fixture's own setting. It is also undone
    // before the fixture is, which brings the values back in the right order.
    Env no_xdg("XDG_CACHE_HOME", nullptr);
    // With XDG_CACHE_HOME gone the cache folder would come from HOME, and a relative HOME must not
    // be used, as the files would then land below the current directory.
    Env home("HOME", "relative/home");
    EXPECT_TRUE(copy_page_image_file(*f.app, 0, 0));
    EXPECT_FALSE(finish_image_copy(*f.app));
    EXPECT_EQ(f.toast(), "Couldn't copy the image: there is no folder for the copied file");
    // Looks in the current directory, where a folder made from the relative path would have
    // appeared.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(CopyPageImage, ADocumentThatForbidsCopyingWritesNothing) {
    QV_REQUIRE_CORPUS();
    if (!quorvant_testkit::tool_exists("qpdf") || !quorvant_testkit::tool_exists("pdfimages"))
        GTEST_SKIP() << "qpdf or pdfimages missing";
    quorvant_testkit::TempDir dir;
    const auto& row = kCorpusImages[0];
    // Encrypts with the user password "u", the owner password "o" and a 256-bit key, and denies
    // extraction.
    auto r = quorvant_testkit::run_tool({"qpdf", "--encrypt", "u", "o", "256", "--extract=n", "--",
                                         corpus_path(row.file), dir.file("locked.pdf")});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    Fixture f;
    // Opened with the user password, so the restrictions apply; the owner password would lift
    // them.
    f.open("locked.pdf", quorvant_testkit::read_file(dir.file("locked.pdf")), "u");
    f.serve(row);
    // Refused before a copy starts, hence no `finish_image_copy` in this test.
    EXPECT_FALSE(copy_page_image_file(*f.app, 0, 0));
    EXPECT_EQ(f.toast(), "The document's security settings don't allow copying text and images");
    // Cleared so that the same sentence below must come from the second attempt.
    f.app->toast.reset();
    EXPECT_FALSE(copy_page_image(*f.app, 0, 0));
    EXPECT_EQ(f.toast(), "The document's security settings don't allow copying text and images");
    EXPECT_FALSE(fs::exists(f.folder()));
    // The fake clipboard has no text and no picture until something is set, so both reads failing
    // means it was not touched.
    EXPECT_FALSE(f.clipboard->text());
    EXPECT_FALSE(f.clipboard->png());
}

TEST(CopyPageImage, ClipboardFailuresReachTheUserInItsWords) {
    QV_REQUIRE_CORPUS();
    using K = qt::ClipboardError::Kind;
    struct Row {
        K kind;
        const char* detail;
        std::string want;
    };
    const std::string unsupported =
        "The selected clipboard is not supported with the current system configuration.";
    // A missing display and a missing tool give the same general sentence, whatever the detail. A
    // failed call keeps its detail at the end, after a colon.
    for (const Row& r : {Row{K::NoDisplay, "", unsupported}, Row{K::ToolMissing, "", unsupported},
                         Row{K::Failed, "xclip: cannot open display",
                             "Unknown error while interacting with the clipboard: xclip: cannot "
                             "open display"}}) {
        SCOPED_TRACE(r.want);
        Fixture f;
        f.open("a.pdf", quorvant_testkit::read_file(corpus_path(kCorpusImages[0].file)));
        f.serve(kCorpusImages[0]);
        // Takes the place of the fixture's clipboard in the context, so both kinds of copy below
        // meet the refusal.
        f.harness.ctx().set_clipboard(std::make_shared<Refusing>(qt::ClipboardError{r.kind, r.detail}));
        // The pixels are made on the worker; the refusal comes when they are handed over.
        EXPECT_TRUE(copy_page_image(*f.app, 0, 0));
        EXPECT_FALSE(finish_image_copy(*f.app));
        EXPECT_EQ(f.toast(), "Couldn't copy the image: " + r.want);
        // The copy as a file goes through another clipboard call than the pixels, and must end in
        // the same words.
        EXPECT_TRUE(copy_page_image_file(*f.app, 0, 0));
        EXPECT_FALSE(finish_image_copy(*f.app));
        EXPECT_EQ(f.toast(), "Couldn't copy the image: " + r.want);
    }
}

// A worker that throws (a library's exception or anything else) reports either copy as failed
// instead of ending the process.
TEST(CopyPageImage, AWorkerThatThrowsReportsTheCopyAsFailed) {
    QV_REQUIRE_CORPUS();
    using Hook = void (*)(std::string_view);
    // Lambdas without captures, so they convert to the plain function pointer the hook takes. The
    // thrown 7 has no std::exception base, so a handler for that type alone would miss it.
    const std::vector<Hook> throwers = {
        [](std::string_view) { throw std::runtime_error("broken invariant"); },
        [](std::string_view) { throw 7; },
    };
    for (const Hook thrower : throwers) {
        for (const bool as_file : {false, true}) {
            SCOPED_TRACE(as_file ? "as a file" : "as pixels");
            Fixture f;
            f.open("a.pdf", quorvant_testkit::read_file(corpus_path(kCorpusImages[0].file)));
            f.serve(kCorpusImages[0]);
            // The hook is global state. It has to be in place before the worker starts and is
            // cleared after the copy has finished, ahead of the checks, so later rows and tests do
            // not inherit it.
            quorvant_ui::app::worker_fault_hook = thrower;
            // The start succeeds in both cases, because the exception is thrown on the worker;
            // `finished` is what carries the failure.
            const bool started = as_file ? copy_page_image_file(*f.app, 0, 0) : copy_page_image(*f.app, 0, 0);
            const bool finished = finish_image_copy(*f.app);
            quorvant_ui::app::worker_fault_hook = nullptr;
            EXPECT_TRUE(started);
            EXPECT_FALSE(finished);
            // Only the beginning is compared, so whatever follows it may differ between a thrown
            // exception and a thrown number.
            EXPECT_THAT(f.toast(), ::testing::StartsWith(
                                       "Couldn't copy the image: it failed unexpectedly in the background"));
            EXPECT_FALSE(f.clipboard->png());
            EXPECT_FALSE(f.clipboard->text());
            EXPECT_FALSE(fs::exists(f.folder()));
        }
    }
}

// The copy as pixels runs on a worker: the frame that starts it returns at once, and a later
// frame that finds it done puts the PNG on the clipboard, read back equal to the stored picture.
TEST(CopyPageImage, PixelsReachTheClipboardInALaterFrame) {
    QV_REQUIRE_CORPUS();
    const auto& row = kCorpusImages[0];
    Fixture f;
    f.open("doc.pdf", quorvant_testkit::read_file(corpus_path(row.file)));
    f.serve(row);
    QuorvantApp& app = *f.app;
    // A harness of its own, as the fixture's one draws nothing. Each `step` runs `image_copy_step`
    // once, the way a window frame would.
    qt::Harness frames([&](qt::Ui& ui) { image_copy_step(app, ui.ctx()); });
    frames.ctx().set_clipboard(f.clipboard);
    // The app and the frames must use the same context, and with it the same clipboard.
    app.ctx = &frames.ctx();
    ASSERT_TRUE(copy_page_image(app, 0, 0));
    EXPECT_FALSE(f.clipboard->png());
    // At most 6000 rounds with 5 ms of sleep, about 30 seconds, so a result that never comes fails
    // the test instead of hanging it. The sleep is skipped once the picture has arrived.
    for (int i = 0; i < 6000 && !f.clipboard->png(); ++i) {
        frames.step();
        if (!f.clipboard->png()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto png = f.clipboard->png();
    ASSERT_TRUE(png);
    // Once delivered, the copy must be gone from the app, so that later frames do not deliver it
    // again.
    EXPECT_FALSE(app.image_copy);
    EXPECT_EQ(f.toast(), "The image has been copied (" + std::to_string(row.width) + " \u00d7 " +
                             std::to_string(row.height) + " pixels)");
    const auto* doc = app.tab_document(0);
    ASSERT_TRUE(doc);
    // Reads the picture straight from the engine, without the worker or the PNG step, as the
    // reference for what came back from the clipboard.
    auto stored = quorvant_engine::document::page_image_rgba(*doc, app.session.services(), 0, 0);
    ASSERT_TRUE(stored) << stored.error();
    auto back = quorvant_engine::codec::decode(*png, quorvant_engine::codec::kCopyLimit);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, stored->width);
    EXPECT_EQ(back->height, stored->height);
    // A plain comparison keeps the pixel values out of the message when it fails.
    EXPECT_TRUE(back->pixels == stored->pixels);
}

// A copy made in the window after the image copy started owns the clipboard; a closed tab
// takes its copy along; a newer image copy replaces the running one.
TEST(CopyPageImage, ALaterCopyOrAClosedTabDropsTheRunningOne) {
    QV_REQUIRE_CORPUS();
    const auto& row = kCorpusImages[0];
    Fixture f;
    f.open("doc.pdf", quorvant_testkit::read_file(corpus_path(row.file)));
    f.serve(row);
    QuorvantApp& app = *f.app;
    // Read by the frame callback through a reference, so the test can switch the text copy on and
    // off between two steps.
    bool copy_text = false;
    qt::Harness frames([&](qt::Ui& ui) {
        // Runs before `image_copy_step`, so the step already sees the newer copy in the same frame
        // and has to give way to it.
        if (copy_text) ui.ctx().copy_text("later");
        image_copy_step(app, ui.ctx());
    });
    frames.ctx().set_clipboard(f.clipboard);
    app.ctx = &frames.ctx();

    ASSERT_TRUE(copy_page_image(app, 0, 0));
    frames.step();  // the first frame after the start only looks for the result
    // The worker may be done by the first frame, so either state is right here: still running, or
    // already on the clipboard.
    ASSERT_TRUE(app.image_copy || f.clipboard->png());
    // The dropping can be checked only while the copy still runs. If the worker was faster, this
    // part is passed over and the test goes on with the replacement below.
    if (app.image_copy) {
        copy_text = true;
        frames.step();
        EXPECT_FALSE(app.image_copy);
        // With the copy dropped there is nothing left to finish, and that counts as false.
        EXPECT_FALSE(finish_image_copy(app));
        EXPECT_FALSE(f.clipboard->png());
    }

    copy_text = false;
    ASSERT_TRUE(copy_page_image(app, 0, 0));
    // Kept to compare with the copy started next, which must be a different one and not the same
    // carried on.
    const auto first = app.image_copy;
    ASSERT_TRUE(copy_page_image(app, 0, 0));
    EXPECT_NE(app.image_copy, first);
    // Takes away the documents and the active tab directly, as if the tab had been closed while
    // its copy was running. The next frame has to notice and drop the copy.
    app.docs.clear();
    app.active.reset();
    frames.step();
    EXPECT_FALSE(app.image_copy);
}

// A cut deletes the image only while the document is the one it was copied from.
TEST(CopyPageImage, ACutLeavesAnImageThatChangedMeanwhile) {
    QV_REQUIRE_CORPUS();
    const auto& row = kCorpusImages[0];
    Fixture f;
    f.open("doc.pdf", quorvant_testkit::read_file(corpus_path(row.file)));
    f.serve(row);
    QuorvantApp& app = *f.app;
    // The number of changes before the test begins, used at the end to show that no edit was
    // added.
    const auto changes = app.tab_document(0)->changes;
    auto cut = std::make_shared<const quorvant_engine::edit::Edit>(
        quorvant_engine::edit::EditImage{{}, 0, 0});
    // The edit is handed over with the copy and is due once the pixels are on the clipboard, which
    // is how a cut deletes its image.
    ASSERT_TRUE(copy_page_image(app, 0, 0, cut));
    // Stands for an edit made while the copy runs: the counter no longer agrees with the one at
    // the start.
    app.tab_document(0)->changes += 1;
    // Still true, because the copy itself succeeded and its picture is on the clipboard. Only the
    // deletion is held back, and the toast tells the user why.
    EXPECT_TRUE(finish_image_copy(app));
    EXPECT_TRUE(f.clipboard->png());
    EXPECT_EQ(f.toast(), "The page has changed; select the image again");
    // The one step up is the test's own; an applied deletion would have raised the count further.
    EXPECT_EQ(app.tab_document(0)->changes, changes + 1);
}

}  // namespace

// "Redact" marks the image's box for redaction as one edit and says so.
TEST(PageImageMenu, RedactMarksTheImageBox) {
    QV_REQUIRE_CORPUS();
    const auto& row = kCorpusImages[0];
    Fixture f;
    f.open("a.pdf", quorvant_testkit::read_file(corpus_path(row.file)));
    f.serve(row);
    const auto changes = f.app->tab_document(0)->changes;
    quorvant_ui::app::page_image_action(*f.app, 0, {quorvant_ui::canvas::ImageAction::Redact, 0, 0});
    EXPECT_EQ(f.toast(), "The image is marked for redaction. Apply it with Redact a PDF");
    const auto* doc = f.app->tab_document(0);
    // One step, so a single undo takes the mark back.
    EXPECT_EQ(doc->changes, changes + 1);
    // `undo.back()` is read through the editor next, so the test stops here if the document has
    // none.
    ASSERT_TRUE(doc->editor);
    EXPECT_EQ(doc->editor->undo.back().label.text, "Add redaction mark");
}

// The menu's entries whose part of the window is still missing say so, each in its own words;
// the recognition entry opens its dialog (which says so in turn until it is built) and "Create
// Link…" opens the link dialog for a new link over the image.
TEST(PageImageMenu, EntriesWithoutTheirDialogSayWhatIsMissing) {
    QV_REQUIRE_CORPUS();
    const auto& row = kCorpusImages[0];
    // An empty `toast` expects silence, and `dialog` is the name of the dialog kind that must be
    // open afterwards.
    struct Case {
        quorvant_ui::canvas::ImageAction action;
        const char* toast;
        const char* dialog;
    };
    const Case cases[] = {
        {quorvant_ui::canvas::ImageAction::Link, "", "LinkProps"},
        {quorvant_ui::canvas::ImageAction::RecognizeText, "", "RecognizeText"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.action));
        Fixture f;
        f.open("a.pdf", quorvant_testkit::read_file(corpus_path(row.file)));
        f.serve(row);
        const auto changes = f.app->tab_document(0)->changes;
        quorvant_ui::app::page_image_action(*f.app, 0, {c.action, 0, 0});
        EXPECT_EQ(f.toast(), c.toast);
        // Without an open dialog this compares an empty text, so the failure shows as a missing
        // name and not as a crash.
        EXPECT_EQ(f.app->dialog ? std::string(quorvant_ui::state::kind_name(f.app->dialog->kind)) : std::string(), c.dialog);
        // Opening a dialog must leave the document as it was; a change may come only when the user
        // confirms.
        EXPECT_EQ(f.app->tab_document(0)->changes, changes);
        if (c.action == quorvant_ui::canvas::ImageAction::Link) {
            ASSERT_TRUE(f.app->link_draft);
            // The draft must describe a new link, not an edit of one that is already on the page.
            EXPECT_FALSE(f.app->link_draft->existing);
            EXPECT_EQ(f.app->link_draft->page, 0u);
            // The rectangle comes from the image's box and must have a positive width, left edge
            // before right edge.
            EXPECT_LT(f.app->link_draft->rect[0], f.app->link_draft->rect[2]);
        }
    }
}

}  // namespace copy_test
