// Builds a hostile file from the input, opens it, reads every object it names and saves it:
// rows sharing one offset, large arrays of numbers, many update sections, object streams whose
// data inflates past the decode limit. The input's first bytes choose the sizes; the rest is
// the text of the objects the rows point at. Memory and time stay bounded (the driver's
// per-input alarm and memory limit), and nothing throws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "../tests/hostile_files.hpp"
#include "quorvant_cos/document/document.hpp"
#include "quorvant_cos/writer/incremental.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Recipe {
    const uint8_t* p;
    size_t n;
    unsigned byte() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
    std::string rest() { return std::string(reinterpret_cast<const char*>(p), n); }
};

std::string build(Recipe& r, std::uint64_t& limit) {
    const unsigned members = 1 + r.byte() % 24;
    const std::size_t elements = std::size_t{r.byte()} * 64;  // up to 16,320
    const unsigned shared = r.byte() % 64;
    const unsigned sections = r.byte() % 160;
    const bool bomb = r.byte() & 1;
    limit = (std::uint64_t{1} + r.byte() % 4) << 20;
    const std::string text = r.rest();

    hostile::XrefStreamFile f;
    std::string kids;
    for (unsigned i = 0; i < members; ++i) kids += std::to_string(10 + i) + " 0 R ";
    f.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    f.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(members) + " >>");
    // Every member row points at the same few bytes: the fuzzed text, then a large array.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> rows;
    for (unsigned i = 0; i < members; ++i) rows.emplace_back(10 + i, i % 2 == 0 ? 0 : text.size());
    std::string objects = text + " " + hostile::zero_array(elements);
    if (bomb) objects += std::string(limit + 4096, ' ');
    f.object(3, hostile::objstm(rows, objects, true));
    for (unsigned i = 0; i < members; ++i) f.member(10 + i, 3, i);
    // Rows that point at the object stream's offset, or the text's.
    const std::uint64_t at = f.object(4, text.empty() ? "null" : text);
    for (unsigned i = 0; i < shared; ++i) f.in_use_at(100 + i, at);
    std::string out = f.finish("/Root 1 0 R");
    // Update sections, each changing object 4 and chaining to the one before.
    std::uint64_t prev = out.rfind("startxref");
    prev = std::stoull(out.substr(prev + 10));
    for (unsigned s = 0; s < sections; ++s) {
        const std::size_t obj = out.size();
        out += "4 0 obj " + std::to_string(s) + " endobj\n";
        const std::size_t x = out.size();
        char row[32];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", obj);
        out += std::string("xref\n4 1\n") + row + "trailer << /Size 200 /Root 1 0 R /Prev " +
               std::to_string(prev) + " >>\nstartxref\n" + std::to_string(x) + "\n%%EOF\n";
        prev = x;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using quorvant_cos::document::Document;
    Recipe r{data, size};
    std::uint64_t limit = 0;
    const std::string file = build(r, limit);
    auto buf = std::make_shared<const std::vector<std::uint8_t>>(file.begin(), file.end());
    for (const std::uint64_t l : {limit, Document::kMaxDecodeLimit}) {
        auto doc = Document::open_as(buf, {}, l);
        if (!doc) continue;
        const auto nums = doc->object_numbers();
        for (std::size_t i = 0; i < nums.size() && i < 10'000; ++i) {
            (void)doc->get(nums[i]);
            (void)doc->xref_entry_is_exact(nums[i]);
        }
        if (l == Document::kMaxDecodeLimit) {
            Document edited = *doc;
            edited.set(4, 0, quorvant_cos::Object::integer(1));
            (void)quorvant_cos::writer::write_incremental(edited, {});
        }
    }
    return 0;
}
