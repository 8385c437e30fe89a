#pragma once
// The in-memory ZIP writer of the DOCX and PPTX packages: one disk, no encryption, no comments,
// one fixed timestamp (1980-01-01 00:00) on every entry, names flagged as UTF-8. Parts are
// stored or raw-DEFLATE compressed at level 6. ZIP64 records appear only where a count, size or
// offset does not fit its field; every other archive is the plain format.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quorvant_export::zip {

// CRC-32 as ZIP uses it (reflected 0xEDB88320, initial and final complement); 0 for no bytes.
// Safe from any thread.
std::uint32_t crc32(std::span<const std::uint8_t> data);

// One writer on one thread: entries are added in order, then the archive is taken once.
class Zip {
  public:
    // Appends an entry under `name`, exactly as given (forward slashes, no leading slash; not
    // checked for duplicates), deflated or stored.
    void add(std::string_view name, std::span<const std::uint8_t> data, bool deflate);
    void add(std::string_view name, std::string_view text, bool deflate);
    // The whole archive: the entries, the central directory and its end record.
    std::vector<std::uint8_t> finish() &&;

  private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint8_t> central_;
    std::uint64_t count_ = 0;
};

} // namespace quorvant_export::zip
