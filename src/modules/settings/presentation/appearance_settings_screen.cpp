/*
 * Lets the user pick an accent colour and a visual mode, and shows sample controls in the current
 * style. Clicks go to the theme controller and change nothing here directly; the controller's
 * changed signal comes back to refresh, which marks the chosen card and segment. A change made
 * elsewhere through the same controller therefore shows here too. The cards sit in a small
 * wrapping container that computes its own height for a given width.
 */
#include "modules/settings/presentation/appearance_settings_screen.h"

#include "korvel_register_shared/theme_settings_controller.h"
#include "modules/settings/presentation/settings_style.h"
#include "services/app_services.h"
#include "shared/widgets/korvel_theme.h"
#include "shared/widgets/scrolling_page.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int CardWidth = 150;
constexpr int CardSpacing = 12;
constexpr int DotSize = 28;

// Writes a colour in the style sheet form with transparency, which QColor::name() leaves out by
// default. For 0x168BFF and 0.20 the result is "rgba(22, 139, 255, 0.2)".
QString rgba(const QColor& colour, double alpha)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(colour.red()).arg(colour.green()).arg(colour.blue()).arg(alpha);
}

QLabel* heading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

/** An accent card: pressing it anywhere chooses its accent. */
class AccentCard : public QFrame
{
public:
    // The object name is given here because setSelected builds its style selector from it. The
    // tick is created along with the card and later shown or hidden.
    AccentCard(KorvelThemeAccent accent, std::function<void()> onChosen, QWidget* parent)
        : QFrame(parent)
        , _onChosen(std::move(onChosen))
    {
        setObjectName(themeAccentName(accent) + QStringLiteral("AccentCard"));
        setFixedWidth(CardWidth);
        setCursor(Qt::PointingHandCursor);
        const QColor colour = KorvelTheme::accentColour(accent);
        auto* dot = new QLabel(this);
        dot->setFixedSize(DotSize, DotSize);
        // A radius of half the side, 14 for a 28 pixel square, makes the label a circle.
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(colour.name()).arg(DotSize / 2));
        auto* label = new QLabel(themeAccentLabel(accent), this);
        _check = new QLabel(QStringLiteral("✓"), this);
        _check->setObjectName(QStringLiteral("checkLabel"));
        _check->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(colour.name()));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 10, 8, 10);
        layout->setSpacing(6);
        layout->addWidget(dot);
        layout->addWidget(label, 1);
        layout->addWidget(_check);
    }

    // Takes the accent colour from the caller, since the card does not keep it. The "#name"
    // selector limits the border and background to the card itself; without it they would also
    // apply to the labels inside.
    void setSelected(bool selected, const QColor& colour)
    {
        _check->setVisible(selected);
        const QString name = objectName();
        setStyleSheet(selected ? QStringLiteral("#%1 { background: %2; border: 2px solid %3; border-radius: 16px; }")
                                     .arg(name, rgba(colour, 0.16), colour.name())
                               : QStringLiteral("#%1 { border: 1px solid %2; border-radius: 16px; }")
                                     .arg(name, rgba(QColor(0x168BFF), 0.20)));
    }

protected:
    // Acts on release, and only for the left button inside the card, so dragging off the card
    // before letting go chooses nothing.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onChosen();
    }

private:
    std::function<void()> _onChosen;
    QLabel* _check;
};

/** Lays its children out in rows that wrap at the available width. */
class WrapRow : public QWidget
{
public:
    using QWidget::QWidget;

    void addCard(QWidget* card)
    {
        card->setParent(this);
        _cards.append(card);
        relayout();
    }

    bool hasHeightForWidth() const override { return true; }
    // Measures with the same code that places the cards, but moves none, so the height promised to
    // the parent layout agrees with the later placement.
    int heightForWidth(int width) const override { return place(width, false); }
    // Prefers room for two cards side by side, 150 * 2 + 12 = 312 pixels, with the height the
    // cards take at the current width.
    QSize sizeHint() const override { return {CardWidth * 2 + CardSpacing, place(width(), false)}; }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }

private:
    // Places the cards first, then tells the parent layout that the size hint may have changed,
    // since a new width or another card can add or remove a row.
    void relayout()
    {
        place(width(), true);
        updateGeometry();
    }

    // Walks the cards from left to right and returns the total height; the cards are moved only
    // when move is true. At width 400, cards whose hints are at most 150 wide start at 0 and 162,
    // and the third would end at 324 + 150 = 474, so it wraps. Five such cards, each 40 high, take
    // three rows and 3 * 40 + 2 * 12 = 144 pixels.
    int place(int width, bool move) const
    {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* card : _cards) {
            const QSize size = card->sizeHint().expandedTo(QSize(CardWidth, 0));
            // The x > 0 test keeps the first card of a row in place even when the width is too
            // small for it; otherwise a narrow window would begin with an empty row.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + CardSpacing;
                rowHeight = 0;
            }
            if (move)
                card->setGeometry(x, y, CardWidth, size.height());
            x += CardWidth + CardSpacing;
            // A row is as tall as its tallest card, and the next row starts below that.
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QWidget*> _cards;
};

} // namespace

AppearanceSettingsScreen::AppearanceSettingsScreen(AppServices& services, QWidget* parent)
    : QWidget(parent)
    , _theme(services.themeSettings())
{
    setObjectName(QStringLiteral("appearanceSettingsScreen"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(10);

    QLabel* title = heading(QStringLiteral("Apariencia"), content);
    QFont titleFont = title->font();
    // Enlarges a font that heading has already scaled by 1.2, so the page title ends at 1.2 * 1.3
    // = 1.56 times the base size.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    title->setFont(titleFont);
    column->addWidget(title);

    column->addWidget(heading(QStringLiteral("Color de acento"), content));
    column->addWidget(
        new QLabel(QStringLiteral("Cambia el color principal de botones, campos y navegación."), content));
    column->addWidget(buildAccentCards());
    column->addSpacing(12);
    column->addWidget(heading(QStringLiteral("Modo visual"), content));
    column->addWidget(
        new QLabel(QStringLiteral("Elige oscuro, claro o seguir la configuración del sistema."), content));
    column->addWidget(buildModeSegments());
    column->addSpacing(12);
    column->addWidget(buildPreview());
    column->addStretch();

    QScrollArea* scroll = scrollingPage(content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    connect(&_theme, &ThemeSettingsController::changed, this, &AppearanceSettingsScreen::refresh);
    // The signal reports later changes, so the first state is applied by hand. This has to come
    // after the cards and segments are built, because refresh uses _modes, which is null until
    // buildModeSegments has run.
    refresh(_theme.settings());
}

QWidget* AppearanceSettingsScreen::buildAccentCards()
{
    auto* row = new WrapRow;
    for (KorvelThemeAccent accent : allThemeAccents()) {
        auto* card = new AccentCard(
            accent, [this, accent] { _theme.setAccent(accent); }, row);
        row->addCard(card);
        // Kept with its accent so that refresh can tell which card matches the settings.
        _accentCards.emplace_back(accent, card);
    }
    return row;
}

QWidget* AppearanceSettingsScreen::buildModeSegments()
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _modes = new QButtonGroup(box);
    _modes->setExclusive(true);
    const QHash<KorvelVisualMode, QString> icons {
        {KorvelVisualMode::dark, QStringLiteral("☾ ")},
        {KorvelVisualMode::light, QStringLiteral("☀ ")},
        {KorvelVisualMode::system, QString()},
    };
    for (KorvelVisualMode mode : allVisualModes()) {
        auto* segment = new QPushButton(icons.value(mode) + visualModeLabel(mode), box);
        segment->setObjectName(visualModeName(mode) + QStringLiteral("ModeSegment"));
        segment->setCheckable(true);
        segment->setStyleSheet(SettingsStyle::segment());
        // The mode's number serves as the button id, which is how refresh finds the segment again.
        _modes->addButton(segment, int(mode));
        // Listens to clicked, which setChecked does not emit, so refresh can check a segment
        // without sending the mode back to the controller.
        connect(segment, &QPushButton::clicked, this, [this, mode] { _theme.setVisualMode(mode); });
        layout->addWidget(segment);
    }
    layout->addStretch();
    return box;
}

// None of these controls is connected to anything. The field is disabled and the buttons take no
// focus, so the Tab key passes over the sample.
QWidget* AppearanceSettingsScreen::buildPreview()
{
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("previewCard"));
    card->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(card);
    layout->addWidget(heading(QStringLiteral("Vista rápida"), card));
    auto* search = new QLineEdit(card);
    search->setPlaceholderText(QStringLiteral("Buscador de venta"));
    search->setEnabled(false);
    layout->addWidget(search);
    auto* buttons = new QHBoxLayout;
    auto* charge = new QPushButton(QStringLiteral("Cobrar"), card);
    charge->setDefault(true);
    charge->setFocusPolicy(Qt::NoFocus);
    auto* ticket = new QPushButton(QStringLiteral("Ticket"), card);
    ticket->setProperty("outlined", true);
    ticket->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(charge);
    buttons->addWidget(ticket);
    buttons->addStretch();
    layout->addLayout(buttons);
    return card;
}

void AppearanceSettingsScreen::refresh(const ThemeSettings& settings)
{
    // The application takes the new colours on the same signal; draw the segments once it has.
    QTimer::singleShot(0, this, [this] {
        for (QAbstractButton* segment : _modes->buttons())
            segment->setStyleSheet(SettingsStyle::segment());
    });
    // The cast holds because buildAccentCards fills the list with AccentCard objects alone; the
    // list stores QFrame pointers because that class is local to this source.
    for (auto& [accent, card] : _accentCards)
        static_cast<AccentCard*>(card)->setSelected(accent == settings.accent, KorvelTheme::accentColour(accent));
    // The lookup gives null for a mode without a segment, and the checked one then stays. Checking
    // a segment unchecks the others, as the group is exclusive.
    if (QAbstractButton* segment = _modes->button(int(settings.visualMode)))
        segment->setChecked(true);
}

} // namespace korvel
