// Text recognition of an open document with a recognizer of the test's own behind Ocr (fixed
// lines at fixed pixel boxes): the job's pages and image resolutions, skipping pages with text,
// the render scale, words the page already has, placement on turned pages, a failing page, pages
// recognized at once, the refusals, and the missing models.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ocr_steps.hpp"
#include "quorvant_engine/document.hpp"
#include "quorvant_engine/ocr.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_model/page_tree.hpp"
#include "quorvant_ocr/ocr.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/env.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "session/opened.hpp"

namespace ocr_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
namespace steps = ocr::steps;
using quorvant_ocr::Line;
using quorvant_ocr::Word;
using quorvant_render::inspect::PageInfo;
using Pages = std::vector<std::uint64_t>;

struct PageSpec {
    std::string box = "0 0 612 792";
    int rotate = 0;
    std::string content;
    // A grey picture of these pixels drawn over the whole page box.
    std::optional<std::pair<int, int>> image;
};

// White grey pixels, run-length encoded (ISO 32000-1 §7.4.5): runs of 128, then the rest.
std::string white_runs(std::size_t pixels) {
    std::string out;
    for (; pixels >= 128; pixels -= 128) out += "\x81\xFF";
    if (pixels > 0) {
        out.push_back(static_cast<char>(257 - pixels));
        out.push_back('\xFF');
    }
    out.push_back('\x80');
    return out;
}

std::string make_pdf(const std::vector<PageSpec>& pages) {
    std::string kids;
    std::string objects;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& p = pages[i];
        const auto n = 10 + 3 * i;
        kids += std::to_string(n) + " 0 R ";
        std::string content = p.content;
        std::string xobjects;
        if (p.image) {
            const auto box = p.box;
            double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            std::sscanf(box.c_str(), "%lf %lf %lf %lf", &x0, &y0, &x1, &y1);
            content = "q " + std::to_string(x1 - x0) + " 0 0 " + std::to_string(y1 - y0) + " " +
                      std::to_string(x0) + " " + std::to_string(y0) + " cm /Im0 Do Q\n" + content;
            xobjects = " /XObject << /Im0 " + std::to_string(n + 2) + " 0 R >>";
            const auto [w, h] = *p.image;
            objects += std::to_string(n + 2) + " 0 obj << /Type /XObject /Subtype /Image /Width " +
                       std::to_string(w) + " /Height " + std::to_string(h) +
                       " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /RunLengthDecode /Length "
                       "{{len}} >>\nstream\n" +
                       white_runs(static_cast<std::size_t>(w) * static_cast<std::size_t>(h)) +
                       "\nendstream\nendobj\n";
        }
        objects += std::to_string(n) + " 0 obj << /Type /Page /Parent 2 0 R /MediaBox [" + p.box +
                   "] /Rotate " + std::to_string(p.rotate) + " /Contents " + std::to_string(n + 1) +
                   " 0 R /Resources << /Font << /F1 3 0 R >>" + xobjects + " >> >>\nendobj\n";
        objects += std::to_string(n + 1) + " 0 obj << /Length {{len}} >>\nstream\n" + content +
                   "\nendstream\nendobj\n";
    }
    return tk::build_pdf("%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                         "2 0 obj << /Type /Pages /Kids [" +
                         kids + "] /Count " + std::to_string(pages.size()) +
                         " >>\nendobj\n"
                         "3 0 obj << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n" +
                         objects + "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

using session_test::bytes_of;

struct Opened : session_test::Opened {
    using session_test::Opened::Opened;
    // The page's content streams tagged as a text layer.
    int layers(std::uint64_t page) {
        const auto& store = doc().editor->doc;
        const auto pages = quorvant_model::pages(store);
        const auto object = store.get(pages.at(page).id.num);
        const auto* contents = object->as_dict()->get("Contents");
        int n = 0;
        const auto count = [&](const quorvant_cos::Object& o) {
            const auto s = store.resolve(o);
            if (s->as_stream() && s->as_stream()->dict.name("QVMark") == "OCR") ++n;
        };
        if (const auto* list = contents->as_array())
            for (const auto& e : *list) count(e);
        else
            count(*contents);
        return n;
    }
};

// The recognizer the tests stand in: it notes each image's size and answers the lines the test
// gives for the call, or fails on images narrower than the width named (pages are recognized
// several at once, so the order of the calls is not the pages' order).
struct Fake {
    std::mutex mutex;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> images;
    std::function<std::vector<Line>(std::uint32_t width, std::uint32_t height)> lines =
        [](std::uint32_t, std::uint32_t) { return std::vector<Line>{{{{"word", 100, 100, 300, 140}}}}; };
    std::optional<std::uint32_t> fail_below_width;

    std::shared_ptr<const quorvant_ocr::Ocr> ocr() {
        return std::make_shared<const quorvant_ocr::Ocr>(quorvant_ocr::Ocr::with_lines(
            [this](std::span<const std::uint8_t>, std::uint32_t w, std::uint32_t h,
                   int) -> quorvant_core::Result<std::vector<Line>, quorvant_ocr::OcrError> {
                std::lock_guard lock(mutex);
                images.emplace_back(w, h);
                if (fail_below_width && w < *fail_below_width)
                    return std::unexpected(quorvant_ocr::OcrError::recognition("the pipeline broke"));
                return lines(w, h);
            }));
    }
    ocr::Recognition recognition() {
        ocr::Recognition r;
        auto shared = ocr();
        r.load_engine = [shared] {
            return quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string>(shared);
        };
        return r;
    }
};

const std::string kText = "BT /F1 24 Tf 72 700 Td (Hi there) Tj ET";
const std::string kBlanks = "BT /F1 24 Tf 72 700 Td (   ) Tj ET";

TEST(Ocr, DefaultsAndTheSelectedPages) {
    const ocr::OcrSettings defaults;
    EXPECT_EQ(defaults.language, "en");
    EXPECT_EQ(defaults.dpi, 300.0f);
    EXPECT_TRUE(defaults.skip_pages_with_text);
    EXPECT_FALSE(defaults.hide_comments);

    Opened three(make_pdf({{}, {}, {}}));
    struct Row {
        Pages given;
        Pages selected;
    };
    const Row rows[] = {{{}, {0, 1, 2}}, {{5, 1}, {1}}, {{9}, {}}, {{2, 2, 0}, {2, 2, 0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.given));
        auto job = ocr::ocr_job(three.session, three.id, row.given, defaults);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->selected, row.selected);
        EXPECT_EQ(job->pages.size(), 3u);
        EXPECT_EQ(job->image_ppu.size(), 3u);
        EXPECT_EQ(job->bytes.get(), three.doc().bytes.get());
        EXPECT_EQ(*ocr::ocr_job_unmeasured(three.session, three.id, row.given, defaults), *job);
    }
    EXPECT_FALSE(ocr::ocr_job(three.session, doc_state::DocId{999}, {}, defaults));

    // Nothing selected: nothing recognized, nothing changed.
    Fake fake;
    auto none = ocr::recognize_text(three.session, three.id, {9}, defaults, fake.recognition());
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(fake.images.empty());
    EXPECT_TRUE(three.doc().editor->undo.empty());
    auto missing = ocr::recognize_text(three.session, doc_state::DocId{999}, {}, defaults, fake.recognition());
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "no such document");
}

TEST(Ocr, ImageResolutionsOfTheSelectedPages) {
    // A letter page under one 2550 × 3300 scan (300 ppi), one under a 612 × 792 scan, an A4
    // page with no picture, and a picture of one pixel row, which does not count.
    Opened doc(make_pdf({{"0 0 612 792", 0, "", std::pair{2550, 3300}},
                         {"0 0 612 792", 0, "", std::pair{612, 792}},
                         {"0 0 595 842", 0, "", std::nullopt},
                         {"0 0 612 792", 0, "", std::pair{612, 1}}}));
    auto job = ocr::ocr_job(doc.session, doc.id, {}, {});
    ASSERT_TRUE(job);
    ASSERT_EQ(job->image_ppu.size(), 4u);
    ASSERT_TRUE(job->image_ppu[0] && job->image_ppu[1]);
    EXPECT_NEAR(*job->image_ppu[0], 2550.0 / 612.0, 1e-4);
    EXPECT_NEAR(*job->image_ppu[1], 1.0, 1e-6);
    EXPECT_FALSE(job->image_ppu[2]);
    EXPECT_FALSE(job->image_ppu[3]);
    // Only selected pages are measured; the unmeasured job has none, and a worker's
    // image_resolutions of a copy gives the measured job.
    auto second = ocr::ocr_job(doc.session, doc.id, {1}, {});
    EXPECT_EQ(second->image_ppu, (std::vector<std::optional<float>>{std::nullopt, 1.0f, std::nullopt, std::nullopt}));
    auto later = ocr::ocr_job_unmeasured(doc.session, doc.id, {}, {});
    EXPECT_EQ(later->image_ppu, std::vector<std::optional<float>>(4));
    const document::Document copy = doc.doc();
    later->image_ppu = ocr::image_resolutions(copy, doc.session.services(), later->selected);
    EXPECT_EQ(*later, *job);
}

TEST(Ocr, RenderScales) {
    PageInfo letter;
    letter.size = {612, 792};
    PageInfo large;
    large.size = {1684, 2384};
    const auto settings = [](float dpi) {
        ocr::OcrSettings s;
        s.dpi = dpi;
        return s;
    };
    struct Row {
        const char* name;
        float dpi;
        const PageInfo& page;
        std::optional<float> ppu;
        double scale;
    };
    const Row rows[] = {
        {"dpi 50 is 72", 50, letter, std::nullopt, 1.0},
        {"dpi 1200 is 600", 1200, letter, std::nullopt, 600.0 / 72.0},
        {"a 300-ppi scan at 300 dpi", 300, letter, 2550.0f / 612.0f, 4.1667},
        {"a 300-ppi scan at 150 dpi", 150, letter, 2550.0f / 612.0f, 2.0833},
        {"a 72-ppi scan", 300, letter, 1.0f, 1.0},
        {"a coarser scan still gets a pixel a point", 300, letter, 0.25f, 1.0},
        {"a large page with a 300-ppi scan", 300, large, 300.0f / 72.0f, 1.4716},
        {"a large page without pictures", 300, large, std::nullopt, 300.0 / 72.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NEAR(steps::render_scale(settings(row.dpi), row.page, row.ppu), row.scale, 1e-4);
    }

    // The scale reaches the recognizer: the letter page with its 2550-pixel scan is rendered
    // 2550 pixels wide at 300 dpi, 1275 at 150, and at 612 without the picture's help at 72.
    Opened doc(make_pdf({{"0 0 612 792", 0, "", std::pair{2550, 3300}}, {}}));
    for (const auto& [dpi, page, width] : {std::tuple{300.0f, 0, 2550u}, std::tuple{150.0f, 0, 1275u}, std::tuple{50.0f, 1, 612u}}) {
        Fake fake;
        auto job = ocr::ocr_job(doc.session, doc.id, {static_cast<std::uint64_t>(page)}, settings(dpi));
        const auto pages = ocr::run_job(*fake.ocr(), *job);
        ASSERT_EQ(fake.images.size(), 1u);
        EXPECT_NEAR(fake.images[0].first, width, 1.0) << dpi;
        EXPECT_NEAR(fake.images[0].second, width * 792.0 / 612.0, 1.0) << dpi;
    }
}

TEST(Ocr, PagesWithTextAreSkippedButBlankTextIsNone) {
    Opened doc(make_pdf({{"0 0 612 792", 0, kText, std::nullopt},
                         {"0 0 612 792", 0, kBlanks, std::nullopt},
                         {}}));
    Fake fake;
    auto results = ocr::recognize_text(doc.session, doc.id, {}, {}, fake.recognition());
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 3u);
    EXPECT_EQ((*results)[0], (ocr::OcrPage{{}, "the page already contains text", 0, 0}));
    EXPECT_FALSE((*results)[1].note);
    EXPECT_EQ((*results)[1].words.size(), 1u);
    EXPECT_EQ((*results)[2].words.size(), 1u);
    // The skipped page cost no image.
    EXPECT_EQ(fake.images.size(), 2u);
    EXPECT_EQ(doc.layers(0), 0);
    EXPECT_EQ(doc.layers(1), 1);
    EXPECT_EQ(doc.layers(2), 1);
    // One undo step for the whole run, labelled as the run.
    ASSERT_EQ(doc.doc().editor->undo.size(), 1u);
    ASSERT_TRUE(doc.session.undo(doc.id));
    EXPECT_EQ(doc.layers(1), 0);
    EXPECT_EQ(doc.layers(2), 0);
}

TEST(Ocr, WordsThePageTextCoversAreDropped) {
    const steps::Box word{0, 0, 10, 10};
    struct Row {
        const char* name;
        steps::Box word;
        std::vector<steps::Box> glyphs;
        bool dropped;
    };
    const Row rows[] = {
        {"60 % inside one glyph", word, {{0, 0, 6, 10}}, true},
        {"40 % inside one glyph", word, {{0, 0, 4, 10}}, false},
        {"half under each of two glyphs adds up", word, {{0, 0, 3, 10}, {7, 0, 10, 10}}, true},
        {"a glyph larger than the word", word, {{-5, -5, 20, 20}}, true},
        {"no glyphs", word, {}, false},
        {"a word of no area", {5, 5, 5, 10}, {{0, 0, 10, 10}}, false},
        {"a word that is not a number", {NAN, 0, 10, 10}, {{0, 0, 10, 10}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(steps::already_present(row.word, row.glyphs), row.dropped);
    }

    // Through the steps: a recognized word over the page's own "Hi" is counted, the one beside
    // it added, when skipping is off.
    Opened doc(make_pdf({{"0 0 612 792", 0, kText, std::nullopt}}));
    quorvant_render::raster::PageRenderer renderer(doc.doc().bytes, {});
    quorvant_render::raster::RenderRequest request;
    request.kind = quorvant_render::raster::RequestKind::Text;
    const auto text = renderer.render(request);
    ASSERT_TRUE(text.text && !text.text->empty());
    const auto& g = text.text->glyphs().front().box;  // "H", in displayed points
    ocr::OcrSettings settings;
    settings.skip_pages_with_text = false;
    Fake fake;
    fake.lines = [&](std::uint32_t w, std::uint32_t) {
        const float k = static_cast<float>(w) / 612.0f;
        return std::vector<Line>{{{{"H", g.x0 * k, g.y0 * k, g.x1 * k, g.y1 * k},
                                   {"new", 300 * k, 300 * k, 340 * k, 312 * k}}}};
    };
    auto results = ocr::recognize_text(doc.session, doc.id, {}, settings, fake.recognition());
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0].already_present, 1u);
    ASSERT_EQ((*results)[0].words.size(), 1u);
    EXPECT_EQ((*results)[0].words[0].text, "new");
}

TEST(Ocr, WordsArePlacedThroughThePageRotation) {
    PageInfo upright;
    upright.visible_box = {0, 0, 612, 792};
    upright.size = {612, 792};
    PageInfo turned = upright;
    turned.rotation = 90;
    turned.size = {792, 612};
    PageInfo half = upright;
    half.rotation = 180;
    PageInfo three = turned;
    three.rotation = 270;
    struct Row {
        const char* name;
        const PageInfo& page;
        float k;
        quorvant_ocr::PlacedWord placed;
    };
    const Row rows[] = {
        {"upright", upright, 1, {"w", {100, 722}, {100, 0}, {0, 20}}},
        {"upright at 4 pixels a point", upright, 4, {"w", {100, 722}, {100, 0}, {0, 20}}},
        {"turned a quarter", turned, 1, {"w", {70, 100}, {0, 100}, {-20, 0}}},
        {"turned half", half, 1, {"w", {512, 70}, {-100, 0}, {0, -20}}},
        {"turned three quarters", three, 1, {"w", {542, 692}, {0, -100}, {20, 0}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const Word word{"w", 100 * row.k, 50 * row.k, 200 * row.k, 70 * row.k};
        const auto placed = steps::place(word, row.k, row.page);
        EXPECT_EQ(placed.text, row.placed.text);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(placed.origin[i], row.placed.origin[i], 1e-3);
            EXPECT_NEAR(placed.along[i], row.placed.along[i], 1e-3);
            EXPECT_NEAR(placed.up[i], row.placed.up[i], 1e-3);
        }
    }
}

TEST(Ocr, AFailingPageLeavesTheOthers) {
    // The second page is half as wide: its picture is the one that fails.
    Opened doc(make_pdf({{}, {.box = "0 0 306 792"}, {}}));
    Fake fake;
    fake.fail_below_width = 2000;  // 2550 pixels wide at 300 dpi, the narrow one 1275
    auto results = ocr::recognize_text(doc.session, doc.id, {}, {}, fake.recognition());
    ASSERT_TRUE(results) << results.error();
    ASSERT_EQ(results->size(), 3u);
    EXPECT_EQ((*results)[1], (ocr::OcrPage{{}, "text recognition failed: the pipeline broke", 1, 0}));
    EXPECT_EQ((*results)[0].words.size(), 1u);
    EXPECT_EQ((*results)[2].words.size(), 1u);
    EXPECT_EQ(doc.layers(0), 1);
    EXPECT_EQ(doc.layers(1), 0);
    EXPECT_EQ(doc.layers(2), 1);
    // A page the renderer cannot draw is noted the same way.
    auto job = ocr::ocr_job(doc.session, doc.id, {}, {});
    job->bytes = bytes_of("not a PDF");
    const auto broken = ocr::run_job(*fake.ocr(), *job);
    ASSERT_EQ(broken.size(), 3u);
    for (const auto& page : broken) {
        EXPECT_TRUE(page.words.empty());
        EXPECT_TRUE(page.note && !page.note->empty());
    }
}

// Pages are recognized several at once: each page's words come back with that page, in the
// order selected, and a job stopped by its progress starts no further page while every page
// started comes back.
TEST(Ocr, PagesRecognizedAtOnceComeBackInOrder) {
    // Each page a different width; the recognizer answers the width of the picture it was given.
    constexpr int kPages = 16;
    std::vector<PageSpec> specs;
    for (int i = 0; i < kPages; ++i) specs.push_back({.box = "0 0 " + std::to_string(200 + 30 * i) + " 400"});
    Opened doc(make_pdf(specs));
    const auto width_of = [](int page) { return static_cast<int>(std::lround((200 + 30 * page) * 300.0 / 72.0)); };
    Fake fake;
    fake.lines = [](std::uint32_t w, std::uint32_t) {
        return std::vector<Line>{{{{std::to_string(w), 10, 10, 60, 30}}}};
    };
    auto job = ocr::ocr_job(doc.session, doc.id, {}, {});
    ASSERT_TRUE(job);
    ASSERT_EQ(job->selected.size(), std::size_t{kPages});
    const auto recognizer = fake.ocr();
    const auto all = ocr::recognize_selected(*recognizer, *job);
    ASSERT_EQ(all.size(), std::size_t{kPages});
    for (int i = 0; i < kPages; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[static_cast<std::size_t>(i)].page, static_cast<std::uint64_t>(i));
        EXPECT_FALSE(all[static_cast<std::size_t>(i)].note);
        ASSERT_EQ(all[static_cast<std::size_t>(i)].words.size(), 1u);
        EXPECT_NEAR(std::stoi(all[static_cast<std::size_t>(i)].words[0].text), width_of(i), 1);
    }
    EXPECT_EQ(fake.images.size(), std::size_t{kPages});

    // Stopped before the first page: nothing is recognized.
    Fake none;
    EXPECT_TRUE(ocr::recognize_selected(*none.ocr(), *job, [](std::size_t, std::size_t) { return false; }).empty());
    EXPECT_TRUE(none.images.empty());

    // Stopped once a page is done: the pages started finish and come back, the first of the
    // selection onwards, and no other page is recognized.
    // Every recognition after the first waits for the stop, so that the pages started are
    // those the workers held when it came, however the threads are scheduled.
    Fake some;
    std::mutex stop_mutex;
    std::condition_variable stop_changed;
    bool stopped_job = false;
    some.lines = [&](std::uint32_t w, std::uint32_t) {
        if (some.images.size() > 1) {
            std::unique_lock lock(stop_mutex);
            stop_changed.wait(lock, [&] { return stopped_job; });
        }
        return std::vector<Line>{{{{std::to_string(w), 10, 10, 60, 30}}}};
    };
    std::vector<std::size_t> told;
    const auto stopped = ocr::recognize_selected(*some.ocr(), *job, [&](std::size_t done, std::size_t total) {
        EXPECT_EQ(total, std::size_t{kPages});
        told.push_back(done);
        if (done == 0) return true;
        {
            std::lock_guard lock(stop_mutex);
            stopped_job = true;
        }
        stop_changed.notify_all();
        return false;
    });
    ASSERT_FALSE(stopped.empty());
    EXPECT_LT(stopped.size(), std::size_t{kPages});
    EXPECT_EQ(some.images.size(), stopped.size());
    for (std::size_t i = 0; i < stopped.size(); ++i) EXPECT_EQ(stopped[i].page, i);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_GE(told[1], 1u);
}

// A stop the workers read themselves, before each page they take: once it says no, no page
// starts, whichever worker asks; the pages taken before come back, the first of the selection
// onwards. A check that fails counts as a stop.
TEST(Ocr, AStopReadByTheWorkersStartsNoFurtherPage) {
    constexpr std::size_t kPages = 12;
    std::vector<PageSpec> specs(kPages, PageSpec{.box = "0 0 200 200"});
    Opened doc(make_pdf(specs));
    auto job = ocr::ocr_job(doc.session, doc.id, {}, {});
    ASSERT_TRUE(job);
    ASSERT_EQ(job->selected.size(), kPages);
    struct Row {
        std::size_t allowed;  // pages the check lets start
        bool throws;          // the check fails instead of saying no
    };
    for (const Row r : {Row{0, false}, Row{1, false}, Row{3, false}, Row{kPages - 1, false}, Row{kPages, false},
                        Row{2, true}}) {
        SCOPED_TRACE(::testing::Message() << r.allowed << (r.throws ? " then a failure" : ""));
        Fake fake;
        std::mutex m;
        std::size_t asked = 0, let = 0;
        const auto results = ocr::recognize_selected(*fake.ocr(), *job, {}, [&] {
            std::lock_guard lock(m);
            ++asked;
            if (let == r.allowed) {
                if (r.throws) throw std::runtime_error("the record could not be read");
                return false;
            }
            ++let;
            return true;
        });
        ASSERT_EQ(results.size(), r.allowed);
        EXPECT_EQ(fake.images.size(), r.allowed);
        for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i].page, i);
        // Once it said no, nobody asks again: the job has stopped for every worker.
        EXPECT_EQ(asked, r.allowed == kPages ? kPages : r.allowed + 1);
    }
}

// How many pages run at once: bounded by the processors given, by the memory, by the pages.
TEST(Ocr, PageWorkers) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    struct Row {
        const char* name;
        std::size_t pages;
        unsigned processors;
        std::optional<std::uint64_t> memory;
        std::size_t workers;
    };
    const Row rows[] = {
        {"no pages", 0, 16, 64 * kGiB, 0},
        {"a processor a page", 40, 16, 64 * kGiB, 16},
        {"no more than the pages", 3, 16, 64 * kGiB, 3},
        {"memory unknown", 40, 8, std::nullopt, 8},
        {"memory for four", 40, 16, 1 * kGiB, 4},
        {"memory for none still one", 40, 16, 0, 1},
        {"no processors still one", 40, 0, 64 * kGiB, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ocr::page_workers(row.pages, row.processors, row.memory), row.workers) << row.name;
}

TEST(Ocr, RefusalsLeaveTheDocumentAsItWas) {
    Fake fake;
    // A document that can't be edited: its reason, before the recognizer is asked.
    Opened read_only(make_pdf({PageSpec{}}));
    read_only.doc().load_error = "the file is damaged";
    read_only.doc().editor.reset();
    bool asked = false;
    auto recognition = fake.recognition();
    recognition.load_engine = [&] {
        asked = true;
        return quorvant_core::Result<std::shared_ptr<const quorvant_ocr::Ocr>, std::string>(fake.ocr());
    };
    auto refused = ocr::recognize_text(read_only.session, read_only.id, {}, {}, recognition);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "this document can't be edited: the file is damaged");
    EXPECT_FALSE(asked);

    // A document whose security settings forbid changes.
    QV_REQUIRE_CORPUS();
    const auto locked = tk::read_file((tk::corpus_dir() / "pdfjs/issue9972-1.pdf").string());
    Opened doc(locked);
    const ocr::OcrPage page{{{"word", {10, 10}, {20, 0}, {0, 10}}}, std::nullopt, 0, 0};
    auto applied = ocr::apply_ocr(doc.session, doc.id, {page});
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message(),
              "the document's security settings don't allow changes to the document; open it with the "
              "owner password to make this change");
    EXPECT_TRUE(doc.doc().editor->undo.empty());
    EXPECT_EQ(doc.doc().bytes->size(), locked.size());
    // Nothing to add is no change, and no refusal.
    auto nothing = ocr::apply_ocr(doc.session, doc.id, {ocr::OcrPage{{}, "skipped", 0, 0}});
    ASSERT_TRUE(nothing);
    EXPECT_EQ(*nothing, 0u);
    EXPECT_FALSE(ocr::recognized_batch({ocr::OcrPage{{}, "skipped", 0, 0}}));
    EXPECT_FALSE(ocr::apply_ocr(doc.session, doc_state::DocId{999}, {page}));
}

// Needs a process of its own, as CTest runs every test: a recognizer once loaded stays loaded.
TEST(Ocr, MissingModelsFailBeforeAnythingRenders) {
    tk::TempDir models, data;
    tk::ScopedEnv env;
    env.set("QUORVANT_MODELS", models.path()).set("TESSDATA_PREFIX", data.path());
    EXPECT_FALSE(ocr::available());
    Opened doc(make_pdf({PageSpec{}}));
    int runs = 0;
    ocr::Recognition recognition;
    recognition.run_job = [&](const quorvant_ocr::Ocr& o, const ocr::OcrJob& job) {
        ++runs;
        return ocr::run_job(o, job);
    };
    const std::string missing =
        "the text recognition models are not installed (reinstall Kestrelon PDF, or set "
        "QUORVANT_MODELS to the folder that holds them)";
    auto results = ocr::recognize_text(doc.session, doc.id, {}, {}, recognition);
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error(), missing);
    EXPECT_EQ(runs, 0);
    // The slot stays empty and is searched again.
    auto engine = ocr::engine();
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error(), missing);
    EXPECT_TRUE(doc.doc().editor->undo.empty());
}

}  // namespace

}  // namespace ocr_test
