#pragma once
// The password a corpus file opens with, read from its manifest text ("'<password> (<kind>)'").

#include "quorvant_testkit/corpus.hpp"

#include <optional>
#include <string>

namespace quorvant_testkit {

// The quoted password (possibly empty); none when the manifest gives none or does not quote it.
std::optional<std::string> corpus_password(const CorpusFile& file);

}  // namespace quorvant_testkit
