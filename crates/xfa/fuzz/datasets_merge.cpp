// Merges changes made from the input's last lines into the rest of it as a datasets text: the
// merge ends in bounded time and memory, and whenever it gives a text, that text reads. (That
// the bytes outside the edits are kept is shown by the merge tests, which compare whole texts.)

#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/data/merge.hpp"
#include "quorvant_xfa/lib.hpp"
#include "quorvant_xfa/packets.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace d = quorvant_xfa::data;

d::DataPath path_of(std::string_view line) {
    d::DataPath path;
    for (std::size_t at = 0; at < line.size() && path.size() < 70;) {
        auto end = line.find('/', at);
        if (end == std::string_view::npos) end = line.size();
        const auto step = line.substr(at, end - at);
        path.push_back({std::string(step), step.empty() ? 0u : static_cast<unsigned char>(step[0]) % 5u});
        at = end + 1;
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = quorvant_xfa::packets::to_text({data, size});
    // The text up to the first form feed is the packet; the lines after it are changes.
    const auto split = input.find('\f');
    const std::string_view text = std::string_view(input).substr(0, split);
    std::vector<d::merge::DatasetsChange> changes;
    std::vector<d::import::ImportNode> nodes{{"n", std::nullopt, {}, "v&", {}}};
    if (split != std::string::npos) {
        std::string_view rest = std::string_view(input).substr(split + 1);
        for (std::size_t at = 0; at < rest.size() && changes.size() < 16;) {
            auto end = rest.find('\n', at);
            if (end == std::string_view::npos) end = rest.size();
            const auto line = rest.substr(at, end - at);
            at = end + 1;
            if (line.empty()) continue;
            const auto body = line.substr(1);
            switch (static_cast<unsigned char>(line[0]) % 4) {
            case 0:
                changes.push_back({d::merge::DatasetsChange::Values{
                    {{"f", path_of(body), std::string(body), line.size() % 2 == 0}}}});
                break;
            case 1:
                changes.push_back({d::merge::DatasetsChange::Remove{path_of(body)}});
                break;
            case 2:
                changes.push_back({d::merge::DatasetsChange::Import{nodes}});
                break;
            default:
                changes.push_back({d::merge::DatasetsChange::Image{path_of(body), "image/png", "QQ=="}});
                break;
            }
        }
    }
    for (const bool whole : {false, true}) {
        std::vector<std::string> notes;
        // One change at a time: whatever a change gives must read.
        for (const auto& change : changes) {
            const auto outcome = d::merge::merge(text, whole, change, notes);
            if (outcome.kind != d::merge::MergeOutcome::Kind::Changed) continue;
            if (!d::merge::readable(outcome.text, whole, notes)) std::abort();
        }
        (void)d::merge::merge_all(text, whole, changes, notes);
    }
    return 0;
}
