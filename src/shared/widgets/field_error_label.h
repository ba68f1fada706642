#pragma once

#include <QLabel>
#include <QPointer>
#include <functional>

class QLineEdit;

namespace korvel {

/**
 * The line under a form field that cannot read what was typed: the theme's error colour, wrapped, and
 * hidden while there is nothing to say. It only explains; the field keeps the typed text.
 */
class FieldErrorLabel : public QLabel
{
    Q_OBJECT

public:
    explicit FieldErrorLabel(const QString& objectName, QWidget* parent = nullptr);

    /** Shows @p message, or hides the line for the empty text. */
    void setMessage(const QString& message);

    /**
     * A line for @p field, named after it (its object name + "Error"), that shows @p errorOf of the text
     * each time the text changes (so after the field's first text). The caller places it under the field.
     */
    static FieldErrorLabel* watching(QLineEdit* field, std::function<QString(const QString&)> errorOf);
    /**
     * watching() with every refusal of money text that may not be negative (EntryBounds::amountRefusal):
     * unreadable text, a thousands comma, past the largest amount, a third decimal, below zero. The money field also
     * selects its text when it takes the focus (SelectOnFocus), so a prefilled amount is replaced by what is typed, not
     * extended.
     */
    static FieldErrorLabel* forAmount(QLineEdit* field);

    /**
     * True when the line shows a message: the field it watches then takes the focus, so that what it
     * refuses is corrected before the form goes on. False for a line that shows nothing.
     */
    bool focusIfRefused() const;

    bool hasHeightForWidth() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    /** Takes the height the wrapped message needs at the line's width as its minimum. */
    void holdWholeHeight();

    QPointer<QLineEdit> _field;
};

} // namespace korvel
