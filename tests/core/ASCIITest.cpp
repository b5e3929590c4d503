#include "platform/core/ASCII.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using platform::ASCII;

// Numbers for machines read the same under any locale: printf's "%.Nf" in
// the C locale, never a decimal comma.
TEST(ASCIITest, FixedPointIsTheCLocalesWhateverTheLocale)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.0, 6, "0.000000"},           {-7.25, 6, "-7.250000"},         {999999939.75, 6, "999999939.750000"},
        {37.331820, 6, "37.331820"},    {1e20, 2, "100000000000000000000.00"}, {0.5, 0, "0"},
        {1.0000004, 6, "1.000000"},     {-0.0, 1, "-0.0"},
    };
    // A decimal-comma locale when the machine has one; the result must not change.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C"}) {
        if (std::setlocale(LC_NUMERIC, name))
            break;
    }
    for (const auto& c : cases)
        EXPECT_EQ(ASCII::fixed(c.value, c.decimals), c.text) << c.value;
    std::setlocale(LC_NUMERIC, saved.c_str());
}
