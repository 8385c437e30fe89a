#pragma once
// A fixed set of named SVG icons, recoloured and restroked once when the set is built, handed to
// the toolkit as image sources. The set never rasterises: the toolkit's image cache does.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvant_toolkit/image.hpp"

namespace morvo_ui::icons {

// One icon as compiled into the program.
struct IconEntry {
    std::string_view name;
    std::string_view svg;  // the file's bytes
};

struct IconStyle {
    std::string color;                        // replaces every "currentColor"
    std::optional<std::string> stroke_width;  // replaces every stroke-width="2" when given
};

// Immutable after construction; lookups may come from any thread.
class SvgIconSet {
public:
    // Entries later in the table replace earlier ones of the same name. Invalid UTF-8 in a
    // source becomes U+FFFD.
    SvgIconSet(std::span<const IconEntry> table, const IconStyle& style, std::string uri_prefix,
               std::string fallback);

    // The icon's image source: identifier `uri_prefix` + name + ".svg" and the shared bytes.
    // A name the set lacks gets the fallback's bytes under its own identifier, so each name
    // keeps its own cache entry; empty bytes when the fallback is missing too.
    quorvant_toolkit::ImageSource source(std::string_view name) const;

    // source(name) when the set has the name, else source(fallback): one lookup instead of
    // contains() and source(), for callers that draw the fallback under its own identifier.
    quorvant_toolkit::ImageSource source_or_fallback(std::string_view name) const;

    bool contains(std::string_view name) const;
    const std::string& uri_prefix() const { return uri_prefix_; }
    std::size_t size() const { return icons_.size(); }

    // The recolouring of one source, as the constructor does it.
    static std::string restyle(std::string_view svg, const IconStyle& style);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
    using Map = std::unordered_map<std::string, Bytes, Hash, std::equal_to<>>;
    // The source under `name`'s identifier with the bytes at `it` (empty ones at the end).
    quorvant_toolkit::ImageSource make_source(std::string_view name, Map::const_iterator it) const;

    Map icons_;
    std::string uri_prefix_;
    std::string fallback_;
    Bytes empty_;
};

}  // namespace morvo_ui::icons
