// Reading an attachment's bytes again from the document, and element text by path from XML.

#include "quorvant_render/inspect/resources.hpp"

#include <unordered_set>

#include "inspect/fallback.hpp"
#include "quorvant_render/inspect/inspector.hpp"
#include "quorvant_render/page_renderer.hpp"
#include "raster/mupdf.hpp"

namespace quorvant_render::inspect {

namespace {

// One gibibyte, the most that decoding may produce.
constexpr std::uint64_t kAttachmentLimit = std::uint64_t{1} << 30;

bool xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The content of the first top-level element named `name` in `text`.
std::optional<std::string_view> element_content(std::string_view text, std::string_view name) {
    // Names of the elements still open, as views into text. Its being empty is what marks a tag as
    // top-level.
    std::vector<std::string_view> open;
    std::optional<std::size_t> content_start;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t lt = text.find('<', pos);
        if (lt == std::string_view::npos) return std::nullopt;
        const std::string_view rest = text.substr(lt);
        // Moves pos past the next terminator, or reports false when the construct is never closed,
        // which ends the search.
        const auto skip_to = [&](std::string_view end) -> bool {
            const std::size_t e = text.find(end, lt + 1);
            if (e == std::string_view::npos) return false;
            pos = e + end.size();
            return true;
        };
        // Comments and CDATA sections also begin with "<!", so they must be recognised before the
        // general case below. That case stops at the first ">", which may well lie inside them.
        if (rest.starts_with("<!--")) {
            if (!skip_to("-->")) return std::nullopt;
            continue;
        }
        if (rest.starts_with("<![CDATA[")) {
            if (!skip_to("]]>")) return std::nullopt;
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            if (!skip_to(">")) return std::nullopt;
            continue;
        }
        const std::size_t gt = text.find('>', lt + 1);
        if (gt == std::string_view::npos) return std::nullopt;
        std::string_view tag = text.substr(lt + 1, gt - lt - 1);
        pos = gt + 1;
        const bool end_tag = tag.starts_with('/');
        if (end_tag) tag.remove_prefix(1);
        const bool empty_tag = !end_tag && tag.ends_with('/');
        std::size_t name_end = 0;
        while (name_end < tag.size() && !xml_space(tag[name_end]) && tag[name_end] != '/') ++name_end;
        std::string_view tag_name = tag.substr(0, name_end);
        // Namespace prefixes are dropped from start and end tags alike, so "x:title" matches a
        // search for "title".
        if (const auto colon = tag_name.rfind(':'); colon != std::string_view::npos)
            tag_name.remove_prefix(colon + 1);
        if (end_tag) {
            // An end tag that doesn't close the innermost open element makes the text malformed,
            // and the search gives up.
            if (open.empty() || open.back() != tag_name) return std::nullopt;
            open.pop_back();
            // The stack is empty again, so this tag closes the element whose content was marked.
            // In "<a><b>x</b></a>" with name "a", the content starts at 3, this tag at 11, and the
            // result is the eight characters "<b>x</b>".
            if (open.empty() && content_start) return text.substr(*content_start, lt - *content_start);
            continue;
        }
        if (empty_tag) {
            // A self-closing match ends the search with nothing, even if a later sibling has the
            // same name. Other self-closing tags never touch the stack.
            if (open.empty() && tag_name == name) return std::nullopt;
            continue;
        }
        // Elements of the same name deeper down are not matches, because the stack isn't empty
        // there.
        if (open.empty() && tag_name == name) content_start = pos;
        open.push_back(tag_name);
    }
}

}  // namespace

std::optional<std::string> xml_path_text(std::string_view xml,
                                         std::span<const std::string_view> path) {
    // Narrows to the content of one element for each step of the path. The first match is final:
    // if it lacks the next name, later siblings aren't tried. An empty path keeps the whole input.
    std::string_view current = xml;
    for (const std::string_view name : path) {
        auto found = element_content(current, name);
        if (!found) return std::nullopt;
        current = *found;
    }
    std::size_t b = 0, e = current.size();
    while (b < e && xml_space(current[b])) ++b;
    while (e > b && xml_space(current[e - 1])) --e;
    const std::string_view t = current.substr(b, e - b);
    // Anything still holding markup, be it a child element, a comment or a CDATA section, gives
    // nothing. Entities are returned as written.
    if (t.find('<') != std::string_view::npos) return std::nullopt;
    return std::string(t);
}

quorvant_core::Result<std::vector<std::uint8_t>, std::string> attachment_data(
    const core::SharedBytes& bytes, const std::optional<std::string>& password,
    const Attachment& attachment) {
    using Out = quorvant_core::Result<std::vector<std::uint8_t>, std::string>;
    const auto fail = [](std::string why) -> Out { return std::unexpected(std::move(why)); };
    // The password is copied for the reader and wiped when it goes.
    std::string secret = password.value_or(std::string());
    // A null pointer stands for no password, which keeps that apart from a password given as the
    // empty string.
    auto parsed = raster::open(bytes, password ? &secret : nullptr);
    std::fill(secret.begin(), secret.end(), '\0');
    if (!parsed) return fail(parsed.error().message());
    auto structure = LibraryStructure::build(**parsed);
    if (!structure) return fail(structure.error().text);
    // The two limits are added, so an attachment of the full permitted size still leaves the
    // parser its own share.
    raster::MemoryBudget budget(kParserBudget + kAttachmentLimit);
    Inspector ins(**structure);
    const InspObject* spec_ref = nullptr;
    // An attachment is found again from its recorded source: either a page and a position in its
    // Annots array, or a key in the EmbeddedFiles name tree. Both ways end in spec_ref, the value
    // holding the file specification.
    if (const auto* a = std::get_if<AttachmentSource::Annotation>(&attachment.source.value)) {
        const auto& ids = ins.page_ids();
        // The page number must be within the list, and the id found there must also be known to
        // the page map.
        if (a->page >= ids.size() || !ins.page_map().contains(ids[a->page]))
            return fail("page not found");
        auto page = (*structure)->get_dictionary(ids[a->page]);
        if (!page) return fail(page.error().text);
        const InspObject* annots = (*page)->get("Annots");
        if (!annots) return fail(InspError::missing_key("Annots").text);
        const InspObject& list = ins.resolve(*annots);
        const auto* arr = list.as_array();
        if (!arr) return fail(InspError::wrong_type("Array", list.type_name()).text);
        // The index counts the array's entries as stored, whatever their subtype.
        if (a->index >= arr->size()) return fail("annotation not found");
        const InspDict* annot = ins.dict((*arr)[a->index]);
        spec_ref = annot ? annot->get("FS") : nullptr;
        if (!spec_ref) return fail("annotation has no file");
    } else {
        const auto& key = std::get<AttachmentSource::NameTree>(attachment.source.value).key;
        auto cat = (*structure)->catalog();
        if (!cat) return fail("no /Names");
        const InspDict* names = ins.dict((*cat)->get("Names"));
        if (!names) return fail("no /Names");
        const InspDict* tree = ins.dict(names->get("EmbeddedFiles"));
        if (!tree) return fail("no /EmbeddedFiles");
        // Both sets start empty for the search, which begins at depth 0.
        VisitedNodes visited;
        std::unordered_set<ObjId, ObjIdHash> seen;
        spec_ref = ins.name_tree_find(*tree, key, visited, seen, 0);
        if (!spec_ref) return fail("attachment not found");
    }
    const InspDict* spec = ins.dict(*spec_ref);
    if (!spec) return fail("bad file specification");
    const InspDict* ef = ins.dict(spec->get("EF"));
    if (!ef) return fail("the file is not embedded (external reference)");
    // UF is preferred, and F serves only when UF is absent; a UF that turns out not to be a stream
    // is an error, not a reason to try F.
    const InspObject* file = ef->get("UF");
    if (!file) file = ef->get("F");
    if (!file) return fail("no embedded stream");
    // If the reference can't be followed, the value itself is examined, and the error below then
    // names its type.
    auto found = (*structure)->dereference(*file);
    const InspObject& data = found ? *found->value : *file;
    const InspStream* stream = data.as_stream();
    if (!stream) return fail(InspError::wrong_type("Stream", data.type_name()).text);
    // Without a filter the stored bytes are already the content, so they are returned without
    // decoding.
    if (!stream->dict.contains("Filter")) return stream->data;
    // The parser's own decoding, which also undoes the crypt filters of embedded files.
    auto decoded = found && found->reference
                       ? (*structure)->decode_stream(*found->reference, kAttachmentLimit)
                       : decode_within(*stream, kAttachmentLimit);
    // A failed decode, from either route, reports the decoder's own text.
    if (!decoded) return fail(decoded.error().text);
    return std::move(*decoded);
}

}  // namespace quorvant_render::inspect
