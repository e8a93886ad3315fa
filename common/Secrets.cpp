#include "common/Secrets.h"

#include "common/JsonWriting.h"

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

bool isWordCharacter(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_';
}

bool isCredentialCharacter(QChar c)
{
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringView(u"._~+/=-").contains(c);
}

// Every "Basic <credential>" and "Bearer <credential>", in any case, starting a word: the
// credential becomes the mask. A scan of its own: a regular expression would load its engine
// into a program that needs it nowhere else.
QString maskedCredentials(const QString &text)
{
    static const QString schemes[] = {QStringLiteral("Bearer"), QStringLiteral("Basic")};
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && isWordCharacter(text[i - 1]))
            continue;
        for (const QString &scheme : schemes) {
            if (QStringView(text).mid(i, scheme.size()).compare(scheme, Qt::CaseInsensitive) != 0)
                continue;
            qsizetype start = i + scheme.size();
            while (start < text.size() && text[start].isSpace())
                ++start;
            qsizetype end = start;
            while (end < text.size() && isCredentialCharacter(text[end]))
                ++end;
            if (start == i + scheme.size() || end == start)
                continue;
            out += QStringView(text).mid(copied, i + scheme.size() - copied);
            out += u' ';
            out += mask;
            copied = end;
            i = end - 1;
            break;
        }
    }
    if (copied == 0)
        return text;
    out += QStringView(text).mid(copied);
    return out;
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
    return maskedCredentials(text);
}

} // namespace brisfold::secrets
