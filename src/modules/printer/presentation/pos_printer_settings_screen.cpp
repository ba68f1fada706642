/*
 * Builds a settings page that lists printers, stores the chosen one together with the paper width
 * and the print switch, and sends a test page. Choices go to the controller, whose stateChanged
 * signal runs showState, which writes the state back into the widgets. Listing is asynchronous:
 * refreshPrinters shows the busy page, and the answer selects the failed, empty or list page. The
 * build methods create the widgets that showState and refreshPrinters use, so the constructor runs
 * them first.
 */
#include "modules/printer/presentation/pos_printer_settings_screen.h"

#include "korvel_core_sql/async_result.h"
#include "korvel_register_shared/printer_settings_controller.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// The values are page indexes of the printer choice stack. buildPrinterChoice must insert its
// pages in this order, because insertWidget appends when the index is past the end, and a page
// added too early would land on another page's number.
enum ChoicePage
{
    Loading,
    Failed,
    Empty,
    List,
};

QLabel* boldLabel(const QString& text, int pointSizeDelta = 0)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSize(font.pointSize() + pointSizeDelta);
    label->setFont(font);
    return label;
}

QLabel* smallLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QFont font = label->font();
    // The text is one point smaller than the default but not below 7: 9 gives 8, and 7 stays 7. A
    // font sized in pixels reports -1 and so gets 7 as well.
    font.setPointSize(std::max(font.pointSize() - 1, 7));
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QLabel* iconLabel(QStyle* style, QStyle::StandardPixmap icon)
{
    auto* label = new QLabel;
    label->setPixmap(style->standardIcon(icon).pixmap(24, 24));
    return label;
}

} // namespace

PosPrinterSettingsScreen::PosPrinterSettingsScreen(PrinterSettingsController& controller, Discover discover,
                                                   TestPrint testPrint, QWidget* parent)
    : QWidget(parent)
    , _controller(controller)
    , _discover(std::move(discover))
    , _testPrint(std::move(testPrint))
{
    setObjectName(QStringLiteral("posPrinterSettingsScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(boldLabel(QStringLiteral("Impresora"), 6));
    layout->addWidget(buildConnectionCard());
    layout->addWidget(buildPrinterChoice());
    layout->addWidget(buildPaperWidth());
    layout->addWidget(buildSwitch());

    _testButton = new BusyButton(QStringLiteral("Imprimir prueba"));
    _testButton->setObjectName(QStringLiteral("testPrintButton"));
    setButtonIcon(_testButton, style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    connect(_testButton, &QPushButton::clicked, this, &PosPrinterSettingsScreen::runTestPrint);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(_testButton);
    testRow->addStretch();
    layout->addLayout(testRow);
    layout->addStretch();

    connect(&_controller, &PrinterSettingsController::stateChanged, this, &PosPrinterSettingsScreen::showState);
    // The signal reports later changes only, so the current state is drawn once by hand. The combo
    // box is still empty here; showDevices calls showState again once it has rows to select.
    showState(_controller.state());
    refreshPrinters();
}

QWidget* PosPrinterSettingsScreen::buildConnectionCard()
{
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(card);
    row->addWidget(iconLabel(style(), QStyle::SP_DriveHDIcon));
    auto* texts = new QVBoxLayout;
    texts->addWidget(boldLabel(QStringLiteral("Conexión detectada: USB")));
    texts->addWidget(smallLabel(QStringLiteral("En este equipo se usará una impresora térmica por USB.")));
    row->addLayout(texts, 1);
    return card;
}

// The caller supplies the subtitle label, which lets the failed page keep a pointer to it and
// change its text with each error. An empty title adds no heading. The button is named after the
// row, so "noPrintersRow" gives "noPrintersRowRetryButton".
QWidget* PosPrinterSettingsScreen::buildRetryRow(const QString& objectName, const QString& title, QLabel* subtitle)
{
    auto* row = new QWidget;
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconLabel(style(), QStyle::SP_MessageBoxWarning));
    auto* texts = new QVBoxLayout;
    if (!title.isEmpty())
        texts->addWidget(boldLabel(title));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    auto* retry = new QPushButton(QStringLiteral("Volver a buscar"));
    retry->setObjectName(objectName + QStringLiteral("RetryButton"));
    connect(retry, &QPushButton::clicked, this, &PosPrinterSettingsScreen::refreshPrinters);
    layout->addWidget(retry);
    return row;
}

QWidget* PosPrinterSettingsScreen::buildPrinterChoice()
{
    _printerChoice = new QStackedWidget;
    _printerChoice->setObjectName(QStringLiteral("printerChoiceStack"));

    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setMaximumHeight(4);
    progress->setTextVisible(false);
    _printerChoice->insertWidget(Loading, progress);

    // The label starts empty; refreshPrinters fills it with the error message just before it turns
    // to the failed page.
    _discoveryError = smallLabel(QString());
    _printerChoice->insertWidget(Failed,
                                 buildRetryRow(QStringLiteral("discoveryFailedRow"), QString(), _discoveryError));
    _printerChoice->insertWidget(
        Empty,
        buildRetryRow(
            QStringLiteral("noPrintersRow"), QStringLiteral("No hay impresoras disponibles"),
            smallLabel(QStringLiteral("Agrega la impresora en la configuración de impresoras del sistema."))));

    auto* list = new QWidget;
    auto* layout = new QHBoxLayout(list);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(iconLabel(style(), QStyle::SP_FileDialogDetailedView));
    auto* field = new QVBoxLayout;
    field->addWidget(smallLabel(QStringLiteral("Impresora instalada en el sistema")));
    _printerCombo = new QComboBox;
    _printerCombo->setObjectName(QStringLiteral("printerComboBox"));
    _printerCombo->setMinimumWidth(280);
    field->addWidget(_printerCombo);
    field->setSpacing(4);
    layout->addLayout(field, 1);
    auto* refresh = new QPushButton(QStringLiteral("Actualizar impresoras"));
    refresh->setObjectName(QStringLiteral("refreshPrintersButton"));
    connect(refresh, &QPushButton::clicked, this, &PosPrinterSettingsScreen::refreshPrinters);
    layout->addWidget(refresh, 0, Qt::AlignBottom);
    _printerChoice->insertWidget(List, list);
    _printerChoice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // activated is emitted for a user's choice and not when code sets the index, so the selection
    // made by showState is not saved again.
    connect(_printerCombo, &QComboBox::activated, this, &PosPrinterSettingsScreen::choosePrinter);
    return _printerChoice;
}

QWidget* PosPrinterSettingsScreen::buildPaperWidth()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(boldLabel(QStringLiteral("Ancho del papel")));
    layout->addStretch();
    // A button group is exclusive by default, so checking one width unchecks the other. Each
    // button's id is its width in millimetres, which lets idClicked pass the width straight to the
    // controller and showState find the button by the stored width.
    _paperWidth = new QButtonGroup(this);
    for (int width : {58, 80}) {
        auto* segment = new QPushButton(QString::number(width) + QStringLiteral(" mm"));
        segment->setObjectName(QStringLiteral("paper%1Button").arg(width));
        segment->setCheckable(true);
        segment->setProperty("segment", true);
        _paperWidth->addButton(segment, width);
        layout->addWidget(segment);
    }
    connect(_paperWidth, &QButtonGroup::idClicked, this,
            [this](int width) { saveOrShow([&] { _controller.setPaperWidth(width); }); });
    return row;
}

QWidget* PosPrinterSettingsScreen::buildSwitch()
{
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    _printingSwitch = new QCheckBox(QStringLiteral("Imprimir ticket al cobrar"));
    _printingSwitch->setObjectName(QStringLiteral("printingSwitch"));
    _switchSubtitle = smallLabel(QString());
    _switchSubtitle->setObjectName(QStringLiteral("printingSwitchSubtitle"));
    layout->addWidget(_printingSwitch);
    layout->addWidget(_switchSubtitle);
    // clicked carries the state after the user's click and stays silent on setChecked, so
    // showState can update the switch without causing a save.
    connect(_printingSwitch, &QCheckBox::clicked, this,
            [this](bool on) { saveOrShow([&] { _controller.setEnabled(on); }); });
    return row;
}

void PosPrinterSettingsScreen::refreshPrinters()
{
    _printerChoice->setCurrentIndex(Loading);
    // Each listing takes the next number, and its callbacks compare that with the newest one. If
    // listing 1 is still running when the user starts listing 2, the answer to 1 finds _listing at
    // 2 and is dropped, whichever of them arrives first.
    const int listing = ++_listing;
    deliver(
        _discover(), this,
        [this, listing](const QList<PrinterDevice>& devices) {
            if (listing == _listing)
                showDevices(devices);
        },
        [this, listing](const KorvelError& error) {
            if (listing != _listing)
                return;
            _discoveryError->setText(error.message());
            _printerChoice->setCurrentIndex(Failed);
        });
}

void PosPrinterSettingsScreen::showDevices(const QList<PrinterDevice>& devices)
{
    // choosePrinter looks a printer up here by its combo box row, so this list and the rows must
    // keep the same order and be replaced together.
    _devices = devices;
    if (_devices.isEmpty()) {
        _printerChoice->setCurrentIndex(Empty);
        return;
    }
    // Clearing and filling the box moves its current index, and the blocker keeps those moves from
    // being signalled.
    const QSignalBlocker blocker(_printerCombo);
    _printerCombo->clear();
    for (const PrinterDevice& device : _devices)
        _printerCombo->addItem(device.name, device.id);
    _printerChoice->setCurrentIndex(List);
    // Adding rows to an empty combo box selects the first one, so the stored printer, or no row,
    // has to be selected again.
    showState(_controller.state());
}

void PosPrinterSettingsScreen::showState(const PrinterSettings& state)
{
    const bool chosen = state.isConfigured();
    {
        const QSignalBlocker blocker(_printerCombo);
        // The printer id is read only when the state counts as configured. findData gives -1 for a
        // stored printer that is not in the list, which leaves the box without a selection, as
        // when none is chosen; the stored choice itself is not touched.
        _printerCombo->setCurrentIndex(chosen ? _printerCombo->findData(*state.printerId) : -1);
    }
    // A stored width other than 58 or 80 has no button, and the segments then stay as they were.
    if (QAbstractButton* segment = _paperWidth->button(state.paperWidthMm))
        segment->setChecked(true);
    // Without a chosen printer the switch shows off and is disabled even if the stored state says
    // enabled. Only the display changes, so the stored value shows again once a printer is chosen.
    _printingSwitch->setChecked(state.enabled && chosen);
    _printingSwitch->setEnabled(chosen);
    _switchSubtitle->setText(chosen ? QStringLiteral("Se enviará el ticket a la impresora USB.")
                                    : QStringLiteral("Selecciona una impresora para activar esta opción."));
    _testButton->setAvailable(chosen);
}

void PosPrinterSettingsScreen::choosePrinter(int index)
{
    // A combo box uses -1 for no row, and at() requires an index inside the list.
    if (index < 0 || index >= _devices.size())
        return;
    const PrinterDevice device = _devices.at(index);
    saveOrShow([&] { _controller.setPrinter(device.id, device.name); });
}

// Runs the controller call at once and shows a KorvelError in the snack bar; other exceptions pass
// through. Since the callback finishes before this returns, callers can capture their locals by
// reference.
void PosPrinterSettingsScreen::saveOrShow(const std::function<void()>& save)
{
    try {
        save();
    } catch (const KorvelError& error) {
        SnackBar::showError(this, error.message());
    }
}

void PosPrinterSettingsScreen::runTestPrint()
{
    // A click during a running test is ignored, so a second page is not sent before the first has
    // been answered.
    if (_testButton->isBusy())
        return;
    _testButton->setBusy(true, QStringLiteral("Imprimiendo..."));
    deliver(
        _testPrint(), this,
        [this] {
            // Both outcomes must clear the busy state, or the test at the top of this method would
            // turn away later clicks.
            _testButton->setBusy(false);
            SnackBar::show(this, QStringLiteral("Prueba enviada a la impresora."));
        },
        [this](const KorvelError& error) {
            _testButton->setBusy(false);
            // A test page that may have reached the printer is not called unprinted: the text says why.
            const QString title
                = mayHavePrinted(error) ? QStringLiteral("Revisa la impresora") : QStringLiteral("No se pudo imprimir");
            QMessageBox* box = titledMessageBox(this, QStringLiteral("printFailedDialog"), title, error.message());
            box->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
            // open shows the dialog and returns at once, so this callback does not wait for the
            // user to close it.
            box->open();
        });
}

} // namespace korvel
