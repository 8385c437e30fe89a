// The unit of lengths: locale tags and the environment's order.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quorvant_ui/persist/units.hpp"

namespace units_test {

namespace {

namespace un = quorvant_ui::persist::units;
using un::Unit;

// An empty result means the tag gives no usable region, which differs from a region that uses
// millimetres. In "zh_Hant_TW" the four-letter script is passed over and TW decides; the three
// digits of "es_419" don't count as a region. The part after "@" has no effect, so
// "en_US@rg=gbzzzz" stays in inches.
TEST(Units, RegionOfATag) {
    const struct {
        const char* tag;
        std::optional<Unit> unit;
    } cases[] = {
        {"en_US", Unit::Inches},        {"en_US.UTF-8", Unit::Inches}, {"en-us", Unit::Inches},
        {"my_MM", Unit::Inches},        {"en_LR", Unit::Inches},       {"de_DE", Unit::Millimetres},
        {"en_GB.UTF-8", Unit::Millimetres}, {"en_US@rg=gbzzzz", Unit::Inches},
        {"zh-Hant-TW", Unit::Millimetres}, {"en", std::nullopt},        {"C", std::nullopt},
        {"", std::nullopt},             {"de.DE_x", std::nullopt},     {"sr_123", std::nullopt},
        {"zh_Hant_TW", Unit::Millimetres}, {"es_419", std::nullopt},
        // The last two-letter subtag is the region.
        {"en_US_GB", Unit::Millimetres}, {"en_GB_US", Unit::Inches},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(un::unit_for_tag(c.tag), c.unit);
    }
}

// LC_ALL comes before LC_MEASUREMENT, and LANG is last. The first one that yields a region
// decides, and inches are the fallback when none does.
TEST(Units, EnvironmentOrder) {
    // The map is taken by value and outlives the call inside, so the views returned by the lookup
    // stay valid while they are read.
    const auto with = [](std::map<std::string, std::string> vars) {
        return un::unit_from_env([&](const char* name) -> std::optional<std::string_view> {
            const auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return std::string_view(it->second);
        });
    };
    EXPECT_EQ(with({}), Unit::Inches);
    EXPECT_EQ(with({{"LANG", "de_DE.UTF-8"}}), Unit::Millimetres);
    EXPECT_EQ(with({{"LANG", "de"}}), Unit::Inches);  // LANG without a region
    EXPECT_EQ(with({{"LC_MEASUREMENT", "en_GB"}, {"LANG", "en_US.UTF-8"}}), Unit::Millimetres);
    EXPECT_EQ(with({{"LC_MEASUREMENT", "en_US"}, {"LANG", "de_DE"}}), Unit::Inches);
    EXPECT_EQ(with({{"LC_ALL", "fr_FR"}, {"LC_MEASUREMENT", "en_US"}}), Unit::Millimetres);
    // A variable without a region, empty or not UTF-8 goes on to the next.
    EXPECT_EQ(with({{"LC_ALL", "C"}, {"LANG", "en_GB"}}), Unit::Millimetres);
    // The second value ends in US, so reading it in spite of the bad byte would give inches.
    // Millimetres show that the search went on to LANG.
    EXPECT_EQ(with({{"LC_ALL", ""}, {"LC_MEASUREMENT", "\xff_US"}, {"LANG", "nl_NL"}}), Unit::Millimetres);
}

}  // namespace

}  // namespace units_test
