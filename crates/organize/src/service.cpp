/*
 * Puts one Service interface in front of the free functions that read and edit a document. Most
 * calls go straight through to a namespace such as pages, outline or attachments, and what they
 * return comes back as it is. The rest adapt something on the way: they fill in an absent page
 * list, turn a number or an optional flag into the constant the callee takes, or cut a richer
 * result down to what the interface promises. Callers get the implementing object from
 * default_service, while the definitions after it belong to Service itself.
 */
#include "quorvant_organize/service.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/attachments.hpp"
#include "quorvant_organize/dedupe.hpp"
#include "quorvant_organize/deletion.hpp"
#include "quorvant_organize/duplicate.hpp"
#include "quorvant_organize/import/combine.hpp"
#include "quorvant_organize/import/fields.hpp"
#include "quorvant_organize/import/form.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/info.hpp"
#include "quorvant_organize/labels.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_organize/transition.hpp"
#include "quorvant_organize/view.hpp"

namespace quorvant_organize {

// Kinds that carry their own wording return text unchanged; the others have a fixed sentence here,
// and whatever text holds is then ignored.
std::string OrganizeError::message() const {
    switch (kind) {
    case Kind::Unavailable: return "page organization isn't available yet";
    case Kind::Message: return text;
    case Kind::Pdf: return text;
    case Kind::NoPageTree: return "the document has no page tree";
    case Kind::NoSuchPage:
        // Pages are counted from zero inside and from one in messages, so page 4 reads as "page 5
        // does not exist". UINT64_MAX is printed as it stands, because adding one would wrap it
        // round to 0.
        return "page " + std::to_string(page == UINT64_MAX ? page : page + 1) + " does not exist";
    case Kind::LastPage: return "a document must keep at least one page";
    case Kind::Invalid:
    case Kind::Other:
    case Kind::Cos: return text;
    }
    // Reached when kind holds a value outside the cases above. With no default label in the
    // switch, compilers can still warn about a newly added Kind that has no case.
    return text;
}

namespace {

// Adds no fields of its own, so what an edit changes lives in the Doc passed in and not in this
// object. The unnamed namespace keeps the type out of reach of other sources, which see it as a
// Service.
class Unbuilt final : public Service {
public:
    Result<std::uint64_t> page_count(const Doc& doc) override { return pages::page_count(doc); }

    Result<int> page_rotation(const Doc& doc, std::uint64_t page) override {
        return pages::page_rotation(doc, page);
    }

    Result<void> rotate_pages(Doc& doc, const Pages& list, std::int64_t degrees) override {
        return pages::rotate_pages(doc, list, degrees);
    }

    Result<void> delete_pages(Doc& doc, const Pages& list) override {
        return pages::delete_pages(doc, list);
    }

    Result<void> move_pages(Doc& doc, const Pages& list, std::uint64_t to) override {
        return pages::move_pages(doc, list, to);
    }

    Result<void> reverse_pages(Doc& doc, const Pages& list) override {
        return pages::reverse_pages(doc, list);
    }

    Result<void> insert_blank_page(Doc& doc, std::uint64_t at, double width,
                                   double height) override {
        // Success carries a value that Result<void> has no room for, so it is dropped here and the
        // error alone is passed on.
        auto added = pages::insert_blank_page(doc, at, width, height);
        if (!added) return std::unexpected(added.error());
        return {};
    }

    Result<void> duplicate_pages(Doc& doc, const Pages& list,
                                 std::optional<std::uint64_t> at) override {
        return pages::duplicate_pages(doc, list, at);
    }

    Result<void> replace_pages(Doc& doc, const Pages& list, const Doc& source,
                               const Pages& source_pages) override {
        return pages::replace_pages(doc, list, source, source_pages);
    }

    // An absent source_pages stands for the whole source, while a list that is present but empty
    // stays empty and is not widened. The two cases must be kept apart, so test the optional and
    // not the size of the list.
    Result<Renames> insert_file_pages(Doc& doc, const Doc& source, const std::string& title,
                                      const std::optional<Pages>& source_pages, std::uint64_t at,
                                      bool keep_field_names) override {
        Pages every;
        if (!source_pages) {
            auto count = pages::page_count(source);
            // A source whose pages can't be counted ends the call here, before doc has been handed
            // to anything.
            if (!count) return std::unexpected(count.error());
            // The import takes an explicit list of zero-based indices, so a source of three pages
            // becomes 0, 1, 2.
            for (std::uint64_t i = 0; i < *count; ++i) every.push_back(i);
        }
        auto inserted = import::insert_file_pages(doc, source, title,
                                                  source_pages ? *source_pages : every, at,
                                                  keep_field_names);
        if (!inserted) return std::unexpected(inserted.error());
        // The import's result is a local about to go away, so its renames are moved out; nothing
        // else in it reaches the caller.
        return std::move(inserted->renames);
    }

    Result<FormObject> page_as_form(Doc& doc, const Doc& source, std::uint64_t page) override {
        return import::page_as_form(doc, source, page);
    }

    Result<std::uint64_t> recover_page_tree(Doc& doc) override {
        return pages::recover_page_tree(doc);
    }

    // A standard of 0 selects PdfA and every other value selects PdfX, so 1 and 2 act alike and no
    // value is refused here.
    Result<void> remove_standard_id(Doc& doc, std::uint8_t standard) override {
        // The namespace has to be spelled out: inside the class the bare name finds this member
        // first, which hides the free function of the same name. The same holds for info,
        // custom_info and set_info below.
        return quorvant_organize::remove_standard_id(
            doc, standard == 0 ? StandardId::PdfA : StandardId::PdfX);
    }

    std::optional<std::string> info(const Doc& doc, const std::string& key) override {
        return quorvant_organize::info(doc, key);
    }

    std::vector<std::pair<std::string, std::string>> custom_info(const Doc& doc) override {
        return quorvant_organize::custom_info(doc);
    }

    Result<void> set_info(Doc& doc, const std::string& key, const std::string& value) override {
        return quorvant_organize::set_info(doc, key, value);
    }

    Result<void> set_page_box(Doc& doc, const Pages& list, BoxKind which,
                              const BoxChange& change) override {
        return boxes::set_page_box(doc, list, which, change);
    }

    Result<void> set_transition(Doc& doc, const Pages& list,
                                const TransitionSpec& transition) override {
        // The parameter transition doesn't hide the namespace transition, because a name followed
        // by :: is looked up among namespaces and types, not variables.
        return transition::set_transition(doc, list, transition);
    }

    Result<void> number_pages(Doc& doc, std::uint64_t first, std::uint64_t last,
                              labels::LabelStyle style, const std::string& prefix,
                              std::uint32_t start) override {
        return labels::number_pages(doc, first, last, style, prefix, start);
    }

    Result<void> add_attachment(Doc& doc, const std::string& name,
                                const std::vector<std::uint8_t>& data,
                                const std::optional<std::string>& description,
                                const std::optional<std::string>& mime_type,
                                const std::optional<std::string>& date) override {
        // As with a blank page, the value that comes back on success is dropped and a failure
        // keeps its error.
        auto added = attachments::add_attachment(doc, name, data, description, mime_type, date);
        if (!added) return std::unexpected(added.error());
        return {};
    }

    Result<void> delete_attachment(Doc& doc, const std::string& key) override {
        return attachments::delete_attachment(doc, key);
    }

    InitialView initial_view(const Doc& doc) override { return view::initial_view(doc); }

    Result<void> set_initial_view(Doc& doc, const InitialView& v) override {
        return view::set_initial_view(doc, v);
    }

    OutlineResult<void> add_bookmark_at(Doc& doc, const Path& parent, std::uint64_t position,
                                        const std::string& title, std::uint64_t page,
                                        std::optional<double> left,
                                        std::optional<double> top) override {
        // The outline call reports a Path on success, which dropped turns into plain success.
        // Edits whose result is already void, such as rename_bookmark, are returned without it.
        return dropped(outline::add_bookmark_at(doc, parent, position, title, page, left, top));
    }

    OutlineResult<void> add_bookmark_tree(Doc& doc, const std::string& default_title,
                                          const std::vector<OutlineEntry>& entries) override {
        return dropped(outline::add_bookmark_tree(doc, default_title, entries));
    }

    OutlineResult<void> rename_bookmark(Doc& doc, const Path& path,
                                        const std::string& title) override {
        return outline::rename_bookmark(doc, path, title);
    }

    OutlineResult<void> delete_bookmark(Doc& doc, const Path& path) override {
        return outline::delete_bookmark(doc, path);
    }

    OutlineResult<void> move_bookmark(Doc& doc, const Path& path, const Path& new_parent,
                                      std::uint64_t position) override {
        return dropped(outline::move_bookmark(doc, path, new_parent, position));
    }

    OutlineResult<void> set_bookmark_page(Doc& doc, const Path& path,
                                          std::uint64_t page) override {
        return outline::set_bookmark_page(doc, path, page);
    }

    OutlineResult<void> set_bookmark_color(Doc& doc, const Path& path,
                                           const std::optional<Rgb>& colour) override {
        return outline::set_bookmark_color(doc, path, colour);
    }

    OutlineResult<void> set_bookmark_style(Doc& doc, const Path& path, std::optional<bool> bold,
                                           std::optional<bool> italic) override {
        // Each flag is converted on its own, so bold set to true with italic absent is sent as
        // kSet and kKeep.
        return outline::set_bookmark_style(doc, path, choice(bold), choice(italic));
    }

private:
    // The engine keeps no result of a bookmark edit but its success.
    static OutlineResult<void> dropped(const outline::Result<outline::Path>& r) {
        // Both results share one error type, so the error is handed on untranslated and the caller
        // can still tell what failed.
        if (!r) return std::unexpected(r.error());
        return {};
    }
    // Keeps an absent flag apart from false: no value gives kKeep, true gives kSet and false gives
    // kClear. Testing the optional must come first, since reading it while empty is undefined.
    static std::uint8_t choice(std::optional<bool> flag) {
        return !flag ? outline::kKeep : *flag ? outline::kSet : outline::kClear;
    }
};

}  // namespace

// Each call makes a new object, which lives as long as some shared_ptr to it does.
std::shared_ptr<Service> default_service() { return std::make_shared<Unbuilt>(); }

Result<std::pair<Doc, Renames>> Service::combine_grouped_with(const std::vector<CombineItem>& items,
                                                              bool keep_field_names) {
    auto outcome = import::combine::combine_grouped_with(items, keep_field_names);
    if (!outcome) return std::unexpected(outcome.error());
    // Members of outcome are lvalues even though outcome is about to end, so without the two moves
    // the pair would have to copy the whole document and its renames.
    return std::pair{std::move(outcome->document), std::move(outcome->renames)};
}

// The documents are borrowed through const pointers: this call neither copies nor frees them, so
// they must outlive it.
std::vector<Renames> Service::combine_field_conflicts(const std::vector<const Doc*>& documents) {
    return import::fields::combine_field_conflicts(documents);
}

Result<Doc> Service::extract_pages(const Doc& doc, const Pages& pages) {
    return import::combine::extract_pages(doc, pages);
}

std::optional<std::vector<outline::Bookmark>> Service::outline_list(const Doc& doc) {
    // The call returns a pair and the caller gets its second half; the first is discarded. The
    // numeric arguments are fixed here, so callers of outline_list have no say in them.
    return outline::list(doc, std::numeric_limits<std::uint64_t>::max(), 0,
                         std::numeric_limits<std::uint64_t>::max())
        .second;
}

std::uint64_t Service::dedupe_resources(Doc& doc, const std::vector<quorvant_cos::ObjRef>& references,
                                        bool include_existing) {
    return dedupe::dedupe_resources(doc, references, include_existing);
}

Result<std::vector<boxes::PageBoxes>> Service::page_boxes(const Doc& doc) {
    return boxes::page_boxes(doc);
}

}  // namespace quorvant_organize
