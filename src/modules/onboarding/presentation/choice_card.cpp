/*
 * A push button laid out as a card, with an icon, a title and, if asked for, a description and a
 * tick. Setting the selection or a palette change leads to refresh, which applies the style again
 * and repaints the icon and tick in the resulting colours. Sizes come from the inner layout, and a
 * ratio above zero adds a minimum height in proportion to the width.
 */
#include "modules/onboarding/presentation/choice_card.h"

#include "shared/widgets/artwork.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int IconSize = 40;

// Lets clicks and hovering through to the button beneath the label.
QLabel* transparentLabel(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

ChoiceCard::ChoiceCard(const QString& title, const QString& description, IconPainter icon, bool tickWhenSelected,
                       QWidget* parent)
    : QPushButton(parent)
    , _iconPainter(std::move(icon))
    , _icon(transparentLabel())
    , _title(transparentLabel(title))
{
    setProperty("card", true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(14);
    _icon->setFixedSize(IconSize, IconSize);
    _icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(_icon, 0, description.isEmpty() ? Qt::AlignVCenter : Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    _title->setProperty("accentWhenSelected", true);
    _title->setWordWrap(true);
    QFont titleFont = _title->font();
    titleFont.setPixelSize(16);
    titleFont.setWeight(QFont::Bold);
    _title->setFont(titleFont);
    texts->addWidget(_title);
    if (!description.isEmpty()) {
        QLabel* details = transparentLabel(description);
        details->setProperty("role", QStringLiteral("muted"));
        details->setWordWrap(true);
        texts->addWidget(details);
    }
    layout->addLayout(texts, 1);

    if (tickWhenSelected) {
        _tick = transparentLabel();
        // A fixed size keeps the place of the tick while it is empty, so selecting does not shift
        // the text.
        _tick->setFixedSize(24, 24);
        layout->addWidget(_tick, 0, Qt::AlignVCenter);
    }
    refresh();
}

void ChoiceCard::setSelected(bool selected)
{
    // Callers may repeat the same state; this saves a new polish each time.
    if (_selected == selected)
        return;
    _selected = selected;
    refresh();
}

void ChoiceCard::setAspectRatio(double ratio)
{
    _aspectRatio = ratio;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(ratio > 0);
    setSizePolicy(policy);
    updateGeometry();
}

// QPushButton would measure its own text and icon, which are not set here.
QSize ChoiceCard::sizeHint() const
{
    return layout()->sizeHint();
}

QSize ChoiceCard::minimumSizeHint() const
{
    return layout()->minimumSize();
}

bool ChoiceCard::hasHeightForWidth() const
{
    return true;
}

// The ratio is a lower bound: at 2.8 a card 280 wide is at least 100 high, and contents that need
// 120 get 120.
int ChoiceCard::heightForWidth(int width) const
{
    const int content = layout()->totalHeightForWidth(width);
    return _aspectRatio > 0 ? qMax(content, qRound(width / _aspectRatio)) : content;
}

void ChoiceCard::resizeEvent(QResizeEvent* event)
{
    // Kept in proportion here: layouts inside a scroll area do not ask for the height for a width.
    if (_aspectRatio > 0)
        setMinimumHeight(qRound(width() / _aspectRatio));
    QPushButton::resizeEvent(event);
    // Growing to that minimum while the card is being shown sends no second resize event, and the
    // contents would stay laid out over the old height: lay them out over the size the card has now.
    if (layout() != nullptr && layout()->geometry() != rect())
        layout()->setGeometry(rect());
}

void ChoiceCard::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void ChoiceCard::changeEvent(QEvent* event)
{
    // The pixmaps have their colours painted in, so a new palette needs new pixmaps.
    if (event->type() == QEvent::PaletteChange)
        refresh();
    QPushButton::changeEvent(event);
}

void ChoiceCard::refresh()
{
    if (_refreshing)
        return; // polishing below changes the palette again
    _refreshing = true;
    // Style sheet rules on a property are matched when a widget is polished, so the property is
    // set first and the style applied again; the labels are done as well, since their rules may
    // depend on the card.
    setProperty("selected", _selected);
    style()->unpolish(this);
    style()->polish(this);
    for (QLabel* label : findChildren<QLabel*>()) {
        label->style()->unpolish(label);
        label->style()->polish(label);
    }
    // Read after polishing, which can change the palette.
    const QColor accent = palette().color(QPalette::Highlight);
    const QColor text = palette().color(QPalette::WindowText);
    _icon->setPixmap(_iconPainter(_selected ? accent : text));
    if (_tick != nullptr)
        _tick->setPixmap(_selected ? tintedPixmap(Artwork::Check, accent, 24) : QPixmap());
    _refreshing = false;
}

} // namespace korvel
