/*
 * Builds a modal warning that the mouse can confirm and Enter cannot. Two things work together:
 * the buttons take neither focus nor default status, and Enter is stopped in an event filter on
 * the dialog as well as in its key handler. The result travels through QDialog's accept and reject
 * to the finished signal, which the factory function turns into a yes or no for the caller's
 * callback.
 */
#include "shared/widgets/mouse_only_confirm_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

namespace korvel {

namespace {

// Whole numbers show without decimals, others with three: 500.0 gives "500" and 2.5 gives "2.500".
// The tolerance absorbs floating-point residue, so 120.0000000001 still reads "120".
QString quantityText(double quantity)
{
    if (std::abs(quantity - std::round(quantity)) < 1e-9)
        return QString::number(qint64(std::llround(quantity)));
    return QString::number(quantity, 'f', 3);
}

// The type check must come before the cast, since just these key event types make it valid here.
// ShortcutOverride counts too, because Qt sends it ahead of the key press to ask whether a
// shortcut may take the key.
bool isEnter(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

MouseOnlyConfirmDialog::MouseOnlyConfirmDialog(double quantity, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("mouseOnlyConfirmDialog"));
    setWindowTitle(QStringLiteral("Confirmación de Cantidad Alta"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    auto* title = new QLabel(QStringLiteral("<b>Confirmación de Cantidad Alta</b>"));
    header->addWidget(icon);
    header->addWidget(title, 1);
    layout->addLayout(header);
    auto* amount = new QLabel(QStringLiteral("Estás a punto de ingresar %1 unidades.").arg(quantityText(quantity)));
    amount->setObjectName(QStringLiteral("largeQuantityLabel"));
    layout->addWidget(amount);
    auto* explanation = new QLabel(QStringLiteral(
        "Esta cantidad es inusualmente alta. Para prevenir errores por escaneo accidental de un código de barras "
        "en el campo de cantidad, debes confirmar esta acción usando el ratón (Mouse)."));
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* warning = new QLabel(QStringLiteral("La tecla Enter está deshabilitada en esta advertencia."));
    warning->setStyleSheet(QStringLiteral("color: #b91c1c;"));
    layout->addWidget(warning);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancelar / Corregir"));
    cancel->setObjectName(QStringLiteral("largeQuantityCancelButton"));
    auto* confirm = new QPushButton(QStringLiteral("Sí, confirmar cantidad con ratón"));
    confirm->setObjectName(QStringLiteral("largeQuantityConfirmButton"));
    // A push button inside a QDialog is auto-default unless set otherwise, and Enter would then
    // click it.
    for (QPushButton* button : {cancel, confirm}) {
        // Neither button reacts to the keyboard: no default, no focus.
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(460);
    // The dialog filters its own events, so eventFilter() sees them before the normal handlers do.
    installEventFilter(this);
}

// QDialog's own handler answers Enter by clicking a default button, so Enter must not reach it.
// Escape does reach it and rejects the dialog.
void MouseOnlyConfirmDialog::keyPressEvent(QKeyEvent* event)
{
    if (isEnter(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Returning true ends the delivery of the event. Everything except Enter passes on unchanged.
bool MouseOnlyConfirmDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (isEnter(event)) {
        event->accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The caller must not keep the pointer past closing, because the dialog then deletes itself.
// Cancel, Escape and the window's close button all end in a result other than Accepted, so the
// callback gets false.
QDialog* mouseOnlyLargeQuantityDialog(QWidget* parent, double quantity, std::function<void(bool)> done)
{
    auto* dialog = new MouseOnlyConfirmDialog(quantity, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [done = std::move(done)](int result) { done(result == QDialog::Accepted); });
    return dialog;
}

// open() returns immediately, so code after this call runs before the cashier has answered; work
// that depends on the answer belongs in the callback.
void showMouseOnlyLargeQuantityDialog(QWidget* parent, double quantity, std::function<void(bool)> done)
{
    mouseOnlyLargeQuantityDialog(parent, quantity, std::move(done))->open();
}

} // namespace korvel
