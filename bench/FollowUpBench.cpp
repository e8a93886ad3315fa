// Following the booked couriers: a round over 50 bookings beside a bare libcurl loop of the same 50
// requests to the same loopback fake; the longest stall of the UI event loop while rounds run on
// their worker; and, over many rounds of 20 bookings, the growth of resident memory and the
// processor time of one round, which is what an idle counter spends every 30 s. The program's side
// runs with the support log on, as in the program.
#include "bench/BenchServices.h"
#include "cycle/CourierFollowUp.h"
#include "cycle/FollowUpRunner.h"
#include "tests/support/QuietCheckEvents.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

using namespace brisfold;
using namespace brisfold::bench;
using brisfold::test::QuietCheckEvents;

namespace {

constexpr int roundBookings = 50;
constexpr int idleBookings = 20;
constexpr int briefBookings = 5;
const char *const email = "demo@brisfold.example";
const char *const password = "demo1234";

std::vector<std::string> courierHeaders(const Fakes &fakes)
{
    return {"Content-Type: application/json; charset=UTF-8", "Connection: Keep-Alive", "User-Agent: Brisfold",
            "api-key: " + fakes.options().courierApiKey, "Expect:"};
}

// `count` orders booked by the automatic dispatch, as the program books them: on the platform and
// kept in the folder's database. Returns the platform's ids.
std::vector<std::string> book(const Fakes &fakes, SignedInFolder &signedIn, int count)
{
    addOrders(signedIn.folder.databasePath(), count, true);
    const MarketplaceCheck check(signedIn.db, fakes.marketplaceSettings(), fakes.courierSettings(),
                                 signedIn.clock);
    QuietCheckEvents events;
    check.AbrirEntregaAgendarAutomatico(fakes.input(), events);
    std::vector<std::string> ids;
    const ResultSet kept = signedIn.db.query("SELECT ID_MCH FROM ENTREGAS WHERE ID_MCH <> '' ORDER BY ID");
    for (int r = 0; r < kept.rowCount(); ++r)
        ids.push_back(kept.text(r, u"ID_MCH").toStdString());
    return ids;
}

QString courierKey(const Fakes &fakes)
{
    return QString::fromStdString(fakes.options().courierApiKey);
}

void BM_FollowUpBareCurl(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fakes = std::make_unique<Fakes>();
        auto signedIn = std::make_unique<SignedInFolder>();
        const std::vector<std::string> ids = book(*fakes, *signedIn, int(state.range(0)));
        const auto headers = courierHeaders(*fakes);
        if (int(ids.size()) != state.range(0)) {
            state.SkipWithError("the bookings were not made");
            break;
        }
        state.ResumeTiming();
        for (const std::string &id : ids)
            benchmark::DoNotOptimize(bareRequest(fakes->courierUrl() + "/api/integracao/v1/request/" + id,
                                                 headers, nullptr, email, password));
        state.PauseTiming();
        signedIn.reset();
        fakes.reset();
        state.ResumeTiming();
    }
    state.counters["requests"] = double(state.range(0));
}
BENCHMARK(BM_FollowUpBareCurl)
    ->Arg(roundBookings)
    ->Arg(briefBookings)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FollowUpRound(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto fakes = std::make_unique<Fakes>();
        auto signedIn = std::make_unique<SignedInFolder>();
        if (int(book(*fakes, *signedIn, int(state.range(0))).size()) != state.range(0)) {
            state.SkipWithError("the bookings were not made");
            break;
        }
        const CourierFollowUp followUp(signedIn->db, fakes->courierSettings(), signedIn->clock);
        auto log = std::make_unique<LogOn>();
        state.ResumeTiming();
        const FollowUpResult result = followUp.run(courierKey(*fakes));
        state.PauseTiming();
        if (result.asked != state.range(0) || result.unreachable != 0) {
            state.SkipWithError(("asked " + std::to_string(result.asked)).c_str());
            break;
        }
        log.reset();
        signedIn.reset();
        fakes.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FollowUpRound)
    ->Arg(roundBookings)
    ->Arg(briefBookings)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Rounds of `range(0)` bookings through the runner, one after the other, while the UI thread runs
// a 1 ms probe timer; the fakes in a child process. Reports the longest gap between probe ticks
// (and without the time the UI thread only waited for a processor), the growth of resident memory
// from the tenth round to the last, and the processor time of one round as a share of the 30 s
// between rounds.
void BM_FollowUpRounds(benchmark::State &state)
{
    const int rounds = int(state.range(1));
    double longestMs = 0, longestOwnMs = 0, growthMiB = 0, idlePercent = 0;
    for (auto _ : state) {
        const std::unique_ptr<Fakes> fakes = Fakes::inChildProcess();
        LogOn log;
        SignedInFolder signedIn;
        if (int(book(*fakes, signedIn, int(state.range(0))).size()) != state.range(0)) {
            state.SkipWithError("the bookings were not made");
            break;
        }
        FollowUpRunner runner(
            signedIn.db, fakes->courierSettings(), signedIn.clock, [] { return true; },
            [key = courierKey(*fakes)] { return key; });
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QElapsedTimer sinceTick;
        qint64 waitedAtTick = 0, longestNs = 0, longestOwnNs = 0;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 gap = sinceTick.nsecsElapsed();
            const qint64 waited = runQueueWaitNs();
            longestNs = std::max(longestNs, gap);
            longestOwnNs = std::max(longestOwnNs, gap - (waited - waitedAtTick));
            sinceTick.restart();
            waitedAtTick = waited;
        });
        int ended = 0;
        bool failed = false;
        qint64 residentAtTenth = 0;
        double processorAtTenth = 0;
        QEventLoop loop;
        QObject::connect(&runner, &FollowUpRunner::roundEnded, &loop, [&](const FollowUpResult &result) {
            failed = failed || result.asked != state.range(0) || result.unreachable != 0;
            if (++ended == std::min(10, rounds - 1)) {
                residentAtTenth = statusKiB("VmRSS");
                processorAtTenth = processorMs();
            }
            if (ended == rounds || failed)
                loop.quit();
            else
                QTimer::singleShot(0, &runner, &FollowUpRunner::runNow);
        });
        sinceTick.start();
        waitedAtTick = runQueueWaitNs();
        probe.start();
        runner.runNow();
        loop.exec();
        probe.stop();
        if (failed) {
            state.SkipWithError("a round did not ask every booking");
            break;
        }
        const int measured = rounds - std::min(10, rounds - 1);
        growthMiB = double(statusKiB("VmRSS") - residentAtTenth) / 1024.0;
        // The probe's own ticks are the UI thread's, not the round's: a lower bound is kept honest
        // by leaving them in.
        idlePercent =
            (processorMs() - processorAtTenth) / measured / double(FollowUpRunner::intervalMs) * 100.0;
        longestMs = double(longestNs) / 1e6;
        longestOwnMs = double(longestOwnNs) / 1e6;
    }
    state.counters["longest_stall_ms"] = longestMs;
    state.counters["longest_own_stall_ms"] = longestOwnMs;
    state.counters["rss_growth_mib"] = growthMiB;
    state.counters["idle_percent"] = idlePercent;
}
BENCHMARK(BM_FollowUpRounds)
    ->Args({idleBookings, 1000})
    ->Args({briefBookings, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return runWindowedServiceBenchmarks(argc, argv);
}
