/*
 * Shows the result of a closed shift and then leads the user out of the application, with an
 * optional PDF before that. Leaving starts a backup away from the interface thread; its steps come
 * back to move the progress bar, and its end either exits or asks whether to exit without a copy.
 * The busy state of the exit button is the shared marker: it blocks a second backup and a new PDF,
 * and tells late progress steps to be dropped. Escape and the window's close button are refused,
 * so the ways out run through the exit button.
 */
#include "modules/cash_register/presentation/register_closed_dialog.h"

#include "korvel_register_shared/money.h"
#include "modules/cash_register/application/backup_progress_text.h"
#include "modules/cash_register/application/register_report_pdf.h"
#include "modules/cash_register/presentation/closing_exit.h"
#include "modules/cash_register/presentation/register_report_screen.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "services/app_services.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

RegisterClosedDialog::RegisterClosedDialog(AppServices& services, const CashRegister& closedShift, QWidget* parent)
    : QDialog(parent)
    , _services(services)
    , _shift(closedShift)
    , _pdfButton(new BusyButton(QStringLiteral("Generar PDF")))
    , _exitButton(new BusyButton(QStringLiteral("Salir")))
    , _progressLabel(new QLabel)
    , _progressBar(new QProgressBar)
{
    setObjectName(QStringLiteral("registerClosedDialog"));
    setWindowTitle(QStringLiteral("Caja cerrada"));
    setModal(true);
    setMinimumWidth(420);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Caja cerrada"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    // Amounts missing from the shift count as 0, so a shift without a stored difference is shown
    // as balanced.
    const qint64 difference = closedShift.differenceCents.value_or(0);
    // Zero is positive, a negative difference a warning, a surplus an accent. A difference of -500
    // gets the warning tone and prints 500 cents without a sign; the signed value goes to
    // differenceLabel for the wording.
    const ReportTone tone = difference == 0 ? ReportTone::positive
        : difference < 0                    ? ReportTone::warning
                                            : ReportTone::accent;
    layout->addWidget(reportLineWidget(
        {QStringLiteral("Efectivo esperado"), Money::format(closedShift.expectedCashCents.value_or(0))}));
    layout->addWidget(reportLineWidget(
        {QStringLiteral("Efectivo contado"), Money::format(closedShift.countedCashCents.value_or(0))}));
    layout->addWidget(reportLineWidget({differenceLabel(difference), Money::format(std::abs(difference)), true, tone}));
    auto* note = new QLabel(QStringLiteral("El turno quedó cerrado. Al salir se hará un respaldo automático de toda la "
                                           "información y la app se cerrará."));
    note->setProperty("role", QStringLiteral("muted"));
    note->setStyleSheet(QStringLiteral("font-size: 12px;"));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* actions = new QHBoxLayout;
    _pdfButton->setObjectName(QStringLiteral("generatePdfButton"));
    _pdfButton->setFlat(true);
    setButtonIcon(_pdfButton, style()->standardIcon(QStyle::SP_FileIcon));
    // Push buttons in a dialog take Enter when focused unless this is off. Enter is meant to stay
    // with the exit button, the default below.
    _pdfButton->setAutoDefault(false);
    _exitButton->setObjectName(QStringLiteral("exitButton"));
    setButtonIcon(_exitButton, style()->standardIcon(QStyle::SP_DialogCloseButton));
    _exitButton->setDefault(true);
    actions->addStretch();
    actions->addWidget(_pdfButton);
    actions->addWidget(_exitButton);
    layout->addLayout(actions);
    _progressLabel->setObjectName(QStringLiteral("exitBackupProgressLabel"));
    _progressLabel->setProperty("role", QStringLiteral("muted"));
    _progressLabel->setWordWrap(true);
    _progressBar->setObjectName(QStringLiteral("exitBackupProgressBar"));
    // The bar counts in thousandths, the unit of backupProgressPermille.
    _progressBar->setRange(0, 1000);
    _progressBar->setTextVisible(false);
    _progressBar->setFixedHeight(6);
    layout->addWidget(_progressLabel);
    layout->addWidget(_progressBar);
    // The label and bar take part in the layout but stay hidden until the first backup step
    // arrives.
    hideBackupProgress();
    connect(_pdfButton, &QPushButton::clicked, this, &RegisterClosedDialog::generatePdf);
    connect(_exitButton, &QPushButton::clicked, this, &RegisterClosedDialog::leave);
}

void RegisterClosedDialog::reject()
{
    // Esc and other back requests are refused: the shift is closed, only "Salir" leaves.
}

// Covers the window's close button. The default exit leaves the event loop without asking windows
// to close, so this refusal does not hold it up.
void RegisterClosedDialog::closeEvent(QCloseEvent* event)
{
    event->ignore();
}

// Reads the report data through the database, then builds the PDF from it. Each way out of the
// chain must clear the busy state, or the guard below would turn away later clicks.
void RegisterClosedDialog::generatePdf()
{
    // A running backup blocks the PDF too, since the application may exit as soon as that backup
    // ends.
    if (_pdfButton->isBusy() || _exitButton->isBusy())
        return;
    _pdfButton->setBusy(true, QStringLiteral("Generando..."));
    _services.db()
        .run(RegisterReportScreen::loader(_shift))
        .then(this,
              [this](const RegisterReportInput& input) {
                  // Errors thrown while building the PDF are caught here; a failed read arrives in
                  // orElse below.
                  try {
                      const QString path = RegisterReportPdf::build(input);
                      _pdfButton->setBusy(false);
                      // In the main window: the dialog is too small to show it.
                      SnackBar::show(parentWidget() ? parentWidget() : this,
                                     QStringLiteral("PDF guardado en: ") + path);
                  } catch (const KorvelError& error) {
                      _pdfButton->setBusy(false);
                      SnackBar::showError(this, error.message());
                  }
              })
        .orElse(this, [this](const KorvelError& error) {
            _pdfButton->setBusy(false);
            SnackBar::showError(this, error.message());
        });
}

// Starts the exit backup and returns at once. On success the application ends with code 0; on
// failure the user decides, if the dialog is still there.
void RegisterClosedDialog::leave()
{
    // A second click during the backup would start another one.
    if (_exitButton->isBusy())
        return;
    _exitButton->setBusy(true, QStringLiteral("Respaldando..."));
    // Stays off for the whole backup and comes back only if the user chooses to stay after a
    // failure.
    _pdfButton->setAvailable(false);
    // Becomes null when the dialog is destroyed, so the callbacks below can tell whether there is
    // still something to update. It is tested inside the queued call, on the interface thread, and
    // not where the step is reported.
    QPointer<RegisterClosedDialog> self(this);
    // The backup runs on a read thread, so the last sales of another register still go in meanwhile; its
    // steps come back to this thread as queued calls.
    BackupProgressSink progress = [self](const BackupProgress& step) {
        QMetaObject::invokeMethod(
            qApp,
            [self, step] {
                if (self)
                    self->showBackupProgress(step);
            },
            Qt::QueuedConnection);
    };
    // The answer is taken by the application object: the exit must happen even when this dialog is gone.
    _services.db()
        .readStatement([backup = ClosingExit::backup(), progress](Repositories& repositories) {
            // The function was copied out of ClosingExit when the job was created, so replacing it
            // later does not affect a backup already under way.
            return backup(repositories, progress);
        })
        .then(qApp, [](const QString&) { ClosingExit::exit()(0); })
        .orElse(qApp, [self](const KorvelError& error) {
            // With the dialog gone there is nobody to ask, so the failure is logged and the
            // application exits without a backup.
            if (!self) {
                qDebug().noquote() << QStringLiteral("No se pudo crear el respaldo de salida: ") + error.message();
                ClosingExit::exit()(0);
                return;
            }
            self->askToLeaveWithoutBackup(error.message());
        });
}

// Offers the choice between staying and leaving without a copy. It returns while the box is open;
// the answer is handled when the box finishes.
void RegisterClosedDialog::askToLeaveWithoutBackup(const QString& error)
{
    QMessageBox* box
        = titledMessageBox(this, QStringLiteral("backupFailedDialog"), QStringLiteral("El respaldo falló"),
                           QStringLiteral("No se pudo crear el respaldo de salida:\n") + error
                               + QStringLiteral("\n\nTus datos siguen intactos en este equipo; solo falló la copia "
                                                "de seguridad. ¿Salir de todos modos?"),
                           QMessageBox::Warning);
    QPushButton* stay = box->addButton(QStringLiteral("Quedarme"), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("stayButton"));
    QPushButton* leave = box->addButton(QStringLiteral("Salir sin respaldo"), QMessageBox::AcceptRole);
    leave->setObjectName(QStringLiteral("exitWithoutBackupButton"));
    // Enter keeps the user in the application, so leaving without a backup takes a deliberate
    // choice.
    box->setDefaultButton(stay);
    // Only the leave button exits. Closing the box in another way, such as with Escape, counts as
    // staying and makes both buttons usable again, so the backup can be retried.
    connect(box, &QMessageBox::finished, this, [this, box, leave] {
        if (box->clickedButton() == leave) {
            ClosingExit::exit()(0);
            return;
        }
        _exitButton->setBusy(false);
        _pdfButton->setAvailable(true);
    });
    // The failed backup's progress is cleared before the question appears.
    hideBackupProgress();
    box->open();
}

// Shows one backup step. The widgets are shown here rather than when the backup starts, so they
// appear with their text already set.
void RegisterClosedDialog::showBackupProgress(const BackupProgress& progress)
{
    if (!_exitButton->isBusy())
        return; // a late step of a backup that already failed
    _progressLabel->setText(backupProgressText(progress));
    _progressLabel->show();
    // The check cannot tell how far it is: the bar moves without a value until the copy starts.
    if (progress.step == BackupProgress::Step::Checking)
        _progressBar->setRange(0, 0);
    else
        _progressBar->setRange(0, 1000);
    // Set after the range, because QProgressBar checks a value against its current limits. In the
    // 0 to 1000 range a result of 650 fills 65 percent of the bar.
    _progressBar->setValue(backupProgressPermille(progress));
    _progressBar->show();
}

// Used for the first layout and again after a failed backup. Text and value are left alone, as the
// next step sets them before showing the widgets.
void RegisterClosedDialog::hideBackupProgress()
{
    _progressLabel->hide();
    _progressBar->hide();
}

} // namespace korvel
