/*
 * Builds the widgets that the register screens share: report lines, section cards, the page frame
 * and small coloured notes. A section card stacks one line widget per report line under its title,
 * and colours go from a tone or accent through QColor into style sheet text. The widgets are
 * created without a parent, so the caller has to place them in a layout or otherwise own them.
 */
#include "modules/cash_register/presentation/report_widgets.h"

#include "shared/widgets/app_bar.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace korvel {

QColor toneColour(ReportTone tone)
{
    // Without a default case the compiler can warn when a new tone is not handled. A value outside
    // the enumeration ends at the last return, with no colour.
    switch (tone) {
    case ReportTone::plain:
        return {};
    case ReportTone::positive:
        return QColor(0x2E7D32);
    case ReportTone::warning:
        return QColor(0xE91E63);
    case ReportTone::accent:
        return QColor(0x1E88E5);
    }
    return {};
}

QColor accentColour(ReportAccent accent)
{
    switch (accent) {
    case ReportAccent::blue:
        return QColor(0x1E88E5);
    case ReportAccent::purple:
        return QColor(0x8E24AA);
    case ReportAccent::green:
        return QColor(0x2E7D32);
    case ReportAccent::orange:
        return QColor(0xEF6C00);
    case ReportAccent::pink:
        return QColor(0xE91E63);
    }
    // An invalid colour still has the name "#000000", so a section title with an unknown accent
    // would come out black.
    return {};
}

QWidget* reportLineWidget(const ReportLine& line)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("reportLine"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    auto* top = new QHBoxLayout;
    auto* label = new QLabel(line.label);
    label->setObjectName(QStringLiteral("reportLineLabel"));
    label->setProperty("role", QStringLiteral("muted"));
    label->setWordWrap(true);
    auto* value = new QLabel(line.value);
    value->setObjectName(QStringLiteral("reportLineValue"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The weight is always set, the colour only when the tone has one, so a plain value keeps the
    // inherited text colour. An emphasised warning gives "font-weight: 800; color: #e91e63;".
    QString style = line.emphasised ? QStringLiteral("font-weight: 800;") : QStringLiteral("font-weight: 500;");
    if (const QColor colour = toneColour(line.tone); colour.isValid())
        style += QStringLiteral(" color: %1;").arg(colour.name());
    value->setStyleSheet(style);
    // The label takes the spare width and wraps, while the value keeps the width it needs at the
    // right edge.
    top->addWidget(label, 1);
    top->addWidget(value);
    layout->addLayout(top);
    if (!line.detail.isEmpty()) {
        auto* detail = new QLabel(line.detail);
        detail->setProperty("role", QStringLiteral("muted"));
        detail->setStyleSheet(QStringLiteral("font-size: 12px;"));
        detail->setWordWrap(true);
        layout->addWidget(detail);
    }
    return row;
}

QFrame* reportSectionCard(const ReportSection& section)
{
    auto* card = new QFrame;
    card->setProperty("card", true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* title = new QLabel(section.title);
    title->setObjectName(QStringLiteral("reportSectionTitle"));
    title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(accentColour(section.accent).name()));
    layout->addWidget(title);
    for (const ReportLine& line : section.lines)
        layout->addWidget(reportLineWidget(line));
    return card;
}

// The page must not have a layout yet, since Qt does not replace an existing one. The outer layout
// has no margins so that the bar reaches the edges; the body has its own margins and takes the
// remaining height.
QVBoxLayout* setUpPage(QWidget* page, const QString& objectName, const QString& title)
{
    page->setObjectName(objectName);
    page->setProperty("korvelPage", true);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const AppBar appBar = newAppBar(QMargins(24, 12, 24, 12));
    QHBoxLayout* bar = appBar.row;
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("appBarTitle"));
    bar->addWidget(heading);
    layout->addWidget(appBar.widget);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 16);
    layout->addLayout(body, 1);
    return body;
}

QLabel* colouredNote(const QString& text, const QColor& colour, const QString& objectName)
{
    auto* note = new QLabel(text);
    note->setObjectName(objectName);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(colour.name()));
    return note;
}

} // namespace korvel
