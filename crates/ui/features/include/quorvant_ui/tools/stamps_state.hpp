#pragma once
// The user's own stamps as the application holds them: the list kept in the preferences and the
// draft of "Create Custom Stamp" while that dialog is up. The application owns one (a base of
// it, so the fields keep their names); the stamps' steps are handed it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorvant_ui/persist/settings.hpp"

namespace quorvant_ui::tools::stamps_ui {

// "Create Custom Stamp" while it is up: the picked file and the texts as typed.
struct StampDraft {
    std::string file;  // the file's name, without its folder
    std::string category, name;
    std::vector<std::uint8_t> data;
};

struct StampsState {
    std::vector<quorvant_ui::persist::settings::CustomStamp> custom_stamps;
    // "Create Custom Stamp"'s draft: the picked file, the name and the category typed; none
    // while that dialog isn't up.
    std::shared_ptr<StampDraft> stamp_draft;
};

}  // namespace quorvant_ui::tools::stamps_ui
