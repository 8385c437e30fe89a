/*
 * Finds fonts and program streams already in a document, so that an embedding can refer to them
 * instead of adding copies. written gathers candidates from the font resources, same_resource
 * looks among them for a font equal in every compared part, and existing_program looks for the
 * program stream alone. Both searches put program comparisons through one ProgramMatch, whose memo
 * and decode count they share when given the same object.
 */
#include "embedding/reuse.hpp"

#include "quorvant_fonts/utf8.hpp"

#include <algorithm>

namespace quorvant_fonts::embedding::detail {

using quorvant_cos::Dict;
using quorvant_cos::Object;
using quorvant_cos::ObjRef;
using quorvant_cos::document::Document;

namespace {

bool same_bytes(const std::vector<std::uint8_t>& a, std::span<const std::uint8_t> b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

} // namespace

bool ProgramMatch::is(ObjRef ref, const Object& object) {
    // A remembered answer costs no decode, so fonts sharing a program stream are compared once.
    if (const auto it = memo_.find(ref); it != memo_.end()) return it->second;
    bool answer = false;
    // Only streams this program wrote (QVFullFont) of the right length are worth a decode.
    const quorvant_cos::Stream* s = object.as_stream();
    if (s && s->dict.get("QVFullFont")) {
        const Object* length1 = s->dict.get("Length1");
        const auto n = length1 ? length1->as_int() : std::nullopt;
        // The sign test comes before the unsigned cast, and the length test before the budget, so
        // a stream of another length uses up no decode.
        if (n && *n >= 0 && static_cast<std::uint64_t>(*n) == program_.size() &&
            decodes_ < kMaxProgramDecodes) {
            ++decodes_;
            // The expected size is the decoding limit, so a small stream cannot expand far beyond
            // what could still match.
            const auto data = s->decoded_within(program_.size());
            answer = data && same_bytes(*data, program_);
        }
    }
    // Negative answers are stored as well, including those given because the decode budget was
    // spent.
    memo_.emplace(ref, answer);
    return answer;
}

std::vector<Written> written(const Document& doc, const Dict& font_resources) {
    std::vector<Written> out;
    std::size_t considered = 0;
    for (const auto& [key, value] : font_resources) {
        if (key.size() < 6 || !key.starts_with("QVFull")) continue;
        // Counted before the entry is examined, so malformed QVFull entries use up the limit too.
        if (++considered > kMaxWrittenFonts) break;
        auto type0 = doc.dict(value);
        if (!type0) continue;
        const Object* descendants = type0->get("DescendantFonts");
        if (!descendants) continue;
        const auto array = doc.resolve(*descendants);
        if (!array->as_array() || array->as_array()->empty()) continue;
        auto descendant = doc.dict(array->as_array()->front());
        if (!descendant) continue;
        const Object* fd = descendant->get("FontDescriptor");
        const auto descriptor = fd ? doc.dict(*fd) : std::nullopt;
        if (!descriptor) continue;
        // FontFile2 when present at all, else FontFile3; only an indirect stream is shared.
        const Object* file = descriptor->get("FontFile2");
        if (!file) file = descriptor->get("FontFile3");
        const auto ref = file ? file->as_ref() : std::nullopt;
        // A font without an indirect program is left out, since later steps need a reference to
        // compare and reuse.
        if (!ref) continue;
        out.push_back(Written{quorvant_fonts::detail::lossy_utf8(key), std::move(*type0),
                              std::move(*descendant), *ref});
    }
    return out;
}

bool stream_is(const Document& doc, const Object* object, std::span<const std::uint8_t> expected) {
    if (!object) return false;
    const auto resolved = doc.resolve(*object);
    const quorvant_cos::Stream* s = resolved->as_stream();
    if (!s) return false;
    // A stream whose data cannot be had within the expected size is unequal; one that is shorter
    // fails the size comparison in same_bytes.
    const auto data = s->decoded_within(expected.size());
    return data && same_bytes(*data, expected);
}

std::optional<std::string> same_resource(const Document& doc, const std::vector<Written>& fonts,
                                         std::string_view filtered_name, ProgramMatch& match,
                                         std::span<const std::uint8_t> glyphs,
                                         std::span<const std::uint8_t> to_unicode) {
    for (const Written& w : fonts) {
        // The name comparison needs no decoding, so it rules out most other fonts before any
        // stream is read.
        if (w.type0.name("BaseFont") != filtered_name) continue;
        if (!stream_is(doc, w.type0.get("ToUnicode"), to_unicode)) continue;
        const Object* map = w.descendant.get("CIDToGIDMap");
        // Without a CIDToGIDMap the glyph mapping is taken from the Encoding stream, and `glyphs`
        // has to hold the matching kind of data.
        if (!map) map = w.type0.get("Encoding");
        if (!stream_is(doc, map, glyphs)) continue;
        // Kept last because it may draw on the limited program decodes.
        if (!match.is(w.program, *doc.get(w.program.num))) continue;
        return w.name;
    }
    return std::nullopt;
}

std::optional<ObjRef> existing_program(const Document& doc, const std::vector<Written>& fonts,
                                       ProgramMatch& match) {
    // Programs of known fonts are tried first, as likely matches that should get the decode budget
    // before the wider search.
    for (const Written& w : fonts) {
        if (match.is(w.program, *doc.get(w.program.num))) return w.program;
    }
    const auto numbers = doc.object_numbers();
    const auto reader = doc.object_reader();
    // Just the first kMaxProgramSearch object numbers are looked at, so in a larger document a
    // match further on is not found and the result is nothing.
    const std::size_t n = std::min(numbers.size(), kMaxProgramSearch);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t num = numbers[i];
        // The generation belongs to the reference, which is both the memo key and the value
        // returned.
        const ObjRef ref{num, doc.generation(num)};
        if (match.is(ref, *reader.get(num))) return ref;
    }
    return std::nullopt;
}

} // namespace quorvant_fonts::embedding::detail
