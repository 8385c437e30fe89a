// Presets and their recognition, version texts and the error texts.

#include "quorvant_optimize/types.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace optimize_types_test {

namespace {

using namespace quorvant_optimize;
using K = Preset::Kind;

TEST(Preset, RecognisesExactValuesOnly) {
    const OptimizeOptions standard = *Preset{K::Standard}.options();
    const OptimizeOptions mobile = *Preset{K::Mobile}.options();
    EXPECT_EQ(OptimizeOptions{}, standard); // a default value is the Standard preset
    EXPECT_FALSE(Preset{K::Custom}.options());
    struct Row {
        const char* name;
        OptimizeOptions base;
        std::function<void(OptimizeOptions&)> change;
        K want;
    };
    const Row rows[] = {
        {"Standard", standard, [](OptimizeOptions&) {}, K::Standard},
        {"Mobile", mobile, [](OptimizeOptions&) {}, K::Mobile},
        {"discard_tags on", standard, [](OptimizeOptions& o) { o.discard_tags = true; }, K::Custom},
        {"discard_print_settings on", mobile,
         [](OptimizeOptions& o) { o.discard_print_settings = true; }, K::Custom},
        {"grey quality 61", standard,
         [](OptimizeOptions& o) { o.gray_images.compression.quality = 61; }, K::Custom},
        {"NaN target", standard,
         [](OptimizeOptions& o) { o.color_images.target_ppi = std::nan(""); }, K::Custom},
        {"150.0000001", standard,
         [](OptimizeOptions& o) { o.gray_images.target_ppi = 150.0000001; }, K::Custom},
        {"object streams off", standard, [](OptimizeOptions& o) { o.object_streams = false; },
         K::Custom},
        {"a fixed version", standard, [](OptimizeOptions& o) { o.version = VersionChoice::V1_7; },
         K::Custom},
        {"Zip", standard,
         [](OptimizeOptions& o) { o.color_images.compression = Compression::zip(); }, K::Custom},
        {"no downsampling", mobile, [](OptimizeOptions& o) { o.gray_images.downsample = false; },
         K::Custom},
        {"mixed", standard, [](OptimizeOptions& o) { o.gray_images.target_ppi = 96.0; }, K::Custom},
        {"Mobile images in Standard flags", standard,
         [&](OptimizeOptions& o) {
             o.color_images = mobile.color_images;
             o.gray_images = mobile.gray_images;
         },
         K::Mobile},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OptimizeOptions o = row.base;
        row.change(o);
        EXPECT_EQ(Preset::of(o).kind, row.want);
    }
    EXPECT_EQ(mobile.color_images.target_ppi, 96.0);
    EXPECT_EQ(mobile.gray_images.threshold_ppi, 144.0);
    EXPECT_EQ(mobile.color_images.compression, Compression::jpeg(80));
    EXPECT_FALSE(mobile.discard_tags);
    EXPECT_TRUE(mobile.remove_unreferenced_dests);
}

TEST(Texts, LabelsVersionsAndErrors) {
    EXPECT_EQ(Preset{K::Standard}.label(), "Standard");
    EXPECT_EQ(Preset{K::Mobile}.label(), "Mobile");
    EXPECT_EQ(Preset{K::Custom}.label(), "Custom");
    EXPECT_EQ(version_text(VersionChoice::Keep), std::nullopt);
    const char* texts[] = {"1.4", "1.5", "1.6", "1.7", "2.0"};
    for (std::uint8_t v = 1; v <= 5; ++v)
        EXPECT_EQ(version_text(static_cast<VersionChoice>(v)), texts[v - 1]);
    EXPECT_EQ(version_text(static_cast<VersionChoice>(6)), std::nullopt);

    struct Row {
        OptimizeError e;
        const char* text;
    };
    const Row rows[] = {
        {OptimizeError::no_page_tree(), "the document has no page tree"},
        {OptimizeError::encryption_needs_version("1.6", "1.5"),
         "the document's encryption requires PDF 1.6 or later (chosen: PDF 1.5)"},
        {OptimizeError::from_cos(quorvant_cos::CosError::not_dictionary({12, 0})),
         "object 12 0 R is not a dictionary"},
        {OptimizeError::cancelled(), "the optimization was cancelled"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.e.message(), row.text);
    }
    EXPECT_EQ(static_cast<int>(OptimizeError::Kind::Cancelled), 3);
    EXPECT_EQ(static_cast<int>(Stage::Kind::CleaningUp), 2);
    EXPECT_EQ(OptimizeReport{}, OptimizeReport{});
}

// The log's text of the images left as they were: by why, in one fixed order, singular and plural.
TEST(Report, SkippedSummaryNamesEachReason) {
    struct Row {
        std::vector<std::pair<ImageSkip, std::uint64_t>> counts;
        const char* want;
    };
    const Row rows[] = {
        {{}, ""},
        {{{ImageSkip::Mask, 1}}, "1 image left as it was: 1 with a mask"},
        {{{ImageSkip::Unreadable, 2}, {ImageSkip::ColorSpace, 1}},
         "3 images left as they were: 1 in a colour space other than grey, RGB or CMYK, 2 that "
         "couldn't be read"},
        {{{ImageSkip::Decode, 2}, {ImageSkip::Bits, 1}, {ImageSkip::Filter, 1},
          {ImageSkip::TooLarge, 1}, {ImageSkip::SoftMask, 2}},
         "7 images left as they were: 2 with Decode arrays, 1 with other than 8 bits a component, "
         "1 in JPEG 2000, JBIG2 or CCITT, 1 over 80 million pixels, 2 whose soft masks can't be "
         "resized"},
    };
    for (const Row& row : rows) {
        OptimizeReport report;
        for (const auto& [why, n] : row.counts)
            report.images_skipped[static_cast<std::size_t>(why)] = n;
        EXPECT_EQ(skipped_summary(report), row.want);
    }
}

} // namespace

} // namespace optimize_types_test
