// The label painter's kept layouts and meshes: a label drawn again must look exactly as the
// engine draws it now, after any change of its text, font, colour, place, the scale, the face
// definitions or the atlas.

#include "quorvant_toolkit/harness.hpp"
#include "quorvant_toolkit/painter.hpp"
#include "quorvant_toolkit/text_labels.hpp"
#include "quorvant_toolkit/text_mesh.hpp"
#include "quorvant_toolkit/ui.hpp"
#include "text_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <numbers>
#include <cmath>
#include <string>
#include <vector>

namespace label_cache_test {

namespace {

using namespace text_test;
namespace tk = quorvant_toolkit;

struct Label {
    std::string text = "Keep me";
    tk::LabelFont font{16, "", false};
    tk::Vec2 pos{10, 20};
    tk::Color color{20, 30, 40, 255};
};

// What the engine draws for the label now, tessellated afresh: positions, atlas coordinates
// and colours in drawing order.
std::vector<tk::Vertex> fresh(qt::Fonts& fonts, const Label& l) {
    auto job = qt::LayoutJob::simple(l.text, qt::FontId{std::string(qt::kProportional), l.font.size},
                                     qt::kPlaceholderColor, std::numeric_limits<float>::infinity());
    auto g = fonts.layout(job);
    qt::TextMesh m;
    qt::tessellate(fonts, *g, {l.pos.x, l.pos.y}, tk::to_text_color(l.color), m);
    std::vector<tk::Vertex> out;
    for (const qt::TextBatch& b : m.batches) {
        std::uint32_t lo = ~0u, hi = 0;
        for (std::uint32_t k = 0; k < b.index_count; ++k) {
            lo = std::min(lo, m.indices[b.first_index + k]);
            hi = std::max(hi, m.indices[b.first_index + k]);
        }
        for (std::uint32_t v = lo; b.index_count > 0 && v <= hi; ++v) {
            const auto& tv = m.vertices[v];
            const tk::Vec2 uv = b.page == qt::kSolidPage ? tk::Vec2{0, 0} : tk::Vec2{tv.u, tv.v};
            out.push_back({{tv.x, tv.y}, uv, {tv.color.r, tv.color.g, tv.color.b, tv.color.a}});
        }
    }
    return out;
}

// The vertices of the batches drawn on layers of `order`, in drawing order.
std::vector<tk::Vertex> layer_vertices(const tk::Primitives& p, tk::Order order) {
    std::vector<tk::Vertex> out;
    for (std::size_t b = 0; b < p.batches.size(); ++b) {
        if (p.batch_layers[b].order != order) continue;
        const auto& batch = p.batches[b];
        std::uint32_t lo = ~0u, hi = 0;
        for (std::uint32_t k = 0; k < batch.index_count; ++k) {
            lo = std::min(lo, p.indices[batch.index_offset + k]);
            hi = std::max(hi, p.indices[batch.index_offset + k]);
        }
        for (std::uint32_t v = lo; batch.index_count > 0 && v <= hi; ++v) out.push_back(p.vertices[v]);
    }
    return out;
}

void expect_same(const std::vector<tk::Vertex>& drawn, const std::vector<tk::Vertex>& want) {
    ASSERT_EQ(drawn.size(), want.size());
    ASSERT_FALSE(want.empty());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].pos.x, want[i].pos.x);
        EXPECT_EQ(drawn[i].pos.y, want[i].pos.y);
        EXPECT_EQ(drawn[i].uv.x, want[i].uv.x);
        EXPECT_EQ(drawn[i].uv.y, want[i].uv.y);
        EXPECT_EQ(drawn[i].color.r, want[i].color.r);
        EXPECT_EQ(drawn[i].color.g, want[i].color.g);
        EXPECT_EQ(drawn[i].color.b, want[i].color.b);
        EXPECT_EQ(drawn[i].color.a, want[i].color.a);
    }
}

// A first pass of many labels, each adding glyphs to the same atlas page, hands the renderer
// that page once, with all their glyphs: it was uploaded again for every label, which on the
// program's first frame came to over a hundred megabytes.
TEST(LabelCache, NewLabelsInOnePassUploadTheirAtlasPageOnce) {
    QV_REQUIRE_FACES();
    auto fonts = std::make_shared<qt::Fonts>(definitions());
    const std::vector<std::string> texts = {"Open", "Save as", "Bookmarks", "Zoom 125%", "Quit",
                                            "xyzQJ", "Find in document", "Page 1 of 14"};
    tk::Harness h([&](tk::Ui& ui) {
        float y = 10;
        for (const std::string& t : texts) {
            ui.ctx().labels().paint(ui.painter(), {10, y}, t, tk::LabelFont{16, "", false},
                                    {0, 0, 0, 255}, 0);
            y += 20;
        }
    });
    h.ctx().set_label_painter(tk::make_text_label_painter(h.ctx(), fonts));
    const tk::FullOutput& out = h.step();
    std::map<std::uint64_t, int> uploads;
    for (const auto& u : out.textures.set) ++uploads[u.id.value];
    ASSERT_EQ(uploads.size(), 1u) << "one atlas page holds these glyphs";
    EXPECT_EQ(uploads.begin()->second, 1);
    // The one upload carries every label's glyphs: each vertex's texel lies on a drawn glyph.
    const tk::ImageData& page = out.textures.set.front().image;
    ASSERT_TRUE(page.valid());
    const tk::Primitives& p = out.primitives;
    std::size_t inked = 0;
    for (const tk::ClippedBatch& b : p.batches) {
        if (b.texture.value != uploads.begin()->first) continue;
        for (std::uint32_t k = 0; k + 2 < b.index_count; k += 3) {
            // The centre of each glyph quad's first triangle, in texels.
            tk::Vec2 c{0, 0};
            for (std::uint32_t j = 0; j < 3; ++j) c = c + p.vertices[p.indices[b.index_offset + k + j]].uv;
            const int x = static_cast<int>(c.x / 3 * static_cast<float>(page.width));
            const int y = static_cast<int>(c.y / 3 * static_cast<float>(page.height));
            std::uint32_t sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = std::clamp(x + dx, 0, page.width - 1), yy = std::clamp(y + dy, 0, page.height - 1);
                    sum += (*page.rgba)[(static_cast<std::size_t>(yy) * static_cast<std::size_t>(page.width) + static_cast<std::size_t>(xx)) * 4 + 3];
                }
            if (sum > 0) ++inked;
            else ADD_FAILURE() << "a glyph's texels are blank in the uploaded page";
        }
    }
    EXPECT_GT(inked, 40u);
}

TEST(LabelCache, ALabelDrawnAgainMatchesAFreshTessellationAfterEveryChange) {
    QV_REQUIRE_FACES();
    auto fonts = std::make_shared<qt::Fonts>(definitions());
    Label label;
    std::vector<tk::Vertex> drawn;
    float measured = 0;
    bool crowd = false;  // many large glyphs in between, which push old atlas pages out
    tk::Harness h([&](tk::Ui& ui) {
        tk::Context& ctx = ui.ctx();
        tk::Painter painter = ui.painter();
        if (crowd) {
            for (int size = 60; size < 400; size += 7)
                ctx.labels().paint(painter, {0, 300}, "WMQ@&%#", tk::LabelFont{static_cast<float>(size), "", false},
                                   {0, 0, 0, 255}, 0);
        }
        // The label goes in a layer of its own, so that its vertices are found alone.
        measured = ctx.labels().measure(label.text, label.font, 0).x;
        ctx.labels().paint(painter.on_layer(tk::LayerId{tk::Order::Foreground, tk::Id::root().with("label").value()}),
                           label.pos, label.text, label.font, label.color, 0);
    });
    h.ctx().set_label_painter(tk::make_text_label_painter(h.ctx(), fonts));

    auto label_vertices = [&] { return layer_vertices(h.output().primitives, tk::Order::Foreground); };

    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"nothing", [] {}},
        {"nothing again", [] {}},
        {"the text", [&] { label.text = "Keep me too"; }},
        {"the colour", [&] { label.color = {200, 10, 10, 255}; }},
        {"a quarter point to the right", [&] { label.pos.x += 0.25f; }},
        {"the size", [&] { label.font.size = 13; }},
        {"the scale", [&] { h.ctx().set_zoom_factor(1.5f); }},
        {"the faces", [&] {
             auto d = definitions();
             d.families[std::string(qt::kProportional)] = {"Hebrew", "Inter"};
             fonts->set_definitions(d);
         }},
        {"old atlas pages dropped", [&] {
             fonts->set_atlas_budget(std::size_t{2} << 20);
             crowd = true;
         }},
        {"nothing after the crowd", [&] { crowd = false; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        c.apply();
        h.step();
        expect_same(label_vertices(), fresh(*fonts, label));
        // The measure agrees with the engine's layout of the same job now.
        auto job = qt::LayoutJob::simple(label.text, qt::FontId{std::string(qt::kProportional), label.font.size},
                                         qt::kPlaceholderColor, std::numeric_limits<float>::infinity());
        EXPECT_EQ(measured, fonts->layout(job)->rect.x1);
    }
}

// A galley its caller keeps across passes and paints through the shared form: its meshes
// follow the scale, which snaps glyphs to other pixels, though the galley is the same.
TEST(LabelCache, AKeptGalleyIsTessellatedAgainAtANewScale) {
    QV_REQUIRE_FACES();
    auto fonts = std::make_shared<qt::Fonts>(definitions());
    std::shared_ptr<const qt::Galley> kept;
    const tk::Vec2 at{10.3f, 20.6f};
    tk::Harness h([&](tk::Ui& ui) {
        tk::TextPainting* painting = tk::text_painting(ui.ctx());
        ASSERT_NE(painting, nullptr);
        painting->sync();
        if (!kept) {
            kept = painting->fonts().layout(qt::LayoutJob::simple(
                "Kept galley", qt::FontId{std::string(qt::kProportional), 15}, qt::kPlaceholderColor,
                std::numeric_limits<float>::infinity()));
        }
        painting->paint(ui.painter().on_layer(tk::LayerId{tk::Order::Foreground, 1}), at, kept,
                        tk::Color{0, 0, 0, 255});
    });
    h.ctx().set_label_painter(tk::make_text_label_painter(h.ctx(), fonts));
    for (float zoom : {1.0f, 1.0f, 1.25f, 2.0f, 2.0f}) {
        SCOPED_TRACE(zoom);
        h.ctx().set_zoom_factor(zoom);
        h.step();
        const tk::Primitives& p = h.output().primitives;
        std::vector<tk::Vertex> drawn;
        for (std::size_t b = 0; b < p.batches.size(); ++b) {
            if (p.batch_layers[b].order != tk::Order::Foreground) continue;
            std::uint32_t lo = ~0u, hi = 0;
            for (std::uint32_t k = 0; k < p.batches[b].index_count; ++k) {
                lo = std::min(lo, p.indices[p.batches[b].index_offset + k]);
                hi = std::max(hi, p.indices[p.batches[b].index_offset + k]);
            }
            for (std::uint32_t v = lo; p.batches[b].index_count > 0 && v <= hi; ++v) drawn.push_back(p.vertices[v]);
        }
        qt::TextMesh m;
        qt::tessellate(*fonts, *kept, {at.x, at.y}, qt::Color32{0, 0, 0, 255}, m);
        ASSERT_EQ(drawn.size(), m.vertices.size());
        ASSERT_FALSE(drawn.empty());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].pos.x, m.vertices[i].x);
            EXPECT_EQ(drawn[i].pos.y, m.vertices[i].y);
        }
    }
}

// A turned label is the upright one with every corner turned about its centre: a quarter turn
// counter-clockwise makes the row run up the screen, and the glyphs keep their atlas places.
TEST(LabelCache, TurnedLabelsTurnEveryQuadAboutTheirCentre) {
    QV_REQUIRE_FACES();
    auto fonts = std::make_shared<qt::Fonts>(definitions());
    const tk::LabelFont font{20, "", false};
    const tk::Vec2 centre{200, 150};
    const std::string text = "Turned";
    float turn = 0;
    bool turned = false;
    tk::Harness h([&](tk::Ui& ui) {
        tk::Context& ctx = ui.ctx();
        const tk::Painter painter =
            ui.painter().on_layer(tk::LayerId{tk::Order::Foreground, tk::Id::root().with("label").value()});
        const tk::Vec2 size = ctx.labels().measure(text, font, 0);
        if (turned) {
            EXPECT_TRUE(tk::paint_label_turned(ctx, painter, centre, text, font, {0, 0, 0, 255}, turn));
        } else {
            ctx.labels().paint(painter, centre - size / 2, text, font, {0, 0, 0, 255}, 0);
        }
    });
    h.ctx().set_label_painter(tk::make_text_label_painter(h.ctx(), fonts));
    h.run(2);
    const auto upright = layer_vertices(h.output().primitives, tk::Order::Foreground);
    ASSERT_FALSE(upright.empty());
    turned = true;
    for (const float angle : {0.0f, std::numbers::pi_v<float> / 2, std::numbers::pi_v<float> / 4}) {
        SCOPED_TRACE(angle);
        turn = angle;
        h.run(2);
        const auto drawn = layer_vertices(h.output().primitives, tk::Order::Foreground);
        ASSERT_EQ(drawn.size(), upright.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const tk::Vec2 d = upright[i].pos - centre;
            EXPECT_NEAR(drawn[i].pos.x, centre.x + d.x * std::cos(angle) + d.y * std::sin(angle), 1e-3);
            EXPECT_NEAR(drawn[i].pos.y, centre.y - d.x * std::sin(angle) + d.y * std::cos(angle), 1e-3);
            EXPECT_EQ(drawn[i].uv.x, upright[i].uv.x);
        }
    }
    // Without the text engine nothing is painted, and the caller is told.
    tk::Harness plain([&](tk::Ui& ui) {
        EXPECT_FALSE(tk::paint_label_turned(ui.ctx(), ui.painter(), centre, text, font, {0, 0, 0, 255}, 1));
    });
    plain.run(1);
}

} // namespace

}  // namespace label_cache_test
