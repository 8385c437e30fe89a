// New PDFs made in memory: the blank page, pages from picked images through the image-import
// screen, a page from the clipboard and image or text files opened like documents, each a new
// tab with unsaved work; the clipboard's PNG and the names of new PDFs.

#include "dialogs_fixture.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_engine/codec.hpp"
#include "quorvant_engine/queries.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/clipboard.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/workflows/create_ui.hpp"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace create_test {

namespace {

using namespace dialogs_test;
namespace cu = quorvant_ui::workflows::create_ui;
using K = st::DialogKind;
using Bytes = quorvant_engine::doc_state::Bytes;

Bytes shared(std::vector<std::uint8_t> v) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(v));
}

// RGBA pixels whose every byte differs from its neighbours.
std::vector<std::uint8_t> pattern(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return px;
}

std::vector<std::uint8_t> png_of(std::uint32_t w, std::uint32_t h) {
    auto png = cu::png_from_rgba(w, h, pattern(w, h));
    EXPECT_TRUE(png);
    return png ? *png : std::vector<std::uint8_t>{};
}

// A clipboard that can hold an image and a text at once, as some desktops offer both.
class BothClipboard final : public qt::Clipboard {
public:
    std::optional<std::string> text_;
    std::optional<std::vector<std::uint8_t>> png_;
    quorvant_core::Result<std::string, qt::ClipboardError> text() override {
        if (!text_) return std::unexpected(qt::ClipboardError{qt::ClipboardError::Kind::Empty, {}});
        return *text_;
    }
    quorvant_core::Result<void, qt::ClipboardError> set_text(const std::string& t) override {
        text_ = t;
        return {};
    }
    quorvant_core::Result<std::vector<std::uint8_t>, qt::ClipboardError> png() override {
        if (!png_) return std::unexpected(qt::ClipboardError{qt::ClipboardError::Kind::NoDisplay, {}});
        return *png_;
    }
    quorvant_core::Result<void, qt::ClipboardError> set_png(std::vector<std::uint8_t> p) override {
        png_ = std::move(p);
        return {};
    }
    quorvant_core::Result<void, qt::ClipboardError> set_files(const std::vector<std::string>&) override {
        return {};
    }
};

// The real creation library, with the texts handed to from_text kept.
class RecordingCreate final : public quorvant_create::Service {
public:
    std::shared_ptr<quorvant_create::Service> real = quorvant_create::default_service();
    std::vector<std::pair<std::string, std::string>> texts;  // (title, text)
    std::optional<quorvant_create::SourceKind> source_kind(const std::string& n,
                                                           const Bytes& b) override {
        return real->source_kind(n, b);
    }
    std::string decode_text(const Bytes& b) override { return real->decode_text(b); }
    quorvant_create::Result<std::vector<std::uint8_t>> from_images_with_resolution(
        const quorvant_create::Images& i, std::optional<double> r) override {
        return real->from_images_with_resolution(i, r);
    }
    quorvant_create::Result<std::vector<std::uint8_t>> from_text(const std::string& title,
                                                                 const std::string& text, double w,
                                                                 double h, double s) override {
        texts.emplace_back(title, text);
        return real->from_text(title, text, w, h, s);
    }
    quorvant_create::Result<std::vector<std::uint8_t>> from_text_escaped(
        const std::string& title, const std::string& text, double w, double h,
        double s) override {
        return real->from_text_escaped(title, text, w, h, s);
    }
    quorvant_create::Result<quorvant_create::ImageObject> image_xobject(
        quorvant_create::Doc& d, const std::string& n, const Bytes& b) override {
        return real->image_xobject(d, n, b);
    }
};

// The dialog host's own finish for "Create", in place of the fixture's recorder.
void real_create_images(Fixture& f) {
    f.services().create_images = d::Services::defaults().create_images;
}

const quorvant_engine::document::Document& last_doc(Fixture& f) {
    auto found = f.app->session.find(f.app->docs.back().doc);
    EXPECT_TRUE(found);
    return **found;
}

std::string tab_name(Fixture& f) { return quorvant_engine::queries::display_name(last_doc(f)); }

// Opens bytes as a file opened by the user would be, and takes the file jobs' answers in.
void open_file(Fixture& f, const std::string& name, const std::string& bytes) {
    auto r = f.app->open_bytes_with_focus(
        name, std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end()), true);
    EXPECT_TRUE(r) << (r ? "" : r.error());
    f.app->poll_file_jobs(nullptr);
}

// ---- the clipboard's PNG ----

// A side past 32 bits, a zero side, a wrong count, and sides whose product times four wraps
// around 64 bits to the very count given: none is encoded.
TEST(PngFromRgba, RefusesWhatItCannotEncode) {
    const std::vector<std::uint8_t> one(4, 0xff);
    struct Row {
        const char* what;
        std::uint64_t w, h;
        std::size_t bytes;
        std::string_view error;
    } rows[] = {
        {"width past 32 bits", 1ull << 32, 1, 4, "number too large to fit in target type"},
        {"height past 32 bits", 1, 1ull << 32, 4, "number too large to fit in target type"},
        {"zero width", 0, 5, 0, "the clipboard image is empty or malformed"},
        {"zero height", 5, 0, 0, "the clipboard image is empty or malformed"},
        {"short", 2, 2, 12, "the clipboard image is empty or malformed"},
        {"long", 1, 1, 8, "the clipboard image is empty or malformed"},
        // 2147418113 × 2147549185 × 4 = 2^64 + 4.
        {"wrapping product", 2147418113ull, 2147549185ull, 4,
         "the clipboard image is empty or malformed"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const std::vector<std::uint8_t> px(r.bytes, 0x80);
        auto png = cu::png_from_rgba(r.w, r.h, px);
        ASSERT_FALSE(png);
        EXPECT_EQ(png.error(), r.error);
    }
}

// A valid image decodes back to the same pixels, and the file holds the header, the data and
// the end, nothing else.
TEST(PngFromRgba, DecodesBackToTheSamePixels) {
    for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {257u, 3u}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const auto px = pattern(w, h);
        auto png = cu::png_from_rgba(w, h, px);
        ASSERT_TRUE(png) << png.error();
        auto back = quorvant_engine::codec::decode(*png, quorvant_engine::codec::kCopyLimit);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(back->width, w);
        EXPECT_EQ(back->height, h);
        EXPECT_EQ(back->pixels, px);
        std::vector<std::string> chunks;
        for (std::size_t at = 8; at + 8 <= png->size();) {
            const std::uint32_t len = (std::uint32_t{(*png)[at]} << 24) |
                                      (std::uint32_t{(*png)[at + 1]} << 16) |
                                      (std::uint32_t{(*png)[at + 2]} << 8) | (*png)[at + 3];
            chunks.emplace_back(png->begin() + static_cast<std::ptrdiff_t>(at + 4),
                                png->begin() + static_cast<std::ptrdiff_t>(at + 8));
            at += 12 + len;
        }
        EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
        EXPECT_EQ((*png)[24], 8);  // bit depth
        EXPECT_EQ((*png)[25], 6);  // RGBA
        EXPECT_EQ((*png)[28], 0);  // not interlaced
    }
}

// ---- names ----

TEST(CreateNames, FromTheFilesPicked) {
    auto some = shared({1});
    struct Row {
        std::vector<std::string> files;
        std::string name;
    } rows[] = {
        {{"photo.jpeg"}, "photo.pdf"},
        {{"scan"}, "scan.pdf"},
        {{"archive.tar.gz"}, "archive.tar.pdf"},
        {{"a.png", "b.png", "c.png"}, "Images.pdf"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::pair<std::string, Bytes>> files;
        for (const auto& n : r.files) files.emplace_back(n, some);
        EXPECT_EQ(cu::images_pdf_name(files), r.name);
    }
    EXPECT_EQ(cu::pdf_name_for("notes.txt"), "notes.pdf");
}

// ---- what the clipboard holds ----

TEST(ReadClipboard, ImageBeforeTextAndBlankTextIsNone) {
    EXPECT_FALSE(cu::read_clipboard(nullptr));
    BothClipboard c;
    EXPECT_FALSE(cu::read_clipboard(&c)) << "nothing there, no display";
    c.text_ = std::string(12, ' ') + "\n";
    EXPECT_FALSE(cu::read_clipboard(&c));
    c.text_ = "\n\n  Hello\n";
    auto text = cu::read_clipboard(&c);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::get<std::string>(*text), "\n\n  Hello\n") << "handed on untrimmed";
    // Asked for an image, xclip hands out the text when that is all there is.
    c.png_ = std::vector<std::uint8_t>(c.text_->begin(), c.text_->end());
    text = cu::read_clipboard(&c);
    ASSERT_TRUE(text);
    EXPECT_TRUE(std::holds_alternative<std::string>(*text));
    c.png_ = png_of(2, 2);
    auto image = cu::read_clipboard(&c);
    ASSERT_TRUE(image);
    ASSERT_TRUE(std::holds_alternative<cu::ClipboardPng>(*image));
    EXPECT_EQ(std::get<cu::ClipboardPng>(*image).bytes, *c.png_);
}

// ---- the app ----

// "New blank PDF": one US Letter page named "Untitled.pdf", unsaved, whose close asks first;
// a comment summary (open_created) behaves the same.
TEST(CreatePdf, BlankPageIsAnUnsavedLetterTabWhoseCloseAsks) {
    Fixture f;
    f.app->services().commands.create_blank(*f.app);
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    EXPECT_EQ(f.app->active, std::optional<std::size_t>(0));
    EXPECT_EQ(tab_name(f), "Untitled.pdf");
    const auto& doc = last_doc(f);
    ASSERT_EQ(doc.info.pages.size(), 1u);
    EXPECT_EQ(doc.info.pages[0].size, (std::pair<float, float>{612, 792}));
    EXPECT_FALSE(doc.path);
    EXPECT_TRUE(doc.modified);
    EXPECT_GT(doc.changes, 0u);
    EXPECT_TRUE(f.app->has_unsaved_work(0));
    f.app->request_close_tab(0);
    EXPECT_TRUE(f.app->close_request) << "closing asks to save";
    EXPECT_EQ(f.app->docs.size(), 1u);
    f.app->close_request.reset();

    const std::string made = pdf_with_info({{"Title", "Summary"}});
    f.app->open_created(shared({made.begin(), made.end()}), "Summary of comments on x.pdf",
                        "Created a comment summary");
    ASSERT_EQ(f.app->docs.size(), 2u);
    EXPECT_EQ(f.app->toast, "Created a comment summary");
    EXPECT_TRUE(f.app->has_unsaved_work(1));
    f.app->request_close_tab(1);
    EXPECT_TRUE(f.app->close_request);
}

// The application's reading colours and full screen reach a new tab.
TEST(CreatePdf, NewTabTakesReadingColoursAndTheFullScreenLayout) {
    Fixture f;
    const quorvant_render::reading::ReadingParams colours{{250, 240, 200}, {20, 20, 30}, true, false};
    f.app->reading_colors = colours;
    f.app->full_screen = true;
    f.app->create_blank();
    ASSERT_EQ(f.app->docs.size(), 1u);
    EXPECT_EQ(last_doc(f).render_config.reading, std::optional(colours));
    const auto& view = f.app->docs.back();
    EXPECT_TRUE(view.saved_view) << "prepared as entering full screen prepares every tab";
    EXPECT_EQ(view.fit, quorvant_ui::canvas::Fit::Page);
    EXPECT_FALSE(view.continuous);
}

// The opening step's failures by kind, and "Couldn't open the result: …" from open_created.
TEST(CreatePdf, OpeningFailuresSayWhy) {
    Fixture f;
    auto failed = f.app->open_created_bytes("x.pdf", std::unexpected(std::string("made badly")));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "made badly");
    f.app->open_created(shared({'n', 'o', 'p', 'e'}), "x.pdf", "Done");
    ASSERT_TRUE(f.app->toast);
    EXPECT_TRUE(f.app->toast->starts_with(
        "Couldn't open the result: the file is not a readable PDF: "))
        << *f.app->toast;
    EXPECT_TRUE(f.app->docs.empty());
}

struct ClipboardFixture : Fixture {
    std::shared_ptr<BothClipboard> clip = std::make_shared<BothClipboard>();
    std::shared_ptr<RecordingCreate> create = std::make_shared<RecordingCreate>();
    ClipboardFixture() {
        auto services = quorvant_engine::Services::defaults();
        services.create = create;
        app->session = quorvant_engine::session::Session(std::move(services));
        h->ctx().set_clipboard(clip);
        run(2);
    }
    void paste() {
        app->toast.reset();
        app->services().commands.create_from_clipboard(*app);
        run(2);
    }
};

TEST(CreateFromClipboard, BlankTextIsNoneAndOtherTextGoesUntrimmed) {
    ClipboardFixture f;
    f.paste();
    EXPECT_EQ(f.app->toast, "The clipboard has no image or text") << "nothing there";
    f.clip->text_ = std::string(12, ' ') + "\n";
    f.paste();
    EXPECT_EQ(f.app->toast, "The clipboard has no image or text");
    EXPECT_TRUE(f.app->docs.empty());
    EXPECT_TRUE(f.create->texts.empty());

    f.clip->text_ = "\n\nFirst line\nSecond line";
    f.paste();
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    EXPECT_EQ(tab_name(f), "Clipboard.pdf");
    ASSERT_EQ(f.create->texts.size(), 1u);
    EXPECT_EQ(f.create->texts[0].first, "Clipboard");
    EXPECT_EQ(f.create->texts[0].second, "\n\nFirst line\nSecond line");
    EXPECT_TRUE(last_doc(f).modified);
    EXPECT_EQ(last_doc(f).info.pages[0].size, (std::pair<float, float>{612, 792}));
}

// With both an image and a text, the page is the image's, one pixel a point.
TEST(CreateFromClipboard, AnImageWinsOverText) {
    ClipboardFixture f;
    f.clip->text_ = "words";
    f.clip->png_ = png_of(100, 50);
    f.paste();
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    EXPECT_EQ(tab_name(f), "Clipboard.pdf");
    EXPECT_TRUE(f.create->texts.empty());
    EXPECT_EQ(last_doc(f).info.pages[0].size, (std::pair<float, float>{100, 50}));
    // A PNG cut short fails with the codec's words, and no tab.
    f.clip->png_ = png_of(4, 4);
    f.clip->png_->resize(20);
    f.paste();
    EXPECT_EQ(f.app->docs.size(), 1u);
    ASSERT_TRUE(f.app->toast);
    EXPECT_TRUE(f.app->toast->starts_with("Couldn't create a PDF: ")) << *f.app->toast;
}

// A Clip whose byte count does not match its size is refused, and nothing opens.
TEST(CreateFromClipboard, MalformedClipSaysSo) {
    ClipboardFixture f;
    f.app->create_from_clip(cu::ClipImage{4, 4, std::vector<std::uint8_t>(12)});
    f.run(2);
    EXPECT_EQ(f.app->toast, "Couldn't create a PDF: the clipboard image is empty or malformed");
    EXPECT_TRUE(f.app->docs.empty());
}

struct ImagesFixture : Fixture {
    quorvant_testkit::TempDir dir;
    std::vector<std::string> paths;
    ImagesFixture() {
        real_create_images(*this);
        for (auto [name, pw, ph] : {std::tuple{"photo.png", 30u, 20u}, {"scan", 10u, 40u},
                                  {"c.png", 8u, 8u}, {"d.png", 5u, 5u}, {"e.png", 6u, 6u}}) {
            const auto png = png_of(pw, ph);
            quorvant_testkit::write_file(dir.file(name),
                                         std::string_view(reinterpret_cast<const char*>(png.data()),
                                                          png.size()));
            paths.push_back(dir.file(name));
        }
    }
    void pick(std::vector<std::string> chosen) {
        app->pickers.preset = std::move(chosen);
        app->services().commands.create_from_images_dialog(*app);
        run(4);
    }
    const qt::AccessNode* custom_field() {
        for (const auto& n : h->tree().nodes())
            if (n.role == Role::SpinButton && n.label == "Use custom DPI") return &n;
        return nullptr;
    }
};

// A document made from an image has no file of its own: its Save As (and its first Save) starts
// in the folder of the image it came from, whether the image was opened like a document or
// picked for Create from images.
TEST(CreateFromImages, SaveAsStartsInTheFolderOfTheImageItCameFrom) {
    ImagesFixture f;
    f.pick({f.paths[0], f.paths[1]});
    f.h->click_node(Role::Button, "Create");
    f.run(4);
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    const std::filesystem::path shots = std::filesystem::path(f.dir.path()) / "shots";
    std::filesystem::create_directory(shots);
    const auto png = png_of(12, 9);
    const std::string photo = (shots / "desk.png").string();
    quorvant_testkit::write_file(photo, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    auto opened = f.app->open_bytes_with_focus(
        "desk.png", std::make_shared<const std::vector<std::uint8_t>>(png.begin(), png.end()), photo, true);
    ASSERT_TRUE(opened) << opened.error();
    f.app->poll_file_jobs(nullptr);
    ASSERT_EQ(f.app->docs.size(), 2u) << f.app->toast.value_or("");
    EXPECT_EQ(tab_name(f), "desk.pdf");

    std::vector<quorvant_ui::platform::pickers::Ask> asked;
    f.app->services().show_picker = [&](QuorvantApp&, quorvant_ui::platform::pickers::Waiting w) {
        asked.push_back(w.ask);
    };
    f.app->last_picker_folder.reset();
    f.app->pickers.preset.reset();
    struct Row {
        std::size_t tab;
        bool save_as;
        std::string folder, name;
    } rows[] = {{1, true, shots.string(), "desk.pdf"},
                {1, false, shots.string(), "desk.pdf"},
                {0, true, f.dir.path(), "Images.pdf"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name + (r.save_as ? " save as" : " save"));
        f.app->save_then(r.tab, r.save_as, {});
        f.run(2);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked.back().kind, quorvant_ui::platform::pickers::AskKind::SaveFile);
        EXPECT_EQ(asked.back().folder, std::optional<std::string>(r.folder));
        EXPECT_EQ(asked.back().file_name, std::optional<std::string>(r.name));
        asked.clear();
        f.app->pickers.showing->store(false);  // the dialog closed unanswered
    }
}

// One unreadable file among five: its whole path in the message, no screen, no import.
TEST(CreateFromImages, OneUnreadableFileAmongFiveGivesNoScreen) {
    ImagesFixture f;
    auto chosen = f.paths;
    chosen[2] = f.dir.file("missing.png");
    f.pick(chosen);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->image_import);
    ASSERT_TRUE(f.app->toast);
    EXPECT_TRUE(f.app->toast->starts_with("Couldn't read " + chosen[2] + ": ")) << *f.app->toast;
    // A folder in place of a file is refused the same way, without waiting on it.
    f.pick({f.paths[0], f.dir.path()});
    EXPECT_FALSE(f.app->dialog);
    EXPECT_TRUE(f.app->toast->starts_with("Couldn't read " + f.dir.path() + ": "));
    f.pick({});
    EXPECT_FALSE(f.app->dialog) << "a cancelled pick does nothing";
}

// The screen: the count, the choices, the DPI field enabled only for the third; "Create" makes
// one page per image in the order picked at the chosen resolution; Cancel drops the import.
TEST(CreateFromImages, TheScreenChoosesTheResolutionAndCreates) {
    ImagesFixture f;
    f.pick({f.paths[0], f.paths[1]});
    ASSERT_EQ(f.app->dialog, std::optional(st::Dialog(K::CreateImages)));
    ASSERT_TRUE(f.app->image_import);
    EXPECT_EQ(f.app->image_import->files.size(), 2u);
    EXPECT_EQ(f.app->image_import->files[1].first, "scan");
    EXPECT_TRUE(f.shows(Role::Label, "Create PDF from images"));
    EXPECT_TRUE(f.shows(Role::Label, "Selected image files: 2"));
    ASSERT_TRUE(f.custom_field());
    EXPECT_TRUE(f.custom_field()->disabled);
    f.h->click_node(Role::RadioButton, "Use 72 DPI (one point per pixel)");
    f.run(2);
    EXPECT_EQ(f.app->image_import->choice, 1);
    EXPECT_TRUE(f.custom_field()->disabled);
    f.h->click_node(Role::RadioButton, "Use custom DPI");
    f.run(2);
    EXPECT_EQ(f.app->image_import->choice, 2);
    EXPECT_FALSE(f.custom_field()->disabled);
    EXPECT_EQ(f.custom_field()->value, std::optional<double>(300));
    f.app->image_import->custom_resolution = 144;
    f.h->click_node(Role::Button, "Create");
    f.run(4);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->image_import);
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    EXPECT_EQ(tab_name(f), "Images.pdf");
    const auto& pages = last_doc(f).info.pages;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].size, (std::pair<float, float>{15, 10}));  // 30 × 20 pixels at 144 DPI
    EXPECT_EQ(pages[1].size, (std::pair<float, float>{5, 20}));
    EXPECT_TRUE(last_doc(f).modified);

    // One image alone is named after it; Cancel creates nothing and drops the import.
    f.pick({f.paths[1]});
    ASSERT_TRUE(f.app->image_import);
    f.h->click_node(Role::Button, "Cancel");
    f.run(3);
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.app->image_import);
    EXPECT_EQ(f.app->docs.size(), 1u);
    f.pick({f.paths[1]});
    f.h->click_node(Role::Button, "Create");
    f.run(4);
    ASSERT_EQ(f.app->docs.size(), 2u);
    EXPECT_EQ(tab_name(f), "scan.pdf");
}

// ---- files opened like documents ----

TEST(OpenConverted, TextAndImagesBecomePdfTabsAndPdfsAreDeclined) {
    Fixture f;
    const std::string notes = "First line of notes\nSecond line of notes\n";
    open_file(f, "notes.txt", notes);
    ASSERT_EQ(f.app->docs.size(), 1u) << f.app->toast.value_or("");
    EXPECT_EQ(tab_name(f), "notes.pdf");
    EXPECT_TRUE(last_doc(f).modified);
    if (quorvant_testkit::tool_exists("pdftotext")) {
        quorvant_testkit::TempDir dir;
        const auto& bytes = *last_doc(f).bytes;
        quorvant_testkit::write_file(
            dir.file("n.pdf"),
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const auto text = quorvant_testkit::run_tool({"pdftotext", dir.file("n.pdf"), "-"});
        EXPECT_NE(text.out.find("First line of notes"), std::string::npos) << text.out;
        EXPECT_NE(text.out.find("Second line of notes"), std::string::npos) << text.out;
    }
    const auto png = png_of(40, 30);
    open_file(f, "photo.png", std::string(png.begin(), png.end()));
    ASSERT_EQ(f.app->docs.size(), 2u);
    EXPECT_EQ(tab_name(f), "photo.pdf");
    EXPECT_EQ(last_doc(f).info.pages[0].size, (std::pair<float, float>{40, 30}));
    // A PDF is declined here and opens as itself, with nothing unsaved.
    open_file(f, "plain.pdf", pdf_with_info({{"Title", "T"}}));
    ASSERT_EQ(f.app->docs.size(), 3u);
    EXPECT_EQ(tab_name(f), "plain.pdf");
    EXPECT_FALSE(last_doc(f).modified);
    EXPECT_FALSE(f.app->open_converted("plain.pdf", last_doc(f).bytes, true).has_value());
}

}  // namespace

namespace {

// Peer-made images through the screen at each choice, the result checked with Poppler and qpdf:
// two PNGs from pdftoppm, a TIFF and a 3000 × 1500 JPEG at 300 DPI from ImageMagick.
TEST(CreateFromImages, RealImagesAtEachChoiceCheckedWithPeerTools) {
    for (const char* tool : {"pdftoppm", "convert", "pdfinfo", "pdfimages", "qpdf"}) {
        if (!quorvant_testkit::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    }
    const auto source = quorvant_testkit::corpus_dir() / "pdfjs" / "tracemonkey.pdf";
    if (!std::filesystem::exists(source)) GTEST_SKIP() << "corpus missing";
    ImagesFixture f;
    const auto& d = f.dir;
    ASSERT_EQ(quorvant_testkit::run_tool({"pdftoppm", "-png", "-r", "20", "-f", "1", "-l", "2",
                                          source.string(), d.file("page")})
                  .exit_code,
              0);
    ASSERT_EQ(quorvant_testkit::run_tool({"convert", "-size", "200x100", "gradient:red-blue",
                                          d.file("strip.tif")})
                  .exit_code,
              0);
    // A gradient: ImageMagick's fractal plasma took ten times as long to make the same size.
    ASSERT_EQ(quorvant_testkit::run_tool({"convert", "-size", "3000x1500", "gradient:orange-navy",
                                          "-units", "PixelsPerInch", "-density", "300",
                                          d.file("photo.jpg")})
                  .exit_code,
              0);
    std::vector<std::string> chosen;
    for (const auto& e : std::filesystem::directory_iterator(d.path())) {
        if (e.path().filename().string().starts_with("page-")) chosen.push_back(e.path().string());
    }
    std::sort(chosen.begin(), chosen.end());
    ASSERT_EQ(chosen.size(), 2u);
    chosen.push_back(d.file("strip.tif"));
    chosen.push_back(d.file("photo.jpg"));

    struct Row {
        std::uint8_t choice;
        double custom;
        std::string jpeg_page;
    } rows[] = {{0, 300, "720 x 360 pts"}, {1, 300, "3000 x 1500 pts"}, {2, 150, "1440 x 720 pts"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int{r.choice});
        f.pick(chosen);
        ASSERT_TRUE(f.app->image_import);
        f.app->image_import->choice = r.choice;
        f.app->image_import->custom_resolution = r.custom;
        f.h->click_node(Role::Button, "Create");
        f.run(4);
        ASSERT_FALSE(f.app->docs.empty()) << f.app->toast.value_or("");
        EXPECT_EQ(tab_name(f), "Images.pdf");
        const auto& bytes = *last_doc(f).bytes;
        const std::string out = d.file("out" + std::to_string(r.choice) + ".pdf");
        quorvant_testkit::write_file(
            out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        const auto info = quorvant_testkit::run_tool({"pdfinfo", "-f", "1", "-l", "4", out});
        EXPECT_NE(info.out.find("Pages:           4"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Page    4 size:  " + r.jpeg_page), std::string::npos) << info.out;
        const auto images = quorvant_testkit::run_tool({"pdfimages", "-list", out});
        // page num type width height …: every image at its own pixel size.
        std::vector<std::pair<int, std::string>> sizes;
        std::istringstream lines(images.out);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream cols(line);
            int page = 0, num = 0;
            std::string type, w, h;
            if (!(cols >> page >> num >> type >> w >> h) || type != "image") continue;
            sizes.emplace_back(page, w + "x" + h);
        }
        ASSERT_GE(sizes.size(), 4u) << images.out;
        EXPECT_EQ(sizes[2], (std::pair<int, std::string>{3, "200x100"}));
        EXPECT_EQ(sizes.back(), (std::pair<int, std::string>{4, "3000x1500"}));
        const auto check = quorvant_testkit::run_tool({"qpdf", "--check", out});
        EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    }
}

}  // namespace

}  // namespace create_test
