/*
 * Shows the layaways as rows of one list view and carries out what a row's menu offers. Two feeds
 * started in the constructor fill the model, one with the layaways and one with their receivables,
 * and showLayaways() swaps the list for a hint when there are none. Menu choices work on a copy of
 * the layaway taken when the menu was built. Database work goes through the runner, with results
 * handed to callbacks bound to the screen, and a failed read or write started from here ends in a
 * snack bar.
 */
#include "modules/layaways/presentation/layaways_screen.h"

#include "korvel_register_shared/money.h"
#include "modules/cash_register/presentation/report_widgets.h"
#include "modules/layaways/presentation/layaway_list_model.h"
#include "modules/receivables/presentation/receivable_payment_dialog.h"
#include "repositories/cash_register_repository.h"
#include "repositories/layaway_watches.h"
#include "services/app_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/menu_row_delegate.h"
#include "shared/widgets/row_list.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/stock_not_restored_text.h"

#include <QApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

/** A quantity with at least one digit after the point: 2.0, 1.5, 0.75. */
QString itemQuantityText(double quantity)
{
    // The shortest form that reads back as the same number drops the point from whole values, so
    // 2.0 comes out as "2" and gets ".0" appended, while 0.75 stays as it is. Text with an
    // exponent, such as "1e+20", is left alone, since ".0" after it would no longer read as a
    // number.
    QString text = QString::number(quantity, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// The row has no parent when returned; the dialog layout it is added to takes care of that. The
// subtotal shown is the stored one, not quantity times price worked out again.
QWidget* itemRow(const LayawayItem& item)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("layawayItemRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(item.productNameSnapshot);
    name->setObjectName(QStringLiteral("layawayItemNameLabel"));
    auto* detail
        = new QLabel(itemQuantityText(item.quantity) + QStringLiteral(" × ") + Money::format(item.unitPriceCents));
    detail->setObjectName(QStringLiteral("layawayItemDetailLabel"));
    detail->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(name);
    texts->addWidget(detail);
    layout->addLayout(texts, 1);
    auto* subtotal = new QLabel(Money::format(item.subtotalCents));
    subtotal->setObjectName(QStringLiteral("layawayItemSubtotalLabel"));
    layout->addWidget(subtotal);
    return row;
}

} // namespace

// Widgets are set up first and the feeds started last, because the feed callbacks use the view,
// the list and the model. The list and the hint share one layout with equal stretch, and
// showLayaways() keeps just one of them visible.
LayawaysScreen::LayawaysScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _view(new AsyncView)
    , _model(new LayawayListModel(this))
    , _list(new QListView)
    , _empty(new QLabel(QStringLiteral("No hay apartados. Crea una cotización con cliente y elige "
                                       "\"Convertir en apartado\".")))
{
    QVBoxLayout* body = setUpPage(this, QStringLiteral("layawaysScreen"), QStringLiteral("Apartados"));
    body->setContentsMargins(0, 0, 0, 0);
    body->addWidget(_view, 1);

    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 16, 24, 24);
    layout->setSpacing(0);
    _empty->setObjectName(QStringLiteral("emptyLayawaysLabel"));
    _empty->setProperty("role", QStringLiteral("muted"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setWordWrap(true);
    layout->addWidget(_empty, 1);

    _list->setObjectName(QStringLiteral("layawayList"));
    auto* delegate = new MenuRowDelegate(_list);
    setUpRowList(_list, _model, delegate);
    // The view measures one row and reuses its size for the rest, which keeps long lists quick to
    // lay out but requires the delegate to give every row the same height.
    _list->setUniformItemSizes(true);
    layout->addWidget(_list, 1);
    MenuRowDelegate::openRowMenusWith(_list, delegate, this, [this](int row) { openMenu(row); });
    _view->setContent(content);

    layawaysProvider(
        services.db(), this, [this](const std::vector<LayawayWithClient>& rows) { showLayaways(rows); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
    // Receivables arrive apart from the layaways, so the model has to match them to its rows
    // whichever feed delivers first.
    openLayawayReceivablesProvider(services.db(), this, [this](const std::vector<Receivable>& receivables) {
        _model->setOpenReceivables(receivables);
    });
}

void LayawaysScreen::showLayaways(const std::vector<LayawayWithClient>& layaways)
{
    // Taken before the list can be hidden, because hiding a focused widget takes its focus away.
    const bool listHadFocus = _list->hasFocus();
    // Read before the model is refilled, which may drop the current index. No current row gives
    // -1, which the clamp below turns into 0; if row 4 was current and three rows remain, the
    // clamp gives row 2.
    const int current = _list->currentIndex().row();
    _model->setLayaways(layaways);
    _empty->setVisible(layaways.empty());
    _list->setVisible(!layaways.empty());
    // The keyboard lands on a row: the one it was on (or the one now at its place), else the newest.
    if (!layaways.empty() && !_list->currentIndex().isValid())
        _list->setCurrentIndex(_model->index(std::clamp(current, 0, int(layaways.size()) - 1)));
    // Focus given to the screen goes on to the list. With no rows the list is hidden and could not
    // take it, so the proxy is removed and the screen keeps the focus itself.
    setFocusProxy(layaways.empty() ? nullptr : _list);
    if (listHadFocus && layaways.empty())
        setFocus(Qt::OtherFocusReason);
    _view->showContent();
}

// Builds the menu from the row's status and receivable at this moment. An "open" layaway with a
// receivable gets products, payment and cancel; a "paid" one without gets products, delivery and
// cancel; any other status without a receivable gets products alone. A row outside the model
// answers null.
QMenu* LayawaysScreen::openMenu(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return nullptr;
    QMenu* menu = MenuRowDelegate::newRowMenu(this, QStringLiteral("layawayMenu"));
    const auto entry = [this, menu](const QString& text, auto act) {
        connect(menu->addAction(text), &QAction::triggered, this, act);
    };
    // A copy, which the actions below capture in turn, so a list refresh while the menu is open
    // cannot switch the choice to another layaway.
    const Layaway layaway = _model->layaway(row);
    const QString& status = layaway.status;
    entry(QStringLiteral("Ver productos"), [this, layaway] { showItems(layaway); });
    // The presence of a receivable decides this entry, not the status. The value is copied into
    // the action because the optional ends with this statement.
    if (const std::optional<Receivable> receivable = _model->receivable(row))
        entry(QStringLiteral("Registrar abono"),
              [this, owed = *receivable] { showReceivablePaymentDialog(this, _services, owed); });
    if (status == u"paid")
        entry(QStringLiteral("Marcar entregado"), [this, layaway] { deliver(layaway); });
    if (status == u"open" || status == u"paid")
        entry(QStringLiteral("Cancelar apartado"), [this, layaway] { _cancel(layaway); });

    MenuRowDelegate::popUpRowMenu(_list, _model->index(row), menu);
    return menu;
}

// The dialog is built only once the items have been read, so a failed read leaves no empty window
// behind.
void LayawaysScreen::showItems(const Layaway& layaway)
{
    const QString id = layaway.id;
    _services.db()
        .run([id](Repositories& r) { return r.layaways().watchItems(id); })
        .then(this, [this, layaway](const std::vector<LayawayItem>& items) { openItemsDialog(layaway, items); })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

void LayawaysScreen::openItemsDialog(const Layaway& layaway, const std::vector<LayawayItem>& items)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("layawayItemsDialog"));
    dialog->setWindowTitle(QStringLiteral("Apartado ") + layaway.folio);
    // open() returns at once and no one keeps the pointer, so the dialog has to delete itself when
    // closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Apartado ") + layaway.folio);
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    for (const LayawayItem& item : items)
        layout->addWidget(itemRow(item));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* close = new QPushButton(QStringLiteral("Cerrar"));
    close->setObjectName(QStringLiteral("closeLayawayItemsButton"));
    close->setDefault(true);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    close->setFocus();
}

void LayawaysScreen::deliver(const Layaway& layaway)
{
    _services.db()
        .run([layaway](Repositories& r) { r.layaways().deliver(r.acting().deviceId, layaway, r.acting().userId); })
        .then(this, [] {})
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

// Only collects the reason; the work starts in cancelInOpenShift() after the dialog is accepted.
// "Volver" or Escape rejects the dialog and leaves the layaway untouched.
void LayawaysScreen::_cancel(const Layaway& layaway)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("cancelLayawayDialog"));
    dialog->setWindowTitle(QStringLiteral("Cancelar apartado"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(380);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Cancelar apartado"));
    title->setProperty("role", QStringLiteral("heading"));
    auto* caption = new QLabel(QStringLiteral("Motivo obligatorio"));
    auto* reason = new QLineEdit;
    reason->setObjectName(QStringLiteral("cancelReasonField"));
    caption->setBuddy(reason);
    layout->addWidget(title);
    layout->addWidget(caption);
    layout->addWidget(reason);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* back = new QPushButton(QStringLiteral("Volver"));
    back->setObjectName(QStringLiteral("backFromCancelButton"));
    back->setProperty("flat", true);
    back->setAutoDefault(false);
    auto* confirm = new QPushButton(QStringLiteral("Cancelar apartado"));
    confirm->setObjectName(QStringLiteral("confirmCancelLayawayButton"));
    // Enter in the reason field presses this button, and "Volver" gives up auto-default so that it
    // does not compete for that role.
    confirm->setDefault(true);
    buttons->addWidget(back);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    connect(back, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    // Reading the field here is valid although the dialog deletes itself on close, because Qt
    // defers that deletion to the event loop. The reason is trimmed first, so "   " counts as
    // blank: the dialog closes and nothing is cancelled.
    connect(dialog, &QDialog::accepted, this, [this, layaway, reason] {
        const QString trimmed = reason->text().trimmed();
        if (!trimmed.isEmpty())
            cancelInOpenShift(layaway, trimmed);
    });
    dialog->open();
    reason->setFocus();
}

// Two steps in sequence: find the register open on this device, then cancel against its id.
// Without one the second step never starts, so the layaway stays as it was. Each step has its own
// error handler, because the inner task is not chained to the outer one.
void LayawaysScreen::cancelInOpenShift(const Layaway& layaway, const QString& reason)
{
    const QString deviceId = _services.deviceId();
    _services.db()
        .run([deviceId](Repositories& r) { return r.cashRegisters().openRegister(deviceId); })
        .then(this,
              [this, layaway, reason](const std::optional<CashRegister>& shift) {
                  // The refund needs a drawer to leave from, even when no cash was paid.
                  if (!shift) {
                      SnackBar::showError(this, QStringLiteral("Abre una caja para registrar el reembolso."));
                      return;
                  }
                  // Copied out because the second task runs after this callback, and its reference
                  // to the shift, have ended.
                  const QString registerId = shift->id;
                  _services.db()
                      .run([layaway, reason, registerId](Repositories& r) {
                          return r.layaways().cancel(r.acting().deviceId, layaway, reason, registerId,
                                                     r.acting().userId);
                      })
                      .then(this,
                            [this](const std::vector<StockNotRestored>& notRestored) {
                                // The cancellation has already succeeded here; the list names
                                // stock that it reported as not restored.
                                showStockNotRestored(this, QStringLiteral("cancelLayawayDoneDialog"),
                                                     QStringLiteral("Apartado cancelado"), notRestored);
                            })
                      .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
              })
        .orElse(this, [this](const KorvelError& error) { SnackBar::showError(this, error.message()); });
}

} // namespace korvel
