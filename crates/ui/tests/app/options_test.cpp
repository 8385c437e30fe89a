// View options by key, as the command line gives them once its files are open.

#include "app_fixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using app_test::Fixture;
using quorvant_ui::canvas::PageLayout;

TEST(SetOption, KeysOfTheActiveViewNeedOne) {
    Fixture f;
    for (const char* key : {"page", "zoom", "layout"}) {
        EXPECT_EQ(f.app->set_option(key, "1"), fmt::format("`{}` needs an open document", key));
    }
    // Matched byte for byte; keys not built yet say so, whatever the state.
    EXPECT_EQ(f.app->set_option("Page", "1"), "unknown option Page");
    EXPECT_EQ(f.app->set_option("", "x"), "unknown option ");
    EXPECT_EQ(f.app->set_option("theme", "dark"), "the theme option isn't available yet");
}

TEST(SetOption, PageGoesThereAndStaysAfterTheFirstFrames) {
    Fixture f;
    f.open("a.pdf", 5);
    auto& view = f.app->docs[0];
    struct Row {
        const char* value;
        std::optional<std::string> error;
        std::uint64_t page;  // 0-based, after the option
    };
    const Row rows[] = {
        {"3", std::nullopt, 2},
        {"0", std::nullopt, 0},  // 0 counts as 1
        {"99", std::nullopt, 4},  // past the end: the last page
        {"", "cannot parse integer from empty string", 4},
        {"-2", "invalid digit found in string", 4},
        {" 2", "invalid digit found in string", 4},
        {"99999999999999999999999", "number too large to fit in target type", 4},
        {"2", std::nullopt, 1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(f.app->set_option("page", r.value), r.error);
        EXPECT_EQ(view.page, r.page);
    }
    f.settle();
    EXPECT_EQ(f.app->docs[0].page, 1u);
}

TEST(SetOption, ZoomAndLayout) {
    Fixture f;
    f.open("a.pdf", 4);
    auto& view = f.app->docs[0];
    EXPECT_EQ(f.app->set_option("zoom", " 150% "), std::nullopt);
    EXPECT_FLOAT_EQ(view.zoom, 1.5f);
    for (const char* bad : {"banana", "0", "-20", "", "inf"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(f.app->set_option("zoom", bad), "zoom must be a percentage above 0");
        EXPECT_FLOAT_EQ(view.zoom, 1.5f);
    }

    struct Row {
        const char* value;
        PageLayout layout;
        bool continuous;
    };
    const Row rows[] = {
        {"two-up", PageLayout::TwoUp, true},
        {"single", PageLayout::Single, false},
        {" Continuous ", PageLayout::Single, true},
        {"TWO-PAGE", PageLayout::TwoUp, false},
        {"continuous", PageLayout::Single, true},
        {"two-up-single", PageLayout::TwoUp, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(f.app->set_option("layout", r.value), std::nullopt);
        EXPECT_EQ(view.layout, r.layout);
        EXPECT_EQ(view.continuous, r.continuous);
    }
    EXPECT_EQ(f.app->set_option("layout", "three-up"),
              "layout must be single, continuous, two-up or two-page");
    EXPECT_EQ(view.layout, PageLayout::TwoUp);
    // The zoom and layout hold through the first frames.
    f.settle();
    EXPECT_FLOAT_EQ(f.app->docs[0].zoom, 1.5f);
    EXPECT_EQ(f.app->docs[0].layout, PageLayout::TwoUp);
}

TEST(SetOption, ModeNeedsNoDocumentAndFallsBackToAllTools) {
    using quorvant_ui::state::Mode;
    Fixture f;
    f.app->all_tools_expanded = true;
    struct Row {
        const char* value;
        Mode mode;
        bool all_tools_open;
    };
    const Row rows[] = {
        {"all", Mode::AllTools, true},
        {"read", Mode::Read, false},
        {"sign", Mode::Sign, false},
        {"Edit", Mode::AllTools, false},  // names no mode (case matters): all tools
        {"convert", Mode::Convert, false},
        {"", Mode::AllTools, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(f.app->set_option("mode", r.value), std::nullopt);
        EXPECT_EQ(f.app->mode, r.mode);
        EXPECT_EQ(f.app->all_tools_expanded, r.all_tools_open);
    }
}

}  // namespace
