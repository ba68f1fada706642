#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

namespace korvel {

/**
 * Keeps the keyboard where a cashier expects it around every dialog of the application: a dialog opens
 * active with the keyboard in its first field (unless the dialog chose its own focus), and when it closes
 * the keyboard goes back to the widget that had it before, its window active again. Neither happens by
 * itself everywhere: without a window manager nothing activates a new window or hands the activation
 * back when it closes, and with one the activation may come after the first keys were typed.
 *
 * It also mends a dialog whose default button was marked before its button box joined the dialog: Qt
 * registers the default only when the button itself changes parent, so such a dialog made the first
 * button in tab order ("Cancelar") its default, and Enter in an empty field closed it.
 */
class DialogFocus : public QObject
{
    Q_OBJECT

public:
    /** Watches every dialog of the application while it exists. */
    explicit DialogFocus(QObject* parent = nullptr);
    ~DialogFocus() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void opened(QDialog* dialog);
    void closed(QWidget* dialog);

    QHash<const QWidget*, QPointer<QWidget>> _returnTo;
};

/**
 * The first widget of @p dialog's tab order that takes input (a text, number or date field, a list, a
 * drop-down, a check box), visible and enabled; null when it has none, as a message box.
 */
QWidget* firstDialogField(QWidget* dialog);

} // namespace korvel
