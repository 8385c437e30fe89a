/*
 * Moves form data between standalone XML files and the datasets packet of a PDF document. On
 * import, parse_data_file finds the data element in one of several file shapes, import_node copies
 * it into ImportNode values under a shared budget, and import_data passes them to write::rewrite.
 * On export, datasets_packet fetches the packet text and export_data cuts elements out of it with
 * element_markup, without rebuilding them from the tree. write_data_image sends a picture through
 * the same rewrite call. Failures travel as XfaError results, while a document without the packet
 * is an empty optional.
 */
#include "quorvant_xfa/data/import.hpp"

#include "quorvant_core/base64.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_xfa/data/build.hpp"
#include "quorvant_xfa/data/merge.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"

#include "../text.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quorvant_xfa::data::import {

namespace xml = quorvant_platform::xml;
using build::escape;
using build::xml_name;
using merge::kXdpNs;
using merge::kXdpPdfNs;
using merge::kXfaDataNs;
using quorvant_cos::Dict;
using quorvant_cos::Object;

namespace {

constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";
// Applies to packets already in the document; data files are held to kMaxDataDepth.
constexpr std::uint64_t kMaxExportDepth = 1024;

XfaError fail(std::string text) {
    return XfaError::message_of(std::move(text));
}
XfaError too_deep() {
    return fail("the data file nests more than 64 levels deep");
}
XfaError too_large() {
    return fail("the data file expands to more than 64 MB");
}
XfaError unreadable() {
    return fail("the XFA data could not be read");
}

// Compares before subtracting because the counter is unsigned and would wrap. A refused charge
// leaves the budget as it was.
bool spend(ImportBudget& budget, std::uint64_t bytes) {
    if (bytes > budget.bytes) return false;
    budget.bytes -= bytes;
    return true;
}

// In no namespace, or in the XFA data namespace.
bool xfa_or_none(const xml::Tree& tree, xml::Index i) {
    return tree.ns(i).empty() || tree.ns(i) == kXfaDataNs;
}

// Looks at direct children only and returns the first match or kNone. With xfa_only, an element of
// the same name in a foreign namespace is passed over and the search goes on.
xml::Index child_named(const xml::Tree& tree, xml::Index parent, std::string_view name,
                       bool xfa_only) {
    for (xml::Index c = tree.first_child(parent); c != xml::kNone; c = tree.next_sibling(c)) {
        if (tree.kind(c) != xml::Kind::Element || tree.name(c) != name) continue;
        if (!xfa_only || xfa_or_none(tree, c)) return c;
    }
    return xml::kNone;
}

// A stream counts as its dictionary. Null and other object kinds give null, so lookups can be
// chained without a test at each step.
const Dict* dict_of(const Object* o) {
    if (!o) return nullptr;
    if (const auto* d = o->as_dict()) return d;
    if (const auto* s = o->as_stream()) return &s->dict;
    return nullptr;
}

} // namespace

// Counts nested nodes as well as the given ones: one node with two leaves is 3. The stack keeps
// the depth of the data off the call stack.
std::uint64_t count(std::span<const ImportNode> nodes) {
    std::uint64_t n = 0;
    std::vector<const ImportNode*> stack;
    for (const auto& node : nodes) stack.push_back(&node);
    while (!stack.empty()) {
        const ImportNode* node = stack.back();
        stack.pop_back();
        ++n;
        for (const auto& child : node->children) stack.push_back(&child);
    }
    return n;
}

// Copies an element and everything below it. The budget is shared by the whole recursion, so its
// limits hold for the complete import and not per element; the depth check bounds the recursion
// itself. A failure anywhere abandons the whole copy, and what was spent is not given back.
Result<ImportNode> import_node(const xml::Tree& tree, xml::Index element, std::uint64_t depth,
                               ImportBudget& budget) {
    if (depth > kMaxDataDepth) return std::unexpected(too_deep());
    if (budget.nodes == 0) return std::unexpected(fail("the data file holds too many nodes"));
    --budget.nodes;
    ImportNode node;
    node.name = std::string(tree.name(element));
    if (!spend(budget, tree.name(element).size() + tree.ns(element).size()))
        return std::unexpected(too_large());
    if (!tree.ns(element).empty()) node.ns = std::string(tree.ns(element));
    for (std::size_t n = 0; n < tree.attribute_count(element); ++n) {
        const auto a = tree.attribute(element, n);
        // Declarations are left out because each node and attribute carries its namespace itself,
        // and serialize_node writes new declarations from that.
        if (a.name == "xmlns" || a.ns == kXmlnsNs) continue;
        if (!spend(budget, a.ns.size() + a.name.size() + a.value.size()))
            return std::unexpected(too_large());
        node.attributes.push_back(
            {std::string(a.name),
             a.ns.empty() ? std::nullopt : std::optional<std::string>(std::string(a.ns)),
             std::string(a.value)});
    }
    for (xml::Index c = tree.first_child(element); c != xml::kNone; c = tree.next_sibling(c)) {
        switch (tree.kind(c)) {
        case xml::Kind::Element: {
            auto child = import_node(tree, c, depth + 1, budget);
            if (!child) return std::unexpected(std::move(child).error());
            node.children.push_back(std::move(*child));
            break;
        }
        case xml::Kind::Text:
        case xml::Kind::Comment:
            if (!spend(budget, tree.text(c).size())) return std::unexpected(too_large());
            // Text from before, between and after child elements is joined into one string, so its
            // position relative to them is lost.
            node.text.append(tree.text(c));
            break;
        default:
            break;
        }
    }
    // Beside child elements, blank text is only indentation. A leaf keeps its blanks, since there
    // they are the value.
    if (!node.children.empty() && text::trim_unicode(node.text).empty()) node.text.clear();
    return node;
}

// Accepts a datasets element, an xdp holding one, a data element, or a bare root element in no
// namespace. The first three give the child elements of data, possibly none; the last gives
// exactly one node, the root itself.
Result<std::vector<ImportNode>> parse_data_file(std::string_view text,
                                                const std::optional<std::string>& form_root) {
    if (text.size() > kMaxDataFile)
        return std::unexpected(fail("the data file is larger than 16 MB"));
    while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // Measured on the raw text, so that a deeply nested file is refused before a tree is built
    // from it.
    if (xml_nesting_depth(text) > kMaxDataDepth) return std::unexpected(too_deep());
    auto parsed = xml::parse(text, xml::Limits{kMaxImportNodes, true});
    if (!parsed) return std::unexpected(fail("the data file is not XML: " + parsed.error()));
    const xml::Tree& tree = *parsed;
    const xml::Index root = tree.root();
    if (root == xml::kNone) return std::unexpected(fail("the data file is not XML: no element"));
    const auto root_name = tree.name(root);
    const auto no_data = [] { return fail("the datasets hold no data element"); };
    xml::Index data = xml::kNone;
    if (root_name == "datasets" && xfa_or_none(tree, root)) {
        // The namespace is checked here too: a data child in a foreign namespace does not count.
        data = child_named(tree, root, "data", true);
        if (data == xml::kNone) return std::unexpected(no_data());
    } else if (root_name == "xdp") {
        const auto datasets = child_named(tree, root, "datasets", true);
        if (datasets == xml::kNone) return std::unexpected(fail("the XDP holds no datasets"));
        data = child_named(tree, datasets, "data", true);
        if (data == xml::kNone) return std::unexpected(no_data());
    } else if (root_name == "data" && xfa_or_none(tree, root)) {
        data = root;
    } else {
        // A data or datasets root in a foreign namespace also lands here and is refused by this
        // test.
        if (!tree.ns(root).empty())
            return std::unexpected(fail(fmt::format("<{}> is not XFA form data", root_name)));
        // Without a known form root any name is accepted.
        if (form_root && *form_root != root_name)
            return std::unexpected(
                fail(fmt::format("the data file's root is <{}>; this form's data root is <{}>",
                                 root_name, *form_root)));
        ImportBudget budget;
        // The root starts at depth 0 here, while the children of data start at 1 because data is
        // the level above them.
        auto node = import_node(tree, root, 0, budget);
        if (!node) return std::unexpected(std::move(node).error());
        std::vector<ImportNode> out;
        out.push_back(std::move(*node));
        return out;
    }
    ImportBudget budget;
    std::vector<ImportNode> out;
    for (xml::Index c = tree.first_child(data); c != xml::kNone; c = tree.next_sibling(c)) {
        if (tree.kind(c) != xml::Kind::Element) continue;
        auto node = import_node(tree, c, 1, budget);
        if (!node) return std::unexpected(std::move(node).error());
        out.push_back(std::move(*node));
    }
    return out;
}

// Writes the node as XML, with prefix standing for the XFA data namespace. That prefix is not
// declared here, so the surrounding markup has to do it. Nodes below kMaxDataDepth and attributes
// past kMaxAttributes are left out without notice.
void serialize_node(const ImportNode& node, std::string_view prefix, std::string& out,
                    std::uint64_t depth) {
    if (depth > kMaxDataDepth) return;
    // Other namespaces are numbered per element in order of first use: an element in one and its
    // attribute in another get n0 and n1. A child starts again at n0 and declares it anew, which
    // hides the parent's n0 inside that child. The views point into node, which outlives them.
    std::vector<std::string_view> declared;
    const auto qualified = [&](std::string_view local,
                               const std::optional<std::string>& ns) -> std::string {
        if (!ns) return xml_name(local);
        // The xml prefix is bound by the XML standard and needs no declaration.
        if (*ns == kXmlNs) return "xml:" + xml_name(local);
        if (*ns == kXfaDataNs) return fmt::format("{}:{}", prefix, xml_name(local));
        auto at = std::find(declared.begin(), declared.end(), std::string_view(*ns));
        if (at == declared.end()) at = declared.insert(declared.end(), *ns);
        return fmt::format("n{}:{}", at - declared.begin(), xml_name(local));
    };
    const std::string name = qualified(node.name, node.ns);
    // Built before the start tag is written, because qualified may add namespaces to declared, and
    // their declarations go into that same tag.
    std::string attributes;
    const std::size_t taken = std::min(node.attributes.size(), kMaxAttributes);
    for (std::size_t n = 0; n < taken; ++n) {
        const auto& a = node.attributes[n];
        fmt::format_to(std::back_inserter(attributes), R"( {}="{}")", qualified(a.name, a.ns),
                       escape(a.value).first);
    }
    fmt::format_to(std::back_inserter(out), "<{}", name);
    for (std::size_t n = 0; n < declared.size(); ++n)
        fmt::format_to(std::back_inserter(out), R"( xmlns:n{}="{}")", n, escape(declared[n]).first);
    out += attributes;
    if (node.text.empty() && node.children.empty()) {
        out += "/>";
        return;
    }
    out += '>';
    out += escape(node.text).first;
    for (const auto& child : node.children) serialize_node(child, prefix, out, depth + 1);
    fmt::format_to(std::back_inserter(out), "</{}>", name);
}

// Cuts the element's own text out of source and makes it able to stand alone by adding the
// namespace declarations it inherited from its ancestors. source has to be the exact text the tree
// was parsed from, since start and end are offsets into it. Offsets that don't fit give nothing.
std::optional<std::string> element_markup(std::string_view source, const xml::Tree& tree,
                                          xml::Index element) {
    const auto start = tree.start(element), end = tree.end(element);
    if (start >= end || end > source.size() || !text::is_boundary(source, start) ||
        !text::is_boundary(source, end))
        return std::nullopt;
    const auto gt = merge::start_tag_end(source, start);
    if (!gt || *gt >= end) return std::nullopt;
    const auto start_tag = source.substr(start, *gt + 1 - start);
    std::string extra;
    for (const auto& ns : tree.namespaces(element)) {
        const std::string decl =
            ns.prefix.empty() ? std::string("xmlns=") : fmt::format("xmlns:{}=", ns.prefix);
        // A declaration already in the start tag stays as it is; writing it twice would make the
        // element malformed.
        if (start_tag.find(decl) != std::string_view::npos) continue;
        fmt::format_to(std::back_inserter(extra), R"( {}"{}")", decl, escape(ns.uri).first);
    }
    const auto range = source.substr(start, end - start);
    if (extra.empty()) return std::string(range);
    const auto q = merge::qname(source, start, end);
    if (!q) return std::nullopt;
    // Just past the opening bracket and the qualified name: for an element named "data" this is
    // offset 5, so the additions come before its existing attributes.
    const std::size_t at = 1 + q->size();
    std::string out;
    out.reserve(range.size() + extra.size());
    out.append(range.substr(0, at)).append(extra).append(range.substr(at));
    return out;
}

// Follows catalog, AcroForm and XFA to the packet text. A missing link on the way, or text that
// can't be decoded, gives an empty optional; only a stream that fails to decode within the size
// limit is an error. The resolved objects stay in named locals because the raw pointers look into
// them.
Result<std::optional<std::string>> datasets_packet(const Doc& doc) {
    const auto root = doc.root();
    if (!root) return std::optional<std::string>{};
    const auto catalog = doc.get(root->num);
    const Dict* cat = dict_of(catalog.get());
    const Object* form_entry = cat ? cat->get("AcroForm") : nullptr;
    if (!form_entry) return std::optional<std::string>{};
    const auto form = doc.resolve(*form_entry);
    const Dict* acroform = dict_of(form.get());
    const Object* xfa_entry = acroform ? acroform->get("XFA") : nullptr;
    if (!xfa_entry) return std::optional<std::string>{};
    const auto xfa = doc.resolve(*xfa_entry);
    if (!xfa) return std::optional<std::string>{};
    const Object* selected = nullptr;
    if (const auto* array = xfa->as_array()) {
        // The array alternates names and packets, hence the step of two: in "template", s1,
        // "datasets", s2 the match at 2 selects entry 3. The first entry named "datasets" ends the
        // search, even if nothing follows it.
        for (std::size_t i = 0; i < array->size(); i += 2) {
            const auto* s = (*array)[i].as_string();
            if (!s || s->to_text() != "datasets") continue;
            if (i + 1 < array->size()) selected = &(*array)[i + 1];
            break;
        }
    } else if (xfa->as_stream()) {
        // A single stream holds all the packets together, so export_data still has to find the
        // datasets element inside the text.
        selected = xfa_entry;
    }
    if (!selected) return std::optional<std::string>{};
    const auto packet = doc.resolve(*selected);
    const auto* stream = packet ? packet->as_stream() : nullptr;
    if (!stream) return std::optional<std::string>{};
    auto bytes = stream->decoded_within(write::kMaxDecodedPacket);
    if (!bytes) return std::unexpected(XfaError::cos_error(std::move(bytes).error()));
    auto text = packets::decode(*bytes);
    if (!text) return std::optional<std::string>{};
    return std::optional<std::string>(std::move(text->first));
}

// Writes either an XDP, with the datasets element and a reference to the PDF, or a plain data
// file. A form without a datasets packet still exports, using the empty element prepared below.
Result<std::string> export_data(const Doc& doc, bool as_xdp, std::string_view pdf_ref) {
    auto packets = packets::read_packets(doc);
    if (!packets) return std::unexpected(std::move(packets).error());
    if (!*packets) return std::unexpected(XfaError::not_xfa());
    auto packet = datasets_packet(doc);
    if (!packet) return std::unexpected(std::move(packet).error());

    std::string datasets_markup = fmt::format(
        R"(<xfa:datasets xmlns:xfa="{}"><xfa:data></xfa:data></xfa:datasets>)", kXfaDataNs);
    std::optional<std::string> data_part;
    if (*packet) {
        const std::string& text = **packet;
        if (xml_nesting_depth(text) > kMaxExportDepth) return std::unexpected(unreadable());
        // Read as the merge reads it: a bare "&" is escaped, so the export is well-formed.
        std::string source;
        auto read = read_xfa_xml(text, merge::kMaxMergeNodes);
        if (read) {
            // element_markup needs the text that the tree's offsets belong to, which is the
            // repaired one if a repair was made.
            source = read->repaired ? std::move(*read->repaired) : text;
        } else {
            // Text that can't be read by itself, such as several elements side by side, gets a
            // second try inside a wrapper element. The offsets then refer to the wrapped text, so
            // source has to hold that.
            source = merge::kWrapOpen + text + std::string(merge::kWrapClose);
            read = read_xfa_xml(source, merge::kMaxMergeNodes);
            if (!read) return std::unexpected(unreadable());
            if (read->repaired) source = std::move(*read->repaired);
        }
        const xml::Tree& tree = read->tree;
        xml::Index datasets = xml::kNone;
        // Searches the whole tree, because datasets may be the root or sit inside the wrapper or
        // an XDP.
        for (std::size_t i = 0; i < tree.size(); ++i) {
            const auto at = static_cast<xml::Index>(i);
            if (tree.kind(at) == xml::Kind::Element && tree.name(at) == "datasets") {
                datasets = at;
                break;
            }
        }
        if (datasets != xml::kNone) {
            auto markup = element_markup(source, tree, datasets);
            if (!markup) return std::unexpected(unreadable());
            datasets_markup = std::move(*markup);
            const xml::Index data = child_named(tree, datasets, "data", false);
            if (data != xml::kNone) {
                const auto kids = tree.elements(data);
                // An XML file has one root, so a lone child of data is exported by itself. With no
                // child or several, the data element is kept around them: two children give one
                // data element holding both.
                auto part = element_markup(source, tree, kids.size() == 1 ? kids[0] : data);
                if (!part) return std::unexpected(unreadable());
                data_part = std::move(*part);
            }
        }
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    if (as_xdp) {
        fmt::format_to(std::back_inserter(out), "<xdp:xdp xmlns:xdp=\"{}\">\n{}\n", kXdpNs,
                       datasets_markup);
        fmt::format_to(std::back_inserter(out), "<pdf href=\"{}\" xmlns=\"{}\"/>\n</xdp:xdp>\n",
                       escape(pdf_ref).first, kXdpPdfNs);
    } else {
        // Without a data element there is no part to cut out, and the whole datasets element is
        // written.
        out += data_part ? *data_part : datasets_markup;
        out += '\n';
    }
    return out;
}

// Stores a picture as base64 text at the given data path. An empty path or a picture over the
// limit is refused before the document is touched.
Result<write::DatasetsWrite> write_data_image(Doc& doc, const DataPath& path,
                                              std::string_view content_type,
                                              std::span<const std::uint8_t> image,
                                              std::optional<quorvant_cos::ObjRef> known) {
    if (path.empty()) return std::unexpected(fail("a picture needs a data path"));
    if (image.size() > kMaxPicture) return std::unexpected(fail("the picture is larger than 8 MB"));
    std::string type;
    // Keeps up to 64 letters, digits and "+-./", and skips the rest without ending the type there:
    // "image/png; x=1" becomes "image/pngx1".
    for (const char c : content_type) {
        if (type.size() == 64) break;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '/';
        if (keep) type += c;
    }
    std::string base64;
    quorvant_core::base64::append(base64, image);
    // Both changes name the same path and go through one rewrite, the empty value first and the
    // picture after it.
    const std::vector<write::DatasetsChange> changes{
        {write::DatasetsChange::Values{{values::Want{{}, path, {}, true}}}},
        {write::DatasetsChange::Image{path, std::move(type), std::move(base64)}}};
    return write::rewrite(doc, changes, known);
}

// Parses first, so a file that can't be read leaves the document alone. A rewrite that changes
// nothing is reported as a failure, with its first note as the reason if it left one.
Result<Imported> import_data(Doc& doc, std::string_view text,
                             const std::optional<std::string>& form_root,
                             std::optional<quorvant_cos::ObjRef> known) {
    auto nodes = parse_data_file(text, form_root);
    if (!nodes) return std::unexpected(std::move(nodes).error());
    // The nodes are copied because count still needs them after the write. change has to outlive
    // the rewrite call, which sees it through a span.
    const write::DatasetsChange change{write::DatasetsChange::Import{*nodes}};
    auto written = write::rewrite(doc, std::span(&change, 1), known);
    if (!written) return std::unexpected(std::move(written).error());
    if (!written->changed) {
        if (!written->notes.empty()) return std::unexpected(fail(written->notes.front()));
        return std::unexpected(fail("the data could not be written"));
    }
    const std::uint64_t n = count(*nodes);
    return Imported{std::move(*written), n};
}

} // namespace quorvant_xfa::data::import
