/*
 * Accepts text made only of ASCII digits and remembers the last accepted length, to spot a refusal
 * that grew by more than one character.
 */
#include "ui/DigitsValidator.h"

#include <algorithm>

namespace brisfold {

QValidator::State DigitsValidator::validate(QString &input, int & /*position*/) const
{
    const bool digits =
        std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits)
        acceptedLength_ = input.size();
    else if (pasteRejected_ && input.size() > acceptedLength_ + 1)
        pasteRejected_(input);
    return digits ? Acceptable : Invalid;
}

} // namespace brisfold
