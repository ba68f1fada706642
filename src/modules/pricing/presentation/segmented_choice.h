#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace korvel {

/**
 * A row of segments of which exactly one is chosen, the chosen one filled with the accent. Each
 * segment takes the focus with Tab; Space chooses it. Choosing by the user emits chosen().
 */
class SegmentedChoice : public QWidget
{
    Q_OBJECT

public:
    /** One segment: its text and the object name of its button. */
    struct Segment
    {
        QString text;
        QString objectName;
    };

    explicit SegmentedChoice(const QList<Segment>& segments, QWidget* parent = nullptr);

    int current() const;
    /** Shows segment @p index as chosen without emitting chosen(). */
    void setCurrent(int index);
    QPushButton* button(int index) const;

Q_SIGNALS:
    void chosen(int index);

private:
    QButtonGroup* _group;
};

} // namespace korvel
