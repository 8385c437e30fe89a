// The one entry that brings a data file into a document: the kind of file told by its content,
// then its comments placed and linked before its values are set.

#include "quorvant_xfdf/import.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstring>

#include "comments.hpp"
#include "import_text.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/fdf.hpp"
#include "quorvant_xfdf/table.hpp"
#include "quorvant_xfdf/xfdf.hpp"

namespace quorvant_xfdf {

namespace {

namespace xml = quorvant_platform::xml;
using quorvant_cos::Array;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// The first child element of `parent` with exactly this local name.
xml::Index child_named(const xml::Tree& tree, xml::Index parent, std::string_view name) {
    for (xml::Index c = tree.first_child(parent); c != xml::kNone; c = tree.next_sibling(c))
        if (tree.kind(c) == xml::Kind::Element && tree.name(c) == name) return c;
    return xml::kNone;
}

// Both sections are optional, and a missing one simply adds nothing to the report. The same
// `report` is passed through the comment and value steps, so it covers both.
quorvant_core::Result<Report, DataError> import_xfdf(Document& doc, const xml::Tree& tree,
                                                     quorvant_forms::Service& forms) {
    Report report;
    const xml::Index root = tree.root();
    if (const xml::Index annots = child_named(tree, root, "annots"); annots != xml::kNone) {
        const auto pages = comments::page_refs(doc);
        comments::XfdfLinks links;
        // `links` is handed over empty here and then passed to `link_xfdf`, so these two calls
        // must stay in this order.
        QV_TRY(comments::place_xfdf(doc, pages, tree, annots, report, links));
        QV_TRY(comments::link_xfdf(doc, links));
    }
    if (const xml::Index fields = child_named(tree, root, "fields"); fields != xml::kNone) {
        Values values;
        // All values are collected before `apply_values` runs, so a field tree that fails to read
        // sets no value.
        QV_TRY(common::walk_xfdf(tree, fields, "", values, 0));
        xfdf::apply_values(doc, values, report, forms);
    }
    return report;
}

}  // namespace

namespace text {

bool starts_fdf(std::span<const std::uint8_t> bytes) {
    // The length test must come first, as `memcmp` would read past the end of a shorter file.
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "%FDF", 4) == 0;
}

// Returns a byte count, not a character count: one mark, a space and a line break before "<" give
// 3 + 1 + 1 = 5. The result is at most the text's size, so callers can pass it straight to
// `substr`.
std::size_t lead_length(std::string_view decoded) {
    std::size_t at = 0;
    while (decoded.substr(at, 3) == "\xEF\xBB\xBF") at += 3;
    const auto* p = reinterpret_cast<const std::uint8_t*>(decoded.data());
    // ICU's offsets are 32-bit: read the white space run in pieces of a safe size.
    while (at < decoded.size()) {
        // No UTF-8 sequence is longer than four bytes, so this piece holds the whole next
        // character unless the text itself ends.
        const auto left = std::min<std::size_t>(decoded.size() - at, 4);
        std::int32_t i = 0;
        UChar32 c = 0;
        U8_NEXT(p + at, i, static_cast<std::int32_t>(left), c);
        // U+FEFF does not have the white space property, so a mark that comes after white space
        // ends the run and stays in the text.
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) break;
        at += static_cast<std::size_t>(i);
    }
    return at;
}

quorvant_core::Result<xml::Tree, DataError> parse_checked(std::string_view text) {
    // Runs ahead of the parser, so that text nested too deeply is turned down before a tree is
    // built from it.
    QV_TRY(common::check_form_xml_depth(text));
    auto tree = xml::parse(text, xml::Limits{.max_nodes = 2'000'000, .refuse_doctype = true});
    if (!tree) return std::unexpected(DataError::unreadable(std::move(tree).error()));
    return std::move(*tree);
}

}  // namespace text

// Chooses the reader by content alone: "%FDF" at the very start, then "<" after any marks and
// white space, and a table for everything else. A null `data` is handled as an empty file and so
// takes the table path.
quorvant_core::Result<Report, DataError> import(Document& doc, const SharedBytes& data,
                                                quorvant_forms::Service& forms) {
    static const std::vector<std::uint8_t> kEmpty;
    const std::vector<std::uint8_t>& bytes = data ? *data : kEmpty;
    Report report;
    if (text::starts_fdf(bytes)) {
        // Gets the original bytes rather than decoded text, because an FDF file can hold binary
        // data that the lossy decoding would change.
        report = QV_TRY(fdf::import_fdf(doc, data, forms));
    } else {
        const std::string decoded = quorvant_core::utf8::lossy(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        // A view into `decoded`, which must stay alive and unchanged until the readers below are
        // done.
        const std::string_view trimmed = std::string_view(decoded).substr(text::lead_length(decoded));
        if (trimmed.starts_with('<')) {
            // XML: a file that does not parse is refused as it stands, never read as a table.
            const xml::Tree tree = QV_TRY(text::parse_checked(trimmed));
            if (tree.name(tree.root()) == "xfdf") {
                report = QV_TRY(import_xfdf(doc, tree, forms));
            } else {
                // XML with any other root element is handed on as text; the tree was needed only
                // to check the file and learn its root's name.
                report = QV_TRY(import_table(doc, trimmed, forms));
            }
        } else {
            // The table reader gets the text from its beginning, not `trimmed`: the skipped white
            // space may include tabs and line breaks, which in a table can separate cells and
            // rows.
            report = QV_TRY(import_table(doc, decoded, forms));
        }
    }
    // Refusals alone are enough for success, so the caller still receives the report that lists
    // them.
    if (report.comments == 0 && report.values == 0 && report.refused.empty())
        return std::unexpected(DataError::nothing_matches());
    return report;
}

namespace fdf {

// Reads the field values out of the source before placing any comment in `doc`, so a broken or
// oversized field tree fails while no comment has been added yet. The values are applied last,
// once comments are placed and linked.
Result<Report> import_fdf(Document& doc, const std::shared_ptr<const std::vector<std::uint8_t>>& data,
                          quorvant_forms::Service& forms) {
    auto opened = Document::open_as(data, {}, Document::kMaxDecodeLimit);
    if (!opened) return std::unexpected(DataError::unreadable(opened.error().message()));
    const Document& source = *opened;
    const quorvant_cos::Dict body = QV_TRY(fdf_body(source));
    // One budget serves both parts: what the field tree spends is no longer available to the
    // annotations.
    ReadBudget budget;

    Values values;
    // A missing /Fields, or one that is not an array, means no values and is not an error; /Annots
    // is treated the same way below.
    if (const Object* fields = body.get("Fields")) {
        const auto list = source.resolve(*fields);
        if (const Array* items = list->as_array()) {
            std::vector<quorvant_cos::ObjRef> ancestors;
            QV_TRY(walk_fdf(source, *items, "", values, 0, ancestors, budget));
        }
    }

    Report report;
    const auto pages = comments::page_refs(doc);
    if (const Object* annots = body.get("Annots")) {
        const auto list = source.resolve(*annots);
        if (const Array* items = list->as_array()) {
            comments::FdfLinks links;
            QV_TRY(comments::place_fdf(doc, source, pages, *items, budget, report, links));
            QV_TRY(comments::link_fdf(doc, links));
        }
    }
    xfdf::apply_values(doc, values, report, forms);
    return report;
}

}  // namespace fdf

}  // namespace quorvant_xfdf
