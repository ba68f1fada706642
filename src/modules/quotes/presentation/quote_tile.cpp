/*
 * Shows one quote as a row and turns the entries of its menu into a signal. The constructor copies
 * the quote and lays out the labels from it; the button, the menu key, Shift+F10 and a context
 * menu event all end in openMenu(), which pops up a menu freshly built by menu(). Choosing an
 * entry emits actionChosen with the action and a copy of the quote, and the receiver does the
 * work: the row itself changes nothing. The name is cut anew on each resize.
 */
#include "modules/quotes/presentation/quote_tile.h"

#include "korvel_register_shared/money.h"
#include "shared/widgets/artwork.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

struct StatusLook
{
    QString label;
    QString colour;
};

// The order of the tests matters. A "converted" quote whose convertedSaleId is an empty string
// fails the second test just as one without an id does, and comes out as "Convertida en apartado".
StatusLook statusLook(const Quote& quote)
{
    if (quote.status == u"open")
        return {QStringLiteral("Vigente"), QStringLiteral("#1565C0")};
    // Checkout records the sale it became; a layaway made from the quote leaves no sale behind.
    if (quote.status == u"converted" && quote.convertedSaleId && !quote.convertedSaleId->isEmpty())
        return {QStringLiteral("Convertida en venta"), QStringLiteral("#2E7D32")};
    if (quote.status == u"converted")
        return {QStringLiteral("Convertida en apartado"), QStringLiteral("#2E7D32")};
    // Also takes any status other than "open" and "converted".
    return {QStringLiteral("Cancelada"), QStringLiteral("#64748B")};
}

} // namespace

QuoteTile::QuoteTile(const Quote& quote, bool layawaysOn, QWidget* parent)
    : QFrame(parent)
    , _quote(quote)
    , _layawaysOn(layawaysOn)
    , _notes(new QLabel)
    , _menuButton(new QPushButton(QStringLiteral("⋮")))
{
    setObjectName(QStringLiteral("quoteTile"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(14);
    auto* icon = new QLabel;
    icon->setPixmap(monogramTile(QStringLiteral("C"), QColor(0x1565C0), 36));
    layout->addWidget(icon);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    auto* folio = new QLabel(quote.folio);
    folio->setObjectName(QStringLiteral("quoteFolioLabel"));
    folio->setStyleSheet(QStringLiteral("font-weight: 800;"));
    titleRow->addWidget(folio);
    _notes->setObjectName(QStringLiteral("quoteNotesLabel"));
    // Ignored lets the layout make the label narrower than its text, so a long name is cut instead
    // of widening the row.
    _notes->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleRow->addWidget(_notes, 1);
    auto* total = new QLabel(Money::format(quote.totalCents));
    total->setObjectName(QStringLiteral("quoteTotalAmount"));
    total->setStyleSheet(QStringLiteral("font-weight: 800;"));
    titleRow->addWidget(total);
    texts->addLayout(titleRow);
    const StatusLook look = statusLook(quote);
    auto* subtitle = new QLabel(look.label + QStringLiteral(" · ")
                                + quote.createdAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    subtitle->setObjectName(QStringLiteral("quoteStatusLabel"));
    subtitle->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(look.colour));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);

    _menuButton->setObjectName(QStringLiteral("quoteMenuButton"));
    _menuButton->setProperty("flat", true);
    _menuButton->setToolTip(QStringLiteral("Opciones de ") + quote.folio);
    _menuButton->setAccessibleName(QStringLiteral("Opciones de ") + quote.folio);
    _menuButton->setAutoDefault(false);
    _menuButton->setStyleSheet(QStringLiteral("QPushButton { min-width: 44px; min-height: 40px; font-size: 20px; }"));
    layout->addWidget(_menuButton);
    connect(_menuButton, &QPushButton::clicked, this, &QuoteTile::openMenu);
    // Called once the label sits in the row's layout and so has a parent: setVisible(true) on a
    // parentless label would open it as a window.
    elideNotes();
}

QMenu* QuoteTile::menu()
{
    // The former menu is found by its object name. deleteLater keeps it alive until control is
    // back in the event loop, in case this call comes from one of its own handlers.
    if (auto* old = findChild<QMenu*>(QStringLiteral("quoteMenu")))
        old->deleteLater();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("quoteMenu"));
    // A menu that was shown goes when it closes; one that was only built stays until the next call
    // or the end of the row.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const Quote quote = _quote;
    const auto entry = [this, menu, quote](const QString& text, QuoteAction action) {
        connect(menu->addAction(text), &QAction::triggered, this,
                [this, action, quote] { Q_EMIT actionChosen(action, quote); });
    };
    // An open quote gets seven entries with layaways on and six without; any other gets the two
    // below.
    if (quote.status == u"open") {
        entry(QStringLiteral("Editar productos"), QuoteAction::edit);
        entry(QStringLiteral("Cambiar nombre de cliente"), QuoteAction::rename);
        entry(QStringLiteral("Convertir a venta"), QuoteAction::convertToSale);
        if (_layawaysOn)
            entry(QStringLiteral("Convertir en apartado"), QuoteAction::convertToLayaway);
        entry(QStringLiteral("Cancelar"), QuoteAction::cancel);
    }
    entry(QStringLiteral("Imprimir"), QuoteAction::print);
    entry(QStringLiteral("Eliminar"), QuoteAction::remove);
    return menu;
}

void QuoteTile::openMenu()
{
    QMenu* shown = menu();
    // popup returns at once, unlike exec, so the first entry can be made active while the menu is
    // up. There is a first entry for every status, since menu() adds "Imprimir" and "Eliminar"
    // unconditionally.
    shown->popup(_menuButton->mapToGlobal(QPoint(0, _menuButton->height())));
    // The keyboard lands on the first entry, so arrows and Enter work at once.
    shown->setActiveAction(shown->actions().front());
}

void QuoteTile::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Menu || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier)) {
        openMenu();
        return;
    }
    QFrame::keyPressEvent(event);
}

void QuoteTile::contextMenuEvent(QContextMenuEvent* event)
{
    openMenu();
    event->accept();
}

void QuoteTile::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    elideNotes();
}

void QuoteTile::elideNotes()
{
    const QString notes = _quote.notes.value_or(QString()).trimmed();
    _notes->setVisible(!notes.isEmpty());
    if (notes.isEmpty())
        return;
    const QString full = QStringLiteral("·  ") + notes;
    _notes->setToolTip(notes);
    // The cut starts from the full text each time, so widening the row brings words back. A label
    // 10 pixels wide is cut as if it had 40.
    _notes->setText(_notes->fontMetrics().elidedText(full, Qt::ElideRight, qMax(40, _notes->width())));
}

} // namespace korvel
