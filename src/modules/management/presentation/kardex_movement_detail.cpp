/*
 * Turns one kardex entry into label and value pairs and lays them out as a two-column grid in a
 * dialog. The constructor takes its lines from the static rows(), so what appears, and in which
 * order, is decided there without any widget. Optional details the entry lacks leave their line
 * out, except the user, who falls back to "Sistema". The entry is read only during construction;
 * the dialog keeps no reference to it.
 */
#include "modules/management/presentation/kardex_movement_detail.h"

#include "korvel_register_shared/money.h"
#include "modules/management/application/kardex_texts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

std::vector<std::pair<QString, QString>> KardexMovementDetail::rows(const KardexEntry& entry)
{
    const AuditLog& log = entry.log;
    // The sign picks the label further down and the absolute value is the amount printed: from 10
    // to 7 this is -3, shown as "Salida" with 3. An unchanged stock counts as "Entrada" with 0.
    const double change = entry.quantityAfter - entry.quantityBefore;
    std::vector<std::pair<QString, QString>> result {
        {QStringLiteral("Fecha"), log.createdAt.toLocalTime().toString(KardexTexts::dateFormat)},
        {QStringLiteral("Usuario"), entry.userName.value_or(QStringLiteral("Sistema"))},
    };
    const auto optional = [&result](const QString& label, const std::optional<QString>& value) {
        if (value)
            result.emplace_back(label, *value);
    };
    // An absent cost stays absent, so optional() drops its line; a recorded cost of 0 cents is
    // still printed.
    const auto money = [](const std::optional<qint64>& cents) {
        return cents ? std::optional(Money::format(*cents)) : std::nullopt;
    };
    optional(QStringLiteral("Producto"), entry.relatedProductName);
    result.emplace_back(QStringLiteral("Existencia"),
                        KardexTexts::qty(entry.quantityBefore) + QStringLiteral(" → ")
                            + KardexTexts::qty(entry.quantityAfter));
    result.emplace_back(change >= 0 ? QStringLiteral("Entrada") : QStringLiteral("Salida"),
                        KardexTexts::qty(std::abs(change)));
    optional(QStringLiteral("Unidad"), log.unitSnapshot);
    optional(QStringLiteral("Costo anterior"), money(log.costBeforeCents));
    optional(QStringLiteral("Costo aplicado"), money(log.costAppliedCents));
    optional(QStringLiteral("Costo resultante"), money(log.costAfterCents));
    optional(QStringLiteral("Folio"), log.sourceFolio);
    // Tested here because the source type must be turned into its label first, and it can only be
    // dereferenced when present.
    if (log.sourceType)
        result.emplace_back(QStringLiteral("Origen"), KardexTexts::sourceLabel(*log.sourceType));
    optional(QStringLiteral("Motivo"), log.reason);
    result.emplace_back(QStringLiteral("Registro"),
                        log.automatic ? QStringLiteral("Automático") : QStringLiteral("Manual"));
    return result;
}

KardexMovementDetail::KardexMovementDetail(const KardexEntry& entry, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("kardexMovementDetail"));
    setWindowTitle(KardexTexts::movementLabel(KardexTexts::movementType(entry)));
    auto* layout = new QVBoxLayout(this);
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setColumnMinimumWidth(0, 125);
    grid->setColumnStretch(1, 1);
    int line = 0;
    for (const auto& [label, value] : rows(entry)) {
        auto* name = new QLabel(label);
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        auto* text = new QLabel(value);
        text->setObjectName(QStringLiteral("detailValue"));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setWordWrap(true);
        grid->addWidget(name, line, 0, Qt::AlignTop);
        grid->addWidget(text, line, 1);
        ++line;
    }
    auto* scroll = new QScrollArea;
    // Lets the body follow the width of the viewport, so long values wrap and the rows scroll when
    // they need more height.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    scroll->setMinimumWidth(460);
    layout->addWidget(scroll);
    auto* buttons = new QDialogButtonBox;
    QPushButton* close = buttons->addButton(QStringLiteral("Cerrar"), QDialogButtonBox::AcceptRole);
    close->setDefault(true);
    // AcceptRole makes the box emit accepted on a click; this connection is what closes the
    // dialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(500, 520);
}

} // namespace korvel
