#pragma once

#include <QString>
#include <QStringView>

namespace korvel {

/**
 * The three fixed label texts that the host and every companion app share: the AEAD key label, the
 * pairing-code label and the key-wrapping label. They are installation settings, never built in.
 */
struct KorvelLanLabels
{
    QString aead;
    QString pairing;
    QString wrap;

    /** 19 printable ASCII characters ending in ":v1:". */
    static bool isValidLabel(QStringView label);
    /** All three labels are valid. */
    bool isValid() const;
};

} // namespace korvel
