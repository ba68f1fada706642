#include "modules/onboarding/presentation/tour_invitation.h"

#include "shared/widgets/notice_placement.h"
#include "shared/widgets/shortcut_registry.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace korvel {

namespace {

/** Places its card again whenever the card's host changes size; goes with the card. */
class HostWatcher : public QObject
{
public:
    HostWatcher(QWidget* card, QWidget* host, std::function<void()> place)
        : QObject(card)
        , _place(std::move(place))
    {
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            _place();
        return false;
    }

private:
    std::function<void()> _place;
};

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
    setFixedWidth(Width);
    setStyleSheet(
        QStringLiteral("QFrame#interactiveTourQuestion { background: %1; border: 1px solid %2; "
                       "border-radius: 12px; }")
            .arg(palette().color(QPalette::Window).lighter(130).name(), palette().color(QPalette::Highlight).name()));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("<b>Recorrido virtual de Korvel POS</b>"), this);
    heading->setObjectName(QStringLiteral("tourQuestionTitle"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.2);
    heading->setFont(headingFont);
    column->addWidget(heading);
    auto* question = new QLabel(QStringLiteral("¿Quieres iniciar un recorrido paso a paso por las funciones que "
                                               "tus permisos te permiten usar?"),
                                this);
    question->setWordWrap(true);
    column->addWidget(question);

    auto* actions = new QHBoxLayout;
    auto* hint = new QLabel(QStringLiteral("Esc: Ahora no"), this);
    hint->setProperty("role", QStringLiteral("muted"));
    actions->addWidget(hint);
    actions->addStretch(1);
    QPushButton* later = button(QStringLiteral("tourLaterButton"), QStringLiteral("Ahora no"), this);
    later->setFlat(true);
    QPushButton* start = button(QStringLiteral("tourStartButton"), QStringLiteral("Iniciar recorrido"), this);
    actions->addWidget(later);
    actions->addWidget(start);
    column->addLayout(actions);

    connect(later, &QPushButton::clicked, this, [this] { answer(TourAnswer::Declined); });
    connect(start, &QPushButton::clicked, this, [this] { answer(TourAnswer::Start); });
    keys.bind(Qt::Key_Escape, ShortcutScope::Dialog, this, QStringLiteral("Recorrido virtual: ahora no"), [this] {
        answer(TourAnswer::Declined);
        return true;
    });

    NoticePlacement::follow(this, [this] { place(); });
    new HostWatcher(this, host, [this] { place(); });
    show();
    place();
}

void TourInvitation::place()
{
    const QWidget* host = parentWidget();
    adjustSize();
    QRect rect = NoticePlacement::geometry(host, size(), Margin);
    rect.moveRight(host->width() - Margin - 1);
    setGeometry(rect);
    raise();
}

void TourInvitation::answer(TourAnswer answer)
{
    if (_answered)
        return;
    _answered = true;
    hide();
    Q_EMIT answered(answer);
    deleteLater();
}

} // namespace korvel
