#pragma once
// The fallback structure: the objects of the rasteriser's own parse of the file, converted on
// first request. Its page list is the parse's, so its page ids are those of the pages shown.

#include <memory>

#include "quorvant_render/inspect/structure.hpp"

namespace quorvant_render::raster {
class Parsed;
}  // namespace quorvant_render::raster

namespace quorvant_render::inspect {

// What the parser may allocate while the fallback reads: the decode limit and room for the
// objects around it. An object stream that would inflate past it costs its objects.
inline constexpr std::uint64_t kDecodeLimit = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kParserBudget = kDecodeLimit + (std::uint64_t{64} << 20);

class LibraryStructure final : public Structure {
public:
    // Holds the parse's document until it is dropped. Fails when the trailer cannot be read.
    static InspResult<std::unique_ptr<LibraryStructure>> build(raster::Parsed& parsed);
    ~LibraryStructure() override;

    const InspDict& trailer() const override;
    InspResult<const InspObject*> get_object(ObjId id) override;
    bool encrypted() const override;
    std::vector<ObjId> page_ids() override;
    // The stream object's data through the parser's own filters (crypt filters included), read
    // in chunks and refused once past `limit`.
    InspResult<std::vector<std::uint8_t>> decode_stream(ObjId id, std::uint64_t limit);

    struct State;

private:
    explicit LibraryStructure(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace quorvant_render::inspect
