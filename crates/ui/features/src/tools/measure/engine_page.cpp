#include "quorvant_ui/tools/measure/engine_page.hpp"

#include "quorvant_engine/document.hpp"
#include "quorvant_engine/page_queries.hpp"
#include "quorvant_engine/services.hpp"
#include "quorvant_measure/service.hpp"

#include <cmath>
#include <vector>

namespace quorvant_ui::tools::measure_ui {

namespace {

// Points the engine's conversions take; anything else goes to the engine for its error.
bool plain(Point p) {
    return std::isfinite(p.first) && std::isfinite(p.second) && std::fabs(p.first) <= 1e9 &&
           std::fabs(p.second) <= 1e9;
}

}  // namespace

const PageMappings::Entry* PageMappings::find(const quorvant_engine::document::Document& doc,
                                               std::uint64_t page) const {
    const auto it = entries_.find({&doc, page});
    if (it == entries_.end() || it->second.changes != doc.changes) return nullptr;
    const auto bytes = it->second.bytes.lock();
    if (!bytes || bytes != doc.bytes) return nullptr;
    return &it->second;
}

const PageMappings::Entry& PageMappings::keep(const quorvant_engine::document::Document& doc,
                                              std::uint64_t page,
                                              std::optional<PageAffine> affine) {
    if (entries_.size() >= kMaxEntries && !entries_.contains({&doc, page})) entries_.clear();
    Entry& e = entries_[{&doc, page}];
    e = Entry{doc.bytes, doc.changes, affine};
    return e;
}

std::optional<PageAffine> EnginePage::affine(std::uint64_t page) const {
    if (affine_ && affine_->first == page) return affine_->second;
    if (mappings_)
        if (const auto* kept = mappings_->find(doc_, page)) {
            affine_.emplace(page, kept->affine);
            return kept->affine;
        }
    // Three samples from one look-up of the page: each look-up walks the page tree from the
    // front, which on a long document is most of a frame.
    constexpr Point kSamples[] = {{0, 0}, {1, 0}, {0, 1}};
    std::optional<quorvant_measure::Result<std::vector<Point>>> sampled;
    if (doc_.editor && services_.measure)
        sampled = services_.measure->view_to_user_points(doc_.editor->doc, page, kSamples);
    std::optional<PageAffine> m;
    if (sampled && *sampled && (*sampled)->size() == 3) {
        const Point o = (**sampled)[0], x = (**sampled)[1], y = (**sampled)[2];
        m = PageAffine{x.first - o.first,  x.second - o.second, y.first - o.first,
                       y.second - o.second, o.first,           o.second};
        // A mapping that cannot be turned back is left to the engine, which says so.
        const double det = m->a * m->d - m->b * m->c;
        if (!std::isfinite(det) || std::fabs(det) < 1e-12) m.reset();
    }
    // Only a document with bytes can be told apart from its later states.
    if (mappings_ && doc_.bytes) mappings_->keep(doc_, page, m);
    affine_.emplace(page, m);
    return m;
}

bool EnginePage::may_measure() const { return doc_.editor.has_value() && may_annotate_; }

std::uint64_t EnginePage::revision() const { return doc_.changes; }

quorvant_core::Result<quorvant_measure::Geometry, std::string> EnginePage::paths(
    std::uint64_t page) const {
    return quorvant_engine::queries::measurement_paths(services_, doc_, page);
}

std::function<quorvant_core::Result<quorvant_measure::Geometry, std::string>()>
EnginePage::paths_work(std::uint64_t page) const {
    // A copy of the file's objects (not of the whole document: its inspection can be large)
    // and the measuring service: the worker reads them while the frame edits.
    if (!doc_.editor || !services_.measure) return nullptr;
    auto doc = std::make_shared<const quorvant_cos::document::Document>(doc_.editor->doc);
    auto measure = services_.measure;
    return [doc, measure, page]() -> quorvant_core::Result<quorvant_measure::Geometry, std::string> {
        auto built = measure->geometry(*doc, page);
        if (!built) return std::unexpected(built.error().message());
        return std::move(*built);
    };
}

quorvant_core::Result<Point, std::string> EnginePage::to_user(std::uint64_t page,
                                                              Point view) const {
    if (const auto m = affine(page); m && plain(view)) {
        const Point user{m->a * view.first + m->c * view.second + m->e,
                         m->b * view.first + m->d * view.second + m->f};
        if (plain(user)) return user;
    }
    return quorvant_engine::queries::measurement_to_user(services_, doc_, page, view);
}

quorvant_core::Result<Point, std::string> EnginePage::to_view(std::uint64_t page,
                                                              Point user) const {
    if (const auto m = affine(page); m && plain(user)) {
        const double det = m->a * m->d - m->b * m->c;
        const double dx = user.first - m->e, dy = user.second - m->f;
        const Point view{(m->d * dx - m->c * dy) / det, (m->a * dy - m->b * dx) / det};
        if (plain(view)) return view;
    }
    return quorvant_engine::queries::measurement_to_view(services_, doc_, page, user);
}

quorvant_core::Result<quorvant_measure::Scale, std::string> EnginePage::scale_or(
    std::uint64_t page, Point user, const std::string& unit, double factor) const {
    return quorvant_engine::queries::measurement_scale_or(services_, doc_, page, user, unit,
                                                          factor);
}

}  // namespace quorvant_ui::tools::measure_ui
