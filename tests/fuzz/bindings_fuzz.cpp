// Input bindings: any text parses to bindings or to an error that says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/desktop/input_bindings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kerb::InputBindings bindings;
    std::string error;
    if (!kerb::parse_input_bindings(std::string_view(reinterpret_cast<const char*>(data), size), bindings, error) && error.empty())
        std::abort();
    return 0;
}
