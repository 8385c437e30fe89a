#include "quorvant_engine/edit_run.hpp"

#include <chrono>

#include <fmt/core.h>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"
#include "quorvant_crypt/random.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_js/service.hpp"
#include "quorvant_organize/service.hpp"

namespace quorvant_engine::edit::run {

std::uint64_t mix(std::uint64_t z) {
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return z;
}

std::string annotation_name(std::uint64_t seed, std::uint64_t counter) {
    const std::uint64_t a = mix(seed + (counter + 1) * kGamma);
    const std::uint64_t b = mix(seed + (counter + 2) * kGamma);
    return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xFFFF,
                       a & 0xFFF, ((b >> 48) & 0x3FFF) | 0x8000, b & 0xFFFFFFFFFFFFULL);
}

std::uint64_t seed_for(doc_state::DocId id, std::uint64_t changes,
                       std::optional<std::int64_t> seconds, std::uint64_t nanos) {
    std::uint64_t seed = kGamma ^ (id.value << 48) ^ changes;
    if (seconds) {
        const auto s = static_cast<std::uint64_t>(*seconds);
        seed ^= ((s << 17) | (s >> 47)) ^ (nanos << 32);
    }
    return seed;
}

std::uint64_t system_nanos() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    if (ns < 0) return 0;
    return static_cast<std::uint64_t>(ns % 1'000'000'000);
}

EditCtx context_for(const session::Session& session, const document::Document& document) {
    EditCtx ctx;
    ctx.services = &session.services();
    std::optional<std::int64_t> seconds;
    if (session.clock) {
        seconds = session.clock();
    } else {
        const auto since = std::chrono::system_clock::now().time_since_epoch();
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        if (s >= 0) seconds = static_cast<std::int64_t>(s);
    }
    ctx.seed = seed_for(document.id, document.changes, seconds, system_nanos());
    if (seconds) ctx.date = quorvant_cos::writer::pdf_date(*seconds);
    const auto today = session.today();
    ctx.today = {today.year, today.month, today.day};
    ctx.script_time_factor = session.xfa_time_factor.value_or(1);
    if (!session.javascript_off) ctx.xfa_template = document.form_template;
    return ctx;
}

quorvant_annot::Meta EditCtx::meta() {
    quorvant_annot::Meta m{annotation_name(seed, counter), date};
    counter += 2;
    return m;
}

std::array<std::uint8_t, 32> EditCtx::entropy() {
    std::array<std::uint8_t, 32> out{};
    quorvant_crypt::random_bytes(out);
    return out;
}

namespace {

using Result = quorvant_core::Result<void, EditError>;
using Doc = quorvant_cos::document::Document;

// A library error converts into its own kind (implicit constructors).
template <class E>
Result lift(quorvant_core::Result<void, E> r) {
    if (!r) return std::unexpected(EditError(std::move(r).error()));
    return {};
}

// The rows of the dispatch table built so far; every other kind answers as unavailable.
struct Dispatch {
    Doc& doc;
    EditCtx& ctx;

    quorvant_organize::Service& organize() const { return *ctx.services->organize; }

    Result operator()(const RotatePages& e) const {
        return lift(organize().rotate_pages(doc, e.pages, e.degrees));
    }
    Result operator()(const DeletePages& e) const {
        return lift(organize().delete_pages(doc, e.pages));
    }
    Result operator()(const MovePages& e) const {
        return lift(organize().move_pages(doc, e.pages, e.to));
    }
    Result operator()(const ReversePages& e) const {
        return lift(organize().reverse_pages(doc, e.pages));
    }
    Result operator()(const InsertBlankPage& e) const {
        return lift(organize().insert_blank_page(doc, e.at, e.width, e.height));
    }
    Result operator()(const DuplicatePages& e) const {
        return lift(organize().duplicate_pages(doc, e.pages, e.at));
    }
    Result operator()(const SetInfoEntry& e) const {
        return lift(organize().set_info(doc, e.key, e.value));
    }
    Result operator()(const Batch& e) const {
        for (const Edit& member : e.edits)
            if (auto r = run_edit(doc, member, ctx); !r) return r;
        return {};
    }
    template <class T>
    Result operator()(const T&) const {
        // Not dispatched yet: answers like a library that is not built.
        return std::unexpected(EditError(quorvant_organize::OrganizeError::unavailable()));
    }
};

}  // namespace

quorvant_core::Result<void, EditError> run_edit(Doc& doc, const Edit& edit, EditCtx& ctx) {
    Result r = std::visit(Dispatch{doc, ctx}, edit.value);
    if (r || std::holds_alternative<Batch>(edit.value)) return r;
    // A library that is not built yet, or a kind not dispatched yet, answers with the edit's
    // own label.
    const EditError& e = r.error();
    if (e.is_unavailable())
        return std::unexpected(EditError::other(edit.label().text + " isn't available yet"));
    return r;
}

}  // namespace quorvant_engine::edit::run
