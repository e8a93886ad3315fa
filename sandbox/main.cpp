// brisfold-sandbox: the courier platform and the marketplace on loopback HTTPS, for the demo and the tests.
#include "sandbox/Sandbox.h"

#include <BuildConfig.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <pthread.h>
#include <string>

using namespace brisfold::sandbox;

namespace {

// Printed to standard output for --help, and again after the error line on standard error when an
// option lacks a value or is rejected.
void usage()
{
    std::cout << "Usage: brisfold-sandbox [options]\n"
                 "  --courier-port N        courier platform port (default from the build, 27801)\n"
                 "  --marketplace-port N    marketplace port (default from the build, 27802)\n"
                 "  --host ADDRESS          address to listen on (default 127.0.0.1)\n"
                 "  --cert FILE --key FILE  server certificate and key (default: the ones the build made)\n"
                 "  --initial-orders N      orders present at start (default 1)\n"
                 "  --order-interval S      seconds between new orders, 0 for none (default 60)\n"
                 "  --token-lifetime S      marketplace token lifetime in seconds (default 3600)\n"
                 "  --seed N                seed of the generated customers (default: the time)\n"
                 "  --courier-speed FACTOR  bookings run that many times faster (default 1: accepted\n"
                 "                          after 30 s, at the counter 2 min later, gone 1 min later,\n"
                 "                          delivered 10 min later)\n"
                 "  --courier-fault KIND    fault every courier request: slow, 500, 401, 404, broken-json;\n"
                 "                          never-accepted or cancelled: the bookings asked about;\n"
                 "                          refused: every booking refused\n"
                 "  --marketplace-fault KIND  the same for the marketplace\n"
                 "  --fault-delay MS        delay of the slow fault (default 15000)\n"
                 "  --quiet                 do not print one line per request\n";
}

// Accepts the text only when strtod read all of it and the result is not negative. For example,
// "12" gives 12 and true, while "12x", "" and "-3" give false. Fractions pass, so integer options
// truncate with a cast: "--courier-port 80.9" sets port 80.
bool number(const char *text, double &value)
{
    char *end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    SandboxOptions options = buildDefaultOptions();
    // Defaults to the current time, so each run generates different customers. A later --seed
    // overwrites it.
    options.seed = static_cast<unsigned>(std::time(nullptr));
    options.logRequests = true;
    std::string courierFault, marketplaceFault;
    // Kept apart from the options because the fault specs are built only after the loop. That way
    // --fault-delay counts whether it comes before or after --courier-fault.
    int faultDelay = 15000;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (arg == "--quiet") {
            options.logRequests = false;
            continue;
        }
        // Every option except --help and --quiet takes a value. An option given last, known or
        // not, ends here. An unknown option in the middle takes the next word as its value and
        // fails at the bad-option branch instead.
        if (i + 1 >= argc) {
            std::cerr << "brisfold-sandbox: " << arg << " needs a value (or is unknown)\n";
            usage();
            return 2;
        }
        // The pre-increment consumes the value, so the loop does not read it again as an option.
        const char *value = argv[++i];
        double n = 0;
        // Computed for every option, even though text options such as --host ignore it.
        bool isNumber = number(value, n);
        // An option whose value fails its check falls through to the final else. For example,
        // "--courier-port 70000" or "--courier-speed 0" stops the program with exit code 2 instead
        // of being ignored. Port 0 passes the check.
        if (arg == "--courier-port" && isNumber && n < 65536)
            options.courierPort = static_cast<int>(n);
        else if (arg == "--marketplace-port" && isNumber && n < 65536)
            options.marketplacePort = static_cast<int>(n);
        else if (arg == "--host")
            options.host = value;
        else if (arg == "--cert")
            options.certFile = value;
        else if (arg == "--key")
            options.keyFile = value;
        else if (arg == "--initial-orders" && isNumber)
            options.initialOrders = static_cast<int>(n);
        else if (arg == "--order-interval" && isNumber)
            options.orderIntervalSeconds = n;
        else if (arg == "--token-lifetime" && isNumber && n >= 1)
            options.tokenLifetimeSeconds = static_cast<int>(n);
        else if (arg == "--courier-speed" && isNumber && n > 0)
            options.courierSpeed = n;
        else if (arg == "--seed" && isNumber)
            options.seed = static_cast<unsigned>(n);
        else if (arg == "--fault-delay" && isNumber)
            faultDelay = static_cast<int>(n);
        else if (arg == "--courier-fault" && parseFaultKind(value))
            courierFault = value;
        else if (arg == "--marketplace-fault" && parseFaultKind(value))
            marketplaceFault = value;
        else {
            std::cerr << "brisfold-sandbox: bad option " << arg << " " << value << "\n";
            usage();
            return 2;
        }
    }
    // Both kinds passed parseFaultKind inside the loop, so dereferencing its result here never
    // meets an empty one.
    if (!courierFault.empty())
        options.courierFault = FaultSpec{*parseFaultKind(courierFault), -1, faultDelay, {}};
    if (!marketplaceFault.empty())
        options.marketplaceFault = FaultSpec{*parseFaultKind(marketplaceFault), -1, faultDelay, {}};

    // Signals go to this thread alone, which waits for them; the server threads inherit the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Without this block, SIGINT would take its default action and end the process before sigwait
    // saw it, and sandbox.stop would never run.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    Sandbox sandbox(options);
    std::string error;
    // A start failure exits with 1, apart from the 2 used for bad command lines.
    if (!sandbox.start(error)) {
        std::cerr << "brisfold-sandbox: " << error << "\n";
        return 1;
    }
    // front() and back() need a non-empty company list. The first company is printed as the
    // sign-in account and the last as the inactive one, so with a single company both lines show
    // the same account.
    const auto &company = sandbox.courier().companies().front();
    const auto &inactive = sandbox.courier().companies().back();
    // The order interval is printed truncated to whole seconds, so an interval of 1.5 prints "New
    // orders every 1 s."
    std::cout << "brisfold-sandbox is running.\n"
              << "  Trevant courier platform: https://" << options.host << ":" << sandbox.courierPort()
              << "  (management page /solicitacao/gestaoPedido)\n"
              << "  aiqfome marketplace:      https://" << options.host << ":" << sandbox.marketplacePort()
              << "  (order page /pedidos)\n"
              << "  CA certificate to trust:  " << BRISFOLD_SANDBOX_CA_FILE << "\n\n"
              << "Sign in to Brisfold with\n"
              << "  e-mail:   " << company.email << "\n"
              << "  password: " << company.password << "\n"
              << "Marketplace credentials (aiqfome) to save in Brisfold\n"
              << "  user:     " << demoMarketplaceUser << "\n"
              << "  password: " << demoMarketplacePassword << "\n"
              << "An inactive company, refused at sign-in: " << inactive.email << " / " << inactive.password
              << "\n\n"
              << (options.orderIntervalSeconds > 0
                      ? "New orders every " + std::to_string(static_cast<int>(options.orderIntervalSeconds)) +
                            " s."
                      : std::string("No new orders after the first."))
              << " Faults: POST /_sandbox/fault "
              << "{\"kind\":\"slow|500|401|404|broken-json\",\"times\":1,\"path\":\"/alfredo\"} "
              << "on either port; never-accepted or cancelled (\"reason\") for the bookings asked about; "
              << "on the courier port slow-reply or 500-reply after a booking is kept, refused (\"reason\") "
              << "for bookings; \"every\":N spoils one request in N. "
              << "DELETE /_sandbox/fault clears. Ctrl+C stops.\n"
              << std::flush;

    int received = 0;
    // Only the two blocked signals are waited for, so received is either SIGINT or SIGTERM, and
    // the two-way choice below covers every case.
    sigwait(&signals, &received);
    std::cout << "brisfold-sandbox: " << (received == SIGINT ? "SIGINT" : "SIGTERM") << ", stopping.\n"
              << std::flush;
    // Runs on this thread after the signal, so the servers stop before main returns.
    sandbox.stop();
    return 0;
}
