#pragma once
// The in-place editor's text as the page shows it: in the document's own embedded faces, at the
// paragraph's sizes and colours, each row on the baseline of the page row it stands for.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "quorvant_edit/text/editor.hpp"
#include "quorvant_toolkit/text.hpp"
#include "quorvant_ui/tools/edit_text_ui/edit_text_ui.hpp"

namespace quorvant_ui::tools::edit_text_ui::layout {

inline constexpr std::string_view kSourcePrefix = "pdf-source-";
inline constexpr std::string_view kSemibold = "semibold";
inline constexpr std::string_view kStandardPrefix = "pdf-standard-";

// The toolkit family of a standard family's face (installed with the page's fonts, when its
// program is at hand).
std::string standard_family(quorvant_edit::added::Family family, bool bold, bool italic);

// A starting character format from a PDF font name, fill colour, flags and size.
FormatValues source_look(std::string_view font_name, const std::array<double, 3>& color,
                         bool bold, bool italic, double size);

// The toolkit family of a format: monospace for Courier, "semibold" for a bold face, else the
// proportional family.
std::string generic_family(quorvant_edit::added::Family family, bool bold);

// The font set with the page's fonts in place of any earlier "pdf-source-" faces and families,
// and the map from resource name to family; `fonts` lists the page's editable fonts in order.
struct SourceFonts {
    quorvant_toolkit::text::FontDefinitions definitions;
    std::map<std::string, std::string> families;
};
SourceFonts with_source_fonts(quorvant_toolkit::text::FontDefinitions base,
                              const std::vector<quorvant_edit::text::editor::TextEditorFont>& fonts);

// Installs the page's embedded fonts into the toolkit (from the next frame on) and returns the
// map; the toolkit's fonts are left alone when the page has none.
std::map<std::string, std::string> install_source_fonts(
    quorvant_toolkit::Context& ctx, const quorvant_engine::document::Document* doc,
    const quorvant_engine::Services* services, std::uint64_t page);
// The same from a listing already made (tests and the font-file route).
std::map<std::string, std::string> install_listed_fonts(
    quorvant_toolkit::Context& ctx,
    const std::vector<quorvant_edit::text::editor::TextEditorFont>& fonts);
// Tells the editor which font set the application installed, the base the page's fonts are
// added to.
void remember_base_fonts(quorvant_toolkit::Context& ctx,
                         const quorvant_toolkit::text::FontDefinitions& defs);
// Whether every family of the map is part of the toolkit's fonts already.
bool fonts_ready(quorvant_toolkit::Context& ctx, const std::map<std::string, std::string>& families);

// The layout description of the editor's text; `scale` is screen pixels per PDF unit, the wrap
// width in pixels.
quorvant_toolkit::text::LayoutJob editor_job(quorvant_toolkit::Context& ctx, const LineEditor& ed,
                                             const std::string& text, float scale, float wrap);
// That description laid out with each row moved onto its page row's baseline.
std::shared_ptr<const quorvant_toolkit::text::Galley> editor_galley(
    quorvant_toolkit::Context& ctx, const LineEditor& ed, const std::string& text, float scale,
    float wrap);

// Whether the paragraph's rows are centred on its box.
bool rows_centred(const TextBlock& block, const std::vector<TextLine>& lines);

}  // namespace quorvant_ui::tools::edit_text_ui::layout
