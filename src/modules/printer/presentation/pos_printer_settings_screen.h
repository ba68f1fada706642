#pragma once

#include "korvel_register_shared/printer_settings.h"

#include <QFuture>
#include <QList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QStackedWidget;

namespace korvel {

class BusyButton;
class PrinterSettingsController;

/**
 * The "Impresora" settings page: which installed printer receives the tickets, the paper width, whether
 * a ticket prints at checkout, and a test print. Every choice is stored at once through the controller.
 */
class PosPrinterSettingsScreen : public QWidget
{
    Q_OBJECT

public:
    /** Lists the printers that can be chosen off the UI thread; the future fails with the error to show. */
    using Discover = std::function<QFuture<QList<PrinterDevice>>()>;
    /** Sends the test ticket; the future fails with the error to show. */
    using TestPrint = std::function<QFuture<void>()>;

    PosPrinterSettingsScreen(PrinterSettingsController& controller, Discover discover, TestPrint testPrint,
                             QWidget* parent = nullptr);

    /** Lists the printers again (the refresh buttons); only the newest listing is shown. */
    void refreshPrinters();

private:
    QWidget* buildConnectionCard();
    QWidget* buildPrinterChoice();
    QWidget* buildPaperWidth();
    QWidget* buildSwitch();
    QWidget* buildRetryRow(const QString& objectName, const QString& title, QLabel* subtitle);
    void showDevices(const QList<PrinterDevice>& devices);
    void showState(const PrinterSettings& state);
    void choosePrinter(int index);
    void runTestPrint();
    void saveOrShow(const std::function<void()>& save);

    PrinterSettingsController& _controller;
    Discover _discover;
    TestPrint _testPrint;
    QList<PrinterDevice> _devices;
    int _listing = 0;

    QStackedWidget* _printerChoice = nullptr;
    QLabel* _discoveryError = nullptr;
    QComboBox* _printerCombo = nullptr;
    QButtonGroup* _paperWidth = nullptr;
    QCheckBox* _printingSwitch = nullptr;
    QLabel* _switchSubtitle = nullptr;
    BusyButton* _testButton = nullptr;
};

} // namespace korvel
