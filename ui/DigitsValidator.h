#pragma once

#include <QValidator>
#include <functional>

namespace brisfold {

// Accepts ASCII digits only, any number of them (the empty text included).
class DigitsValidator final : public QValidator
{
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;

    // Told of a text refused that grew by more than one character at once (a paste or a drop,
    // not a key), so that it need not vanish unnoticed.
    void setPasteRejectedHandler(std::function<void(const QString &input)> handler)
    {
        pasteRejected_ = std::move(handler);
    }

private:
    std::function<void(const QString &)> pasteRejected_;
    mutable qsizetype acceptedLength_ = 0; // of the last text accepted
};

} // namespace brisfold
