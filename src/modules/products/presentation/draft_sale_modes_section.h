#pragma once

#include "modules/products/application/draft_sale_mode.h"
#include "modules/products/application/sale_mode_kind.h"

#include <QList>
#include <QWidget>
#include <optional>

class QPushButton;

namespace korvel {

class SaleModeChipFlow;

/**
 * The sale modes of a product not stored yet: chips of the form's pending modes of the kind its unit
 * calls for, and the add dialog, which hands the typed mode back to the form. The form owns the
 * list; modes of the other kind stay in it, unseen, and are stored with the rest.
 */
class DraftSaleModesSection : public QWidget
{
    Q_OBJECT

public:
    explicit DraftSaleModesSection(QWidget* parent = nullptr);

    /** The product as typed: its unit (trimmed, "pieza" when empty) and its sale price, when it reads. */
    void setProduct(const QString& unit, std::optional<qint64> salePriceCents);
    /** The form's whole pending list. */
    void showDrafts(const QList<DraftSaleMode>& drafts);
    QPushButton* addButton() const;

Q_SIGNALS:
    void draftAdded(const korvel::DraftSaleMode& mode);
    /** The draft at @p index of the pending list was deleted (that very entry, even among equal ones). */
    void draftRemoved(int index);

private:
    void showChips();
    void openDialog();

    SaleModeChipFlow* _flow;
    QString _unit = QStringLiteral("pieza");
    std::optional<qint64> _salePriceCents;
    SaleModeKind _kind = SaleModeKind::Promotions;
    QList<DraftSaleMode> _drafts;
};

} // namespace korvel
