/*
 * Builds short PDF texts into open documents, reads their page tags back and supplies the steps
 * that a combine calls. A test makes its inputs with tagged, which writes the page tree and passes
 * it to open_body, and compares the outcome through tags. RecordingSteps logs the calls it gets;
 * its page import also changes the destination, while its remaining steps leave both documents
 * alone. Forwarding sits between the combine and such a recorder, so the test can read the log
 * afterwards.
 */
#pragma once
// Fixtures of the combine tests: small documents whose pages carry a /Tag, and recording steps
// whose page import copies page dictionaries with the library's copier, so that the grouping,
// ordering and finishing of a combine are seen apart from the full import.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/import/combine.hpp"
#include "quorvant_organize/pages.hpp"
#include "quorvant_testkit/fixture.hpp"

namespace combine_test {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using Document = quorvant_cos::document::Document;
namespace cb = quorvant_organize::import::combine;
namespace qo = quorvant_organize;

// A document from `body` (objects after the header, catalog as object 1).
inline Document open_body(const std::string& body, const std::string& trailer_extra = {}) {
    // The marks in double braces are left for build_pdf to fill in, so a test can change its body
    // without working out offsets or the trailer's size by hand.
    auto text = quorvant_testkit::build_pdf(
        "%PDF-1.7\n" + body + "{{xref}}trailer << /Size {{size}} /Root 1 0 R " + trailer_extra +
        ">>\nstartxref\n{{startxref}}\n%%EOF\n");
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error().message());
    return std::move(*doc);
}

// `count` pages tagged prefix0, prefix1, … sharing one resources dictionary; `info` is the
// Info dictionary's inside (none when empty), `catalog` more catalog entries.
inline Document tagged(const std::string& prefix, int count, const std::string& info = {},
                       const std::string& catalog = {}) {
    std::string kids;
    std::string pages;
    for (int i = 0; i < count; ++i) {
        // Pages are numbered from 10 to stay clear of objects 1 to 4, which hold the catalog, page
        // tree, resources and Info. A count of 3 gives objects 10, 11 and 12.
        const std::string num = std::to_string(10 + i);
        kids += num + " 0 R ";
        pages += num + " 0 obj << /Type /Page /Parent 2 0 R /Tag (" + prefix + std::to_string(i) +
                 ") >> endobj\n";
    }
    // MediaBox and Resources stand on the Pages node alone, so each page inherits them and an
    // import has to bring them down into the page it copies.
    std::string body = "1 0 obj << /Type /Catalog /Pages 2 0 R " + catalog + " >> endobj\n"
                       "2 0 obj << /Type /Pages /Kids [" + kids + "] /Count " +
                       std::to_string(count) +
                       " /MediaBox [0 0 100 100] /Resources 3 0 R >> endobj\n"
                       "3 0 obj << /ProcSet [/PDF] >> endobj\n" + pages;
    // Without info there is neither an object 4 nor an /Info entry in the trailer.
    if (info.empty()) return open_body(body);
    return open_body(body + "4 0 obj << " + info + " >> endobj\n", "/Info 4 0 R ");
}

// The /Tag of every page in order.
inline std::vector<std::string> tags(const Document& doc) {
    std::vector<std::string> out;
    auto list = qo::pages::walk(doc);
    EXPECT_TRUE(list.has_value());
    // EXPECT_TRUE only records the failure and runs on, so the list must not be read after a
    // failed walk.
    if (!list) return out;
    for (const auto& e : *list) {
        auto held = doc.get(e.page.num);
        const Dict* d = held->as_dict();
        const Object* t = d ? d->get("Tag") : nullptr;
        // A page without a string /Tag still adds an entry, "?", which keeps positions in the
        // result equal to page positions.
        out.push_back(t && t->as_string() ? t->as_string()->to_text() : "?");
    }
    return out;
}

// Steps that record what a combine asks of them. The import copies each requested page's
// dictionary (without Parent and Annots, inherited attributes brought down) as a new page and
// places the block at `at`.
class RecordingSteps final : public cb::CarrySteps {
public:
    // One call of import_pages. The source is kept as an address, so tests can tell documents
    // apart by identity, and the document must stay in place while the record is used.
    struct Import {
        const Document* source;
        cb::Pages pages;
    };
    // One call of mark, without the reference map that came with it.
    struct Mark {
        const Document* source;
        std::string title;
        ObjRef page;
    };
    std::vector<Import> imports;
    std::vector<Mark> marks;
    std::vector<const Document*> attachment_sources;
    // Counters rather than flags, so a step that ran twice differs from one that ran once.
    int outlines_written = 0;
    int attachments_written = 0;
    int kept_bookmarks_written = 0;

    qo::import::Result<cb::Imported> import_pages(Document& dest, const Document& source,
                                                  const cb::Pages& pages, std::uint64_t at,
                                                  bool) override {
        // Logged before the checks below, so a refused call is on record too.
        imports.push_back({&source, pages});
        auto walked = qo::pages::walk(source);
        if (!walked) return std::unexpected(walked.error());
        // Every index is checked before the first copy. For a source of two pages and the request
        // {0, 5}, index 5 is refused while the destination is still unchanged.
        for (std::uint64_t index : pages)
            if (index >= walked->size()) return std::unexpected(qo::OrganizeError::no_such_page(index));
        // One copier serves the whole call, so objects shared by the requested pages are copied
        // once. The next call starts with a new copier, and the same source then gives a second
        // set of copies.
        qo::import::Copier copier(source);
        cb::Imported out;
        std::vector<qo::pages::PageEntry> made;
        for (std::uint64_t index : pages) {
            const auto& entry = walked->at(index);
            auto held = source.get(entry.page.num);
            // This is a copy, so the edits below leave the source as it was. A page object that is
            // no dictionary becomes an empty page instead of shifting the later ones.
            Dict d = held->as_dict() ? *held->as_dict() : Dict{};
            // Following Parent would drag the source's page tree into the destination.
            d.remove("Parent");
            d.remove("Annots");
            // The page's own entry wins over an inherited one.
            for (const auto& [key, value] : entry.inherited)
                if (!d.get(key)) d.set(key, value);
            auto copied = copier.copy_dict(dest, d, std::nullopt);
            if (!copied) return std::unexpected(copied.error());
            const ObjRef page = dest.add(Object(std::move(*copied)));
            out.pages.push_back(page);
            out.page_map.emplace(entry.page, page);
            // The inherited part is empty because those attributes are already in the page
            // dictionary.
            made.push_back({page, Dict{}});
        }
        // The new pages exist as objects but are not in the page tree yet, so this walk lists only
        // the earlier pages.
        auto existing = qo::pages::walk(dest);
        if (!existing) return std::unexpected(existing.error());
        // A position past the end means appending: with 3 pages present, 7 becomes 3.
        const auto pos = static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(at, existing->size()));
        existing->insert(existing->begin() + pos, made.begin(), made.end());
        auto rebuilt = qo::pages::rebuild(dest, *existing);
        if (!rebuilt) return std::unexpected(rebuilt.error());
        out.object_map = copier.object_map;
        return out;
    }
    void mark(const Document& source, const qo::import::RefMap&, std::string title,
              ObjRef page) override {
        marks.push_back({&source, std::move(title), page});
    }
    // Reports success without reading or copying an attachment, so this step cannot end a combine
    // early.
    qo::import::Result<void> collect_attachments(Document&, const Document& source) override {
        attachment_sources.push_back(&source);
        return {};
    }
    // Like the two writers after it, this counts the call and writes nothing.
    qo::import::Result<void> write_outline(Document&) override {
        ++outlines_written;
        return {};
    }
    qo::import::Result<void> write_attachments(Document&) override {
        ++attachments_written;
        return {};
    }
    qo::import::Result<void> write_kept_bookmarks(Document&, const Document&,
                                                  const qo::import::RefMap&) override {
        ++kept_bookmarks_written;
        return {};
    }
};

// Hands every step to a RecordingSteps the test keeps, for a combiner that owns its steps.
class Forwarding final : public cb::CarrySteps {
public:
    explicit Forwarding(RecordingSteps& to) : to_(to) {}
    qo::import::Result<cb::Imported> import_pages(Document& dest, const Document& source,
                                                  const cb::Pages& pages, std::uint64_t at,
                                                  bool keep) override {
        return to_.import_pages(dest, source, pages, at, keep);
    }
    void mark(const Document& source, const qo::import::RefMap& map, std::string title,
              ObjRef page) override {
        to_.mark(source, map, std::move(title), page);
    }
    qo::import::Result<void> collect_attachments(Document& dest, const Document& source) override {
        return to_.collect_attachments(dest, source);
    }
    qo::import::Result<void> write_outline(Document& dest) override { return to_.write_outline(dest); }
    qo::import::Result<void> write_attachments(Document& dest) override {
        return to_.write_attachments(dest);
    }
    qo::import::Result<void> write_kept_bookmarks(Document& dest, const Document& source,
                                                  const qo::import::RefMap& map) override {
        return to_.write_kept_bookmarks(dest, source, map);
    }

private:
    // Held by reference: the recorder must live as long as this object, and its log stays readable
    // once the combiner has destroyed its steps.
    RecordingSteps& to_;
};

}  // namespace combine_test
