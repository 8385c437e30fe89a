#pragma once
// Form data formats and errors.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_xfdf {

// The form-data file formats, in this order.
enum class Format : std::uint8_t { Xfdf, Fdf, Xml, Csv, Tab, Xdp };

// The format of a file extension ("xfdf", "fdf", "xml", "csv", "txt"/"tab"/"tsv", "xdp";
// ASCII case ignored), or none.
std::optional<Format> format_from_extension(std::string_view extension);

// (field name, value) pairs read from one data file.
using Values = std::vector<std::pair<std::string, std::string>>;

// The library's error; its text is shown as is.
struct DataError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static DataError unavailable() { return {Kind::Unavailable, {}}; }
    static DataError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const DataError&, const DataError&) = default;
};

}  // namespace quorvant_xfdf
