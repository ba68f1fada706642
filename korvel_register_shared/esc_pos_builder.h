#pragma once

#include <QByteArray>
#include <QString>

namespace korvel {

/** Horizontal placement of a paragraph or a cell; the ordinal is the parameter of ESC a. */
enum class EscPosAlign
{
    Left = 0,
    Center = 1,
    Right = 2,
};

/**
 * Appends ESC/POS commands and encoded text for one document, then is discarded.
 *
 * Every styled paragraph or line is framed by a style block before it and the reset style after it,
 * so no style carries over. Text goes through encode(): only the builder's own commands and line feeds
 * ever emit control bytes, whatever a product name or label contains.
 */
class EscPosBuilder
{
public:
    /** Columns per line: 48 on exactly 80 mm paper, 32 on any other width. */
    explicit EscPosBuilder(int paperWidthMm);

    static int columnsFor(int paperWidthMm) { return paperWidthMm == 80 ? 48 : 32; }
    int columns() const { return _columns; }

    /** ESC @ (reset) and ESC t 2 (code page 850). */
    void initialize();
    /** Appends @p bytes unchanged (a prepared block such as the logo). */
    void raw(const QByteArray& bytes);
    /** One paragraph, trimmed and wrapped at the width (half of it at double size), one LF per line. */
    void text(const QString& value, EscPosAlign align = EscPosAlign::Left, bool bold = false, bool doubleSize = false);
    /** A label and a value on one line, the value ending at the last column; two paragraphs when they do not fit. */
    void row(const QString& left, const QString& right, bool bold = false);
    /** The three item cells (quantity centred, price and amount right-aligned), not stretched to the width. */
    void row3(const QString& quantity, const QString& price, const QString& amount, bool bold = false);
    /** A full line of dashes. */
    void hr();
    /** @p lines line feeds. */
    void feed(int lines);
    /** Four line feeds and the partial cut (GS V 1); ends every document. */
    void finish();

    const QByteArray& bytes() const { return _bytes; }

    /**
     * One byte per code point: printable ASCII as itself, the accented Spanish letters and marks as their
     * code page 850 byte (ō and Ō as plain o and O), and "?" for everything else, control characters
     * included, so no text can command the printer.
     */
    static QByteArray encode(const QString& value);
    /** "$" and the amount with two decimals, a point and no grouping: 123450 gives "$1234.50". */
    static QString money(qint64 cents);
    /** A whole quantity as its digits; any other with three decimals, trailing zeros removed. */
    static QString quantity(double value);

private:
    void style(EscPosAlign align = EscPosAlign::Left, bool bold = false, bool doubleSize = false);
    void line(const QString& value, bool bold);

    int _columns;
    QByteArray _bytes;
};

} // namespace korvel
