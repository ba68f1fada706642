#include "app/home_page.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace korvel {

QWidget* buildHomePage(AppServices&)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("homePlaceholderPage"));
    page->setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch();
    auto* title = new QLabel(QStringLiteral("Korvel POS está listo"));
    title->setProperty("role", QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    auto* note = new QLabel(QStringLiteral("Tu negocio quedó configurado. Aquí iniciarás sesión para vender."));
    note->setProperty("role", QStringLiteral("muted"));
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    QFont noteFont = note->font();
    noteFont.setPixelSize(16);
    note->setFont(noteFont);
    layout->addWidget(note);
    layout->addStretch();
    return page;
}

} // namespace korvel
