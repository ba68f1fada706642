/*
 * A row of buttons of which at most one is checked. The button group holds the choice, and each
 * button's id is its label's index, so the methods need no state of their own.
 */
#include "shared/widgets/segmented_choice.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace korvel {

SegmentedChoice::SegmentedChoice(const QStringList& labels, int checked, const QString& objectName, QWidget* parent)
    : QWidget(parent)
    , _group(new QButtonGroup(this))
{
    setObjectName(objectName);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new QPushButton(labels[i]);
        segment->setObjectName(objectName + QStringLiteral("Segment%1").arg(i));
        segment->setProperty("segment", true);
        segment->setCheckable(true);
        // An index outside the labels checks nothing, and current() then gives -1.
        segment->setChecked(i == checked);
        _group->addButton(segment, i);
        layout->addWidget(segment);
    }
    layout->addStretch();
    connect(_group, &QButtonGroup::idClicked, this, &SegmentedChoice::chosen);
}

int SegmentedChoice::current() const
{
    return _group->checkedId();
}

void SegmentedChoice::choose(int index)
{
    // A real click, so chosen is emitted as for the user; an unknown index or the segment already
    // checked does nothing.
    if (QAbstractButton* segment = _group->button(index); segment && !segment->isChecked())
        segment->click();
}

void SegmentedChoice::setCurrent(int index)
{
    // Checking without a click moves the choice silently: the group emits idClicked for clicks
    // only.
    if (QAbstractButton* segment = _group->button(index))
        segment->setChecked(true);
}

QPushButton* SegmentedChoice::segment(int index) const
{
    return qobject_cast<QPushButton*>(_group->button(index));
}

} // namespace korvel
