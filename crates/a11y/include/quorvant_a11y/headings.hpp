#pragma once
// The heading elements of the structure tree with their titles, for bookmarks built from tags,
// and the text each marked-content sequence (MCID) of a page shows.
//
// Reading never fails: missing or malformed structure, resources, fonts or content yield less.
// Every walk is iterative and stops at fixed limits (structure depth 256, 1,000,000 visits,
// 10,000 headings, 256 saved graphics states, a little over 1 KiB of text per MCID).

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_a11y/types.hpp"
#include "quorvant_cos/object.hpp"

namespace quorvant_cos::document {
class Document;
}  // namespace quorvant_cos::document

namespace quorvant_a11y::headings {

using Document = quorvant_cos::document::Document;
using quorvant_cos::Dict;
using Heading = quorvant_a11y::Heading;

// MCID -> the text its glyphs show, in content order, spaces put where the glyphs are apart.
using McidTexts = std::unordered_map<std::int64_t, std::string>;

// The most structure levels, visits and headings one call takes.
inline constexpr unsigned kMaxDepth = 256;
inline constexpr std::uint64_t kMaxVisits = 1'000'000;
inline constexpr std::size_t kMaxHeadings = 10'000;
// Titles are cut after this many Unicode scalar values.
inline constexpr std::size_t kMaxTitleChars = 256;
// An MCID's text, and the marked text of a title, stop growing once longer than this.
inline constexpr std::size_t kMaxMarkedBytes = 1023;

// The headings (H, H1–H6 after role mapping) in structure-tree order; empty without a tree.
std::vector<Heading> headings(const Document& doc);

// The MCID texts of one page of the page list (its dictionary with inherited entries merged).
// Form XObjects are not entered.
McidTexts mcid_texts(const Document& doc, const Dict& page);

// The value of `key` resolved to a dictionary (or a stream's dictionary), copied; else empty.
Dict sub(const Document& doc, const Dict& dict, std::string_view key);

}  // namespace quorvant_a11y::headings
