/*
 * Warns about a purchase cost that fell and returns one of three answers through a callback.
 * askCostDropDecision opens the dialog without blocking; a button stores its decision and finishes
 * the dialog, and the finished handler reads that decision and passes it on. The decision
 * therefore has to be stored before the dialog finishes.
 */
#include "modules/management/presentation/cost_drop_question.h"

#include "korvel_register_shared/money.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

CostDropQuestion::CostDropQuestion(qint64 newCostCents, qint64 previousCostCents, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("costDropQuestion"));
    setWindowTitle(QStringLiteral("Advertencia de Precio de Compra"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    header->addWidget(icon);
    header->addWidget(new QLabel(QStringLiteral("<b>Advertencia de Precio de Compra</b>")), 1);
    layout->addLayout(header);
    // The first arg call fills %1 and %2 in one pass and the second fills %3; the sign after %3
    // stays as a plain percent sign.
    auto* text = new QLabel(QStringLiteral("El costo anterior era de %1, pero el costo capturado es de %2 (caída de "
                                           "%3%).\n\n¿Deseas mantener el costo anterior para evitar corromper tu "
                                           "margen o confirmar el nuevo costo?")
                                .arg(Money::format(previousCostCents), Money::format(newCostCents))
                                .arg(dropPercent(newCostCents, previousCostCents)));
    text->setObjectName(QStringLiteral("costDropText"));
    text->setWordWrap(true);
    layout->addWidget(text);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancelar edición"));
    cancel->setObjectName(QStringLiteral("costDropCancelButton"));
    cancel->setFlat(true);
    auto* accept = new QPushButton(QStringLiteral("Confirmar nuevo costo"));
    accept->setObjectName(QStringLiteral("costDropAcceptButton"));
    auto* keep = new QPushButton(QStringLiteral("Mantener costo anterior (Recomendado)"));
    keep->setObjectName(QStringLiteral("costDropKeepButton"));
    // Enter then picks the choice that leaves the cost unchanged, and the focus set at the end
    // agrees with it.
    keep->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(keep);
    layout->addLayout(buttons);
    const auto answer = [this](CostDropDecision decision) {
        // Must come before done(), which emits finished, where the decision is read.
        _decision = decision;
        done(decision == CostDropDecision::Cancel ? QDialog::Rejected : QDialog::Accepted);
    };
    connect(cancel, &QPushButton::clicked, this, [answer] { answer(CostDropDecision::Cancel); });
    connect(accept, &QPushButton::clicked, this, [answer] { answer(CostDropDecision::AcceptNew); });
    connect(keep, &QPushButton::clicked, this, [answer] { answer(CostDropDecision::KeepPrevious); });
    setMinimumWidth(520);
    keep->setFocus();
}

// From 2000 to 900 cents gives 1100 / 2000 × 100 = 55; from 200 to 75 gives 62.5, rounded to 63. A
// cost that rose gives a negative number. A previous cost of zero returns 0, as there is nothing
// to divide by.
qint64 CostDropQuestion::dropPercent(qint64 newCostCents, qint64 previousCostCents)
{
    if (previousCostCents == 0)
        return 0;
    return std::llround(double(previousCostCents - newCostCents) / double(previousCostCents) * 100.0);
}

void askCostDropDecision(QWidget* parent, qint64 newCostCents, qint64 previousCostCents,
                         std::function<void(CostDropDecision)> done)
{
    auto* question = new CostDropQuestion(newCostCents, previousCostCents, parent);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Takes the answer while the dialog still exists; it deletes itself after closing. The
    // callback is moved into the connection because this function returns before the user answers.
    QObject::connect(question, &QDialog::finished, question,
                     [question, done = std::move(done)](int) { done(question->decision()); });
    question->open();
}

} // namespace korvel
