#pragma once

#include "korvel_lan_bridge/korvel_lan_labels.h"

namespace korvel::test {

/** Labels made up for the tests (19 characters ending ":v1:"), unrelated to any installation's. */
inline KorvelLanLabels lanLabelsForTests()
{
    return {QStringLiteral("prueba-cifrado-:v1:"), QStringLiteral("prueba-codigo--:v1:"),
            QStringLiteral("prueba-envoltur:v1:")};
}

} // namespace korvel::test
