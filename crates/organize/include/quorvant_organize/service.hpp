#pragma once
// The page-organization and document-property library as the engine calls it. Pages are
// 0-based indices; every operation works on the document copy it is given.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_core/result.hpp"
#include "quorvant_cos/error.hpp"
#include "quorvant_organize/boxes.hpp"
#include "quorvant_organize/import/combine_item.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_organize/types.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_organize {

using Doc = quorvant_cos::document::Document;
using Pages = std::vector<std::uint64_t>;
using Path = std::vector<std::uint64_t>;  // child indices from the outline root
template <class T>
using Result = quorvant_core::Result<T, OrganizeError>;
template <class T>
using OutlineResult = quorvant_core::Result<T, OutlineError>;
// (old full name, new full name) of a form field renamed apart by an import.
using Renames = std::vector<std::pair<std::string, std::string>>;

using import::combine::CombineItem;

class Service {
public:
    virtual ~Service() = default;

    // New documents from others (import::combine). One document of the items' pages in order,
    // with the renames of same-named fields of different sources (none with keep_field_names).
    virtual Result<std::pair<Doc, Renames>> combine_grouped_with(
        const std::vector<CombineItem>& items, bool keep_field_names);
    // For each document in order, the field renames combining them would make.
    virtual std::vector<Renames> combine_field_conflicts(const std::vector<const Doc*>& documents);
    // A new document holding the pages, their bookmarks, four Info entries and the PDF/X
    // identification; XObjects no kept page draws are pruned.
    virtual Result<Doc> extract_pages(const Doc& doc, const Pages& pages);
    // Every bookmark at every level in outline order with its target page; none while the
    // outline cannot be read here (callers then use the inspection's outline).
    virtual std::optional<std::vector<outline::Bookmark>> outline_list(const Doc& doc);
    // Merges structurally equal resources among the references into one kept copy and frees
    // the others; with `include_existing` the document's other objects are kept copies too
    // (page import). How many objects were freed.
    virtual std::uint64_t dedupe_resources(Doc& doc,
                                           const std::vector<quorvant_cos::ObjRef>& references,
                                           bool include_existing);

    // Pages.
    virtual Result<std::uint64_t> page_count(const Doc& doc) = 0;
    virtual Result<int> page_rotation(const Doc& doc, std::uint64_t page) = 0;
    virtual Result<void> rotate_pages(Doc& doc, const Pages& pages, std::int64_t degrees) = 0;
    virtual Result<void> delete_pages(Doc& doc, const Pages& pages) = 0;
    virtual Result<void> move_pages(Doc& doc, const Pages& pages, std::uint64_t to) = 0;
    virtual Result<void> reverse_pages(Doc& doc, const Pages& pages) = 0;
    virtual Result<void> insert_blank_page(Doc& doc, std::uint64_t at, double width,
                                           double height) = 0;
    virtual Result<void> duplicate_pages(Doc& doc, const Pages& pages,
                                         std::optional<std::uint64_t> at) = 0;
    virtual Result<void> replace_pages(Doc& doc, const Pages& pages, const Doc& source,
                                       const Pages& source_pages) = 0;
    virtual Result<Renames> insert_file_pages(Doc& doc, const Doc& source,
                                              const std::string& title,
                                              const std::optional<Pages>& source_pages,
                                              std::uint64_t at, bool keep_field_names) = 0;
    virtual Result<std::uint64_t> recover_page_tree(Doc& doc) = 0;
    // A form XObject in `doc` holding page `page` of `source`.
    virtual Result<FormObject> page_as_form(Doc& doc, const Doc& source, std::uint64_t page) {
        (void)doc;
        (void)source;
        (void)page;
        return std::unexpected(OrganizeError::unavailable());
    }
    virtual Result<void> remove_standard_id(Doc& doc, std::uint8_t standard) = 0;

    // Document information.
    virtual std::optional<std::string> info(const Doc& doc, const std::string& key) = 0;
    virtual std::vector<std::pair<std::string, std::string>> custom_info(const Doc& doc) = 0;
    virtual Result<void> set_info(Doc& doc, const std::string& key, const std::string& value) = 0;

    // Document properties.
    // The five boxes of every page in page order, read from the page tree.
    virtual Result<std::vector<boxes::PageBoxes>> page_boxes(const Doc& doc);
    virtual Result<void> set_page_box(Doc& doc, const Pages& pages, BoxKind which,
                                      const BoxChange& change) = 0;
    virtual Result<void> set_transition(Doc& doc, const Pages& pages,
                                        const TransitionSpec& transition) = 0;
    virtual Result<void> number_pages(Doc& doc, std::uint64_t first, std::uint64_t last,
                                      labels::LabelStyle style, const std::string& prefix,
                                      std::uint32_t start) = 0;
    virtual Result<void> add_attachment(Doc& doc, const std::string& name,
                                        const std::vector<std::uint8_t>& data,
                                        const std::optional<std::string>& description,
                                        const std::optional<std::string>& mime_type,
                                        const std::optional<std::string>& date) = 0;
    virtual Result<void> delete_attachment(Doc& doc, const std::string& key) = 0;
    virtual InitialView initial_view(const Doc& doc) = 0;
    virtual Result<void> set_initial_view(Doc& doc, const InitialView& view) = 0;

    // Bookmarks.
    virtual OutlineResult<void> add_bookmark_at(Doc& doc, const Path& parent,
                                                std::uint64_t position, const std::string& title,
                                                std::uint64_t page, std::optional<double> left,
                                                std::optional<double> top) = 0;
    virtual OutlineResult<void> add_bookmark_tree(Doc& doc, const std::string& default_title,
                                                  const std::vector<OutlineEntry>& entries) = 0;
    virtual OutlineResult<void> rename_bookmark(Doc& doc, const Path& path,
                                                const std::string& title) = 0;
    virtual OutlineResult<void> delete_bookmark(Doc& doc, const Path& path) = 0;
    virtual OutlineResult<void> move_bookmark(Doc& doc, const Path& path, const Path& new_parent,
                                              std::uint64_t position) = 0;
    virtual OutlineResult<void> set_bookmark_page(Doc& doc, const Path& path,
                                                  std::uint64_t page) = 0;
    virtual OutlineResult<void> set_bookmark_color(Doc& doc, const Path& path,
                                                   const std::optional<Rgb>& colour) = 0;
    virtual OutlineResult<void> set_bookmark_style(Doc& doc, const Path& path,
                                                   std::optional<bool> bold,
                                                   std::optional<bool> italic) = 0;
};

// The service in force until the library is built: edits fail as unavailable, reads answer
// nothing.
std::shared_ptr<Service> default_service();

}  // namespace quorvant_organize
