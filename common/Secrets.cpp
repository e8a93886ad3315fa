#include "common/Secrets.h"

#include "common/JsonWriting.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <mutex>

namespace brisfold::secrets {

namespace {

const QString mask = QStringLiteral("***");

struct Known
{
    std::mutex mutex;
    QSet<QString> secrets;
    // Every form of every secret, longest first, so a secret inside another is never masked first.
    QStringList forms;
};

Known &known()
{
    static Known instance;
    return instance;
}

} // namespace

void remember(const QString &secret)
{
    if (secret.size() < minimumLength)
        return;
    Known &k = known();
    std::lock_guard lock(k.mutex);
    if (k.secrets.contains(secret))
        return;
    k.secrets.insert(secret);
    const QString json = Json::quoted(secret).mid(1).chopped(1);
    const QString percent = QString::fromLatin1(QUrl::toPercentEncoding(secret));
    for (const QString &form : {secret, json, percent}) {
        if (!k.forms.contains(form))
            k.forms.append(form);
    }
    std::sort(k.forms.begin(), k.forms.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
}

QString masked(QString text)
{
    {
        Known &k = known();
        std::lock_guard lock(k.mutex);
        for (const QString &form : std::as_const(k.forms))
            text.replace(form, mask);
    }
    static const QRegularExpression credential(QStringLiteral("\\b(Basic|Bearer)\\s+[A-Za-z0-9._~+/=-]+"),
                                               QRegularExpression::CaseInsensitiveOption);
    text.replace(credential, QStringLiteral("\\1 ") + mask);
    return text;
}

} // namespace brisfold::secrets
