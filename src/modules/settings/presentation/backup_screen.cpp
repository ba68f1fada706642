/*
 * Lists, creates and restores database backups, and manages the restore code and the daily
 * automatic backup. load reads the entries on the database worker and passes them to showList,
 * while refresh derives the state of the controls from _busy, _restoring and the user's role. A
 * restore goes through confirmRestore, askCode, restore and swapIn in that order, so nothing is
 * replaced before the confirmation, the code and the check have passed. For the swap the LAN host
 * and the read threads are stopped; afterwards the program exits, or resumes if the database was
 * never closed.
 */
#include "modules/settings/presentation/backup_screen.h"

#include "core/access/permissions.h"
#include "korvel_core_sql/async_result.h"
#include "modules/cash_register/presentation/closing_exit.h"
#include "modules/products/application/acting_permission.h"
#include "modules/settings/presentation/restore_code_dialog.h"
#include "repositories/repositories.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "services/startup.h"
#include "services/lan_host_startup.h"
#include "lan/inventory_lan_service.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/file_dialog.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QString datePattern = QStringLiteral("dd/MM/yyyy HH:mm");

/** What the screen reads on the worker each time it loads. */
struct BackupScreenLoad
{
    QList<BackupEntry> entries;
    // True while the restore code still has to be changed; together with the owner role it shows
    // the warning.
    bool mustChange = false;
};

/** How a swap ended, read on the worker so the rollback's outcome reaches the screen intact. */
struct SwapOutcome
{
    bool succeeded = false;
    // Chooses the wording of the final message: whether the user is told that the earlier database
    // was kept.
    bool previousKept = false;
    QString message;
    /** The swap failed before the database was let go: it is still open, and the program goes on with it. */
    bool databaseStillOpen = false;
};

QLabel* mutedLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    return label;
}

QLabel* boldLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return label;
}

// Starts in the backups folder when it exists and in the documents folder otherwise. The caller
// takes an empty path as no choice made.
QString askArchiveToOpen(QWidget* parent)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString backups = documents + QStringLiteral("/Korvel POS Respaldos");
    return FileDialog::openFileName(parent, QStringLiteral("Abrir respaldo"),
                                    QFileInfo(backups).isDir() ? backups : documents,
                                    QStringLiteral("Korvel Respaldo (*.kvrb *.KVRB)"));
}

/** A restore replaces every user and sale: the acting user must be an active administrator then. */
void requireAdministrator(Repositories& repositories)
{
    // The user is read from the database when the job runs, not taken from the screen, so someone
    // deactivated or demoted while the dialogs were open is refused. An empty id skips the query
    // and counts as no user.
    const QString& userId = repositories.acting().userId;
    const std::optional<User> user = userId.isEmpty() ? std::nullopt : repositories.users().getById(userId);
    if (!user || !user->active || user->deleted || !Permissions::isAdminRole(user->role))
        throw StateError(QStringLiteral("No tienes permiso para hacer este cambio."));
}

} // namespace

// An empty openArchive falls back to the real file dialog, so a caller can supply its own way to
// choose a path.
BackupScreen::BackupScreen(AppServices& services, OpenArchiveDialog openArchive, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _openArchive(openArchive ? std::move(openArchive) : OpenArchiveDialog(&askArchiveToOpen))
    , _listView(new AsyncView)
    , _emptyLabel(mutedLabel(QStringLiteral("Todavía no hay respaldos.")))
    , _rowsLayout(new QVBoxLayout)
{
    setObjectName(QStringLiteral("backupScreen"));
    setProperty("korvelPage", true);
    buildLayout();
    // The restore code button and the warning depend on the role, so a change of user has to
    // update them.
    connect(&services.currentUser(), &CurrentUserState::changed, this, &BackupScreen::refresh);
    // Gives the controls a consistent state at once; the list follows when load gets its answer
    // from the worker.
    refresh();
    load();
}

void BackupScreen::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QScrollArea* scroll = scrollingPage();
    outer->addWidget(scroll);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(14);
    auto* title = new QLabel(QStringLiteral("Respaldo"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    layout->addWidget(mutedLabel(QStringLiteral(
        "Crea un archivo Korvel Respaldo (.kvrb) con productos, ventas, inventario, usuarios, permisos y cortes "
        "de caja. No genera catálogos externos.")));
    layout->addWidget(buildSwitchRow());
    layout->addWidget(buildButtonsRow());

    _warning = new QLabel(QStringLiteral("La clave temporal de restauración es ") + RestoreCredentialStore::initialCode
                          + QStringLiteral(". El Dueño debe cambiarla antes de usar respaldos en producción."));
    _warning->setObjectName(QStringLiteral("restoreCodeWarning"));
    _warning->setWordWrap(true);
    _warning->setStyleSheet(QStringLiteral("color: #e65100; font-weight: 600;"));
    layout->addWidget(_warning);

    _createdBox = new QFrame;
    _createdBox->setObjectName(QStringLiteral("backupCreatedBox"));
    _createdBox->setStyleSheet(
        QStringLiteral("QFrame#backupCreatedBox { border: 1px solid #2e7d32; border-radius: 8px; color: #2e7d32; }"));
    auto* createdLayout = new QVBoxLayout(_createdBox);
    createdLayout->setContentsMargins(14, 10, 14, 10);
    createdLayout->addWidget(boldLabel(QStringLiteral("Respaldo creado:")));
    _createdPathLabel = new QLabel;
    _createdPathLabel->setObjectName(QStringLiteral("backupCreatedPath"));
    _createdPathLabel->setWordWrap(true);
    _createdPathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    createdLayout->addWidget(_createdPathLabel);
    layout->addWidget(_createdBox);

    layout->addWidget(boldLabel(QStringLiteral("Respaldos existentes")));
    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    _emptyLabel->setObjectName(QStringLiteral("noBackupsLabel"));
    listLayout->addWidget(_emptyLabel);
    _rowsLayout->setSpacing(8);
    listLayout->addLayout(_rowsLayout);
    // The rows keep their height however tall the loading indicator made the view.
    listLayout->addStretch();
    // The list's labels and layout are created once and stay inside the async view; showList
    // replaces just the rows in _rowsLayout.
    _listView->setContent(list);
    _listView->setObjectName(QStringLiteral("backupsView"));
    layout->addWidget(_listView);
    layout->addStretch();
    scroll->setWidget(page);
    // Has to come after buildSwitchRow, which creates the switch. Focus given to the screen then
    // lands on its first control.
    setFocusProxy(_switch);
}

QWidget* BackupScreen::buildSwitchRow()
{
    auto* row = new QFrame;
    row->setProperty("card", true);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addWidget(boldLabel(QStringLiteral("Respaldo automático diario")));
    _switchSubtitle = mutedLabel(QString());
    _switchSubtitle->setObjectName(QStringLiteral("autoBackupSubtitle"));
    texts->addWidget(_switchSubtitle);
    layout->addLayout(texts, 1);
    _switch = new QCheckBox(QStringLiteral("Activado"));
    _switch->setObjectName(QStringLiteral("autoBackupSwitch"));
    _switch->setChecked(BackupRepository::isAutoBackupEnabled(_services.preferences()));
    // Uses clicked rather than toggled, because load sets the box with setChecked and that must
    // not start a backup.
    connect(_switch, &QCheckBox::clicked, this, &BackupScreen::setAutoBackupEnabled);
    layout->addWidget(_switch);
    return row;
}

QWidget* BackupScreen::buildButtonsRow()
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    _createButton = new BusyButton(QStringLiteral("Crear respaldo ahora"));
    _createButton->setObjectName(QStringLiteral("createBackupButton"));
    connect(_createButton, &QPushButton::clicked, this, &BackupScreen::createBackup);
    _openButton = new QPushButton(QStringLiteral("Abrir respaldo .kvrb"));
    _openButton->setObjectName(QStringLiteral("openBackupButton"));
    connect(_openButton, &QPushButton::clicked, this, &BackupScreen::pickBackup);
    _codeButton = new QPushButton(QStringLiteral("Cambiar clave de restauración"));
    _codeButton->setObjectName(QStringLiteral("changeRestoreCodeButton"));
    connect(_codeButton, &QPushButton::clicked, this, &BackupScreen::changeRestoreCredential);
    // The cast gives the three pointers one type, which the braced list needs. Auto-default makes
    // a focused button answer Enter as well as Space.
    for (QPushButton* button : {static_cast<QPushButton*>(_createButton), _openButton, _codeButton}) {
        button->setAutoDefault(true);
        layout->addWidget(button);
    }
    layout->addStretch();
    return row;
}

// Read afresh on each call, so it follows a change of user while the screen is open.
bool BackupScreen::isOwner() const
{
    return _services.currentUser().currentUserRole() == QStringLiteral("owner");
}

void BackupScreen::showFailure(const QString& prefix, const QString& message)
{
    SnackBar::showError(this, prefix + message);
}

// Rewrites the state of the controls from the fields, so a method changes a field first and then
// calls this. It can be repeated at any time without side effects.
void BackupScreen::refresh()
{
    _switchSubtitle->setText(
        _lastAutomatic ? QStringLiteral("Último automático: ") + _lastAutomatic->toString(datePattern)
                       : QStringLiteral("Al activarlo, Korvel creará como máximo un respaldo por día al abrir la app."));
    _switch->setEnabled(!_restoring);
    _createButton->setAvailable(!_busy && !_restoring);
    // Calls setBusy only when the button and the field disagree, so a refresh during a backup does
    // not enter the busy state a second time.
    if (_busy && !_createButton->isBusy())
        _createButton->setBusy(true, QStringLiteral("Creando respaldo..."));
    else if (!_busy && _createButton->isBusy())
        _createButton->setBusy(false);
    _openButton->setEnabled(!_busy && !_restoring);
    _codeButton->setVisible(isOwner());
    _codeButton->setEnabled(!_busy && !_restoring);
    _warning->setVisible(isOwner() && _mustChange);
    _createdBox->setVisible(!_createdPath.isEmpty());
    _createdPathLabel->setText(_createdPath);
    // The rows depend on _restoring alone: a backup in progress leaves them enabled, as the
    // restore check waits for it on the worker.
    for (QPushButton* button : std::as_const(_restoreButtons))
        button->setEnabled(!_restoring);
}

// Fetches the entries and the code's state in one job, so both come from the same visit to the
// worker. The automatic backup's settings live in the preferences and are read when the answer
// arrives.
void BackupScreen::load()
{
    _services.db()
        .run([](Repositories& repositories) {
            BackupRepository& backups = repositories.backups();
            return BackupScreenLoad {backups.listBackups(), backups.restoreCredentialMustChange()};
        })
        .then(this,
              [this](const BackupScreenLoad& loaded) {
                  // Puts the box back in line with the stored preference, whatever was clicked
                  // meanwhile.
                  _switch->setChecked(BackupRepository::isAutoBackupEnabled(_services.preferences()));
                  _lastAutomatic = BackupRepository::lastAutoBackupAt(_services.preferences());
                  _mustChange = loaded.mustChange;
                  showList(loaded.entries);
                  refresh();
              })
        // What was shown stays; the reason still reaches the user.
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void BackupScreen::showList(const QList<BackupEntry>& entries)
{
    // Each button's parent is its row frame, so deleting the parent removes the whole row. The
    // list of buttons is cleared at once, because refresh would otherwise reach buttons that are
    // about to be deleted.
    for (QPushButton* button : std::as_const(_restoreButtons))
        button->parentWidget()->deleteLater();
    _restoreButtons.clear();
    _emptyLabel->setVisible(entries.isEmpty());
    for (const BackupEntry& entry : entries) {
        auto* row = new QFrame;
        row->setObjectName(QStringLiteral("backupRow"));
        row->setProperty("card", true);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 8, 14, 8);
        auto* icon = new QLabel;
        icon->setPixmap(style()->standardIcon(QStyle::SP_FileIcon).pixmap(24, 24));
        layout->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title = new QLabel(entry.modified.toString(datePattern));
        title->setObjectName(QStringLiteral("backupRowTitle"));
        title->setToolTip(entry.path);
        texts->addWidget(title);
        auto* size = mutedLabel(sizeText(entry.size));
        size->setObjectName(QStringLiteral("backupRowSize"));
        texts->addWidget(size);
        layout->addLayout(texts, 1);
        auto* restoreButton = new QPushButton(QStringLiteral("Restaurar"));
        restoreButton->setObjectName(QStringLiteral("restoreBackupButton"));
        restoreButton->setAutoDefault(true);
        restoreButton->setAccessibleName(QStringLiteral("Restaurar ") + entry.fileName);
        // The entry is captured by value, since the list it came from does not outlive this call.
        connect(restoreButton, &QPushButton::clicked, this, [this, entry] { confirmRestore(entry); });
        layout->addWidget(restoreButton);
        _rowsLayout->addWidget(row);
        _restoreButtons << restoreButton;
    }
    _listView->showContent();
}

// From 1048576 bytes up the size is in MB with one decimal, below that in whole KB: 1572864 gives
// "1.5 MB", 524288 gives "512 KB", and 500 rounds to "0 KB".
QString BackupScreen::sizeText(qint64 bytes)
{
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 0) + QStringLiteral(" KB");
}

// Sets _busy before the job starts, so a second click returns at the guard. Both the success and
// the failure path clear it; without that the button would stay busy.
void BackupScreen::createBackup()
{
    if (_busy || _restoring)
        return;
    _busy = true;
    refresh();
    _services.db()
        .readStatement([](Repositories& repositories) { return repositories.backups().createBackup(); })
        .then(this,
              [this](const QString& path) {
                  _busy = false;
                  _createdPath = path;
                  refresh();
                  // Reads the folder again so that the new file appears among the rows. The path
                  // box is already filled by then and does not depend on this read.
                  load();
              })
        .orElse(this, [this](const KorvelError& error) {
            _busy = false;
            refresh();
            showFailure(QStringLiteral("No se pudo crear el respaldo: "), error.message());
        });
}

// Joins the same path as a row's button: the chosen file is wrapped as an entry and still has to
// pass the confirmation, the code and the check.
void BackupScreen::pickBackup()
{
    if (_busy || _restoring)
        return;
    const QString path = _openArchive(this);
    if (!path.isEmpty())
        confirmRestore(BackupEntry::local(path));
}

// Asks before anything is done and goes on to askCode only when the confirm button itself was
// clicked. Cancel, Escape and closing the box all end here.
void BackupScreen::confirmRestore(const BackupEntry& entry)
{
    if (_restoring)
        return;
    QMessageBox* box = titledMessageBox(
        this, QStringLiteral("restoreConfirmBox"), QStringLiteral("¿Restaurar este respaldo?"),
        QStringLiteral("Esto reemplaza TODA la base de datos actual con el respaldo del ")
            + entry.modified.toString(datePattern)
            + QStringLiteral(". Se perderá cualquier venta, producto o movimiento capturado después de esa fecha. "
                             "Esta acción no se puede deshacer.\n\nLa aplicación se cerrará al terminar — ábrela de "
                             "nuevo para seguir trabajando con los datos restaurados."),
        QMessageBox::Warning);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* confirm = box->addButton(QStringLiteral("Restaurar y cerrar"), QMessageBox::AcceptRole);
    confirm->setObjectName(QStringLiteral("confirmRestoreButton"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: #e65100; color: white; font-weight: 700; "
                                          "padding: 6px 14px; border-radius: 6px; }"
                                          "QPushButton:focus { border: 2px solid #222; }"));
    // Enter alone never replaces the database: the safe answer is the default.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, confirm, entry] {
        // Asked once the question has closed, so the code field keeps the focus.
        if (box->clickedButton() == confirm)
            QTimer::singleShot(0, this, [this, entry] { askCode(entry); });
    });
    // open returns at once, so the answer arrives through finished, and the handler above holds
    // its own copy of the entry.
    box->open();
}

// Passes the code on only when the dialog was accepted and the field was filled.
void BackupScreen::askCode(const BackupEntry& entry)
{
    RestoreCodeDialog* dialog = RestoreCodeDialog::askRestoreCode(this);
    connect(dialog, &QDialog::accepted, this, [this, dialog, entry] {
        // value(0) gives an empty string for an empty list, where a plain index would be out of
        // range.
        const QString code = dialog->codes().value(0);
        if (!code.isEmpty())
            restore(entry, code);
    });
    dialog->open();
}

// Field and controls change together, so the buttons cannot lag behind the guards that read
// _restoring.
void BackupScreen::setRestoring(bool restoring)
{
    _restoring = restoring;
    refresh();
}

// First half of a restore: checks the rights, the archive and the code on the worker, and hands
// the resulting candidate to swapIn. A failure at this stage unlocks the screen, as the reads and
// the LAN host have not been stopped yet.
void BackupScreen::restore(const BackupEntry& entry, const QString& code)
{
    // Stays set through a successful check and into the swap, so no second restore can start
    // between the two jobs.
    setRestoring(true);
    // Every check runs on the worker, after a backup under way has ended, and touches nothing live.
    _services.db()
        .run([entry, code](Repositories& repositories) {
            // Comes before checkRestore, so a user without the role is refused before the archive
            // and code are looked at.
            requireAdministrator(repositories);
            // Shared ownership lets the candidate travel from this job through the callback into
            // the swap job, whose lambdas may be copied.
            return std::shared_ptr<RestoreCandidate>(repositories.backups().checkRestore(entry, code));
        })
        .then(this, [this](const std::shared_ptr<RestoreCandidate>& candidate) { swapIn(candidate); })
        .orElse(this, [this](const KorvelError& error) {
            setRestoring(false);
            showFailure(QStringLiteral("No se pudo restaurar: "), error.message());
        });
}

// Second half of a restore, entered with a checked candidate. The order matters: the LAN host
// stops, then the read threads, and only then is the swap queued. The result has three ends: exit
// on success, resume if the database stayed open, or a final message and exit.
void BackupScreen::swapIn(std::shared_ptr<RestoreCandidate> candidate)
{
    // The LAN host's request threads wait on the worker: they stop before the database closes.
    _lanRanBeforeSwap = _services.inventoryLan().isRunning();
    // Whether the host was running is noted just before this, because after stop the answer would
    // be lost and resumeAfterFailedSwap needs it.
    _services.inventoryLan().stop();
    // The read threads hold the file and its log open: they end before the file is swapped, and the
    // program closes after the swap either way.
    _services.db().reads().stop();
    _services.db()
        .run([candidate](Repositories& repositories) {
            // Failures are turned into a SwapOutcome here, on the worker, while the database can
            // still be asked about its state.
            try {
                repositories.backups().swapIn(*candidate);
                return SwapOutcome {true, false, {}};
            } catch (const RestoreSwapError& error) {
                // databaseStillOpen keeps its default of false here, so this failure ends the
                // program even when the previous file was kept; previousKept then only changes the
                // message.
                return SwapOutcome {false, error.previousKept(), error.message()};
            } catch (const KorvelError& error) {
                // Another failure (the file's path unreadable, a database error) may come before the database
                // was let go or after: only the database itself says whether the program can go on with it.
                const bool open = repositories.database().isOpen();
                // The one answer fills both fields: an open database means nothing was let go, so
                // the previous data is kept and the program can go on.
                return SwapOutcome {false, open, error.message(), open};
            }
        })
        .then(this,
              [this](const SwapOutcome& outcome) {
                  if (outcome.succeeded)
                      ClosingExit::exit()(0);
                  else if (outcome.databaseStillOpen)
                      resumeAfterFailedSwap(outcome.message);
                  else
                      endAfterFailedSwap(outcome.message, outcome.previousKept);
              })
        .orElse(this, [this](const KorvelError& error) {
            // Whatever failed here, the reads and the LAN host were stopped: the program cannot go on as it is.
            endAfterFailedSwap(error.message(), false);
        });
}

// Undoes the preparations of swapIn in reverse order: reads first, then the LAN host, then the
// lock on the controls. It is meant solely for a database that is still open, since the reads
// start on it again.
void BackupScreen::resumeAfterFailedSwap(const QString& message)
{
    // Nothing was replaced: the shop reads and sells on, its peers too.
    _services.db().reads().start();
    // A host that was off before the restore stays off.
    if (_lanRanBeforeSwap)
        syncInventoryLanHost(_services);
    setRestoring(false);
    showFailure(QStringLiteral("No se pudo restaurar: "), message);
}

// Tells the user why the restore failed and then ends the program. The controls stay locked behind
// the message because _restoring is not cleared.
void BackupScreen::endAfterFailedSwap(const QString& message, bool previousKept)
{
    const QString text = QStringLiteral("No se pudo restaurar: ") + message
        + (previousKept ? QStringLiteral(". Se conservó la base de datos anterior; Korvel POS se cerrará.")
                        : QStringLiteral(". Korvel POS se cerrará."));
    QMessageBox* box = titledMessageBox(this, QStringLiteral("restoreFailedBox"), QStringLiteral("Restauración fallida"),
                                        text, QMessageBox::Critical);
    box->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
    // Tied to finished rather than to the button, so closing the box in another way leads to the
    // exit too. The value is 1 here and 0 after a successful swap.
    connect(box, &QMessageBox::finished, this, [] { ClosingExit::exit()(1); });
    box->open();
}

// Asks for the current code, the new one and its repetition, compares the last two here, and
// leaves checking the current one to the repository. The dialog closes on acceptance, so after a
// mismatch the user has to start again.
void BackupScreen::changeRestoreCredential()
{
    if (_busy || _restoring || !isOwner())
        return;
    RestoreCodeDialog* dialog = RestoreCodeDialog::askCodeChange(this);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The order is current, new, confirmation. value gives empty strings for missing items, so
        // a short list does not fail here.
        const QStringList codes = dialog->codes();
        if (codes.value(1) != codes.value(2)) {
            SnackBar::showError(this, QStringLiteral("La confirmación no coincide."));
            return;
        }
        // Blocks a second change while this one is under way; refresh, called on success and on
        // failure, sets the button's state again.
        _codeButton->setEnabled(false);
        _services.db()
            .run([current = codes.value(0), next = codes.value(1)](Repositories& repositories) {
                // The role test at the top reads the screen's state; this one runs beside the
                // change itself, so a user who lost the role in between is refused.
                ActingPermission::requireOwner(repositories);
                repositories.backups().changeRestoreCredential(current, next);
            })
            .then(this,
                  [this] {
                      // Hides the warning at once, without waiting for another load.
                      _mustChange = false;
                      refresh();
                      SnackBar::show(this, QStringLiteral("Clave de restauración actualizada."));
                  })
            .orElse(this, [this](const KorvelError& error) {
                refresh();
                showFailure(QStringLiteral("No se pudo cambiar la clave: "), error.message());
            });
    });
    dialog->open();
}

// Stores the preference first, then makes today's backup if one is needed, so switching on takes
// effect without a restart. A failed backup leaves the preference on, and load shows the box
// accordingly.
void BackupScreen::setAutoBackupEnabled(bool enabled)
{
    BackupRepository::setAutoBackupEnabled(_services.preferences(), enabled);
    // Switching off needs no backup, just a fresh look at the stored state.
    if (!enabled) {
        load();
        return;
    }
    deliver(
        createAutomaticBackupIfNeeded(_services), this,
        [this](const std::optional<QString>& made) {
            // An empty result means no backup was made this time; the user gets no message, and
            // the list is still reloaded.
            if (made) {
                _createdPath = *made;
                SnackBar::show(this, QStringLiteral("Respaldo automático creado para hoy."));
            }
            load();
        },
        [this](const KorvelError& error) {
            showFailure(QStringLiteral("No se pudo crear el respaldo automático: "), error.message());
            load();
        });
}

} // namespace korvel
