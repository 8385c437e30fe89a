// Reads arbitrary bytes as a user's XFA data file and writes what it imports back as markup:
// bounded time and memory whatever the nesting, the attributes or the size.

#include "quorvant_xfa/data/import.hpp"
#include "quorvant_xfa/packets.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace imp = quorvant_xfa::data::import;
    const std::string text = quorvant_xfa::packets::to_text({data, size});
    for (const auto& root : {std::optional<std::string>{}, std::optional<std::string>("form1")}) {
        const auto nodes = imp::parse_data_file(text, root);
        if (!nodes) continue;
        (void)imp::count(*nodes);
        std::string out;
        for (const auto& node : *nodes) imp::serialize_node(node, "xfa", out, 0);
    }
    return 0;
}
