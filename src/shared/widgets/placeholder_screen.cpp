/*
 * Shows a large title and a fixed notice, centred on an otherwise empty page.
 */
#include "shared/widgets/placeholder_screen.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

PlaceholderScreen::PlaceholderScreen(const QString& title, QWidget* parent)
    : QWidget(parent)
    , _title(title)
{
    setObjectName(QStringLiteral("placeholderScreen"));
    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("titleLabel"));
    QFont font = heading->font();
    // Scaled from the label's own font, so it follows the application's: 10 points become 16.
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    auto* note = new QLabel(QStringLiteral("Esta pantalla estará disponible pronto."), this);
    note->setAlignment(Qt::AlignCenter);

    auto* layout = new QVBoxLayout(this);
    // The equal stretches above and below hold the two lines at mid-height.
    layout->addStretch();
    layout->addWidget(heading);
    layout->addWidget(note);
    layout->addStretch();
}

} // namespace korvel
