#pragma once
// XFA records the engine keeps with a document.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_xfa {

// A document's parsed XFA template (the form model); shared read-only once made.
class Template {
public:
    virtual ~Template() = default;
    virtual std::optional<std::string> data_name() const = 0;
};

// The layout report: warnings, and what laying the form out added.
struct Report {
    std::vector<std::string> warnings;
    std::vector<std::string> added;
};

// The XFA packets of a document: (packet name, XML bytes) in order.
using Packets = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// Whether the AcroForm has XFA, asks for rendering, lists fields, and carries our layout mark.
struct Shape {
    bool has_xfa = false;
    bool needs_rendering = false;
    bool has_fields = false;
    bool laid_out_here = false;
};

// The data state carried between data writes and script runs of one edit.
using DataState = std::pair<std::uint32_t, std::uint32_t>;

struct ImportOutcome {
    std::uint64_t nodes = 0;
    std::vector<std::string> messages;
    std::optional<DataState> state;
};

// The library's error; its text is shown as is.
struct XfaError {
    enum class Kind : std::uint8_t { Unavailable, Message };
    Kind kind = Kind::Message;
    std::string text;

    static XfaError unavailable() { return {Kind::Unavailable, {}}; }
    static XfaError message_of(std::string text) { return {Kind::Message, std::move(text)}; }
    bool is_unavailable() const { return kind == Kind::Unavailable; }
    std::string message() const;
    friend bool operator==(const XfaError&, const XfaError&) = default;
};

}  // namespace quorvant_xfa
