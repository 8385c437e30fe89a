#pragma once
// The Inspector (the right side panel) as a screen reads, closes and toggles it, and what its
// bodies show beside the document's own information. Opening and closing go through the side
// panels' rules, which remember what the user closed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant_a11y::tags {
struct TagContentItem;
}
namespace quorvant_engine::doc_state {
struct DocId;
}
namespace quorvant_ui::state {
struct RightPanel;
}
namespace quorvant_ui::tools::comments {
struct CommentPrefs;
}
namespace quorvant_ui::tools::tags_ui {
struct State;
struct TagList;
}  // namespace quorvant_ui::tools::tags_ui
namespace quorvant_ui::workflows::a11y_ui {
struct A11yState;
}
namespace quorvant_ui::workflows::compare_ui {
struct CompareState;
}

namespace quorvant_ui::services {

class Inspector {
public:
    virtual ~Inspector() = default;
    // The kind it shows; none while it is closed.
    virtual const std::optional<state::RightPanel>& shown() const = 0;
    // Closes it by the close rule.
    virtual void close() = 0;
    // The side panel's toggle: closes it, or opens the kind last chosen.
    virtual void toggle() = 0;

    // ---- what the bodies show ----
    // The signatures whose details are shown, by field name.
    virtual std::vector<std::string>& revealed_signatures() = 0;
    // The open comparison; null when there is none.
    virtual const workflows::compare_ui::CompareState* comparison() const = 0;
    virtual const tools::comments::CommentPrefs& comment_prefs() const = 0;
    // The pages of `doc` leave its comments out; false when nothing says so.
    virtual bool hides_comments(quorvant_engine::doc_state::DocId doc) = 0;
    // The accessibility report's state.
    virtual workflows::a11y_ui::A11yState& a11y() = 0;
    // The Tags pane's state, and the tags and the tagged content of `doc` (null until read).
    virtual tools::tags_ui::State& tags() = 0;
    virtual std::shared_ptr<const tools::tags_ui::TagList> tag_list(
        quorvant_engine::doc_state::DocId doc) = 0;
    virtual std::shared_ptr<const std::vector<quorvant_a11y::tags::TagContentItem>> tag_content(
        quorvant_engine::doc_state::DocId doc) = 0;
    // Shows the Tags pane, open; the remembered panel stays as it was.
    virtual void show_tags() = 0;
    // Shows `page` (limited to the last) in tab `tab` and flashes `area` (page space) on it.
    virtual void show_on_page(std::size_t tab, std::uint64_t page,
                              std::optional<std::array<double, 4>> area) = 0;
};

}  // namespace quorvant_ui::services
