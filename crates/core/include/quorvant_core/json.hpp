#pragma once
// nlohmann-json with its parser and serializer compiled once, in the core library.
//
// Every unit that parses or dumps a value would otherwise instantiate and compile the whole
// parser, lexer and serializer again; under the sanitizers that is seconds a unit and most of
// the object of a small one. The declarations below stop that; json.cpp holds the one copy.
// Include this header in place of <nlohmann/json.hpp> in sources that parse or dump.

#include <nlohmann/json.hpp>

#include <string>

namespace quorvant_core::json_once {
using Json = nlohmann::json;
// The inputs the project parses from: a std::string, and a string_view or C string.
using StringInput = nlohmann::detail::iterator_input_adapter<std::string::const_iterator>;
using CharsInput = nlohmann::detail::iterator_input_adapter<const char*>;
} // namespace quorvant_core::json_once

extern template class nlohmann::detail::serializer<quorvant_core::json_once::Json>;
extern template class nlohmann::detail::lexer<quorvant_core::json_once::Json,
                                              quorvant_core::json_once::StringInput>;
extern template class nlohmann::detail::parser<quorvant_core::json_once::Json,
                                               quorvant_core::json_once::StringInput>;
extern template class nlohmann::detail::lexer<quorvant_core::json_once::Json,
                                              quorvant_core::json_once::CharsInput>;
extern template class nlohmann::detail::parser<quorvant_core::json_once::Json,
                                               quorvant_core::json_once::CharsInput>;
extern template class nlohmann::detail::json_sax_dom_parser<quorvant_core::json_once::Json>;
extern template class nlohmann::detail::json_sax_dom_callback_parser<
    quorvant_core::json_once::Json>;
