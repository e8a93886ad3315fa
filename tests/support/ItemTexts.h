#pragma once

#include <QComboBox>
#include <QStringList>

namespace brisfold::test {

// The texts of a list's items, in order.
inline QStringList itemTexts(const QComboBox *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts.append(list->itemText(i));
    return texts;
}

} // namespace brisfold::test
