#pragma once
// Screening of what a PDF link asks for before the program acts on it: a web or mail address
// handed to the browser or the mail app, and a linked PDF file read from disk. Everything here
// works on text and returns a value; the window shows the prompts and messages.

#include "morvo_docpath/docpath.hpp"
#include "quorvant_core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_engine::links {

// Why an address is not opened; the text is shown to the user.
struct BlockedLink {
    enum class Kind : std::uint8_t {
        Empty,
        TooLong,          // `count` characters
        HiddenCharacters, // hidden or invisible characters, or text that is not UTF-8
        Incomplete,
        Scheme,           // `scheme`, in lower case
        AttachesFile,
        EncodedText,
    };
    Kind kind = Kind::Empty;
    std::size_t count = 0;
    std::string scheme;

    std::string message() const;
    friend bool operator==(const BlockedLink&, const BlockedLink&) = default;
};

// Why a linked file is not opened.
struct RemoteDocumentPathError {
    enum class Kind : std::uint8_t {
        Empty,
        TooLong,
        HiddenCharacters,
        NotLocal, // `reason` from the link-path resolver
        RelativeWithoutSource,
        NotPdf,
        NotRegularFile,
        TooLarge,
        Unreadable, // `os_text`, the operating system's text
    };
    Kind kind = Kind::Empty;
    morvo_docpath::Refused reason = morvo_docpath::Refused::Invalid;
    std::string os_text;

    std::string message() const;
    friend bool operator==(const RemoteDocumentPathError&,
                           const RemoteDocumentPathError&) = default;
};

struct HostDisplay {
    std::string host_text; // the parser's host: ASCII domain ("xn--" labels kept), IPv4, [IPv6]
    bool idn = false;           // some label is internationalised
    bool mixed_scripts = false; // some label mixes writing systems, or could not be converted
    friend bool operator==(const HostDisplay&, const HostDisplay&) = default;
};

// One entry of a character's augmented script set.
struct Writing {
    enum class Kind : std::uint8_t { Script, Japanese, Korean, HanWithBopomofo };
    Kind kind = Kind::Script;
    std::int32_t script = 0; // for Kind::Script: the ICU UScriptCode
    friend bool operator==(const Writing&, const Writing&) = default;
};

inline constexpr std::size_t kMaxAddressChars = 2048;
inline constexpr std::size_t kMaxFileSpecBytes = 4096;
inline constexpr std::uint64_t kMaxLinkedFileBytes = 1ull << 30;

// A character that can hide or disguise text: controls, white space other than U+0020,
// zero-width characters, direction marks and overrides, and the byte order mark.
bool hides_text(char32_t c);

// The character's Unicode Script_Extensions with the combined sets each belongs to (Han:
// Japanese, Korean, HanWithBopomofo; Hiragana and Katakana: Japanese; Hangul: Korean;
// Bopomofo: HanWithBopomofo). nullopt when they are only Common or Inherited.
std::optional<std::vector<Writing>> writing_systems(char32_t c);

// For "http:"/"https:" (any case) followed by "//": the part up to the first "/", "?", "#" or
// "\"; a view into `text`.
std::optional<std::string_view> authority(std::string_view text);

// The authority without user information and port; nullopt when that leaves nothing.
std::optional<std::string_view> host(std::string_view authority);

// The host the link prompt shows, with its look-alike warnings.
std::optional<HostDisplay> display_host(std::string_view text);

// The address with surrounding white space removed, when it may be opened (http, https or
// mailto that passes the checks).
quorvant_core::Result<std::string, BlockedLink> document_url(std::string_view text);

// The local path a remote go-to link names. `source` is the path of the document that holds
// the link. Only an absolute POSIX result is usable.
quorvant_core::Result<std::string, RemoteDocumentPathError>
resolve_remote_document_path(std::optional<std::string_view> source, std::string_view spec);

// Reads a linked file: a regular ".pdf" file of at most 1 GiB. The file is opened before it is
// looked at, without blocking, so a FIFO or device in its place is refused at once. Runs on the
// open worker.
quorvant_core::Result<std::vector<std::uint8_t>, RemoteDocumentPathError>
read_remote_document(const std::string& path);

} // namespace quorvant_engine::links
