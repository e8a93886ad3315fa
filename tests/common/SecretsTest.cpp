// Masking the secrets the program has met, in every form a reply may echo them.
#include "common/Secrets.h"

#include <gtest/gtest.h>

using namespace brisfold;

TEST(Secrets, EveryRememberedSecretAndEveryCredentialIsMaskedInAnyFormAReplyEchoesIt)
{
    secrets::remember(QStringLiteral("s3nha \"forte\"/1"));
    secrets::remember(QStringLiteral("tok-abc"));
    secrets::remember(QStringLiteral("tok-abcdef")); // holds the one above
    secrets::remember(QStringLiteral("ab"));         // too short to take
    // A remembered secret is masked as written, JSON-escaped or percent-encoded, and the longer of
    // two overlapping secrets is masked whole. After a Basic or Bearer word in any case and
    // whitespace, the next token is masked. That does not happen inside a word or when nothing
    // follows. The two-character secret is never taken.
    const struct
    {
        const char *what;
        QString text;
        QString expected;
    } cases[] = {
        {"as written", QStringLiteral("senha s3nha \"forte\"/1 errada"), QStringLiteral("senha *** errada")},
        {"JSON-escaped", QStringLiteral(R"({"senha":"s3nha \"forte\"/1"})"),
         QStringLiteral(R"({"senha":"***"})")},
        {"percent-encoded", QStringLiteral("?senha=s3nha%20%22forte%22%2F1&x=1"),
         QStringLiteral("?senha=***&x=1")},
        {"the longer secret whole", QStringLiteral("token tok-abcdef e tok-abc"),
         QStringLiteral("token *** e ***")},
        {"a Bearer credential never seen", QStringLiteral("Authorization: Bearer eyJ0.eyJz-x_y/z="),
         QStringLiteral("Authorization: Bearer ***")},
        {"a Basic credential never seen", QStringLiteral("basic ZG9ubzpwdw=="), QStringLiteral("basic ***")},
        {"two credentials, wide gaps", QStringLiteral("BASIC \t a1 e bearer  b2;"),
         QStringLiteral("BASIC *** e bearer ***;")},
        {"a scheme inside a word, or alone", QStringLiteral("xBasic abc; Bearer"),
         QStringLiteral("xBasic abc; Bearer")},
        {"a short text left alone", QStringLiteral("abacate ab"), QStringLiteral("abacate ab")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case is checked against the same set of remembered secrets.
        EXPECT_EQ(secrets::masked(c.text), c.expected);
    }
}
