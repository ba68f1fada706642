#pragma once

#include "modules/products/application/draft_sale_mode.h"
#include "modules/products/application/sale_mode_kind.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;

namespace korvel {

class WrapLayout;

/**
 * The chips of a product's sale modes of one kind, wrapped with 8 points between chips and rows, each
 * with the picture of its type, its summary and a delete control; the empty text when the kind has
 * none; then the kind's add button ("Agregar presentación" or "Agregar promoción"). It only shows:
 * the section around it decides what an add or a delete does. Tab walks the delete controls, then
 * the add button.
 */
class SaleModeChipFlow : public QWidget
{
    Q_OBJECT

public:
    explicit SaleModeChipFlow(QWidget* parent = nullptr);

    /**
     * Shows the modes of @p modes that @p kind lists, in their order, or @p emptyText when there are
     * none. A delete reports the mode's position in @p modes.
     */
    void showModes(SaleModeKind kind, const QList<DraftSaleMode>& modes, const QString& emptyText);

    QPushButton* addButton() const { return _add; }

Q_SIGNALS:
    void addRequested();
    /** Reported after the click has returned, so the receiver may rebuild the chips at once. */
    void removeRequested(int position);

private:
    void clearChips();
    QWidget* makeChip(const DraftSaleMode& mode, int position);
    void chainTabOrder(const QList<QWidget*>& deletes);

    QWidget* _chipBox;
    WrapLayout* _chips;
    QLabel* _empty;
    QPushButton* _add;
};

} // namespace korvel
