#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QLineEdit;

namespace korvel {

/**
 * A line edit that loses the focus to another page keeps the part of its text that was selected: when it takes
 * the focus back holding the same text, that part is selected again, so what is typed next replaces it as it
 * would have before. A line edit drops its selection when the focus goes anywhere but a dialog or a menu over
 * its window. A click into the field places the cursor as usual. Attached for the field's lifetime (its child).
 */
class KeptSelection : public QObject
{
    Q_OBJECT

public:
    explicit KeptSelection(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Selection
    {
        QString text;
        int start = 0;
        int length = 0;
    };

    QPointer<QLineEdit> _field;
    std::optional<Selection> _left;
};

} // namespace korvel
