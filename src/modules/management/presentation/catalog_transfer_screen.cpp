/*
 * Writes the product catalogue to a file the user chooses, and imports products from a catalogue
 * file or a spreadsheet. Both imports collect the path and options through the replaceable
 * dialogs, then meet in runImport, which takes the prepare step as a function and hands the work
 * to CatalogImportRunner. Export reads first and asks for the place to save afterwards. The busy
 * flag ties the three actions together: it goes up when database work starts, and each ending has
 * to lower it, or the buttons stay disabled.
 */
#include "modules/management/presentation/catalog_transfer_screen.h"

#include "modules/management/application/catalog_import_summary.h"
#include "modules/management/presentation/catalog_import_summary_dialog.h"
#include "modules/management/presentation/native_import_options_dialog.h"
#include "modules/management/presentation/spreadsheet_import_options_dialog.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/catalog_import_runner.h"
#include "repositories/catalog_transfer_repository.h"
#include "services/app_services.h"
#include "services/pricing_settings_controllers.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Makes a label that breaks long text into lines. With the default empty style, no style sheet is
// set on it.
QLabel* wrapped(const QString& text, const QString& style = {})
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    if (!style.isEmpty())
        label->setStyleSheet(style);
    return label;
}

// The owner only lends its style for the icon; the button gets its parent later, from the layout
// it is added to.
QPushButton* actionButton(const QString& text, const QString& name, QStyle::StandardPixmap icon, QWidget* owner)
{
    // The style leaves only 4 pixels between icon and text, which reads as touching at this font size: a
    // blank in front of the text parts them; screen readers get the text alone.
    auto* button = new QPushButton(owner->style()->standardIcon(icon), QStringLiteral("  ") + text);
    button->setAccessibleName(text);
    button->setObjectName(name);
    // Outside a QDialog a push button is not auto-default by itself. With this set, Enter presses
    // the focused button, as Space does.
    button->setAutoDefault(true);
    return button;
}

// Fills in the two option dialogs when the caller left them empty, since calling an empty
// std::function throws. The other members of Dialogs have their defaults in the struct, so a test
// can replace one dialog and keep the rest.
CatalogTransferScreen::Dialogs withDefaults(CatalogTransferScreen::Dialogs dialogs)
{
    if (!dialogs.nativeOptions)
        dialogs.nativeOptions = &NativeImportOptionsDialog::ask;
    if (!dialogs.spreadsheetOptions)
        dialogs.spreadsheetOptions = &SpreadsheetImportOptionsDialog::ask;
    return dialogs;
}

} // namespace

CatalogTransferScreen::CatalogTransferScreen(AppServices& services, QWidget* parent)
    : CatalogTransferScreen(services, Dialogs {}, parent)
{ }

CatalogTransferScreen::CatalogTransferScreen(AppServices& services, Dialogs dialogs, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _dialogs(withDefaults(std::move(dialogs)))
{
    setObjectName(QStringLiteral("catalogTransferScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto* title = new QLabel(QStringLiteral("Catálogo"));
    title->setStyleSheet(QStringLiteral("font-size: 20pt; font-weight: bold;"));
    column->addWidget(title);
    column->addWidget(wrapped(QStringLiteral("Guarda tus productos en un archivo para llevarlos a otra caja o "
                                             "computadora, o cárgalos desde uno. Al importar eliges si conservar las "
                                             "existencias o comenzar el conteo desde cero.")));

    _exportButton
        = actionButton(QStringLiteral("Exportar catálogo"), QStringLiteral("exportButton"), QStyle::SP_ArrowUp, this);
    _importButton
        = actionButton(QStringLiteral("Importar catálogo"), QStringLiteral("importButton"), QStyle::SP_ArrowDown, this);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addWidget(_exportButton);
    buttons->addWidget(_importButton);
    buttons->addStretch();
    column->addLayout(buttons);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);
    column->addWidget(wrapped(QStringLiteral("Importar desde otro sistema"), QStringLiteral("font-weight: bold;")));
    column->addWidget(wrapped(QStringLiteral(
        "Migra tus productos desde el archivo Excel (.xlsx) exportado de Eleventa®. Solo agrega productos nuevos "
        "(por código) con su existencia inicial — nunca modifica un producto que ya exista en Korvel.")));
    _spreadsheetButton = actionButton(QStringLiteral("Importar desde Excel (.xlsx)"),
                                      QStringLiteral("spreadsheetButton"), QStyle::SP_FileDialogStart, this);
    auto* spreadsheetRow = new QHBoxLayout;
    spreadsheetRow->addWidget(_spreadsheetButton);
    spreadsheetRow->addStretch();
    column->addLayout(spreadsheetRow);
    QLabel* trademark = wrapped(QStringLiteral("Eleventa® es una marca registrada de sus respectivos titulares. Korvel "
                                               "POS no tiene afiliación con dicha marca y ofrece únicamente "
                                               "compatibilidad de lectura de archivos Excel."),
                                QStringLiteral("font-size: 8pt;"));
    trademark->setProperty("role", QStringLiteral("muted"));
    column->addWidget(trademark);

    _progress = new QProgressBar;
    _progress->setObjectName(QStringLiteral("progressBar"));
    // Equal minimum and maximum make Qt draw a moving busy indicator instead of a share of work
    // done.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setVisible(false);
    column->addWidget(_progress);
    column->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scrollingPage(content));

    connect(_exportButton, &QPushButton::clicked, this, &CatalogTransferScreen::exportCatalogue);
    connect(_importButton, &QPushButton::clicked, this, &CatalogTransferScreen::importCatalogue);
    connect(_spreadsheetButton, &QPushButton::clicked, this, &CatalogTransferScreen::importSpreadsheet);
    // Focus given to the screen as a whole lands on the export button.
    setFocusProxy(_exportButton);
}

// Changes the flag and what the user sees of it together. The flag is needed besides the disabled
// buttons because the three actions are public and can be called without a click.
void CatalogTransferScreen::setBusy(bool busy)
{
    _busy = busy;
    for (QPushButton* button : {_exportButton, _importButton, _spreadsheetButton})
        button->setEnabled(!busy);
    _progress->setVisible(busy);
}

// Stays busy from before the read until the save attempt has ended, so no second action can start
// while the save dialog is open.
void CatalogTransferScreen::exportCatalogue()
{
    if (_busy)
        return;
    setBusy(true);
    // Taken from the clock before the read starts, so the suggested name goes with the moment of
    // the request, not with the moment the save dialog appears.
    const QString suggested = catalogFileName(_dialogs.now());
    deliver(
        _services.db().readBulk([](Repositories& r) { return r.catalogTransfer().buildConfigurationCsv(); }), this,
        [this, suggested](const QString& text) {
            // Runs once the read has delivered its text. A failed save arrives here as an
            // exception, while a failed read arrives in the second callback; both show the same
            // wording.
            try {
                const std::optional<QString> path
                    = savePublicTextFile(this, text, QStringLiteral("kvc"), suggested,
                                         QStringLiteral("Catálogo Korvel"), _dialogs.saveLocation);
                // Without a path nothing is announced, and the screen simply becomes ready again.
                if (path)
                    SnackBar::show(this, QStringLiteral("Catálogo exportado: ") + *path);
            } catch (const KorvelError& error) {
                SnackBar::showError(this, QStringLiteral("No se pudo exportar: ") + error.message());
            }
            // Reached after a save, after an answer without a path and after a caught KorvelError
            // alike.
            setBusy(false);
        },
        [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("No se pudo exportar: ") + error.message());
            setBusy(false);
        });
}

// Asks for the file and then for the options. Leaving either question returns with nothing to
// undo, because the screen turns busy only in runImport.
void CatalogTransferScreen::importCatalogue()
{
    if (_busy)
        return;
    const QString path = _dialogs.openFile(this, QStringLiteral("Importar catálogo"),
                                           QStringLiteral("Catálogo Korvel (*.csv *.CSV *.kvc *.KVC)"));
    if (path.isEmpty())
        return;
    const std::optional<NativeImportOptions> options = _dialogs.nativeOptions(this);
    if (!options)
        return;
    // Path and options are captured by value, because the step can run after this method and its
    // local variables are gone.
    runImport([path, options = *options](Repositories& r) {
        return r.catalogTransfer().prepareConfigurationCsv(path, options);
    });
}

// Follows the same order as importCatalogue, with its own file filter, options dialog and prepare
// step.
void CatalogTransferScreen::importSpreadsheet()
{
    if (_busy)
        return;
    const QString path = _dialogs.openFile(this, QStringLiteral("Importar desde Excel"),
                                           QStringLiteral("Catálogo Excel (.xlsx) (*.xlsx *.XLSX)"));
    if (path.isEmpty())
        return;
    // The margin may be absent; the options dialog is given the optional as it is, so it has to
    // cope with both cases.
    const std::optional<double> margin = _services.pricingSettingsController().state();
    const std::optional<SpreadsheetImportOptions> options = _dialogs.spreadsheetOptions(this, margin);
    if (!options)
        return;
    runImport([path, options = *options](Repositories& r) {
        return r.catalogTransfer().prepareSpreadsheetXlsx(path, options);
    });
}

// Puts the permission check in front of the given prepare step and starts the job. Success leads
// to the summary, which then has the duty of ending the busy state; failure ends it here.
void CatalogTransferScreen::runImport(Prepare prepare)
{
    setBusy(true);
    CatalogImportRunner::start(
        _services.db(), this,
        [prepare = std::move(prepare)](Repositories& r) {
            // Judged on the worker against the user as stored now: a right withdrawn after the tab opened counts.
            ActingPermission::require(r, QStringLiteral("catalog"));
            // Comes after the permission check in the same call, so a refusal that throws leaves
            // the file unprepared.
            return prepare(r);
        },
        [this](const CatalogImportResult& result) { showImportSummary(result); },
        [this](const KorvelError& error) {
            SnackBar::showError(this, QStringLiteral("No se pudo importar: ") + error.message());
            // A failure opens no dialog whose closing could do this, so the buttons return at
            // once.
            setBusy(false);
        });
}

// Keeps the screen busy for as long as the summary is open. The buttons come back when the dialog
// finishes, whichever way it is closed.
void CatalogTransferScreen::showImportSummary(const CatalogImportResult& result)
{
    RootNavigator* navigator = rootNavigatorKey();
    // With no navigator there is no window to open the summary over. It is left out, but the busy
    // state must still end.
    if (!navigator) {
        setBusy(false);
        return;
    }
    auto* dialog = new CatalogImportSummaryDialog(result, navigator);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog belongs to the navigator and can outlive this screen. Naming the screen as the
    // context drops the connection when the screen is destroyed, so the callback never touches a
    // dead object.
    connect(dialog, &QDialog::finished, this, [this] { setBusy(false); });
    dialog->open();
}

} // namespace korvel
