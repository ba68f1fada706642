/*
 * Builds the welcome dialog from a constant table: each topic becomes a row in a scrolling column,
 * with three buttons below it. The small helpers make the widgets, and showGuidedTourDialog()
 * assembles them, connects the buttons and opens the dialog without waiting for an answer. The
 * dialog deletes itself on closing, so the returned pointer must not be used after that. The
 * preferences are held by reference and have to outlive the dialog.
 */
#include "modules/onboarding/presentation/guided_tour_dialog.h"

#include "core/onboarding/guided_tour_repository.h"
#include "korvel_register_shared/preferences.h"
#include "shared/widgets/snack_bar.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <array>

namespace korvel {

namespace {

// Holds pointers to UTF-16 literals, which live as long as the program, so the table can be
// constexpr; topicRow() turns them into QStrings when it builds a row.
struct TourTopic
{
    /** A symbol of the system font standing in for the topic's icon. */
    const char16_t* icon;
    const char16_t* title;
    const char16_t* body;
};

// clang-format off
constexpr std::array<TourTopic, 8> TourTopics{{
    {u"⊞", u"Crear productos",
     u"Gestión → Crear producto: primero el código (escanéalo o téclealo), luego nombre, precio y forma de venta. "
     u"Guardar no exige presionar Enter en el código."},
    {u"◆", u"Familias",
     u"Agrupa variantes que comparten inventario (ej. Jugos: Mango/Uva/Manzana). Escanear cualquier miembro abre la "
     u"captura de toda la familia junta."},
    {u"$", u"Promociones",
     u"Para productos por pieza: reglas como \"3 por $15\". F11 solo aplica el precio promocional si la cantidad en el "
     u"ticket alcanza la regla — nunca un descuento libre o parcial."},
    {u"⚖", u"Granel",
     u"Productos por kilo/peso: configura presentaciones rápidas (bolsita a precio fijo, o peso con incremento) desde "
     u"que creas el producto. La tecla `*` ajusta a mano cuando la presentación lo permite."},
    {u"▤", u"Catálogo",
     u"Gestión → Catálogo exporta/importa la configuración de tus productos (códigos, precios, promociones) para "
     u"llevarla a otra instalación de Korvel POS, sin tocar tu existencia física."},
    {u"⇩", u"Importación",
     u"El catálogo también acepta archivos simples de otros sistemas (código, descripción, precio, departamento) para "
     u"arrancar sin capturar todo a mano."},
    {u"⌕", u"Buscador inteligente",
     u"El buscador de Ventas encuentra por nombre, marca, código (cualquiera de los que tenga el producto), alias "
     u"regional o familia — no hace falta memorizar el nombre exacto."},
    {u"⇄", u"Diferencias frente a un POS tradicional",
     u"Todo corre sin internet ni servidor propio, nada se borra (se archiva y se audita), y cada atajo de teclado "
     u"(F1-F12) tiene su botón visible equivalente para quien prefiera usar el mouse o pantalla táctil."},
}};
// clang-format on

QLabel* label(const QString& text, QWidget* parent, bool muted)
{
    // Wrapping makes the label's height depend on its width; the fixed width of the scrolled
    // column settles both.
    auto* result = new QLabel(text, parent);
    result->setWordWrap(true);
    // Muted text takes the placeholder colour and nine tenths of the size: a 10 pt font becomes 9
    // pt.
    if (muted) {
        result->setForegroundRole(QPalette::PlaceholderText);
        QFont font = result->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        result->setFont(font);
    }
    return result;
}

QWidget* topicRow(const TourTopic& topic, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    auto* icon = new QLabel(QString::fromUtf16(topic.icon), row);
    // One width for every symbol, whatever its glyph measures, so the titles line up from row to
    // row.
    icon->setFixedWidth(28);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont iconFont = icon->font();
    iconFont.setPixelSize(20);
    icon->setFont(iconFont);
    // The colour is read once, as the row is built, and written into the style sheet as a fixed
    // value.
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(parent->palette().color(QPalette::Highlight).name()));
    layout->addWidget(icon);
    auto* text = new QVBoxLayout;
    auto* title = label(QString::fromUtf16(topic.title), row, false);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    text->addWidget(title);
    text->addWidget(label(QString::fromUtf16(topic.body), row, true));
    layout->addLayout(text, 1);
    return row;
}

QPushButton* actionButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    // Without this, a focused button would become the dialog's default; Enter is meant to stay
    // with the one button marked as default below.
    button->setAutoDefault(false);
    return button;
}

} // namespace

QDialog* showGuidedTourDialog(QWidget* parent, Preferences& preferences)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("guidedTourDialog"));
    // The dialog is made with new and nobody deletes it by hand: closing it, by whichever button,
    // frees it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Bienvenido a Korvel POS"));
    auto* column = new QVBoxLayout(dialog);

    // Without a window manager the title bar is missing: the dialog says its title itself.
    auto* heading = label(dialog->windowTitle(), dialog, false);
    QFont headingFont = heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.3);
    heading->setFont(headingFont);
    column->addWidget(heading);

    // Made without a parent because the scroll area takes ownership in setWidget().
    auto* content = new QWidget;
    content->setFixedWidth(480);
    auto* topics = new QVBoxLayout(content);
    topics->addWidget(label(QStringLiteral("¿Quieres conocer las principales mejoras de Korvel POS respecto a un "
                                           "punto de venta tradicional?"),
                            content, true));
    // All rows go in before setWidget(): a scroll area that does not resize its widget sizes it
    // from the size hint when it receives it.
    for (const TourTopic& topic : TourTopics)
        topics->addWidget(topicRow(topic, content));
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // The column is 480 wide, so 500 leaves 20 pixels for the vertical scroll bar; with the
    // horizontal bar off, anything wider than the view could not be reached.
    scroll->setMinimumWidth(500);
    // The area asks for no more height than it needs, up to 420: content 300 high gives 300,
    // content 700 high gives 420 and scrolls.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 420));
    column->addWidget(scroll);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* skip = actionButton(QStringLiteral("Omitir"), QStringLiteral("guidedTourSkipButton"), dialog);
    auto* never = actionButton(QStringLiteral("No volver a mostrar"), QStringLiteral("guidedTourNeverButton"), dialog);
    auto* understood = actionButton(QStringLiteral("Entendido"), QStringLiteral("guidedTourUnderstoodButton"), dialog);
    understood->setDefault(true);
    actions->addWidget(skip);
    actions->addWidget(never);
    actions->addWidget(understood);
    column->addLayout(actions);

    QObject::connect(skip, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(understood, &QPushButton::clicked, dialog, &QDialog::accept);
    // The dialog is the context object, so the connection ends with it. The preferences are
    // captured by reference.
    QObject::connect(never, &QPushButton::clicked, dialog, [dialog, &preferences] {
        try {
            GuidedTourRepository(preferences).dismissForever();
        } catch (const KorvelError& error) {
            // Shown over the parent, since the dialog closes next and would take the message with
            // it. The exception is caught here because Qt does not let one leave a slot. The
            // dialog closes whether or not the dismissal was stored.
            SnackBar::showError(dialog->parentWidget(), error.message());
        }
        dialog->reject();
    });
    // open() returns at once; the button handlers do the rest later, from the event loop.
    dialog->open();
    understood->setFocus(Qt::OtherFocusReason);
    return dialog;
}

} // namespace korvel
