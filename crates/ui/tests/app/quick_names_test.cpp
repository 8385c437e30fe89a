// The pointer tools' names read both ways.

#include "quorvant_ui/app/quick_names.hpp"

#include "quorvant_annot/types.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quick_names_test {

namespace {

using quorvant_ui::app::parse_quick_tool;
using quorvant_ui::app::quick_tool_name;
using quorvant_ui::state::ActiveTool;
using Kind = ActiveTool::Kind;

// Every tool there is, with custom stamps 0 and 1, named and read back.
TEST(QuickNames, EveryToolsNameSelectsItAgain) {
    // Payload 0 stands for the tools whose kind alone is the whole choice; the loops below add the
    // kinds that hold a family of tools, one entry per payload.
    std::vector<ActiveTool> all;
    for (Kind k : {Kind::Select, Kind::Hand, Kind::Crop, Kind::EnhanceCamera, Kind::Redact,
                   Kind::AddText, Kind::EditText, Kind::Link, Kind::MarqueeZoom, Kind::Snapshot,
                   Kind::ColumnSelect})
        all.push_back({k, 0});
    for (std::uint32_t p = 0; p < 19; ++p) all.push_back({Kind::Comment, p});
    for (std::uint32_t p = 0; p < 4; ++p) all.push_back({Kind::Measure, p});
    for (std::uint32_t p = 0; p < 8; ++p) all.push_back({Kind::Fill, p});
    for (std::uint32_t p = 0; p < 10; ++p) all.push_back({Kind::Field, p});
    for (std::uint32_t p = 0; p < 22; ++p) all.push_back({Kind::Stamp, p});
    all.push_back({Kind::CustomStamp, 0});
    all.push_back({Kind::CustomStamp, 1});
    all.push_back({Kind::Sign, 0});
    all.push_back({Kind::Sign, 1});
    std::set<std::string> names;
    for (const ActiveTool& t : all) {
        const auto name = quick_tool_name(t);
        // An assertion, not an expectation, because the next lines dereference the name. The
        // message prints kind and payload since there is no name to show when this fails.
        ASSERT_TRUE(name) << static_cast<int>(t.kind) << " " << t.payload;
        SCOPED_TRACE(*name);
        names.insert(*name);
        // The 2 has to admit both custom stamps in the list, whose payloads are 0 and 1.
        const auto back = parse_quick_tool(*name, 2);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, t);
    }
    // The set drops duplicates, so two tools sharing a name would make it smaller than the list.
    // The list holds 11 plain tools, 63 from the loops and 4 custom stamp and sign entries, 78 in
    // all.
    EXPECT_EQ(names.size(), all.size());
}

TEST(QuickNames, NamesOfTheSpecimenTools) {
    // Literal spellings, because the round trip above would still pass if a name changed in both
    // directions at once.
    const struct {
        ActiveTool tool;
        const char* name;
    } rows[] = {
        {{Kind::Select, 0}, "select"},
        {{Kind::Measure, 0}, "measure-distance"},
        {{Kind::Measure, 3}, "measure-calibrate"},
        {{Kind::Comment, 2}, "highlight"},
        {{Kind::Comment, 18}, "eraser"},
        {{Kind::CustomStamp, 0}, "custom-stamp-0"},
        {{Kind::Stamp, 15}, "stamp-signhere"},
        {{Kind::Stamp, 0}, "stamp-approved"},
        {{Kind::Stamp, 21}, "stamp-dynrevised"},
        {{Kind::Sign, 1}, "certify"},
        {{Kind::Fill, 1}, "fill-check"},
        {{Kind::Field, 1}, "field-text_table"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // An optional compares directly with a C string, and an empty one is simply unequal, so no
        // dereference is needed.
        EXPECT_EQ(quick_tool_name(r.tool), r.name);
    }
    // Payloads that name nothing.
    EXPECT_EQ(quick_tool_name(ActiveTool{Kind::Comment, 19}), std::nullopt);
    // Each payload here is one past the last that the round trip walks: Measure ends at 3, Fill at
    // 7, Field at 9 and Stamp at 21.
    EXPECT_EQ(quick_tool_name(ActiveTool{Kind::Measure, 4}), std::nullopt);
    EXPECT_EQ(quick_tool_name(ActiveTool{Kind::Fill, 8}), std::nullopt);
    EXPECT_EQ(quick_tool_name(ActiveTool{Kind::Field, 10}), std::nullopt);
    EXPECT_EQ(quick_tool_name(ActiveTool{Kind::Stamp, 22}), std::nullopt);
}

}  // namespace

}  // namespace quick_names_test
