#pragma once

#include <QString>

namespace korvel {

class Preferences;

/**
 * The factory PIN of the installation: the temporary PIN that the default owner and every user created
 * by the system start with, shown as a hint at login while a user's PIN is temporary. It is chosen at
 * random on the first start and kept in the preferences under "korvel_factory_pin", so no two
 * installations share a PIN built into the program.
 */
class FactoryPin
{
public:
    FactoryPin() = delete;

    /**
     * The stored factory PIN when it is a valid PIN (PinHash::isValidPin); otherwise a new one from
     * generate(), stored before it is returned. Throws PreferencesError when it cannot be stored (the
     * preferences then hold no new PIN) and KorvelError when the secure random generator fails.
     */
    static QString ensure(Preferences& preferences);

    /** Four decimal digits drawn uniformly from the secure random generator ("0000" to "9999"). */
    static QString generate();
};

} // namespace korvel
