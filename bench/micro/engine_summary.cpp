// The comment summary as the window makes it when its dialog closes: the comments of a
// generated document with 5,000 text notes listed in Page and Author order, laid out as text
// pages and written. The frame is held for this long.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvant_engine/conversion.hpp"
#include "quorvant_engine/session.hpp"

namespace {

std::shared_ptr<const std::vector<std::uint8_t>> notes_document(int pages, int per_page) {
    std::vector<std::string> objects;
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    std::string kids;
    const int first_page = 3;
    const int first_annot = first_page + pages;
    for (int p = 0; p < pages; ++p) kids += fmt::format("{} 0 R ", first_page + p);
    objects.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages));
    for (int p = 0; p < pages; ++p) {
        std::string annots;
        for (int a = 0; a < per_page; ++a) annots += fmt::format("{} 0 R ", first_annot + p * per_page + a);
        objects.push_back(fmt::format(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [{}] >>", annots));
    }
    for (int p = 0; p < pages; ++p)
        for (int a = 0; a < per_page; ++a)
            objects.push_back(fmt::format(
                "<< /Type /Annot /Subtype /Text /Rect [{0} {1} {2} {3}] /T (Reviewer {4}) "
                "/M (D:2026010{5}120000Z) /Contents (Note {6} on page {7}: please check the figure "
                "and the wording of this paragraph once more.) >>",
                20 + a, 700 - a, 40 + a, 720 - a, a % 7, a % 9 + 1, a, p + 1));
    std::string pdf = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (std::size_t o : offsets) pdf += fmt::format("{:010} 00000 n \n", o);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return std::make_shared<const std::vector<std::uint8_t>>(pdf.begin(), pdf.end());
}

void BM_SummarizeComments(benchmark::State& state) {
    quorvant_engine::Session session;
    auto id = session.open("notes.pdf", {}, notes_document(100, 50), std::nullopt);
    if (!id) {
        state.SkipWithError("the generated document did not open");
        return;
    }
    const auto order = static_cast<std::uint8_t>(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto summary = quorvant_engine::sources::summarize_comments(session, *id, order);
        if (!summary) {
            state.SkipWithError("the summary failed");
            return;
        }
        bytes = (*summary)->size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// 0: Page order, 1: Author order.
BENCHMARK(BM_SummarizeComments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
BENCHMARK_MAIN();
