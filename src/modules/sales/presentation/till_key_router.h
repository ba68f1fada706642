#pragma once

#include "modules/sales/application/sales_key.h"
#include "modules/sales/application/till_ticket_controller.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QKeyEvent;
class QLineEdit;
class QWidget;

namespace korvel {

/**
 * Hands each key press of the till to whoever takes it, as the TillTicketController decides: on the
 * selling screen the screen's key map and then the focused widget (the search field); in a question a
 * scan put to the cashier and on the payment page the focused widget, or, for a scanner's code, the
 * till's search field. Keys held back go on, in order, to the till or to the widget they were pressed in.
 *
 * Every key press is seen once, where it is delivered first (the focused widget), before the shortcuts
 * of the window and the widget itself.
 */
class TillKeyRouter : public QObject
{
    Q_OBJECT

public:
    /** The parts of the selling screen that keys reach. */
    struct Till
    {
        /** A key pressed inside it goes to keyMap first. */
        QWidget* screen = nullptr;
        /** Where the till's typing goes, whatever has the focus. */
        QLineEdit* search = nullptr;
        /** The screen's key map: true when it handled the key. */
        std::function<bool(SalesKey)> keyMap;
        /** "*" typed for the till while a question or the payment page has the focus. */
        std::function<void()> asterisk;
    };

    TillKeyRouter(TillTicketController& controller, Till till, QObject* parent);
    ~TillKeyRouter() override;

    /** The payment page of the till's ticket: its keys are routed too while it exists. */
    void routePaymentPage(QWidget* page);
    /**
     * Opens @p question, a question put to the cashier for a scan, once the keys have rested (see
     * TillTicketController::questionWaitMs); never when it is gone before.
     */
    void openWhenKeysRest(QDialog* question);
    /**
     * The key reaching the till's field now is a key of a code: typed for the till (a scan), or right behind
     * another key of its run. Its "+" and "-" are characters of the code.
     */
    bool typingACode() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct HeldKey
    {
        QPointer<QWidget> target;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };

    /** Whether @p target is where this router decides: the screen, a question to the cashier, the page. */
    bool routes(const QWidget* target, bool& onTill) const;
    void openWhenKeysRest(const QPointer<QDialog>& question, std::optional<qint64> dueAt);
    /** A typed key is about to reach the till's field: the controller sees what the field holds. */
    void noteTillField();
    /** Starts the hold's timer for when the controller has it due. */
    void armHold();
    void settleHeld(TillTicketController::KeyTaker taker);
    /** Typing for the till: into its search field; the keys of its actions are dropped. */
    void typeForTill(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    void deliver(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text);

    TillTicketController& _controller;
    Till _till;
    QPointer<QWidget> _page;
    std::vector<HeldKey> _held;
    QTimer _holdTimer;
    /** Set while a key is handed on by the router itself: it passes the filter untouched. */
    bool _delivering = false;
    /** Set while a key is typed into the till's field for the till. */
    bool _typingForTill = false;
};

} // namespace korvel
