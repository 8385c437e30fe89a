#pragma once
// Finding what an earlier embedding wrote, so that embedding the same font again adds nothing
// and the same program is stored once. Every search is bounded: 256 font resources, 8,192
// document objects, 16 stream decodes per embedding call, each decode limited to the length it
// is compared with.

#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/object.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_fonts::embedding::detail {

inline constexpr std::size_t kMaxWrittenFonts = 256;
inline constexpr std::size_t kMaxProgramSearch = 8'192;
inline constexpr unsigned kMaxProgramDecodes = 16;

// Whether one object is a stream this program wrote for exactly these program bytes; answers
// are remembered per reference for the life of the value (one embedding call).
class ProgramMatch {
  public:
    explicit ProgramMatch(std::span<const std::uint8_t> program) : program_(program) {}

    bool is(quorvant_cos::ObjRef ref, const quorvant_cos::Object& object);
    unsigned decodes() const { return decodes_; }

  private:
    std::span<const std::uint8_t> program_;
    std::map<quorvant_cos::ObjRef, bool> memo_;
    unsigned decodes_ = 0;
};

// One font an earlier call registered under a "QVFull" resource name.
struct Written {
    std::string name;
    quorvant_cos::Dict type0;
    quorvant_cos::Dict descendant;
    quorvant_cos::ObjRef program;
};

std::vector<Written> written(const quorvant_cos::document::Document& doc,
                             const quorvant_cos::Dict& font_resources);

// Whether the object resolves to a stream whose data decodes to exactly `expected`.
bool stream_is(const quorvant_cos::document::Document& doc, const quorvant_cos::Object* object,
               std::span<const std::uint8_t> expected);

// The resource name of an equal font, or nothing. `glyphs` is the CIDToGIDMap (TrueType) or
// the encoding CMap text (CFF).
std::optional<std::string> same_resource(const quorvant_cos::document::Document& doc,
                                         const std::vector<Written>& fonts,
                                         std::string_view filtered_name, ProgramMatch& match,
                                         std::span<const std::uint8_t> glyphs,
                                         std::span<const std::uint8_t> to_unicode);

// A program stream of the document holding exactly the program, or nothing.
std::optional<quorvant_cos::ObjRef> existing_program(const quorvant_cos::document::Document& doc,
                                                     const std::vector<Written>& fonts,
                                                     ProgramMatch& match);

} // namespace quorvant_fonts::embedding::detail
