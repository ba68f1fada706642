/*
 * Supplies the interactive tour with its texts, the names of the controls it points at and the
 * place of its card. A step carries just a TourTarget, which objectName turns into the name for
 * finding the widget, so several steps can share one control. The card position is plain geometry
 * on the rectangles passed in and touches no widget.
 */
#include "core/onboarding/interactive_tour_steps.h"

#include <algorithm>

namespace korvel {

namespace TourTargets {

QLatin1StringView objectName(TourTarget target)
{
    // The switch has no default, so a compiler that checks enum switches can warn when a new
    // target lacks a name. These strings must match the object names set on the widgets exactly,
    // or the lookup by name finds nothing.
    switch (target) {
    case TourTarget::SearchField:
        return QLatin1StringView("salesSearchLineEdit");
    case TourTarget::ActionBar:
        return QLatin1StringView("salesActionBar");
    case TourTarget::GestionTab:
        return QLatin1StringView("gestionTabButton");
    case TourTarget::CorteTab:
        return QLatin1StringView("corteTabButton");
    case TourTarget::SettingsGear:
        return QLatin1StringView("settingsGearButton");
    }
    // Reached only for a value outside the enumerators, since each case returns; the view is then
    // empty.
    return {};
}

QLatin1StringView label(TourTarget target)
{
    switch (target) {
    case TourTarget::SearchField:
        return QLatin1StringView("tourSearchField");
    case TourTarget::ActionBar:
        return QLatin1StringView("tourActionBar");
    case TourTarget::GestionTab:
        return QLatin1StringView("tourGestionTab");
    case TourTarget::CorteTab:
        return QLatin1StringView("tourCorteTab");
    case TourTarget::SettingsGear:
        return QLatin1StringView("tourSettingsGear");
    }
    return {};
}

} // namespace TourTargets

std::vector<CoachStep> interactiveTourSteps(bool canOpenSettings)
{
    // List order is tour order. These twelve steps are given to every user and share five targets,
    // so a target does not identify a step.
    std::vector<CoachStep> steps{
        {TourTarget::SearchField, QStringLiteral("Buscador inteligente"),
         QStringLiteral("Escribe nombre, marca, precio o escanea cualquiera de los códigos del producto. Si no "
                        "tiene existencia, Korvel POS te pedirá registrar una entrada antes de venderlo.")},
        {TourTarget::ActionBar, QStringLiteral("Tickets y ventas rápidas"),
         QStringLiteral("F5 muestra tus tickets abiertos. Puedes crear y renombrar varios; solo se eliminan "
                        "definitivamente cuando están vacíos.")},
        {TourTarget::ActionBar, QStringLiteral("Cobrar y continuar"),
         QStringLiteral("F12 abre el cobro. En esa pantalla F1 cierra con ticket y F2 sin ticket; al terminar "
                        "vuelves directo a Ventas para atender al siguiente cliente.")},
        {TourTarget::ActionBar, QStringLiteral("Dinero y reimpresión"),
         QStringLiteral("Registra entradas y salidas de caja desde sus botones. Reimprimir recupera el último "
                        "ticket sin repetir la venta.")},
        {TourTarget::ActionBar, QStringLiteral("Promociones y venta a granel"),
         QStringLiteral("F11 aplica promociones configuradas. El asterisco cambia la cantidad del producto a "
                        "granel seleccionado; más y menos usan sus pasos de venta sin superar la existencia.")},
        {TourTarget::GestionTab, QStringLiteral("Crear productos"),
         QStringLiteral("En Gestión captura código, nombre, precio de compra y precio de venta. Si configuraste "
                        "margen, el precio de venta se sugiere automáticamente desde el costo.")},
        {TourTarget::GestionTab, QStringLiteral("Entradas e inventario"),
         QStringLiteral("Escanea el producto y registra cuánto recibiste. Kardex y Movimientos muestran ventas, "
                        "entradas, ajustes y cambios de precio para detectar diferencias.")},
        {TourTarget::GestionTab, QStringLiteral("Categorías y familias"),
         QStringLiteral("El botón más crea categorías. Las familias agrupan variantes y pueden manejar "
                        "inventario individual, detallado o compartido.")},
        {TourTarget::GestionTab, QStringLiteral("Medicamentos"),
         QStringLiteral("Cada entrada de medicamento registra cantidad, lote y fecha de caducidad. El POS vende "
                        "primero el lote más próximo y avisa desde tres meses antes de su vencimiento.")},
        {TourTarget::CorteTab, QStringLiteral("Supervisión y reportes"),
         QStringLiteral("Consulta cortes, movimientos, productos y desempeño por fecha. Los permisos deciden "
                        "qué puede revisar cada colaborador.")},
        {TourTarget::SettingsGear, QStringLiteral("Korvel Inventory y dispositivos"),
         QStringLiteral("El host local de Korvel POS atiende a Korvel Inventory para inventarios, recepción de "
                        "proveedores y conteos vigilados desde un dispositivo autorizado.")},
        {TourTarget::CorteTab, QStringLiteral("Corte y cambio de turno"),
         QStringLiteral("Aquí abres y cierras turno, cuentas efectivo y productos vigilados y consultas el "
                        "historial según los permisos del usuario.")},
    };
    // Appended last, so the positions of the other steps are the same for every user. The tour has
    // 13 steps with it and 12 without, so a progress count has to come from the size of the
    // returned vector.
    if (canOpenSettings)
        steps.push_back({TourTarget::SettingsGear, QStringLiteral("Configuración y módulos"),
                         QStringLiteral("Datos del negocio, usuarios, permisos, respaldos y módulos viven aquí.")});
    return steps;
}

// The position is printed as given, so it counts from 1: the third of twelve steps passes 3, not
// its index 2.
QString tourProgressText(int position, int count)
{
    return QString::number(position) + QStringLiteral(" de ") + QString::number(count);
}

// The target must be in the window's own coordinates, with the origin at its top left corner,
// because the limits below are measured from 0. The result is the card's top left corner.
QPoint coachCardPosition(const QRect& target, const QSize& window, int cardHeight)
{
    // QRect::bottom() is the last row inside; the card starts below the row after it.
    const int targetBottom = target.y() + target.height();
    // The comparison is strict. In a window 800 high, a target at y 540 with height 40 ends at
    // 580, and 580 + 220 is not below 800, so a card 160 high goes above at 540 - 14 - 160 = 366.
    // One more pixel of window height puts it below, at 594. The card's own height matters only in
    // the upper placement.
    const int top = window.height() > targetBottom + CoachCardRoomBelow
        ? targetBottom + CoachCardGap
        : target.y() - CoachCardGap - cardHeight;
    const int centre = target.x() + target.width() / 2;
    // std::clamp needs a lower bound no greater than the upper one. A window 400 wide would give
    // 400 - 380 - 16 = 4, below the margin of 16, so the bound is raised to 16 and the card stays
    // at the left margin.
    const int maxLeft = std::max(CoachCardEdgeMargin, window.width() - CoachCardWidth - CoachCardEdgeMargin);
    // In a window 1000 wide, a target at x 900 with width 60 has its centre at 930; the card would
    // start at 740 but is held at 604.
    const int left = std::clamp(centre - CoachCardWidth / 2, CoachCardEdgeMargin, maxLeft);
    return {left, top};
}

} // namespace korvel
