#pragma once

#include "../shell_fixture.h"
#include "repositories/client_repository.h"
#include "repositories/membership_repository.h"
#include "shared/widgets/snack_bar.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>

namespace korvel::test {

/** The container with the clients module on, signed in as the owner, and helpers to drive a screen by keyboard. */
class ClientsScreenTest : public ShellFixture
{
protected:
    ClientsScreenTest()
    {
        setModules({ModuleKey::clients});
        signIn(QStringLiteral("local-admin"));
    }

    Client addClient(const ClientFields& fields)
    {
        return runAndWait([fields](Repositories& r) { return r.clients().create(fields); });
    }
    Product addPlan(const QString& name, qint64 cents, int days)
    {
        return runAndWait([=](Repositories& r) { return r.memberships().createPlan(name, cents, days); });
    }

    /** The visible dialog named @p name anywhere under @p root. */
    template <typename Dialog = QDialog> static Dialog* dialog(QWidget* root, const QString& name)
    {
        return visibleChild<Dialog>(root, name);
    }
    static QString text(QWidget* parent, const QString& name) { return labelText(parent, name); }
    static void type(const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); }
    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }
    /** The object name of the widget with the keyboard focus, empty without one. */
    static QString focusedName()
    {
        QWidget* focused = QApplication::focusWidget();
        return focused ? focused->objectName() : QString();
    }
    QString snack() { return SnackBar::of(&window)->currentMessage(); }
    /** Gives the window the keyboard again after a dialog closed (no window manager does it offscreen). */
    void reactivate()
    {
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace korvel::test
