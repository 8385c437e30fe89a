// The Tags pane's steps over the application: each hands the tool its services.

#include "quorvant_ui/app/tags_host.hpp"

#include "quorvant_ui/app/quorvant_app.hpp"
#include "quorvant_ui/services/workbench.hpp"

namespace quorvant_ui::tools::tags_ui {

void show_tag(app::QuorvantApp& app, DocId id, ObjRef tag, std::optional<std::uint64_t> page,
              std::optional<std::array<double, 4>> area) {
    show_tag(app.workbench(), id, tag, page, area);
}

}  // namespace quorvant_ui::tools::tags_ui
