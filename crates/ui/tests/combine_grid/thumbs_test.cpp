// The Combine tab's thumbnail cache on its own render pools, driven frame by frame with the
// harness's context and clock: real pools over corpus files and made pages, and a renderer of
// the test's own where the sizes of images are the point.

#include "quorvant_cos/writer/full.hpp"
#include "quorvant_create/text_pdf.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"
#include "quorvant_toolkit/context.hpp"
#include "quorvant_toolkit/harness.hpp"
#include "quorvant_ui/workflows/combine_grid/thumbs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace thumbs_test {

namespace {

namespace tk = quorvant_toolkit;
namespace raster = quorvant_render::raster;
using namespace quorvant_ui::workflows::combine_grid::thumbs;
using Bytes = quorvant_cos::bytes::SharedBuf;

Bytes bytes_of(std::vector<std::uint8_t> v) {
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(v));
}
Bytes corpus_bytes(const std::string& rel) {
    const std::string s = quorvant_testkit::read_file((quorvant_testkit::corpus_dir() / rel).string());
    return bytes_of(std::vector<std::uint8_t>(s.begin(), s.end()));
}
Bytes blank_pdf(std::uint32_t pages, double w, double h) {
    auto doc = quorvant_create::blank(pages, w, h);
    EXPECT_TRUE(doc.has_value());
    return bytes_of(quorvant_cos::writer::write_full(*doc, {}).value());
}
std::uint64_t addr(const Bytes& b) { return reinterpret_cast<std::uintptr_t>(b.get()); }

Want want_of(const Bytes& b, std::uint64_t source, std::size_t page, std::uint32_t w,
             std::uint32_t h, float scale, std::uint64_t auth = 1) {
    Want x;
    x.bytes = b;
    x.key = ThumbKey{source, page};
    x.spec = ThumbSpec{addr(b), auth, page, w, h};
    x.scale = scale;
    x.visible = true;
    return x;
}
Shown shown_of(const Bytes& b, std::vector<std::size_t> pages, std::uint64_t auth = 1) {
    return Shown{std::move(pages), addr(b), auth};
}

// Images of (scale × scale) pixels, grey; page 13 fails. Counts what it drew.
struct SquareRenderer final : raster::Renderer {
    struct Parsed final : raster::ParsedDocument {};
    struct Ctx final : raster::RenderContext {};
    std::shared_ptr<std::atomic<int>> drawn = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<const raster::ParsedDocument> parse() const override {
        return std::make_shared<Parsed>();
    }
    std::unique_ptr<raster::RenderContext> new_context(const raster::ParsedDocument&) const override {
        return std::make_unique<Ctx>();
    }
    raster::RenderOutcome render_page(const raster::ParsedDocument&, raster::RenderContext&,
                                      const raster::RenderRequest& r,
                                      const raster::RenderHooks&) const override {
        raster::RenderOutcome out;
        if (r.page_index == 13) {
            out.error = "page 13 is unlucky";
        } else {
            const auto side = static_cast<std::uint32_t>(r.scale);
            out.width = out.height = side;
            out.pixels.assign(std::size_t{side} * side * 4, 128);
        }
        ++*drawn;
        return out;
    }
};

Thumbs::PoolMaker square_pools(std::shared_ptr<std::atomic<int>> drawn) {
    return [drawn](const Want&) {
        auto r = std::make_shared<SquareRenderer>();
        r->drawn = drawn;
        return Thumbs::RenderPool::with_mode(r, 1, false);
    };
}

struct Rig {
    tk::Harness h{[](tk::Ui&) {}};
    Thumbs cache;
    explicit Rig(Thumbs c = Thumbs()) : cache(std::move(c)) {
        h.ctx().textures().set_max_side(8192);
        h.step();
    }
    Repaint frame(const ShownPages& shown, std::optional<PreviewTarget> preview = std::nullopt) {
        h.step();
        return cache.finish(h.ctx(), shown, preview);
    }
    // Frames, each queuing `wants` again for what still misses (as a card does), until every
    // want's key is Ready or Failed; false when that takes too long.
    bool settle(const ShownPages& shown, const std::vector<Want>& wants,
                std::optional<PreviewTarget> preview = std::nullopt,
                const std::function<void()>& each = {}) {
        for (int i = 0; i < 6000; ++i) {
            bool done = true;
            for (const auto& w : wants) {
                const auto l = cache.look(w.key, w.spec);
                if (l.kind == ThumbLook::Kind::Missing) {
                    cache.wants.push_back(w);
                    done = false;
                }
            }
            if (done) return true;
            frame(shown, preview);
            if (each) each();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
};

TEST(CombineThumbs, StateTextForms) {
    struct Case {
        ThumbState state;
        std::string text;
    };
    const auto failed = [](std::string e) {
        ThumbState s;
        s.kind = ThumbState::Kind::Failed;
        s.error = std::move(e);
        return s;
    };
    ThumbState ready;
    ready.kind = ThumbState::Kind::Ready;
    ready.page = 3;
    ready.width = 96;
    ready.height = 4294967295u;
    ThumbState pending;
    pending.kind = ThumbState::Kind::Pending;
    const Case cases[] = {
        {ThumbState{}, "None"},
        {pending, "Pending"},
        {ready, "Ready { page: 3, width: 96, height: 4294967295 }"},
        {failed("the page wasn't drawn"), "Failed(\"the page wasn't drawn\")"},
        {failed("a \"quote\", a \\ and\na line"), "Failed(\"a \\\"quote\\\", a \\\\ and\\na line\")"},
        {failed("tab\tcr\rbell\x07" "del\x7f"), "Failed(\"tab\\tcr\\rbell\\u{7}del\\u{7f}\")"},
        {failed("c1 \xc2\x85 and é"), "Failed(\"c1 \\u{85} and é\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.state.text(), c.text);
    }
}

// Another size keeps the old image on screen until the new one comes; the state stays Ready
// with the cached size meanwhile; a new password state drops the image at the next frame.
TEST(CombineThumbs, ResizeAndNewAuth) {
    QV_REQUIRE_CORPUS();
    Rig rig;
    const Bytes b = corpus_bytes("pdfjs/tracemonkey.pdf");
    const ShownPages shown{{7, shown_of(b, {0})}};
    const Want small = want_of(b, 7, 0, 96, 128, 0.16f);
    ASSERT_TRUE(rig.settle(shown, {small}));
    const auto fresh = rig.cache.look(small.key, small.spec);
    ASSERT_EQ(fresh.kind, ThumbLook::Kind::Fresh);
    const auto first = rig.cache.state(small.key);
    ASSERT_EQ(first.kind, ThumbState::Kind::Ready);
    EXPECT_EQ(first.width, std::uint32_t(fresh.texture.width()));
    EXPECT_EQ(fresh.texture.name(), "combine-thumb-7-0");

    const Want big = want_of(b, 7, 0, 112, 144, 0.18f);
    const auto stretched = rig.cache.look(big.key, big.spec);
    EXPECT_EQ(stretched.kind, ThumbLook::Kind::Missing);
    ASSERT_TRUE(stretched.texture);
    EXPECT_EQ(stretched.texture.id(), fresh.texture.id());
    rig.cache.wants.push_back(big);
    rig.frame(shown);
    ASSERT_EQ(rig.cache.job_count(), 1u);
    EXPECT_EQ(rig.cache.state(big.key), first) << "a re-render in flight reports the cached size";
    ASSERT_TRUE(rig.settle(shown, {big}));
    const auto again = rig.cache.look(big.key, big.spec);
    EXPECT_EQ(again.kind, ThumbLook::Kind::Fresh);
    EXPECT_NE(again.texture.id(), fresh.texture.id());
    EXPECT_GT(rig.cache.state(big.key).width, first.width);

    // The same page asked for twice in one frame (two entries of one source) is one render.
    const ShownPages both{{7, shown_of(b, {0, 1})}};
    const Want p1 = want_of(b, 7, 1, 96, 128, 0.16f);
    rig.cache.wants.push_back(p1);
    rig.cache.wants.push_back(p1);
    rig.frame(both);
    EXPECT_EQ(rig.cache.job_count(), 1u);
    ASSERT_TRUE(rig.settle(both, {p1}));
    EXPECT_EQ(rig.cache.entry_count(), 2u);

    // A password adopted: new auth, both images go at the next frame.
    rig.frame(ShownPages{{7, shown_of(b, {0, 1}, 2)}});
    EXPECT_EQ(rig.cache.entry_count(), 0u);
    EXPECT_EQ(rig.cache.state(small.key).kind, ThumbState::Kind::None);
    EXPECT_EQ(rig.cache.look(big.key, big.spec).kind, ThumbLook::Kind::Missing);
    EXPECT_FALSE(rig.cache.look(big.key, big.spec).texture);
}

// A 4000 × 10-point page at one pixel per point is too wide for a card; the side limits (lower
// for the preview, lowered again to the texture limit) decide, and a failure sticks at any size.
TEST(CombineThumbs, SideLimits) {
    struct Case {
        double width;
        bool preview;
        int max_side;
        std::string error;  // empty: accepted
    };
    const Case cases[] = {
        {4000, false, 8192, "the thumbnail came back 4000×10 pixels"},
        {3072, false, 8192, ""},
        {2049, true, 8192, "the thumbnail came back 2049×10 pixels"},
        {2048, true, 8192, ""},
        {1500, false, 1024, "the thumbnail came back 1500×10 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Rig rig;
        rig.h.ctx().textures().set_max_side(c.max_side);
        const Bytes b = blank_pdf(1, c.width, 10);
        const auto w = static_cast<std::uint32_t>(c.width);
        Want want = want_of(b, 1, 0, w, 16, 1.0f);
        ShownPages shown{{1, shown_of(b, {0})}};
        std::optional<PreviewTarget> preview;
        if (c.preview) {
            want.key = kPreviewKey;
            shown.clear();
            preview = PreviewTarget{addr(b), 1, 0};
        }
        ASSERT_TRUE(rig.settle(shown, {want}, preview));
        const auto state = rig.cache.state(want.key);
        if (c.error.empty()) {
            EXPECT_EQ(state.kind, ThumbState::Kind::Ready);
            EXPECT_EQ(state.width, w);
            EXPECT_EQ(state.height, 10u);
        } else {
            EXPECT_EQ(state.kind, ThumbState::Kind::Failed);
            EXPECT_EQ(state.error, c.error);
            Want other = want;
            other.spec.width += 16;
            const auto l = rig.cache.look(other.key, other.spec);
            EXPECT_EQ(l.kind, ThumbLook::Kind::Failed) << "not retried at another size";
            EXPECT_EQ(l.error, c.error);
        }
        // A good render and an oversized one both leave the pool idle for reuse.
        EXPECT_EQ(rig.cache.idle_count(), 1u);
    }
}

// Noise is no document: the failure sticks to the page and the pool is retired.
TEST(CombineThumbs, NoiseFailsAndRetiresItsPool) {
    Rig rig;
    std::vector<std::uint8_t> noise(64);
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i * 37 + 11);
    const Bytes b = bytes_of(noise);
    const ShownPages shown{{3, shown_of(b, {0})}};
    const Want w = want_of(b, 3, 0, 96, 128, 0.2f);
    ASSERT_TRUE(rig.settle(shown, {w}));
    const auto s = rig.cache.state(w.key);
    ASSERT_EQ(s.kind, ThumbState::Kind::Failed);
    EXPECT_FALSE(s.error.empty());
    EXPECT_EQ(rig.cache.look(w.key, w.spec).kind, ThumbLook::Kind::Failed);
    EXPECT_EQ(rig.cache.idle_count(), 0u);
    EXPECT_EQ(rig.cache.job_count(), 0u);
    // The retired pool ends by itself; nothing waits for it on the frame.
    for (int i = 0; i < 5000 && rig.cache.threads_alive() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(rig.cache.threads_alive(), 0u);
}

// Ten files wanted at once: three pools start, the rest wait; later frames reuse idle pools or
// start new ones as retired ones end, and never more than three threads live.
TEST(CombineThumbs, TenFilesNeverMoreThanThreeThreads) {
    Rig rig;
    const Bytes one = blank_pdf(1, 200, 300);
    ShownPages shown;
    std::vector<Want> wants;
    std::vector<Bytes> keep;
    for (std::uint64_t s = 1; s <= 10; ++s) {
        keep.push_back(bytes_of(*one));  // a buffer of its own: another file
        shown[s] = shown_of(keep.back(), {0});
        wants.push_back(want_of(keep.back(), s, 0, 96, 144, 0.45f));
    }
    for (const auto& w : wants) rig.cache.wants.push_back(w);
    EXPECT_EQ(rig.frame(shown), Repaint::After16ms);
    EXPECT_EQ(rig.cache.job_count(), 3u);
    std::size_t most = 0;
    ASSERT_TRUE(rig.settle(shown, wants, std::nullopt,
                           [&] { most = std::max(most, rig.cache.threads_alive()); }));
    EXPECT_LE(most, 3u);
    for (const auto& w : wants) EXPECT_EQ(rig.cache.state(w.key).kind, ThumbState::Kind::Ready);
    EXPECT_LE(rig.cache.idle_count(), 3u);
}

// An idle pool is kept 2 seconds after its last result, waking the GUI every 2 seconds, then
// retired; with nothing left nothing is asked for.
TEST(CombineThumbs, IdlePoolAgesOut) {
    Rig rig(Thumbs(square_pools(std::make_shared<std::atomic<int>>(0))));
    const Bytes b = blank_pdf(1, 100, 100);
    const ShownPages shown{{1, shown_of(b, {0})}};
    const Want w = want_of(b, 1, 0, 32, 32, 32.0f);
    rig.cache.wants.push_back(w);
    rig.frame(shown);
    Repaint r = Repaint::After16ms;
    for (int i = 0; i < 5000 && r == Repaint::After16ms; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        r = rig.frame(shown);
    }
    ASSERT_EQ(r, Repaint::Now) << "the frame that took the result asks for the next at once";
    ASSERT_EQ(rig.cache.idle_count(), 1u);
    const double idle_since = rig.h.time();
    EXPECT_EQ(rig.frame(shown), Repaint::After2s);
    rig.h.advance(1.5);
    EXPECT_EQ(rig.frame(shown), Repaint::After2s);
    EXPECT_EQ(rig.cache.idle_count(), 1u);
    rig.h.advance(idle_since + 2.0 - rig.h.time());
    EXPECT_EQ(rig.frame(shown), Repaint::Nothing);
    EXPECT_EQ(rig.cache.idle_count(), 0u);
    EXPECT_EQ(rig.cache.state(w.key).kind, ThumbState::Kind::Ready) << "the image stays";
}

// Big images: a frame takes no more after 8 MiB of uploads and asks for the next at once.
TEST(CombineThumbs, UploadBudgetSpreadsResultsOverFrames) {
    auto drawn = std::make_shared<std::atomic<int>>(0);
    Rig rig(Thumbs(square_pools(drawn)));
    const Bytes b = blank_pdf(3, 100, 100);
    const ShownPages shown{{1, shown_of(b, {0, 1, 2})}};
    std::vector<Want> wants;
    for (std::size_t p = 0; p < 3; ++p) wants.push_back(want_of(b, 1, p, 1504, 1504, 1500.0f));
    for (const auto& w : wants) rig.cache.wants.push_back(w);
    rig.frame(shown);
    ASSERT_EQ(rig.cache.job_count(), 3u);
    for (int i = 0; i < 5000 && drawn->load() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::size_t before = 0;
    for (int i = 0; i < 5000 && rig.cache.entry_count() < 3; ++i) {
        for (const auto& w : wants) (void)rig.cache.look(w.key, w.spec);
        const Repaint r = rig.frame(shown);
        const std::size_t now = rig.cache.entry_count();
        ASSERT_LE(now, before + 1) << "at most one 9 MB image per frame";
        if (now > before) {
            EXPECT_EQ(r, Repaint::Now);
        }
        before = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(rig.cache.entry_count(), 3u);
}

// Over 32 MiB, the pages looked at longest ago go first, before lower keys looked at later;
// nothing looked at in the frame goes, however far over the budget that leaves the cache.
TEST(CombineThumbs, CacheBudgetDropsLeastRecentlyLookedAt) {
    Rig rig(Thumbs(square_pools(std::make_shared<std::atomic<int>>(0))));
    const Bytes b = blank_pdf(10, 100, 100);
    std::vector<std::size_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const ShownPages shown{{1, shown_of(b, all)}};
    std::vector<Want> wants;  // 4 MiB each
    for (std::size_t p : all) wants.push_back(want_of(b, 1, p, 1024, 1024, 1024.0f));
    const auto look_at = [&](std::vector<std::size_t> pages) {
        for (std::size_t p : pages) (void)rig.cache.look(wants[p].key, wants[p].spec);
    };
    // Pages 0–7: exactly the budget.
    ASSERT_TRUE(rig.settle(shown, std::vector<Want>(wants.begin(), wants.begin() + 8)));
    look_at({0, 1, 2, 3, 4, 5, 6, 7});
    rig.frame(shown);
    look_at({0, 1});
    rig.frame(shown);
    EXPECT_EQ(rig.cache.entry_count(), 8u);
    // Pages 8 and 9 come in: 2 and 3 were looked at longest ago.
    ASSERT_TRUE(rig.settle(shown, {wants[8], wants[9]}));
    for (std::size_t p : all) {
        SCOPED_TRACE(p);
        EXPECT_EQ(rig.cache.state(wants[p].key).kind,
                  p == 2 || p == 3 ? ThumbState::Kind::None : ThumbState::Kind::Ready);
    }
    // Everything on screen at once: 40 MiB, and none of it goes.
    ASSERT_TRUE(rig.settle(shown, wants));
    look_at(all);
    rig.frame(shown);
    EXPECT_EQ(rig.cache.entry_count(), 10u);
}

// A render of the renderer's own failing stays a Failed entry, its pool retired; pages no
// longer shown lose their entries and their running renders.
TEST(CombineThumbs, PruningAndClear) {
    Rig rig(Thumbs(square_pools(std::make_shared<std::atomic<int>>(0))));
    const Bytes b = blank_pdf(14, 100, 100);
    const ShownPages shown{{1, shown_of(b, {0, 13})}};
    const Want good = want_of(b, 1, 0, 64, 64, 64.0f);
    const Want bad = want_of(b, 1, 13, 64, 64, 64.0f);
    ASSERT_TRUE(rig.settle(shown, {good, bad}));
    EXPECT_EQ(rig.cache.state(bad.key).text(), "Failed(\"page 13 is unlucky\")");
    EXPECT_EQ(rig.cache.idle_count(), 1u) << "only the good render's pool is kept";

    // Page 13 leaves the view, and a want for a page not shown is never served.
    rig.cache.wants.push_back(want_of(b, 1, 5, 64, 64, 64.0f));
    rig.frame(ShownPages{{1, shown_of(b, {0})}});
    EXPECT_EQ(rig.cache.state(bad.key).kind, ThumbState::Kind::None);
    EXPECT_EQ(rig.cache.state(ThumbKey{1, 5}).kind, ThumbState::Kind::None);
    EXPECT_EQ(rig.cache.entry_count(), 1u);

    rig.cache.wants.push_back(want_of(b, 1, 0, 128, 128, 128.0f));
    rig.frame(shown);
    rig.cache.clear();
    EXPECT_EQ(rig.cache.entry_count(), 0u);
    EXPECT_EQ(rig.cache.job_count(), 0u);
    EXPECT_EQ(rig.cache.idle_count(), 0u);
    EXPECT_TRUE(rig.cache.wants.empty());
    for (int i = 0; i < 5000 && rig.cache.threads_alive() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(rig.cache.threads_alive(), 0u);
}

// The preview's request is served before the cards', even when queued last.
TEST(CombineThumbs, PreviewIsServedFirst) {
    Rig rig;
    const Bytes one = blank_pdf(1, 200, 300);
    ShownPages shown;
    std::vector<Bytes> keep;
    for (std::uint64_t s = 1; s <= 4; ++s) {
        keep.push_back(bytes_of(*one));
        shown[s] = shown_of(keep.back(), {0});
        Want w = want_of(keep.back(), s, 0, 96, 144, 0.45f);
        w.visible = s != 1;  // the first card is scrolled away
        rig.cache.wants.push_back(w);
    }
    Want preview = want_of(keep[0], 1, 0, 400, 608, 2.0f);
    preview.key = kPreviewKey;
    rig.cache.wants.push_back(preview);
    rig.frame(shown, PreviewTarget{addr(keep[0]), 1, 0});
    EXPECT_EQ(rig.cache.state(kPreviewKey).kind, ThumbState::Kind::Pending);
    EXPECT_EQ(rig.cache.state(ThumbKey{2, 0}).kind, ThumbState::Kind::Pending);
    EXPECT_EQ(rig.cache.state(ThumbKey{3, 0}).kind, ThumbState::Kind::Pending);
    EXPECT_EQ(rig.cache.state(ThumbKey{1, 0}).kind, ThumbState::Kind::None)
        << "the hidden card waits";
}

struct Ppm {
    int width = 0;
    int height = 0;
    std::string rgb;
};
// A binary PPM (P6, 8 bits), as the peer tools write it.
std::optional<Ppm> read_ppm(const std::string& path) {
    if (!std::filesystem::exists(path)) return std::nullopt;
    const std::string d = quorvant_testkit::read_file(path);
    std::size_t pos = 0;
    std::vector<std::string> header;
    while (header.size() < 4 && pos < d.size()) {
        while (pos < d.size() && std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
        const std::size_t start = pos;
        while (pos < d.size() && !std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
        header.push_back(d.substr(start, pos - start));
    }
    if (header.size() < 4 || header[0] != "P6" || header[3] != "255") return std::nullopt;
    Ppm p{std::stoi(header[1]), std::stoi(header[2]), d.substr(pos + 1)};
    if (p.rgb.size() != std::size_t(p.width) * std::size_t(p.height) * 3) return std::nullopt;
    return p;
}

// The image is the page: tracemonkey's first page for a 132 × 172-point box at 2 pixels per
// point. Beside `mutool draw` at the texture's size it agrees within 2 levels on 99 % of the
// pixels. Beside `pdftoppm -scale-to-x W -scale-to-y H` the text is anti-aliased differently
// (about a fifth of the pixels of this text page differ by more than 2 levels between the two
// tools themselves), so there the mean difference is held instead: about 7 levels for the right
// picture, 12 for one shifted by 2 pixels and 22 for the next page.
TEST(CombineThumbs, PictureMatchesPeerTools) {
    QV_REQUIRE_CORPUS();
    Rig rig;
    (void)rig.h.ctx().textures().take_delta();
    const auto path = (quorvant_testkit::corpus_dir() / "pdfjs/tracemonkey.pdf").string();
    const Bytes b = corpus_bytes("pdfjs/tracemonkey.pdf");
    const float scale = std::min(132.0f / 612.0f, 172.0f / 792.0f) * 2.0f;
    const auto round16 = [](float v) { return static_cast<std::uint32_t>(std::ceil(v / 16) * 16); };
    const Want w = want_of(b, 1, 0, round16(612 * scale), round16(792 * scale), scale);
    const ShownPages shown{{1, shown_of(b, {0})}};
    ASSERT_TRUE(rig.settle(shown, {w}));
    const auto look = rig.cache.look(w.key, w.spec);
    ASSERT_EQ(look.kind, ThumbLook::Kind::Fresh);
    const auto delta = rig.h.ctx().textures().take_delta();
    const tk::ImageData* image = nullptr;
    for (const auto& u : delta.set)
        if (u.id == look.texture.id()) image = &u.image;
    ASSERT_NE(image, nullptr);
    const int W = image->width, H = image->height;
    const auto& ours = *image->rgba;
    const std::size_t n = std::size_t(W) * std::size_t(H);

    quorvant_testkit::TempDir dir;
    struct Peer {
        std::vector<std::string> argv;
        std::vector<std::string> outputs;  // where the tool may have written the page
    };
    const Peer peers[] = {
        {{"mutool", "draw", "-q", "-o", dir.file("mu.ppm"), "-w", std::to_string(W), "-h",
          std::to_string(H), path, "1"},
         {dir.file("mu.ppm")}},
        {{"pdftoppm", "-f", "1", "-l", "1", "-scale-to-x", std::to_string(W), "-scale-to-y",
          std::to_string(H), path, dir.file("p")},
         {dir.file("p-1.ppm"), dir.file("p-01.ppm"), dir.file("p-001.ppm")}},
    };
    for (const auto& peer : peers) {
        SCOPED_TRACE(peer.argv[0]);
        if (!quorvant_testkit::tool_exists(peer.argv[0])) continue;
        const auto r = quorvant_testkit::run_tool(peer.argv);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::optional<Ppm> theirs;
        for (const auto& out : peer.outputs)
            if (!theirs) theirs = read_ppm(out);
        ASSERT_TRUE(theirs);
        ASSERT_EQ(theirs->width, W);
        ASSERT_EQ(theirs->height, H);
        std::size_t close = 0;
        double total = 0;
        for (std::size_t i = 0; i < n; ++i) {
            bool ok = true;
            for (std::size_t c = 0; c < 3; ++c) {
                const int d = std::abs(int(ours[i * 4 + c]) -
                                       int(static_cast<unsigned char>(theirs->rgb[i * 3 + c])));
                total += d;
                if (d > 2) ok = false;
            }
            close += ok;
        }
        if (peer.argv[0] == "mutool") {
            EXPECT_GE(double(close) / double(n), 0.99);
        } else {
            EXPECT_LE(total / double(n * 3), 9.0);
        }
    }
}

}  // namespace

}  // namespace thumbs_test
