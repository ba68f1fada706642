#pragma once

#include <QObject>

namespace korvel {

/**
 * A counter, 0 at start, that the application shell raises when it selects the sales tab or hands the
 * focus back to it. The selling screen moves the focus to its search field on every change.
 */
class SalesSearchFocusRequest : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int value() const { return _value; }
    /** Adds 1 and emits changed(). */
    void request();

Q_SIGNALS:
    void changed(int value);

private:
    int _value = 0;
};

} // namespace korvel
