/*
 * Lists, adds and deletes the files attached to a PDF document, and looks up a MIME type from a
 * file name. The catalog's EmbeddedFiles name tree is the only state: entries() flattens it into a
 * list, and adding or deleting edits that list and hands it whole to
 * import::carry::set_attachments. When a deletion leaves the list empty, the tree is unlinked
 * instead. Names are compared as decoded text, since the tree's keys are raw string bytes.
 */
#include "quorvant_organize/attachments.hpp"

#include <array>
#include <fmt/core.h>
#include <utility>

#include "node.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/import/carry.hpp"
#include "text.hpp"

namespace quorvant_organize::attachments {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::PdfString;
using quorvant_cos::document::ObjectPtr;
using import::Doc;

namespace {

// Keys are lower case and without the dot, because mime_for_name lowers the extension before
// comparing. The array size has to grow with the list: a larger count than there are rows would
// leave pairs of empty strings at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kMime{{
    {"md", "text/plain"},
    {"txt", "text/plain"},
    {"log", "text/plain"},
    {"pdf", "application/pdf"},
    {"csv", "text/csv"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"xml", "text/xml"},
    {"json", "application/json"},
    {"zip", "application/zip"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"svg", "image/svg+xml"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"rtf", "application/rtf"},
    {"eml", "message/rfc822"},
    {"msg", "application/vnd.ms-outlook"},
}};

OrganizeError cos_error(const quorvant_cos::CosError& e) { return OrganizeError::cos(e.message()); }

// Turns a raw tree key into text, so that a name matches however its bytes were encoded.
std::string decoded(const std::string& key) { return PdfString{key, false}.to_text(); }

// Removes the whole tree once its last entry went.
quorvant_core::Result<void, OrganizeError> clear_embedded_files(Doc& doc) {
    const auto catalog = doc.root();
    if (!catalog) return std::unexpected(OrganizeError::no_page_tree());
    // The pointer has to stay alive as long as cat and names, which point into the object it
    // holds.
    const ObjectPtr held = doc.get(catalog->num);
    const Dict* cat = node::dict_of(*held);
    const Object* names = cat ? cat->get("Names") : nullptr;
    if (!names) return {};
    // A Names dictionary written directly in the catalog has no object number of its own, so a
    // trimmed copy is put back through the catalog. Other entries, such as Dests, survive; if
    // EmbeddedFiles was the only one, Names goes too.
    if (const Dict* direct = names->as_dict()) {
        Dict rest = *direct;
        rest.remove("EmbeddedFiles");
        auto stored = doc.update_dict(catalog->num, catalog->generation, [&](Dict& d) {
            if (rest.empty()) d.remove("Names");
            else d.set("Names", Object(std::move(rest)));
        });
        if (!stored) return std::unexpected(cos_error(stored.error()));
        return {};
    }
    const auto ref = names->as_ref();
    // A Names value that is neither a dictionary nor a reference holds no tree to remove, so it is
    // left alone and counts as success.
    if (!ref) return {};
    // Names is an object of its own here, so this takes two updates: first the tree leaves that
    // object, then the catalog drops its link, but only if nothing else remained in it.
    bool emptied = false;
    auto stored = doc.update_dict(ref->num, ref->generation, [&](Dict& d) {
        d.remove("EmbeddedFiles");
        emptied = d.empty();
    });
    if (!stored) return std::unexpected(cos_error(stored.error()));
    if (!emptied) return {};
    auto unlinked =
        doc.update_dict(catalog->num, catalog->generation, [](Dict& d) { d.remove("Names"); });
    if (!unlinked) return std::unexpected(cos_error(unlinked.error()));
    return {};
}

}  // namespace

import::NameEntries entries(const Doc& doc) {
    import::NameEntries out;
    // A missing or mistyped step on the way from the trailer to the tree yields an empty list, not
    // an error, so callers can't tell a damaged catalog from a document without attachments.
    const Object* root = doc.trailer().get("Root");
    const auto ref = root ? root->as_ref() : std::nullopt;
    if (!ref) return out;
    const ObjectPtr held = doc.get(ref->num);
    const Dict* cat = node::dict_of(*held);
    const Object* names_entry = cat ? cat->get("Names") : nullptr;
    if (!names_entry) return out;
    const ObjectPtr names_held = doc.resolve(*names_entry);
    const Dict* names = node::dict_of(*names_held);
    const Object* tree = names ? names->get("EmbeddedFiles") : nullptr;
    if (!tree) return out;
    const Object tree_copy = *tree;
    import::RefSet visited;
    import::name_tree_entries(doc, tree_copy, 0, visited, out);
    return out;
}

quorvant_core::Result<std::string, OrganizeError> add_attachment(
    Doc& doc, std::string_view name, std::span<const std::uint8_t> data,
    const std::optional<std::string>& description, const std::optional<std::string>& mime_type,
    const std::optional<std::string>& date) {
    // Only the last path component is kept, with either slash as separator: "C:\docs\a.txt"
    // becomes "a.txt", while "docs/" leaves nothing and is refused below.
    const std::size_t cut = name.find_last_of("/\\");
    const std::string_view base =
        text::trim_space(cut == std::string_view::npos ? name : name.substr(cut + 1));
    if (base.empty())
        return std::unexpected(OrganizeError::message_of("the attachment needs a file name"));

    import::NameEntries list = entries(doc);
    std::string unique(base);
    // Each try starts again from base, so suffixes don't pile up: with "a.txt" and "a.txt (2)"
    // taken, the result is "a.txt (3)". The number follows the extension, and the comparison is
    // case-sensitive.
    for (std::uint64_t n = 2;; ++n) {
        const bool clash = std::any_of(list.begin(), list.end(),
                                       [&](const auto& e) { return decoded(e.first) == unique; });
        if (!clash) break;
        unique = fmt::format("{} ({})", base, n);
    }

    Dict params;
    // The length before compression, not that of the stored Flate data.
    params.set("Size", Object::integer(static_cast<std::int64_t>(data.size())));
    // The date is stored as the caller wrote it; its format is not checked here.
    if (date) params.set("ModDate", Object::string(*date));
    Dict stream_dict;
    stream_dict.set("Type", Object::name("EmbeddedFile"));
    // A blank type is left out like a missing one. Nothing is derived from the file name here; a
    // caller who wants that can ask mime_for_name first.
    if (mime_type) {
        const std::string_view mime = text::trim_space(*mime_type);
        if (!mime.empty()) stream_dict.set("Subtype", Object::name(mime));
    }
    stream_dict.set("Params", Object(std::move(params)));
    // The stream goes in before the file specification, which needs its reference for the EF
    // entry.
    const ObjRef file = doc.add(Object(quorvant_cos::Stream::flate(std::move(stream_dict), data)));

    Dict spec;
    spec.set("Type", Object::name("Filespec"));
    spec.set("F", Object(PdfString::text(unique)));
    spec.set("UF", Object(PdfString::text(unique)));
    if (description) {
        const std::string_view desc = text::trim_space(*description);
        if (!desc.empty()) spec.set("Desc", Object(PdfString::text(desc)));
    }
    Dict ef;
    // Both keys name the same stream object, so the data is stored once.
    ef.set("F", Object(file));
    ef.set("UF", Object(file));
    spec.set("EF", Object(std::move(ef)));
    const ObjRef spec_ref = doc.add(Object(std::move(spec)));

    // The key is the encoded form of the same text as F and UF, which lets decoded() find the
    // entry again on a later add or delete.
    list.emplace_back(PdfString::text(unique).bytes, Object(spec_ref));
    if (auto written = import::carry::set_attachments(doc, std::move(list)); !written)
        return std::unexpected(written.error());
    // May differ from the name asked for, after path stripping, trimming or numbering, so callers
    // should use this one to refer to the attachment.
    return unique;
}

quorvant_core::Result<void, OrganizeError> delete_attachment(Doc& doc, std::string_view name) {
    import::NameEntries list = entries(doc);
    const std::size_t before = list.size();
    // Removes all entries whose decoded key equals the name exactly. The name is not trimmed or
    // cut at slashes as in add_attachment, so pass it as entries() would decode it.
    std::erase_if(list, [&](const auto& e) { return decoded(e.first) == name; });
    if (list.size() == before)
        return std::unexpected(
            OrganizeError::message_of(fmt::format("there is no attachment named {}", name)));
    if (!list.empty()) return import::carry::set_attachments(doc, std::move(list));
    return clear_embedded_files(doc);
}

std::optional<std::string_view> mime_for_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // A trailing dot gives no extension. Only the last dot counts: "a.tar.gz" is looked up as "gz"
    // and finds nothing, while ".pdf" is looked up as "pdf".
    if (dot == std::string_view::npos || dot + 1 == name.size()) return std::nullopt;
    std::string ext(name.substr(dot + 1));
    // Lowers ASCII letters only, independent of the locale.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [e, mime] : kMime)
        if (e == ext) return mime;
    return std::nullopt;
}

}  // namespace quorvant_organize::attachments
