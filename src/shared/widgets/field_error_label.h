#pragma once

#include <QLabel>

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
};

} // namespace korvel
