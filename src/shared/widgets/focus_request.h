#pragma once

#include <QObject>

namespace korvel {

/**
 * A counter through which one screen asks another to put the keyboard focus into its search field:
 * the asker calls request(), the owner of the field connects to requested() and focuses it. Starts at 0.
 */
class FocusRequest : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int count() const { return _count; }
    /** Adds 1 and tells the owner. */
    void request()
    {
        ++_count;
        Q_EMIT requested(_count);
    }

Q_SIGNALS:
    void requested(int count);

private:
    int _count = 0;
};

/** The focus requests of the screens that own a search field, shared by the whole application. */
struct FocusRequests
{
    FocusRequest salesSearchFocusRequest;
    FocusRequest productListSearchFocusRequest;
    FocusRequest inventorySearchFocusRequest;
    FocusRequest kardexSearchFocusRequest;
    FocusRequest movementsSearchFocusRequest;
    /** The "Gestión" frame: it focuses its current tab. */
    FocusRequest managementFocusRequest;
};

} // namespace korvel
