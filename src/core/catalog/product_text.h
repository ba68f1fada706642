#pragma once

#include <QStringView>

namespace korvel {

/**
 * The limits of a product's texts (name, short name, brand, codes, category...): what a field of the
 * product form accepts, so that a text from a file or a device holds no more than a person could type.
 */
class ProductText
{
public:
    /** The most characters a text field of the product form holds (a line edit's own limit). */
    static constexpr qsizetype MaxLength = 32'767;

    enum class Fault
    {
        None,
        TooLong,
        /**
         * A control character (NUL, escape, delete...) other than tab and line breaks: those come with a
         * pasted text and the catalogue file keeps them, the others are never text a person wrote.
         */
        ControlCharacter
    };

    /** What keeps @p text out of a product, or Fault::None. */
    static Fault faultOf(QStringView text);
};

} // namespace korvel
