// A large file attached as a comment: the edit that attaches it (the embedded file is compressed
// and written into the document's bytes), and a later comment edit on the same document, which
// writes the document's update again with the attachment in it. The attached bytes are
// incompressible, like the archives and images people attach.

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/session.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace {

// One page with one square comment, behind a classic table.
std::shared_ptr<const std::vector<std::uint8_t>> one_comment_file() {
    const std::vector<std::string> objects = {
        "<</Type /Catalog /Pages 2 0 R>>",
        "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R]>>",
        "<</Type /Annot /Subtype /Square /Rect [100 600 200 640] /C [1 0 0] /T (Ana)>>",
    };
    std::string out = "%PDF-1.7\n";
    std::vector<std::size_t> offsets;
    for (std::size_t n = 0; n < objects.size(); ++n) {
        offsets.push_back(out.size());
        out += fmt::format("{} 0 obj\n{}\nendobj\n", n + 1, objects[n]);
    }
    const std::size_t xref = out.size();
    out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
    out += fmt::format("trailer\n<</Size {} /Root 1 0 R>>\nstartxref\n{}\n%%EOF\n",
                       objects.size() + 1, xref);
    return std::make_shared<const std::vector<std::uint8_t>>(out.begin(), out.end());
}

std::vector<std::uint8_t> noise(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (auto& b : out) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        b = static_cast<std::uint8_t>(x >> 32);
    }
    return out;
}

quorvant_engine::edit::Edit attach(const std::vector<std::uint8_t>& data) {
    quorvant_annot::NewAnnotation a;
    a.page = 0;
    a.shape = quorvant_annot::shape::FileAttachment{
        quorvant_annot::types::AttachmentIcon::PushPin, {300, 500}, "archive.zip", data};
    return quorvant_engine::edit::Edit(quorvant_engine::edit::AddAnnotation{std::move(a)});
}

// The argument is the attachment's size in MiB.
void AttachLargeFile(benchmark::State& state) {
    const auto data = noise(static_cast<std::size_t>(state.range(0)) << 20);
    quorvant_engine::Session session;
    auto id = session.open("one.pdf", std::nullopt, one_comment_file(), std::nullopt);
    if (!id) {
        state.SkipWithError("the generated file did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto edit = attach(data);
        state.ResumeTiming();
        const bool ok = session.apply(*id, std::move(edit)).has_value();
        state.PauseTiming();
        const bool back = session.undo(*id).has_value();
        state.ResumeTiming();
        if (!ok || !back) {
            state.SkipWithError("the attachment or its undo failed");
            break;
        }
    }
}
BENCHMARK(AttachLargeFile)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

// A comment moved on a document that holds an attachment of the argument's size in MiB.
void CommentEditBesideLargeAttachment(benchmark::State& state) {
    quorvant_engine::Session session;
    auto id = session.open("one.pdf", std::nullopt, one_comment_file(), std::nullopt);
    if (!id || !session.apply(*id, attach(noise(static_cast<std::size_t>(state.range(0)) << 20)))) {
        state.SkipWithError("the generated file did not open or take the attachment");
        return;
    }
    double dx = 1;
    for (auto _ : state) {
        const bool ok =
            session.apply(*id, quorvant_engine::edit::MoveComment{{0, 0}, {dx, 0}}).has_value();
        state.PauseTiming();
        const bool back = session.undo(*id).has_value();
        dx = -dx;
        state.ResumeTiming();
        if (!ok || !back) {
            state.SkipWithError("the move or its undo failed");
            break;
        }
    }
}
BENCHMARK(CommentEditBesideLargeAttachment)->Arg(0)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
