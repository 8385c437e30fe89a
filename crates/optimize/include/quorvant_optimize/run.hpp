#pragma once
// The optimizer run: every pass in its fixed order on a document the caller owns, and the small
// per-stream steps the run does itself (LZW data re-encoded as Flate, Flate for unencoded data,
// ASCII wrappers taken off). The stream steps never change their input; they give the
// replacement to store, or none when the stream is to stay as it is.

#include "quorvant_cos/object.hpp"
#include "quorvant_optimize/service.hpp"
#include "quorvant_optimize/types.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvant_optimize {

// Changes `doc` in place. On an error the changes of the steps before it stay: the caller
// throws its copy away. Fails with EncryptionNeedsVersion or NoPageTree before any change,
// with Cancelled when `progress` answers false, and with Cos when a catalog, page or viewer
// preferences update meets an object that is not a dictionary or a clean-up pass fails.
Result<OptimizeReport> optimize_with_progress(Doc& doc, const OptimizeOptions& options,
                                              Progress& progress);

// The service that runs optimize_with_progress.
std::shared_ptr<Service> run_service();

// Null values taken out: an entry whose value is null, or a reference to an object that is
// null, missing or of another generation, is the same as no entry, and is removed; such a
// reference in an array becomes a direct null. The objects only those references named are then
// unlinked, and a full save leaves them out. The encryption dictionary, object streams and
// cross-reference streams are left as they are, and so is anything nested deeper than 64
// levels. The number of objects changed.
std::uint64_t drop_null_values(Doc& doc);

// What a save of the optimizer's copy does before identical objects are merged: drop_null_values
// and, with `sort_keys`, what sort_dictionary_keys does, in one walk in number order (and a
// second for a file holding null objects, for the references met before their object). The
// number of objects changed.
std::uint64_t tidy_values(Doc& doc, bool sort_keys);

// Every dictionary of every object, stream dictionaries included, with its keys in byte order:
// the order of keys means nothing, and dictionaries alike then read alike, so object streams
// deflate smaller. An object holding values nested deeper than 64 levels is left as it is. The
// number of objects changed.
std::uint64_t sort_dictionary_keys(Doc& doc);

namespace streams {

using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;

inline constexpr std::size_t kMaxLzwDecoded = 268'435'456; // 256 MiB
inline constexpr std::size_t kMinFlateInput = 64;

// The PDF version the encryption the document will be written with needs ("1.5", "1.6",
// "1.7"); none without encryption or for revisions below 4 without AES-256.
std::optional<std::string> required_version(const Doc& doc);

// The object's stream with its last LZW filter (and every filter before it) replaced by one
// Flate filter holding the same decoded data, whatever its size.
std::optional<Stream> lzw_to_flate(const Object& object);

// The object's unfiltered stream deflated when that is strictly shorter; for a filtered stream,
// what strip_ascii_wrapper gives.
std::optional<Stream> flate_unencoded(const Object& object);

// The object's stream with Flate as its only filter, its data inflated (the predictor, if any,
// left applied) and deflated again at the highest level, when that is strictly shorter and reads
// back the same; none for object and cross-reference streams, external data and data that does
// not inflate cleanly within 256 MiB.
std::optional<Stream> recompress_flate(const Object& object);

// `data` deflated at the highest compression level, as a zlib stream.
std::vector<std::uint8_t> deflate_best(std::span<const std::uint8_t> data);

// The stream without its leading ASCIIHexDecode or ASCII85Decode filter, when the rest of the
// chain stays and the result is stored strictly smaller.
std::optional<Stream> strip_ascii_wrapper(const Stream& stream);

// The length of the stream's dictionary (with /Length) written as syntax plus its raw data;
// none when the sum overflows.
std::optional<std::uint64_t> stored_len(const Stream& stream);

} // namespace streams

} // namespace quorvant_optimize
