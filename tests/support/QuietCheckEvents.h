#pragma once

#include "cycle/MarketplaceCheck.h"

namespace brisfold::test {

// A check's reports dropped, with the user signed in throughout, for a check run off the window.
class QuietCheckEvents final : public CheckEvents
{
public:
    void statusText(const QString &) override {}
    void showNotice(const QString &) override {}
    void hideNotice() override {}
    void credentialsRefused() override {}
    void paymentTypeMissing(const QString &) override {}
    bool signedIn() const override { return true; }
};

} // namespace brisfold::test
