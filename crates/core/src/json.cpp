/*
 * Holds the explicit instantiations of the JSON serializer, lexers and parsers that other units
 * link against. Each extern declaration in the header needs its definition here, so a new input
 * type has to be added in both places, or units using it fail to link.
 */
#include "quorvant_core/json.hpp"

// The one copy of what json.hpp declares extern.
template class nlohmann::detail::serializer<quorvant_core::json_once::Json>;
template class nlohmann::detail::lexer<quorvant_core::json_once::Json,
                                       quorvant_core::json_once::StringInput>;
template class nlohmann::detail::parser<quorvant_core::json_once::Json,
                                        quorvant_core::json_once::StringInput>;
template class nlohmann::detail::lexer<quorvant_core::json_once::Json,
                                       quorvant_core::json_once::CharsInput>;
template class nlohmann::detail::parser<quorvant_core::json_once::Json,
                                        quorvant_core::json_once::CharsInput>;
template class nlohmann::detail::json_sax_dom_parser<quorvant_core::json_once::Json>;
template class nlohmann::detail::json_sax_dom_callback_parser<quorvant_core::json_once::Json>;
