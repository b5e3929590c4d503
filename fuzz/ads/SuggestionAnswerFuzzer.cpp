// Whatever the suggestion service answers, reading it gives only the string
// elements of its "data" array, never a crash or a leak.

#include "ads/landing/AdwickSearchViewController.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto suggestions = AdwickSearchViewController::suggestionsFromAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    size_t total = 0;
    for (const auto& suggestion : suggestions)
        total += suggestion.size();
    // Every suggestion is text that stood in the answer.
    if (total > size)
        std::abort();
    return 0;
}
