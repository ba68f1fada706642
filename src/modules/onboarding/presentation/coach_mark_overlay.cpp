/*
 * Shows one tour step as a dialog laid over a window. The constructor grabs a picture of the
 * window, then builds the card and places it; each paint draws that picture and lays the dimming
 * with its hole on top. The outcome leaves through the dialog's result, accepted or rejected. The
 * target rectangle serves both the hole and the card's position, and needs no conversion because
 * the overlay has the window's origin and size.
 */
#include "modules/onboarding/presentation/coach_mark_overlay.h"

#include "core/onboarding/interactive_tour_steps.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

void HolePainter::paint(QPainter& painter, const QRect& area) const
{
    // The hole is cut out of the path before filling, so the target's pixels are never touched;
    // once dimmed, they could not be brought back by painting over them.
    QPainterPath dimmed;
    dimmed.addRect(area);
    QPainterPath hole;
    hole.addRoundedRect(_target.adjusted(-CoachHoleMargin, -CoachHoleMargin, CoachHoleMargin, CoachHoleMargin),
                        CoachHoleRadius, CoachHoleRadius);
    painter.setRenderHint(QPainter::Antialiasing);
    // Alpha 166 of 255 gives the 65 % (166 / 255 = 0.65).
    painter.fillPath(dimmed.subtracted(hole), QColor(0, 0, 0, 166));
}

namespace {

QLabel* wrappedLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

CoachMarkOverlay::CoachMarkOverlay(QWidget* window, const QRect& target, const QString& title,
                                   const QString& body, const QString& progress, bool last)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog)
    , _target(target)
{
    // The window is painted once, as it stands: the overlay covers it, so it cannot change underneath.
    _snapshot = window->grab();
    setObjectName(QStringLiteral("coachMarkOverlay"));
    setModal(true);
    setWindowTitle(title);
    // A dialog is a top-level window and takes screen coordinates, hence the mapping of the
    // window's own origin.
    setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));

    _card = new QFrame(this);
    _card->setObjectName(QStringLiteral("coachMarkCard"));
    _card->setFrameShape(QFrame::StyledPanel);
    _card->setAutoFillBackground(true);
    _card->setFixedWidth(CoachCardWidth);
    // The selector names the card because QLabel is a QFrame too: a plain QFrame rule would draw
    // the border around each label inside.
    _card->setStyleSheet(QStringLiteral("QFrame#coachMarkCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(palette().color(QPalette::Window).lighter(130).name(),
                                  palette().color(QPalette::Highlight).name()));
    auto* column = new QVBoxLayout(_card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    auto* titleLabel = wrappedLabel(title, _card);
    titleLabel->setObjectName(QStringLiteral("coachMarkTitle"));
    QFont titleFont = titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(16);
    titleLabel->setFont(titleFont);
    heading->addWidget(titleLabel, 1);
    auto* progressLabel = new QLabel(progress, _card);
    progressLabel->setObjectName(QStringLiteral("coachMarkProgress"));
    progressLabel->setForegroundRole(QPalette::PlaceholderText);
    QFont small = progressLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    progressLabel->setFont(small);
    heading->addWidget(progressLabel, 0, Qt::AlignTop);
    column->addLayout(heading);

    auto* bodyLabel = wrappedLabel(body, _card);
    bodyLabel->setObjectName(QStringLiteral("coachMarkBody"));
    column->addWidget(bodyLabel);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    auto* skip = new QPushButton(QStringLiteral("Saltar recorrido"), _card);
    skip->setObjectName(QStringLiteral("coachMarkSkipButton"));
    skip->setFlat(true);
    // Push buttons in a dialog are auto-default and would take over Enter when focused; switched
    // off here, "Siguiente" stays the default.
    skip->setAutoDefault(false);
    connect(skip, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(skip);
    _next = new QPushButton(last ? QStringLiteral("Terminar") : QStringLiteral("Siguiente"), _card);
    _next->setObjectName(QStringLiteral("coachMarkNextButton"));
    _next->setDefault(true);
    connect(_next, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(_next);
    column->addLayout(actions);
    placeCard();
}

void CoachMarkOverlay::placeCard()
{
    // The wrapped labels make the height depend on the width, so it is asked for the card's fixed
    // width. heightForWidth() gives -1 when a layout has no such dependence; the size hint then
    // stands in.
    const int cardHeight = _card->heightForWidth(CoachCardWidth) > 0 ? _card->heightForWidth(CoachCardWidth)
                                                                      : _card->sizeHint().height();
    _card->resize(CoachCardWidth, cardHeight);
    _card->move(coachCardPosition(_target, size(), cardHeight));
}

void CoachMarkOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, _snapshot);
    HolePainter(_target).paint(painter, rect());
}

void CoachMarkOverlay::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Grabbing the window in the constructor delivers a resize before the card exists.
    if (_card != nullptr)
        placeCard();
}

void CoachMarkOverlay::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Focus goes to the button on every show, so Space works as well as Enter.
    _next->setFocus(Qt::OtherFocusReason);
}

} // namespace korvel
