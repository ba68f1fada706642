#pragma once

#include "database/tables/quotes_table.h"

#include <QFrame>

class QLabel;
class QMenu;
class QPushButton;

namespace korvel {

/** What a quote's menu offers. */
enum class QuoteAction
{
    edit,
    rename,
    convertToSale,
    convertToLayaway,
    cancel,
    print,
    remove,
};

/**
 * One quote in the list: folio, name (notes) cut to one line, total, and "Vigente" / "Convertida en venta" /
 * "Convertida en apartado" (converted without a sale) /
 * "Cancelada" with the creation time. The menu opens from its button (reached with Tab), with the menu key or
 * a right click; an open quote offers every action, any other only "Imprimir" and "Eliminar".
 */
class QuoteTile : public QFrame
{
    Q_OBJECT

public:
    QuoteTile(const Quote& quote, bool layawaysOn, QWidget* parent = nullptr);

    const Quote& quote() const { return _quote; }
    /** The menu of the row, built afresh; shown by openMenu(). */
    QMenu* menu();
    void openMenu();

Q_SIGNALS:
    void actionChosen(korvel::QuoteAction action, const korvel::Quote& quote);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elideNotes();

    Quote _quote;
    bool _layawaysOn;
    QLabel* _notes;
    QPushButton* _menuButton;
};

} // namespace korvel
