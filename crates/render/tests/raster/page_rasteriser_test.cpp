// The render pool over the real rasteriser: every page of a corpus file arrives once, with the
// same pixels as the one-off renderer gives.

#include "quorvant_render/page_rasteriser.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <thread>

#include "quorvant_render/page_list.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "quorvant_render/pixel_buffers.hpp"
#include "quorvant_render/render_pool.hpp"
#include "quorvant_render/text/page_text.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/fixture.hpp"
#include "quorvant_testkit/tool.hpp"
#include "raster/mupdf.hpp"

namespace page_rasteriser_test {

namespace {

using namespace quorvant_render::raster;

// The bytes of a corpus file, as the rasteriser takes them.
SharedBytes corpus_bytes(const std::filesystem::path& name) {
    const std::string file_text =
        quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / name).string());
    return std::make_shared<const std::vector<std::uint8_t>>(file_text.begin(), file_text.end());
}

// Renders page `index` of `parsed` at `scale` with the default settings.
PageOutcome render_at(Parsed& parsed, std::uint32_t index, float scale) {
    const RenderConfig config;
    RenderRequest r;
    r.page_index = index;
    r.scale = scale;
    return render_page(parsed, settings_for(config), config, r);
}

// Also with the parse the page list was read from handed to the rasteriser, as an open does
// when it shows the very bytes it listed: its first parse is that one, and every page still
// arrives as the one-off renderer draws it.
TEST(PageRasteriser, PoolRendersEveryPageLikeTheOneOffRenderer) {
    QV_REQUIRE_CORPUS();
    auto bytes = corpus_bytes("perf/abuild-manual-1-100.pdf");
    const std::uint32_t pages = 12;
    std::vector<RenderRequest> wanted;
    for (std::uint32_t i = 0; i < pages; ++i) {
        RenderRequest r;
        r.page_index = i;
        r.scale = 0.5f;
        wanted.push_back(r);
    }
    PageRenderer one_off(bytes, {});
    for (const bool handed : {false, true}) {
        SCOPED_TRACE(handed ? "the page list's parse handed over" : "parsed by the pool");
        std::shared_ptr<Parsed> ready;
        if (handed) {
            auto listed = quorvant_render::inspect::core::page_list_parsed(bytes, std::nullopt);
            ASSERT_TRUE(listed) << listed.error().message();
            ASSERT_GE(listed->info.pages.size(), pages);
            ready = listed->parsed;
        }
        auto renderer = make_page_rasteriser(bytes, {}, ready);
        if (handed) {
            // The pool's first parse is the one handed over, and no copy of it stays behind.
            auto first = renderer->parse();
            ASSERT_TRUE(first);
            EXPECT_EQ(ready.use_count(), 2);
            first.reset();
            renderer = make_page_rasteriser(bytes, {}, ready);
        }
        ready.reset();
        auto pool = pool::RenderPool::with_mode(std::move(renderer), 3, false);
        pool.parse_ahead();
        std::vector<std::optional<RenderedPage>> got(pages);
        std::uint32_t received = 0;
        for (int frame = 0; received < pages && frame < 60'000; ++frame) {
            std::vector<RenderRequest> missing;
            for (std::uint32_t i = 0; i < pages; ++i) {
                if (!got[i]) missing.push_back(wanted[i]);
            }
            pool.set_queue(missing);
            while (auto page = pool.try_recv()) {
                ASSERT_LT(page->request.page_index, pages);
                ASSERT_FALSE(got[page->request.page_index]) << "delivered twice";
                got[page->request.page_index] = std::move(page);
                ++received;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(received, pages);
        for (std::uint32_t i = 0; i < pages; ++i) {
            SCOPED_TRACE(i);
            ASSERT_FALSE(got[i]->error) << *got[i]->error;
            auto expected = one_off.render(wanted[i]);
            EXPECT_EQ(got[i]->width, expected.width);
            EXPECT_EQ(got[i]->pixels, expected.pixels);
        }
    }
}

// An idle pool keeps what its next job takes (a buffer a worker and a few waiting results),
// frees the rest, and frees the whole stock after a long idle or when it goes.
TEST(PageRasteriser, IdlePoolKeepsThePageBuffersItsNextJobTakes) {
    QV_REQUIRE_CORPUS();
    auto bytes = corpus_bytes("perf/abuild-manual-1-100.pdf");
    constexpr std::size_t kWorkers = 2;
    constexpr std::size_t kKept = kWorkers + 4;
    const struct {
        const char* name;
        std::chrono::milliseconds idle_limit;
        bool kept_while_open;
    } rows[] = {{"the default long idle", std::chrono::milliseconds(60'000), true},
                {"a short idle limit", std::chrono::milliseconds(200), false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        pixel_buffers::clear();
        pool::PoolOptions options;
        options.stock_idle_limit = row.idle_limit;
        std::optional<pool::RenderPool> pool;
        pool.emplace(pool::RenderPool::with_mode(make_page_rasteriser(bytes, {}), kWorkers,
                                                 false, std::move(options)));
        // Renders pages [first, first + n); what arrived.
        const auto render = [&](std::uint32_t first, std::uint32_t n) {
            std::vector<RenderRequest> wanted;
            for (std::uint32_t i = first; i < first + n; ++i) {
                RenderRequest r;
                r.page_index = i;
                r.scale = 0.75f;
                wanted.push_back(r);
            }
            pool->set_queue(wanted);
            std::vector<RenderedPage> got;
            for (int wait = 0; got.size() < n && wait < 60'000; ++wait) {
                while (auto page = pool->try_recv()) got.push_back(std::move(*page));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(got.size(), n);
            return got;
        };
        // More than the next job takes, as a long scroll leaves behind (the page's buffer is
        // 459 × 594 pixels at this scale). No worker has rendered yet, so none trims.
        const std::size_t size = std::size_t{459} * 594 * 4;
        for (std::size_t i = 0; i < kKept + 6; ++i)
            pixel_buffers::give_back(std::vector<std::uint8_t>(size));
        ASSERT_EQ(pixel_buffers::stats().stock_buffers, kKept + 6);
        const std::uint64_t reused = pixel_buffers::stats().reused;
        // The pages are kept, so that the stock holds more than is kept once the workers idle.
        const auto got = render(0, 4);
        ASSERT_EQ(got.size(), 4u);
        ASSERT_EQ(got[0].pixels.size(), size);
        ASSERT_EQ(pixel_buffers::stats().reused, reused + 4);
        const auto settles_at = [](auto done) {
            for (int wait = 0; wait < 1000; ++wait) {
                if (done(pixel_buffers::stats().stock_buffers)) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return false;
        };
        if (!row.kept_while_open) {
            EXPECT_TRUE(settles_at([](std::size_t n) { return n == 0; }))
                << pixel_buffers::stats().stock_buffers << " buffers still stocked";
            continue;
        }
        EXPECT_TRUE(settles_at([](std::size_t n) { return n <= kKept; }));
        // Well past the trim, the buffers the next job takes are still there.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        EXPECT_EQ(pixel_buffers::stats().stock_buffers, kKept);
        // The pool going frees the stock, and nothing given back after it is kept.
        pool.reset();
        EXPECT_EQ(pixel_buffers::stats().stock_buffers, 0u);
        pixel_buffers::give_back(std::vector<std::uint8_t>(size));
        EXPECT_EQ(pixel_buffers::stats().stock_buffers, 0u);
    }
}

// Renders and text extractions on one parse at once read their pages from copies of its
// document, opened over the same bytes with the same password: their pixels and text are those
// of renders taking turns.
TEST(PageRasteriser, RendersAtOnceMatchRendersTakingTurns) {
    QV_REQUIRE_CORPUS();
    const struct {
        const char* file;
        const char* password; // nullptr: none
        std::uint32_t pages;
    } rows[] = {
        {"perf/abuild-manual-1-100.pdf", nullptr, 8},
        {"pdfjs/issue6010_1.pdf", "abc", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        auto bytes = corpus_bytes(row.file);
        const std::string password = row.password ? row.password : "";
        auto parsed = parse(bytes, row.password ? &password : nullptr);
        ASSERT_TRUE(parsed);
        const RenderConfig config;
        const InterpSettings settings = settings_for(config);
        const auto request = [](std::uint32_t i, RequestKind kind) {
            RenderRequest r;
            r.page_index = i;
            r.scale = 0.5f;
            r.kind = kind;
            return r;
        };
        // A page's pixels and its text, one after the other.
        struct Read {
            std::vector<std::uint8_t> pixels;
            std::string text;
            bool operator==(const Read&) const = default;
        };
        const auto read = [&](std::uint32_t i) {
            Read out;
            out.pixels = render_page(*parsed, settings, config, request(i, RequestKind::Page)).pixels;
            auto text = render_page(*parsed, settings, config, request(i, RequestKind::Text)).text;
            if (text) out.text = text->text_of(0, text->size());
            return out;
        };
        std::vector<Read> alone;
        for (std::uint32_t i = 0; i < row.pages; ++i) {
            alone.push_back(read(i));
            ASSERT_FALSE(alone.back().pixels.empty());
        }
        EXPECT_FALSE(alone.front().text.empty());
        constexpr std::uint32_t kThreads = 4;
        constexpr std::uint32_t kRounds = 3;
        std::vector<std::vector<Read>> together(kThreads, std::vector<Read>(row.pages * kRounds));
        std::vector<std::thread> threads;
        for (std::uint32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (std::uint32_t k = 0; k < row.pages * kRounds; ++k) {
                    together[t][k] = read((k + t) % row.pages);
                }
            });
        }
        for (auto& th : threads) th.join();
        for (std::uint32_t t = 0; t < kThreads; ++t) {
            for (std::uint32_t k = 0; k < row.pages * kRounds; ++k) {
                const std::uint32_t i = (k + t) % row.pages;
                EXPECT_TRUE(together[t][k].pixels == alone[i].pixels)
                    << "thread " << t << ", page " << i;
                EXPECT_EQ(together[t][k].text, alone[i].text) << "thread " << t << ", page " << i;
            }
        }
        // Never more copies than renders running at once besides the one on the parse's own
        // document, and every copy opened (a password left off would fail it).
        const DocumentCopies copies = document_copies(*parsed);
        EXPECT_LT(copies.opened, kThreads);
        EXPECT_FALSE(copies.failed);
    }
}

}  // namespace

// Copies are opened only within what they may allocate together: past it renders on one parse
// take turns on its own document, with the same pixels.
TEST(PageRasteriser, CopiesStayWithinTheirAllowance) {
    QV_REQUIRE_CORPUS();
    auto bytes = corpus_bytes("perf/abuild-manual-1-100.pdf");
    const auto render = [](Parsed& parsed, std::uint32_t i) {
        return render_at(parsed, i, 0.5f).pixels;
    };
    constexpr std::uint32_t kThreads = 4;
    for (const std::uint64_t allowance : {std::uint64_t{0}, std::uint64_t{1} << 30}) {
        SCOPED_TRACE(allowance);
        auto parsed = parse(bytes, nullptr);
        ASSERT_TRUE(parsed);
        set_copies_allowance(*parsed, allowance);
        std::vector<std::vector<std::uint8_t>> alone;
        for (std::uint32_t i = 0; i < kThreads; ++i) alone.push_back(render(*parsed, i));
        std::vector<std::vector<std::vector<std::uint8_t>>> together(kThreads);
        std::vector<std::thread> threads;
        for (std::uint32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (std::uint32_t k = 0; k < 2 * kThreads; ++k)
                    together[t].push_back(render(*parsed, (k + t) % kThreads));
            });
        }
        for (auto& th : threads) th.join();
        for (std::uint32_t t = 0; t < kThreads; ++t) {
            for (std::uint32_t k = 0; k < 2 * kThreads; ++k)
                EXPECT_TRUE(together[t][k] == alone[(k + t) % kThreads]) << t << ", " << k;
        }
        const DocumentCopies copies = document_copies(*parsed);
        if (allowance == 0) {
            EXPECT_EQ(copies.opened, 0u);
        } else {
            EXPECT_FALSE(copies.failed);
        }
    }
}

// A thread's next turn is on the copy it held last, whichever copy was given back last: two
// threads hold a copy each, give them back in the order they took them, and take a turn again.
TEST(PageRasteriser, ThreadsTakeBackTheCopyTheyHeld) {
    QV_REQUIRE_CORPUS();
    auto parsed = parse(corpus_bytes("perf/abuild-manual-1-100.pdf"), nullptr);
    ASSERT_TRUE(parsed);
    // The parse's own document stays held, so every turn below is on a copy.
    DocumentTurn own(*parsed);
    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    const auto after = [&](int s) {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return step >= s; });
    };
    const auto next = [&] {
        {
            std::lock_guard lock(m);
            ++step;
        }
        cv.notify_all();
    };
    std::array<fz_document*, 2> first{}, again{};
    // Thread t takes its turns at steps t and 4 + t and gives its first back at step 2 + t.
    const auto turns = [&](int t) {
        std::optional<DocumentTurn> turn;
        after(t);
        turn.emplace(*parsed);
        first[t] = turn->document();
        next();
        after(2 + t);
        turn.reset();
        next();
        after(4 + t);
        turn.emplace(*parsed);
        again[t] = turn->document();
        turn.reset();
        next();
    };
    std::thread a(turns, 0), b(turns, 1);
    a.join();
    b.join();
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], own.document());
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[1], first[1]);
    EXPECT_EQ(document_copies(*parsed).opened, 2u);
}

// Past its bound a document's render lets go of the objects it parsed once it is done: a walk
// through many pages holds no more of the file parsed than one page did, and pages drawn again
// from objects parsed afresh come out the same.
TEST(PageRasteriser, RendersLetGoOfTheObjectsTheyParsed) {
    QV_REQUIRE_CORPUS();
    for (const char* name : {"perf/abuild-manual-1-100.pdf", "perf/pdf-spec-1-100.pdf"}) {
        SCOPED_TRACE(name);
        auto bytes = corpus_bytes(name);
        auto parsed = parse(bytes, nullptr);
        ASSERT_TRUE(parsed);
        // A bound below what one page parses: every turn lets go of what it loaded.
        set_held_objects_bound(*parsed, 0);
        const auto render = [&](std::uint32_t i) { return render_at(*parsed, i, 0.25f).pixels; };
        const std::size_t opened = held_objects(*parsed);
        const auto first = render(0);
        ASSERT_FALSE(first.empty());
        const std::size_t after_one = held_objects(*parsed);
        constexpr std::uint32_t kPages = 40;
        std::vector<std::vector<std::uint8_t>> walk;
        std::size_t most = 0;
        for (std::uint32_t i = 1; i < kPages; ++i) {
            walk.push_back(render(i));
            most = std::max(most, held_objects(*parsed));
        }
        // What stays is what opening loaded and what the resource store still holds (fonts,
        // images), not the pages' own objects: kept, these files' 40 pages hold over a thousand.
        EXPECT_LE(most, after_one + 100) << opened << " at open";
        EXPECT_TRUE(render(0) == first);
        for (std::uint32_t i = 1; i < kPages; i += 7) EXPECT_TRUE(render(i) == walk[i - 1]) << i;
    }
}

// Loading a page does not follow its links: an index page of the long manual, over a hundred
// links to named destinations all over the file, parsed ten thousand objects to resolve them,
// and nothing drawn needs them.
TEST(PageRasteriser, PagesLoadWithoutResolvingTheirLinks) {
    QV_REQUIRE_CORPUS();
    auto bytes = corpus_bytes("long/pgfmanual.pdf");
    auto parsed = parse(bytes, nullptr);
    ASSERT_TRUE(parsed);
    for (const std::uint32_t index : {1290u, 1315u}) {
        SCOPED_TRACE(index);
        const std::size_t before = held_objects(*parsed);
        const auto page = render_at(*parsed, index, 0.25f);
        ASSERT_FALSE(page.error);
        EXPECT_LT(held_objects(*parsed), before + 2500);
    }
}

// A pool with nothing to do lets go of what its documents keep for later renders: the objects
// parsed and the resource store; the next renders read them again and draw the same pixels.
TEST(PageRasteriser, IdleCopiesLetGoOfWhatTheyKept) {
    QV_REQUIRE_CORPUS();
    auto bytes = corpus_bytes("perf/pdf-spec-1-100.pdf");
    auto parsed = parse(bytes, nullptr);
    ASSERT_TRUE(parsed);
    const auto render = [&](std::uint32_t i) { return render_at(*parsed, i, 0.25f).pixels; };
    const std::size_t opened = held_objects(*parsed);
    std::vector<std::vector<std::uint8_t>> first;
    for (std::uint32_t i = 0; i < 12; ++i) first.push_back(render(i));
    // Under the bound the pages' objects stay for their neighbours.
    ASSERT_GT(held_objects(*parsed), opened + 100);
    release_idle_copies(*parsed);
    EXPECT_EQ(held_objects(*parsed), opened);
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_TRUE(render(i) == first[i]) << i;
}

// The parse's own document and its copies share one budget of what they hold: past it, the
// turns ending let go of what their documents loaded and of their stores, whichever copy holds
// it, and draw the same pixels from what they read again.
TEST(PageRasteriser, CopiesTogetherKeepWithinTheirSharedBudget) {
    QV_REQUIRE_CORPUS();
    auto bytes = corpus_bytes("long/pgfmanual.pdf");
    constexpr std::uint32_t kThreads = 4;
    constexpr std::uint32_t kPages = 128;
    struct Walk {
        std::vector<std::vector<std::uint8_t>> pixels;
        std::uint64_t after = 0; // what the documents hold once every render is done
        DocumentCopies copies;
    };
    const auto walk = [&](std::optional<std::uint64_t> bound) {
        Walk w;
        w.pixels.resize(kPages);
        auto parsed = parse(bytes, nullptr);
        EXPECT_TRUE(parsed);
        if (!parsed) return w;
        if (bound) set_held_bytes_bound(*parsed, *bound);
        std::vector<std::thread> threads;
        for (std::uint32_t t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (std::uint32_t i = t; i < kPages; i += kThreads)
                    w.pixels[i] = render_at(*parsed, i, 0.5f).pixels;
            });
        }
        for (auto& th : threads) th.join();
        w.after = held_bytes(*parsed);
        w.copies = document_copies(*parsed);
        return w;
    };
    const Walk kept = walk(std::nullopt);
    // A budget below what the documents hold once opened: every turn gives up what it can.
    const Walk tight = walk(std::uint64_t{1});
    ASSERT_GT(kept.copies.opened, 0u);
    ASSERT_GT(tight.copies.opened, 0u);
    for (std::uint32_t i = 0; i < kPages; ++i) {
        ASSERT_FALSE(kept.pixels[i].empty()) << i;
        EXPECT_TRUE(tight.pixels[i] == kept.pixels[i]) << "page " << i;
    }
    // Kept, a hundred pages' objects and resources add half again to what the documents hold
    // once opened (44 MB against 28 MB given up, four documents).
    EXPECT_LT(tight.after * 4, kept.after * 3) << tight.after << " against " << kept.after;
}

namespace {

// Two pages of different sizes: the first painted red all over, the second holding one blue
// square. Their pictures are big enough for the page buffer stock, and the second's is small
// enough to be served by the first's buffer.
SharedBytes red_then_blue() {
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 320 320] /Contents 4 0 R >>\n"
        "endobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n1 0 0 rg 0 0 320 320 re f\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 6 0 R >>\n"
        "endobj\n"
        "6 0 obj\n<< /Length {{len}} >>\nstream\n0 0 1 rg 100 100 50 50 re f\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

// The one page the pool delivers for `request`.
std::optional<RenderedPage> pool_page(pool::RenderPool& pool, const RenderRequest& request) {
    pool.set_queue(std::span<const RenderRequest>(&request, 1));
    for (int wait = 0; wait < 60'000; ++wait) {
        if (auto page = pool.try_recv()) return page;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

}  // namespace

// A page buffer handed back after one page and taken again for the next holds nothing of the
// first: the second page has only its own background and its own square, whatever the
// background, as drawn on fresh memory.
TEST(PageRasteriser, AReusedPageBufferKeepsNothingOfThePageBefore) {
    auto bytes = red_then_blue();
    quorvant_render::reading::ReadingParams dark;
    dark.text = {230, 230, 230};
    dark.background = {20, 30, 40};
    const struct {
        const char* name;
        RenderConfig config;
        std::array<std::uint8_t, 4> background;  // as the rasteriser writes it, premultiplied
    } rows[] = {
        {"white", {}, {255, 255, 255, 255}},
        {"transparent", {.transparent = true}, {0, 0, 0, 0}},
        {"reading colours", {.reading = dark}, {20, 30, 40, 255}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RenderRequest first;
        first.page_index = 0;
        RenderRequest second;
        second.page_index = 1;
        // What the second page is on memory no page was drawn in before.
        pixel_buffers::clear();
        PageRenderer one_off(bytes, row.config);
        const RenderedPage fresh = one_off.render(second);
        ASSERT_FALSE(fresh.error) << *fresh.error;
        ASSERT_EQ(fresh.width, 300u);
        ASSERT_EQ(fresh.height, 300u);

        pixel_buffers::clear();
        auto pool = pool::RenderPool::with_mode(make_page_rasteriser(bytes, row.config), 1, false);
        auto red = pool_page(pool, first);
        ASSERT_TRUE(red);
        ASSERT_FALSE(red->error) << *red->error;
        ASSERT_EQ(red->width, 320u);
        const std::uint64_t reused = pixel_buffers::stats().reused;
        pixel_buffers::give_back(std::move(red->pixels));
        auto blue = pool_page(pool, second);
        ASSERT_TRUE(blue);
        ASSERT_FALSE(blue->error) << *blue->error;
        // The test means nothing unless the red page's buffer served the blue one.
        ASSERT_EQ(pixel_buffers::stats().reused, reused + 1);
        ASSERT_EQ(blue->width, 300u);
        ASSERT_EQ(blue->height, 300u);
        ASSERT_EQ(blue->pixels.size(), std::size_t{300} * 300 * 4);
        EXPECT_TRUE(blue->pixels == fresh.pixels);
        // The square's colour as drawn (reading colours may replace it).
        const std::size_t at = (std::size_t{175} * 300 + 125) * 4;
        const std::array<std::uint8_t, 4> ink{fresh.pixels[at], fresh.pixels[at + 1],
                                              fresh.pixels[at + 2], fresh.pixels[at + 3]};
        ASSERT_NE(ink, row.background);
        std::size_t square = 0;
        std::size_t background = 0;
        std::size_t other = 0;
        for (std::size_t i = 0; i < blue->pixels.size(); i += 4) {
            const std::array<std::uint8_t, 4> px{blue->pixels[i], blue->pixels[i + 1],
                                                 blue->pixels[i + 2], blue->pixels[i + 3]};
            if (px == row.background) {
                ++background;
            } else if (px == ink) {
                ++square;
            } else {
                ++other;
            }
        }
        EXPECT_EQ(square, 50u * 50u);
        EXPECT_EQ(other, 0u);
        EXPECT_EQ(background, 300u * 300u - 50u * 50u);
    }
    pixel_buffers::clear();
}

}  // namespace page_rasteriser_test
