#pragma once
// Form data formats, the library's error and what one import did. Plain data: the engine's
// error type includes it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorvant_cos/error.hpp"

namespace quorvant_xfdf {

// The kind of a form-data file. Converts to and from its `Value`, so it switches and compares
// like an enumeration.
class Format {
public:
    enum Value : std::uint8_t { Xfdf, Fdf, Xml, Csv, Text, Xdp };
    constexpr Format(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }

    // "xfdf", "fdf", "xml", "csv", "txt"/"tab"/"tsv", "xdp", A–Z folded to a–z and nothing
    // else changed; none for any other text.
    static std::optional<Format> from_extension(std::string_view extension);

private:
    Value value_;
};

// One field's values as a data file gives them: the full dotted name and its value texts.
using ValueEntry = std::pair<std::string, std::vector<std::string>>;
// The entries of one data file, in reading order; a name may repeat.
using Values = std::vector<ValueEntry>;

struct DataError {
    enum class Kind : std::uint8_t { NotFormData, Unreadable, NothingMatches, ExportLimit, Cos };
    Kind kind = Kind::NotFormData;
    std::string text;              // Unreadable: what is wrong; ExportLimit: the limit's name
    quorvant_cos::CosError cos{};  // Cos

    static DataError not_form_data() { return {Kind::NotFormData, {}, {}}; }
    static DataError unreadable(std::string what) { return {Kind::Unreadable, std::move(what), {}}; }
    static DataError nothing_matches() { return {Kind::NothingMatches, {}, {}}; }
    static DataError export_limit(std::string limit) {
        return {Kind::ExportLimit, std::move(limit), {}};
    }
    DataError() = default;
    DataError(Kind k, std::string t, quorvant_cos::CosError c)
        : kind(k), text(std::move(t)), cos(std::move(c)) {}
    DataError(quorvant_cos::CosError e) : kind(Kind::Cos), cos(std::move(e)) {}

    std::string message() const;
    friend bool operator==(const DataError&, const DataError&) = default;
};

// What one successful import did.
struct Report {
    std::vector<std::string> refused;  // fields whose value the form library refused, in order
    std::uint64_t comments = 0;        // annotations placed on pages
    std::uint64_t values = 0;          // field values set
    friend bool operator==(const Report&, const Report&) = default;
};

}  // namespace quorvant_xfdf
