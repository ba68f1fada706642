/*
 * Shows an endless progress bar while the data is opened, above a second line that stays hidden
 * until the timer or sayCheckingAfterUnexpectedEnd() reveals it, whichever comes first. Both
 * labels are members because that method rewrites them. The page does not follow the progress of
 * the opening.
 */
#include "app/startup_loading_page.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

StartupLoadingPage::StartupLoadingPage(QWidget* parent)
    : QWidget(parent)
    , _title(new QLabel(QStringLiteral("Abriendo tus datos…"), this))
    , _patience(new QLabel(QStringLiteral("Si Korvel POS se actualizó, preparar tus datos puede tardar unos minutos.\n"
                                          "No lo cierres."),
                           this))
{
    setObjectName(QStringLiteral("startupLoadingPage"));
    auto* title = _title;
    title->setObjectName(QStringLiteral("startupLoadingTitleLabel"));
    title->setAlignment(Qt::AlignCenter);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    auto* bar = new QProgressBar(this);
    bar->setObjectName(QStringLiteral("startupLoadingProgressBar"));
    bar->setRange(0, 0); // how long an upgrade runs is not known beforehand
    bar->setTextVisible(false);
    bar->setMaximumWidth(360);
    _patience->setObjectName(QStringLiteral("startupLoadingPatienceLabel"));
    _patience->setAlignment(Qt::AlignCenter);
    // Kept in the layout while hidden, so showing it moves nothing and it gets its room from the start.
    QSizePolicy keepRoom = _patience->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    _patience->setSizePolicy(keepRoom);
    // Hidden explicitly, so that showing the page does not show this label along with its other
    // children.
    _patience->hide();
    // With the page as context, the call is dropped if the page is destroyed before the delay
    // ends, and the lambda never reaches a deleted label.
    QTimer::singleShot(PatienceDelayMs, this, [this] { _patience->show(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch();
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addWidget(bar, 0, Qt::AlignHCenter);
    column->addWidget(_patience, 0, Qt::AlignHCenter);
    column->addStretch();
}

// May run before or after the timer fires: the timer only shows the label and sets no text, so
// these words stay, and its later show() changes nothing.
void StartupLoadingPage::sayCheckingAfterUnexpectedEnd()
{
    _title->setText(QStringLiteral("Revisando tus datos…"));
    _patience->setText(QStringLiteral("Korvel POS se cerró de forma inesperada la última vez: está revisando que tus "
                                      "datos estén completos antes de seguir.\nNo lo cierres."));
    _patience->show();
}

} // namespace korvel
