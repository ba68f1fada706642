#pragma once

#include "database/tables/cash_registers_table.h"
#include "repositories/backup_repository.h"

#include <QDialog>

class QLabel;
class QProgressBar;

namespace korvel {

class AppServices;
class BusyButton;

/**
 * "Caja cerrada": the expected and counted cash and the difference of a shift just closed. It cannot
 * be dismissed: it is left only through "Salir", which makes the exit backup and ends the application
 * (asking first, when the backup fails, whether to leave without it). While the backup is written on
 * the database worker, a line and a bar under the buttons say which step it is at and how many bytes
 * of the database it has done. "Generar PDF" writes the closing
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
    void showBackupProgress(const BackupProgress& progress);
    void hideBackupProgress();

    AppServices& _services;
    CashRegister _shift;
    BusyButton* _pdfButton;
    BusyButton* _exitButton;
    QLabel* _progressLabel;
    QProgressBar* _progressBar;
};

} // namespace korvel
