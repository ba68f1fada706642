#pragma once

#include "korvel_errors/korvel_error.h"

namespace korvel {

/** The failure of the LAN layer: its Spanish message becomes the reply's error unchanged. */
class KorvelLanException : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

/** A message that does not open under a secret: bad Base64, too short, a tag mismatch or bad UTF-8. */
class KorvelLanCryptoError : public KorvelLanException
{
public:
    using KorvelLanException::KorvelLanException;
};

} // namespace korvel
