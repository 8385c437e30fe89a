#pragma once
// Members of the application whose owners are not built yet. Each is the smallest value the
// frame needs to carry it; its owner gives it its contents and replaces the frame's stub calls.

#include "quorvant_engine/doc_state.hpp"
#include "quorvant_render/inspect.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_ui::app {

// A place in a linked PDF to show once it is open (the linked-PDF prompt).
using RemoteDestination = quorvant_render::inspect::RemoteDestination;

// The crash-recovery snapshot an open restores (crash recovery).
struct RecoveryMeta {
    std::string name;
};

// What a file dialog asks for (the file dialogs).
struct PickerOptions {
    std::string purpose;
    bool save = false;
    bool folders = false;
    bool multiple = false;
    std::string title;                       // empty: the dialog's own
    std::optional<std::string> file_name;    // suggested, for a save dialog
    std::optional<std::string> folder;       // where the dialog starts
    // (label, extensions without the dot), in the order shown.
    std::vector<std::pair<std::string, std::vector<std::string>>> filters;
};

// The one open dialog: its kind and, for the kinds that have pages of their own (properties,
// marks, export), which page. The dialog host names the kinds.
struct Dialog {
    std::string kind;
    std::uint8_t sub_kind = 0;

    // Whether the sub-kind tells two dialogs of this kind apart.
    bool sub_kind_counts() const {
        return kind == "properties" || kind == "marks" || kind == "export";
    }
    // The dialog for making a saved signature, on its image or photo page.
    static constexpr std::uint8_t kSignatureImagePage = 1;
    static constexpr std::uint8_t kSignaturePhotoPage = 2;
};

// The prompt for the password that removes a document's restrictions (the dialog host).
struct UnlockPrompt {
    std::string name;
    std::string typed;                   // never logged or shown
    std::optional<std::string> error;    // "Incorrect password. Try again." after a wrong one
    quorvant_engine::doc_state::DocId doc;
    std::optional<std::string_view> command;  // a registry command id to run once unlocked
};

// The preferences a start-up restores that the frame itself never reads.
struct StoredPreferences {
    std::optional<std::string> json;
};

}  // namespace quorvant_ui::app
