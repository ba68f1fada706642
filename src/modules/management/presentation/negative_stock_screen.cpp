/*
 * Shows products whose stock is below zero and lets an administrator set them all to zero. The
 * constructor builds a refusal page and a list page, and refreshAccess() switches between them
 * whenever the current user changes. A live query feeds showItems(), which rebuilds the cards and
 * keeps a copy of the items for the confirmation text. The reset runs from the button through
 * confirmReset() to reset(), which does the write as database work; the list is refilled by the
 * query's callback, not by the reset itself.
 */
#include "modules/management/presentation/negative_stock_screen.h"

#include "core/utils/counted_text.h"
#include "modules/management/application/stock_quantity_texts.h"
#include "modules/products/application/acting_permission.h"
#include "repositories/inventory_repository.h"
#include "repositories/stock_watches.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/titled_message_box.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

// Made without a parent; the layout or page stack it is added to takes ownership.
QLabel* centred(const QString& text, const QString& name)
{
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// The internal code is left out when there is none, so the subtitle then begins with the kind of
// stock.
QString subtitleOf(const NegativeStockItem& item)
{
    QStringList parts;
    if (item.internalCode)
        parts << *item.internalCode;
    parts << (item.isSharedFamily ? QStringLiteral("Inventario compartido de familia")
                                  : QStringLiteral("Inventario individual"));
    if (item.archived)
        parts << QStringLiteral("Archivado");
    return parts.join(QStringLiteral(" · "));
}

QWidget* itemCard(const NegativeStockItem& item)
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("negativeStockCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(card);
    // The kind of stock is named in the subtitle; a symbol the font lacks would only draw a box.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* name = new QLabel(item.name);
    name->setStyleSheet(QStringLiteral("font-weight: 600;"));
    texts->addWidget(name);
    auto* subtitle = new QLabel(subtitleOf(item));
    subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(subtitle);
    layout->addLayout(texts, 1);
    // Without a unit this ends in a space, which trimmed() removes when the label is made.
    const QString quantityText
        = StockQuantityTexts::fixed(item.quantity) + QLatin1Char(' ') + item.unit.value_or(QString());
    auto* quantity = new QLabel(quantityText.trimmed());
    quantity->setObjectName(QStringLiteral("negativeQuantityLabel"));
    quantity->setStyleSheet(QStringLiteral("font-weight: 700; color: #b91c1c;"));
    layout->addWidget(quantity);
    return card;
}

} // namespace

NegativeStockScreen::NegativeStockScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _pages(new QStackedWidget(this))
    , _refusal(centred(QStringLiteral("Solo un administrador, dueño o gerente puede acceder."),
                       QStringLiteral("negativeStockRefusal")))
    , _view(new AsyncView)
    , _title(new QLabel)
    , _resetButton(new BusyButton(QStringLiteral("Poner todos en cero")))
    , _list(new QWidget)
{
    setObjectName(QStringLiteral("negativeStockScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(_pages);
    _pages->addWidget(_refusal);
    _pages->addWidget(_view);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* header = new QFrame;
    header->setFrameShape(QFrame::StyledPanel);
    auto* headerLayout = new QHBoxLayout(header);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("negativeStockIcon"));
    icon->setPixmap(iconPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning), 32));
    headerLayout->addWidget(icon, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    _title->setObjectName(QStringLiteral("negativeStockTitle"));
    _title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    headerTexts->addWidget(_title);
    auto* explanation = new QLabel(
        QStringLiteral("Ventas externas pueden dejar existencias debajo de cero. Restablécelas antes de registrar "
                       "mercancía nueva para que la entrada refleje la cantidad real."));
    explanation->setProperty("role", QStringLiteral("muted"));
    explanation->setWordWrap(true);
    headerTexts->addWidget(explanation);
    headerLayout->addLayout(headerTexts, 1);
    _resetButton->setObjectName(QStringLiteral("resetNegativeStockButton"));
    setButtonIcon(_resetButton, style()->standardIcon(QStyle::SP_BrowserReload));
    headerLayout->addWidget(_resetButton);
    column->addWidget(header);
    column->addWidget(_list);
    // A layout built with a widget as parent installs itself there; showItems() gets it back
    // through _list->layout().
    new QVBoxLayout(_list);
    column->addStretch(1);
    _view->setContent(scrollingPage(content));

    // The click leads to the question first; nothing is written until it is confirmed.
    connect(_resetButton, &QPushButton::clicked, this, &NegativeStockScreen::confirmReset);
    // Swaps the page as soon as another user takes over, without rebuilding the screen.
    connect(&services.currentUser(), &CurrentUserState::changed, this, &NegativeStockScreen::refreshAccess);
    // Every sale writes stock: hidden behind the till, the list waits to be shown before it reads again.
    negativeStockProvider(
        services.db(), this, [this](const std::vector<NegativeStockItem>& items) { showItems(items); },
        [this](const KorvelError& error) { _view->showError(error.message()); })
        ->pauseWhileHidden(this);
    // The signal reports later changes, so the page for the present user is chosen here.
    refreshAccess();
}

void NegativeStockScreen::refreshAccess()
{
    // The cast gives both branches one type; AsyncView* and QLabel* have no common pointer type
    // for the conditional to pick by itself.
    _pages->setCurrentWidget(_services.currentUser().isAdmin() ? static_cast<QWidget*>(_view) : _refusal);
}

void NegativeStockScreen::showItems(const std::vector<NegativeStockItem>& items)
{
    // Kept because confirmReset() needs the count after this call has returned.
    _items = items;
    _title->setText(QStringLiteral("Productos negativos: ") + QString::number(items.size()));
    // With nothing negative there is nothing to reset, so the button is made unavailable.
    _resetButton->setAvailable(!items.empty());
    QLayout* layout = _list->layout();
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted.
    // Without the first delete the old cards would stay on screen as children of _list.
    while (QLayoutItem* child = layout->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    // The empty notice goes into the same layout as the cards, so the next update clears it in the
    // same way.
    if (items.empty())
        layout->addWidget(
            centred(QStringLiteral("No hay productos con existencia negativa."), QStringLiteral("negativeStockEmpty")));
    for (const NegativeStockItem& item : items)
        layout->addWidget(itemCard(item));
    _view->showContent();
}

void NegativeStockScreen::confirmReset()
{
    // All three conditions can change while the screen is open, so they are read at the moment of
    // the click.
    if (_resetButton->isBusy() || _items.empty() || !_services.currentUser().isAdmin())
        return;
    QMessageBox* box = titledMessageBox(
        this, QStringLiteral("resetNegativeStockConfirmation"), QStringLiteral("¿Restablecer negativos a cero?"),
        CountedText::choose(qint64(_items.size()), QStringLiteral("Se corregirá "), QStringLiteral("Se corregirán "))
            + CountedText::of(qint64(_items.size()), QStringLiteral("existencia negativa."),
                              QStringLiteral("existencias negativas."))
            + QStringLiteral(" Esto no agrega mercancía física ni elimina ventas: registra un ajuste administrativo "
                             "de cada valor negativo hasta cero en el Kardex."));
    QPushButton* no = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    QPushButton* yes = box->addButton(QStringLiteral("Restablecer a cero"), QMessageBox::AcceptRole);
    yes->setObjectName(QStringLiteral("confirmResetButton"));
    // Widens each button to its own text plus 48 pixels.
    for (QPushButton* button : {no, yes})
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 48);
    // Reads as null once the screen is gone, so a late answer does not call reset() on a destroyed
    // object.
    QPointer<NegativeStockScreen> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, yes](QAbstractButton* clicked) {
        if (self && clicked == yes)
            self->reset();
    });
    // open() returns at once; the answer comes later through buttonClicked, and any button other
    // than the accepting one changes nothing.
    box->open();
}

void NegativeStockScreen::reset()
{
    // Checked again because a reset may have started while the question was open.
    if (_resetButton->isBusy())
        return;
    // The permission is checked inside the database work, ahead of the write, so the reset does
    // not rest on the page that was showing. No items are passed in: the repository finds the
    // negative stock itself, and the count it returns can differ from the one in the question if
    // stock changed meanwhile.
    runBusy(_resetButton, QStringLiteral("Restableciendo..."), _services.db().run([](Repositories& r) {
        ActingPermission::requireAdmin(r);
        return r.inventory().resetNegativeStockToZero();
    }),
            [this](int count) {
                // Uses the number returned by the reset, with separate wording for exactly one.
                SnackBar::show(this,
                               count == 1 ? QStringLiteral("1 existencia negativa se restableció a cero.")
                                          : QString::number(count)
                                       + QStringLiteral(" existencias negativas se restablecieron a cero."));
            });
}

} // namespace korvel
