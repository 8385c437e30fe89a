// Recognizing text from the window, headless, with the real page steps and a recognizer of the
// test's own that holds each answer until the test lets it go: the Recognize Text screen on its
// draft, the page job's progress and result toasts, the silent recognition of a scanned page
// about to be edited, results that arrive after the pages changed, and the file job.

#include "dialogs_fixture.hpp"
#include "quorvant_core/processors.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_ocr/ocr.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/workflows/ocr_ui.hpp"

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>

namespace ocr_ui_test {
namespace {

using namespace dialogs_test;
namespace ou = quorvant_ui::workflows::ocr_ui;
namespace pk = quorvant_ui::platform::pickers;
namespace tk = quorvant_testkit;
namespace fs = std::filesystem;
using K = st::DialogKind;
using quorvant_ocr::Line;

// A PDF of `n` pages of 200 × 200 points, each covered by a white picture of 16 × 16 pixels;
// pages listed in `texts` also carry that text in Helvetica.
std::string scan_pdf(std::size_t n, const std::vector<std::size_t>& texts = {}) {
    std::string kids, objects;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = 10 + 2 * i;
        kids += std::to_string(at) + " 0 R ";
        std::string content = "q 200 0 0 200 0 0 cm /Im0 Do Q";
        if (std::find(texts.begin(), texts.end(), i) != texts.end()) content += " BT /F1 12 Tf 20 100 Td (Hello) Tj ET";
        objects += std::to_string(at) +
                   " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 3 0 R >> "
                   "/XObject << /Im0 4 0 R >> >> /Contents " +
                   std::to_string(at + 1) + " 0 R >>\nendobj\n" + std::to_string(at + 1) +
                   " 0 obj << /Length {{len}} >>\nstream\n" + content + "\nendstream\nendobj\n";
    }
    return tk::build_pdf(
        "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj << /Type /Pages /Kids [" + kids +
        "] /Count " + std::to_string(n) +
        " >>\nendobj\n3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n"
        "4 0 obj << /Type /XObject /Subtype /Image /Width 16 /Height 16 /ColorSpace /DeviceGray "
        "/BitsPerComponent 8 /Length {{len}} >>\nstream\n" +
        std::string(256, '\xFF') + "\nendstream\nendobj\n" + objects +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Every page's text, "|" after each.
std::string words_of(const quorvant_engine::doc_state::Bytes& bytes) {
    namespace raster = quorvant_render::raster;
    raster::PageRenderer renderer(bytes, {});
    std::string all;
    for (std::uint32_t p = 0; p < 4096; ++p) {
        raster::RenderRequest q;
        q.page_index = p;
        q.kind = raster::RequestKind::Text;
        const auto out = renderer.render(q);
        if (out.error || !out.text) break;
        all += out.text->text_of(0, out.text->size()) + "|";
    }
    return all;
}

// The recognizer: each call waits until the test has let that many calls through, then answers
// `words` words (one line) spread over the image's top half.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    std::size_t allowed = 0, entered = 0;
    bool gate_open = true;  // the recognizer's loading waits while false
    std::size_t words = 1;
    bool portrait_blank = false;  // nothing on images taller than wide

    void allow(std::size_t n) {
        {
            std::lock_guard lock(m);
            allowed = n;
        }
        cv.notify_all();
    }
    void open_gate() {
        {
            std::lock_guard lock(m);
            gate_open = true;
        }
        cv.notify_all();
    }
    bool entered_at_least(std::size_t n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered >= n; });
    }
    std::shared_ptr<const quorvant_ocr::Ocr> ocr() {
        return std::make_shared<const quorvant_ocr::Ocr>(quorvant_ocr::Ocr::with_lines(
            [this](std::span<const std::uint8_t>, std::uint32_t w, std::uint32_t h,
                   int) -> quorvant_core::Result<std::vector<Line>, quorvant_ocr::OcrError> {
                std::unique_lock lock(m);
                const std::size_t index = entered++;
                cv.notify_all();
                cv.wait(lock, [&] { return allowed > index; });
                Line line;
                if (portrait_blank && h > w) return std::vector<Line>{};
                const float fw = static_cast<float>(w), fh = static_cast<float>(h);
                const float step = fw / static_cast<float>(words + 1);
                for (std::size_t i = 0; i < words; ++i) {
                    const float x = step * (static_cast<float>(i) + 0.5f);
                    line.words.push_back({"word" + std::to_string(i), x, fh * 0.2f, x + step * 0.8f, fh * 0.3f});
                }
                return std::vector<Line>{line};
            }));
    }
};

// A recognizer that cannot be loaded.
quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> no_recognizer() {
    return std::unexpected(std::string("the text recognition models are not installed"));
}

struct Ocr : Fixture {
    std::shared_ptr<Latch> latch = std::make_shared<Latch>();
    std::vector<pk::Waiting> asked;
    Ocr() : Fixture(true, {1000, 760}) {
        services().start_ocr = d::Services::defaults().start_ocr;
        app->services().show_picker = [this](QuorvantApp&, pk::Waiting w) { asked.push_back(std::move(w)); };
        ou::OcrState& s = ou::state(*app);
        s.find_models = [] { return std::optional<quorvant_ocr::Models>(quorvant_ocr::Models{}); };
        s.load_engine = [l = latch]() -> quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> {
            std::unique_lock lock(l->m);
            l->cv.wait(lock, [&] { return l->gate_open; });
            lock.unlock();
            return l->ocr();
        };
        s.draft.dpi = 72;
    }
    ~Ocr() {
        // A worker still held is let go, so that it ends before the latch does.
        latch->open_gate();
        latch->allow(1u << 30);
        until([&] { return !draft_state().ocr && !draft_state().ocr_batch; });
    }
    ou::OcrState& draft_state() { return ou::state(*app); }
    ou::OcrDraft& draft() { return draft_state().draft; }
    std::string toast() const { return app->toast.value_or(""); }
    std::vector<std::uint64_t> selected() {
        std::vector<std::uint64_t> out;
        if (draft_state().ocr)
            for (const auto& m : draft_state().ocr->marks) out.push_back(m.index);
        return out;
    }
    // A scan open with an editing tool out, and the frame that looks at its current page.
    void edit_scan(std::size_t pages, st::ActiveTool::Kind kind = st::ActiveTool::Kind::EditText) {
        open("scan.pdf", scan_pdf(pages));
        run(2);
        app->toast.reset();
        app->tool = st::ActiveTool{kind, 0};
        step();
    }
    void open_screen() {
        app->dialog = st::Dialog(K::RecognizeText);
        run(3);
    }
    // Lets every recognition through and takes the result in.
    bool finish() {
        latch->open_gate();
        latch->allow(1u << 30);
        return until([&] { return !draft_state().ocr; });
    }
    std::string text_of(std::size_t tab) {
        const auto* doc = app->tab_document(tab);
        return doc ? words_of(doc->bytes) : std::string();
    }
};

// ---- texts ----

TEST(OcrTexts, ResultToastsFailuresAndSettings) {
    auto pages = [](std::size_t plain, std::size_t noted) {
        std::vector<ou::OcrPage> out(plain + noted);
        for (std::size_t i = plain; i < out.size(); ++i) out[i].note = "the page already contains text";
        return out;
    };
    EXPECT_EQ(ou::result_toast(pages(1, 0), 1), "Recognized 1 word on 1 page");
    EXPECT_EQ(ou::result_toast(pages(1, 3), 12), "Recognized 12 words on 1 page; 3 pages already had text");
    EXPECT_EQ(ou::result_toast(pages(2, 1), 0), "Recognized 0 words on 2 pages; 1 page already had text");
    EXPECT_EQ(ou::result_toast({}, 0), "Recognized 0 words on 0 pages");
    EXPECT_EQ(ou::failed("the pipeline broke"), "Recognize text failed: the pipeline broke");

    ou::OcrDraft d;
    d.language = "en";
    d.dpi = 150;
    d.with_text = true;
    const auto user = ou::draft_settings(d);
    EXPECT_EQ(user.dpi, 150.0f);
    EXPECT_FALSE(user.skip_pages_with_text);
    EXPECT_FALSE(user.hide_comments);
    const auto automatic = ou::automatic_settings(d);
    EXPECT_EQ(automatic.dpi, 150.0f);
    EXPECT_TRUE(automatic.skip_pages_with_text);
    EXPECT_TRUE(automatic.hide_comments);
}

// ---- the screen ----

// The range is brought inside the active document each frame: the lists' cases, and no
// document at all.
TEST(RecognizeTextScreen, TheRangeIsKeptInsideTheDocument) {
    struct Row {
        const char* name;
        std::size_t pages;  // 0: no document
        std::uint64_t from, to;
        std::uint64_t want_from, want_to;
    } rows[] = {
        {"one page", 1, 1, 1, 1, 1},      {"5 to 3", 5, 5, 3, 3, 3},
        {"20-page draft", 10, 12, 18, 10, 10}, {"no document", 0, 4, 7, 1, 1},
        {"zeros", 5, 0, 0, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Ocr f;
        if (r.pages > 0) f.open("scan.pdf", scan_pdf(r.pages));
        f.run(2);
        f.draft().from = r.from;
        f.draft().to = r.to;
        f.draft().scope = ou::Scope::Range;
        f.open_screen();
        EXPECT_EQ(f.draft().from, r.want_from);
        EXPECT_EQ(f.draft().to, r.want_to);
        const auto& field = f.h->get(Role::SpinButton, "From");
        EXPECT_EQ(field.value, static_cast<double>(r.want_from));
        EXPECT_FALSE(field.disabled) << "the range fields follow From";
    }
}

TEST(RecognizeTextScreen, ControlsFollowTheDraft) {
    Ocr f;
    f.open("scan.pdf", scan_pdf(3));
    f.run(2);
    f.draft().dpi = 200;
    f.open_screen();
    EXPECT_TRUE(f.shows(Role::Label, "Recognize Text"));
    EXPECT_TRUE(f.h->get(Role::SpinButton, "From").disabled) << "All pages is chosen";
    EXPECT_EQ(f.h->get(Role::ComboBox, "Downsample to").value_text, "200 dpi");
    EXPECT_EQ(f.h->get(Role::ComboBox, "Output").description,
              "Adds invisible text over each word; the page image is not changed");
    f.choose("Downsample to", "150 dpi");
    EXPECT_EQ(f.draft().dpi, 150u);
    f.click(Role::RadioButton, "Current page");
    EXPECT_EQ(f.draft().scope, ou::Scope::Current);
    f.click(Role::RadioButton, "From");
    EXPECT_EQ(f.draft().scope, ou::Scope::Range);
    EXPECT_FALSE(f.h->get(Role::SpinButton, "to").disabled);
    f.click(Role::CheckBox, "Also recognize pages that already have text");
    EXPECT_TRUE(f.draft().with_text);
    EXPECT_FALSE(f.h->get(Role::Button, "Recognize text").disabled);
    EXPECT_FALSE(f.shows(Role::Label, "Text recognition isn't installed: its model files are missing. Reinstall "
                                      "Kestrelon PDF, or set QUORVANT_MODELS to the folder that holds them."));
    // Cancel closes and keeps the choices; nothing runs.
    f.click(Role::Button, "Cancel");
    EXPECT_FALSE(f.app->dialog);
    EXPECT_FALSE(f.draft_state().ocr);
    f.open_screen();
    EXPECT_EQ(f.draft().scope, ou::Scope::Range);
    EXPECT_EQ(f.draft().dpi, 150u);
}

// Without model files the note says why and the button can't be pressed; the rest still works.
TEST(RecognizeTextScreen, MissingModelsExplainTheDisabledButton) {
    tk::TempDir empty;
    tk::ScopedEnv env;
    env.set("QUORVANT_MODELS", empty.path()).set("TESSDATA_PREFIX", empty.path());
    Ocr f;
    f.draft_state().find_models = &quorvant_ocr::Models::find;
    if (quorvant_ocr::Models::find()) GTEST_SKIP() << "models are installed beside the test program";
    f.open("scan.pdf", scan_pdf(1));
    f.run(2);
    f.open_screen();
    EXPECT_TRUE(f.shows(Role::Label, "Text recognition isn't installed: its model files are missing. Reinstall "
                                     "Kestrelon PDF, or set QUORVANT_MODELS to the folder that holds them."));
    EXPECT_TRUE(f.h->get(Role::Button, "Recognize text").disabled);
    f.click(Role::RadioButton, "From");
    EXPECT_EQ(f.draft().scope, ou::Scope::Range);
}

// ---- the page job ----

// The three scopes choose their pages; a second start while one runs changes nothing.
TEST(OcrPageJob, ScopesAndOneJobAtATime) {
    struct Row {
        ou::Scope scope;
        std::uint64_t from, to, current;
        std::vector<std::uint64_t> pages;
        const char* toast;
    } rows[] = {{ou::Scope::All, 1, 1, 0, {0, 1, 2, 3, 4}, "Recognized 5 words on 5 pages"},
                {ou::Scope::Current, 1, 1, 3, {3}, "Recognized 1 word on 1 page"},
                {ou::Scope::Range, 3, 5, 0, {2, 3, 4}, "Recognized 3 words on 3 pages"}};
    for (const Row& r : rows) {
        Ocr f;
        f.open("scan.pdf", scan_pdf(5));
        f.run(2);
        f.app->docs[0].go_to_page(r.current);
        f.run(3);
        ASSERT_EQ(f.app->docs[0].page, r.current);
        f.draft().scope = r.scope;
        f.draft().from = r.from;
        f.draft().to = r.to;
        f.open_screen();
        f.click(Role::Button, "Recognize text");
        EXPECT_FALSE(f.app->dialog);
        EXPECT_EQ(f.selected(), r.pages);
        // Again, from the screen: it closes and says so.
        f.open_screen();
        f.click(Role::Button, "Recognize text");
        EXPECT_FALSE(f.app->dialog);
        EXPECT_EQ(f.toast(), "Text recognition is already running");
        EXPECT_EQ(f.selected(), r.pages);
        ASSERT_TRUE(f.finish());
        EXPECT_EQ(f.toast(), r.toast);
    }
}

// Progress with Stop on the progress line while the second of five pages works, then the words
// are in the page text and the toast counts them; the same job finding nothing still says so.
TEST(OcrPageJob, ProgressThenTheWordsAreInTheText) {
    Ocr f;
    f.open("scan.pdf", scan_pdf(5));
    f.run(2);
    f.latch->allow(1);
    f.app->start_ocr();
    ASSERT_TRUE(f.latch->entered_at_least(2));
    // Pages run side by side: the second may start before the first is counted done.
    ASSERT_TRUE(f.until([&] { return f.app->progress && f.app->progress->title == "Recognizing text\u2026 page 2 of 5"; }))
        << (f.app->progress ? f.app->progress->title : std::string("no progress line"));
    EXPECT_FLOAT_EQ(f.app->progress->fraction, 0.2f);
    EXPECT_TRUE(f.app->progress->cancellable);
    EXPECT_EQ(f.app->progress->action, "Stop");
    f.run(3);
    EXPECT_TRUE(f.h->tree().find(Role::Button, "Stop")) << "the line offers Stop";
    EXPECT_FALSE(f.app->toast) << f.toast();
    ASSERT_TRUE(f.finish());
    EXPECT_FALSE(f.app->progress) << "the line goes with the job";
    EXPECT_EQ(f.toast(), "Recognized 5 words on 5 pages");
    EXPECT_NE(f.text_of(0).find("word0"), std::string::npos);
    EXPECT_TRUE(f.app->tab_document(0)->modified);

    Ocr none;
    none.latch->words = 0;
    none.open("scan.pdf", scan_pdf(1));
    none.run(2);
    none.app->start_ocr();
    ASSERT_TRUE(none.finish());
    EXPECT_EQ(none.toast(), "Recognized 0 words on 1 page");
    EXPECT_FALSE(none.app->tab_document(0)->modified);
}

// Stop lets the pages under way finish, starts no other and lays in the words found so far;
// while it stops the line says so and offers nothing more. How many pages are under way at
// Stop depends on the processors and the memory free, so the test counts them.
TEST(OcrPageJob, StopEndsTheJobAfterItsPageAndKeepsTheWordsFound) {
    // More pages than can be under way at once, so that some are never started.
    const std::size_t pages = std::size_t{quorvant_core::usable_processors()} + 3;
    const std::string of = " of " + std::to_string(pages);
    Ocr f;
    f.open("scan.pdf", scan_pdf(pages));
    f.run(2);
    f.latch->allow(1);
    f.app->start_ocr();
    ASSERT_TRUE(f.latch->entered_at_least(2));
    ASSERT_TRUE(f.until([&] { return f.app->progress && f.app->progress->title == "Recognizing text\u2026 page 2" + of; }));
    f.click(Role::Button, "Stop");
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Stopping text recognition\u2026");
    EXPECT_FALSE(f.app->progress->cancellable);
    // The pages taken up before Stop: the first, finished, and those under way.
    ASSERT_TRUE(f.draft_state().ocr);
    const std::size_t started = f.draft_state().ocr->progress->with_lock([](ou::OcrProgress& p) { return p.started; });
    ASSERT_GE(started, 2u);
    ASSERT_LT(started, pages);
    // While one page under way is held, the job waits for it.
    f.latch->allow(started - 1);
    f.run(5);
    EXPECT_TRUE(f.draft_state().ocr) << f.toast();
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Stopping text recognition\u2026");
    f.latch->allow(started);
    ASSERT_TRUE(f.until([&] { return !f.draft_state().ocr; })) << [&] {
        std::lock_guard lock(f.latch->m);
        return "started before Stop " + std::to_string(started) + ", recognitions entered " +
               std::to_string(f.latch->entered);
    }();
    const std::string n = std::to_string(started);
    EXPECT_EQ(f.toast(), "Text recognition stopped. Recognized " + n + " words on " + n + " pages");
    EXPECT_FALSE(f.app->progress);
    // Let through whatever might still come: nothing does.
    f.latch->allow(1u << 30);
    f.run(3);
    {
        std::lock_guard lock(f.latch->m);
        EXPECT_EQ(f.latch->entered, started) << "no page is started after Stop";
    }
    std::string expected;
    for (std::size_t i = 0; i < pages; ++i) expected += i < started ? "word0|" : "|";
    EXPECT_EQ(f.text_of(0), expected) << "the words of the pages started, in the first pages";
    EXPECT_TRUE(f.app->tab_document(0)->modified);
}

// While another activity holds the progress line, the progress is the toast, written again
// only when it changes; the other activity's line is left alone.
TEST(OcrPageJob, AnotherActivitysProgressLineIsLeftAlone) {
    Ocr f;
    f.open("scan.pdf", scan_pdf(5));
    f.run(2);
    f.app->progress = quorvant_ui::app::ProgressRecord{"Printing", 0.5f, true};
    f.latch->allow(1);
    f.app->start_ocr();
    ASSERT_TRUE(f.latch->entered_at_least(2));
    // Pages run side by side: the second may start before the first is counted done.
    ASSERT_TRUE(f.until([&] { return f.toast() == "Recognizing text\u2026 page 2 of 5"; })) << f.toast();
    const double shown = f.app->toast_age;
    f.run(3);
    EXPECT_EQ(f.app->toast_age, shown) << "an unchanged progress text keeps its timer";
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.toast(), "Recognized 5 words on 5 pages");
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Printing");
}

// The pages of a job are recognized several at once: with no recognition let through, a
// second page has already started; every page's words still arrive.
TEST(OcrPageJob, SeveralPagesAreRecognizedAtOnce) {
    if (quorvant_core::usable_processors() < 8) GTEST_SKIP() << "fewer than 8 processors: one page at a time";
    Ocr f;
    f.open("scan.pdf", scan_pdf(6));
    f.run(2);
    f.latch->allow(0);
    f.app->start_ocr();
    ASSERT_TRUE(f.latch->entered_at_least(2));
    f.step();
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Recognizing text\u2026 page 1 of 6");
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.toast(), "Recognized 6 words on 6 pages");
    EXPECT_EQ(f.text_of(0), "word0|word0|word0|word0|word0|word0|");
}

// A job whose selection is empty shows "page 1 of 1", then 0 words on 0 pages.
TEST(OcrPageJob, AnEmptySelectionShowsOneOfOne) {
    Ocr f;
    f.open("scan.pdf", scan_pdf(2));
    f.run(2);
    f.latch->gate_open = false;
    f.app->start_ocr_pages(f.app->docs[0].doc, {7}, ou::draft_settings(f.draft()), false);
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Recognizing text\u2026 page 1 of 1");
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.toast(), "Recognized 0 words on 0 pages");
}

// The recognizer's failure is the toast; pages that already had text count as such.
TEST(OcrPageJob, FailuresAndPagesWithText) {
    Ocr f;
    f.open("scan.pdf", scan_pdf(3, {0, 1}));
    f.run(2);
    f.latch->words = 12;
    f.app->start_ocr();
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.toast(), "Recognized 12 words on 1 page; 2 pages already had text");

    Ocr broken;
    broken.draft_state().load_engine = no_recognizer;
    broken.open("scan.pdf", scan_pdf(1));
    broken.run(2);
    broken.app->start_ocr();
    ASSERT_TRUE(broken.until([&] { return !broken.draft_state().ocr; }));
    EXPECT_EQ(broken.toast(), "the text recognition models are not installed");

    // Something escaping the worker spoils its record.
    Ocr thrown;
    thrown.draft_state().load_engine = []() -> quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string> {
        throw std::runtime_error("out of the blue");
    };
    thrown.open("scan.pdf", scan_pdf(1));
    thrown.run(2);
    thrown.app->start_ocr();
    ASSERT_TRUE(thrown.until([&] { return !thrown.draft_state().ocr; }));
    EXPECT_EQ(thrown.toast(), "Recognize text failed: poisoned lock: another task failed inside");

    Ocr unstarted;
    unstarted.draft_state().spawn = [](std::string_view, std::function<void()>) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    unstarted.open("scan.pdf", scan_pdf(1));
    unstarted.run(2);
    unstarted.app->start_ocr();
    EXPECT_FALSE(unstarted.draft_state().ocr) << "no job is kept that never reports";
    EXPECT_TRUE(unstarted.toast().starts_with("Recognize text failed: ")) << unstarted.toast();
}

// Words recognized for pages that were deleted meanwhile are not laid anywhere; a change that
// leaves the pages (a form of the document's Info) lets them in.
TEST(OcrPageJob, PagesChangedMeanwhileAddNothing) {
    Ocr f;
    f.open("scan.pdf", scan_pdf(3));
    f.run(2);
    f.app->start_ocr();
    ASSERT_TRUE(f.latch->entered_at_least(1));
    const auto id = f.app->docs[0].doc;
    ASSERT_TRUE(f.app->apply_edit_to(id, quorvant_engine::edit::DeletePages{{0}}));
    f.run(2);
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.toast(), "Recognize text failed: the pages changed while their text was being recognized");
    EXPECT_EQ(f.text_of(0).find("word"), std::string::npos);

    Ocr g;
    g.open("scan.pdf", scan_pdf(2));
    g.run(2);
    g.app->start_ocr();
    ASSERT_TRUE(g.latch->entered_at_least(1));
    ASSERT_TRUE(g.app->apply_edit_to(g.app->docs[0].doc, quorvant_engine::edit::SetInfoEntry{"Title", "Scan"}));
    ASSERT_TRUE(g.finish());
    EXPECT_EQ(g.toast(), "Recognized 2 words on 2 pages");
}

// On a document of 300 pages the words are laid on the document's worker; the toast comes when
// they are in.
TEST(OcrPageJob, ALongDocumentTakesTheWordsOnItsWorker) {
    Ocr f;
    f.open("long.pdf", scan_pdf(300));
    f.run(2);
    f.app->start_ocr_pages(f.app->docs[0].doc, {1}, ou::draft_settings(f.draft()), false);
    ASSERT_TRUE(f.finish());
    ASSERT_TRUE(f.until([&] { return f.toast() == "Recognized 1 word on 1 page"; })) << f.toast();
    EXPECT_TRUE(f.app->tab_document(0)->modified);
    EXPECT_NE(f.text_of(0).find("|word0|"), std::string::npos) << "on the second page";
}

// ---- automatic recognition ----

// No progress shows while it runs; the words it added are counted at the end.
TEST(OcrAutomatic, AScannedPageGetsItsTextWithoutProgress) {
    Ocr f;
    f.edit_scan(2);
    ASSERT_TRUE(f.draft_state().ocr);
    EXPECT_EQ(f.selected(), (std::vector<std::uint64_t>{0}));
    EXPECT_TRUE(f.app->docs[0].auto_ocr_pages.contains(0));
    ASSERT_TRUE(f.latch->entered_at_least(1));
    f.run(3);
    EXPECT_FALSE(f.app->toast) << f.toast();
    ASSERT_TRUE(f.finish());
    EXPECT_EQ(f.toast(), "Recognized 1 word on 1 page");
    EXPECT_NE(f.text_of(0).find("word0"), std::string::npos);
    f.run(3);
    EXPECT_FALSE(f.draft_state().ocr) << "a page is handed over once";

    // A page that is no scan is noted at the document's change count and left alone.
    Ocr plain;
    plain.open("plain.pdf", pdf_with_info({}));
    plain.run(2);
    plain.app->tool = st::ActiveTool{st::ActiveTool::Kind::AddText, 0};
    plain.run(2);
    EXPECT_FALSE(plain.draft_state().ocr);
    EXPECT_EQ(plain.app->docs[0].auto_ocr_checked.at(0), plain.app->tab_document(0)->changes);
}

// Found nothing: no message, and the page is not tried again.
TEST(OcrAutomatic, NothingFoundIsNotRetried) {
    Ocr f;
    f.latch->words = 0;
    f.edit_scan(1, st::ActiveTool::Kind::AddText);
    ASSERT_TRUE(f.finish());
    EXPECT_FALSE(f.app->toast);
    f.run(3);
    EXPECT_FALSE(f.draft_state().ocr);
    EXPECT_EQ(f.latch->entered, 1u);
}

// A result for a document edited meanwhile is dropped without a word and the page may be tried
// again; a result that arrives while a dialog is open or Read mode is on waits.
TEST(OcrAutomatic, DroppedAfterAnEditAndWaitingWhileTheWindowIsBusy) {
    Ocr f;
    f.edit_scan(1);
    ASSERT_TRUE(f.latch->entered_at_least(1));
    ASSERT_TRUE(f.app->apply_edit_to(f.app->docs[0].doc, quorvant_engine::edit::SetInfoEntry{"Title", "Scan"}));
    f.app->tool = st::ActiveTool{};
    ASSERT_TRUE(f.finish());
    EXPECT_FALSE(f.app->toast);
    EXPECT_EQ(f.text_of(0).find("word"), std::string::npos);
    EXPECT_FALSE(f.app->docs[0].auto_ocr_pages.contains(0)) << "eligible again";

    for (const bool read_mode : {false, true}) {
        SCOPED_TRACE(read_mode ? "read mode" : "a dialog");
        Ocr g;
        g.edit_scan(1);
        ASSERT_TRUE(g.draft_state().ocr);
        if (read_mode) g.app->mode = st::Mode::Read;
        else g.app->dialog = st::Dialog(K::About);
        g.latch->allow(1u << 30);
        ASSERT_TRUE(g.until([&] {
            return g.draft_state().ocr &&
                   g.draft_state().ocr->progress->with_lock([](ou::OcrProgress& p) { return p.result.has_value(); });
        }));
        g.run(3);
        EXPECT_TRUE(g.draft_state().ocr) << "waits";
        if (read_mode) g.app->mode = st::Mode::AllTools;
        else g.app->dialog.reset();
        ASSERT_TRUE(g.until([&] { return !g.draft_state().ocr; }));
        EXPECT_NE(g.text_of(0).find("word0"), std::string::npos);
    }
}

// ---- the file job ----

// Two scans and a file that needs a password, written into a folder through a picker; a name
// that is not a plain file name fails alone and writes nothing.
TEST(OcrFileJob, SearchableCopiesAndFailuresEachAlone) {
    const auto locked_path = tk::corpus_dir() / "qpdf" / "enc-R3_V2_U_view_O_master.pdf";
    if (!fs::exists(locked_path)) GTEST_SKIP() << "corpus missing";
    Ocr f;
    f.latch->words = 3;
    f.latch->portrait_blank = true;
    f.latch->allow(1u << 30);
    auto bytes = [](const std::string& s) { return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()); };
    const std::string scan = scan_pdf(1);
    const std::string blank = pdf_with_info({});
    quorvant_ui::app::PickedFiles files{{"a.pdf", bytes(scan)},
                                        {"enc-R3_V2_U_view_O_master.pdf", bytes(tk::read_file(locked_path.string()))},
                                        {"..", bytes(scan)},
                                        {"blank.pdf", bytes(blank)}};
    f.app->services().commands.ocr_files(*f.app, files);
    ASSERT_EQ(f.asked.size(), 1u);
    EXPECT_EQ(f.asked[0].ask.kind, pk::AskKind::PickFolder);
    EXPECT_EQ(f.asked[0].ask.title, "Choose a folder for the searchable files");
    tk::TempDir out;
    const std::string folder = out.path() + "/inner";
    fs::create_directory(folder);
    {
        pk::Showing guard(f.app->pickers.showing, nullptr);
        f.app->pickers.picked->push(pk::Picked{f.asked[0].guard, {folder}, std::move(f.asked[0].then)});
    }
    f.run(2);
    // A second batch while this one runs is refused.
    if (f.draft_state().ocr_batch) {
        f.app->ocr_files_into(files, ou::draft_settings(f.draft()), folder);
        EXPECT_EQ(f.toast(), "Text recognition is already running");
    }
    ASSERT_TRUE(f.until([&] { return !f.draft_state().ocr_batch; }));
    EXPECT_EQ(f.toast(), "Recognized 3 words in 2 files; failed: enc-R3_V2_U_view_O_master.pdf: the document is "
                         "protected by a password; ..: the name is not a plain file name");
    EXPECT_TRUE(fs::exists(folder + "/a.pdf"));
    EXPECT_EQ(tk::read_file(folder + "/blank.pdf"), blank) << "a file without words is written as it was";
    EXPECT_FALSE(fs::exists(out.path() + "/a.pdf")) << "nothing is written beside the folder";
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 2u);
    // The written copy reads back with its words.
    const std::string written = tk::read_file(folder + "/a.pdf");
    EXPECT_NE(words_of(bytes(written)).find("word0"), std::string::npos);
}

// The file job shows its progress in the progress line with Stop, as the page job does. Stop
// lets the pages under way finish, starts no further page or file, keeps the files finished and
// writes no unfinished one, and says what was done.
TEST(OcrFileJob, StopEndsAfterThePagesUnderWayAndKeepsTheFilesFinished) {
    // More pages than can be under way at once, so that some of the second file never start.
    const std::size_t pages = std::size_t{quorvant_core::usable_processors()} + 3;
    Ocr f;
    f.latch->words = 3;
    f.latch->allow(1);
    auto bytes = [](const std::string& s) { return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end()); };
    const std::string one = scan_pdf(1);
    tk::TempDir out;
    f.app->ocr_files_into({{"a.pdf", bytes(one)}, {"b.pdf", bytes(scan_pdf(pages))}, {"c.pdf", bytes(one)}},
                          ou::draft_settings(f.draft()), out.path());
    ASSERT_TRUE(f.latch->entered_at_least(2));
    ASSERT_TRUE(f.until([&] { return f.app->progress && f.app->progress->title == "Recognizing text\u2026 file 2 of 3"; }))
        << f.toast();
    EXPECT_TRUE(f.app->progress->cancellable);
    EXPECT_EQ(f.app->progress->action, "Stop");
    EXPECT_GE(f.app->progress->fraction, 1.0f / 3.0f);
    EXPECT_LT(f.app->progress->fraction, 2.0f / 3.0f);
    f.run(1);  // the frame that draws the line as it now is
    f.click(Role::Button, "Stop");
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Stopping text recognition\u2026");
    EXPECT_FALSE(f.app->progress->cancellable);
    std::size_t entered = 0;
    {
        std::lock_guard lock(f.latch->m);
        entered = f.latch->entered;
    }
    ASSERT_LT(entered, 1 + pages);
    // The pages under way are let through, and whatever might still come: nothing does.
    f.latch->allow(1u << 30);
    ASSERT_TRUE(f.until([&] { return !f.draft_state().ocr_batch; }));
    EXPECT_EQ(f.toast(), "Text recognition stopped. Recognized 3 words in 1 file; b.pdf wasn't finished and wasn't written");
    EXPECT_FALSE(f.app->progress);
    EXPECT_FALSE(f.app->ocr_notice);
    f.run(3);
    {
        std::lock_guard lock(f.latch->m);
        EXPECT_EQ(f.latch->entered, entered) << "no page is started after Stop";
    }
    EXPECT_NE(words_of(bytes(tk::read_file(out.file("a.pdf")))).find("word0"), std::string::npos);
    EXPECT_FALSE(fs::exists(out.file("b.pdf")));
    EXPECT_FALSE(fs::exists(out.file("c.pdf")));
}

// While another activity holds the progress line, the file job's progress is the toast and the
// other line is left alone; a file job never stopped says nothing of stopping.
TEST(OcrFileJob, AnotherActivitysProgressLineIsLeftAlone) {
    Ocr f;
    f.app->progress = quorvant_ui::app::ProgressRecord{"Printing", 0.5f, true};
    f.latch->allow(0);
    tk::TempDir out;
    const std::string one = scan_pdf(1);
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(one.begin(), one.end());
    f.app->ocr_files_into({{"a.pdf", bytes}, {"b.pdf", bytes}}, ou::draft_settings(f.draft()), out.path());
    ASSERT_TRUE(f.latch->entered_at_least(1));
    ASSERT_TRUE(f.until([&] { return f.toast() == "Recognizing text\u2026 file 1 of 2"; })) << f.toast();
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Printing");
    f.latch->allow(1u << 30);
    ASSERT_TRUE(f.until([&] { return !f.draft_state().ocr_batch; }));
    EXPECT_EQ(f.toast(), "Recognized 2 words in 2 files");
    ASSERT_TRUE(f.app->progress);
    EXPECT_EQ(f.app->progress->title, "Printing");
}

// Without the recognizer the file job fails as a whole: 0 words in 0 files.
TEST(OcrFileJob, NoRecognizerIsTheOnlyFailure) {
    Ocr f;
    f.draft_state().load_engine = no_recognizer;
    tk::TempDir out;
    const std::string scan = scan_pdf(1);
    f.app->ocr_files_into({{"a.pdf", std::make_shared<const std::vector<std::uint8_t>>(scan.begin(), scan.end())}},
                          ou::draft_settings(f.draft()), out.path());
    ASSERT_TRUE(f.until([&] { return !f.draft_state().ocr_batch; }));
    EXPECT_EQ(f.toast(), "Recognized 0 words in 0 files; failed: the text recognition models are not installed");
    EXPECT_FALSE(fs::exists(out.path() + "/a.pdf"));
}

}  // namespace
}  // namespace ocr_ui_test
