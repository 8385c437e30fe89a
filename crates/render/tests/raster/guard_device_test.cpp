// The guard device's per-render budgets, driven through the rasteriser on a small page.

#include "quorvant_core/log.hpp"
#include "quorvant_render/image_limits.hpp"
#include "quorvant_testkit/fixture.hpp"

#include "raster/devices.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace guard_device_test {

namespace {

using quorvant_render::raster::begin_form_limits;
using quorvant_render::raster::end_form_limits;
using quorvant_render::raster::GuardOptions;
using quorvant_render::raster::new_guard_device;
using quorvant_render::raster::RenderLimits;
using quorvant_render::raster::run_page_content;

constexpr int kSide = 100;

// A 100 x 100 page filled by a free-form mesh shading of two black triangles.
std::string mesh_page() {
    using namespace std::string_literals;
    // flag x y grey, 8 bits each; the fourth vertex (flag 1) makes a second triangle.
    const std::string mesh = "\x00\x00\x00\x00"
                             "\x00\xff\x00\x00"
                             "\x00\x00\xff\x00"
                             "\x01\xff\xff\x00"s;
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /Shading << /Sh0 5 0 R >> >> >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n/Sh0 sh\nendstream\nendobj\n"
        "5 0 obj\n<< /ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 "
        "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 100 0 100 0 1] /Length {{len}} >>\n"
        "stream\n" +
        mesh +
        "\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

// Draws the page's first page through a guard device with `limits` onto white RGB pixels.
// Only plain data in this frame: a rasteriser error unwinds it.
// An allocator that refuses every block over `cap` bytes while armed.
struct CappedAlloc {
    bool armed = false;
    std::size_t cap = 0;
};

void* capped_malloc(void* user, std::size_t size) noexcept {
    const auto* a = static_cast<CappedAlloc*>(user);
    return a->armed && size > a->cap ? nullptr : std::malloc(size);
}
void* capped_realloc(void* user, void* old, std::size_t size) noexcept {
    const auto* a = static_cast<CappedAlloc*>(user);
    return a->armed && size > a->cap ? nullptr : std::realloc(old, size);
}
void capped_free(void*, void* block) noexcept {
    std::free(block);
}

// Between the guard and the draw device: arms the allocator for the target's image drawing
// alone and passes paths on. Other calls are not needed by the pages drawn through it.
struct ArmingDevice {
    fz_device base;
    fz_device* target;
    CappedAlloc* alloc;
};

void arming_fill_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                       fz_color_params params) noexcept {
    auto* d = reinterpret_cast<ArmingDevice*>(dev);
    d->alloc->armed = true;
    fz_try(ctx) {
        // The draw device's own function: the dispatcher would disable it on a failure.
        d->target->fill_image(ctx, d->target, img, ctm, alpha, params);
    }
    fz_always(ctx) {
        d->alloc->armed = false;
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

void arming_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd,
                      fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                      fz_color_params params) noexcept {
    auto* d = reinterpret_cast<ArmingDevice*>(dev);
    fz_fill_path(ctx, d->target, path, even_odd, ctm, cs, color, alpha, params);
}

fz_device* new_arming_device(fz_context* ctx, fz_device* target, CappedAlloc* alloc) {
    auto* d = fz_new_derived_device(ctx, ArmingDevice);
    d->target = target;
    d->alloc = alloc;
    d->base.fill_image = arming_fill_image;
    d->base.fill_path = arming_fill_path;
    return &d->base;
}

bool draw_through_guard(const std::string& pdf, RenderLimits* limits, unsigned char* pixels,
                        bool form_limits = false, CappedAlloc* capped = nullptr) {
    fz_alloc_context alloc{capped, capped_malloc, capped_realloc, capped_free};
    fz_context* ctx = fz_new_context(capped ? &alloc : nullptr, nullptr, FZ_STORE_DEFAULT);
    if (ctx == nullptr) return false;
    fz_buffer* volatile buf = nullptr;
    fz_stream* volatile stm = nullptr;
    fz_document* volatile doc = nullptr;
    fz_page* volatile page = nullptr;
    fz_pixmap* volatile pix = nullptr;
    fz_device* volatile draw = nullptr;
    fz_device* volatile guard = nullptr;
    fz_device* volatile arming = nullptr;
    volatile bool ok = false;
    GuardOptions opt;
    opt.canvas_width = kSide;
    opt.canvas_height = kSide;
    opt.render_limits = limits;
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        buf = fz_new_buffer_from_copied_data(
            ctx, reinterpret_cast<const unsigned char*>(pdf.data()), pdf.size());
        stm = fz_open_buffer(ctx, buf);
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
        page = fz_load_page(ctx, doc, 0);
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), kSide, kSide, nullptr, 0, kSide * 3,
                                      pixels);
        draw = fz_new_draw_device(ctx, fz_identity, pix);
        if (capped) arming = new_arming_device(ctx, draw, capped);
        guard = new_guard_device(ctx, capped ? arming : draw, opt);
        if (form_limits) {
            begin_form_limits(limits);
            run_page_content(ctx, pdf_page_from_fz_page(ctx, page), guard, fz_identity,
                             limits->cookie);
            end_form_limits();
        } else {
            fz_run_page_contents(ctx, page, guard, fz_identity, nullptr);
        }
        fz_close_device(ctx, guard);
        if (arming) fz_close_device(ctx, arming);
        fz_close_device(ctx, draw);
        ok = true;
    }
    fz_always(ctx) {
        end_form_limits();
        fz_drop_device(ctx, guard);
        fz_drop_device(ctx, arming);
        fz_drop_device(ctx, draw);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
        fz_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_context(ctx);
    return ok;
}

TEST(GuardDevice, MeshTrianglesAreChargedToTheRenderBudget) {
    const std::string pdf = mesh_page();
    struct Case {
        const char* name;
        std::uint64_t budget;
        bool drawn;
        std::uint64_t left;
        bool cut_short;
    };
    const Case cases[] = {
        {"budget pays for both triangles", 2, true, 0, false},
        {"one triangle short: drawn without triangles", 1, false, 0, true},
        {"the whole budget", RenderLimits::kMeshTriangles, true, RenderLimits::kMeshTriangles - 2,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderLimits limits;
        limits.mesh_triangles_left = c.budget;
        std::vector<unsigned char> pixels(std::size_t{kSide} * kSide * 3, 0xff);
        ASSERT_TRUE(draw_through_guard(pdf, &limits, pixels.data()));
        const bool any_black =
            std::ranges::any_of(pixels, [](unsigned char v) { return v < 0x80; });
        EXPECT_EQ(any_black, c.drawn);
        EXPECT_EQ(limits.mesh_triangles_left, c.left);
        EXPECT_EQ(limits.cut_short, c.cut_short);
    }
}

// A 100 x 100 page drawing one form three times, 20 points apart; the form fills a black
// column 10 points wide. Its stream is 19 bytes long.
std::string form_page() {
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
        "/Resources << /XObject << /F 5 0 R >> >> >>\nendobj\n"
        "4 0 obj\n<< /Length {{len}} >>\nstream\n"
        "/F Do 1 0 0 1 20 0 cm /F Do 1 0 0 1 20 0 cm /F Do\nendstream\nendobj\n"
        "5 0 obj\n<< /Type /XObject /Subtype /Form /BBox [0 0 10 100] /Length {{len}} >>\n"
        "stream\n0 g 0 0 10 100 re f\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

TEST(GuardDevice, FormsAreChargedToTheContentBudget) {
    const std::string pdf = form_page();
    struct Case {
        const char* name;
        std::uint64_t budget;
        int columns; // forms drawn
        std::uint64_t left;
        bool cut_short;
    };
    // The page's own content (49 bytes) is charged first, then 19 bytes a form.
    const Case cases[] = {
        {"the whole budget", RenderLimits::kContentBytes, 3,
         RenderLimits::kContentBytes - 49 - 57, false},
        // The second form spends the budget; the third is refused.
        {"two forms' worth", 49 + 38, 2, 0, true},
        // A form larger than what is left is still drawn; the budget drops to 0.
        {"half a form's worth", 49 + 10, 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderLimits limits;
        limits.content_left = c.budget;
        std::vector<unsigned char> pixels(std::size_t{kSide} * kSide * 3, 0xff);
        ASSERT_TRUE(draw_through_guard(pdf, &limits, pixels.data(), true));
        int columns = 0;
        for (int x : {5, 25, 45}) {
            if (pixels[(std::size_t{50} * kSide + static_cast<std::size_t>(x)) * 3] < 0x80) {
                ++columns;
            }
        }
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(limits.content_left, c.left);
        EXPECT_EQ(limits.cut_short, c.cut_short);
    }
}

// Operators that draw nothing stop a cancelled render too: the fill after them never runs.
TEST(GuardDevice, CancelIsSeenBetweenOperatorsThatDrawNothing) {
    std::string content;
    for (int i = 0; i < 20'000; ++i)
        content += "q 1 0 0 1 0 0 cm Q ";
    content += "0 g 0 0 100 100 re f";
    const std::string pdf = quorvant_testkit::build_pdf(
        "%PDF-1.7\n"
        "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
        "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
        "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R >>\n"
        "endobj\n4 0 obj\n<< /Length {{len}} >>\nstream\n" +
        content +
        "\nendstream\nendobj\n"
        "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled);
        const std::atomic<bool> flag{cancelled};
        fz_cookie cookie{};
        RenderLimits limits;
        limits.cancel = &flag;
        limits.cookie = &cookie;
        std::vector<unsigned char> pixels(std::size_t{kSide} * kSide * 3, 0xff);
        ASSERT_TRUE(draw_through_guard(pdf, &limits, pixels.data(), true));
        EXPECT_EQ(pixels[0] < 0x80, !cancelled);
        EXPECT_EQ(cookie.abort != 0, cancelled);
    }
}

std::string deflated(const std::string& raw) {
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size,
                 reinterpret_cast<const Bytef*>(raw.data()),
                 static_cast<uLong>(raw.size())) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

// An image whose pixels cannot be allocated is skipped with its message (the masked path's own
// for an image with a soft mask of another size), and the failure does not end the page's
// interpretation.
TEST(GuardDevice, UnallocatableImageIsSkipped) {
    namespace images = quorvant_render::raster::images;
    // 2000 x 2000 grey samples: a few kilobytes deflated, 4 MB decoded; the soft mask (object 6)
    // is a 50 x 50 plane, smaller than the image.
    const std::string samples = deflated(std::string(4'000'000, '\x80'));
    const std::string plane = deflated(std::string(2'500, '\xff'));
    auto page = [&](const std::string& image_entries) {
        return quorvant_testkit::build_pdf(
            "%PDF-1.7\n"
            "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
            "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
            "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R "
            "/Resources << /XObject << /Im 5 0 R >> >> >>\nendobj\n"
            "4 0 obj\n<< /Length {{len}} >>\nstream\n"
            "q 100 0 0 100 0 0 cm /Im Do Q 1 0 0 rg 0 0 10 10 re f\nendstream\nendobj\n"
            "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 2000 /Height 2000 "
            "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode " +
            image_entries + " /Length {{len}} >>\nstream\n" + samples +
            "\nendstream\nendobj\n"
            "6 0 obj\n<< /Type /XObject /Subtype /Image /Width 50 /Height 50 "
            "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode "
            "/Length {{len}} >>\nstream\n" +
            plane +
            "\nendstream\nendobj\n"
            "{{xref}}trailer\n<< /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n"
            "%%EOF\n");
    };
    struct Case {
        const char* name;
        std::string image_entries;
        std::string_view message;
    };
    const Case cases[] = {
        {"plain image", "", images::kRgbaAllocation},
        {"soft mask of its own size", "/SMask 6 0 R", images::kMaskStagingAllocation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quorvant_core::log::Capture log;
        CappedAlloc capped;
        capped.cap = 0;
        RenderLimits limits;
        std::vector<unsigned char> pixels(std::size_t{kSide} * kSide * 3, 0xff);
        ASSERT_TRUE(
            draw_through_guard(page(c.image_entries), &limits, pixels.data(), false, &capped));
        EXPECT_TRUE(log.contains(c.message));
        EXPECT_EQ(pixels[0], 0xff); // the grey image is not drawn
        // The fill after the image is drawn: the bottom-left corner is red.
        const std::size_t corner = (std::size_t{kSide - 1} * kSide) * 3;
        EXPECT_EQ(pixels[corner], 0xff);
        EXPECT_EQ(pixels[corner + 1], 0x00);
        EXPECT_EQ(pixels[corner + 2], 0x00);
    }
}

} // namespace

}  // namespace guard_device_test
