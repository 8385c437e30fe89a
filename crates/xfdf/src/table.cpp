/*
 * Writes a document's field values as XML, CSV or tab text and reads such text back into name and
 * value pairs. On export, rows_of flattens the fields into rows, which become either one XML
 * element per field or a line of names above a line of values. On import, read_table picks a
 * reader by looking at the text itself, not at a file extension, and import_table hands the pairs
 * to apply_values. The two directions depend on each other: quoting, the formula apostrophe and
 * the original-name attribute written by the export are what the readers look for.
 */
#include "quorvant_xfdf/table.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "form_fields.hpp"
#include "table_read.hpp"
#include "quorvant_platform/xml.hpp"
#include "quorvant_xfdf/common.hpp"
#include "quorvant_xfdf/xfdf.hpp"

namespace quorvant_xfdf {

namespace {

using fields::Kind;

// (full name, value text) of every field a data file carries.
std::vector<std::pair<std::string, std::string>> rows_of(const quorvant_cos::document::Document& doc) {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const fields::Field& f : fields::read(doc)) {
        // Push buttons and signatures have no value to carry, and value_for refuses them on import
        // too.
        if (f.kind == Kind::PushButton || f.kind == Kind::Signature) continue;
        std::string value;
        // Several selected values share one cell: "Red" and "Blue" become "Red, Blue", which
        // split_list in the XFDF import takes apart again for a multi-select list.
        for (std::size_t i = 0; i < f.values.size(); ++i) {
            if (i > 0) value += ", ";
            value += f.values[i];
        }
        // An unset check box or radio group is written as "Off", so the file states the choice;
        // value_for reads that word as nothing chosen.
        if (f.values.empty() && (f.kind == Kind::CheckBox || f.kind == Kind::Radio)) value = "Off";
        rows.emplace_back(f.full_name, std::move(value));
    }
    return rows;
}

// Defusing comes first, so that an added apostrophe ends up inside the quotes. A tab also forces
// quotes, since is_tab_text would take a bare tab in the names line for a separator. The value a"b
// is written as "a""b".
std::string csv_cell(std::string_view value) {
    const std::string s = common::defused_cell(value);
    if (s.find_first_of("\t\n\r\",") == std::string_view::npos) return std::string(s);
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Tab text has no quoting here, so a tab or line break inside a value becomes a space; otherwise
// it would shift the cells or end the line. This loses the original character for good.
std::string tab_cell(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return common::defused_cell(out);
}

// XML 1.0 (fifth edition) NameStartChar, ":" included.
bool xml_name_start(UChar32 c) {
    return c == ':' || (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

// The colon is left out although xml_name_start accepts it, because in an element name it would
// mark a namespace prefix.
bool xml_name_char(UChar32 c) {
    return (xml_name_start(c) && c != ':') || c == '-' || c == '.' || (c >= '0' && c <= '9') ||
           c == 0xB7 || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

bool alphabetic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0; }

bool numeric(UChar32 c) {
    const auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

// Four bytes hold the longest UTF-8 sequence. A code point that can't be encoded adds nothing to
// the output.
void append_utf8(std::string& out, UChar32 c) {
    char buf[4];
    std::int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(buf), n, 4, c, error);
    if (!error) out.append(buf, static_cast<std::size_t>(n));
}

// Turns a field name into a valid element name by replacing each unusable character with "_" and
// putting "_" in front when the first one can't start a name. "1st name" becomes "_1st_name", and
// an empty name becomes "_". Different names can give the same element, which is why xml_export
// keeps the original beside it.
std::string element_name(std::string_view name) {
    std::string out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto n = static_cast<std::int32_t>(name.size());
    bool first_ok = false;
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        // An ill-formed sequence gives a negative code point and still moves i forward, so the
        // loop ends and the bad bytes become "_".
        U8_NEXT(p, i, n, c);
        const bool keep = c == '-' || c == '.' || c == '_' ||
                          (c >= 0 && (alphabetic(c) || numeric(c)) && xml_name_char(c));
        // Each pass appends to out, so this test runs for the first character only. A digit may be
        // kept and still fail here, which leads to the leading "_".
        if (out.empty()) first_ok = keep && (c == '_' || (alphabetic(c) && xml_name_start(c)));
        if (keep) {
            append_utf8(out, c);
        } else {
            out += '_';
        }
    }
    if (!first_ok) out.insert(out.begin(), '_');
    return out;
}

std::string xml_export(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fields xmlns:xfdf=\"";
    out += common::kTransitionNamespace;
    out += "\">\n";
    for (const auto& [name, value] : rows) {
        const std::string element = element_name(name);
        out += '<';
        out += element;
        // The attribute is written only when element_name changed something, so the exact field
        // name is never lost.
        if (element != name) {
            out += " xfdf:original=\"";
            out += common::esc(name);
            out += '"';
        }
        out += '>';
        out += common::esc(value);
        out += "</";
        out += element;
        out += ">\n";
    }
    return out + "</fields>\n";
}

// Names and values are built side by side so that column i of both lines belongs to the same row.
// Without rows the result is two empty lines.
std::string lines_export(const std::vector<std::pair<std::string, std::string>>& rows, bool csv) {
    std::string names, values;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            names += csv ? ',' : '\t';
            values += csv ? ',' : '\t';
        }
        names += csv ? csv_cell(rows[i].first) : tab_cell(rows[i].first);
        values += csv ? csv_cell(rows[i].second) : tab_cell(rows[i].second);
    }
    return names + "\n" + values + "\n";
}

// Leading U+FEFF characters, any number of them, removed.
std::string_view without_bom(std::string_view text) {
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return text;
}

// The position of the first character that is not Unicode white space.
std::size_t skip_space(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    // ICU macros index with 32-bit integers, so the scan is capped at INT32_MAX bytes.
    const auto n = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t i = 0;
    while (i < n) {
        const std::int32_t at = i;
        UChar32 c = 0;
        U8_NEXT(p, i, n, c);
        // A malformed byte ends the scan like any visible character, and the offset returned is
        // where that character begins.
        if (c < 0 || !u_isUWhiteSpace(c)) return static_cast<std::size_t>(at);
    }
    return static_cast<std::size_t>(i);
}

quorvant_core::Result<Values, DataError> xml_values(std::string_view text) {
    namespace xml = quorvant_platform::xml;
    // Depth is checked on the raw text before a tree is built from it. The parser then limits the
    // number of nodes and refuses a DOCTYPE, which rules out entities declared in the file.
    QV_TRY(common::check_form_xml_depth(text));
    auto tree = xml::parse(text, {.max_nodes = 2'000'000, .refuse_doctype = true});
    if (!tree) return std::unexpected(DataError::unreadable(tree.error()));
    Values out;
    const xml::Index root = tree->root();
    if (root == xml::kNone) return out;
    // Only direct children of the root become entries. The root's own name is not checked, and a
    // file without child elements gives an empty list, not an error.
    for (const xml::Index child : tree->elements(root)) {
        std::string name(tree->name(child));
        for (std::size_t a = 0; a < tree->attribute_count(child); ++a) {
            const auto attr = tree->attribute(child, a);
            if (attr.name == "original") {
                name = std::string(attr.value);
                break;
            }
        }
        out.emplace_back(std::move(name), std::vector<std::string>{tree->all_text(child)});
    }
    return out;
}

// Whether CSV-or-tab text is tab text, by the first line end or tab outside quotes.
bool is_tab_text(std::string_view text) {
    bool quoted = false, field_start = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                // A doubled quote is a literal quote inside the cell, so both characters are
                // skipped and the cell stays open.
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    ++i;
                } else {
                    quoted = false;
                }
            }
            continue;
        }
        if (c == '\t') return true;
        if (c == '\n' || c == '\r') return false;
        // A quote opens a quoted cell only at the start of the text or right after a comma;
        // elsewhere it is ordinary text.
        if (c == '"' && field_start) {
            quoted = true;
            field_start = false;
        } else {
            field_start = c == ',';
        }
    }
    // With a quote that never closes, the loop has swallowed the rest of the text, so the first
    // line alone decides. A first line of "Name, a tab, City with only the opening quote still
    // counts as tab text.
    if (!quoted) return false;
    std::string_view first = text.substr(0, text.find('\n'));
    if (first.ends_with('\r')) first.remove_suffix(1);
    return first.find('\t') != std::string_view::npos;
}

struct Record {
    std::vector<std::string> fields;
    // Tells a line holding just "" from an empty line: both give one empty field, but only the
    // empty line is dropped as blank.
    bool quoted = false;
};

// The first two records that are not blank; fewer when the text has fewer.
std::vector<Record> csv_records(std::string_view text) {
    std::vector<Record> kept;
    Record record;
    std::string field;
    bool quoted = false;
    // Closes the current field and record and leaves both variables empty for the next one, since
    // a moved-from string has no guaranteed content.
    auto end_record = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        const bool blank = record.fields.size() == 1 && record.fields[0].empty() && !record.quoted;
        if (!blank) kept.push_back(std::move(record));
        record = Record{};
    };
    // Reading stops after two kept records, so later lines have no effect and aren't examined.
    for (std::size_t i = 0; i < text.size() && kept.size() < 2; ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
                record.quoted = true;
            }
            continue;
        }
        // Unlike in is_tab_text, a quote opens a quoted stretch wherever it stands: ab"c,d" reads
        // as the single field abc,d.
        if (c == '"') {
            quoted = true;
            record.quoted = true;
        } else if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n') {
            // Only LF or CR LF ends a record; a lone CR falls through to the last branch and stays
            // in the field.
            end_record();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            end_record();
            ++i;
        } else {
            field += c;
        }
    }
    // The last record may lack a line end. After a final line end this adds only a blank record,
    // which end_record drops.
    if (kept.size() < 2) end_record();
    return kept;
}

// The (name, value) pairs of a names line and a values line of CSV or tab text, each cell
// without the apostrophe the export puts before a formula-like cell.
Values pairs(const std::vector<std::string>& names, const std::vector<std::string>& values) {
    Values out;
    // Surplus cells of the longer line are ignored: three names over two values give two pairs.
    const std::size_t n = std::min(names.size(), values.size());
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.emplace_back(std::string(common::undefused_cell(names[i])),
                         std::vector<std::string>{std::string(common::undefused_cell(values[i]))});
    }
    return out;
}

// Gives one cell more than there are tabs, so an empty line yields one empty cell and a trailing
// tab yields an empty last cell.
std::vector<std::string> split_tabs(std::string_view line) {
    std::vector<std::string> cells;
    std::size_t from = 0;
    while (true) {
        const auto at = line.find('\t', from);
        cells.emplace_back(line.substr(from, at == std::string_view::npos ? std::string_view::npos
                                                                          : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return cells;
}

quorvant_core::Result<Values, DataError> csv_values(std::string_view text) {
    const auto records = csv_records(text);
    if (records.size() < 2) return std::unexpected(DataError::not_form_data());
    // One name above several values means the commas belong to the value. "Name" over "1,5" is
    // read again as tab text and gives Name the value 1,5, where pairs would keep only the 1.
    if (records[0].fields.size() == 1 && records[1].fields.size() > 1) return tab_delimited(text);
    return pairs(records[0].fields, records[1].fields);
}

}  // namespace

std::string export_data(const quorvant_cos::document::Document& doc, Format format) {
    const auto rows = rows_of(doc);
    switch (format) {
    case Format::Xml:
    case Format::Xdp: return xml_export(rows);
    case Format::Csv: return lines_export(rows, true);
    // XFDF and FDF have exporters of their own; asked for here, they come out as tab text.
    case Format::Xfdf:
    case Format::Fdf:
    case Format::Text: return lines_export(rows, false);
    }
    return lines_export(rows, false);
}

// Uses the first two lines and ignores the rest. Something must follow the first line feed: "Name"
// with one line feed is refused, while a second line feed gives Name an empty value.
quorvant_core::Result<Values, DataError> tab_delimited(std::string_view text) {
    const auto lf = text.find('\n');
    if (lf == std::string_view::npos || lf + 1 == text.size())
        return std::unexpected(DataError::not_form_data());
    std::string_view first = text.substr(0, lf);
    if (first.ends_with('\r')) first.remove_suffix(1);
    const auto rest = text.substr(lf + 1);
    const auto lf2 = rest.find('\n');
    std::string_view second = rest.substr(0, lf2);
    if (lf2 != std::string_view::npos && second.ends_with('\r')) second.remove_suffix(1);
    return pairs(split_tabs(first), split_tabs(second));
}

quorvant_core::Result<Values, DataError> table::read_table(std::string_view text) {
    // The byte order mark has to go first, because it isn't white space and would hide the "<"
    // from skip_space.
    text = without_bom(text);
    const std::size_t start = skip_space(text);
    if (start < text.size() && text[start] == '<') return xml_values(text.substr(start));
    // The text is passed with its leading white space, since a tab at the front stands for an
    // empty first cell.
    if (is_tab_text(text)) return tab_delimited(text);
    return csv_values(text);
}

quorvant_core::Result<Report, DataError> import_table(quorvant_cos::document::Document& doc,
                                                      std::string_view text,
                                                      quorvant_forms::Service& forms) {
    // A read error returns here, before the document is touched. Entries whose names match no
    // field are skipped by apply_values without being counted.
    const Values values = QV_TRY(table::read_table(text));
    Report report;
    xfdf::apply_values(doc, values, report, forms);
    return report;
}

}  // namespace quorvant_xfdf
