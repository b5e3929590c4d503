#include "sandbox/FaultSwitches.h"

#include <cstdlib>

namespace sandbox {

FaultSwitches::Fault FaultSwitches::Fault::fromQuery(std::string_view query)
{
    Fault fault;
    while (!query.empty()) {
        auto amp = query.find('&');
        auto pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        auto equals = pair.find('=');
        auto key = pair.substr(0, equals);
        std::string value(equals == std::string_view::npos ? "1" : pair.substr(equals + 1));
        bool on = value != "0" && value != "false";
        if (key == "delay")
            fault.delay = std::strtod(value.c_str(), nullptr);
        else if (key == "status")
            fault.status = std::atoi(value.c_str());
        else if (key == "truncate")
            fault.truncate = on;
        else if (key == "garbage")
            fault.garbage = on;
        else if (key == "huge")
            fault.huge = on;
    }
    return fault;
}

std::string FaultSwitches::Fault::description() const
{
    std::string text = "delay=" + std::to_string(delay);
    if (status)
        text += " status=" + std::to_string(*status);
    if (truncate)
        text += " truncate";
    if (garbage)
        text += " garbage";
    if (huge)
        text += " huge";
    return text;
}

void FaultSwitches::set(std::string path, Fault fault)
{
    std::lock_guard lock(mutex_);
    faults_[std::move(path)] = fault;
}

void FaultSwitches::clear(std::string_view path)
{
    std::lock_guard lock(mutex_);
    if (auto it = faults_.find(path); it != faults_.end())
        faults_.erase(it);
}

void FaultSwitches::clearAll()
{
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<FaultSwitches::Fault> FaultSwitches::forPath(std::string_view path) const
{
    std::lock_guard lock(mutex_);
    if (auto it = faults_.find(path); it != faults_.end())
        return it->second;
    return std::nullopt;
}

std::string FaultSwitches::description() const
{
    std::lock_guard lock(mutex_);
    std::string text;
    for (const auto& [path, fault] : faults_)
        text += path + " " + fault.description() + "\n";
    return text;
}

}  // namespace sandbox
