/*
 * Adds one labelled entry only when the value's type matches the multi-value's type. A dictionary
 * is rebuilt from its string members, so members of any other type are dropped.
 */
#include "platform/contacts/MultiValue.h"

namespace platform {

bool MultiValue::addValueAndLabel(const Value& value, std::string label)
{
    if (type_ == Type::String) {
        if (!value.isString())
            return false;
        entries_.push_back({std::move(label), value});
        return true;
    }
    if (!value.isDictionary())
        return false;
    std::vector<std::pair<std::string, Value>> members;
    for (const auto& entry : value.entries()) {
        if (entry.value.isString())
            members.emplace_back(entry.key.string(), entry.value);
    }
    entries_.push_back({std::move(label), Value::dictionary(std::move(members))});
    return true;
}

}  // namespace platform
