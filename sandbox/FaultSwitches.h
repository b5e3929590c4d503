#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

// Faults to inject, per request path, for testing how clients cope.
class FaultSwitches {
public:
    struct Fault {
        double delay = 0;           // seconds before the answer starts
        std::optional<int> status;  // answer with this status instead
        bool truncate = false;      // promise a body, send half, close
        bool garbage = false;       // a body of random bytes
        bool huge = false;          // a body that goes on (up to 1 GiB) while the client reads
        bool reset = false;         // reset the connection once the request is read, answering nothing

        // From a query such as "delay=2&status=500&truncate=1"; "path" is
        // skipped. Refuses (nullopt, with the reason in *error) a delay that
        // is not a number of seconds from 0 to 600, a status that is not an
        // HTTP status from 100 to 599, an on/off switch that is not 0, 1,
        // true or false, and any other key.
        static std::optional<Fault> parse(std::string_view query, std::string* error = nullptr);
        // The same for queries known to be good (tests); a bad one gives no fault.
        static Fault fromQuery(std::string_view query);
        std::string description() const;
    };

    void set(std::string path, Fault fault);
    void clear(std::string_view path);
    void clearAll();
    std::optional<Fault> forPath(std::string_view path) const;
    std::string description() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Fault, std::less<>> faults_;
};

}  // namespace sandbox
