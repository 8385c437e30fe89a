#pragma once
// Turns the file path that a PDF link names for another document into a path the application
// may open, or refuses it. PDF files carry paths written on any platform, so POSIX paths,
// Windows drive paths, UNC shares, verbatim (\\?\) paths and file: URLs are all read; every
// decision is made on the text alone: no global state, no file-system access.

#include "quorvant_core/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvo_docpath {

// Why a link is refused.
enum class Refused : std::uint8_t {
    OtherComputer = 0,
    Device = 1,
    NotFilePath = 2,
    Invalid = 3,
};

// The fixed lower-case text of a refusal, without a full stop.
std::string_view message(Refused reason);

template <class T>
using Result = quorvant_core::Result<T, Refused>;

// How a parsed path starts.
struct Root {
    enum class Kind : std::uint8_t {
        Relative,      // a/b.pdf
        Rooted,        // /Users/a, \docs
        DriveRelative, // C:x.pdf, C:
        Drive,         // C:\x, C:/x
        VerbatimDrive, // \\?\C:\x
        Share,         // \\server\share\x, \\?\UNC\server\share\x
    };
    Kind kind = Kind::Relative;
    char letter = 0;    // the drive letter as written, for the three drive kinds
    std::string server; // as written, for Share
    std::string share;  // as written, for Share
    bool verbatim = false; // the \\?\UNC\ form, for Share

    bool operator==(const Root&) const = default;
};

// A path split into its root and its components. A component is never empty and never holds a
// separator; "." and ".." stay until resolution normalises them.
struct Parsed {
    Root root;
    std::vector<std::string> comps;

    bool operator==(const Parsed&) const = default;
};

// "/" and "\" both separate, except inside a verbatim path.
constexpr bool is_sep(char c) { return c == '/' || c == '\\'; }

// The entry point. `base` is the path of the document file that holds the link (not its folder);
// it may be any bytes, since it is a path of this computer. The link must be UTF-8 text.
// The result is a path built from text: POSIX results use "/", Windows roots are written with "\".
Result<std::string> resolve(std::string_view link, std::optional<std::string_view> base);

// With `check_devices`, device names and names made only of dots and spaces are refused; links
// are parsed with it, the base document's path without.
Result<Parsed> parse(std::string_view text, bool check_devices);
// The part of a UNC path after its two leading separators, or after \\?\UNC\ when `verbatim`.
Result<Parsed> parse_share(std::string_view text, bool verbatim, bool check_devices);
Result<std::vector<std::string>> comps(std::string_view text, bool check_devices);
// Components of a verbatim path: only "\" separates, and ".", ".." and empty pieces are refused.
Result<std::vector<std::string>> verbatim_comps(std::string_view text, bool check_devices);

// Every component but the last: the folder of a document path.
std::vector<std::string> folder(std::vector<std::string> comps);

// A name that Windows reads as a device (CON, NUL, COM1, LPT², CONIN$ ...), whatever follows
// its first "." or ":".
bool is_dos_device(std::string_view name);

} // namespace morvo_docpath
