#pragma once

#include <QString>

namespace brisfold::secrets {

// The passwords, tokens and keys the program has met, so that whatever leaves for the support log
// can be masked against them: a reply or a fault that echoes one never puts it in a file. Shared
// by every thread; a secret once remembered is kept until the program ends.

// Remembers `secret`; texts shorter than minimumLength are not taken, since masking them would
// blank ordinary words.
void remember(const QString &secret);
inline constexpr qsizetype minimumLength = 3;

// `text` with every remembered secret, as written, JSON-escaped or percent-encoded, and every
// Basic or Bearer credential, replaced by "***".
QString masked(QString text);

} // namespace brisfold::secrets
