/*
 * Shows one stored sale as a receipt and starts its reprint, cancellation or return. The
 * constructor sets up a watch on the database; a reading arrives in show(), which stores it and
 * rebuilds the whole content from it. The amounts are worked out once per rebuild and handed to
 * the parts, so lines, totals and buttons agree. The state shared by these parts is _sale and
 * _snapshot, and both must be set before buildContent runs. Printing and cancelling run
 * asynchronously and do not edit the receipt themselves.
 */
#include "modules/sales_history/presentation/sale_ticket_preview.h"

#include "core/catalog/product_display.h"
#include "database/sale_receipt_amounts_for.h"
#include "korvel_register_shared/exchange_rate.h"
#include "korvel_register_shared/money.h"
#include "korvel_register_shared/sale_line_allocation.h"
#include "modules/sales_history/application/sales_history_filters.h"
#include "modules/sales_history/presentation/cancel_sale_dialog.h"
#include "modules/sales_history/presentation/process_return_screen.h"
#include "modules/sales_history/presentation/sale_icons.h"
#include "repositories/audit_log_repository.h"
#include "repositories/cash_register_repository.h"
#include "repositories/returns_repository.h"
#include "repositories/sale_payment_label.h"
#include "repositories/sales_repository.h"
#include "repositories/thermal_printer_repository.h"
#include "repositories/user_repository.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "services/printing_services.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/stock_not_restored_text.h"
#include "shared/widgets/titled_message_box.h"

#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Quantities are doubles, and subtracting them can leave a tiny rest: 0.3 - 0.1 - 0.2 is about
// -0.00000000000000003, not zero. Differences within this tolerance count as none.
constexpr double quantityTolerance = 0.000001;
const QString warningColour = QStringLiteral("#C62828");
const QString returnColour = QStringLiteral("#E65100");
const QString positiveColour = QStringLiteral("#2E7D32");

QString dateTimeText(const QDateTime& at)
{
    // The conversion comes before formatting, so the cashier reads the time of this machine's zone
    // whatever zone the value carries.
    return at.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QLabel* mutedLabel(const QString& text, bool small = true)
{
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    if (small)
        label->setStyleSheet(QStringLiteral("font-size: 12px;"));
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // A plain frame is drawn in the foreground colour, so the style sheet's colour below decides
    // how the line looks; a sunken one would use light and dark edges.
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(0,0,0,40);"));
    return line;
}

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return label;
}

/** A box in a role colour with a bold title and small entries under it. */
QFrame* banner(const QString& objectName, const QString& colour, const QString& title, const QStringList& entries)
{
    auto* box = new QFrame;
    box->setObjectName(objectName);
    const QColor tint(colour);
    // The selector names the box itself because QLabel is also a QFrame: a bare QFrame rule would
    // draw a border around the title and the entries too. The first arg() fills the name and the
    // colour together and the next three the tint, so #E65100 becomes rgba(230, 81, 0, 26), about
    // a tenth opaque.
    box->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 8px;"
                                      " background: rgba(%3, %4, %5, 26); }")
                           .arg(objectName, colour)
                           .arg(tint.red())
                           .arg(tint.green())
                           .arg(tint.blue()));
    auto* layout = new QVBoxLayout(box);
    auto* label = new QLabel(title);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-weight: 800;").arg(colour));
    layout->addWidget(label);
    for (const QString& entry : entries)
        layout->addWidget(mutedLabel(entry));
    return box;
}

/** One row of the amounts: the label takes the free width, the value stands on the right. */
QWidget* summaryLine(const QString& label, const QString& value, bool emphasised = false,
                     std::optional<SaleIcon> icon = std::nullopt)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("summaryLine"));
    // The two properties repeat the texts on the row itself, so a row can be found and read
    // without going through its child labels.
    row->setProperty("summaryLabel", label);
    row->setProperty("summaryValue", value);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    if (icon) {
        auto* picture = new QLabel;
        picture->setPixmap(saleIconPixmap(*icon));
        layout->addWidget(picture);
    }
    auto* left = new QLabel(label);
    auto* right = new QLabel(value);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (emphasised) {
        const QString style = QStringLiteral("font-size: 17px; font-weight: 800;");
        left->setStyleSheet(style);
        right->setStyleSheet(style);
    }
    layout->addWidget(left, 1);
    layout->addWidget(right);
    return row;
}

// Takes whole cents and gives two decimals with a point in any locale: 1250 becomes "12.50". The
// currency sign is left to the caller.
QString usdText(qint64 usdCents)
{
    return QString::number(double(usdCents) / 100.0, 'f', 2);
}

// Returns the reading as a function for the watch to run later, so both ids are captured by value;
// references could outlive the constructor's arguments.
std::function<SaleTicketPreview::Snapshot(Repositories&)> readSnapshot(const QString& saleId, const QString& deviceId)
{
    return [saleId, deviceId](Repositories& r) {
        SaleTicketPreview::Snapshot snapshot;
        snapshot.sale = r.sales().watchOne(saleId);
        snapshot.items = r.sales().watchItems(saleId);
        snapshot.returns = r.returns().watchForSale(saleId);
        // Collects the cashier and the users of the returns in a set, so someone who made several
        // of them is looked up once.
        QSet<QString> userIds;
        if (snapshot.sale)
            userIds.insert(snapshot.sale->userId);
        for (const SaleReturn& row : snapshot.returns)
            userIds.insert(row.userId);
        for (const QString& id : userIds) {
            // A user who is not found gets no entry, and userName() then gives an empty string.
            if (const std::optional<User> user = r.users().getById(id))
                snapshot.userNames.insert(id, user->name);
        }
        // The open shift is looked up for this device. Without one the field stays empty, and the
        // cancel button is disabled.
        snapshot.openShift = r.cashRegisters().openRegister(deviceId);
        return snapshot;
    };
}

} // namespace

SaleTicketPreview::SaleTicketPreview(AppServices& services, const Sale& sale, bool showNewSaleButton, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _sale(sale)
    , _showNewSaleButton(showNewSaleButton)
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("saleTicketPreview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_view);
    // The union covers the repositories that readSnapshot uses. Leaving one out would let the
    // receipt go stale: users supply the names, and the registers decide whether the sale can be
    // cancelled.
    QSet<QString> tables = ReturnsRepository::watchedTables();
    tables.unite(SalesRepository::watchedTables());
    tables.unite(CashRegisterRepository::registerTables());
    tables.unite(UserRepository::watchedTables());
    services.db().watch<Snapshot>(
        tables, this, readSnapshot(sale.id, services.deviceId()), [this](const Snapshot& snapshot) { show(snapshot); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

SaleTicketPreview::~SaleTicketPreview() = default;

void SaleTicketPreview::show(const Snapshot& snapshot)
{
    _snapshot = snapshot;
    // If the sale is not found, the last known copy stays, so the builders have a sale to work
    // with.
    if (snapshot.sale)
        _sale = *snapshot.sale;
    // The old content must be fetched before setContent() puts the new one in its place. On the
    // first reading there may be none, and the cast and the checks below accept null.
    QWidget* old = _view->content();
    QScrollArea* scroll = scrollingPage(buildContent());
    scroll->setObjectName(QStringLiteral("saleTicketScroll"));
    // Keep the reader's place when the receipt is rebuilt after a change.
    if (auto* previous = qobject_cast<QScrollArea*>(old))
        scroll->verticalScrollBar()->setValue(previous->verticalScrollBar()->value());
    _view->setContent(scroll);
    _view->showContent();
    // Deferred deletion lets a handler of one of the old buttons finish before its widget goes
    // away.
    if (old)
        old->deleteLater();
}

QWidget* SaleTicketPreview::buildContent()
{
    const std::vector<SaleItem>& items = _snapshot.items;
    // Works on the items in their snapshot order. addLines relies on this, because it pairs
    // amounts.lines with the items by position.
    const SaleReceiptAmounts amounts
        = saleReceiptAmountsFor(_sale, QList<SaleItem>(items.cbegin(), items.cend()),
                                QList<SaleReturn>(_snapshot.returns.cbegin(), _snapshot.returns.cend()));
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 12, 16, 12);
    addBanners(layout);
    addHeader(layout);
    layout->addWidget(divider());
    addLines(layout, amounts);
    layout->addWidget(divider());
    addAmounts(layout, amounts);
    addPayment(layout, amounts);
    // The net total goes along because the cancel button hands it to the dialog.
    addButtons(layout, amounts.netTotalCents);
    layout->addStretch();
    return content;
}

// Gives an empty string for an unknown user. The callers choose the substitute: the returns banner
// shows the id, the header a dash.
QString SaleTicketPreview::userName(const QString& userId) const
{
    return _snapshot.userNames.value(userId);
}

// Both banners can appear together: the first depends on the status, the second on there being
// returns.
void SaleTicketPreview::addBanners(QVBoxLayout* layout)
{
    const bool cancelled = _sale.status == u"cancelled";
    if (cancelled) {
        QString title = QStringLiteral("VENTA CANCELADA");
        // A missing reason and an empty one are treated alike, so the title never ends in a bare
        // colon.
        const QString reason = _sale.cancelReason.value_or(QString());
        if (!reason.isEmpty())
            title += QStringLiteral(": ") + reason;
        layout->addWidget(banner(QStringLiteral("cancelledBanner"), warningColour, title, {}));
    }
    if (_snapshot.returns.empty())
        return;
    QStringList entries;
    for (const SaleReturn& row : _snapshot.returns) {
        const QString who = userName(row.userId).isEmpty() ? row.userId : userName(row.userId);
        // An entry has two lines: time and user, then product, quantity, refund and reason.
        entries.append(dateTimeText(row.createdAt) + QStringLiteral(" · ") + who + u'\n' + row.productNameSnapshot
                       + QStringLiteral(": ") + formatQuantityValue(row.quantityReturned) + QStringLiteral(" · ")
                       + Money::format(row.refundCents) + QStringLiteral(" · ") + row.reason);
    }
    // The status alone picks the title, so a cancelled sale shows its returned products under the
    // cancellation title.
    layout->addWidget(banner(QStringLiteral("returnsBanner"), returnColour,
                             cancelled ? QStringLiteral("PRODUCTOS DEVUELTOS POR CANCELACIÓN")
                                       : QStringLiteral("VENTA CON DEVOLUCIÓN PARCIAL"),
                             entries));
}

void SaleTicketPreview::addHeader(QVBoxLayout* layout)
{
    auto* folio = new QLabel(QStringLiteral("Folio ") + _sale.folio);
    folio->setObjectName(QStringLiteral("previewFolioLabel"));
    folio->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 800;"));
    layout->addWidget(folio);
    const QString cashier = userName(_sale.userId);
    layout->addWidget(new QLabel(QStringLiteral("Cajero: ") + (cashier.isEmpty() ? QStringLiteral("—") : cashier)));
    layout->addWidget(new QLabel(dateTimeText(_sale.createdAt)));
}

// Builds up to two lists: the sale as it was sold, and below it what the customer keeps. The
// second appears once there is a return or the sale is cancelled.
void SaleTicketPreview::addLines(QVBoxLayout* layout, const SaleReceiptAmounts& amounts)
{
    const std::vector<SaleItem>& items = _snapshot.items;
    std::vector<qint64> subtotals;
    for (const SaleItem& item : items)
        subtotals.push_back(item.subtotalCents);
    // The first list shows the original sale, so its figures come from the stored subtotals,
    // discount and total and not from amounts, which reflects the returns.
    const std::vector<qint64> displayed
        = allocateDisplayedTotals(subtotals, _sale.discountTotalCents, _sale.totalCents);
    const bool cancelled = _sale.status == u"cancelled";

    layout->addWidget(heading(QStringLiteral("Productos de la venta original")));
    for (size_t i = 0; i < items.size(); ++i) {
        const SaleItem& item = items[i];
        // value() yields a default line when the position does not exist, where plain indexing
        // would read past the end.
        const double remaining = amounts.lines.value(qsizetype(i)).quantity;
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("previewLine_") + item.id);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        auto* texts = new QVBoxLayout;
        auto* name = new QLabel(item.productNameSnapshot + QStringLiteral(" x") + formatQuantityValue(item.quantity));
        name->setWordWrap(true);
        texts->addWidget(name);
        // With 3 sold and 2 left the note gives the remaining 2; with 0 left it says that the line
        // came back completely; with 3 left there is no note.
        if (remaining < item.quantity - quantityTolerance) {
            texts->addWidget(mutedLabel(remaining <= quantityTolerance
                                            ? QStringLiteral("Devuelto completo")
                                            : QStringLiteral("Restante ") + formatQuantityValue(remaining)));
        }
        const QString adjustment = item.adjustmentLabel.value_or(QString());
        if (!adjustment.isEmpty()) {
            auto* label = new QLabel(adjustment);
            label->setStyleSheet(QStringLiteral("color: %1; font-weight: 700; font-size: 12px;").arg(positiveColour));
            texts->addWidget(label);
        }
        rowLayout->addLayout(texts, 1);
        // The check on the index shows zero rather than reading beyond a shorter result.
        rowLayout->addWidget(new QLabel(Money::format(i < displayed.size() ? displayed[i] : 0)));
        // A line offers its own return button as long as the sale stands and some of the quantity
        // is left.
        if (!cancelled && remaining > quantityTolerance) {
            auto* returnButton = new QToolButton;
            returnButton->setObjectName(QStringLiteral("returnLineButton_") + item.id);
            returnButton->setIcon(saleIcon(SaleIcon::Return));
            returnButton->setToolTip(QStringLiteral("Devolver este producto"));
            returnButton->setAutoRaise(true);
            // The id is copied because item refers into _snapshot, which the next reading
            // replaces; a reference held until the click could dangle.
            const QString itemId = item.id;
            connect(returnButton, &QToolButton::clicked, this, [this, itemId] { openReturn(itemId); });
            rowLayout->addWidget(returnButton);
        }
        layout->addWidget(row);
    }

    if (_snapshot.returns.empty() && !cancelled)
        return;
    layout->addWidget(divider());
    layout->addWidget(heading(QStringLiteral("Productos que se lleva finalmente")));
    bool anyKept = false;
    for (size_t i = 0; i < items.size(); ++i) {
        const SaleReceiptLine line = amounts.lines.value(qsizetype(i));
        // Lines that came back completely are skipped, and a rest within the tolerance counts as
        // nothing.
        if (line.quantity <= quantityTolerance)
            continue;
        anyKept = true;
        auto* row = new QHBoxLayout;
        row->addWidget(
            new QLabel(items[i].productNameSnapshot + QStringLiteral(" x") + formatQuantityValue(line.quantity)), 1);
        row->addWidget(new QLabel(Money::format(line.subtotalCents)));
        layout->addLayout(row);
    }
    // When no line was kept, a note stands under the heading instead of an empty list. It keeps
    // the normal text size, as false is passed for small.
    if (!anyKept)
        layout->addWidget(mutedLabel(QStringLiteral("Ninguno · la venta quedó cancelada"), false));
}

void SaleTicketPreview::addAmounts(QVBoxLayout* layout, const SaleReceiptAmounts& amounts)
{
    // Amounts are whole cents, so below 1 means that no money went back. The short form then
    // applies, even if the sale has return entries.
    if (amounts.refundedCents < 1) {
        layout->addWidget(summaryLine(QStringLiteral("Subtotal"), Money::format(amounts.remainingSubtotalCents)));
        if (amounts.remainingDiscountCents > 0)
            layout->addWidget(summaryLine(QStringLiteral("Descuento"),
                                          QStringLiteral("-") + Money::format(amounts.remainingDiscountCents)));
        layout->addWidget(summaryLine(QStringLiteral("Total"), Money::format(amounts.netTotalCents), true));
        return;
    }
    const bool cancelled = _sale.status == u"cancelled";
    layout->addWidget(summaryLine(QStringLiteral("Total original"), Money::format(_sale.totalCents)));
    layout->addWidget(
        summaryLine(cancelled ? QStringLiteral("Reembolso de cancelación") : QStringLiteral("Importe devuelto"),
                    QStringLiteral("-") + Money::format(amounts.refundedCents)));
    layout->addWidget(summaryLine(QStringLiteral("Subtotal final"), Money::format(amounts.remainingSubtotalCents)));
    // A discount row appears only for a positive amount, in this form as in the short one, so no
    // "-0" row is shown.
    if (amounts.remainingDiscountCents > 0)
        layout->addWidget(summaryLine(QStringLiteral("Descuento final"),
                                      QStringLiteral("-") + Money::format(amounts.remainingDiscountCents)));
    layout->addWidget(
        summaryLine(QStringLiteral("Total final de la venta"), Money::format(amounts.netTotalCents), true));
}

void SaleTicketPreview::addPayment(QVBoxLayout* layout, const SaleReceiptAmounts& amounts)
{
    layout->addWidget(summaryLine(QStringLiteral("Forma de pago"), salePaymentLabel(_sale), false,
                                  receiptPaymentIcon(_sale.paymentType)));
    // A credit sale shows its form of payment without the rows for money received and change.
    if (_sale.paymentType != u"credit") {
        const bool refunded = amounts.refundedCents > 0;
        const bool cancelled = _sale.status == u"cancelled";
        // A sale stored without change counts as zero change, which also keeps the sum further
        // down valid.
        const qint64 change = _sale.changeCents.value_or(0);
        layout->addWidget(
            summaryLine(refunded ? QStringLiteral("Monto recibido originalmente") : QStringLiteral("Pago recibido"),
                        Money::format(receivedTotalForSale(_sale))));
        layout->addWidget(summaryLine(refunded ? QStringLiteral("Cambio original") : QStringLiteral("Cambio"),
                                      Money::format(change)));
        if (refunded) {
            layout->addWidget(summaryLine(cancelled ? QStringLiteral("Importe reintegrado por cancelación")
                                                    : QStringLiteral("Importe reintegrado por devolución"),
                                          Money::format(amounts.refundedCents)));
            // Adds the change given at the sale to the refund: 500 cents of change and 3000
            // refunded make 3500, shown as one emphasised amount.
            layout->addWidget(summaryLine(QStringLiteral("Total entregado al cliente"),
                                          Money::format(change + amounts.refundedCents), true));
        }
    }
    if (_sale.paymentType == u"mixed") {
        layout->addWidget(summaryLine(QStringLiteral("  Efectivo"), Money::format(_sale.cashAmountCents.value_or(0))));
        layout->addWidget(summaryLine(QStringLiteral("  Tarjeta"), Money::format(_sale.cardAmountCents.value_or(0))));
        // The test for more than zero also proves that the optional holds a value, which the
        // dereference in the row depends on.
        if (_sale.dollarAmountCents.value_or(0) > 0) {
            layout->addWidget(summaryLine(QStringLiteral("  Dólares"),
                                          Money::format(*_sale.dollarAmountCents) + QStringLiteral(" ($")
                                              + usdText(_sale.dollarCentsUsd.value_or(0)) + QStringLiteral(" USD)")));
        }
    }
    // A payment made in dollars shows the dollars together with the rate stored in the sale, so
    // the figures do not move with a later rate.
    if (_sale.paymentType == u"dollar") {
        layout->addWidget(
            summaryLine(QStringLiteral("  USD recibidos"),
                        QStringLiteral("$") + usdText(_sale.dollarCentsUsd.value_or(0)) + QStringLiteral(" (TC ")
                            + ExchangeRate::textOfMillis(_sale.exchangeRateMillis) + QStringLiteral(")")));
    }
}

// A cancelled sale keeps no action except the new sale button, if the constructor asked for it;
// print, cancel and return are left out.
void SaleTicketPreview::addButtons(QVBoxLayout* layout, qint64 netTotalCents)
{
    const bool cancelled = _sale.status == u"cancelled";
    auto* row = new QHBoxLayout;
    if (_showNewSaleButton) {
        auto* newSale = new QPushButton(QStringLiteral("Nueva venta"));
        newSale->setObjectName(QStringLiteral("newSaleButton"));
        connect(newSale, &QPushButton::clicked, this, [this] {
            // There may be no navigator above this widget, in which case the click does nothing.
            if (RootNavigator* navigator = RootNavigator::of(this))
                navigator->pop();
        });
        row->addWidget(newSale);
    }
    if (!cancelled) {
        auto* print = new QPushButton(saleIcon(SaleIcon::Printer), QStringLiteral("Imprimir copia"));
        print->setObjectName(QStringLiteral("printCopyButton"));
        connect(print, &QPushButton::clicked, this, &SaleTicketPreview::printCopy);
        row->addWidget(print);
        auto* cancel = new QPushButton(QStringLiteral("Cancelar venta"));
        cancel->setObjectName(QStringLiteral("cancelSaleButton"));
        cancel->setStyleSheet(
            QStringLiteral("QPushButton:enabled { color: %1; font-weight: 700; }").arg(warningColour));
        // Cancelling needs the id of an open shift. The button is rebuilt with each reading, so
        // opening or closing the shift changes it without further code.
        cancel->setEnabled(_snapshot.openShift.has_value());
        if (!_snapshot.openShift)
            cancel->setToolTip(QStringLiteral("Abre la caja para cancelar ventas."));
        // The total is captured by value, because the amounts belong to buildContent and are gone
        // when the click comes.
        connect(cancel, &QPushButton::clicked, this, [this, netTotalCents] { openCancelDialog(netTotalCents); });
        row->addWidget(cancel);
    }
    layout->addSpacing(8);
    layout->addLayout(row);
    if (cancelled)
        return;
    // Not tied to the open shift here, since the return screen itself withholds its form without
    // one.
    auto* processReturn = new QPushButton(saleIcon(SaleIcon::Return), QStringLiteral("Procesar devolución"));
    processReturn->setObjectName(QStringLiteral("processReturnButton"));
    connect(processReturn, &QPushButton::clicked, this, [this] { openReturn(std::nullopt); });
    layout->addWidget(processReturn);
}

// Prints first and records the reprint afterwards, so a failed print leaves no reprint record. The
// notice appears once the record is written.
void SaleTicketPreview::printCopy()
{
    // Works on a copy, as a new reading may replace _sale while the printer is busy; print, record
    // and notice then concern the same sale.
    const Sale sale = _sale;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, sale] {
        // The handler runs inside the watcher's own signal, so the watcher must not be deleted on
        // the spot.
        watcher->deleteLater();
        auto failed = [this](const QString& message) {
            QMessageBox* box = titledMessageBox(this, QStringLiteral("reprintFailedDialog"),
                                                QStringLiteral("No se pudo reimprimir"), message);
            box->addButton(QStringLiteral("Aceptar"), QMessageBox::AcceptRole);
            box->open();
        };
        try {
            // The future is already finished here, so this does not wait. The call is made to
            // rethrow an exception stored by the print job, which would otherwise pass unnoticed.
            watcher->future().waitForFinished();
        } catch (const KorvelError& error) {
            failed(error.message());
            return;
        } catch (const std::exception& error) {
            failed(QString::fromUtf8(error.what()));
            return;
        }
        _services.db()
            .run([sale](Repositories& r) {
                r.sales().recordReprint(sale);
                return true;
            })
            .then(this,
                  [this, sale](bool) {
                      SnackBar::show(
                          this, QStringLiteral("Ticket ") + sale.folio + QStringLiteral(" enviado a reimpresión."));
                  })
            .orElse(this, [failed](const KorvelError& error) { failed(error.message()); });
    });
    // Set after the connection, because a future that finishes at once could otherwise signal
    // before anyone listens.
    watcher->setFuture(_services.printing().thermalPrinter().printSale(sale.id, {.reprint = true}));
}

void SaleTicketPreview::openCancelDialog(qint64 netTotalCents)
{
    // Stops a second dialog from opening over the first, and protects the access to the shift's id
    // below.
    if (_cancelDialog || !_snapshot.openShift)
        return;
    // Tells the dialog whether a card was involved: a card sale, or a mixed one whose card amount
    // is above zero. A mixed sale without a stored card amount counts as having none.
    const bool cardPart
        = _sale.paymentType == u"card" || (_sale.paymentType == u"mixed" && _sale.cardAmountCents.value_or(0) > 0);
    _cancelDialog = new CancelSaleDialog(netTotalCents, cardPart, this);
    // The shift's id is fixed when the dialog opens. Read at confirmation instead, openShift might
    // be empty by then, and dereferencing it would be undefined.
    const QString registerId = _snapshot.openShift->id;
    connect(_cancelDialog, &CancelSaleDialog::confirmed, this, [this, registerId](const QString& reason) {
        const CancelSaleRequest request {.deviceId = _services.deviceId(),
                                         .reason = reason,
                                         .registerId = registerId,
                                         .sale = _sale,
                                         .userId = _services.currentUser().currentUserId()};
        // The dialog can be closed and deleted while the cancellation is still running. The
        // QPointer then turns null, and both callbacks skip it.
        QPointer<CancelSaleDialog> dialog = _cancelDialog;
        _services.db()
            .run([request](Repositories& r) { return r.sales().cancel(request); })
            .then(this,
                  [this, dialog](const std::vector<StockNotRestored>& notRestored) {
                      // Success closes the dialog before the result is shown. On failure it stays
                      // open and shows the message, so the cashier can try again or leave.
                      if (dialog)
                          dialog->accept();
                      showStockNotRestored(this, QStringLiteral("cancelSaleDoneDialog"),
                                           QStringLiteral("Venta cancelada"), notRestored);
                  })
            .orElse(this, [dialog](const KorvelError& error) {
                if (dialog)
                    dialog->showFailure(error.message());
            });
    });
    // The dialog deletes itself on closing, and open() returns at once, so the rest happens in the
    // callbacks above.
    _cancelDialog->setAttribute(Qt::WA_DeleteOnClose);
    _cancelDialog->open();
}

// Called with a line's id from the button beside that line, or with nothing from the general
// button, where no line starts filled.
void SaleTicketPreview::openReturn(const std::optional<QString>& preselectedItemId)
{
    // The screen is created only once a navigator is found, so none is left behind without a place
    // to go. It holds its own copy of the sale.
    if (RootNavigator* navigator = RootNavigator::of(this))
        navigator->push(new ProcessReturnScreen(_services, _sale, preselectedItemId));
}

} // namespace korvel
