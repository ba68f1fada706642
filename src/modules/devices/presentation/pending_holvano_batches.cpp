/*
 * Shows the Holvane batches waiting for a decision and carries out the choice. The watch delivers
 * batches to showBatches(), which keeps a copy and builds a card for each. A card's buttons open a
 * confirmation box, which leads to integrate() or to a rejection. While a batch is being
 * integrated, _integrating holds its id; setIntegrating() redraws from the kept copy, so the
 * buttons change without waiting for the watch.
 */
#include "modules/devices/presentation/pending_holvano_batches.h"

#include "korvel_register_shared/money.h"
#include "lan/holvano_lan_service.h"
#include "modules/devices/presentation/device_list_card.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

const QColor boltColour(0xF9A825);

} // namespace

PendingHolvanoBatches::PendingHolvanoBatches(HolvanoLanService& holvano, QWidget* parent)
    : QWidget(parent)
    , _holvano(holvano)
    , _list(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("pendingHolvanoBatches"));
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(8);
    // Puts the empty message in place until the watch first reports.
    showBatches({});
    _holvano.watchPendingBatches(
        this, [this](const std::vector<PendingHolvanoBatch>& batches) { showBatches(batches); },
        [this](const KorvelError&) { showBatches({}); });
}

void PendingHolvanoBatches::showBatches(const std::vector<PendingHolvanoBatch>& batches)
{
    // setIntegrating() passes _batches itself, so this may assign the vector to itself, which
    // leaves it unchanged.
    _batches = batches;
    // Asked before clearing, since that deletes the focused button. Without the focus here
    // beforehand, an update must not pull it away from another part of the page.
    const bool hadFocus = isAncestorOf(focusWidget());
    DeviceListCard::clearList(_list);
    if (batches.empty())
        _list->addWidget(
            DeviceListCard::mutedLine(QStringLiteral("No hay ventas de Korvel Holvane esperando integración."),
                                      QStringLiteral("noPendingBatchesLabel")));
    for (const PendingHolvanoBatch& batch : batches)
        _list->addWidget(card(batch));
    if (hadFocus)
        DeviceListCard::focusFirstButton(_list);
}

QWidget* PendingHolvanoBatches::card(const PendingHolvanoBatch& batch)
{
    auto* row = new DeviceListCard(tintedPixmap(Artwork::Bolt, boltColour, 32),
                                   QString::number(batch.saleCount) + QStringLiteral(" ventas · ")
                                       + Money::format(batch.salesTotalCents),
                                   QStringLiteral("Cajero: ") + batch.userId + QStringLiteral("\nPagos a proveedores: ")
                                       + Money::format(batch.providerPaymentsCents));
    row->setObjectName(QStringLiteral("pendingBatchCard"));
    row->setProperty("batchId", batch.batchId);
    // One integration locks the buttons of all cards. The state lives outside the cards, so cards
    // rebuilt by the watch in the meantime come out locked too.
    const bool busy = _integrating.has_value();
    auto* reject = new QPushButton(QStringLiteral("Rechazar"));
    reject->setObjectName(QStringLiteral("rejectBatchButton"));
    reject->setProperty("flat", true);
    reject->setEnabled(!busy);
    // The handlers copy the batch, because the vector it comes from is replaced at the next
    // update.
    connect(reject, &QPushButton::clicked, this, [this, batch] { askToReject(batch); });
    auto* review
        = new QPushButton(_integrating == batch.batchId ? QStringLiteral("Integrando...") : QStringLiteral("Revisar"));
    review->setObjectName(QStringLiteral("reviewBatchButton"));
    review->setEnabled(!busy);
    // The local button hides the method of the same name, hence the explicit this.
    connect(review, &QPushButton::clicked, this, [this, batch] { this->review(batch); });
    row->actions()->addWidget(reject);
    row->actions()->addWidget(review);
    return row;
}

void PendingHolvanoBatches::review(const PendingHolvanoBatch& batch)
{
    QMessageBox* box = titledMessageBox(
        this, QStringLiteral("integrateBatchDialog"), QStringLiteral("Integrar ventas de Holvane"),
        QStringLiteral("Se agregarán ") + QString::number(batch.saleCount) + QStringLiteral(" ventas por ")
            + Money::format(batch.salesTotalCents) + QStringLiteral(" y pagos a proveedores por ")
            + Money::format(batch.providerPaymentsCents)
            + QStringLiteral(" al turno de la caja principal. También se descontará el inventario y se conservarán "
                             "los tickets originales."));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* accept = box->addButton(QStringLiteral("Aceptar e integrar"), QMessageBox::AcceptRole);
    accept->setObjectName(QStringLiteral("confirmIntegrateButton"));
    // Enter on the freshly opened box cancels, so integrating takes a deliberate choice.
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, batch, accept](QAbstractButton* clicked) {
        // open() returns at once, so the state is checked at the click and not when the box
        // appeared; another integration may have begun since.
        if (clicked == accept && !_integrating)
            integrate(batch);
    });
    box->open();
}

void PendingHolvanoBatches::integrate(const PendingHolvanoBatch& batch)
{
    // Set before the request so that the cards are locked while it runs. This deletes every card,
    // but the batch belongs to the confirmation box's handler and stays valid for the next line.
    setIntegrating(batch.batchId);
    _holvano.applyBatch(batch.batchId)
        .then(this,
              [this](bool) {
                  // Both outcomes unlock the cards first; an id left behind would keep every
                  // button disabled.
                  setIntegrating(std::nullopt);
                  SnackBar::show(this, QStringLiteral("Las ventas de Holvane ya están en este turno."));
              })
        .orElse(this, [this](const KorvelError& error) {
            setIntegrating(std::nullopt);
            showFailure(error.message());
        });
}

void PendingHolvanoBatches::showFailure(const QString& message)
{
    QMessageBox* box = titledMessageBox(this, QStringLiteral("integrationFailedDialog"),
                                        QStringLiteral("No se pudo integrar el lote"), message);
    box->addButton(QStringLiteral("Cerrar"), QMessageBox::AcceptRole);
    box->open();
}

void PendingHolvanoBatches::askToReject(const PendingHolvanoBatch& batch)
{
    QMessageBox* box
        = titledMessageBox(this, QStringLiteral("rejectBatchDialog"), QStringLiteral("Rechazar lote de Holvane"),
                           QStringLiteral("Las ventas de este lote no se agregarán al turno. El lote "
                                          "quedará guardado como rechazado."));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* reject = box->addButton(QStringLiteral("Rechazar lote"), QMessageBox::AcceptRole);
    reject->setObjectName(QStringLiteral("confirmRejectBatchButton"));
    box->setDefaultButton(cancel);
    connect(box, &QMessageBox::buttonClicked, this, [this, batch, reject](QAbstractButton* clicked) {
        if (clicked != reject || _integrating)
            return;
        // Success shows nothing and leaves the list to the watch; only a failure is reported.
        _holvano.rejectBatch(batch.batchId).then(this, [] {}).orElse(this, [this](const KorvelError& error) {
            SnackBar::showError(this, error.message());
        });
    });
    box->open();
}

void PendingHolvanoBatches::setIntegrating(const std::optional<QString>& batchId)
{
    // The id must change before the redraw, because card() reads it for the button texts and their
    // enabled state.
    _integrating = batchId;
    showBatches(_batches);
}

} // namespace korvel
