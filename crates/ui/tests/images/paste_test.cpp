// Pasting pictures with the paste key, on the real engine and libraries with an in-memory
// clipboard: the window's own copy, as a file or as pixels, goes onto another page drawing the
// image object it came from; pixels from another program become "Pasted image.png"; a file list
// names only the window's own copies, and text is no picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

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
#include "quorvant_ui/workflows/create_ui.hpp"

namespace paste_test {

namespace {

namespace fs = std::filesystem;
namespace qt = quorvant_toolkit;
using quorvant_ui::app::QuorvantApp;

// The application on the default services, file jobs run at once, a headless context with an
// in-memory clipboard and a cache folder of its own; encrypted-with-images.pdf open, whose
// page 1 draws image 8 (a 555 × 600 JPEG in 222 × 240 points) and image 9, page 2 image 9.
struct Fixture {
    quorvant_testkit::TempDir home;
    std::optional<std::string> old_cache;
    std::unique_ptr<QuorvantApp> app;
    qt::Harness harness{[](qt::Ui&) {}};
    std::shared_ptr<qt::Clipboard> clipboard = qt::make_fake_clipboard();

    Fixture() {
        if (const char* c = std::getenv("XDG_CACHE_HOME")) old_cache = c;
        setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
        quorvant_ui::app::FrameServices s;
        s.run_file_job = [](std::function<void()> work) { work(); };
        app = std::make_unique<QuorvantApp>(std::move(s));
        app->session = quorvant_engine::Session(quorvant_engine::Services::defaults());
        harness.ctx().set_clipboard(clipboard);
        app->ctx = &harness.ctx();
        const std::string bytes = quorvant_testkit::read_file(
            (quorvant_testkit::corpus_dir() / "qpdf/encrypted-with-images.pdf").string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto prepared = app->session.prepare_open("images.pdf", std::nullopt, buf, std::nullopt);
        EXPECT_TRUE(prepared) << prepared.error().message();
        if (!prepared) return;
        auto id = app->finish_open("images.pdf", std::nullopt, bytes.size(), std::move(*prepared), true);
        EXPECT_TRUE(id) << id.error();
    }
    ~Fixture() {
        if (old_cache) setenv("XDG_CACHE_HOME", old_cache->c_str(), 1);
        else unsetenv("XDG_CACHE_HOME");
    }
    fs::path folder() const { return fs::path(home.path()) / "Quorvant" / "Clipboard"; }
    const quorvant_engine::document::Document& doc() const { return *app->tab_document(0); }
    // The index on page 1 of the placement that draws object `num`.
    std::uint64_t image_index(std::uint32_t num) const {
        const auto images = quorvant_engine::document::page_images(doc(), app->session.services(), 0);
        for (std::size_t i = 0; i < images.size(); ++i)
            if (images[i].xobject && images[i].xobject->num == num) return i;
        ADD_FAILURE() << "page 1 draws no object " << num;
        return 0;
    }
    // The paste key on page `page` of the view, and the file jobs it started taken in.
    void paste_on(std::uint64_t page) {
        app->docs[0].page = page;
        quorvant_ui::app::paste_clipboard_image(*app);
        app->poll_file_jobs(nullptr);
    }
    std::vector<quorvant_edit::added::Added> added() const {
        auto items = app->session.services().edit->list_added(doc().editor->doc);
        EXPECT_TRUE(items);
        return items ? *items : std::vector<quorvant_edit::added::Added>{};
    }
    std::string last_undo() const {
        return doc().editor->undo.empty() ? std::string() : doc().editor->undo.back().label.text;
    }
};

std::vector<std::uint8_t> tiny_png() {
    const std::vector<std::uint8_t> rgba{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,
                                         9, 9, 9, 255, 90, 90, 90, 255, 200, 1, 2, 255};
    auto png = quorvant_ui::workflows::create_ui::png_from_rgba(3, 2, rgba);
    EXPECT_TRUE(png);
    return png ? *png : std::vector<std::uint8_t>{};
}

}  // namespace

TEST(PastePicture, TheWindowsOwnCopyGoesOnAnotherPageDrawingTheObjectItCameFrom) {
    QV_REQUIRE_CORPUS();
    for (const bool as_file : {true, false}) {
        SCOPED_TRACE(as_file ? "copied as a file" : "copied as pixels");
        Fixture f;
        ASSERT_TRUE(f.app->tab_document(0));
        const std::uint64_t image = f.image_index(8);
        ASSERT_TRUE(as_file ? quorvant_ui::app::copy_page_image_file(*f.app, 0, image)
                            : quorvant_ui::app::copy_page_image(*f.app, 0, image));
        ASSERT_TRUE(quorvant_ui::app::finish_image_copy(*f.app)) << f.app->toast.value_or("");
        const auto changes = f.doc().changes;
        f.paste_on(1);
        EXPECT_EQ(f.doc().changes, changes + 1) << f.app->toast.value_or("");
        EXPECT_EQ(f.last_undo(), "Paste");
        const auto items = f.added();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].page, 1u);
        const auto* picture = items[0].content.image();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->image.num, 8u);
        EXPECT_EQ(picture->image.generation, 0u);
        // At the size it had where it was copied, centred on the 612 × 792 page.
        const std::array<double, 4> want{195, 276, 417, 516};
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(picture->rect[i], want[i], 0.01) << i;

        // Pasted again on the page it came from, it still draws the same object.
        f.paste_on(0);
        const auto again = f.added();
        ASSERT_EQ(again.size(), 2u);
        for (const auto& item : again) {
            ASSERT_TRUE(item.content.image());
            EXPECT_EQ(item.content.image()->image.num, 8u);
        }
    }
}

TEST(PastePicture, OtherPixelsAreAddedAsPastedImageAndOtherFilesOrTextAreNot) {
    QV_REQUIRE_CORPUS();
    Fixture f;
    ASSERT_TRUE(f.app->tab_document(0));

    // Pixels from another program, also after a copy of the window's own.
    ASSERT_TRUE(quorvant_ui::app::copy_page_image(*f.app, 0, f.image_index(8)));
    ASSERT_TRUE(quorvant_ui::app::finish_image_copy(*f.app));
    ASSERT_TRUE(f.clipboard->set_png(tiny_png()));
    auto changes = f.doc().changes;
    f.paste_on(1);
    EXPECT_EQ(f.doc().changes, changes + 1) << f.app->toast.value_or("");
    EXPECT_EQ(f.last_undo(), "Add image");
    auto items = f.added();
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].content.image());
    EXPECT_NE(items[0].content.image()->image.num, 8u);
    EXPECT_NE(items[0].content.image()->image.num, 9u);

    // Bytes that are no PNG, text, a file outside the clipboard folder, a folder file not of
    // the copied form, and two files: nothing is pasted.
    quorvant_testkit::TempDir elsewhere;
    const std::string jpeg = elsewhere.file("photo p1 img1.jpg");
    const auto file = quorvant_engine::document::page_image_copy_file(f.doc(), f.app->session.services(), 0,
                                                                      f.image_index(8));
    ASSERT_TRUE(file) << file.error();
    quorvant_testkit::write_file(jpeg, std::string(file->bytes.begin(), file->bytes.end()));
    fs::create_directories(f.folder());
    const std::string notes = (f.folder() / "notes.jpg").string();
    quorvant_testkit::write_file(notes, std::string(file->bytes.begin(), file->bytes.end()));
    changes = f.doc().changes;
    ASSERT_TRUE(f.clipboard->set_png({0x89, 'P', 'N', 'X'}));
    f.paste_on(1);
    ASSERT_TRUE(f.clipboard->set_text("a picture of a cat"));
    f.paste_on(1);
    for (const auto& list : std::vector<std::vector<std::string>>{{jpeg}, {notes}, {jpeg, notes}}) {
        ASSERT_TRUE(f.clipboard->set_files(list));
        f.paste_on(1);
    }
    EXPECT_EQ(f.doc().changes, changes);

    // A copy an earlier run left in the clipboard folder is the window's own: it is pasted,
    // though nothing says which object it came from.
    f.app->copied_image.reset();
    const std::string left = (f.folder() / "images p1 img1.jpg").string();
    quorvant_testkit::write_file(left, std::string(file->bytes.begin(), file->bytes.end()));
    ASSERT_TRUE(f.clipboard->set_files({left}));
    f.paste_on(1);
    EXPECT_EQ(f.doc().changes, changes + 1) << f.app->toast.value_or("");
    EXPECT_EQ(f.last_undo(), "Paste");
    EXPECT_EQ(f.added().size(), 2u);
}

}  // namespace paste_test
