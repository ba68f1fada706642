/*
 * Turns text, rows and rules into a growing ESC/POS byte buffer for one document. Text is handled
 * as code points, wrapped or padded to the column count and only then encoded, so one code point
 * takes one column at normal size. Paragraphs go through text(), which wraps, while row() and
 * row3() build padded lines for line(), which does not. A document starts with initialize(), since
 * the encoded accents depend on the code page chosen there, and ends with finish().
 */
#include "korvel_register_shared/esc_pos_builder.h"

#include <QChar>
#include <cmath>
#include <string>
#include <vector>

namespace korvel {

namespace {

constexpr char Esc = 0x1B;
constexpr char Gs = 0x1D;
constexpr char LineFeed = 0x0A;
// GS ! takes the width factor in the high four bits and the height factor in the low four; a 1 in
// each means twice the size.
constexpr char DoubleWidthAndHeight = 0x11;

// Widths of the quantity, price and amount cells by line width.
struct ItemColumns
{
    int quantity;
    int price;
    int amount;
};

ItemColumns itemColumnsFor(int columns)
{
    // The cells add up to 30 of 48 columns or 24 of 32, and the rest of the line stays empty.
    return columns == 48 ? ItemColumns {8, 11, 11} : ItemColumns {6, 9, 9};
}

// Lengths, slices and padding count code points: each one becomes exactly one byte on paper.
using CodePoints = std::u32string;

bool isSpace(char32_t c)
{
    // Line breaks, tabs and no-break spaces count too, so a line break inside a name separates
    // words and never starts a new printed line.
    return QChar::isSpace(c);
}

CodePoints trimmed(const QString& value)
{
    CodePoints text = value.toStdU32String();
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

std::vector<CodePoints> words(const CodePoints& text)
{
    std::vector<CodePoints> result;
    CodePoints current;
    for (char32_t c : text) {
        if (isSpace(c)) {
            // A run of spaces finds nothing collected after its first one, so it yields no empty
            // words.
            if (!current.empty())
                result.push_back(std::move(current));
            // A moved-from string has no guaranteed content, so it must be cleared before it is
            // used again.
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

std::vector<CodePoints> wrap(const QString& value, int width)
{
    // A width of at least 1 makes the slicing loop below advance; a step of zero would never end.
    const auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::vector<CodePoints> lines;
    CodePoints current;
    for (const CodePoints& word : words(trimmed(value))) {
        // A word longer than the line is cut into pieces on lines of their own, after the pending
        // line is written: 70 characters at 32 columns give 32, 32 and 6. The next word starts a
        // new line.
        if (word.size() > limit) {
            if (!current.empty())
                lines.push_back(std::move(current));
            current.clear();
            for (std::size_t start = 0; start < word.size(); start += limit)
                lines.push_back(word.substr(start, limit));
        } else if (current.empty()) {
            current = word;
        } else if (current.size() + 1 + word.size() <= limit) {
            current += U' ';
            current += word;
        } else {
            lines.push_back(std::move(current));
            current = word;
        }
    }
    if (!current.empty())
        lines.push_back(std::move(current));
    return lines;
}

// The result is exactly the given width for every alignment, which keeps the columns of row3() in
// line.
CodePoints cell(const QString& value, int width, EscPosAlign align)
{
    const auto size = static_cast<std::size_t>(width);
    CodePoints text = trimmed(value);
    if (text.size() > size)
        text = text.substr(text.size() - size);
    // The cut above keeps this from going below zero, which in an unsigned type would become an
    // enormous padding.
    const std::size_t room = size - text.size();
    switch (align) {
    case EscPosAlign::Right:
        return CodePoints(room, U' ') + text;
    case EscPosAlign::Center:
        // An odd remainder goes to the right: one character in 8 columns gets 3 spaces before it
        // and 4 after.
        return CodePoints(room / 2, U' ') + text + CodePoints(room - room / 2, U' ');
    case EscPosAlign::Left:
        break;
    }
    return text + CodePoints(room, U' ');
}

// The bytes belong to the code page selected in initialize(), so the two must change together.
// Letters are matched in composed form: an "e" followed by a separate combining accent gives "e"
// and "?".
char encodeCodePoint(char32_t c)
{
    if (c >= 0x20 && c <= 0x7E)
        return static_cast<char>(c);
    switch (c) {
    case U'á':
        return static_cast<char>(0xA0);
    case U'Á':
        return static_cast<char>(0xB5);
    case U'é':
        return static_cast<char>(0x82);
    case U'É':
        return static_cast<char>(0x90);
    case U'í':
        return static_cast<char>(0xA1);
    case U'Í':
        return static_cast<char>(0xD6);
    case U'ó':
        return static_cast<char>(0xA2);
    case U'Ó':
        return static_cast<char>(0xE0);
    case U'ú':
        return static_cast<char>(0xA3);
    case U'Ú':
        return static_cast<char>(0xE9);
    case U'ñ':
        return static_cast<char>(0xA4);
    case U'Ñ':
        return static_cast<char>(0xA5);
    case U'ü':
        return static_cast<char>(0x81);
    case U'Ü':
        return static_cast<char>(0x9A);
    case U'¿':
        return static_cast<char>(0xA8);
    case U'¡':
        return static_cast<char>(0xAD);
    case U'ō':
        return 'o';
    case U'Ō':
        return 'O';
    default:
        return '?';
    }
}

QByteArray encodeCodePoints(const CodePoints& text)
{
    QByteArray result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (char32_t c : text)
        result.append(encodeCodePoint(c));
    return result;
}

} // namespace

EscPosBuilder::EscPosBuilder(int paperWidthMm)
    : _columns(columnsFor(paperWidthMm))
{ }

void EscPosBuilder::initialize()
{
    // The reset comes first because it also restores the printer's default code page, which would
    // undo the selection.
    _bytes.append(Esc).append('@');
    _bytes.append(Esc).append('t').append('\x02');
}

void EscPosBuilder::raw(const QByteArray& bytes)
{
    _bytes.append(bytes);
}

void EscPosBuilder::style(EscPosAlign align, bool bold, bool doubleSize)
{
    _bytes.append(Esc).append('a').append(static_cast<char>(align));
    // The zero is a char, so a real zero byte is appended as the parameter rather than an empty
    // string.
    _bytes.append(Esc).append('E').append(bold ? '\x01' : '\x00');
    _bytes.append(Gs).append('!').append(doubleSize ? DoubleWidthAndHeight : '\x00');
}

void EscPosBuilder::text(const QString& value, EscPosAlign align, bool bold, bool doubleSize)
{
    style(align, bold, doubleSize);
    // Double-size characters take two columns, so the wrap limit is 24 or 16. Blank text gives no
    // lines and leaves only the two style blocks.
    for (const CodePoints& wrapped : wrap(value, doubleSize ? _columns / 2 : _columns))
        _bytes.append(encodeCodePoints(wrapped)).append(LineFeed);
    style();
}

void EscPosBuilder::line(const QString& value, bool bold)
{
    style(EscPosAlign::Left, bold);
    // Nothing is trimmed or wrapped, so the caller must already fit the width. text() would
    // collapse the padding spaces that row() and row3() rely on.
    _bytes.append(encode(value)).append(LineFeed);
    style();
}

void EscPosBuilder::row(const QString& left, const QString& right, bool bold)
{
    const CodePoints leftText = trimmed(left);
    const CodePoints rightText = trimmed(right);
    const auto columns = static_cast<std::size_t>(_columns);
    // The 1 guarantees a space between the two. "TOTAL" and "$1234.50" on 48 columns take 13 and
    // leave a gap of 35.
    if (leftText.size() + rightText.size() + 1 <= columns) {
        const CodePoints gap(columns - leftText.size() - rightText.size(), U' ');
        line(QString::fromStdU32String(leftText + gap + rightText), bold);
        return;
    }
    text(QString::fromStdU32String(leftText), EscPosAlign::Left, bold);
    text(QString::fromStdU32String(rightText), EscPosAlign::Right, bold);
}

void EscPosBuilder::row3(const QString& quantity, const QString& price, const QString& amount, bool bold)
{
    const ItemColumns widths = itemColumnsFor(_columns);
    const CodePoints cells = cell(quantity, widths.quantity, EscPosAlign::Center)
        + cell(price, widths.price, EscPosAlign::Right) + cell(amount, widths.amount, EscPosAlign::Right);
    line(QString::fromStdU32String(cells), bold);
}

void EscPosBuilder::hr()
{
    // The dashes form one word exactly as long as the limit, so wrap() keeps them on one line.
    text(QString(_columns, u'-'));
}

void EscPosBuilder::feed(int lines)
{
    // A negative count is treated as zero.
    _bytes.append(QByteArray(std::max(lines, 0), LineFeed));
}

void EscPosBuilder::finish()
{
    // The cutter usually sits past the print head, so the feed moves the last printed line clear
    // of it before the cut.
    feed(4);
    _bytes.append(Gs).append('V').append('\x01');
}

QByteArray EscPosBuilder::encode(const QString& value)
{
    // Surrogate pairs are joined first, so an emoji of one code point gives one "?" and not two.
    return encodeCodePoints(value.toStdU32String());
}

QString EscPosBuilder::money(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = cents < 0 ? -cents : cents;
    // The sign follows the currency mark and the cents are padded to two digits: -550 gives
    // "$-5.50" and 5 gives "$0.05".
    return u'$' + sign + QString::number(magnitude / 100) + u'.'
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString EscPosBuilder::quantity(double value)
{
    // Infinity equals its own floor, so the finite test is what keeps it away from the integer
    // conversion.
    if (std::isfinite(value) && value == std::floor(value))
        return QString::number(static_cast<qint64>(value));
    QString text = QString::number(value, 'f', 3);
    // The decimal point stops the loop, so zeros of the whole part survive: 10.0004 becomes
    // "10.000", then "10." and finally "10".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace korvel
