#pragma once
// What the Combine tab's page is handed each frame: the tab's state, the staged list and the
// preferences it shows (all kept by the application), and the steps the application takes for
// it. app/combine_host.hpp builds both over the application.

#include "quorvant_ui/workflows/combine_ui/files.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quorvant_ui::persist::settings {
struct CombineColumns;
enum class CombineView : std::uint8_t;
}  // namespace quorvant_ui::persist::settings

namespace quorvant_ui::services {
class Commands;
}  // namespace quorvant_ui::services

namespace quorvant_ui::workflows::combine_grid::thumbs {
class Thumbs;
}  // namespace quorvant_ui::workflows::combine_grid::thumbs

namespace quorvant_ui::workflows::combine_ui {
struct CombineTab;
}  // namespace quorvant_ui::workflows::combine_ui

namespace quorvant_ui::workflows::combine_ui::checks {
struct Readiness;
}  // namespace quorvant_ui::workflows::combine_ui::checks

namespace quorvant_ui::workflows::combine_ui::view {

class PageSteps {
public:
    virtual ~PageSteps() = default;
    // The checks of the frame, the field-name collision report among them.
    virtual checks::Readiness checks() = 0;
    // Whether the tab's combine is queued or running.
    virtual bool combining() const = 0;
    // The list, its selection and its sort as one undo step; such a step put on the stack.
    virtual files::Snapshot snapshot() const = 0;
    virtual void push_undo(files::Snapshot snapshot) = 0;
    // What the user did in the frame, applied to the list and tidied up after.
    virtual void apply(const files::RowAction& action) = 0;
    // Tries `password` on the staged files `ids` on a job; false when nothing was queued.
    virtual bool unlock(const std::vector<std::uint64_t>& ids, std::string password) = 0;
    // Combines the usable staged files; the result opens as a document of its own.
    virtual void combine() = 0;
    // Asks for files to add; asks for a folder to add, with its subfolders when `recursive`.
    virtual void add_files() = 0;
    virtual void add_folder(bool recursive) = 0;
    // The open document tabs that have a label (index and label, in the tabs' order), and
    // adding the documents of such tabs.
    virtual std::vector<std::pair<std::size_t, std::string>> open_documents() const = 0;
    virtual void add_open_documents(const std::vector<std::size_t>& tabs) = 0;
};

struct PageFrame {
    CombineTab& tab;
    // The staged list, in combine order.
    std::vector<files::CombineFile>& files;
    // The view shown, the grid's page size and the list's columns: preferences kept.
    persist::settings::CombineView& view;
    float& zoom;
    persist::settings::CombineColumns& columns;
    combine_grid::thumbs::Thumbs& thumbs;
    // The command palette is over the page: no preview shows.
    bool palette_open = false;
    // Undo and Redo of the toolbar run as the registry's commands.
    services::Commands& commands;
    PageSteps& steps;
};

}  // namespace quorvant_ui::workflows::combine_ui::view
