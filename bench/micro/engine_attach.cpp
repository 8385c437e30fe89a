// A large file attached as a comment: the edit that attaches it (the embedded file is compressed
// and written into the document's bytes), and a later comment edit on the same document, which
// writes the document's update again with the attachment in it. The attached bytes are
// incompressible, like the archives and images people attach. Last, a rectangle comment added,
// moved and undone on a long manual whose pages hold tens of thousands of link annotations,
// straight after the open and after a large file was attached to the manual the window's way
// (on a worker's copy of the document, which the session then takes in).

#include "quorvant_engine/edit.hpp"
#include "quorvant_engine/edit_copy.hpp"
#include "quorvant_engine/session.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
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

std::shared_ptr<const std::vector<std::uint8_t>> long_manual() {
    const char* dir = std::getenv("QV_CORPUS_DIR");
    std::ifstream in(std::filesystem::path(dir ? dir : QV_CORPUS_DIR) / "long/pgfmanual.pdf",
                     std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
}

// Opened as the window opens it: the page list first, the rest of the inspection taken in after.
std::optional<quorvant_engine::doc_state::DocId> open_manual(
    quorvant_engine::Session& session,
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
    session.defer_inspection = true;
    auto id = session.open("pgfmanual.pdf", std::nullopt, bytes, std::nullopt);
    if (!id) return std::nullopt;
    session.complete_inspection(*id);
    return *id;
}

quorvant_engine::edit::Edit rectangle_on(std::uint64_t page) {
    quorvant_annot::NewAnnotation a;
    a.page = page;
    a.shape = quorvant_annot::shape::Square{{100, 300, 260, 420}};
    a.color = {1, 0, 0};
    a.author = "Ana";
    return quorvant_engine::edit::Edit(quorvant_engine::edit::AddAnnotation{std::move(a)});
}

// Where the comment just added lies: the last square on the page.
std::optional<quorvant_engine::edit::AnnotAddress> added_square(quorvant_engine::Session& session,
                                                               quorvant_engine::doc_state::DocId id,
                                                               std::uint64_t page) {
    auto doc = session.find(id);
    if (!doc) return std::nullopt;
    std::optional<quorvant_engine::edit::AnnotAddress> out;
    for (const auto& a : (**doc).info.annotations)
        if (a.page == page && a.subtype == "Square") out = {a.page, a.index};
    return out;
}

// Attaches `data` to the manual as the window does with a large file: the edit runs in a worker
// session on a copy of the document made without its history, the session takes the edited
// copy in, and the rest of the inspection the refresh deferred is taken in after.
bool attach_on_worker(quorvant_engine::Session& session, quorvant_engine::doc_state::DocId id,
                      const std::vector<std::uint8_t>& data) {
    namespace copy = quorvant_engine::edit_copy;
    auto doc = copy::copy_without_history(session, id);
    if (!doc) return false;
    const std::uint64_t changes = (*session.find(id))->changes;
    quorvant_engine::Session worker(session.services());
    worker.defer_inspection = session.defer_inspection;
    worker.last_id = session.last_id;
    worker.documents.push_back(std::move(*doc));
    auto edited = copy::apply(worker, id, attach(data));
    if (!edited || !copy::adopt(session, id, std::move(*edited), changes)) return false;
    session.complete_inspection(id);
    return true;
}

// The manual opened, with `attached` (when given) attached to its first page on a worker.
std::optional<quorvant_engine::doc_state::DocId> prepare_manual(
    quorvant_engine::Session& session,
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes,
    const std::vector<std::uint8_t>* attached) {
    auto id = open_manual(session, bytes);
    if (id && attached && !attach_on_worker(session, *id, *attached)) return std::nullopt;
    return id;
}

// The argument says which step is timed: 0 the first comment added after the manual is
// prepared, 1 a move of it, 2 the move's undo.
void comment_edit_steps(benchmark::State& state, const std::vector<std::uint8_t>* attached) {
    const auto bytes = long_manual();
    constexpr std::uint64_t kPage = 40;
    const auto step = state.range(0);
    if (step == 0) {
        for (auto _ : state) {
            state.PauseTiming();
            auto session = std::make_unique<quorvant_engine::Session>();
            const auto id = prepare_manual(*session, bytes, attached);
            if (!id) {
                state.SkipWithError("the manual did not open or take the attachment");
                break;
            }
            state.ResumeTiming();
            const bool ok = session->apply(*id, rectangle_on(kPage)).has_value();
            state.PauseTiming();
            session.reset();
            state.ResumeTiming();
            if (!ok) {
                state.SkipWithError("the comment was not added");
                break;
            }
        }
        return;
    }
    quorvant_engine::Session session;
    const auto id = prepare_manual(session, bytes, attached);
    if (!id || !session.apply(*id, rectangle_on(kPage))) {
        state.SkipWithError("the manual did not open or take the attachment and the comment");
        return;
    }
    const auto target = added_square(session, *id, kPage);
    if (!target) {
        state.SkipWithError("the added comment is not listed");
        return;
    }
    double dx = 1;
    for (auto _ : state) {
        if (step != 1) state.PauseTiming();
        const bool ok =
            session.apply(*id, quorvant_engine::edit::MoveComment{*target, {dx, 0}}).has_value();
        if (step == 1) state.PauseTiming();
        else state.ResumeTiming();
        const bool back = session.undo(*id).has_value();
        if (step == 1) state.ResumeTiming();
        dx = -dx;
        if (!ok || !back) {
            state.SkipWithError("the move or its undo failed");
            break;
        }
    }
}

void CommentEditOnLongManual(benchmark::State& state) { comment_edit_steps(state, nullptr); }
BENCHMARK(CommentEditOnLongManual)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(CommentEditOnLongManual)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The same steps after a 50 MiB file was attached to the manual.
void CommentEditAfterAttachOnLongManual(benchmark::State& state) {
    static const auto data = noise(std::size_t{50} << 20);
    comment_edit_steps(state, &data);
}
BENCHMARK(CommentEditAfterAttachOnLongManual)->Arg(0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CommentEditAfterAttachOnLongManual)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
