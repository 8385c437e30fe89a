#pragma once
// Content and resources written as PDF text for the page text tests.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "quorvant_content/pieces.hpp"
#include "quorvant_cos/parser.hpp"
#include "quorvant_edit/text/interp.hpp"
#include "support.hpp"

namespace text_test {

using edit_test::Doc;
using quorvant_cos::Dict;
using quorvant_cos::Object;
namespace interp = quorvant_edit::text::interp;

// A PDF value written as text ("<< /A 1 >>", "[1 2]", "5 0 R").
inline Object obj(std::string_view text) {
    quorvant_cos::parser::Lexer lx(text, 0);
    auto v = lx.object();
    EXPECT_TRUE(v.has_value()) << text;
    return v ? std::move(*v) : Object();
}

inline Dict dict(std::string_view text) {
    Object o = obj(text);
    if (const Dict* d = o.as_dict()) return *d;
    ADD_FAILURE() << "not a dictionary: " << text;
    return {};
}

inline std::vector<interp::Op> ops_of(std::string_view content) {
    const std::vector<std::uint8_t> bytes(content.begin(), content.end());
    return quorvant_content::parse_pieces(bytes, {}).ops;
}

// Resources with Helvetica (WinAnsi) as /F1, the further fonts `more` and the further entries
// `extra`.
inline std::string resources(std::string_view more = "", std::string_view extra = "") {
    return "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
           "/Encoding /WinAnsiEncoding >> " +
           std::string(more) + " >> " + std::string(extra) + " >>";
}

struct Reading {
    quorvant_edit::Result<std::vector<interp::Shown>> runs;
    interp::Carry carry;
};

// Interprets `content` with the resources written as text (a dictionary, "" for none).
inline Reading read(const Doc& doc, std::string_view content, std::string_view resources,
                    const Dict* properties = nullptr, interp::Carry carry = {}) {
    const auto ops = ops_of(content);
    const Dict res = resources.empty() ? Dict{} : dict(resources);
    interp::FontCache cache;
    auto runs = interp::interpret(doc, ops, res, cache, carry, nullptr, properties);
    return Reading{std::move(runs), std::move(carry)};
}

inline std::vector<std::string> texts(const std::vector<interp::Shown>& runs) {
    std::vector<std::string> out;
    for (const auto& r : runs) out.push_back(r.text);
    return out;
}

}  // namespace text_test
