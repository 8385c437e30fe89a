#pragma once
// The image pass: finds every image XObject the pages draw (directly or through forms), works
// out the lowest resolution each is drawn at, and rewrites the grey, RGB and CMYK images it can
// read, each in its own colour space —
// resampled down to the target resolution when drawn above the threshold, re-encoded as the
// options ask — keeping a rewrite only when its stream data is strictly shorter. Every function
// gives no value when it fails; none of them reports a text. The fragment merge reuses the
// readers (components, decodable, pixels, resample, page_resources, content_bytes).

#include "quorvant_content/matrix.hpp"
#include "quorvant_core/result.hpp"
#include "quorvant_cos/budget.hpp"
#include "quorvant_cos/object.hpp"
#include "quorvant_optimize/service.hpp"
#include "quorvant_optimize/types.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <vector>

namespace quorvant_optimize::images {

using quorvant_content::Matrix;
using quorvant_cos::ObjRef;
using quorvant_cos::object::Dict;
using quorvant_cos::object::Object;
using quorvant_cos::object::Stream;
using Samples = std::vector<std::uint8_t>;

// Image reference → the lowest resolution (pixels per inch) it is drawn at.
using Resolutions = std::map<ObjRef, double>;

inline constexpr std::uint64_t kMaxPixels = 80'000'000;
inline constexpr std::uint64_t kMaxSide = 4'294'967'295; // 2^32 - 1
inline constexpr int kMaxFormDepth = 12;
inline constexpr std::uint32_t kFormWalksPerPage = 50'000;
inline constexpr std::uint64_t kMaxRepeatedWalks = 100'000;

// The resolution walk over one document's pages. Lives for one effective_resolutions call.
class Walk {
  public:
    explicit Walk(const Doc& doc) : doc_(doc) {}

    // A fresh decode budget (256 MiB) and form budget (50,000 walks) for the next page.
    void renew();
    // Walks content bytes drawn with `resources` under `matrix`, recording image placements.
    void content(std::span<const std::uint8_t> bytes, const Dict& resources, const Matrix& matrix);
    // Walks form `ref` (`form` its stream) drawn under `matrix` from content whose resources
    // are `caller_resources`.
    void form(ObjRef ref, const Stream& form, const Dict& caller_resources, const Matrix& matrix);

    quorvant_cos::budget::DecodeBudget& budget() { return budget_; }
    bool complete() const { return complete_; }
    void incomplete() { complete_ = false; }
    const Resolutions& result() const { return result_; }
    // The result, every value +infinity when some content was left unwalked.
    Resolutions finish() &&;

  private:
    void place(ObjRef ref, const Dict& image, const Matrix& m);

    const Doc& doc_;
    std::vector<ObjRef> stack_;
    // (form, bit patterns of a, b, c, d) for forms with their own resources.
    std::set<std::tuple<ObjRef, std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t>> memo_;
    std::set<ObjRef> seen_;
    quorvant_cos::budget::DecodeBudget budget_;
    std::uint64_t repeats_ = 0;
    bool complete_ = true;
    Resolutions result_;
};

// The effective resolution of every image the pages draw; `pages` in page order.
Resolutions effective_resolutions(const Doc& doc, std::span<const ObjRef> pages);

// The page's own or inherited /Resources dictionary (through at most 64 page-tree nodes).
std::optional<Dict> page_resources(const Doc& doc, ObjRef page);

// A page's content streams decoded under `budget` and joined, each followed by one space; none
// when any stream fails to decode or its data is damaged.
std::optional<std::vector<std::uint8_t>> content_bytes(const Doc& doc, const Object& contents,
                                                       quorvant_cos::budget::DecodeBudget& budget);

// 1 for grey, 3 for RGB colour spaces; none for every other space.
std::optional<int> components(const Doc& doc, const Object& color_space);
// As components, and 4 for CMYK (DeviceCMYK, ICCBased with N 4).
std::optional<int> channels(const Doc& doc, const Object& color_space);

// Whether a /Decode value reads 0 1 for each of `count` components.
bool is_identity_decode(const Doc& doc, const Object& decode, int count);
// Whether it reads 1 0 for each: the inverted samples CMYK JPEG data often carries.
bool is_inverted_decode(const Doc& doc, const Object& decode, int count);

enum class Dct : std::uint8_t { Yes, No, CannotDecode };
// Yes: the data is JPEG (its only filter); No: it decodes to raw samples; CannotDecode: a filter
// this pass does not read (JPX, JBIG2, CCITT, Crypt, unknown) or a malformed /Filter.
Dct is_dct(const Dict& stream_dict);

// Whether 3-component JPEG data holds YCbCr to convert; none when that cannot be told (a
// malformed parameter or marker sequence, Adobe transform 2, or a contradiction).
std::optional<bool> ycc_encoded(const Doc& doc, const Stream& image);

// Whether 4-component JPEG data holds YCCK to turn back into CMYK; none when that cannot be told
// (the marker and the parameter disagree, Adobe transform 1, or ColorTransform 1 without the
// marker, which the decoder cannot follow).
std::optional<bool> ycck_encoded(const Doc& doc, const Stream& image);

// Whether pixels() can read the image at all (its colour space, filter, decode and JPEG model).
bool decodable(const Doc& doc, const Stream& image);

// The image's 8-bit samples, width × height × count bytes (count 1, 3 or 4), rows from the top.
std::optional<Samples> pixels(const Doc& doc, const Stream& image, int count);

// JPEG data decoded to exactly width × height × count samples: converted from YCbCr to RGB (or
// from YCCK to CMYK for count 4) when `ycc`, else taken as stored.
std::optional<Samples> jpeg_samples(std::span<const std::uint8_t> data, std::uint64_t width,
                                    std::uint64_t height, int count, bool ycc);

// Catmull–Rom resampling to exactly new_width × new_height of `count` (1, 3 or 4) components;
// any other count is taken as 3.
// Fails when the samples are short or either size is empty or above 80,000,000 pixels.
std::optional<Samples> resample(std::span<const std::uint8_t> samples, int count,
                                std::uint32_t width, std::uint32_t height, std::uint32_t new_width,
                                std::uint32_t new_height);

// A new image stream of `samples` (`count` 1, 3 or 4 components) at the new size: Flate for Zip
// (and Retain of non-JPEG data), baseline JPEG for Jpeg (and at quality 80 for Retain of JPEG
// data). The dictionary's /Decode goes, so the samples must be the values it meant.
std::optional<Stream> image_stream(const Dict& dict, std::span<const std::uint8_t> samples,
                                   int count, std::uint32_t new_width, std::uint32_t new_height,
                                   Compression::Kind compression, std::uint8_t quality,
                                   bool stored_as_jpeg);

// One candidate: qualifies it, rewrites it and replaces it when the result is strictly shorter.
void process(Doc& doc, ObjRef image, double resolution, const OptimizeOptions& options,
             OptimizeReport& report);

// The pass: effective resolutions, candidates in object-number order each announced with
// Stage::Image, then Stage::Image with done == total. Fails only with Cancelled.
Result<void> run(Doc& doc, std::span<const ObjRef> pages, const OptimizeOptions& options,
                 OptimizeReport& report, Progress& progress);

} // namespace quorvant_optimize::images
