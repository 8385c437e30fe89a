#pragma once
// The AA scripts of a PDF's fields as qpdf reads them (qpdf --json with inline, decoded stream
// data): a peer tool's view of the file, independent of our own readers.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace af_test {

struct FieldScripts {
    std::string name;                           // full dotted name
    std::string ref;                            // "12 0 R"
    std::optional<std::string> value;           // /V when it is a string
    std::map<std::string, std::string> scripts; // "F", "K", "V", "C" to the script text
};

struct FormScripts {
    std::vector<FieldScripts> fields;         // fields with at least one AA script
    std::vector<std::string> order;           // /CO as field references
    std::map<std::string, std::string> names; // field reference to full name, every field
};

// None when qpdf is missing or fails on the file.
std::optional<FormScripts> read_form_scripts(const std::string& pdf);

} // namespace af_test
