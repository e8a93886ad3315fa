#pragma once

#include <QString>
#include <QStringView>

namespace brisfold {

// Writing JSON texts by hand, where a document must keep a fixed layout.
namespace Json {

// The text as a JSON string literal, quotes included.
QString quoted(const QString &text);
// A JSON number as written; null when empty; otherwise a string literal, a number past the
// range of a double included.
QString bare(const QString &text);
bool isNumber(QStringView text);
// For a text that isNumber(): whether common readers take it as a double.
bool fitsDouble(QStringView number);

} // namespace Json

} // namespace brisfold
