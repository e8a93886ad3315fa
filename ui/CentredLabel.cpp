/*
 * Makes a QLabel owned by the given parent with its text centred both ways, named only when a name
 * is given.
 */
#include "ui/CentredLabel.h"

#include <QLabel>

namespace brisfold {

QLabel *centredLabel(const QString &text, QWidget *parent, const char *objectName)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    if (objectName)
        label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

} // namespace brisfold
