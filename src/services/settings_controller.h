#pragma once

#include <QObject>
#include <utility>

namespace korvel {

/** An observable holder of one settings value: screens read state() and rebuild on changed(). */
class SettingsController : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    /** The state was replaced. */
    void changed();
};

/** A SettingsController of a State value, loaded from its repository when it is created. */
template <typename State> class ValueSettingsController : public SettingsController
{
public:
    const State& state() const { return _state; }

protected:
    ValueSettingsController(State loaded, QObject* parent)
        : SettingsController(parent)
        , _state(std::move(loaded))
    { }

    void replaceState(State state)
    {
        _state = std::move(state);
        Q_EMIT changed();
    }

    /**
     * Shows @p state at once, then runs @p save. A refused save puts the previous state back (the store
     * kept the previous value too) and rethrows, so screens never show a value that was not stored.
     */
    template <typename Save> void setThenSave(State state, Save&& save)
    {
        State previous = _state;
        replaceState(std::move(state));
        try {
            save();
        } catch (...) {
            replaceState(std::move(previous));
            throw;
        }
    }

private:
    State _state;
};

} // namespace korvel
