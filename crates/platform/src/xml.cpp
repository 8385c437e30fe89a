#include "quorvant_platform/xml.hpp"

#include <fmt/format.h>

#include <expat.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace quorvant_platform::xml {

Index Tree::root() const {
    for (Index c = nodes_.empty() ? kNone : nodes_[0].first_child; c != kNone;
         c = nodes_[c].next_sibling) {
        if (nodes_[c].kind == Kind::Element) return c;
    }
    return kNone;
}

std::vector<Index> Tree::elements(Index i) const {
    std::vector<Index> out;
    for (Index c = nodes_[i].first_child; c != kNone; c = nodes_[c].next_sibling) {
        if (nodes_[c].kind == Kind::Element) out.push_back(c);
    }
    return out;
}

Attribute Tree::attribute(Index i, std::size_t n) const {
    const AttrRec& a = attrs_[nodes_[i].attr_first + n];
    return {view(a.name), view(a.ns), view(a.prefix), view(a.value)};
}

std::optional<std::string_view> Tree::attribute(Index i, std::string_view local) const {
    const Node& node = nodes_[i];
    for (std::size_t n = 0; n < node.attr_count; ++n) {
        const AttrRec& a = attrs_[node.attr_first + n];
        if (view(a.name) == local) return view(a.value);
    }
    return std::nullopt;
}

std::vector<Namespace> Tree::declarations(Index i) const {
    std::vector<Namespace> out;
    const Node& node = nodes_[i];
    for (std::size_t n = 0; n < node.decl_count; ++n) {
        const DeclRec& d = decls_[node.decl_first + n];
        out.push_back({view(d.prefix), view(d.uri)});
    }
    return out;
}

std::vector<Namespace> Tree::namespaces(Index i) const {
    // Climb from the element to the root: the first declaration met of a prefix is the one in
    // force. Collected innermost first, then put into document order.
    std::vector<Namespace> inner;
    std::vector<std::string_view> seen;
    for (Index at = i; at != kNone && nodes_[at].kind == Kind::Element; at = nodes_[at].parent) {
        const Node& node = nodes_[at];
        // Declarations of one element, last first, so the reversal restores their order.
        for (std::size_t n = node.decl_count; n-- > 0;) {
            const DeclRec& d = decls_[node.decl_first + n];
            const auto prefix = view(d.prefix);
            if (std::find(seen.begin(), seen.end(), prefix) != seen.end()) continue;
            seen.push_back(prefix);
            if (prefix.empty() && d.uri.len == 0) continue;
            inner.push_back({prefix, view(d.uri)});
        }
    }
    return {inner.rbegin(), inner.rend()};
}

std::string Tree::direct_text(Index i) const {
    std::string out;
    for (Index c = nodes_[i].first_child; c != kNone; c = nodes_[c].next_sibling) {
        if (nodes_[c].kind == Kind::Text) out += view(nodes_[c].text);
    }
    return out;
}

std::string Tree::all_text(Index i) const {
    // Nodes are stored in document order and a subtree is one run of indices: every node
    // after `i` up to the first one whose parent chain leaves `i` belongs to it. Walk the run
    // with an explicit climb instead of recursing.
    std::string out;
    Index c = nodes_[i].first_child;
    while (c != kNone) {
        if (nodes_[c].kind == Kind::Text) out += view(nodes_[c].text);
        if (nodes_[c].first_child != kNone) {
            c = nodes_[c].first_child;
            continue;
        }
        while (c != kNone && c != i && nodes_[c].next_sibling == kNone) c = nodes_[c].parent;
        if (c == kNone || c == i) break;
        c = nodes_[c].next_sibling;
    }
    return out;
}

namespace {

// Separates namespace name, local name and prefix in the names the parser hands over. XML 1.0
// allows no U+0001 in a document, not even as a reference, so it never stands in a name.
constexpr char kSep = '\x01';

struct ParserFree {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

}  // namespace

class Builder {
public:
    Builder(const Limits& limits, XML_Parser parser) : limits_(limits), parser_(parser) {
        Tree::Node doc;
        doc.kind = Kind::Document;
        tree_.nodes_.push_back(doc);
    }

    Tree take() { return std::move(tree_); }
    const std::optional<std::string>& failure() const { return failure_; }

    static void on_start(void* self, const XML_Char* name, const XML_Char** atts) {
        static_cast<Builder*>(self)->start(name, atts);
    }
    static void on_end(void* self, const XML_Char*) {
        auto* b = static_cast<Builder*>(self);
        // Once stopped, the parser may still report the end of the element whose start was
        // refused; the tree is no longer followed then.
        if (b->failure_ || b->current_ == 0) return;
        // The current event is the end tag, or, for an empty-element tag, the empty stretch
        // just past it: either way the element ends where the event does.
        Tree::Node& n = b->tree_.nodes_[b->current_];
        n.end = b->position() + static_cast<std::uint64_t>(XML_GetCurrentByteCount(b->parser_));
        b->current_ = n.parent;
    }
    static void on_namespace(void* self, const XML_Char* prefix, const XML_Char* uri) {
        auto* b = static_cast<Builder*>(self);
        if (b->failure_) return;
        // Declarations come before the start of the element that makes them.
        b->pending_.push_back({b->put(prefix ? prefix : ""), b->put(uri ? uri : "")});
    }
    static void on_text(void* self, const XML_Char* s, int len) {
        static_cast<Builder*>(self)->text(std::string_view(s, static_cast<std::size_t>(len)));
    }
    static void on_comment(void* self, const XML_Char* data) {
        auto* b = static_cast<Builder*>(self);
        const Index i = b->add(Kind::Comment);
        if (i != kNone) b->tree_.nodes_[i].text = b->put(data);
    }
    static void on_instruction(void* self, const XML_Char* target, const XML_Char* data) {
        auto* b = static_cast<Builder*>(self);
        const Index i = b->add(Kind::Instruction);
        if (i == kNone) return;
        b->tree_.nodes_[i].name = b->put(target);
        b->tree_.nodes_[i].text = b->put(data);
    }
    static void on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* b = static_cast<Builder*>(self);
        if (b->limits_.refuse_doctype) b->fail("document type declarations are not allowed");
    }

private:
    void fail(std::string message) {
        if (!failure_) failure_ = std::move(message);
        XML_StopParser(parser_, XML_FALSE);
    }

    Tree::Span put(std::string_view s) {
        Tree::Span span{tree_.pool_.size(), s.size()};
        tree_.pool_.append(s);
        return span;
    }

    // Splits "ns SEP local [SEP prefix]" or a bare "local" into the node's or attribute's spans.
    void put_name(std::string_view qname, Tree::Span& local, Tree::Span& ns, Tree::Span& prefix) {
        const auto first = qname.find(kSep);
        if (first == std::string_view::npos) {
            local = put(qname);
            return;
        }
        ns = put(qname.substr(0, first));
        const auto rest = qname.substr(first + 1);
        const auto second = rest.find(kSep);
        local = put(rest.substr(0, second));
        if (second != std::string_view::npos) prefix = put(rest.substr(second + 1));
    }

    // Appends a node under the current element; kNone (and the parse stopped) past the limit.
    Index add(Kind kind) {
        if (failure_) return kNone;
        if (++count_ > limits_.max_nodes) {
            fail(fmt::format("more than {} XML nodes", limits_.max_nodes));
            return kNone;
        }
        auto& nodes = tree_.nodes_;
        if (nodes.size() >= kNone) {
            fail(fmt::format("more than {} XML nodes", kNone - 1));
            return kNone;
        }
        const auto i = static_cast<Index>(nodes.size());
        Tree::Node n;
        n.kind = kind;
        n.parent = current_;
        nodes.push_back(n);
        Tree::Node& parent = nodes[current_];
        if (parent.last_child == kNone) {
            parent.first_child = i;
        } else {
            nodes[parent.last_child].next_sibling = i;
        }
        parent.last_child = i;
        return i;
    }

    std::uint64_t position() const {
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }

    void start(const XML_Char* name, const XML_Char** atts) {
        const Index i = add(Kind::Element);
        if (i == kNone) return;
        Tree::Node& n = tree_.nodes_[i];
        n.start = position();
        n.decl_first = tree_.decls_.size();
        n.decl_count = static_cast<std::uint32_t>(pending_.size());
        tree_.decls_.insert(tree_.decls_.end(), pending_.begin(), pending_.end());
        pending_.clear();
        put_name(name, n.name, n.ns, n.prefix);
        n.attr_first = tree_.attrs_.size();
        for (const XML_Char** a = atts; a[0] != nullptr; a += 2) {
            Tree::AttrRec rec;
            put_name(a[0], rec.name, rec.ns, rec.prefix);
            rec.value = put(a[1]);
            tree_.attrs_.push_back(rec);
        }
        n.attr_count = static_cast<std::uint32_t>(tree_.attrs_.size() - n.attr_first);
        current_ = i;
    }

    void text(std::string_view s) {
        if (failure_) return;
        auto& nodes = tree_.nodes_;
        // The parser hands character data over in pieces (at line ends, references, buffer
        // edges); pieces that follow each other make one text node.
        const Index last = nodes[current_].last_child;
        if (last != kNone && last + 1 == nodes.size() && nodes[last].kind == Kind::Text &&
            nodes[last].text.at + nodes[last].text.len == tree_.pool_.size()) {
            tree_.pool_.append(s);
            nodes[last].text.len += s.size();
            return;
        }
        const Index i = add(Kind::Text);
        if (i != kNone) nodes[i].text = put(s);
    }

    const Limits& limits_;
    XML_Parser parser_;
    Tree tree_;
    Index current_ = 0;
    std::uint64_t count_ = 0;
    std::vector<Tree::DeclRec> pending_;
    std::optional<std::string> failure_;
};

quorvant_core::Result<Tree, std::string> parse(std::string_view text, const Limits& limits) {
    std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS("UTF-8", kSep));
    if (!parser) throw std::bad_alloc();
    XML_Parser p = parser.get();
    XML_SetReturnNSTriplet(p, 1);
    // No external entity is ever loaded: no handler is installed for them, and parameter
    // entities stay unparsed. Entities declared inside an allowed DTD are bounded by the
    // parser's own amplification limit and by the node count.
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);

    Builder b(limits, p);
    XML_SetUserData(p, &b);
    XML_SetElementHandler(p, &Builder::on_start, &Builder::on_end);
    XML_SetCharacterDataHandler(p, &Builder::on_text);
    XML_SetCommentHandler(p, &Builder::on_comment);
    XML_SetProcessingInstructionHandler(p, &Builder::on_instruction);
    XML_SetStartDoctypeDeclHandler(p, &Builder::on_doctype);
    XML_SetStartNamespaceDeclHandler(p, &Builder::on_namespace);

    // The parser takes an int length: hand over a text past 1 GiB in pieces.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t at = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        const std::size_t n = std::min(kPiece, text.size() - at);
        const bool last = at + n == text.size();
        status = XML_Parse(p, text.data() + at, static_cast<int>(n), last ? XML_TRUE : XML_FALSE);
        at += n;
        if (status != XML_STATUS_OK || last) break;
    } while (true);

    if (b.failure()) return std::unexpected(*b.failure());
    if (status != XML_STATUS_OK) {
        const char* what = XML_ErrorString(XML_GetErrorCode(p));
        return std::unexpected(fmt::format("{} at line {}, column {}", what ? what : "unknown error",
                                           XML_GetCurrentLineNumber(p),
                                           XML_GetCurrentColumnNumber(p) + 1));
    }
    return b.take();
}

}  // namespace quorvant_platform::xml
