// Page labels of real files against what qpdf reads from them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

#include "pages/support.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace {

using namespace organize_test;
namespace labels = quorvant_organize::labels;
namespace tk = quorvant_testkit;
using labels::LabelStyle;

labels::LabelStyle style_of(const nlohmann::json& label) {
    auto s = label.find("/S");
    if (s == label.end()) return LabelStyle::None;
    if (*s == "/D") return LabelStyle::Decimal;
    if (*s == "/R") return LabelStyle::UpperRoman;
    if (*s == "/r") return LabelStyle::LowerRoman;
    if (*s == "/A") return LabelStyle::UpperLetters;
    if (*s == "/a") return LabelStyle::LowerLetters;
    return LabelStyle::None;
}

// qpdf writes text strings as "u:text" (or "b:hex" for bytes that are no text).
std::string prefix_of(const nlohmann::json& label) {
    auto p = label.find("/P");
    if (p == label.end() || !p->is_string()) return {};
    const std::string text = *p;
    return text.rfind("u:", 0) == 0 ? text.substr(2) : text;
}

TEST(CheckedRanges, EveryCorpusFileReadsAsQpdfDoes) {
    QV_REQUIRE_CORPUS();
    if (!tk::tool_exists("qpdf")) GTEST_SKIP() << "qpdf missing";
    const std::set<std::string> reasons{
        "a raw prefix exceeds 2050 bytes",
        "a decoded prefix exceeds 1024 UTF-8 bytes",
        "decoded prefixes exceed 4 MiB in total",
        "a first number exceeds the supported integer range",
        "a number tree reference is cyclic or too deeply nested",
        "the number tree repeats a node or contains a cycle",
        "the number tree has too many entries",
        "the number tree is too deep",
    };
    int compared = 0;
    for (const auto& file : tk::corpus_files()) {
        if (file.rel.rfind("long/", 0) == 0) continue;
        const auto bytes = tk::read_file(file.path.string());
        auto buf = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        auto opened = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
        if (!opened) continue;
        SCOPED_TRACE(file.rel);
        auto read = labels::checked_ranges(*opened);
        if (!read) {
            const std::string text = read.error().message();
            const std::string head = "Page labels could not be processed: ";
            ASSERT_EQ(text.rfind(head, 0), 0u) << text;
            EXPECT_TRUE(reasons.contains(text.substr(head.size()))) << text;
            continue;
        }
        // Only a catalog with PageLabels is worth asking qpdf about.
        auto root = opened->root();
        if (!root || !dict(*opened, root->num).get("PageLabels")) {
            EXPECT_TRUE(read->empty());
            continue;
        }
        auto peer = tk::run_tool({"qpdf", "--json", "--json-key=pagelabels", file.path.string()});
        const auto json = nlohmann::json::parse(peer.out, nullptr, false);
        if (json.is_discarded() || !json.contains("pagelabels")) continue;
        auto count = quorvant_organize::pages::page_count(*opened);
        ASSERT_TRUE(count);
        // qpdf lists the ranges that begin on a page of the document.
        std::vector<labels::LabelRange> ours;
        for (const auto& r : *read)
            if (r.start < *count) ours.push_back(r);
        std::vector<labels::LabelRange> theirs;
        for (const auto& entry : json.at("pagelabels")) {
            const auto& label = entry.at("label");
            std::uint32_t first = 1;
            if (auto st = label.find("/St"); st != label.end() && st->is_number_integer())
                first = st->get<std::uint32_t>();
            theirs.push_back({prefix_of(label), entry.at("index").get<std::uint64_t>(), first,
                              style_of(label)});
        }
        EXPECT_EQ(ours, theirs);
        ++compared;
    }
    EXPECT_GE(compared, 10);
}

}  // namespace
