/*
 * Builds the whole step page once, in the constructor; later calls only adjust the widgets it
 * kept: the back arrow, the bar title and the primary button. Clicks on the two buttons run the
 * callbacks handed in, so what a step does next is decided by its creator. The arrow's colour
 * comes from the palette, so the icon is painted at the end of construction and again on a palette
 * change.
 */
#include "shared/widgets/onboarding_step_scaffold.h"

#include "shared/widgets/app_bar.h"
#include "shared/widgets/artwork.h"
#include "shared/widgets/busy_button.h"
#include "shared/widgets/button_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace korvel {

OnboardingStepScaffold::OnboardingStepScaffold(const QString& title, const QString& subtitle, QWidget* content,
                                               const QString& buttonLabel, std::function<void()> onPrimary,
                                               std::function<void()> onBack, QWidget* parent)
    : QWidget(parent)
    , _back(new QToolButton)
    , _appBarTitle(new QLabel)
    , _primary(new BusyButton(buttonLabel))
{
    setProperty("korvelPage", true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    const AppBar appBar = newAppBar(QMargins(12, 8, 12, 8));
    QHBoxLayout* barLayout = appBar.row;
    _back->setObjectName(QStringLiteral("backButton"));
    _back->setToolTip(QStringLiteral("Regresar"));
    _back->setAccessibleName(QStringLiteral("Regresar"));
    _back->setIconSize(QSize(24, 24));
    _back->setFocusPolicy(Qt::StrongFocus);
    // Neither callback is tested before its call, so both must hold a function: calling an empty
    // std::function throws.
    connect(_back, &QToolButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
    barLayout->addWidget(_back);
    _appBarTitle->setObjectName(QStringLiteral("appBarTitle"));
    // The explicit hide keeps the empty label from appearing when the page is shown; only
    // setAppBarTitle() with some text brings it out.
    _appBarTitle->hide();
    barLayout->addWidget(_appBarTitle);
    barLayout->addStretch();
    outer->addWidget(appBar.widget);

    auto* column = new QWidget;
    column->setMaximumWidth(MaxColumnWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(24, 8, 24, 24);
    columnLayout->setSpacing(8);
    if (!title.isEmpty()) {
        auto* titleLabel = new QLabel(title);
        titleLabel->setObjectName(QStringLiteral("stepTitleLabel"));
        titleLabel->setProperty("role", QStringLiteral("title"));
        titleLabel->setWordWrap(true);
        columnLayout->addWidget(titleLabel);
    }
    if (!subtitle.isEmpty()) {
        auto* subtitleLabel = new QLabel(subtitle);
        subtitleLabel->setObjectName(QStringLiteral("stepSubtitleLabel"));
        subtitleLabel->setProperty("role", QStringLiteral("muted"));
        subtitleLabel->setWordWrap(true);
        columnLayout->addWidget(subtitleLabel);
        columnLayout->addSpacing(8);
    }
    // The layout makes the content a child of the column, which then deletes it. As the only
    // stretched item it takes the spare height, and that keeps the button at the bottom.
    columnLayout->addWidget(content, 1);
    columnLayout->addSpacing(8);
    _primary->setObjectName(QStringLiteral("primaryButton"));
    connect(_primary, &QPushButton::clicked, this, [onPrimary = std::move(onPrimary)] { onPrimary(); });
    columnLayout->addWidget(_primary);

    auto* body = new QHBoxLayout;
    body->addStretch();
    // In a page 1000 wide the column stops at 720 and the two side stretches share the other 280,
    // 140 each, which centres it. In one 600 wide the column takes everything.
    body->addWidget(column, 100);
    body->addStretch();
    outer->addLayout(body, 1);

    paintIcons();
}

void OnboardingStepScaffold::setPrimaryEnabled(bool enabled)
{
    _primary->setAvailable(enabled);
}

void OnboardingStepScaffold::setTabOrder(const QList<QWidget*>& controls)
{
    QList<QWidget*> chain = controls;
    chain << _primary << _back;
    // Qt links two widgets per call, so the chain is tied pair by pair: controls A and B give A to
    // B, B to primary, primary to back. All of them must already be in the same window, or Qt
    // refuses the link.
    for (qsizetype index = 1; index < chain.size(); ++index)
        QWidget::setTabOrder(chain[index - 1], chain[index]);
}

void OnboardingStepScaffold::setAppBarTitle(const QString& title)
{
    _appBarTitle->setText(title);
    _appBarTitle->setVisible(!title.isEmpty());
}

void OnboardingStepScaffold::changeEvent(QEvent* event)
{
    // The icon was tinted with the colour of the moment, so without a repaint the arrow would keep
    // the old colour when the palette changes.
    if (event->type() == QEvent::PaletteChange)
        paintIcons();
    QWidget::changeEvent(event);
}

void OnboardingStepScaffold::paintIcons()
{
    setButtonIcon(_back, tintedIcon(Artwork::Back, palette().color(QPalette::WindowText)));
}

} // namespace korvel
