#pragma once
// The state of one XFA layout run and its steps: pages and content areas, the flow of
// subforms, sizing, and drawing nodes into laid-out items. `quorvant_xfa::layout::layout` is
// the entry that drives it; the steps are public so that each can be checked on its own.

#include "quorvant_xfa/data.hpp"
#include "quorvant_xfa/layout/items.hpp"
#include "quorvant_xfa/model.hpp"
#include "quorvant_xfa/text.hpp"
#include "quorvant_xfa/types.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quorvant_xfa::layout {

// The run's hard limits.
inline constexpr std::size_t kMaxPages = 500;
inline constexpr std::uint64_t kMaxItems = 400'000;
inline constexpr std::uint64_t kMaxVisits = 2'000'000;
inline constexpr std::uint64_t kMaxPictureBytes = 268'435'456;
inline constexpr std::uint64_t kMaxInstances = 50;
inline constexpr std::size_t kMaxWarnings = 100;
inline constexpr std::uint64_t kMaxDepth = 64;
// Stands for the page count in a text until every page exists.
inline constexpr std::string_view kPageCountMark = "\xEE\x80\x80"; // U+E000

// Settings a node inherits from its containers; a plain value, copied for every child.
struct Ctx {
    // Line height, margins, spacing, indent and alignment (top, left at the root).
    text::Settings para;
    std::string typeface = "Courier";
    double size = 10;
    items::Rgb color;
    double horizontal_scale = 1;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::string som;
    // The node this context was made for stacks its children (top to bottom, in rows or lines)
    // rather than placing each where it says.
    bool flows = false;
    // The subform or area whose children this context lays out (null for others), for the
    // tab order of its fields.
    const model::Node* container = nullptr;

    // The node's own font and paragraph over this context.
    Ctx child(const model::Node& node) const;
    Ctx child(const model::Common& common) const;
    // `child`, with "{name}[{index}]" added to the SOM path when the node has a name, and
    // `flows` set from the node's layout.
    Ctx with_som(const model::Node& node, std::uint64_t index) const;
    Ctx with_som(const model::Common& common, std::uint64_t index) const;
    // A font and a paragraph over this context (each property set replaces the context's).
    Ctx merged(const model::Font& font, const model::Para& own) const;

    // The style text is measured and drawn with: size 1–300, horizontal scale 0.01–10.
    text::TextStyle style() const;
    const text::Settings& settings() const { return para; }
    // Everything but the SOM path is equal.
    bool same_style(const Ctx& o) const;
};

struct AreaState {
    std::size_t page_area = 0;
    std::size_t content_area = 0;
    double x = 0, y = 0, width = 0, height = 0;
    double cursor = 0;
    bool used = false;
    double bottom() const { return y + height; }
};

struct FramePiece {
    std::size_t page = 0;
    std::size_t first_item = 0;
    double x = 0, top = 0, width = 0, height = 0;
};

// Where a frame was opened or last reopened.
struct FrameStart {
    std::size_t pages = 0;
    std::size_t page_area = 0;
    std::size_t content_area = 0;
    double top = 0;
    std::size_t first_item = 0;
};

// One open flowing subform whose border is drawn piece by piece across breaks.
struct Frame {
    std::optional<model::Border> border;
    std::vector<FramePiece> pieces;
    double x = 0, width = 0;
    model::Margin insets;
    FrameStart start;
    bool broken = false;
};

// Items [first, end) of the last page that must stay together, in the box top–bottom.
struct KeepGroup {
    std::size_t first = 0;
    std::size_t end = 0;
    double top = 0, bottom = 0;
};

// What an exclusion group tells the drawing of one of its buttons.
struct GroupButton {
    std::optional<std::string> tooltip;
    std::string group;
    std::string on_value;
    bool selected = false;
};

struct Cell {
    std::size_t child = 0;
    double x = 0, y = 0, width = 0, height = 0;
};

struct Packed {
    std::size_t child = 0;
    std::uint64_t instance = 0;
    double x = 0, y = 0, width = 0, height = 0;
};

struct Size {
    double width = 0, height = 0;
};

// A measurement kept for one (node, width, depth), with the context it was made in.
struct Measured {
    Ctx ctx; // the SOM path is not compared
    Size size;
};

class Layouter {
  public:
    // `form` and `data` are borrowed for the run; `values` is what `embed` answers with.
    Layouter(const model::Template& form, const data::DataNode* data,
             std::shared_ptr<const std::vector<model::PageArea>> page_areas,
             std::map<std::string, std::string> values);

    // The default page area: US Letter with one content area 36 points in.
    static model::PageArea default_page_area();

    // Pages and content areas.
    std::size_t choose_page_area() const;
    [[nodiscard]] Result<void> new_page_of(std::size_t index);
    [[nodiscard]] Result<void> next_area();
    [[nodiscard]] Result<void> break_frames(bool new_page, double reserve);
    void open_frame(const model::Subform& subform, double x, double width);
    [[nodiscard]] Result<void> close_frame();

    // The item sink.
    [[nodiscard]] Result<void> push(items::Item item);
    [[nodiscard]] Result<void> push_block(std::vector<text::Span> spans);
    void warn_once(std::string text);
    void warn_truncated(const model::Node& node, std::string_view som, std::uint64_t laid_out);
    void keep_whole(std::size_t first, double y, double height);

    // Flow.
    [[nodiscard]] Result<void> flow_subform(const model::Node& node,
                                            std::optional<std::pair<double, double>> slot,
                                            const Ctx& parent, std::uint64_t depth,
                                            std::uint64_t som_index);
    [[nodiscard]] Result<void> flow_block(const model::Node& node, const Ctx& ctx,
                                          std::uint64_t depth, std::uint64_t som_index, double x,
                                          double w, double h);
    [[nodiscard]] Result<void> flow_table(const model::Subform& table, const Ctx& ctx,
                                          std::uint64_t depth, double x, double width);
    std::uint64_t instances(const model::Node& node, std::string_view parent_som) const;
    std::vector<double> columns(double width, const model::Subform& subform) const;
    std::pair<std::vector<Cell>, double> cells(double width, const model::Node& row,
                                               const std::vector<double>& columns,
                                               const Ctx& ctx, std::uint64_t depth);
    double row_height(const model::Node& row, const std::vector<double>& columns, const Ctx& ctx,
                      std::uint64_t depth, double width);
    std::pair<std::vector<Packed>, double> pack_instances(double width,
                                                          std::span<const model::Node> nodes,
                                                          const Ctx& ctx, std::uint64_t depth,
                                                          std::string_view som);
    std::pair<std::vector<Packed>, double> pack(double width, std::span<const model::Node> nodes,
                                                const Ctx& ctx, std::uint64_t depth);

    // Sizing.
    Size size_of(double width, const model::Node& node, const Ctx& ctx, std::uint64_t depth);
    std::optional<double> natural_width(const model::Value& value, const Ctx& style) const;
    std::optional<std::pair<model::Placement, double>>
    caption_reserve(double width, const model::Field& field, const Ctx& ctx) const;
    double positioned_height(double width, std::span<const model::Node> nodes, const Ctx& ctx,
                             std::uint64_t depth);

    // Drawing.
    [[nodiscard]] Result<void> draw_node(const model::Node& node, const items::Rect& box,
                                         const Ctx& ctx, std::uint64_t depth,
                                         std::uint64_t som_index);
    [[nodiscard]] Result<void> draw_group(const model::ExclGroup& group, const items::Rect& box,
                                          const Ctx& ctx, std::uint64_t depth,
                                          std::uint64_t som_index);
    [[nodiscard]] Result<void> draw_row(const model::Node& row, const std::vector<double>& columns,
                                        const items::Rect& box, const Ctx& ctx,
                                        std::uint64_t depth, std::uint64_t som_index);
    [[nodiscard]] Result<void> draw_border(const model::Border& border, const items::Rect& box);
    [[nodiscard]] Result<void> draw_image(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                          std::string content_type, const items::Rect& box);
    [[nodiscard]] Result<void> draw_field(const model::Field& field, const items::Rect& box,
                                          const Ctx& parent, const GroupButton* button,
                                          std::uint64_t som_index);
    [[nodiscard]] Result<void> draw_value_text(const model::Value& value, const items::Rect& box,
                                               const Ctx& style);
    std::string embed(std::string_view name, std::size_t max_len) const;
    std::string unique_name(std::string_view name);
    // Puts each page's widgets of one container instance in the container's tab order (its
    // `traverse` links, then reading order for placed children, template order for flowed
    // ones); other items keep their places.
    void order_widgets();

    // The run's state, read by the entry and by tests.
    const std::vector<items::Page>& pages() const { return pages_; }
    std::vector<items::Page>& pages() { return pages_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::optional<AreaState>& area() const { return area_; }
    std::optional<AreaState>& area() { return area_; }
    const std::vector<Frame>& frames() const { return frames_; }
    const std::vector<std::uint64_t>& area_uses() const { return area_uses_; }
    const std::vector<model::PageArea>& page_areas() const { return *page_areas_; }
    std::uint64_t widget_count() const { return widget_count_; }
    std::uint64_t visits() const { return visits_; }
    void set_visits(std::uint64_t v) { visits_ = v; }
    std::uint64_t objects() const { return objects_; }
    void set_objects(std::uint64_t n) { objects_ = n; }

  private:
    // Counts one node visit; false once the budget is spent.
    bool visit();
    std::size_t last_count() const { return pages_.empty() ? 0 : pages_.back().items.size(); }
    void mark_frames_broken_past(double y);
    [[nodiscard]] Result<void> split_block(std::vector<items::Item> taken, double top,
                                           double bottom, std::size_t first);
    std::optional<std::string> data_value(std::string_view som) const;
    std::optional<std::string> data_text(std::string_view som) const;
    std::pair<std::vector<Packed>, double> pack_lines(double width,
                                                      std::span<const model::Node> nodes,
                                                      const Ctx& ctx, std::uint64_t depth,
                                                      const std::string_view* som);
    [[nodiscard]] Result<void> flow_blocks(const model::Node& node, const Ctx& ctx,
                                           std::uint64_t depth, std::uint64_t som_index, double x,
                                           double width);
    Size measure_node(double width, const model::Node& node, const Ctx& ctx, std::uint64_t depth);
    double field_height(double cw, const model::Field& field, const Ctx& c, std::uint64_t depth);
    [[nodiscard]] Result<void> make_widget(const model::Field& field, const items::Rect& box,
                                           const items::Rect& inner, bool has_caption,
                                           const Ctx& parent, const Ctx& fc,
                                           const GroupButton* button, std::uint64_t som_index);

    const model::Template& form_;
    const data::DataNode* data_;
    std::shared_ptr<const std::vector<model::PageArea>> page_areas_;
    std::map<std::string, std::string> values_;
    std::vector<std::uint64_t> area_uses_;
    std::vector<items::Page> pages_;
    std::vector<std::string> warnings_;
    std::unordered_set<std::string> warned_;
    std::vector<KeepGroup> keeps_;
    std::vector<Frame> frames_;
    std::optional<AreaState> area_;
    std::unordered_map<std::string, std::uint64_t> names_;
    std::uint64_t widget_count_ = 0;
    struct TabPlace {
        const model::Node* container = nullptr;
        std::string parent_som;
        std::uint64_t rank = 0;
    };
    // By widget name: where its field stands in its container's tab order.
    std::unordered_map<std::string, TabPlace> tab_places_;
    // By container: each child's rank, by "name[index]".
    std::unordered_map<const model::Node*, std::unordered_map<std::string, std::uint64_t>> tab_orders_;
    const std::unordered_map<std::string, std::uint64_t>& tab_order_of(const model::Node& container);
    std::uint64_t objects_ = 0;
    std::uint64_t picture_bytes_ = 0;
    std::uint64_t visits_ = 0;
    struct KeyHash {
        std::size_t operator()(const std::tuple<std::uintptr_t, std::uint64_t, std::uint64_t>& k)
            const noexcept;
    };
    std::unordered_map<std::tuple<std::uintptr_t, std::uint64_t, std::uint64_t>, Measured,
                       KeyHash>
        measured_;
};

} // namespace quorvant_xfa::layout
