#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <cerrno>

#include "platform/platform.h"

namespace {
struct ThreadStart {
    LPTHREAD_START_ROUTINE start;
    LPVOID parameter;
};

void* thread_trampoline(void* raw) {
    ThreadStart start = *static_cast<ThreadStart*>(raw);
    delete static_cast<ThreadStart*>(raw);
    start.start(start.parameter);
    return nullptr;
}
}  // namespace

HANDLE CreateThread(void*, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD, LPDWORD thread_id) {
    auto* data = new ThreadStart{start, parameter};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stack_size) pthread_attr_setstacksize(&attributes, stack_size);
    // The thread is never joined (the program only waits for its done flag).
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int result = pthread_create(&thread, &attributes, thread_trampoline, data);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        delete data;
        return nullptr;
    }
    if (thread_id) *thread_id = 0;
    // The handle only has to be non-null and usable for SetThreadPriority.
    static_assert(sizeof(pthread_t) <= sizeof(HANDLE));
    return reinterpret_cast<HANDLE>(thread);
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (!thread || priority != THREAD_PRIORITY_TIME_CRITICAL) return 0;
    // Real-time scheduling needs a privilege; without it the request quietly fails.
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
    return pthread_setschedparam(reinterpret_cast<pthread_t>(thread), SCHED_FIFO, &parameters) == 0;
}

void Sleep(DWORD milliseconds) {
    timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) == -1 && errno == EINTR) {
    }
}
