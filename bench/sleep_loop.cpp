// The playing program's wake-ups and nothing else: a thread that sleeps 5 ms
// at a time and a main loop that sleeps 10 ms at a time, through the same
// Sleep, for the given seconds (20 by default). bench/play-cpu sets the
// program's CPU use beside this one's.
#include <atomic>
#include <cstdlib>
#include <thread>

#include "platform/platform.h"

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    std::atomic<bool> stop{false};
    std::thread output([&stop] {
        while (!stop.load()) Sleep(5);
    });
    for (int pass = 0; pass < seconds * 100; ++pass) Sleep(10);
    stop.store(true);
    output.join();
    return 0;
}
