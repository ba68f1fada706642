/*
 * Lays out the shared page and follows whether the watched products of the shift still need a
 * count. The cash check is decided once from the copied shift, while the watched check is repeated
 * by a database watch that updates the note and then emits checksChanged().
 */
#include "modules/cash_register/presentation/shift_end_panel.h"

#include "korvel_register_shared/cash_count.h"
#include "modules/cash_register/presentation/register_report_screen.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "repositories/watched_products_repository.h"
#include "services/app_services.h"
#include "shared/widgets/busy_button.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

ShiftEndPanel::ShiftEndPanel(AppServices& services, const CashRegister& shift, const Texts& texts, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _shift(shift)
    , _watchedNote(colouredNote(texts.watchedNote, texts.watchedNoteColour, QStringLiteral("watchedNoteLabel")))
    , _button(new BusyButton(texts.buttonText))
{
    QVBoxLayout* body = setUpPage(this, texts.objectName, texts.title);
    body->addWidget(new RegisterReportScreen(services, shift, true), 1);
    auto* cashNote = colouredNote(QStringLiteral("Falta contar el efectivo desde la pantalla de Corte."),
                                  toneColour(ReportTone::warning), QStringLiteral("cashNoteLabel"));
    cashNote->setVisible(!hasCount());
    body->addWidget(cashNote);
    // Stays hidden until the watch first reports that the count is missing.
    _watchedNote->hide();
    body->addWidget(_watchedNote);
    _button->setObjectName(QStringLiteral("confirmButton"));
    body->addWidget(_button);
    setFocusProxy(_button);

    // A list that has not loaded yet counts as empty: nothing is missing until it says so.
    const QString shiftId = shift.id;
    services.db().watch<bool>(
        WatchedProductsRepository::watchedTables() + WatchedProductsRepository::countsTables(), this,
        [shiftId](Repositories& repositories) {
            WatchedProductsRepository& watched = repositories.watchedProducts();
            // One count row is enough: with three watched products and no rows this is true, with
            // a single row it is false.
            return !watched.watched().empty() && watched.countsForRegister(shiftId).empty();
        },
        [this](bool missing) {
            // The field is set before the signal goes out, so that a slot calling watchedMissing()
            // gets the new answer.
            _watchedMissing = missing;
            _watchedNote->setVisible(missing);
            Q_EMIT checksChanged();
        },
        [](const KorvelError&) {});
}

bool ShiftEndPanel::hasCount() const
{
    return _shift.countedCashCents.has_value() && storedCashCount(_shift.countBreakdownJson).has_value();
}

} // namespace korvel
