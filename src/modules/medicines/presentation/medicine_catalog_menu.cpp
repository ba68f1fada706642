/*
 * Runs the export and import of the medicine catalogue from one menu button. Both paths start on a
 * menu action, do their database work through the services' db() and come back through then or
 * orElse, where the result is shown. The busy flag spans that round trip: it swaps the button for
 * the progress bar and makes a second request return at once, so each path must clear it on
 * success and on failure. Import first settles its questions (rights, file, with or without lots),
 * and its rights are tested both in the interface and inside the database task.
 */
#include "modules/medicines/presentation/medicine_catalog_menu.h"

#include "core/utils/counted_text.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/medicine_catalog_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString fileTypeLabel = QStringLiteral("Catálogo Korvel Medicamentos");
// Held without the dot, since the file filter adds it; suggestedFileName writes its own ".kvm", so
// a change here must be made there too.
const QString extension = QStringLiteral("kvm");

/**
 * An import creates and reprices products and, with the lots, rewrites stock: it needs the rights of
 * all of that (an administrative role holds them all).
 */
QStringList importPermissions(bool restoreBatches)
{
    // Without lots the list has these three keys; with lots it has four. mayImport and
    // importCatalog both take it from here, so the interface and the database task ask for the
    // same rights.
    QStringList keys {QStringLiteral("create_products"), QStringLiteral("edit_products"),
                      QStringLiteral("change_prices")};
    if (restoreBatches)
        keys.append(QStringLiteral("receive_inventory"));
    return keys;
}

} // namespace

// The button and the progress bar are created without a parent and get one when they are added to
// the stack and to the busy page's layout.
MedicineCatalogMenu::MedicineCatalogMenu(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _stack(new QStackedWidget(this))
    , _button(new QPushButton(QStringLiteral("Catálogo .kvm")))
    , _menu(new QMenu(this))
    , _busyIndicator(new QProgressBar)
{
    setObjectName(QStringLiteral("medicineCatalogMenu"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    _stack->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);

    _button->setObjectName(QStringLiteral("medicineCatalogMenuButton"));
    _button->setToolTip(QStringLiteral("Catálogo de medicamentos"));
    _button->setAccessibleName(QStringLiteral("Catálogo de medicamentos"));
    _button->setProperty("outlined", true);
    _button->setAutoDefault(false);
    _button->setMenu(_menu);
    _menu->setObjectName(QStringLiteral("medicineCatalogActions"));
    QAction* exportAction = _menu->addAction(QStringLiteral("Exportar catálogo .kvm"));
    exportAction->setObjectName(QStringLiteral("exportCatalogAction"));
    _import = _menu->addAction(QStringLiteral("Importar catálogo .kvm"));
    _import->setObjectName(QStringLiteral("importCatalogAction"));
    // Read each time the menu opens: rights can change while the tab is open.
    connect(_menu, &QMenu::aboutToShow, this, [this] { _import->setVisible(mayImport()); });
    connect(exportAction, &QAction::triggered, this, &MedicineCatalogMenu::exportCatalog);
    connect(_import, &QAction::triggered, this, &MedicineCatalogMenu::importCatalog);

    _busyIndicator->setObjectName(QStringLiteral("catalogBusyIndicator"));
    // An equal minimum and maximum of 0 makes Qt show a moving bar with no percentage, as no
    // progress figure is reported.
    _busyIndicator->setRange(0, 0);
    _busyIndicator->setTextVisible(false);
    _busyIndicator->setMaximumWidth(80);
    auto* busyPage = new QWidget;
    auto* busyLayout = new QHBoxLayout(busyPage);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->addWidget(_busyIndicator, 0, Qt::AlignCenter);
    // The order matters: setBusy picks page 0 for the button and page 1 for the progress bar by
    // number.
    _stack->addWidget(_button);
    _stack->addWidget(busyPage);
    // Focus given to this widget goes on to the button, so callers need not know about the inner
    // stack.
    setFocusProxy(_button);
}

void MedicineCatalogMenu::setFileDialogs(SaveLocationDialog save, OpenFileDialog open)
{
    _saveDialog = std::move(save);
    _openDialog = std::move(open);
}

// True when the user holds all the keys; the first one missing ends the search. Nothing is cached,
// so each call reflects the current user state at that moment.
bool MedicineCatalogMenu::mayImport(bool restoreBatches) const
{
    const CurrentUserState& user = _services.currentUser();
    for (const QString& key : importPermissions(restoreBatches)) {
        if (!user.currentUserCan(key))
            return false;
    }
    return true;
}

QString MedicineCatalogMenu::suggestedFileName(const QDate& day)
{
    // Year first with zero-padded month and day, so the names of several exports sort by date.
    return QStringLiteral("medicamentos_") + day.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".kvm");
}

// Keeps the flag and the visible page in step; change the state through here and not through _busy
// alone.
void MedicineCatalogMenu::setBusy(bool busy)
{
    _busy = busy;
    _stack->setCurrentIndex(busy ? 1 : 0);
}

// --- Export ---

void MedicineCatalogMenu::exportCatalog()
{
    if (_busy)
        return;
    // Taken before the read starts, so an export that runs past midnight is still named after the
    // day it was asked for.
    const QDate today = QDate::currentDate();
    setBusy(true);
    _services.db()
        .readBulk([](Repositories& r) { return r.medicineCatalog().buildPayload(); })
        .then(this,
              [this, today](const QString& payload) {
                  // A KorvelError from saving is caught here, so the setBusy(false) below runs
                  // after a saved file, an empty result or such an error.
                  try {
                      // The button stays replaced while the save location is being chosen, because
                      // busy ends after this call. An empty result means no file was saved and
                      // shows no message.
                      const std::optional<QString> path = savePublicTextFile(
                          this, payload, extension, suggestedFileName(today), fileTypeLabel, _saveDialog);
                      if (path)
                          SnackBar::show(this, QStringLiteral("Catálogo exportado: ") + *path);
                  } catch (const KorvelError& error) {
                      SnackBar::showError(this, QStringLiteral("No se pudo exportar: ") + error.message());
                  }
                  setBusy(false);
              })
        .orElse(this, [this](const KorvelError& error) {
            // Covers the case where no payload arrived, so the handler above did not get to clear
            // the flag.
            setBusy(false);
            SnackBar::showError(this, QStringLiteral("No se pudo exportar: ") + error.message());
        });
}

// --- Import ---

void MedicineCatalogMenu::importCatalog()
{
    if (_busy)
        return;
    // The menu hides the action when it opens, but rights may change between that moment and the
    // click. This asks for the three basic rights; the one for lots depends on the answer given
    // later.
    if (!mayImport()) {
        SnackBar::showError(this, QStringLiteral("No tienes permiso para hacer este cambio."));
        return;
    }
    const QString path = _openDialog(this, QStringLiteral("Importar catálogo de medicamentos"),
                                     QStringLiteral("%1 (*.%2)").arg(fileTypeLabel, extension));
    // No file chosen ends the import silently, before anything has been marked busy.
    if (path.isEmpty())
        return;
    bool restoreBatches = false;
    if (!askImportMode(restoreBatches))
        return;

    // Set after the last question, so the early returns above have no busy state to undo.
    setBusy(true);
    // Built from the answer in the dialog: ticking the box adds receive_inventory to what the task
    // will require.
    const QStringList permissions = importPermissions(restoreBatches);
    // The task captures its values by copy and not this widget, so it does not depend on the
    // locals of a function that may already have returned.
    _services.db()
        .run([path, permissions, restoreBatches](Repositories& r) {
            // Checked again here, against the user's row as it is now.
            for (const QString& key : permissions)
                ActingPermission::require(r, key);
            // One transaction: a file refused anywhere, even in its last lot, leaves nothing written.
            return r.medicineCatalog().importFile(path, restoreBatches);
        })
        .then(this,
              [this, restoreBatches](const MedicineCatalogImportResult& result) {
                  // Cleared before the result is shown, so the button is back behind the message
                  // box.
                  setBusy(false);
                  showImportDone(result, restoreBatches);
              })
        .orElse(this, [this](const KorvelError& error) { failImport(error); });
}

// Blocks until the dialog closes. The dialog lives on the stack and owns its widgets, so they are
// gone once this returns, and the answer has to be read before that.
bool MedicineCatalogMenu::askImportMode(bool& restoreBatches)
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("importModeDialog"));
    dialog.setWindowTitle(QStringLiteral("Importar medicamentos"));
    dialog.setMinimumWidth(460);
    auto* layout = new QVBoxLayout(&dialog);
    auto* heading = new QLabel(dialog.windowTitle(), &dialog);
    heading->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(heading);
    auto* restore = new QCheckBox(QStringLiteral("Restaurar lotes, caducidades e inventario"), &dialog);
    restore->setObjectName(QStringLiteral("restoreBatchesCheckBox"));
    layout->addWidget(restore);
    auto* help = new QLabel(QStringLiteral("Déjalo apagado para una sucursal nueva que sólo necesita productos, "
                                           "códigos y precios."),
                            &dialog);
    help->setProperty("role", QStringLiteral("muted"));
    help->setWordWrap(true);
    layout->addWidget(help);
    // A disabled box keeps its initial unticked state, so accepting the dialog then yields an
    // import without lots.
    if (!mayImport(true)) {
        // Restoring lots rewrites stock: that takes the right to receive inventory.
        restore->setEnabled(false);
        auto* note = new QLabel(QStringLiteral("Restaurar lotes requiere el permiso de recibir inventario."), &dialog);
        note->setProperty("role", QStringLiteral("muted"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancelar"), &dialog);
    cancel->setObjectName(QStringLiteral("cancelImportButton"));
    cancel->setProperty("outlined", true);
    // Together with the default set on the accept button, this makes Enter import and not cancel.
    cancel->setAutoDefault(false);
    auto* accept = new QPushButton(QStringLiteral("Importar"), &dialog);
    accept->setObjectName(QStringLiteral("confirmImportButton"));
    accept->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(accept);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    restore->setFocus();
    // On cancel or Escape the caller's variable is left untouched.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    restoreBatches = restore->isChecked();
    return true;
}

void MedicineCatalogMenu::showImportDone(const MedicineCatalogImportResult& result, bool restoreBatches)
{
    QString text = CountedText::of(result.medicinesImported, QStringLiteral("medicamento importado. "),
                                   QStringLiteral("medicamentos importados. "));
    // The second sentence follows the chosen mode, not the count: an import with lots that
    // restored none still speaks of lots restored.
    text += restoreBatches ? CountedText::of(result.batchesRestored, QStringLiteral("lote restaurado."),
                                             QStringLiteral("lotes restaurados."))
                           : QStringLiteral("Los lotes e inventario no se modificaron.");
    QMessageBox* box
        = titledMessageBox(this, QStringLiteral("importDoneDialog"), QStringLiteral("Importación terminada"), text);
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 340px; }"));
    box->addButton(QStringLiteral("Entendido"), QMessageBox::AcceptRole);
    // Unlike exec() in askImportMode, open() returns at once, so the box needs to outlive this
    // function and is held by pointer.
    box->open();
}

// The shared end of a failed import, whether the task was refused for rights or the file could not
// be taken in.
void MedicineCatalogMenu::failImport(const KorvelError& error)
{
    setBusy(false);
    SnackBar::showError(this, QStringLiteral("No se pudo importar: ") + error.message());
}

} // namespace korvel
