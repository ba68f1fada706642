#pragma once

#include "korvel_register_shared/cash_count.h"
#include "modules/cash_register/presentation/cash_movement_dialog.h"
#include "modules/cash_register/presentation/cash_register_history_screen.h"
#include "modules/cash_register/presentation/cash_register_screen.h"
#include "modules/cash_register/presentation/close_register_screen.h"
#include "modules/cash_register/presentation/closing_exit.h"
#include "modules/cash_register/presentation/shift_change_screen.h"
#include "repositories/business_profile_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/user_repository.h"
#include "repositories/watched_products_repository.h"
#include "services/app_services_fixture.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"
#include "support/case_name.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSemaphore>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace korvel::test {

/** The "Corte" tab in a window under a root navigator, with the exit and its backup replaced. */
class RegisterScreensTest : public AppServicesFixture
{
protected:
    void SetUp() override
    {
        runAndWait([](Repositories& r) { r.users().ensureDefaultUser(); });
        ClosingExit::exit() = [this](int code) { exitCodes.push_back(code); };
        ClosingExit::backup() = [this](Repositories&, const BackupProgressSink& progress) -> QString {
            for (const BackupProgress& step : backupSteps)
                progress(step);
            if (holdBackup)
                backupReleased.acquire();
            if (backupFails)
                throw KorvelError(QStringLiteral("Disco lleno"));
            return QStringLiteral("/tmp/respaldo.kvrb");
        };
    }

    void TearDown() override
    {
        // A test that failed while the backup was held must not leave the worker waiting.
        if (holdBackup)
            backupReleased.release();
        ClosingExit::exit() = [](int code) { QCoreApplication::exit(code); };
        ClosingExit::backup() = {};
    }

    void show(QWidget* routes)
    {
        navigator = new RootNavigator(routes);
        navigator->bindEscape(services.shortcuts());
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(navigator);
        window.resize(1100, 760);
        window.show();
        QApplication::setActiveWindow(&window);
    }

    template <typename Widget> Widget* find(const QString& name) { return window.findChild<Widget*>(name); }

    /** The visible top-level widget (a dialog or message box) with this object name. */
    template <typename Widget = QWidget> Widget* topLevel(const QString& name)
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == name && widget->isVisible())
                return qobject_cast<Widget*>(widget);
        }
        return nullptr;
    }

    bool labelShown(QWidget* root, const QString& text)
    {
        for (QLabel* label : root->findChildren<QLabel*>()) {
            if (label->text() == text && label->isVisibleTo(root))
                return true;
        }
        return false;
    }

    /** Closed shifts of this device opened at @p openings, the third $20.00 over, the others $50.00 short. */
    void addClosedShifts(const std::vector<QDateTime>& openings)
    {
        runAndWait([openings](Repositories& r) {
            SqlConnection& db = r.database().connection();
            int n = 0;
            for (const QDateTime& opened : openings) {
                CashRegistersCompanion row = CashRegistersCompanion::insert(
                    QStringLiteral("closed-%1").arg(++n), opened, QStringLiteral("local-admin"), 0,
                    QStringLiteral("KV-0123456789"));
                row.status = QStringLiteral("closed");
                row.closedAt = opened.addSecs(3600);
                row.differenceCents = n == 3 ? 2000 : -5000;
                db.insert(CashRegistersTable(), row);
            }
        });
    }

    std::optional<CashRegister> openShift()
    {
        const QString device = services.deviceId();
        return runAndWait([device](Repositories& r) { return r.cashRegisters().openRegister(device); });
    }

    CashRegister openWithCount(qint64 floatCents, qint64 countedCents)
    {
        const QString device = services.deviceId();
        return runAndWait([device, floatCents, countedCents](Repositories& r) {
            const CashRegister shift = r.cashRegisters().open(device, floatCents, QStringLiteral("local-admin"));
            CashCount count;
            count.simpleTotalCents = countedCents;
            r.cashRegisters().saveCountDraft(count.toJsonString(), count.totalCents(), shift);
            return *r.cashRegisters().openRegister(device);
        });
    }

    /** The movement dialog of @p type ("cash_in", "cash_out") over the "Corte" tab of a shift opened with $100.00. */
    struct MovementForm
    {
        CashRegister shift;
        QDialog* dialog = nullptr;
        QLineEdit* amount = nullptr;
        BusyButton* record = nullptr;
        QLabel* error = nullptr;
    };
    MovementForm openMovementDialog(const QString& type)
    {
        MovementForm form;
        form.shift = openWithCount(10000, 10000);
        show(new CashRegisterScreen(services));
        EXPECT_TRUE(waitUntil([&] { return find<QLabel>(QStringLiteral("expectedCashLabel")) != nullptr; }));
        form.dialog = showCashMovementDialog(services, &window, form.shift.id, type);
        form.amount = form.dialog->findChild<QLineEdit*>(QStringLiteral("amountLineEdit"));
        EXPECT_TRUE(waitUntil([&] { return form.amount->hasFocus(); }));
        form.record = form.dialog->findChild<BusyButton*>(QStringLiteral("registerMovementButton"));
        form.error = form.dialog->findChild<QLabel*>(QStringLiteral("amountLineEditError"));
        return form;
    }

    /** Shows the closing of @p shift and confirms it by keyboard: the question it asks (nullptr when none shows). */
    QMessageBox* askToClose(const CashRegister& shift)
    {
        show(new QWidget);
        navigator->push(new CloseRegisterScreen(services, shift));
        auto* confirm = find<BusyButton>(QStringLiteral("confirmButton"));
        EXPECT_TRUE(confirm && confirm->isEnabled());
        if (!confirm)
            return nullptr;
        confirm->setFocus();
        QTest::keyClick(confirm, Qt::Key_Return);
        QMessageBox* question = nullptr;
        waitUntil([&] { return (question = topLevel<QMessageBox>(QStringLiteral("confirmCloseDialog"))); });
        return question;
    }

    /** Closes @p shift by keyboard and answers "Caja cerrada" (nullptr when it never shows). */
    QDialog* closeToResult(const CashRegister& shift)
    {
        QMessageBox* question = askToClose(shift);
        if (!question)
            return nullptr;
        QTest::keyClick(question, Qt::Key_Return); // "Sí, cerrar caja" is the default.
        QDialog* result = nullptr;
        waitUntil([&] { return (result = topLevel<QDialog>(QStringLiteral("registerClosedDialog"))); });
        return result;
    }

    QWidget window;
    RootNavigator* navigator = nullptr;
    std::vector<int> exitCodes;
    bool backupFails = false;
    /** Steps the replaced backup reports before it answers. */
    std::vector<BackupProgress> backupSteps;
    /** When set, the replaced backup waits on the database worker for backupReleased. */
    bool holdBackup = false;
    QSemaphore backupReleased;
};

} // namespace korvel::test
