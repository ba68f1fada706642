#pragma once

#include <QObject>

namespace korvel {

/**
 * Makes Enter press the focused button anywhere in the application, as Space does. Outside dialogs Qt
 * gives Enter to no button, so a keyboard user who tabbed to "Guardar conteo" or "Abrir caja" would press
 * Enter and see nothing happen; inside a dialog Qt gives it only to buttons left "auto default", and
 * otherwise presses the dialog's default button (or nothing) instead of the one the user tabbed to.
 * Enter in a field is left alone, so a dialog's default button still answers it there.
 */
class EnterClicksButtons : public QObject
{
    Q_OBJECT

public:
    /** Watches the key presses of the whole application while it exists. */
    explicit EnterClicksButtons(QObject* parent = nullptr);
    ~EnterClicksButtons() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace korvel
