#pragma once

#include "ui/MessageBoxes.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace brisfold::test {

// Records the messages and questions a user would have been shown, instead of opening modal
// boxes; timed questions get `answer`, the others the next of `yesNoAnswers`.
class RecordingMessageBoxes final : public MessageBoxes
{
public:
    void showMessage(QWidget *, const QString &text) override
    {
        shown.append(text);
        if (whenShown)
            whenShown(text);
    }
    bool PerguntaComTempo(QWidget *, const QString &text) override
    {
        asked.append(text);
        return answer;
    }

    bool askYesNo(QWidget *, const QString &text) override
    {
        asked.append(text);
        if (yesNoAnswers.isEmpty())
            return false;
        return yesNoAnswers.takeFirst();
    }

    int askChoice(QWidget *, const QString &text, const QStringList &buttons, int fallback) override
    {
        asked.append(text);
        choiceButtons = buttons;
        if (choiceAnswers.isEmpty())
            return fallback;
        return choiceAnswers.takeFirst();
    }

    QStringList shown;
    // Looks at the window as the message is shown, as the user would see it.
    std::function<void(const QString &)> whenShown;
    QStringList asked;
    bool answer = false;
    // Answers to askYesNo in order; No once they run out, as the box's default.
    QList<bool> yesNoAnswers;
    // Answers to askChoice in order, as button indexes; the fallback once they run out, as
    // Escape or the close box would give.
    QList<int> choiceAnswers;
    QStringList choiceButtons; // of the last choice asked
};

} // namespace brisfold::test
