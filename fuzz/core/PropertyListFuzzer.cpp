// Strings tables arrive from the network: whatever parses must serialize and
// parse back to an equal value, and nothing may crash.

#include "platform/core/PropertyList.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)platform::PropertyList::parseStringsTable(text);
    auto parsed = platform::PropertyList::parse(text);
    if (parsed.isError())
        return 0;
    auto again = platform::PropertyList::parse(platform::PropertyList::serialize(parsed.value()));
    if (again.isError() || !(again.value() == parsed.value())) {
        std::fprintf(stderr, "round trip failed:\n%s\n", parsed.value().description().c_str());
        std::abort();
    }
    return 0;
}
