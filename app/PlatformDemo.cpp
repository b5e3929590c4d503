// A small demo of the platform core, run by the README's run command until
// the sound board application lands.
#include "platform/core/Date.h"
#include "platform/core/RunLoop.h"
#include "platform/core/Timer.h"
#include "platform/core/Value.h"

#include <cstdio>

using namespace platform;

int main()
{
    std::printf("Tarnwick platform demo: the sound board application is not built yet.\n");
    std::printf("This shows the main run loop with a repeating and a one-shot timer.\n");
    int ticks = 0;
    Timer::scheduled(0.25, true, [&](Timer& timer) {
        std::printf("tick %d at %s\n", ++ticks, Date::now().description().c_str());
        if (ticks == 4)
            timer.invalidate();
    });
    Timer::scheduled(1.2, false, [](Timer&) {
        Value summary = Value::dictionary({{"timers", 2}, {"finished", true}});
        std::printf("done: %s\n", summary.description().c_str());
        RunLoop::main().quit();
    });
    RunLoop::main().run();
    return 0;
}
