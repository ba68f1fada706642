/*
 * Lets the user enter physical counts of the watched products and compares each with the system
 * stock while typing. A watch loads products, stock and earlier counts together; the first result
 * builds one row per product, and later ones only update the stock in those rows. Saving first
 * checks the fields, then follows one of two paths: with a register id the counts are written to
 * the database, without one they are only emitted through counted(). Both paths then close the
 * screen.
 */
#include "modules/cash_register/presentation/watched_products_count_screen.h"

#include "core/catalog/product_display.h"
#include "korvel_register_shared/quantity_text.h"
#include "services/app_services.h"
#include "services/current_user_state.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/busy_action.h"
#include "shared/widgets/field_error_label.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

namespace {

// Uses the shortest digits that read back as the same number, so saving an untouched field does
// not round a stored count. 12.0 starts as "12" and 1.23456 stays "1.23456", where
// watchedQuantityText() would give "1.235".
QString startingText(double value)
{
    return value == std::floor(value) ? QString::number(value, 'f', 0)
                                      : QString::number(value, 'g', QLocale::FloatingPointShortest);
}

/** Why @p text is no count: the reader's refusal, or a count below zero; empty for blank text and a count. */
QString countRefusal(const QString& text)
{
    if (QString refusal = QuantityText::refusal(text); !refusal.isEmpty())
        return refusal;
    const std::optional<double> count = QuantityText::read(text);
    // Zero is a valid count, for a product that has run out.
    return count && *count < 0 ? QStringLiteral("El conteo no puede ser negativo.") : QString();
}

} // namespace

// For display only: whole numbers lose their decimals and others get exactly three, so 2.0 gives
// "2" and 1.5 gives "1.500".
QString watchedQuantityText(double value)
{
    return value == std::floor(value) ? QString::number(value, 'f', 0) : QString::number(value, 'f', 3);
}

QString watchedDifferenceText(const QString& typed, double stock)
{
    const std::optional<double> counted = QuantityText::read(typed);
    if (!counted)
        return QStringLiteral("Pendiente");
    // Positive means more on the shelf than in the system. Against a stock of 10, a count of 8
    // gives "Falta 2" and 10.25 gives "Sobra 0.250"; the shortage is negated so that the word
    // alone carries the sign.
    const double difference = *counted - stock;
    // The tolerance absorbs binary rounding: a count of 0.3 against a stock summed as 0.1 + 0.2 is
    // not exactly equal, yet shows no difference.
    if (std::abs(difference) < 0.000001)
        return QStringLiteral("Sin diferencia");
    return difference > 0 ? QStringLiteral("Sobra ") + watchedQuantityText(difference)
                          : QStringLiteral("Falta ") + watchedQuantityText(-difference);
}

WatchedProductsCountScreen::WatchedProductsCountScreen(AppServices& services, std::optional<QString> registerId,
                                                       QWidget* parent)
    : QWidget(parent)
    , _services(services)
    , _registerId(std::move(registerId))
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("watchedProductsCountScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Productos vigilados"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    layout->addWidget(_view, 1);
    // A copy for the loader, which runs on the database worker and must not reach into the widget.
    const std::optional<QString> shiftId = _registerId;
    services.db().watch<Data>(
        WatchedProductsRepository::watchedWithStockTables() + WatchedProductsRepository::latestCountsTables(), this,
        [shiftId](Repositories& repositories) {
            WatchedProductsRepository& watched = repositories.watchedProducts();
            // The shift's own counts stay empty when there is no register id, so the rows then
            // start from the latest counts.
            Data loaded {watched.watchedWithStock(), watched.latestCountsByProduct(), {}};
            if (shiftId)
                loaded.shiftCounts = watched.countsForRegister(*shiftId);
            return loaded;
        },
        [this](const Data& loaded) { showData(loaded); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void WatchedProductsCountScreen::showData(const Data& loaded)
{
    // The list is built once: later changes only move the system stock, never what was typed.
    if (_view->content()) {
        // Rows are matched by product id and are neither added nor removed. A product missing from
        // the new result keeps the stock it last had.
        for (Row& row : _rows) {
            for (const WatchedProductWithStock& item : loaded.products) {
                if (item.product.id == row.productId) {
                    row.stock = item.quantity;
                    row.stockLabel->setText(watchedQuantityText(row.stock));
                }
            }
            refreshPill(row);
        }
        return;
    }
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    // Returning here leaves the screen without rows or a save button, and guarantees the code
    // below at least one row for its calls to front().
    if (loaded.products.empty()) {
        auto* empty = new QLabel(QStringLiteral("No hay productos marcados como vigilados. Márcalos desde la pantalla "
                                                "de Productos (ícono de ojo)."));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        layout->addWidget(empty);
        _view->setContent(content);
        _view->showContent();
        return;
    }
    auto* hint = new QLabel(QStringLiteral("Cuenta físicamente cada producto vigilado. Se compara contra el "
                                           "inventario del sistema para detectar mermas."));
    hint->setProperty("role", QStringLiteral("muted"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    for (const WatchedProductWithStock& item : loaded.products) {
        const Product& product = item.product;
        // The count already stored for this shift wins over the latest one of the product. With an
        // own count of 5 the field starts at "5" and no last count is shown; without it, a latest
        // count of 7 appears both in the label and in the field. With neither, the field is blank.
        // Starting text counts like typed text when saving.
        const auto own = std::find_if(loaded.shiftCounts.begin(), loaded.shiftCounts.end(),
                                      [&](const WatchedProductCount& count) { return count.productId == product.id; });
        const std::optional<WatchedProductCount> latest
            = loaded.latest.contains(product.id) ? std::optional(loaded.latest.value(product.id)) : std::nullopt;
        auto* line = new QHBoxLayout;
        auto* names = new QVBoxLayout;
        auto* name = new QLabel(ProductDisplayName::displayName(product));
        name->setStyleSheet(QStringLiteral("font-weight: 700;"));
        names->addWidget(name);
        if (own == loaded.shiftCounts.end() && latest) {
            auto* last = new QLabel(QStringLiteral("Último conteo: ") + watchedQuantityText(latest->physicalCount));
            last->setObjectName(QStringLiteral("lastCountLabel_") + product.id);
            last->setProperty("role", QStringLiteral("muted"));
            last->setStyleSheet(QStringLiteral("font-size: 12px;"));
            names->addWidget(last);
        }
        line->addLayout(names, 2);
        auto* system = new QVBoxLayout;
        auto* systemLabel = new QLabel(QStringLiteral("Sistema"));
        systemLabel->setProperty("role", QStringLiteral("muted"));
        systemLabel->setStyleSheet(QStringLiteral("font-size: 12px;"));
        auto* stock = new QLabel(watchedQuantityText(item.quantity));
        stock->setObjectName(QStringLiteral("systemStockLabel_") + product.id);
        stock->setStyleSheet(QStringLiteral("font-weight: 700;"));
        system->addWidget(systemLabel);
        system->addWidget(stock);
        auto* systemBox = new QWidget;
        systemBox->setFixedWidth(100);
        systemBox->setLayout(system);
        line->addWidget(systemBox);
        auto* input = new QLineEdit;
        input->setObjectName(QStringLiteral("countLineEdit_") + product.id);
        input->setPlaceholderText(QStringLiteral("Físico"));
        input->setFixedWidth(120);
        input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Watching before the starting text, so that a refused one is said at once too.
        FieldErrorLabel* error = FieldErrorLabel::watching(input, &countRefusal);
        if (own != loaded.shiftCounts.end())
            input->setText(startingText(own->physicalCount));
        else if (latest)
            input->setText(startingText(latest->physicalCount));
        line->addWidget(input);
        auto* pill = new QLabel;
        pill->setObjectName(QStringLiteral("differencePill_") + product.id);
        pill->setMinimumWidth(130);
        pill->setAlignment(Qt::AlignCenter);
        line->addWidget(pill);
        rowsLayout->addLayout(line);
        rowsLayout->addWidget(error);
        auto* divider = new QFrame;
        divider->setProperty("divider", true);
        divider->setFrameShape(QFrame::HLine);
        rowsLayout->addWidget(divider);
        _rows.push_back({product.id, item.quantity, input, pill, stock, error});
        const Row row = _rows.back();
        connect(input, &QLineEdit::textChanged, this, [this, row] { refreshPill(row); });
        // The starting text was set before the connection above, so the pill needs this first
        // call.
        refreshPill(row);
    }
    rowsLayout->addStretch();
    QScrollArea* scroll = scrollingPage(rows);
    // Only the rows scroll; the button below stays in view however long the list is.
    layout->addWidget(scroll, 1);
    _saveButton = new BusyButton(QStringLiteral("Guardar conteo"));
    _saveButton->setObjectName(QStringLiteral("saveWatchedCountButton"));
    connect(_saveButton, &QPushButton::clicked, this, &WatchedProductsCountScreen::save);
    layout->addWidget(_saveButton);
    setFocusProxy(_rows.front().input);
    _view->setContent(content);
    _view->showContent();
    _rows.front().input->setFocus();
}

void WatchedProductsCountScreen::refreshPill(const Row& row)
{
    const QString text = watchedDifferenceText(row.input->text(), row.stock);
    // The colour is chosen from the wording of watchedDifferenceText(), so a change to those texts
    // has to be made here as well. Whatever matches none of the first three is a shortage and
    // turns red.
    const QString colour = text == u"Pendiente" ? QStringLiteral("#757575")
        : text == u"Sin diferencia"             ? QStringLiteral("#2e7d32")
        : text.startsWith(u"Sobra")             ? QStringLiteral("#1e88e5")
                                                : QStringLiteral("#d32f2f");
    const QColor tint(colour);
    row.pill->setText(text);
    row.pill->setStyleSheet(
        QStringLiteral("color: %1; background: rgba(%2,%3,%4,26); border: 1px solid rgba(%2,%3,%4,128);"
                       " border-radius: 8px; padding: 4px 8px; font-weight: 700;")
            .arg(colour)
            .arg(tint.red())
            .arg(tint.green())
            .arg(tint.blue()));
}

// Keeps the order of the rows on screen. The condition tests whether there is a number and not its
// value, so a typed 0 is included while a blank field is left out.
WatchedCounts WatchedProductsCountScreen::orderedCounts() const
{
    WatchedCounts counts;
    for (const Row& row : _rows) {
        if (const std::optional<double> value = QuantityText::read(row.input->text()))
            counts.emplace_back(row.productId, *value);
    }
    return counts;
}

// The same counts keyed by product id, the form in which counted() hands them over.
QMap<QString, double> WatchedProductsCountScreen::typedCounts() const
{
    QMap<QString, double> counts;
    for (const auto& [productId, value] : orderedCounts())
        counts.insert(productId, value);
    return counts;
}

void WatchedProductsCountScreen::save()
{
    // The first refused field takes the focus and stops the save before anything is stored. This
    // must come before the counts are collected, because orderedCounts() does not itself reject a
    // negative number.
    for (const Row& row : _rows) {
        if (row.error->focusIfRefused())
            return;
    }
    const WatchedCounts counts = orderedCounts();
    // Some fields may stay blank, but not all of them.
    if (counts.empty()) {
        SnackBar::showError(this, QStringLiteral("Captura al menos un conteo antes de guardar."));
        return;
    }
    if (!_registerId) {
        // Emitted before the pop, while this screen is still in place. Nothing is written to the
        // database on this path, so the receiver has to keep the counts.
        Q_EMIT counted(typedCounts());
        if (RootNavigator* navigator = RootNavigator::of(this))
            navigator->pop();
        return;
    }
    // Copied into locals so that the worker's function holds values of its own and does not use
    // this widget.
    const QString registerId = *_registerId;
    const QString userId = _services.currentUser().currentUserId();
    const QString deviceId = _services.deviceId();
    runBusy(_saveButton, QStringLiteral("Guardando..."),
            _services.db().run([registerId, counts, userId, deviceId](Repositories& repositories) {
                repositories.watchedProducts().recordCounts(registerId, counts, userId, deviceId);
            }),
            [this] {
                // The write ends later, when another page may lie on top; popping then would close
                // the wrong one.
                if (RootNavigator* navigator = RootNavigator::of(this); navigator && navigator->top() == this)
                    navigator->pop();
            });
}

} // namespace korvel
