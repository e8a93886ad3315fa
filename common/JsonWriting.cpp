/*
 * Builds JSON fragments as text: quoted() escapes a text into a string literal, isNumber() checks
 * the JSON number grammar, and fitsDouble() checks that a number stays within what double-based
 * readers accept. bare() combines them, so a value goes out as written only when both checks pass.
 */
#include "common/JsonWriting.h"

#include <algorithm>
#include <cmath>

namespace brisfold {

namespace Json {

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// The number grammar of JSON: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isNumber(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto digit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    auto digits = [&] {
        const qsizetype start = i;
        while (digit(i))
            ++i;
        return i > start;
    };
    if (i < n && text[i] == u'-')
        ++i;
    // A leading zero takes no more integer digits, so "012" stops after the 0 and fails the final
    // i == n check.
    if (i < n && text[i] == u'0')
        ++i;
    else if (!digits())
        return false;
    if (i < n && text[i] == u'.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        if (!digits())
            return false;
    }
    // Any text left over, as in "1.5x", rejects the whole.
    return i == n;
}

bool fitsDouble(QStringView number)
{
    // Readers hold numbers as doubles and refuse some past its range outright (RapidJSON stops at
    // more than 308 integer digits or an exponent above 308, even for "0e400").
    qsizetype i = number.startsWith(u'-') ? 1 : 0;
    qsizetype integerDigits = 0;
    while (i < number.size() && number[i] >= u'0' && number[i] <= u'9') {
        ++integerDigits;
        ++i;
    }
    if (integerDigits > 308)
        return false;
    // indexOf gives -1 for a letter that is absent, so max picks whichever exponent letter is
    // present.
    const qsizetype e = std::max(number.indexOf(u'e'), number.indexOf(u'E'));
    if (e >= 0 && !number.mid(e + 1).startsWith(u'-')) {
        QStringView exponent = number.mid(e + 1);
        if (exponent.startsWith(u'+'))
            exponent = exponent.mid(1);
        // Stripping leading zeros makes "1e0308" count as 308, while "1e1000" keeps four digits
        // and is refused.
        while (exponent.size() > 1 && exponent.front() == u'0')
            exponent = exponent.mid(1);
        if (exponent.size() > 3 || exponent.toInt() > 308)
            return false;
    }
    // This catches values within both limits that still overflow: "2e308" parses to infinity.
    return std::isfinite(number.toDouble());
}

QString bare(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("null");
    // For example, "12" stays 12, while "012" and "1e400" become string literals.
    return isNumber(text) && fitsDouble(text) ? text : quoted(text);
}

} // namespace Json

} // namespace brisfold
