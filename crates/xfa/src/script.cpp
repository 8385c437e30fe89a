#include "quorvant_xfa/script.hpp"

#include "quorvant_xfa/packets.hpp"
#include "quorvant_xfa/parse.hpp"

#include "text.hpp"

namespace quorvant_xfa::script {

Result<model::Template> template_of(const quorvant_cos::document::Document& doc) {
    auto read = packets::read_packets(doc);
    if (!read) return std::unexpected(std::move(read).error());
    if (!*read) return std::unexpected(XfaError::not_xfa());
    if (text::trim((*read)->text).empty())
        return std::unexpected(XfaError::template_error("the XFA packets hold no template"));
    auto parsed = parse::parse((*read)->text);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    return std::move(parsed->first);
}

} // namespace quorvant_xfa::script
