#pragma once

#include "common/HttpClient.h"
#include "support/HttpsFake.h"
#include "support/MainWindowHarness.h"

namespace brisfold::test {

// The main window's options that point the courier platform at a loopback fake it trusts.
inline MainWindowHarness::Options courierAt(const HttpsFake &courier)
{
    HttpClient::setExtraCaFile(HttpsFake::caFile());
    MainWindowHarness::Options options;
    options.courierUrl = courier.baseUrl();
    return options;
}

// The same for both web services.
inline MainWindowHarness::Options servicesAt(const HttpsFake &courier, const HttpsFake &marketplace)
{
    MainWindowHarness::Options options = courierAt(courier);
    options.marketplaceUrl = marketplace.baseUrl();
    return options;
}

} // namespace brisfold::test
