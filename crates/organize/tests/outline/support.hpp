#pragma once
// Shared helpers of the outline tests: small documents from text, and an independent reading of
// an outline's shape and counts to compare edits against.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_organize/outline.hpp"
#include "quorvant_testkit/fixture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace outline_test {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

inline Document open_bytes(const std::string& text) {
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
    auto doc = Document::open_as(buf, {}, Document::kMaxDecodeLimit);
    EXPECT_TRUE(doc.has_value());
    return std::move(*doc);
}

// Objects 1 (catalog) and 2 (page tree) are the caller's; the trailer names 1 as /Root.
inline std::string pdf_text(const std::string& body) {
    return quorvant_testkit::build_pdf(
        "%PDF-1.7\n" + body +
        "{{xref}}trailer << /Size {{size}} /Root 1 0 R >>\nstartxref\n{{startxref}}\n%%EOF\n");
}

inline Document open(const std::string& body) {
    return open_bytes(pdf_text(body));
}

inline Dict dict(const Document& doc, ObjRef r) {
    auto obj = doc.get(r.num);
    const Dict* d = obj->as_dict();
    return d ? *d : Dict();
}

inline std::string title(const Document& doc, ObjRef r) {
    const Dict d = dict(doc, r);
    const Object* t = d.get("Title");
    return t && t->as_string() ? t->as_string()->to_text() : "?";
}

// "Count|A+1{A1},B,C-2{C1,C2}": the root's /Count, then each item's title, its /Count when it
// has one, and its children. Written independently of the library (recursion is fine here).
inline void describe_into(const Document& doc, ObjRef node, std::string& out, int depth) {
    auto kids = quorvant_organize::outline::children(doc, node);
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (i > 0) out += ",";
        out += title(doc, kids[i]);
        if (auto c = dict(doc, kids[i]).integer("Count"))
            out += (*c > 0 ? "+" : "") + std::to_string(*c);
        if (depth < 64 && !quorvant_organize::outline::children(doc, kids[i]).empty()) {
            out += "{";
            describe_into(doc, kids[i], out, depth + 1);
            out += "}";
        }
    }
}

inline std::string describe(const Document& doc) {
    auto root = quorvant_organize::outline::outline_root(doc);
    if (!root) return "none";
    auto c = dict(doc, *root).integer("Count");
    std::string out = c ? std::to_string(*c) : "-";
    out += "|";
    describe_into(doc, *root, out, 0);
    return out;
}

// Items shown below `node` when it is open, counted from the tree.
inline std::int64_t visible_below(const Document& doc, ObjRef node) {
    std::int64_t n = 0;
    for (ObjRef kid : quorvant_organize::outline::children(doc, node)) {
        n += 1;
        if (dict(doc, kid).integer("Count").value_or(0) > 0) n += visible_below(doc, kid);
    }
    return n;
}

// Every link and count of an acyclic outline agrees with its tree: /Parent, /Prev, /Next,
// /First, /Last, an item's /Count ±(visible below) or absent for a leaf, the root's the total.
inline void expect_consistent(const Document& doc) {
    auto root = quorvant_organize::outline::outline_root(doc);
    ASSERT_TRUE(root);
    std::vector<ObjRef> todo{*root};
    while (!todo.empty()) {
        const ObjRef node = todo.back();
        todo.pop_back();
        SCOPED_TRACE(node.to_string());
        auto kids = quorvant_organize::outline::children(doc, node);
        const Dict d = dict(doc, node);
        if (kids.empty()) {
            EXPECT_FALSE(d.get("First"));
            EXPECT_FALSE(d.get("Last"));
            EXPECT_FALSE(d.get("Count"));
            continue;
        }
        EXPECT_EQ(d.reference("First"), kids.front());
        EXPECT_EQ(d.reference("Last"), kids.back());
        const std::int64_t below = visible_below(doc, node);
        if (node == *root)
            EXPECT_EQ(d.integer("Count"), below);
        else
            EXPECT_EQ(std::abs(d.integer("Count").value_or(0)), below);
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const Dict k = dict(doc, kids[i]);
            EXPECT_EQ(k.reference("Parent"), node);
            EXPECT_EQ(k.reference("Prev"), i == 0 ? std::nullopt : std::optional(kids[i - 1]));
            EXPECT_EQ(k.reference("Next"),
                      i + 1 == kids.size() ? std::nullopt : std::optional(kids[i + 1]));
            todo.push_back(kids[i]);
        }
    }
}

} // namespace outline_test
