#pragma once
// Builders for the hostile files of the document-store tests: files indexed by a cross-reference
// stream (so that rows can name members of object streams or any offset at all), object
// streams with hand-made header rows, and memory measurements through the sanitizer runtime.

#include <fmt/core.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quorvant_filters/flate.hpp"


namespace hostile {

// A file whose objects are indexed by one uncompressed cross-reference stream.
class XrefStreamFile {
public:
    explicit XrefStreamFile(std::string header = "%PDF-1.7\n") : out_(std::move(header)) {}

    // Writes "n 0 obj BODY endobj" and gives it an in-use row; returns its offset.
    std::uint64_t object(std::uint32_t n, const std::string& body) {
        const std::uint64_t at = out_.size();
        rows_[n] = {1, at, 0};
        out_ += fmt::format("{} 0 obj\n{}\nendobj\n", n, body);
        return at;
    }
    // A row that says object n lives at `offset` (whatever is there).
    void in_use_at(std::uint32_t n, std::uint64_t offset) { rows_[n] = {1, offset, 0}; }
    void member(std::uint32_t n, std::uint32_t stream, std::uint32_t index) {
        rows_[n] = {2, stream, index};
    }
    // Appends the cross-reference stream (numbered one past the highest row) with the given
    // /Size (by default one past its own number) and trailer keys, then startxref.
    std::string finish(const std::string& trailer_keys, std::uint64_t size = 0) {
        const std::uint32_t x = rows_.empty() ? 1 : rows_.rbegin()->first + 1;
        rows_[x] = {1, out_.size(), 0};
        std::string data;
        for (std::uint32_t n = 0; n <= x; ++n) {
            const auto it = rows_.find(n);
            const Row r = it == rows_.end() ? Row{0, 0, n == 0 ? 65535u : 0u} : it->second;
            data.push_back(static_cast<char>(r.type));
            for (int b = 3; b >= 0; --b) data.push_back(static_cast<char>((r.f2 >> (8 * b)) & 0xff));
            for (int b = 1; b >= 0; --b) data.push_back(static_cast<char>((r.f3 >> (8 * b)) & 0xff));
        }
        const std::size_t at = out_.size();
        out_ += fmt::format(
            "{} 0 obj\n<< /Type /XRef /Size {} /Index [0 {}] /W [1 4 2] {} /Length {} >>\nstream\n",
            x, size == 0 ? x + 1 : size, x + 1, trailer_keys, data.size());
        out_ += data + "\nendstream\nendobj\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
        return out_;
    }
    std::size_t size() const { return out_.size(); }

private:
    struct Row {
        std::uint8_t type;
        std::uint64_t f2;
        std::uint32_t f3;
    };
    std::string out_;
    std::map<std::uint32_t, Row> rows_;
};

inline std::string deflate(const std::string& s) {
    const auto v = quorvant_filters::flate::encode(
        {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
    return std::string(v.begin(), v.end());
}

// An object stream body: header rows (number, offset) then `objects`, deflated or not.
inline std::string objstm(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& rows,
                          const std::string& objects, bool deflated) {
    std::string head;
    for (const auto& [n, off] : rows) head += fmt::format("{} {} ", n, off);
    std::string data = head + objects;
    if (deflated) data = deflate(data);
    return fmt::format("<< /Type /ObjStm /N {} /First {} /Length {}{} >>\nstream\n{}\nendstream",
                       rows.size(), head.size(), data.size(),
                       deflated ? " /Filter /FlateDecode" : "", data);
}

// "[0 0 ... 0]" with n elements: a few bytes deflated, tens of megabytes once parsed.
inline std::string zero_array(std::size_t n) {
    std::string s = "[";
    s.reserve(2 * n + 2);
    for (std::size_t i = 0; i < n; ++i) s += "0 ";
    s += "]";
    return s;
}

}  // namespace hostile
