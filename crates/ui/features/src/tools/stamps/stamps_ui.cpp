// The custom stamps' list, its stored form, the picked source file and the making of a stamp.

#include "quorvant_ui/tools/stamps_ui.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "quorvant_core/json.hpp"

#include "quorvant_core/utf8.hpp"
#include "quorvant_ui/i18n/i18n.hpp"
#include "quorvant_ui/platform/pickers.hpp"
#include "quorvant_ui/services/file_dialogs.hpp"
#include "quorvant_ui/services/notices.hpp"
#include "quorvant_ui/state/dialog.hpp"
#include "quorvant_ui/state/workspace.hpp"
#include "quorvant_ui/persist/settings_json.hpp"

namespace quorvant_ui::tools::stamps_ui {

namespace {

using Json = nlohmann::json;
namespace st = quorvant_ui::persist::settings;

// Six ASCII characters are compared directly, with no locale. The bytes of a multi-byte UTF-8
// character never match, so a non-breaking space counts as text.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Only the ends are cut: "  My stamps \n" becomes "My stamps", and a blank text becomes empty. The
// result owns its characters, so it may outlive the view.
std::string trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// An empty text counts as blank too, since all_of is true for an empty range.
bool blank(std::string_view s) { return std::all_of(s.begin(), s.end(), is_space); }

// The JSON library keeps signed and unsigned integers apart, so a non-negative signed value is
// accepted as well. 3 gives 3, while -1, 3.0 and "3" give none.
std::optional<std::uint64_t> page_value(const Json& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    }
    return std::nullopt;
}

// The pointer refers into the JSON value without a copy, so it is valid only while that value
// lives unchanged.
const std::string* text_at(const Json& v) { return v.is_string() ? v.get_ptr<const std::string*>() : nullptr; }

// One stored element, or none when it breaks a rule.
std::optional<CustomStamp> decode_one(const Json& e) {
    // These stay null unless a branch below finds a string. An element of another shape, such as a
    // number or an array of four, enters neither branch and fails the shared null check.
    const std::string *category = nullptr, *name = nullptr, *file = nullptr, *data = nullptr;
    std::uint64_t page = 0;
    if (e.is_object()) {
        const auto text = [&](const char* key) -> const std::string* {
            const auto it = e.find(key);
            return it == e.end() ? nullptr : text_at(*it);
        };
        category = text("category");
        name = text("name");
        file = text("file");
        data = text("data");
        // In the object form a missing page means 0, but a page that is present and invalid
        // refuses the whole element. The array form has no default.
        if (const auto it = e.find("page"); it != e.end()) {
            const auto p = page_value(*it);
            if (!p) return std::nullopt;
            page = *p;
        }
    } else if (e.is_array() && e.size() == 5) {
        // The array form goes by position: category, name, file, page, data.
        category = text_at(e[0]);
        name = text_at(e[1]);
        file = text_at(e[2]);
        const auto p = page_value(e[3]);
        if (!p) return std::nullopt;
        page = *p;
        data = text_at(e[4]);
    }
    if (!category || !name || !file || !data) return std::nullopt;
    // Refused before decoding: the Base64 of more than the limit can only decode to more.
    if (data->size() > (kMaxBytes + 2) / 3 * 4) return std::nullopt;
    auto bytes = st::base64_decode(*data);
    // The length test above rounds up to whole groups of four characters, so it can let slightly
    // too much through: a limit of 4 bytes would allow 8 characters, which can hold 6 bytes. The
    // exact size is therefore tested here.
    if (!bytes || bytes->size() > kMaxBytes) return std::nullopt;
    return CustomStamp{*category, *name, *file, page, std::move(*bytes)};
}

}  // namespace

// Only the part from the last dot is dropped: "plan.v2.pdf" gives "plan.v2" and "scan" stays
// whole. ".png" gives an empty name, which keeps OK disabled until the user types one.
std::string suggested_name(std::string_view file) {
    const auto dot = file.rfind('.');
    return std::string(dot == std::string_view::npos ? file : file.substr(0, dot));
}

// New stamps are appended, so the last element carries the category used most recently.
std::string suggested_category(std::span<const CustomStamp> stamps) {
    return stamps.empty() ? std::string("My stamps") : stamps.back().category;
}

// The dialog's OK button and create_from_draft share this rule, so what the button allows is also
// what gets made.
bool can_create(const StampDraft& draft) { return !blank(draft.category) && !blank(draft.name); }

// Check can_create first: trimming a blank text would give a stamp with an empty category or name.
// The file name and the bytes are moved out of the draft, not copied.
CustomStamp stamp_from(StampDraft&& draft) {
    return CustomStamp{trimmed(draft.category), trimmed(draft.name), std::move(draft.file), 0,
                       std::move(draft.data)};
}

std::vector<std::string> categories(std::span<const CustomStamp> stamps) {
    std::vector<std::string> out;
    out.reserve(stamps.size());
    for (const auto& s : stamps) out.push_back(s.category);
    // std::string compares by unsigned bytes (char_traits<char>::lt), with no locale.
    std::sort(out.begin(), out.end());
    // unique removes only adjacent duplicates, so it relies on the sort: "b", "a", "b" becomes
    // "a", "b".
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Each stamp lands in exactly one group, and the indexes within a group ascend. Stamps with the
// categories B, A, B give A with {1} and B with {0, 2}.
std::vector<Group> groups(std::span<const CustomStamp> stamps) {
    std::vector<Group> out;
    for (auto& c : categories(stamps)) {
        Group g{std::move(c), {}};
        for (std::size_t i = 0; i < stamps.size(); ++i) {
            if (stamps[i].category == g.category) g.stamps.push_back(i);
        }
        out.push_back(std::move(g));
    }
    return out;
}

// A refused element is skipped without affecting the others, which keep their order. Indexes can
// thus differ from the stored ones: after good, bad, good, the second good one is at 1. Anything
// but an array gives an empty list.
std::vector<CustomStamp> decode(const Json& stored) {
    std::vector<CustomStamp> out;
    if (!stored.is_array()) return out;
    for (const auto& e : stored) {
        if (auto s = decode_one(e)) out.push_back(std::move(*s));
    }
    return out;
}

// "/a/b.pdf" gives "b.pdf", and a path without a slash is kept whole. The lossy conversion may
// change bytes that are not valid UTF-8, so the result is for showing, not for opening the file.
std::string file_name_of(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos) path = path.substr(slash + 1);
    return quorvant_core::utf8::lossy(path);
}

quorvant_core::Result<std::vector<std::uint8_t>, std::string> read_source(const std::string& path,
                                                                         std::size_t limit) {
    const std::string shown = quorvant_core::utf8::lossy(path);
    const auto failed = [&](std::string_view why) {
        return std::unexpected(i18n::fmt(i18n::t("Couldn't read {name}: {e}"),
                                         {{"name", shown}, {"e", why}}));
    };
    const auto too_large = [&] {
        return std::unexpected(i18n::fmt(i18n::t("{file} is too large for a stamp (at most {n} MB)"),
                                         {{"file", file_name_of(path)},
                                          {"n", std::to_string(limit / (1024 * 1024))}}));
    };
    // Non-blocking, so that opening a FIFO nobody writes to returns at once; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(std::strerror(errno));
    // Declared after the check on fd, this closes only a valid descriptor, and does so on every
    // return below. The error messages are built from errno before it runs.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // The open descriptor is examined, not the path, so the file checked is the one read even if
    // the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0) return failed(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) return failed(i18n::t("not a regular file"));
    if (static_cast<std::uint64_t>(info.st_size) > limit) return too_large();
    // The spare byte leaves room for the read that reports the end: a 100-byte file fills 100 of
    // 101 bytes, and the next read returns 0 without the buffer growing.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t got = 0;
    // The file may grow after fstat, so the limit is enforced on the bytes read as well. Reading
    // goes at most one byte past it, which is enough to tell too large from exactly full.
    while (got <= limit) {
        // Here got is at most the limit, so the new size is always larger and read never gets a
        // zero length, whose result of 0 would look like the end of the file.
        if (got == bytes.size()) bytes.resize(std::min(limit + 1, bytes.size() * 2 + 1));
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            // A signal interrupted the call before it read anything, so it is simply repeated.
            if (errno == EINTR) continue;
            return failed(std::strerror(errno));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) return too_large();
    bytes.resize(got);
    return bytes;
}

void pick_stamp_file(StampsHost host) {
    platform::pickers::Ask ask;
    ask.kind = platform::pickers::AskKind::PickFile;
    ask.title = std::string(i18n::t("Select a file for the stamp"));
    ask.filters.emplace_back(
        std::string(i18n::t("PDF or image")),
        std::vector<std::string>{"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
    // The answer comes on a later frame; the host's state and services are the application's,
    // which outlive the picker.
    host.file_dialogs.ask_one(std::move(ask), platform::pickers::DocGuard{},
                              [host](services::Workbench&, const std::string& path) { read_picked(host, path); });
}

// The full path is used for reading, but the draft receives only the file name. A failed read
// shows a notice and leaves any draft and the dialog as they were.
void read_picked(StampsHost host, const std::string& path) {
    auto bytes = read_source(path);
    if (!bytes) {
        host.notices.notify_tr(bytes.error());
        return;
    }
    start_custom_stamp(host, file_name_of(path), std::move(*bytes));
}

void start_custom_stamp(StampsHost host, std::string file, std::vector<std::uint8_t> data) {
    // The size is tested again because data can reach this function without passing through
    // read_source.
    if (data.size() > kMaxBytes) {
        host.notices.notify_fmt("{file} is too large for a stamp (at most {n} MB)", {{"file", file}, {"n", "4"}});
        return;
    }
    auto draft = std::make_shared<StampDraft>();
    // The name is derived before `file` is moved into the draft. The draft is stored before the
    // dialog is set, since create_body closes a dialog that has none.
    draft->name = suggested_name(file);
    draft->category = suggested_category(host.stamps.custom_stamps);
    draft->file = std::move(file);
    draft->data = std::move(data);
    host.stamps.stamp_draft = std::move(draft);
    host.dialog = state::Dialog(state::DialogKind::CreateStamp);
}

void create_from_draft(StampsHost host) {
    if (!host.stamps.stamp_draft) return;
    // The draft is taken out and cleared before the check, so a repeated request finds nothing and
    // cannot add the stamp twice.
    StampDraft draft = std::move(*host.stamps.stamp_draft);
    host.stamps.stamp_draft.reset();
    // OK is disabled for a blank text; a request that arrives otherwise makes nothing.
    if (!can_create(draft)) return;
    host.stamps.custom_stamps.push_back(stamp_from(std::move(draft)));
    select_stamp(host, host.stamps.custom_stamps.size() - 1);
}

// An index out of range leaves the current tool as it is. The tool keeps the index, not the stamp,
// so it holds only while the list's order does.
void select_stamp(StampsHost host, std::size_t index) {
    if (index >= host.stamps.custom_stamps.size()) return;
    host.tool = state::ActiveTool{state::ActiveTool::Kind::CustomStamp, static_cast<std::uint32_t>(index)};
}

void delete_stamp(StampsHost host, std::size_t index) {
    if (index >= host.stamps.custom_stamps.size()) return;
    host.stamps.custom_stamps.erase(host.stamps.custom_stamps.begin() + static_cast<std::ptrdiff_t>(index));
    // The tool is reset whichever stamp was armed, because later stamps move down by one: with 2
    // armed, deleting 0 would leave 2 naming the former 3.
    host.tool = state::ActiveTool{};
}

// `page` is the page that receives the stamp, while stamp.page is the page within the source file.
// The edit gets its own copy of the bytes, so deleting the stamp later does not affect it.
quorvant_engine::edit::Edit place_edit(const CustomStamp& stamp, std::string author,
                                       std::uint64_t page, double x, double y) {
    quorvant_engine::edit::AddPictureStamp add;
    add.title = stamp.name;
    add.file.name = stamp.file;
    add.file.bytes = std::make_shared<const std::vector<std::uint8_t>>(stamp.data);
    add.file.page = stamp.page;
    add.author = std::move(author);
    add.page = page;
    // A box of no size: the engine centres the picture there at its natural size.
    add.box = {x, y, x, y};
    return quorvant_engine::edit::Edit(std::move(add));
}

}  // namespace quorvant_ui::tools::stamps_ui
