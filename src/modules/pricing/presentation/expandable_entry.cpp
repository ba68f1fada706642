/*
 * Builds a collapsible entry from a checkable button and a body widget below it. The button's
 * checked state is the only record of being expanded: clicks, Space and setExpanded() all change
 * it, and its toggled signal shows or hides the body.
 */
#include "modules/pricing/presentation/expandable_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvel {

ExpandableEntry::ExpandableEntry(const QString& icon, const QString& colour, QWidget* parent)
    : QWidget(parent)
    , _header(new QPushButton)
    , _title(new QLabel)
    , _subtitle(new QLabel)
    , _body(new QWidget)
    , _bodyLayout(new QVBoxLayout(_body))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _header->setObjectName(QStringLiteral("expandableHeader"));
    _header->setCheckable(true);
    _header->setAutoDefault(false);
    _header->setFlat(true);
    // A QPushButton takes its size hint from its own text and icon, not from a layout placed
    // inside it, so the height for the two lines of text is set here.
    _header->setMinimumHeight(52);
    auto* headerLayout = new QHBoxLayout(_header);
    auto* iconLabel = new QLabel(icon);
    iconLabel->setStyleSheet(QStringLiteral("font-size: 16pt; color: %1;").arg(colour));
    headerLayout->addWidget(iconLabel);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    _title->setStyleSheet(QStringLiteral("font-weight: 700; color: %1;").arg(colour));
    texts->addWidget(_title);
    _subtitle->setProperty("role", QStringLiteral("muted"));
    texts->addWidget(_subtitle);
    headerLayout->addLayout(texts, 1);
    auto* chevron = new QLabel(QStringLiteral("▾"));
    headerLayout->addWidget(chevron);
    // The labels lie on top of the button and would otherwise be what the mouse hits; transparent,
    // they let hover and clicks reach the header.
    for (QLabel* label : {iconLabel, _title, _subtitle, chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(_header);
    _bodyLayout->setContentsMargins(8, 0, 0, 8);
    layout->addWidget(_body);
    _body->hide();
    connect(_header, &QPushButton::toggled, _body, &QWidget::setVisible);
}

void ExpandableEntry::setTitle(const QString& title)
{
    _title->setText(title);
    // The button has no text of its own, so assistive tools need the title given to it here.
    _header->setAccessibleName(title);
}

QString ExpandableEntry::title() const
{
    return _title->text();
}

void ExpandableEntry::setSubtitle(const QString& subtitle)
{
    _subtitle->setText(subtitle);
}

bool ExpandableEntry::isExpanded() const
{
    return _header->isChecked();
}

void ExpandableEntry::setExpanded(bool expanded)
{
    _header->setChecked(expanded);
}

} // namespace korvel
