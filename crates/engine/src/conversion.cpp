/*
 * Turns images and text files into PDF bytes, joins several sources into one PDF, and prints a
 * document's comments as a PDF. What the creation library builds goes through written_new, which
 * reopens the bytes and lets the session write them. PDF input is handed back with its bytes
 * unchanged. The services come from the session, and failures travel back as EditError, except in
 * combine_field_conflicts, which leaves an empty entry instead.
 */
#include "quorvant_engine/conversion.hpp"

#include <algorithm>
#include <map>

#include "quorvant_cos/document/document.hpp"
#include "quorvant_create/service.hpp"
#include "quorvant_engine/comments.hpp"
#include "quorvant_engine/session.hpp"
#include "quorvant_engine/sources.hpp"
#include "quorvant_organize/service.hpp"
#include "quorvant_print/service.hpp"

namespace quorvant_engine::sources {

namespace {

using quorvant_cos::document::Document;
using quorvant_create::SourceKind;

constexpr std::uint64_t kDecodeLimit = 0x40000000;

// Builds the message as name, colon, reason, for example "a.xyz: the file could not be read",
// under the Source kind.
EditError couldnt_use(const std::string& name, const std::string& why) {
    return EditError(EditError::Kind::Source, name + ": " + why);
}

// A document the creation library made, written anew and read back.
quorvant_core::Result<doc_state::Bytes, EditError> written_new(const session::Session& session,
                                                               std::vector<std::uint8_t> made) {
    // The vector is moved, not copied, into the shared buffer that open_as takes, so the caller's
    // data is used up here.
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(made));
    auto doc = Document::open_as(bytes, {}, kDecodeLimit);
    // Bytes made by the library that fail to reopen count as a write failure, since the user's
    // source file is not what failed to open.
    if (!doc) return std::unexpected(EditError::write_failed(doc.error().message()));
    return session.write_new(*doc);
}

// Cuts at the last dot only: "a.b.txt" gives "a.b", a name without a dot stays whole, and ".txt"
// gives an empty stem.
std::string stem_of(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Folds ASCII capitals only, so "A.PDF" matches whatever the locale. The length test comes first
// because size() - 4 would wrap around on a shorter name and make substr throw.
bool ends_with_pdf(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return tail == ".pdf";
}

// Text made up only of blanks gives an empty string, which combine_grouped_reporting treats the
// same as no page range.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\f\v");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Returns the kind that was found together with the bytes, so a caller can tell a passed-through
// PDF from a converted file. The kind is decided from both the name and the contents.
quorvant_core::Result<std::pair<SourceKind, doc_state::Bytes>, EditError> convert_to_pdf(
    const session::Session& session, const std::string& name, const doc_state::Bytes& bytes) {
    auto& create = *session.services().create;
    const auto kind = create.source_kind(name, bytes);
    if (!kind)
        return std::unexpected(couldnt_use(
            name, "this file type can't be converted; use a PDF, an image or a .txt file"));
    // There are two layers of result here. The outer one tells whether the lambda ran to its end,
    // the inner one is what the lambda returned. Both are checked below before the double
    // dereference of made.
    auto made = doc_state::guard(
        [&]() -> quorvant_core::Result<doc_state::Bytes, EditError> {
            switch (*kind) {
            case SourceKind::Pdf: {
                // The PDF is opened without a password just to prove that it can be read. The
                // opened document is dropped and the original bytes are returned, so nothing is
                // rewritten.
                auto source = source_document(bytes, std::nullopt);
                if (!source) return std::unexpected(EditError::source(name, source.error()));
                return bytes;
            }
            case SourceKind::Image: {
                auto pdf = create.from_images_with_resolution({{name, bytes}}, std::nullopt);
                if (!pdf) return std::unexpected(EditError(pdf.error()));
                return written_new(session, std::move(*pdf));
            }
            case SourceKind::Text: {
                const auto text = create.decode_text(bytes);
                // The title is the file name without its extension, so "notes.txt" is titled
                // "notes". The three numbers are the same as in summarize_comments, which keeps
                // both kinds of generated text alike.
                auto pdf = create.from_text(stem_of(name), text, 612, 792, 11);
                if (!pdf) return std::unexpected(EditError(pdf.error()));
                return written_new(session, std::move(*pdf));
            }
            }
            return std::unexpected(couldnt_use(name, "the file could not be read"));
        });
    // An internal failure is reported without its own text.
    if (!made) return std::unexpected(couldnt_use(name, "the file could not be read"));
    if (!*made) return std::unexpected(made->error());
    return std::pair{*kind, **made};
}

// Unlike convert_to_pdf, this hands a PDF through without opening it, so a damaged one is noticed
// only when a later step opens it.
quorvant_core::Result<doc_state::Bytes, EditError> as_pdf(const session::Session& session,
                                                          const std::string& name,
                                                          const doc_state::Bytes& bytes) {
    const auto kind = session.services().create->source_kind(name, bytes);
    // A file of unknown kind whose name ends in .pdf also passes, which leaves the error to
    // whoever opens it. With the same contents, "scan.xyz" would go on to convert_to_pdf and be
    // refused as a type that can't be converted.
    if (kind == SourceKind::Pdf || (!kind && ends_with_pdf(name))) return bytes;
    auto converted = convert_to_pdf(session, name, bytes);
    if (!converted) return std::unexpected(converted.error());
    return converted->second;
}

quorvant_core::Result<doc_state::Bytes, EditError> create_from_images_with_resolution(
    const session::Session& session, const Images& images, std::optional<double> resolution) {
    quorvant_create::Images list(images.begin(), images.end());
    auto pdf = session.services().create->from_images_with_resolution(list, resolution);
    if (!pdf) return std::unexpected(EditError(pdf.error()));
    return written_new(session, std::move(*pdf));
}

// Works in two passes: the first opens the documents, the second builds one part per item in item
// order. Groups {7, none, 7} open two documents and give doc_of {0, 1, 0}. Both groups and
// passwords may be shorter than items; the missing entries count as none.
quorvant_core::Result<std::pair<doc_state::Bytes, Renames>, EditError> combine_grouped_reporting(
    const session::Session& session, const std::vector<CombineItem>& items,
    const std::vector<std::optional<std::uint64_t>>& groups,
    const std::vector<std::optional<std::string>>& passwords, bool keep_field_names) {
    // One opened document per group; an item without a group opens its own.
    std::vector<Document> opened;
    std::vector<std::size_t> doc_of(items.size());
    std::map<std::uint64_t, std::size_t> by_group;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto group = i < groups.size() ? groups[i] : std::nullopt;
        if (group) {
            // A later item of a known group reuses the document opened for the first one, so its
            // own bytes and password are not looked at.
            if (auto found = by_group.find(*group); found != by_group.end()) {
                doc_of[i] = found->second;
                continue;
            }
        }
        const auto password = i < passwords.size() ? passwords[i] : std::nullopt;
        auto doc = source_document(items[i].bytes, password);
        if (!doc) return std::unexpected(EditError::source(items[i].name, doc.error()));
        // The size before push_back is the index the new document is about to get, so both records
        // must be made before it is added.
        doc_of[i] = opened.size();
        if (group) by_group.emplace(*group, opened.size());
        opened.push_back(std::move(*doc));
    }

    auto& organize = *session.services().organize;
    std::vector<quorvant_organize::CombineItem> parts;
    parts.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The parts keep pointers into opened. They are taken only now that the vector has stopped
        // growing, because a push_back could move the documents and leave the pointers dangling.
        const Document& doc = opened[doc_of[i]];
        // Stays empty when the item has no range or a blank one, and is passed on that way instead
        // of as a list of all pages.
        std::optional<quorvant_organize::Pages> pages;
        const std::string range = trimmed(items[i].pages.value_or(""));
        if (!range.empty()) {
            auto count = organize.page_count(doc);
            if (!count) return std::unexpected(EditError(count.error()));
            auto selected = session.services().print->select_pages(
                *count, range, {}, quorvant_print::range::Subset::All, false);
            if (!selected)
                return std::unexpected(
                    EditError::print(items[i].name + ": " + selected.error().message()));
            pages = std::move(*selected);
        }
        // Items of one group carry the same document number and the same pointer, which shows the
        // organize library that they belong together.
        parts.push_back({doc_of[i], items[i].name, &doc, std::move(pages)});
    }
    auto combined = organize.combine_grouped_with(parts, keep_field_names);
    if (!combined) return std::unexpected(EditError(combined.error()));
    auto bytes = session.write_new(combined->first);
    if (!bytes) return std::unexpected(bytes.error());
    return std::pair{*bytes, std::move(combined->second)};
}

// The same join without the report: field names are not asked to be kept, and the list of renames
// is dropped.
quorvant_core::Result<doc_state::Bytes, EditError> combine_grouped(
    const session::Session& session, const std::vector<CombineItem>& items,
    const std::vector<std::optional<std::uint64_t>>& groups,
    const std::vector<std::optional<std::string>>& passwords) {
    auto combined = combine_grouped_reporting(session, items, groups, passwords, false);
    if (!combined) return std::unexpected(combined.error());
    return combined->first;
}

// Gives one entry per item, in item order. Each item is opened by itself, without groups, and one
// that can't be opened is skipped with an empty entry. If the second of three fails, doc_of is {0,
// none, 1} and the third item receives conflicts[1].
std::vector<Renames> combine_field_conflicts(const session::Session& session,
                                             const std::vector<CombineItem>& items,
                                             const std::vector<std::optional<std::string>>& passwords) {
    std::vector<Document> opened;
    std::vector<std::optional<std::size_t>> doc_of(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        auto doc = source_document(items[i].bytes, i < passwords.size() ? passwords[i] : std::nullopt);
        if (!doc) continue;
        doc_of[i] = opened.size();
        opened.push_back(std::move(*doc));
    }
    std::vector<const Document*> documents;
    // Pointers are collected after the last push_back, for the same reason as in
    // combine_grouped_reporting.
    for (const auto& d : opened) documents.push_back(&d);
    auto conflicts = session.services().organize->combine_field_conflicts(documents);
    std::vector<Renames> out(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        if (doc_of[i] && *doc_of[i] < conflicts.size()) out[i] = std::move(conflicts[*doc_of[i]]);
    return out;
}

quorvant_core::Result<doc_state::Bytes, EditError> summarize_comments(session::Session& session,
                                                                      doc_state::DocId id,
                                                                      std::uint8_t order) {
    auto found = session.find(id);
    if (!found) return std::unexpected(found.error());
    const auto& doc = **found;
    const auto title = "Summary of Comments on " + doc.name;
    // Only 0 to 3 are cast to the enum; a larger number falls back to page order instead of
    // becoming an invalid value.
    const auto sort = order <= 3 ? static_cast<comments::SummaryOrder>(order)
                                 : comments::SummaryOrder::Page;
    const auto text = comments::comment_summary(doc.name, doc.info.annotations, sort);
    auto pdf = session.services().create->from_text_escaped(title, text, 612, 792, 11);
    if (!pdf) return std::unexpected(EditError(pdf.error()));
    return written_new(session, std::move(*pdf));
}

}  // namespace quorvant_engine::sources
