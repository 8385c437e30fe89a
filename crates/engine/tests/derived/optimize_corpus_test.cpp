// The optimize job with the real optimizer and the Standard preset over every corpus file that
// opens for editing and is not signed: the written file passes qpdf's check, keeps its pages and
// its text (pdftotext), and every page renders as the original's (mutool at 72 dpi, ImageMagick's
// normalised mean absolute error, worked out here from mutool's PPM pictures): identical on a page
// that draws no replaced image, and close on one that does.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

#include "quorvant_engine/optimize_job.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_optimize/types.hpp"
#include "quorvant_testkit/corpus.hpp"
#include "quorvant_testkit/corpus_password.hpp"
#include "quorvant_testkit/pixels.hpp"
#include "quorvant_testkit/tool.hpp"

namespace optimize_corpus_test {

namespace {

using namespace quorvant_engine;
namespace tk = quorvant_testkit;

constexpr int kShards = 16;
constexpr double kMaxMae = 0.004;

doc_state::Bytes as_bytes(const std::string& text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// The pages mutool draws of `pdf` at 72 dpi, as RGB PPM paths by page number (1-based); a page
// that does not draw has an empty path. PPM rather than PNG: the pictures are only compared, and
// compare started once a page cost more than the optimizing.
std::vector<std::string> render(const tk::TempDir& dir, const std::string& pdf,
                                const std::string& stem, const std::optional<std::string>& pw,
                                int pages) {
    std::vector<std::string> args{"mutool", "draw", "-q", "-r", "72", "-c", "rgb"};
    if (pw && !pw->empty()) {
        args.push_back("-p");
        args.push_back(*pw);
    }
    args.push_back("-o");
    args.push_back(dir.file(stem + "-%d.pnm"));
    args.push_back(pdf);
    tk::run_tool(args);
    std::vector<std::string> out;
    for (int p = 1; p <= pages; ++p) {
        const std::string ppm = dir.file(fmt::format("{}-{}.pnm", stem, p));
        out.push_back(std::filesystem::exists(ppm) ? ppm : std::string());
    }
    return out;
}

// ImageMagick's normalised MAE between two renderings; 1 when they cannot be compared. Two
// files of the same bytes that hold a whole picture are the one pair whose error is 0: most
// pages come out of the rewrite drawn exactly as before, and the sum over their every channel
// is left out.
double mae(const std::string& a, const std::string& b) {
    const std::string in = tk::read_file(a), out = tk::read_file(b);
    if (in == out && !tk::parse_ppm(in).rgb.empty()) return 0.0;
    return tk::normalised_mae(tk::parse_ppm(in), tk::parse_ppm(out));
}

std::optional<int> page_count(const std::string& pdf, const std::vector<std::string>& qpw) {
    std::vector<std::string> args{"qpdf"};
    args.insert(args.end(), qpw.begin(), qpw.end());
    args.push_back("--show-npages");
    args.push_back(pdf);
    const auto r = tk::run_tool(args);
    if (r.out.empty()) return std::nullopt;
    try {
        return std::stoi(r.out);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> text_of(const std::string& pdf, const std::optional<std::string>& pw) {
    std::vector<std::string> args{"pdftotext"};
    if (pw && !pw->empty()) args.insert(args.end(), {"-opw", *pw, "-upw", *pw});
    args.push_back(pdf);
    args.push_back("-");
    const auto r = tk::run_tool(args);
    if (r.exit_code != 0) return std::nullopt;
    return r.out;
}

// The images each page draws as Poppler lists them (`pdfimages -list`), by page number, without
// the object numbers the rewrite changes: a page whose list is the same draws no image the
// optimizer replaced or merged. Nothing when Poppler can't list the file.
using PageImages = std::map<int, std::vector<std::string>>;
std::optional<PageImages> drawn_images(const std::string& pdf, const std::optional<std::string>& pw) {
    std::vector<std::string> args{"pdfimages", "-list"};
    if (pw && !pw->empty()) args.insert(args.end(), {"-opw", *pw, "-upw", *pw});
    args.push_back(pdf);
    const auto r = tk::run_tool(args);
    if (r.exit_code != 0) return std::nullopt;
    PageImages out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream cols(line);
        std::vector<std::string> c;
        for (std::string w; cols >> w;) c.push_back(w);
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
        if (c.size() < 16 || !std::all_of(c[0].begin(), c[0].end(), ::isdigit)) continue;
        std::string row;
        for (std::size_t i = 2; i < c.size(); ++i)
            if (i != 10 && i != 11) row += c[i] + ' ';
        out[std::stoi(c[0])].push_back(std::move(row));
    }
    for (auto& [page, rows] : out) std::sort(rows.begin(), rows.end());
    return out;
}

class OptimizeSweep : public ::testing::TestWithParam<int> {};

TEST_P(OptimizeSweep, StandardPresetKeepsPagesTextAndLooks) {
    QV_REQUIRE_CORPUS();
    for (const char* tool : {"qpdf", "mutool", "pdftotext", "pdfimages"})
        if (!tk::tool_exists(tool)) GTEST_SKIP() << tool << " missing";
    const auto standard =
        quorvant_optimize::Preset{quorvant_optimize::Preset::Kind::Standard}.options();
    ASSERT_TRUE(standard);
    int files = 0;
    for (const tk::CorpusFile& f : tk::corpus_shard(GetParam(), kShards)) {
        SCOPED_TRACE(f.rel);
        const auto pw = tk::corpus_password(f);
        std::string in = f.path.string();
        Session session;
        auto id = session.open(f.rel, {}, as_bytes(tk::read_file(in)), pw);
        if (!id) continue;
        // A dynamic XFA form is laid out as it opens: the optimizer works on those pages.
        tk::TempDir opened_dir;
        if (const auto& doc = *session.find(*id).value(); doc.xfa_report) {
            in = opened_dir.file("opened.pdf");
            tk::write_file(in, std::string(doc.bytes->begin(), doc.bytes->end()));
        }
        auto job = optimizing::optimize_job(session, *id, *standard, {});
        if (!job) {
            const auto kind = job.error().kind;
            EXPECT_TRUE(kind == EditError::Kind::SignedRewrite ||
                        kind == EditError::Kind::NotEditable)
                << job.error().message();
            continue;
        }
        auto out = std::move(*job).work([](const optimizing::OptimizeStage&) { return true; });
        ASSERT_TRUE(out) << out.error().message();
        ++files;
        tk::TempDir dir;
        const std::string written = dir.file("out.pdf");
        tk::write_file(written, std::string(out->bytes->begin(), out->bytes->end()));

        std::vector<std::string> qpw;
        if (pw && !pw->empty()) qpw.push_back("--password=" + *pw);
        {
            std::vector<std::string> args{"qpdf", "--check"};
            args.insert(args.end(), qpw.begin(), qpw.end());
            args.push_back(written);
            const auto check = tk::run_tool(args);
            // Warnings only where the original's own damaged data was kept as it was; errors
            // only where qpdf finds the same in the original (content streams whose damaged
            // data the optimizer leaves alone).
            if (f.qpdf_check == 0) {
                EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
            } else {
                EXPECT_TRUE(check.exit_code == 0 || check.exit_code == 3 ||
                            (check.exit_code == 2 && f.qpdf_check == 2))
                    << check.out << check.err;
            }
        }
        // Where qpdf cannot read the original, the manifest's count stands in.
        auto pages_in = page_count(in, qpw);
        if (!pages_in && f.pages >= 0) pages_in = f.pages;
        const auto pages_out = page_count(written, qpw);
        if (pages_in) {
            EXPECT_EQ(pages_out, pages_in);
        }
        // Compared where Poppler reads any text from the original (it cannot decrypt some).
        const auto text_in = text_of(in, pw);
        if (text_in && text_in->find_first_not_of(" \t\r\n\f") != std::string::npos) {
            EXPECT_EQ(text_of(written, pw), text_in);
        }

        const auto& report = out->report;
        const bool images_changed = report.images_resampled + report.images_recompressed +
                                        report.merged_fragments > 0;
        // Per page where Poppler lists the images of both files, else for the whole file.
        const auto images_in = images_changed ? drawn_images(in, pw) : std::nullopt;
        const auto images_out = images_in ? drawn_images(written, pw) : std::nullopt;
        const auto page_changed = [&](int page) {
            if (!images_changed) return false;
            if (!images_in || !images_out) return true;
            const auto a = images_in->find(page), b = images_out->find(page);
            if (a == images_in->end() || b == images_out->end())
                return (a == images_in->end()) != (b == images_out->end());
            return a->second != b->second;
        };
        const int pages = pages_in.value_or(0);
        const auto a = render(dir, in, "in", pw, pages);
        const auto b = render(dir, written, "out", pw, pages);
        for (std::size_t p = 0; p < a.size(); ++p) {
            if (a[p].empty()) continue;
            SCOPED_TRACE(fmt::format("page {}", p + 1));
            ASSERT_FALSE(b[p].empty()) << "the optimized page does not render";
            const double e = mae(a[p], b[p]);
            if (page_changed(static_cast<int>(p) + 1)) {
                EXPECT_LE(e, kMaxMae);
            } else {
                EXPECT_EQ(e, 0.0);
            }
        }
    }
    RecordProperty("files", files);
}

INSTANTIATE_TEST_SUITE_P(Shards, OptimizeSweep, ::testing::Range(0, kShards));

}  // namespace

}  // namespace optimize_corpus_test
