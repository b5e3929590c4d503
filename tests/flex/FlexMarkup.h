#pragma once

#include "json/JSONDeserializer.h"
#include "platform/core/Value.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

// A markup value written as JSON text, so cases read as the ad server sends them.
inline platform::Value markup(std::string_view json)
{
    auto wrapped = JSONDeserializer::deserializer().deserializeAsDictionary("{\"v\":" + std::string(json) + "}");
    EXPECT_TRUE(wrapped) << json;
    return wrapped ? *wrapped->find("v") : platform::Value();
}

}  // namespace testing_support
