/*
 * Builds each message box as a modal QMessageBox without icon, captioned by messageBoxCaption(),
 * runs it with exec() and reads the clicked button afterwards. PerguntaComTempo passes
 * questionTimeoutMs to the free askWithTimeout, which arms a single-shot timer before exec and
 * stops it once the box returns.
 */
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace brisfold {

QString messageBoxCaption()
{
    return QStringLiteral("Brisfold");
}

void MessageBoxes::showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, messageBoxCaption(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool MessageBoxes::askYesNo(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, messageBoxCaption(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    box.exec();
    // Any way of leaving the box other than clicking Yes answers false.
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

int MessageBoxes::askChoice(QWidget *parent, const QString &text, const QStringList &buttons, int fallback)
{
    QMessageBox box(QMessageBox::NoIcon, messageBoxCaption(), text, QMessageBox::NoButton, parent);
    QList<QPushButton *> added;
    for (const QString &caption : buttons) {
        // A mnemonic on the first letter, so the counter can answer from the keyboard too.
        added.append(box.addButton(u'&' + caption, QMessageBox::ActionRole));
    }
    // With fallback out of range no default or escape button is set, and that fallback is returned
    // unchanged.
    if (fallback >= 0 && fallback < added.size()) {
        box.setDefaultButton(added[fallback]);
        box.setEscapeButton(added[fallback]);
    }
    box.exec();
    // A button that is not one of the added ones gives -1 from indexOf, which maps to fallback;
    // for buttons {"Pix","Dinheiro"} with fallback 1, Escape answers 1.
    const qsizetype chosen = added.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    return chosen >= 0 ? int(chosen) : fallback;
}

bool MessageBoxes::PerguntaComTempo(QWidget *parent, const QString &text)
{
    return askWithTimeout(parent, text, questionTimeoutMs);
}

bool askWithTimeout(QWidget *parent, const QString &text, int timeoutMs)
{
    QMessageBox box(QMessageBox::NoIcon, messageBoxCaption(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::Yes);

    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setInterval(timeoutMs);
    // The box is the receiver, so the connection ends when the box is destroyed.
    QObject::connect(&timeout, &QTimer::timeout, &box, [] {
        // Only while the program is the active application: then its active window is the box.
        QPointer<QWidget> active = QApplication::activeWindow();
        if (active && active->isVisible() && active->isEnabled())
            active->close();
    });
    timeout.start();
    box.exec();
    timeout.stop();
    return box.clickedButton() == box.button(QMessageBox::Yes);
}

} // namespace brisfold
