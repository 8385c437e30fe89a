#pragma once
// Reading the XFA template of a document's XFA text into the form model. Forgiving: only the
// failures `parse` lists stop it; everything else that is missing or unreadable takes its
// default, and trouble the user should hear of comes back as notes.

#include "quorvant_platform/xml.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/model.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvant_xfa::parse {

using Notes = std::vector<std::string>;

// An element of a parsed XML tree; valid while the tree lives.
struct El {
    const quorvant_platform::xml::Tree* tree = nullptr;
    quorvant_platform::xml::Index index = quorvant_platform::xml::kNone;

    std::string_view name() const { return tree->name(index); }
    std::optional<std::string_view> attr(std::string_view local) const {
        return tree->attribute(index, local);
    }
};

// The deepest node, page-set, saved-state and page-role nesting walked.
inline constexpr std::uint64_t kMaxDepth = 64;
// The most text `text_of` gathers.
inline constexpr std::size_t kMaxText = 1'048'576;
// The most items a choice list keeps, from the template or from the data.
inline constexpr std::size_t kMaxChoiceItems = 1000;

// The template of an XFA text, with the notes of its readers. Fails with XfaError::Template:
// nesting past 1024, the reader's refusal ("template XML: ..."), "no <template> element",
// "the template has no root subform".
Result<std::pair<model::Template, Notes>> parse(std::string_view text);

model::Subform parse_subform(El element, Notes& notes, std::uint64_t depth);
model::PageSet parse_page_set(El element, Notes& notes, std::uint64_t depth);
std::optional<model::Node> parse_node(El element, Notes& notes, std::uint64_t depth);
model::Common parse_common(El element);
model::Margin parse_margin(std::optional<El> element);
std::vector<model::Script> parse_events(El element);
model::Script parse_script(El script, std::string activity);

model::Field parse_field(El field, Notes& notes);
model::Value parse_value(std::optional<El> value, Notes& notes);
std::optional<model::Border> parse_border(std::optional<El> border);
model::Edge parse_edge(El edge);
std::optional<model::Fill> parse_fill(std::optional<El> fill);
model::Font parse_font(std::optional<El> font);
model::Para parse_para(std::optional<El> para);
// The texts of one items element; `truncated` is set when it had more than 1000.
std::vector<std::string> parse_items(El items, bool& truncated);

// The XHTML of a rich value: `root` is the body element, or the exData without one.
model::RichText parse_rich(El root);
// A CSS colour: "#rgb", "#rrggbb", "rgb(r, g, b)" (0–255 or percentages) and the sixteen basic
// colour names, case aside; none for anything else.
std::optional<model::Color> css_color(std::string_view value);
namespace rich {
void walk(El node, const model::RunStyle& style, std::vector<model::Paragraph>& paragraphs,
          std::vector<bool>& kept, std::uint64_t depth);
model::RunStyle styled(const model::RunStyle& parent, std::optional<std::string_view> style);
void push_run(std::vector<model::Paragraph>& paragraphs, std::vector<bool>& kept, model::Run run);
} // namespace rich

// Fills the item lists of the choice lists that take their items from the data (`bind_items`)
// from the datasets element of `tree`, the XFA text the template was read from. A list whose
// reference finds no data node keeps the template's items. The work is bounded: at most
// kMaxChoiceItems items a list, and over the whole form a fixed number of data nodes visited and
// of bytes of item text; what a bound leaves out is told in `notes`.
void bind_items(model::Template& form, const quorvant_platform::xml::Tree& tree, Notes& notes);

// Saved form state: the form packet's presence, access and caption texts applied to the
// template nodes matched by name and occurrence.
void apply_saved_state(std::vector<model::Node>& nodes, El saved, std::uint64_t depth);
void collect_page_roles(const std::vector<model::Node>& nodes,
                        std::vector<std::pair<std::string, model::PageRole>>& roles,
                        std::uint64_t depth);

// The first child element with this local name, and all of them in order.
std::optional<El> child(El element, std::string_view local);
std::vector<El> children(El element, std::string_view local);
// Every text below the element in document order, cut at 1 MiB on a character boundary.
std::string text_of(El element);
// A length in points ("8.5in", "10mm", "12"), clamped to ±100,000; none when it does not read.
std::optional<double> measure(std::string_view text);
// A percentage as a factor ("150%" is 1.5), clamped to 0.01–10; none unless above 0.
std::optional<double> scale(std::string_view text);

} // namespace quorvant_xfa::parse
