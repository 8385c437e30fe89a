// Arbitrary bytes opened as a document, imported into a small document as a file insert with
// its bookmarks and as a repeated page, replaced onto its page, duplicated, turned into a form
// and read for bookmarks and attachments: a damaged or hostile file must end in bounded time and
// memory and never crash, and the destination must keep a readable page tree.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/duplicate.hpp"
#include "quorvant_organize/import/carry.hpp"
#include "quorvant_organize/import/form.hpp"
#include "quorvant_organize/import/import.hpp"
#include "quorvant_organize/pages.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    namespace import = quorvant_organize::import;
    namespace pages = quorvant_organize::pages;
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
    auto source = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    if (!source) return 0;
    // Bounded: a crafted file may declare millions of objects.
    if (source->object_numbers().size() > 20'000) return 0;

    Document dest = Document::new_empty();
    if (!pages::insert_blank_page(dest, 0, 100, 100)) std::abort();
    auto count = pages::page_count(*source);
    const std::uint64_t n = count ? std::min<std::uint64_t>(*count, 50) : 0;
    std::vector<std::uint64_t> all;
    for (std::uint64_t i = 0; i < n; ++i) all.push_back(i);
    (void)import::insert_file_pages(dest, *source, "fuzz", all, 1, false);
    if (n > 0) {
        const std::vector<std::uint64_t> twice{0, 0};
        (void)import::import_pages_with(dest, *source, twice, 0, false);
        (void)pages::replace_pages(dest, {0}, *source, {0});
        (void)import::page_as_form(dest, *source, 0);
    }
    (void)pages::duplicate_pages(dest, {0}, std::nullopt);
    import::NameEntries attachments;
    (void)import::carry::collect_attachments(dest, *source, attachments);
    (void)import::carry::set_attachments(dest, std::move(attachments));
    (void)import::carry::kept_bookmarks(import::carry::source_outline(*source, {}));

    if (!pages::page_count(dest)) {
        std::fprintf(stderr, "import_pages: the destination lost its page tree\n");
        std::abort();
    }
    return 0;
}
