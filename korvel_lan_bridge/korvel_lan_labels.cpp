/*
 * Checks the label texts that the protocol functions put in front of what they hash.
 */
#include "korvel_lan_bridge/korvel_lan_labels.h"

namespace korvel {

bool KorvelLanLabels::isValidLabel(QStringView label)
{
    // The ending takes four of the 19 characters, which leaves 15 for the rest.
    if (label.size() != 19 || !label.endsWith(u":v1:"))
        return false;
    for (const QChar c : label) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool KorvelLanLabels::isValid() const
{
    return isValidLabel(aead) && isValidLabel(pairing) && isValidLabel(wrap);
}

} // namespace korvel
