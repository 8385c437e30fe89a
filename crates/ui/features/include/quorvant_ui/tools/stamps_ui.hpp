#pragma once
// The user's own stamps: made from a PDF page or a picture file, kept in the preferences, listed
// in the stamp palette and placed on pages by the custom-stamp tool.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quorvant_core/result.hpp"
#include "quorvant_engine/edit.hpp"
#include "quorvant_ui/persist/settings.hpp"
#include "quorvant_ui/tools/stamps_state.hpp"

namespace quorvant_toolkit {
class Ui;
}
namespace quorvant_ui::services {
class FileDialogs;
class Notices;
}  // namespace quorvant_ui::services
namespace quorvant_ui::state {
struct ActiveTool;
struct Dialog;
}  // namespace quorvant_ui::state
namespace quorvant_ui::dialogs {
struct Pending;
}

namespace quorvant_ui::tools::stamps_ui {

using CustomStamp = quorvant_ui::persist::settings::CustomStamp;

// The most a stamp's source file may hold, when picked and when loaded.
inline constexpr std::size_t kMaxBytes = quorvant_ui::persist::settings::kMaxStampBytes;

// What the stamps' steps read and change, handed in per call: the stamps and the draft, the
// active tool and the open dialog, and the services for toasts and the file picker. The
// application's own forms of the steps are in app/stamps_host.hpp.
struct StampsHost {
    StampsState& stamps;
    state::ActiveTool& tool;
    std::optional<state::Dialog>& dialog;
    services::Notices& notices;
    services::FileDialogs& file_dialogs;
};

// The name offered for a file: up to its last "." ("logo.final.png" → "logo.final"), the whole
// name without one, empty when the only "." starts it.
std::string suggested_name(std::string_view file);
// The category of the last stamp made; "My stamps" for none.
std::string suggested_category(std::span<const CustomStamp> stamps);
// Whether OK may make a stamp: both texts hold a character other than white space.
bool can_create(const StampDraft& draft);
// The stamp a draft makes: texts trimmed, page 0, the bytes moved out of the draft.
CustomStamp stamp_from(StampDraft&& draft);

// The distinct categories, ordered byte by byte.
std::vector<std::string> categories(std::span<const CustomStamp> stamps);
// The palette's groups: each category with the indices of its stamps in list order.
struct Group {
    std::string category;
    std::vector<std::size_t> stamps;
};
std::vector<Group> groups(std::span<const CustomStamp> stamps);

// The stored list: an array of {"category", "data" (Base64), "file", "name", "page"} objects or
// five-element arrays in the order category, name, file, page, data. Entries that break a rule
// or hold more than kMaxBytes are left out; a value that isn't an array gives an empty list.
std::vector<CustomStamp> decode(const nlohmann::json& stored);

// A picked file's bytes, read only when it is a regular file of at most `limit` bytes (the size
// checked before anything is read, and at most limit + 1 bytes read, so a file that grows
// meanwhile is refused too). The error is the toast, translated.
quorvant_core::Result<std::vector<std::uint8_t>, std::string> read_source(const std::string& path,
                                                                         std::size_t limit = kMaxBytes);
// The last component of a path, invalid UTF-8 replaced.
std::string file_name_of(std::string_view path);

// Asks for the source file with the picker; the answer goes on to `read_picked`.
void pick_stamp_file(StampsHost host);
// Reads the chosen file and hands it to `start_custom_stamp`; failures are toasts.
void read_picked(StampsHost host, const std::string& path);
// Checks the limit, fills the draft and opens "Create Custom Stamp".
void start_custom_stamp(StampsHost host, std::string file, std::vector<std::uint8_t> data);
// Makes the stamp from the draft, appends it and selects it for placing.
void create_from_draft(StampsHost host);
// Selects the stamp at `index` for placing.
void select_stamp(StampsHost host, std::size_t index);
// Removes the stamp at `index` and sets the Select tool, so no index points at another stamp.
void delete_stamp(StampsHost host, std::size_t index);

// The edit a click places: the stamp's picture centred on (x, y) of `page`, titled with its name.
quorvant_engine::edit::Edit place_edit(const CustomStamp& stamp, std::string author,
                                       std::uint64_t page, double x, double y);

// The body of "Create Custom Stamp"; it draws its own buttons, so the host adds no footer.
bool create_body(quorvant_toolkit::Ui& ui, StampsHost host, dialogs::Pending& pending);

}  // namespace quorvant_ui::tools::stamps_ui

namespace quorvant_ui::canvas {
struct PageCall;
// The page input's family of the armed custom stamp: the crosshair over the page, and a primary
// click adds its picture centred there.
bool custom_stamp_input(PageCall& call);
}  // namespace quorvant_ui::canvas
