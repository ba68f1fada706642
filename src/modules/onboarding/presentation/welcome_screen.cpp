/*
 * Builds the first onboarding page as one column of logo, title, slogan and buttons, centred
 * inside a scroll area. The screen neither navigates nor opens links itself: "Comenzar" calls the
 * goTo function given to the constructor, and the second button runs openInfoPage(), which hands
 * the stored address to the launcher and shows a snack bar when that fails. The constructor moves
 * both functions and the address into members, so the button handlers keep using them for as long
 * as the screen lives.
 */
#include "modules/onboarding/presentation/welcome_screen.h"

#include "shared/widgets/artwork.h"
#include "shared/widgets/button_icon.h"
#include "shared/widgets/scrolling_page.h"
#include "shared/widgets/snack_bar.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvel {

namespace {

constexpr int MaxColumnWidth = 620;

/** "KORVEL POS" painted with a horizontal gradient from blue to purple. */
class GradientTitle : public QWidget
{
public:
    GradientTitle()
    {
        _font.setFamily(QStringLiteral("Manrope"));
        _font.setPixelSize(40);
        _font.setWeight(QFont::ExtraBold);
        setAccessibleName(text());
        setFixedHeight(QFontMetrics(_font).height() + 8);
        setMinimumWidth(QFontMetrics(_font).horizontalAdvance(text()) + 8);
    }

    static QString text() { return QStringLiteral("KORVEL POS"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(_font);
        // The gradient runs across the measured text rather than the whole widget. In a wide
        // column the text would otherwise show only the middle shades, not blue on its first
        // letter and purple on its last.
        const QRect textRect = painter.fontMetrics().boundingRect(rect(), Qt::AlignCenter, text());
        QLinearGradient gradient(textRect.topLeft(), textRect.topRight());
        gradient.setColorAt(0, QColor(0x168BFF));
        gradient.setColorAt(1, QColor(0xB026FF));
        // drawText colours glyphs with the pen, so the gradient has to be the pen's brush.
        painter.setPen(QPen(QBrush(gradient), 1));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QFont _font;
};

QLabel* centredLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

QUrl WelcomeScreen::infoPageAddress()
{
    // The macro must expand to a string literal, since QStringLiteral takes nothing else.
    return QUrl(QStringLiteral(KORVEL_INFO_PAGE_URL));
}

bool WelcomeScreen::openInBrowser(const QUrl& address)
{
    // True means the desktop accepted the request, not that the page loaded.
    return QDesktopServices::openUrl(address);
}

WelcomeScreen::WelcomeScreen(std::function<void(const QString&)> goTo, LinkLauncher launcher, QUrl infoPage,
                             QWidget* parent)
    : QWidget(parent)
    , _goTo(std::move(goTo))
    , _launcher(std::move(launcher))
    , _infoPage(std::move(infoPage))
{
    setObjectName(QStringLiteral("welcomeScreen"));
    setProperty("korvelPage", true);

    auto* column = new QWidget;
    column->setMaximumWidth(MaxColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(12);

    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("logoLabel"));
    logo->setAccessibleName(QStringLiteral("Logotipo de Korvel POS"));
    const qreal ratio = devicePixelRatioF();
    // Scaled in physical pixels and then marked with the ratio: at a ratio of 2 the pixmap is 240
    // pixels high and is laid out as 120. Without the mark it would take twice the height.
    QPixmap logoPixmap = QPixmap(Artwork::Logo).scaledToHeight(qRound(120 * ratio), Qt::SmoothTransformation);
    logoPixmap.setDevicePixelRatio(ratio);
    logo->setPixmap(logoPixmap);
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);
    layout->addSpacing(8);
    layout->addWidget(new GradientTitle);

    auto* slogan = centredLabel(QStringLiteral("Tú no te adaptas a Korvel POS.\nKorvel POS se adapta a ti."));
    slogan->setObjectName(QStringLiteral("sloganLabel"));
    slogan->setProperty("role", QStringLiteral("muted"));
    // font() gives a read-only font, so a copy is changed and set back; the family and weight
    // stay.
    QFont sloganFont = slogan->font();
    sloganFont.setPixelSize(18);
    slogan->setFont(sloganFont);
    layout->addWidget(slogan);
    layout->addSpacing(24);

    auto* start = new QPushButton(QStringLiteral("Comenzar"));
    start->setObjectName(QStringLiteral("startButton"));
    start->setAutoDefault(true);
    // With this as context the connection ends with the screen, so the handler cannot run on a
    // destroyed _goTo.
    connect(start, &QPushButton::clicked, this, [this] { _goTo(QStringLiteral("/onboarding/business-type")); });
    layout->addWidget(start);

    // Without a page of its own a build would send the owner to a placeholder: it offers none.
    if (!_infoPage.isEmpty()) {
        auto* more = new QPushButton(QStringLiteral("Saber más de Korvel POS"));
        more->setObjectName(QStringLiteral("learnMoreButton"));
        more->setProperty("outlined", true);
        more->setAutoDefault(true);
        setButtonIcon(more, tintedIcon(Artwork::Globe, palette().color(QPalette::ButtonText)));
        more->setIconSize(QSize(20, 20));
        connect(more, &QPushButton::clicked, this, &WelcomeScreen::openInfoPage);
        layout->addWidget(more);
    }

    auto* centred = new QWidget;
    auto* centring = new QHBoxLayout(centred);
    centring->addStretch();
    // The column takes the width first, up to MaxColumnWidth, and the stretches share what is
    // left: of 1000 free pixels it gets 620 and each side 190.
    centring->addWidget(column, 100);
    centring->addStretch();
    QScrollArea* scroll = scrollingPage();
    auto* scrolled = new QWidget;
    auto* vertical = new QVBoxLayout(scrolled);
    vertical->addStretch();
    vertical->addWidget(centred);
    vertical->addStretch();
    scroll->setWidget(scrolled);
    // The widgets above are created without a parent; the layouts and the scroll area adopt them,
    // and this last layout ties the whole tree to the screen, which deletes it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Focus given to the screen goes to "Comenzar", so the keyboard can start at once.
    setFocusProxy(start);
}

void WelcomeScreen::openInfoPage()
{
    const QUrl address = _infoPage;
    // The launcher is the caller's code and the screen may be gone when it returns. The pointer
    // turns null then, and no snack bar is asked of a deleted widget.
    const QPointer<WelcomeScreen> alive(this);
    try {
        // The launcher has to run before alive is tested; the other order would test the screen
        // too early.
        if (!_launcher(address) && alive)
            SnackBar::showError(this, QStringLiteral("No se pudo abrir: ") + address.toString());
    } catch (const std::exception& error) {
        if (alive)
            SnackBar::showError(this, QStringLiteral("No se pudo abrir el enlace: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace korvel
