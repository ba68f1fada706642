/*
 * Checks the length first, so an overlong text is refused as TooLong without a scan, even if it
 * holds control characters.
 */
#include "core/catalog/product_text.h"

#include <QChar>

namespace korvel {

ProductText::Fault ProductText::faultOf(QStringView text)
{
    if (text.size() > MaxLength)
        return Fault::TooLong;
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control && c != u'\t' && c != u'\n' && c != u'\r')
            return Fault::ControlCharacter;
    }
    return Fault::None;
}

} // namespace korvel
