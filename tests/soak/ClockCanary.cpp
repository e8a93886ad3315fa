// The machine's own hiccups, for the working day's UI stalls: a process that only sleeps 2 ms at a
// time and writes down every wake that came late, as "HH:MM:SS.mmm late-ms N" (the time it woke).
// A sleeper is put ahead of busy threads when it wakes, so a late wake is the machine's: its
// processors held by something else than ordinary threads, or a virtual machine's idle processor
// woken late by its host, which the woken program's own scheduling figures do not show.
// Usage: brisfold-clock-canary FILE (appended to; runs until it is killed)

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::FILE *out = std::fopen(argv[1], "a");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    using namespace std::chrono;
    constexpr auto period = milliseconds(2);
    // Under this, a wake is as on any idle machine.
    constexpr auto writtenOver = milliseconds(3);
    auto due = steady_clock::now() + period;
    for (;;) {
        std::this_thread::sleep_until(due);
        const auto woke = steady_clock::now();
        if (woke - due > writtenOver) {
            const auto wall = system_clock::now();
            const std::time_t seconds = system_clock::to_time_t(wall);
            std::tm local{};
            localtime_r(&seconds, &local);
            const auto ms = duration_cast<milliseconds>(wall.time_since_epoch()).count() % 1000;
            std::fprintf(out, "%02d:%02d:%02d.%03d late-ms %.1f\n", local.tm_hour, local.tm_min, local.tm_sec,
                         int(ms), duration<double, std::milli>(woke - due).count());
            std::fflush(out);
        }
        due = woke + period;
    }
}
