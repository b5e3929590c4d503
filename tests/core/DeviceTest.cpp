/*
 * Checks Device: identifierFor turns a machine id and an application identifier into a
 * 40-character identifier that is equal for equal inputs and changes when either input changes.
 * current() reports facts about the running system, and numericVersion trims a kernel release
 * string.
 */
#include "platform/core/Device.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(DeviceTest, IdentifierIsStablePerApplicationAndHidesTheMachineId)
{
    std::string machine = "0123456789abcdef0123456789abcdef";
    std::string a = Device::identifierFor(machine, "com.tarnwick.soundboard");
    EXPECT_EQ(a.size(), 40u);
    EXPECT_EQ(a, Device::identifierFor(machine, "com.tarnwick.soundboard"));
    EXPECT_NE(a, Device::identifierFor(machine, "com.other.app"));
    EXPECT_NE(a, Device::identifierFor("fedcba9876543210fedcba9876543210", "com.tarnwick.soundboard"));
    // The machine id's first eight characters must not appear in the result, so the raw id cannot
    // be read back from it.
    EXPECT_EQ(a.find(machine.substr(0, 8)), std::string::npos);
}

TEST(DeviceTest, FactsFromTheRunningSystem)
{
    const auto& facts = Device::current();
    EXPECT_EQ(facts.systemName, "Linux");
    EXPECT_FALSE(facts.model.empty());
    EXPECT_FALSE(facts.machine.empty());
    EXPECT_EQ(facts.uniqueIdentifier.size(), 40u);
    EXPECT_EQ(facts.systemVersion.find_first_not_of("0123456789."), std::string::npos);
    // The leading run of digits and dots is kept, and text with no such run gives "0".
    EXPECT_EQ(Device::numericVersion("6.1.0-13-amd64"), "6.1.0");
    EXPECT_EQ(Device::numericVersion("weird"), "0");
}
