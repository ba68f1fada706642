#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace korvel {

/**
 * A segmented choice of exactly one of its labels, side by side, the chosen one filled with the accent;
 * Space or a click chooses. Segment i is named @p objectName followed by "Segment" and i.
 */
class SegmentedChoice : public QWidget
{
    Q_OBJECT

public:
    SegmentedChoice(const QStringList& labels, int checked, const QString& objectName, QWidget* parent = nullptr);

    int current() const;
    /** Chooses @p index as a click does (emits chosen when it changes). */
    void choose(int index);
    /** Shows @p index as chosen without emitting chosen (to follow a value changed elsewhere). */
    void setCurrent(int index);
    QPushButton* segment(int index) const;

Q_SIGNALS:
    void chosen(int index);

private:
    QButtonGroup* _group;
};

} // namespace korvel
