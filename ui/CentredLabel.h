#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace brisfold {

// A label whose text is centred both ways, named for the tests and the log when a name is given.
QLabel *centredLabel(const QString &text, QWidget *parent, const char *objectName = nullptr);

} // namespace brisfold
