#pragma once
// Predictors of FlateDecode and LZWDecode data (ISO 32000-1 §7.4.4.4): TIFF predictor 2 and
// the PNG predictors 10 to 15 (PNG filter types 0 None, 1 Sub, 2 Up, 3 Average, 4 Paeth).

#include "quorvant_filters/filters.hpp"

#include <cstdint>
#include <string>

namespace quorvant_filters::predictor {

struct Layout {
    std::uint32_t bits_per_component = 8; // 1, 2, 4, 8 or 16
    std::uint32_t colors = 1;             // 1 to 255
    std::size_t bytes_per_pixel = 1;      // distance to the left neighbour in PNG filtering
    std::size_t row_bytes = 1;            // bytes of one row of samples, without a type byte
    std::uint64_t samples_per_row = 1;
};

// The layout of valid parameters, or the text naming the first invalid one.
quorvant_core::Result<Layout, std::string> layout(const Params& params);

// Undoes the predictor of `params`. Every problem is FilterError::Corrupt under `filter_name`
// (which must be static text), with the rows decoded before it as partial output. Works row by
// row: memory follows the data, never the row size the parameters claim.
StepResult decode(const Params& params, ByteVec data, std::string_view filter_name);

// Applies the predictor of `params`; failures are FilterError::Unsupported.
quorvant_core::Result<ByteVec, FilterError> encode(const Params& params, ByteView data);

// Fills `out` (emptied first) with `type` followed by `row` filtered with that PNG filter type
// (0 to 4). `above` is the previous raw row, zeros when shorter than `row`.
void png_filter(std::uint8_t type, ByteView row, ByteView above, std::size_t bytes_per_pixel,
                ByteVec& out);

} // namespace quorvant_filters::predictor
