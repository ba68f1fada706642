#pragma once

#include "database/tables/cash_registers_table.h"

#include <QDialog>

namespace korvel {

class AppServices;
class BusyButton;

/**
 * "Caja cerrada": the expected and counted cash and the difference of a shift just closed. It cannot
 * be dismissed: it is left only through "Salir", which makes the exit backup and ends the application
 * (asking first, when the backup fails, whether to leave without it). "Generar PDF" writes the closing
 * report under Documents/"Korvel POS Cortes" as often as pressed.
 */
class RegisterClosedDialog : public QDialog
{
    Q_OBJECT

public:
    RegisterClosedDialog(AppServices& services, const CashRegister& closedShift, QWidget* parent = nullptr);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void generatePdf();
    void leave();
    void askToLeaveWithoutBackup(const QString& error);

    AppServices& _services;
    CashRegister _shift;
    BusyButton* _pdfButton;
    BusyButton* _exitButton;
};

} // namespace korvel
