#pragma once

#include <QObject>

class QLineEdit;

namespace korvel {

/**
 * Makes a prefilled field take what is typed in place of its text: whenever the field takes the focus
 * by the keyboard or from the program (a screen focusing its first field), its whole text is selected.
 * A click keeps placing the cursor where it lands. Owned by the field.
 */
class SelectOnFocus : public QObject
{
    Q_OBJECT

public:
    static void install(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit SelectOnFocus(QLineEdit* field);
};

} // namespace korvel
