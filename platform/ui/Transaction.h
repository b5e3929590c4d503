#pragma once

#include <functional>

namespace platform {

// Groups layer changes made on the main thread. Animations added while an
// explicit transaction is open share one begin time, taken when the outermost
// transaction began, so they run in step however long the adding takes. A
// completion callback runs on the main run loop once every animation added
// in the transaction has stopped (at once when there were none).
//
// The open-transaction stack is a main-thread service, like the run loop.
class Transaction {
public:
    static void begin();
    static void commit();
    static bool isOpen();

    // The time animations added now count from: the shared begin time inside
    // a transaction, the clock's time outside one.
    static double mediaTime();

    static void setCompletionBlock(std::function<void()> block);

    // Used by layers: an animation added in the open transaction has begun or stopped.
    static std::function<void()> retainCompletion();

private:
    Transaction() = delete;
};

}  // namespace platform
