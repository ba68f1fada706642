/*
 * Lays out checkable buttons edge to edge and leaves the choice to an exclusive QButtonGroup,
 * which is the only state. A button's id is its position in the list, so the index in current(),
 * setCurrent() and chosen() is the same number.
 */
#include "modules/pricing/presentation/segmented_choice.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace korvel {

SegmentedChoice::SegmentedChoice(const QList<Segment>& segments, QWidget* parent)
    : QWidget(parent)
    , _group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qsizetype index = 0; index < segments.size(); ++index) {
        auto* button = new QPushButton(segments[index].text);
        button->setObjectName(segments[index].objectName);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setProperty("segment", true);
        _group->addButton(button, int(index));
        layout->addWidget(button, 1);
    }
    _group->setExclusive(true);
    // idClicked follows user clicks only, which keeps setCurrent() silent.
    connect(_group, &QButtonGroup::idClicked, this, &SegmentedChoice::chosen);
}

int SegmentedChoice::current() const
{
    // Gives -1 while no segment is checked, as before the first setCurrent().
    return _group->checkedId();
}

void SegmentedChoice::setCurrent(int index)
{
    if (QAbstractButton* button = _group->button(index))
        button->setChecked(true);
}

QPushButton* SegmentedChoice::button(int index) const
{
    return qobject_cast<QPushButton*>(_group->button(index));
}

} // namespace korvel
