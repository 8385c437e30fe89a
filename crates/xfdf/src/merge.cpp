// The values of data files read without a document, and one table made of several of them.

#include "quorvant_xfdf/import.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstring>
#include <unordered_map>

#include "form_fields.hpp"
#include "import_text.hpp"
#include "quorvant_core/utf8.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/fdf.hpp"

namespace quorvant_xfdf {

namespace {

namespace xml = quorvant_platform::xml;
using quorvant_cos::Object;
using quorvant_cos::document::Document;

// Where "%PDF-" may begin and the file still count as a PDF form, as readers of PDF allow
// junk before the header.
constexpr std::size_t kLastHeaderOffset = 1023;

// Accepts "%PDF" at the very start even without the dash, and otherwise looks for the full "%PDF-"
// further in. The searched window is 1023 + 5 = 1028 bytes, so a header starting at offset 1023
// just fits, while one starting at 1024 is not found.
bool pdf_header(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "%PDF", 4) == 0) return true;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto at = text.substr(0, kLastHeaderOffset + 5).find("%PDF-");
    return at != std::string_view::npos;
}

quorvant_core::Result<Document, DataError> open(const SharedBytes& data) {
    auto doc = Document::open_as(data, {}, Document::kMaxDecodeLimit);
    if (!doc) return std::unexpected(DataError::unreadable(doc.error().message()));
    return std::move(*doc);
}

// Takes only the field values; annotations in the file are not looked at. The budget is new for
// each file, so one large file does not use up the allowance of the next.
quorvant_core::Result<Values, DataError> fdf_values(const SharedBytes& data) {
    const Document doc = QV_TRY(open(data));
    const quorvant_cos::Dict body = QV_TRY(fdf::fdf_body(doc));
    fdf::ReadBudget budget;
    Values out;
    if (const Object* fields = body.get("Fields")) {
        const auto list = doc.resolve(*fields);
        if (const auto* items = list->as_array()) {
            std::vector<quorvant_cos::ObjRef> ancestors;
            QV_TRY(fdf::walk_fdf(doc, *items, "", out, 0, ancestors, budget));
        }
    }
    return out;
}

quorvant_core::Result<Values, DataError> form_values(const SharedBytes& data) {
    const Document doc = QV_TRY(open(data));
    Values out;
    // Taken by non-const reference so that names and values can be moved out of the list, which
    // exists only for this loop.
    for (fields::Field& f : fields::read(doc)) {
        if (f.kind == fields::Kind::PushButton || f.kind == fields::Kind::Signature) continue;
        // A button without a value is written as "Off", the PDF name for the unselected state, so
        // its cell is not left blank.
        if (f.values.empty() && (f.kind == fields::Kind::CheckBox || f.kind == fields::Kind::Radio))
            f.values.push_back("Off");
        // Other fields without a value are kept with an empty list, so their names still get a
        // column.
        out.emplace_back(std::move(f.full_name), std::move(f.values));
    }
    return out;
}

quorvant_core::Result<Values, DataError> xfdf_values(std::span<const std::uint8_t> bytes) {
    const std::string decoded = quorvant_core::utf8::lossy(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const std::string_view trimmed = std::string_view(decoded).substr(text::lead_length(decoded));
    QV_TRY(common::check_form_xml_depth(trimmed));
    const auto tree = xml::parse(trimmed, xml::Limits{.max_nodes = 2'000'000, .refuse_doctype = true});
    // Text that does not parse and XML with another root both give the same "not form data" error.
    // A failure of the depth check above is passed on with its own error instead.
    if (!tree || tree->name(tree->root()) != "xfdf")
        return std::unexpected(DataError::not_form_data());
    Values out;
    for (xml::Index c = tree->first_child(tree->root()); c != xml::kNone; c = tree->next_sibling(c)) {
        if (tree->kind(c) != xml::Kind::Element || tree->name(c) != "fields") continue;
        QV_TRY(common::walk_xfdf(*tree, c, "", out, 0));
        // Only the first `fields` child is read; a file without one gives an empty result, not an
        // error.
        break;
    }
    return out;
}

void append_cell(std::string& out, std::string_view value) {
    std::string cell;
    // Added before the quoting test, so the apostrophe ends up inside the quotes. Spreadsheet
    // programs commonly take a leading apostrophe as a sign that the cell is text.
    if (common::formula_like(value)) cell += '\'';
    cell += value;
    if (cell.find_first_of("\t\n\r\",") == std::string::npos) {
        out += cell;
        return;
    }
    out += '"';
    for (const char c : cell) {
        // A quote inside a quoted cell is doubled, so a"b is written as "a""b".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

// The order matters: "%FDF" is tested first, so an FDF file with "%PDF-" somewhere in its first
// kilobyte is still read as FDF. A null `data` matches neither header and reaches the XFDF reader
// as empty bytes, so the other two readers get a non-null pointer.
quorvant_core::Result<Values, DataError> data_values(const SharedBytes& data) {
    static const std::vector<std::uint8_t> kEmpty;
    const std::vector<std::uint8_t>& bytes = data ? *data : kEmpty;
    if (text::starts_fdf(bytes)) return fdf_values(data);
    if (pdf_header(bytes)) return form_values(data);
    return xfdf_values(bytes);
}

// Writes one header row and one row per file, with columns in the order their names first appear.
// Files with fields a, b and b, c give the header a,b,c, and the second file's row starts with an
// empty cell. The views in `columns` and `column_of` point into `files`, which must not change
// meanwhile.
std::string merge_csv(const std::vector<Values>& files) {
    std::vector<std::string_view> columns;
    std::unordered_map<std::string_view, std::size_t> column_of;
    for (const Values& file : files) {
        for (const ValueEntry& entry : file) {
            // `columns.size()` is the index the new name is about to take. For a name already
            // known nothing is inserted and its column stays as it was.
            if (column_of.try_emplace(entry.first, columns.size()).second)
                columns.push_back(entry.first);
        }
    }

    std::string out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) out += ',';
        append_cell(out, columns[i]);
    }
    out += '\n';

    std::vector<const ValueEntry*> row(columns.size());
    for (const Values& file : files) {
        // Clears the previous file's entries, which would otherwise show up in this row wherever
        // this file lacks the field.
        std::fill(row.begin(), row.end(), nullptr);
        for (const ValueEntry& entry : file) {
            // A reference to the slot, so the assignment below fills the row itself. When a file
            // repeats a name, its first entry is kept. The lookup cannot miss, because the first
            // pass went over the same files.
            const ValueEntry*& cell = row[column_of.at(entry.first)];
            if (!cell) cell = &entry;
        }
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) out += ',';
            // Skipped only after the comma is written, so the row keeps its full number of
            // columns.
            if (!row[i]) continue;
            std::string joined;
            for (std::size_t v = 0; v < row[i]->second.size(); ++v) {
                // Several values share one cell. The comma in the separator makes `append_cell`
                // quote it, so the values x and y become "x, y" in quotes and stay in one column.
                if (v > 0) joined += ", ";
                joined += row[i]->second[v];
            }
            append_cell(out, joined);
        }
        out += '\n';
    }
    return out;
}

}  // namespace quorvant_xfdf
