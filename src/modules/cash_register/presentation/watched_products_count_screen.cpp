#include "modules/cash_register/presentation/watched_products_count_screen.h"

#include "app/app_services.h"
#include "repositories/watched_products_repository.h"
#include "shared/widgets/async_view.h"
#include "shared/widgets/root_navigator.h"
#include "shared/widgets/snack_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

WatchedProductsCountScreen::WatchedProductsCountScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _view(new AsyncView)
{
    setObjectName(QStringLiteral("watchedProductsCountScreen"));
    setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Productos vigilados"));
    title->setProperty("role", QStringLiteral("heading"));
    layout->addWidget(title);
    layout->addWidget(_view, 1);
    services.db().watch<std::vector<Product>>(
        WatchedProductsRepository::watchedTables(), this,
        [](Repositories& repositories) { return repositories.watchedProducts().watched(); },
        [this](const std::vector<Product>& products) { showProducts(products); },
        [this](const KorvelError& error) { _view->showError(error.message()); });
}

void WatchedProductsCountScreen::showProducts(const std::vector<Product>& products)
{
    // The list is built once: later changes must not throw away what was typed.
    if (_view->content())
        return;
    _products = products;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    if (products.empty()) {
        auto* empty = new QLabel(QStringLiteral("No hay productos marcados como vigilados. Márcalos desde la pantalla "
                                                "de Productos (ícono de ojo)."));
        empty->setProperty("role", QStringLiteral("muted"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        layout->addWidget(empty);
    } else {
        auto* hint = new QLabel(QStringLiteral("Cuenta físicamente cada producto vigilado. Se compara contra el "
                                               "inventario del sistema para detectar mermas."));
        hint->setProperty("role", QStringLiteral("muted"));
        hint->setWordWrap(true);
        layout->addWidget(hint);
        auto* rows = new QWidget;
        auto* rowsLayout = new QVBoxLayout(rows);
        for (const Product& product : products) {
            auto* row = new QHBoxLayout;
            auto* name = new QLabel(product.name);
            name->setStyleSheet(QStringLiteral("font-weight: 700;"));
            row->addWidget(name, 2);
            row->addWidget(new QLabel(QStringLiteral("Físico")));
            auto* input = new QLineEdit;
            input->setObjectName(QStringLiteral("countLineEdit_") + product.id);
            input->setFixedWidth(120);
            input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            row->addWidget(input);
            rowsLayout->addLayout(row);
            _inputs.insert(product.id, input);
        }
        rowsLayout->addStretch();
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(rows);
        layout->addWidget(scroll, 1);
        auto* save = new QPushButton(QStringLiteral("Guardar conteo"));
        save->setObjectName(QStringLiteral("saveWatchedCountButton"));
        connect(save, &QPushButton::clicked, this, &WatchedProductsCountScreen::save);
        layout->addWidget(save);
        setFocusProxy(_inputs.value(products.front().id));
    }
    _view->setContent(content);
    _view->showContent();
    if (focusProxy())
        focusProxy()->setFocus();
}

QMap<QString, double> WatchedProductsCountScreen::typedCounts() const
{
    QMap<QString, double> counts;
    for (const Product& product : _products) {
        const QLineEdit* input = _inputs.value(product.id);
        const QString text = input ? input->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')) : QString();
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!text.isEmpty() && ok && std::isfinite(value))
            counts.insert(product.id, value);
    }
    return counts;
}

void WatchedProductsCountScreen::save()
{
    const QMap<QString, double> counts = typedCounts();
    if (counts.isEmpty()) {
        SnackBar::show(this, QStringLiteral("Captura al menos un conteo antes de guardar."));
        return;
    }
    Q_EMIT counted(counts);
    if (RootNavigator* navigator = RootNavigator::of(this))
        navigator->pop();
}

} // namespace korvel
