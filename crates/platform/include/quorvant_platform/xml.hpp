#pragma once
// The one XML reader: text in, a read-only tree out. Every reader of outside XML (form data,
// metadata packets, XFA) goes through it, so its limits hold everywhere: no document type
// declaration when refused (and so no entity of the file's own), a cap on the node count, and
// nothing recursive in building, walking or freeing the tree, whatever the nesting.

#include "quorvant_core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_platform::xml {

using Index = std::uint32_t;
inline constexpr Index kNone = 0xFFFF'FFFFu;

enum class Kind : std::uint8_t {
    Document,     // index 0: holds the top-level nodes
    Element,
    Text,         // character data and CDATA sections, references resolved
    Comment,
    Instruction,  // a processing instruction: `name` is its target, `text` its data
};

struct Limits {
    std::uint64_t max_nodes = 2'000'000;  // elements, text runs, comments and instructions
    bool refuse_doctype = true;
};

struct Attribute {
    std::string_view name;    // local name
    std::string_view ns;      // namespace name; empty for an attribute without a prefix
    std::string_view prefix;
    std::string_view value;   // normalised and decoded
};

// A namespace declaration: an empty prefix for the default namespace.
struct Namespace {
    std::string_view prefix;
    std::string_view uri;
};

// A parsed text. Views it hands out live as long as the tree.
class Tree {
public:
    Index root() const;  // the root element
    std::size_t size() const { return nodes_.size(); }

    Kind kind(Index i) const { return nodes_[i].kind; }
    std::string_view name(Index i) const { return view(nodes_[i].name); }
    std::string_view ns(Index i) const { return view(nodes_[i].ns); }
    std::string_view prefix(Index i) const { return view(nodes_[i].prefix); }
    std::string_view text(Index i) const { return view(nodes_[i].text); }

    Index parent(Index i) const { return nodes_[i].parent; }
    Index first_child(Index i) const { return nodes_[i].first_child; }
    Index next_sibling(Index i) const { return nodes_[i].next_sibling; }
    // The element children of `i`, in order.
    std::vector<Index> elements(Index i) const;

    std::size_t attribute_count(Index i) const { return nodes_[i].attr_count; }
    Attribute attribute(Index i, std::size_t n) const;
    // The value of the first attribute with this local name, whatever its namespace.
    std::optional<std::string_view> attribute(Index i, std::string_view local) const;

    // An element's bytes in the parsed text: from its "<" to the end of its end tag, or of its
    // empty-element tag. Both 0 for other nodes.
    std::uint64_t start(Index i) const { return nodes_[i].start; }
    std::uint64_t end(Index i) const { return nodes_[i].end; }
    // The declarations an element makes itself, in the order of its start tag.
    std::vector<Namespace> declarations(Index i) const;
    // The declarations in scope at an element, outermost first: an inner declaration of a
    // prefix hides the outer one and takes its place in the order; an undeclared default
    // namespace (xmlns="") is left out.
    std::vector<Namespace> namespaces(Index i) const;

    // The text nodes directly inside `i`, joined in order.
    std::string direct_text(Index i) const;
    // Every text node inside `i`, at any depth, joined in document order.
    std::string all_text(Index i) const;

private:
    friend class Builder;
    struct Span {
        std::size_t at = 0;
        std::size_t len = 0;
    };
    struct Node {
        Kind kind = Kind::Element;
        Index parent = kNone, first_child = kNone, last_child = kNone, next_sibling = kNone;
        Span name, ns, prefix, text;
        std::size_t attr_first = 0;
        std::uint32_t attr_count = 0;
        std::uint32_t decl_count = 0;
        std::size_t decl_first = 0;
        std::uint64_t start = 0, end = 0;
    };
    struct DeclRec {
        Span prefix, uri;
    };
    struct AttrRec {
        Span name, ns, prefix, value;
    };
    std::string_view view(Span s) const { return std::string_view(pool_).substr(s.at, s.len); }

    std::vector<Node> nodes_;
    std::vector<AttrRec> attrs_;
    std::vector<DeclRec> decls_;
    std::string pool_;
};

// Parses UTF-8 text. The encoding is given to the parser, so an encoding declaration in the
// text changes nothing; the caller decodes other encodings first. On failure, the message:
// "document type declarations are not allowed", "more than {} XML nodes", or the parser's own
// description with "at line {}, column {}".
quorvant_core::Result<Tree, std::string> parse(std::string_view text, const Limits& limits);

}  // namespace quorvant_platform::xml
