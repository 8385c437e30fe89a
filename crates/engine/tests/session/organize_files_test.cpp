// Extracting, combining and splitting real files through the engine with the real page
// organization library; every written file is checked with qpdf and read with Poppler.

#include <gtest/gtest.h>

#include <fmt/core.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/split.hpp"
#include "quorvant_organize/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/tool.hpp"

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;
using quorvant_organize::SplitRule;

std::string corpus(const std::string& name) { return (tk::corpus_dir() / name).string(); }

doc_state::Bytes file_bytes(const std::string& path) {
    const std::string text = tk::read_file(path);
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// A written file on disk for the peer tools.
struct Written {
    tk::TempDir dir;
    std::string path;
    explicit Written(const doc_state::Bytes& bytes, const std::string& name = "out.pdf")
        : path(dir.file(name)) {
        tk::write_file(path, std::string(bytes->begin(), bytes->end()));
    }
};

// qpdf --check passes (warnings allowed: the sources have some of their own).
void expect_checks(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--check", path});
    EXPECT_TRUE(r.exit_code == 0 || r.exit_code == 3) << r.out << r.err;
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
}

int npages(const std::string& path) {
    const auto r = tk::run_tool({"qpdf", "--show-npages", path});
    return r.exit_code == 0 ? std::stoi(r.out) : -1;
}

// Page `page` (from 1) as pdftotext reads it.
std::string text_of(const std::string& path, int page) {
    const std::string n = std::to_string(page);
    return tk::run_tool({"pdftotext", "-f", n, "-l", n, "-layout", path, "-"}).out;
}

// The value of a pdfinfo line ("Title:"), none when absent.
std::optional<std::string> pdfinfo(const std::string& path, const std::string& key) {
    const std::string out = "\n" + tk::run_tool({"pdfinfo", path}).out;
    const auto at = out.find("\n" + key + ":");
    if (at == std::string::npos) return std::nullopt;
    const auto start = at + key.size() + 2;
    std::string value = out.substr(start, out.find('\n', start) - start);
    value.erase(0, value.find_first_not_of(' '));
    return value;
}

struct Opened {
    std::unique_ptr<Session> session = std::make_unique<Session>(Services::defaults());
    doc_state::DocId id;
    explicit Opened(const std::string& path)
        : id(session->open("in.pdf", {}, file_bytes(path), std::nullopt).value()) {}
};

TEST(OrganizeFiles, ExtractKeepsThePagesInListOrder) {
    QV_REQUIRE_CORPUS();
    const std::string source = corpus("perf/abuild-manual-1-100.pdf");
    Opened doc(source);
    auto bytes = splitting::extract(*doc.session, doc.id, {2, 0, 1});
    ASSERT_TRUE(bytes) << bytes.error().message();
    Written out(*bytes);
    expect_checks(out.path);
    EXPECT_EQ(npages(out.path), 3);
    const int from[] = {3, 1, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(text_of(out.path, i + 1), text_of(source, from[i]));
    }
    EXPECT_EQ(pdfinfo(out.path, "Title"), pdfinfo(source, "Title"));
    EXPECT_EQ(pdfinfo(out.path, "Creator"), std::nullopt);
}

TEST(OrganizeFiles, CombineGivesEverySourceInItemOrder) {
    QV_REQUIRE_CORPUS();
    const std::string names[] = {"perf/abuild-manual-1-100.pdf", "pdfjs/form_two_pages.pdf",
                                 "pdfjs/freeculture.pdf"};
    const int counts[] = {100, 2, 352};
    Session session(Services::defaults());
    std::vector<sources::CombineItem> items;
    for (const auto& name : names) items.push_back({name, file_bytes(corpus(name)), std::nullopt});
    auto combined = sources::combine_grouped_reporting(session, items, {}, {}, false);
    ASSERT_TRUE(combined) << combined.error().message();
    Written out(combined->first);
    expect_checks(out.path);
    ASSERT_EQ(npages(out.path), 454);
    int first = 1;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(text_of(out.path, first), text_of(corpus(names[i]), 1));
        EXPECT_EQ(text_of(out.path, first + counts[i] - 1), text_of(corpus(names[i]), counts[i]));
        first += counts[i];
    }
    // The form's fields came along.
    const auto fields = tk::run_tool({"qpdf", "--json", "--json-key=acroform", out.path}).out;
    EXPECT_NE(fields.find("\"fullname\""), std::string::npos);
}

TEST(OrganizeFiles, SplitEveryFiftyPages) {
    QV_REQUIRE_CORPUS();
    const std::string source = corpus("pdfjs/freeculture.pdf");
    Opened doc(source);
    auto parts = splitting::split(*doc.session, doc.id, SplitRule{std::uint64_t{50}});
    ASSERT_TRUE(parts) << parts.error().message();
    ASSERT_EQ(parts->size(), 8u);
    for (std::size_t i = 0; i < parts->size(); ++i) {
        const auto& part = (*parts)[i];
        SCOPED_TRACE(part.first);
        EXPECT_EQ(part.first, 1 + 50 * i);
        EXPECT_EQ(part.last, std::min<std::uint64_t>(50 * (i + 1), 352));
        Written out(part.bytes);
        expect_checks(out.path);
        EXPECT_EQ(npages(out.path), static_cast<int>(part.last - part.first + 1));
        EXPECT_EQ(text_of(out.path, 1), text_of(source, static_cast<int>(part.first)));
    }
    // Pruning and merging keep each part near the size of qpdf's part of the same pages.
    tk::TempDir peer;
    const int qpdf = tk::run_tool({"qpdf", "--split-pages=50", source, peer.file("p-%d.pdf")}).exit_code;
    ASSERT_TRUE(qpdf == 0 || qpdf == 3);  // 3: done with warnings
    std::uint64_t ours = 0, theirs = 0;
    for (const auto& part : *parts) {
        const std::string name = fmt::format("p-{:03}-{:03}.pdf", part.first, part.last);
        const std::uint64_t size = tk::read_file(peer.file(name)).size();
        ASSERT_GT(size, 0u) << name;
        EXPECT_LE(static_cast<double>(part.bytes->size()), 1.5 * static_cast<double>(size)) << name;
        ours += part.bytes->size();
        theirs += size;
    }
    std::cout << "split sizes: ours " << ours << " bytes, qpdf " << theirs << " bytes\n";

    auto cut = splitting::split(*doc.session, doc.id,
                                SplitRule{std::vector<std::uint64_t>{9, 199}});
    ASSERT_TRUE(cut) << cut.error().message();
    ASSERT_EQ(cut->size(), 3u);
    EXPECT_EQ((*cut)[1].first, 10u);
    EXPECT_EQ((*cut)[2].first, 200u);
    EXPECT_EQ((*cut)[2].last, 352u);
}

TEST(OrganizeFiles, SplitBySizeKeepsPartsUnderTheLimit) {
    QV_REQUIRE_CORPUS();
    Opened doc(corpus("perf/pdf-spec-1-100.pdf"));
    const std::uint64_t limit = 1 << 20;
    auto parts = splitting::split_by_size(*doc.session, doc.id, limit);
    ASSERT_TRUE(parts) << parts.error().message();
    ASSERT_GT(parts->size(), 1u);
    std::uint64_t next = 1;
    for (const auto& part : *parts) {
        SCOPED_TRACE(part.first);
        EXPECT_EQ(part.first, next);
        next = part.last + 1;
        if (part.first != part.last) {
            EXPECT_LE(part.bytes->size(), limit);
        }
    }
    EXPECT_EQ(next, 101u);
}

}  // namespace
