#include "quorvant_organize/import/combine.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/dedupe.hpp"
#include "quorvant_organize/import/carry.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/info.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/prune.hpp"

namespace quorvant_organize::import::combine {

namespace {

using quorvant_cos::Dict;
using quorvant_cos::Object;

}  // namespace

// The print standard of the first source, and whether every later one has matched it. A member
// of the combiner's state, so outside the file's own namespace.
class StandardTracker {
public:
    void see(const Doc& source, const RefMap& object_map) {
        pdfx::PrintStandard print = pdfx::PrintStandard::of(source);
        if (!first_) {
            First first{std::move(print), std::nullopt, object_map};
            // The output intents are copied from the source only at the end.
            if (!first.print.intents.empty()) first.source = source.clone();
            first_ = std::move(first);
            return;
        }
        if (same_ && !first_->print.same_as(print)) same_ = false;
    }

    // Writes the first source's identification when every source shared it; a mix of
    // standards (or a source without one) leaves the result without any.
    Result<void> carry(Doc& dest) const {
        if (!first_ || !same_) return {};
        return pdfx::carry(dest, first_->source ? &*first_->source : nullptr, first_->print,
                           first_->map);
    }

private:
    struct First {
        pdfx::PrintStandard print;
        std::optional<Doc> source;
        RefMap map;
    };
    std::optional<First> first_;
    bool same_ = true;
};

namespace {

// The pages asked for: the explicit list, checked against the source's page count, or every
// page in order.
Result<Pages> requested(const Doc& source, const std::optional<Pages>& pages) {
    auto count = pages::page_count(source);
    if (!count) return std::unexpected(count.error());
    if (!pages) {
        Pages all(*count);
        for (std::uint64_t i = 0; i < *count; ++i) all[i] = i;
        return all;
    }
    for (std::uint64_t index : *pages)
        if (index >= *count) return std::unexpected(OrganizeError::no_such_page(index));
    return *pages;
}

std::vector<ObjRef> every_object(const Doc& doc) {
    std::vector<ObjRef> refs;
    const auto nums = doc.object_numbers();
    refs.reserve(nums.size());
    for (std::uint32_t num : nums) refs.push_back({num, doc.generation(num)});
    return refs;
}

// The last steps every combine shares: identification, merged resources, bookmarks, files.
Result<void> finish(Doc& doc, const StandardTracker& standard, CarrySteps& steps) {
    QV_TRY(standard.carry(doc));
    const auto refs = every_object(doc);
    (void)dedupe::dedupe_resources(doc, refs, false);
    QV_TRY(steps.write_outline(doc));
    return steps.write_attachments(doc);
}

// Outline errors of the carry-over as the library's own.
Result<void> organize_result(const outline::Result<void>& r) {
    if (!r) return std::unexpected(OrganizeError::from(r.error()));
    return {};
}

// The library's page import and carry-over, gathering one operation's bookmarks and files.
class LibrarySteps final : public CarrySteps {
public:
    Result<Imported> import_pages(Doc& dest, const Doc& source, const Pages& pages,
                                  std::uint64_t at, bool keep_field_names) override {
        auto imported = import_pages_mapped(dest, source, pages, at, keep_field_names);
        if (!imported) return std::unexpected(imported.error());
        return Imported{std::move(imported->pages), std::move(imported->renames),
                        std::move(imported->page_map), std::move(imported->object_map)};
    }
    void mark(const Doc& source, const RefMap& page_map, std::string title,
              ObjRef page) override {
        marks_.push_back({std::move(title), carry::source_outline(source, page_map), page});
    }
    Result<void> collect_attachments(Doc& dest, const Doc& source) override {
        return carry::collect_attachments(dest, source, attachments_);
    }
    Result<void> write_outline(Doc& dest) override {
        if (marks_.empty()) return {};
        return carry::add_outline(dest, marks_);
    }
    Result<void> write_attachments(Doc& dest) override {
        return carry::set_attachments(dest, std::move(attachments_));
    }
    Result<void> write_kept_bookmarks(Doc& dest, const Doc& source,
                                      const RefMap& page_map) override {
        auto kept = carry::kept_bookmarks(carry::source_outline(source, page_map));
        if (kept.empty()) return {};
        auto root = outline::container(dest, {});
        if (!root) return std::unexpected(OrganizeError::from(root.error()));
        auto written = carry::write_outline_level(dest, *root, kept);
        if (!written) return std::unexpected(OrganizeError::cos(written.error().message()));
        if (!*written) return {};
        QV_TRY(organize_result(outline::put(dest, *root, "First", Object((*written)->first))));
        QV_TRY(organize_result(outline::put(dest, *root, "Last", Object((*written)->last))));
        QV_TRY(organize_result(outline::relink(dest, *root, outline::children(dest, *root))));
        return organize_result(outline::recount(dest));
    }

private:
    std::vector<carry::Mark> marks_;
    NameEntries attachments_;
};

}  // namespace

std::unique_ptr<CarrySteps> library_steps() { return std::make_unique<LibrarySteps>(); }

Ranges split_ranges(std::uint64_t page_count, const SplitRule& rule) {
    std::vector<std::uint64_t> cuts;
    if (const auto* every = std::get_if<std::uint64_t>(&rule.rule)) {
        const std::uint64_t n = std::max<std::uint64_t>(*every, 1);
        // Counting by n from n stays below page_count, so it cannot wrap.
        for (std::uint64_t c = n; c < page_count; c += n) cuts.push_back(c);
    } else {
        for (std::uint64_t c : std::get<std::vector<std::uint64_t>>(rule.rule))
            if (c > 0 && c < page_count) cuts.push_back(c);
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    }
    Ranges ranges;
    std::uint64_t start = 0;
    for (std::uint64_t c : cuts) {
        if (start < c) ranges.emplace_back(start, c);
        start = c;
    }
    if (start < page_count) ranges.emplace_back(start, page_count);
    return ranges;
}

struct Combiner::State {
    Doc doc = Doc::new_empty();
    std::unique_ptr<CarrySteps> steps;
    Renames renames;
    StandardTracker standard;
};

Combiner::Combiner() : Combiner(library_steps()) {}
Combiner::Combiner(std::unique_ptr<CarrySteps> steps) : state_(std::make_unique<State>()) {
    state_->steps = std::move(steps);
}
Combiner::Combiner(Combiner&&) noexcept = default;
Combiner& Combiner::operator=(Combiner&&) noexcept = default;
Combiner::~Combiner() = default;

Result<void> Combiner::add(const std::string& title, const Doc& source,
                           const std::optional<Pages>& pages) {
    if (!state_) throw std::logic_error("Combiner::add after finish_with_renames");
    State& s = *state_;
    auto list = requested(source, pages);
    if (!list) return std::unexpected(list.error());
    auto at = pages::page_count(s.doc);
    if (!at) return std::unexpected(at.error());
    auto imported = s.steps->import_pages(s.doc, source, *list, *at, keep_field_names);
    if (!imported) return std::unexpected(imported.error());
    s.renames.insert(s.renames.end(), imported->renames.begin(), imported->renames.end());
    if (!imported->pages.empty())
        s.steps->mark(source, imported->page_map, title, imported->pages.front());
    QV_TRY(s.steps->collect_attachments(s.doc, source));
    s.standard.see(source, imported->object_map);
    return {};
}

Result<CombineOutcome> Combiner::finish_with_renames() && {
    if (!state_) throw std::logic_error("Combiner::finish_with_renames called twice");
    std::unique_ptr<State> s = std::move(state_);
    QV_TRY(finish(s->doc, s->standard, *s->steps));
    return CombineOutcome{std::move(s->doc), std::move(s->renames)};
}

Result<CombineOutcome> combine_grouped_with(const std::vector<CombineItem>& items,
                                            bool keep_field_names) {
    auto steps = library_steps();
    return combine_grouped_with(items, keep_field_names, *steps);
}

Result<CombineOutcome> combine_grouped_with(const std::vector<CombineItem>& items,
                                            bool keep_field_names, CarrySteps& steps) {
    // One record per group in order of first appearance, holding every page its items ask for.
    struct File {
        std::uint64_t group = 0;
        std::string title;
        const Doc* source = nullptr;
        Pages pages;
        std::vector<ObjRef> made;
    };
    struct Slice {
        std::size_t file = 0;
        std::size_t start = 0;
        std::size_t length = 0;
    };
    std::vector<File> files;
    std::vector<Slice> slices;
    slices.reserve(items.size());
    for (const CombineItem& item : items) {
        if (!item.source) throw std::logic_error("combine item without a source");
        auto found = std::find_if(files.begin(), files.end(),
                                  [&](const File& f) { return f.group == item.group; });
        if (found == files.end()) {
            files.push_back({item.group, item.title, item.source, {}, {}});
            found = files.end() - 1;
        }
        // Pages are checked against the item's own source; a group's items share one.
        auto list = requested(*item.source, item.pages);
        if (!list) return std::unexpected(list.error());
        slices.push_back({static_cast<std::size_t>(found - files.begin()), found->pages.size(),
                          list->size()});
        found->pages.insert(found->pages.end(), list->begin(), list->end());
    }

    Doc doc = Doc::new_empty();
    Renames renames;
    StandardTracker standard;
    for (File& file : files) {
        auto at = pages::page_count(doc);
        if (!at) return std::unexpected(at.error());
        auto imported = steps.import_pages(doc, *file.source, file.pages, *at, keep_field_names);
        if (!imported) return std::unexpected(imported.error());
        file.made = imported->pages;
        renames.insert(renames.end(), imported->renames.begin(), imported->renames.end());
        if (!imported->pages.empty())
            steps.mark(*file.source, imported->page_map, file.title, imported->pages.front());
        QV_TRY(steps.collect_attachments(doc, *file.source));
        standard.see(*file.source, imported->object_map);
    }

    // Each source came in once as one block; the pages now take the items' order.
    std::vector<pages::PageEntry> order;
    for (const Slice& slice : slices) {
        const auto& made = files[slice.file].made;
        const std::size_t from = std::min(slice.start, made.size());
        const std::size_t to = std::min(slice.start + slice.length, made.size());
        for (std::size_t i = from; i < to; ++i) order.push_back({made[i], Dict{}});
    }
    QV_TRY(pages::rebuild(doc, order));
    QV_TRY(finish(doc, standard, steps));
    return CombineOutcome{std::move(doc), std::move(renames)};
}

Result<Doc> extract_pages(const Doc& source, const Pages& pages) {
    auto steps = library_steps();
    return extract_pages(source, pages, *steps);
}

Result<Doc> extract_pages(const Doc& source, const Pages& list, CarrySteps& steps) {
    Doc doc = Doc::new_empty();
    // A new document has no fields for the imported ones to collide with. The import checks
    // the indices before it writes anything: a split calls this once per part, and another
    // walk of a long source's page tree per part would cost as much as the import.
    auto imported = steps.import_pages(doc, source, list, 0, true);
    if (!imported) return std::unexpected(imported.error());
    QV_TRY(steps.write_kept_bookmarks(doc, source, imported->page_map));

    // `info` falls back to the XMP packet, so values kept only there come across too.
    static constexpr std::array<std::string_view, 4> kKept{"Title", "Author", "Subject",
                                                           "Keywords"};
    for (std::string_view key : kKept)
        if (auto value = info(source, key)) QV_TRY(set_info(doc, key, *value));

    QV_TRY(pdfx::carry(doc, &source, pdfx::PrintStandard::of(source), imported->object_map));

    // The kept pages often shared one resources dictionary with every page of the source: drop
    // the XObjects none of them draws.
    auto walked = pages::walk(doc);
    if (!walked) return std::unexpected(walked.error());
    std::vector<prune::PageResources> kept;
    kept.reserve(walked->size());
    for (const auto& entry : *walked) kept.push_back({entry.page, entry.inherited.get("Resources")});
    (void)prune::prune_pages(doc, kept);
    return doc;
}

}  // namespace quorvant_organize::import::combine
