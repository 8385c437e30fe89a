#pragma once
// The staged files of the Combine tab: one entry per file (or piece of a file), what staging
// hands in, the assessment of a file's PDF bytes and the steps of the list's history.

#include "quorvant_core/result.hpp"
#include "quorvant_cos/bytes.hpp"
#include "quorvant_crypt/secret.hpp"
#include "quorvant_engine/doc_state.hpp"
#include "quorvant_toolkit/key.hpp"
#include "quorvant_ui/persist/combine_sort_key.hpp"

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quorvant_engine {
struct Services;
}  // namespace quorvant_engine

namespace quorvant_ui::workflows::combine_ui::files {

using Bytes = quorvant_cos::bytes::SharedBuf;
using DocId = quorvant_engine::doc_state::DocId;
// (width, height) in points, one per page.
using PageSizes = std::shared_ptr<const std::vector<std::pair<float, float>>>;

// A modification time: seconds and nanoseconds since the Unix epoch.
struct FileTime {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
    friend auto operator<=>(const FileTime&, const FileTime&) = default;
};

// Locked: it needs a password to open; Restricted: it opened but may not give its pages;
// Ready: it may be combined (unless a problem keeps it out).
enum class Lock : std::uint8_t { Locked = 0, Restricted = 1, Ready = 2 };

// (pages taken, first page taken), or why the range text does not check out.
using RangeResult = quorvant_core::Result<std::pair<std::uint64_t, std::uint64_t>, std::string>;
struct RangeCheck {
    std::string text;  // the range text the result is for
    RangeResult result;
};

// The process-wide source of auth numbers: unique for the run, never 0.
namespace next_auth {
inline std::atomic<std::uint64_t> NEXT{1};
inline std::uint64_t take() { return NEXT.fetch_add(1); }
}  // namespace next_auth

// What `assess` found out about a file that could be examined.
struct Assessed {
    std::vector<std::string> warnings;
    std::optional<std::string> problem;
    PageSizes page_sizes;
    std::uint64_t page_count = 0;
    Lock lock = Lock::Ready;
};
struct WrongPassword {
    friend bool operator==(const WrongPassword&, const WrongPassword&) = default;
};
struct Unreadable {
    std::string text;
};
using Assessment = std::variant<Assessed, WrongPassword, Unreadable>;

// The file's state from its PDF bytes and an optional password: opens it as a page source,
// inspects it and sorts the outcome into problem, lock and warnings (at most five inspection
// notes). Only reads; never throws. Any thread.
Assessment assess(const quorvant_engine::Services& services, const Bytes& pdf,
                  const std::optional<std::string>& password);
// The assessment of a file that cannot be read: the problem "Can't be read: {text}", no pages.
Assessed unreadable(std::string_view text);

// One staged entry. Copies share `bytes`, `file_bytes` and `page_sizes`.
struct CombineFile {
    std::optional<DocId> doc;  // the open document it was staged from
    std::string name;
    std::string range;  // blank: every page
    std::vector<std::string> warnings;
    std::optional<std::string> problem;
    // The password that opened it; in memory only, wiped when dropped.
    std::optional<quorvant_crypt::SecretBytes> password;
    std::optional<std::string> note;  // shown first among the warnings
    std::optional<RangeCheck> range_check;
    std::optional<FileTime> modified;
    Bytes bytes;       // the file as PDF (the converted PDF for images and text)
    Bytes file_bytes;  // the bytes as read; the same pointer as `bytes` for a PDF
    PageSizes page_sizes;
    std::uint64_t id = 0;
    std::uint64_t source = 0;  // shared by every entry split from one added file
    std::uint64_t page_count = 0;
    std::uint64_t auth = 0;
    Lock lock = Lock::Ready;

    // Adopts an assessment and the password it was made with (none drops the old one), with
    // a fresh auth number; the note goes first among the warnings; the range memo is dropped.
    void take(const Assessed& assessed, std::optional<quorvant_crypt::SecretBytes> with);
    // The 0-based pages the range text takes, in its order; an error text when it takes none
    // or does not parse.
    quorvant_core::Result<std::vector<std::uint64_t>, std::string> pages_taken() const;
    // pages_taken reduced to (count, first) and remembered for the current range text.
    RangeResult checked_range();
};

// A file handed to staging. With `read_from` and no bytes, the staging job reads the file
// first (its name, time and bytes then come from the file).
struct Incoming {
    std::optional<DocId> doc;
    std::string name;
    std::optional<std::string> note;
    std::optional<FileTime> modified;
    Bytes bytes;
    std::optional<std::filesystem::path> read_from;
};

// One step of the list's history.
struct Snapshot {
    std::vector<CombineFile> files;
    std::set<std::uint64_t> selected;
    SortKey sort_key = SortKey::Name;
    std::optional<bool> sort_ascending;
};

// The unlock prompt while it is open. The typed text is wiped when the prompt goes.
struct UnlockPrompt {
    std::vector<std::uint64_t> ids;
    std::string password;
    std::optional<std::string> error;
    std::pair<float, float> pos{0.0f, 0.0f};
    bool reveal = false;
    bool focused = false;
    bool waiting = false;  // a job tries the password ("Unlocking…")

    UnlockPrompt() = default;
    UnlockPrompt(const UnlockPrompt&) = default;
    UnlockPrompt& operator=(const UnlockPrompt&) = default;
    ~UnlockPrompt() { quorvant_crypt::wipe(password.data(), password.size()); }
};

// The page preview window.
struct Preview {
    struct Cache {
        std::string range;
        std::uint64_t page_count = 0;
        std::shared_ptr<const std::vector<std::uint64_t>> pages;
    };
    std::optional<std::uint64_t> page;
    std::optional<Cache> cache;
    std::uint64_t file = 0;
    std::size_t index = 0;
};

// The field-name collisions of the staged list, as the tab page last computed them.
struct ConflictPreview {
    std::vector<std::uint64_t> ids;
    std::vector<bool> with_password;
    std::vector<std::vector<std::pair<std::string, std::string>>> renames;
};

// What the user did to the staged list during one frame, as the views describe it; the tab page
// applies at most one a frame, after everything was drawn. Indexes are list positions, `id`s
// are entry ids, page positions count the pages an entry takes (0-based), gaps lie between
// items (0 … count). The drags carry the list revision they started on.
namespace row {
struct Click {
    quorvant_toolkit::Modifiers modifiers;
    std::size_t index = 0;
};
struct SelectAll {};
struct Step {
    bool forward = false;  // towards the end of the list
    bool extend = false;   // shift held
    std::size_t step = 1;  // places to move
};
struct MoveUp {};
struct MoveDown {};
struct RemoveSelected {};
struct Remove {
    std::uint64_t id = 0;
};
struct PreviewFile {
    std::uint64_t id = 0;
};
struct PreviewCurrent {};
struct PreviewPage {
    std::uint64_t id = 0;
    std::size_t page = 0;
};
struct Expand {
    bool expand = false;  // false: collapse
    std::uint64_t id = 0;
};
struct ExpandAll {
    bool expand = false;
};
struct ClickPage {
    quorvant_toolkit::Modifiers modifiers;
    std::uint64_t id = 0;
    std::size_t pos = 0;
};
struct MovePages {
    std::uint64_t revision = 0;
    std::size_t gap = 0;  // in the flat list of page items
    std::uint64_t id = 0;
    std::size_t pos = 0;
};
struct RemovePages {
    bool single = false;  // false: the selected pages
    std::uint64_t id = 0;
    std::size_t pos = 0;
};
struct DropOnRow {
    std::size_t from = 0;
    std::size_t to = 0;
};
struct DropAtGap {
    std::uint64_t id = 0;
    std::uint64_t revision = 0;
    std::size_t gap = 0;
};
struct Sort {
    SortKey key = SortKey::Name;
};
struct Unlock {
    std::pair<float, float> at{0.0f, 0.0f};  // the prompt's top-left corner on screen
    bool has_row = false;
    std::size_t row = 0;
};
}  // namespace row

using RowAction =
    std::variant<row::Click, row::SelectAll, row::Step, row::MoveUp, row::MoveDown,
                 row::RemoveSelected, row::Remove, row::PreviewFile, row::PreviewCurrent,
                 row::PreviewPage, row::Expand, row::ExpandAll, row::ClickPage, row::MovePages,
                 row::RemovePages, row::DropOnRow, row::DropAtGap, row::Sort, row::Unlock>;

}  // namespace quorvant_ui::workflows::combine_ui::files
