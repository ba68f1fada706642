/*
 * Adds a bar to the host's layout that asks whether to start the tour and leaves the keyboard
 * focus where it was. Both buttons and Escape lead to answer(), which lets the first answer
 * through, emits it and schedules the deletion. The bar shows itself at the end of its
 * constructor, so the creator should connect to answered() straight after making it.
 */
#include "modules/onboarding/presentation/tour_invitation.h"

#include "shared/widgets/notice_placement.h"
#include "shared/widgets/shortcut_registry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

namespace {

QPushButton* button(const QString& objectName, const QString& text, QWidget* parent)
{
    auto* result = new QPushButton(text, parent);
    result->setObjectName(objectName);
    // A scanner's Enter belongs to the till: the buttons are for the mouse, Escape for "Ahora no".
    result->setFocusPolicy(Qt::NoFocus);
    result->setAutoDefault(false);
    return result;
}

} // namespace

TourInvitation::TourInvitation(QWidget* host, ShortcutRegistry& keys)
    : QFrame(host)
{
    setObjectName(QStringLiteral("interactiveTourQuestion"));
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // Maximum keeps the bar no taller than its content, so spare height goes to the pages above.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Limited to the bar by name, because its labels are QFrames too and would otherwise get the
    // top border.
    setStyleSheet(
        QStringLiteral("QFrame#interactiveTourQuestion { background: %1; border-top: 1px solid %2; }")
            .arg(palette().color(QPalette::Window).lighter(130).name(), palette().color(QPalette::Highlight).name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(12);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    auto* heading = new QLabel(QStringLiteral("<b>Recorrido virtual de Korvel POS</b>"), this);
    heading->setObjectName(QStringLiteral("tourQuestionTitle"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading->setFont(headingFont);
    words->addWidget(heading);
    auto* question = new QLabel(QStringLiteral("¿Quieres iniciar un recorrido paso a paso por las funciones que "
                                               "tus permisos te permiten usar?"),
                                this);
    question->setWordWrap(true);
    words->addWidget(question);
    row->addLayout(words, 1);

    auto* hint = new QLabel(QStringLiteral("Esc: Ahora no"), this);
    hint->setProperty("role", QStringLiteral("muted"));
    row->addWidget(hint);
    QPushButton* later = button(QStringLiteral("tourLaterButton"), QStringLiteral("Ahora no"), this);
    later->setFlat(true);
    QPushButton* start = button(QStringLiteral("tourStartButton"), QStringLiteral("Iniciar recorrido"), this);
    row->addWidget(later);
    row->addWidget(start);

    connect(later, &QPushButton::clicked, this, [this] { answer(TourAnswer::Declined); });
    connect(start, &QPushButton::clicked, this, [this] { answer(TourAnswer::Start); });
    // Bound through the registry because the bar never has the focus and so would not receive the
    // key itself.
    keys.bind(Qt::Key_Escape, ShortcutScope::Dialog, this, QStringLiteral("Recorrido virtual: ahora no"), [this] {
        answer(TourAnswer::Declined);
        return true;
    });

    // A host with no box layout gives null here; the bar then stays a plain child that nothing
    // positions.
    if (auto* rows = qobject_cast<QBoxLayout*>(host->layout()))
        rows->addWidget(this);
    // The passing notices (snack bars, the recovered-session pill) keep above it, as above the till's total.
    NoticePlacement::keepInView(this);
    show();
}

void TourInvitation::answer(TourAnswer answer)
{
    // The bar lives on until the event loop deletes it, so a second click or an Escape could still
    // arrive; it is dropped.
    if (_answered)
        return;
    _answered = true;
    // Hidden before the signal: on Start the slot may open the first coach mark at once, which
    // grabs a picture of the window, and the bar would be in it.
    hide();
    Q_EMIT answered(answer);
    // Not a plain delete, since this runs inside the clicked signal of one of the bar's own
    // buttons.
    deleteLater();
}

} // namespace korvel
