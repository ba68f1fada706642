#include "modules/management/presentation/management_tab_screens.h"

#include "shared/widgets/placeholder_screen.h"

namespace korvel {

QWidget* createManagementTabScreen(ManagementTab tab, AppServices& services, QWidget* parent)
{
    Q_UNUSED(services);
    switch (tab) {
    case ManagementTab::Inventory:
        return new PlaceholderScreen(QStringLiteral("Inventario"), parent);
    case ManagementTab::Create:
        return new PlaceholderScreen(QStringLiteral("Crear producto"), parent);
    case ManagementTab::ProductList:
        return new PlaceholderScreen(QStringLiteral("Productos creados"), parent);
    case ManagementTab::Family:
        return new PlaceholderScreen(QStringLiteral("Familias"), parent);
    case ManagementTab::Kardex:
        return new PlaceholderScreen(QStringLiteral("Kardex"), parent);
    case ManagementTab::Movements:
        return new PlaceholderScreen(QStringLiteral("Movimientos"), parent);
    case ManagementTab::NegativeStock:
        return new PlaceholderScreen(QStringLiteral("Productos negativos"), parent);
    case ManagementTab::Catalog:
        return new PlaceholderScreen(QStringLiteral("Catálogo"), parent);
    case ManagementTab::Rules:
        return new PlaceholderScreen(QStringLiteral("Reglas"), parent);
    }
    return new PlaceholderScreen(QString(), parent);
}

} // namespace korvel
