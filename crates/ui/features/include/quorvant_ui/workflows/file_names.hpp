#pragma once
// Safe names for the files the workflows write without the user naming each one: the parts of
// a split, extracted pages, a saved page image, a saved attachment.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant_ui::workflows::files {

// Whether a name can be written into a folder unchanged: not empty, no drive prefix ("C:"), no
// "/" or "\", and not ending in a space or a full stop. Nothing else is checked.
bool is_plain_file_name(std::string_view name);

// A file-name stem from text the user typed: trimmed, a final ".pdf" in any case dropped,
// control and reserved characters replaced by "_", at most 200 bytes, no trailing dots or
// spaces, and reserved device names prefixed with "_". May be empty; the caller picks the
// fallback.
std::string file_stem_from_user(std::string_view typed);

// A file name from a name stored in a document (an embedded file, a certificate holder):
// control characters and invisible direction marks dropped, reserved characters replaced by
// "_", trailing white space and dots removed, device names prefixed with "_". Never empty.
std::string attachment_file_name(std::string_view stored);

// The document's name without a final ".pdf" or ".PDF" (exactly those two forms, once).
std::string document_stem(std::string_view name);

// A bookmark title for a part's name: letters, digits and " -_.,()" kept, every other
// character "_".
std::string title_for_name(std::string_view title);

// The longest file name a folder takes, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

// The name of a split part, fitted to `kMaxNameBytes`: "{stem} - {title}.pdf" when `title` is
// given (non-null), else "{stem} (page {p}).pdf" or "{stem} (pages {a}-{b}).pdf". A name too
// long is shortened at a character boundary, the title first and then the stem; a name that
// fits is never changed.
std::string split_part_name(std::string_view stem, const std::string* title, std::size_t first,
                            std::size_t last);

// Makes names unique within one list by their Unicode lower case: a repeat becomes
// "{base} ({k}).pdf" with k from 2, where {base} is the name without its last ".pdf".
class UniqueNames {
public:
    std::string take(std::string name);

private:
    std::vector<std::string> taken_;  // lower-case forms
};

// Cuts `text` to at most `max_bytes` without splitting a UTF-8 sequence.
std::string_view cut_at_char(std::string_view text, std::size_t max_bytes);

}  // namespace quorvant_ui::workflows::files
