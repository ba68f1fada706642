/*
 * Turns a cash count into JSON text and back, and adds up its totals in 64-bit cents. Writing
 * joins the text by hand, so keys keep a fixed order and reals their decimal point. Reading parses
 * with Qt, then scans the same text again with integerLiterals(), because CountReader must know
 * which numbers were written as integers. Sums run through checkedSum(), and an overflow surfaces
 * as ArgumentError; fromJsonString() tests the totals before it returns, so a count just read can
 * be totalled without that error. storedCashCount() turns a KorvelError from reading into an empty
 * result.
 */
#include "korvel_register_shared/cash_count.h"

#include "korvel_errors/korvel_error.h"
#include "korvel_register_shared/checked_cents.h"
#include "korvel_register_shared/money.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <vector>

namespace korvel {

using namespace Qt::StringLiterals;

namespace {

const QString formatMessage = QStringLiteral("El conteo de efectivo guardado no es JSON válido.");

[[noreturn]] void throwTypeError(const QString& field)
{
    throw ArgumentError(QStringLiteral("El conteo de efectivo guardado tiene un valor inválido en \"") + field
                        + QStringLiteral("\"."));
}

/** A JSON text literal, escaped like a standard JSON encoder (non-ASCII characters kept as they are). */
QString jsonText(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1StringView("\\\"");
            break;
        case '\\':
            out += QLatin1StringView("\\\\");
            break;
        case '\b':
            out += QLatin1StringView("\\b");
            break;
        case '\f':
            out += QLatin1StringView("\\f");
            break;
        case '\n':
            out += QLatin1StringView("\\n");
            break;
        case '\r':
            out += QLatin1StringView("\\r");
            break;
        case '\t':
            out += QLatin1StringView("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString jsonInteger(qint64 value)
{
    return QString::number(value);
}

QString jsonOptionalText(const std::optional<QString>& text)
{
    return text ? jsonText(*text) : QStringLiteral("null");
}

QString jsonOptionalReal(const std::optional<double>& value)
{
    // JSON has no spelling for infinities or NaN; such a value cannot have been counted.
    return value && std::isfinite(*value) ? shortestRealText(*value) : QStringLiteral("null");
}

/**
 * Where each number of a JSON text was written as an integer (no fraction, no exponent), by its path
 * ("simpleTotalCents", "bags/0/amountCents"). The JSON reader of Qt keeps 100.0 and 100 alike, but the
 * stored count must tell them apart. Expects text that already parsed as JSON.
 */
QHash<QString, bool> integerLiterals(const QString& text)
{
    // One open object or array. The path joins the current key or index of each: in
    // {"bags":[{"amountCents":5}]} the 5 is reached through key bags, index 0 and key amountCents,
    // giving "bags/0/amountCents".
    struct Frame
    {
        bool object;
        QString key;
        int index = 0;
        // Tells a key from a string value; set again at each comma, since the next string in an
        // object is a key.
        bool expectingKey = true;
    };
    std::vector<Frame> frames;
    QHash<QString, bool> literals;
    const auto path = [&frames] {
        QStringList parts;
        for (const Frame& frame : frames)
            parts << (frame.object ? frame.key : QString::number(frame.index));
        return parts.join(QLatin1Char('/'));
    };
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size;) {
        const QChar c = text[i];
        if (c == u'{' || c == u'[') {
            frames.push_back({c == u'{', {}});
            ++i;
        } else if (c == u'}' || c == u']') {
            // Brackets are balanced in text that already parsed, so there is a frame to remove.
            frames.pop_back();
            ++i;
        } else if (c == u',') {
            if (!frames.empty()) {
                ++frames.back().index;
                frames.back().expectingKey = true;
            }
            ++i;
        } else if (c == u'"') {
            QString content;
            // The character after a backslash is taken along with it, so an escaped quote does not
            // end the string early.
            for (++i; i < size && text[i] != u'"'; ++i) {
                if (text[i] == u'\\')
                    content += text[++i];
                else
                    content += text[i];
            }
            ++i;
            // String values pass through this branch too, so that brackets, commas and digits
            // inside them are not read as structure; their content is not stored.
            if (!frames.empty() && frames.back().object && frames.back().expectingKey) {
                frames.back().key = content;
                frames.back().expectingKey = false;
            }
        } else if (c == u'-' || c.isDigit()) {
            // 100 is recorded as true, 100.0 and 1e2 as false; a minus sign alone does not make a
            // number a real.
            bool integer = true;
            for (; i < size && (text[i].isDigit() || QStringView(u"+-.eE").contains(text[i])); ++i)
                integer = integer && !QStringView(u".eE").contains(text[i]);
            literals.insert(path(), integer);
        } else {
            ++i; // white space, ':' and the letters of true, false and null
        }
    }
    return literals;
}

/** Reads the fields of a parsed count, checking each one's JSON type. */
class CountReader
{
public:
    // The text must be the one that the objects passed later were parsed from, or the paths would
    // not match their numbers.
    explicit CountReader(const QString& text)
        : _integers(integerLiterals(text))
    { }

    qint64 integer(const QJsonValue& value, const QString& path, const QString& field) const
    {
        // Three conditions: a JSON number, written as an integer, and kept by Qt as a 64-bit
        // integer. 100.0 fails the second; 9223372036854775808 fails the third, as Qt falls back
        // to a double when an integer exceeds qint64. A missing field fails the first.
        if (!value.isDouble() || !_integers.value(path) || value.toVariant().typeId() != QMetaType::LongLong)
            throwTypeError(field);
        return value.toInteger();
    }

    qint64 optionalInteger(const QJsonObject& object, const QString& field) const
    {
        const QJsonValue value = object.value(field);
        // Missing or null counts as 0 here, while a value of another type still throws.
        return isAbsent(value) ? 0 : integer(value, field, field);
    }

    QList<DenominationCount> denominations(const QJsonObject& object) const
    {
        return list<DenominationCount>(
            object, QStringLiteral("denominations"), [this](const QJsonObject& element, const QString& at) {
                // Both fields are required: a missing one is not a number and throws.
                return DenominationCount {integer(element.value(u"valueCents"), at + u"/valueCents", u"valueCents"_s),
                                          integer(element.value(u"quantity"), at + u"/quantity", u"quantity"_s)};
            });
    }

    QList<CashCountBag> bags(const QJsonObject& object) const
    {
        return list<CashCountBag>(
            object, QStringLiteral("bags"), [this](const QJsonObject& element, const QString& at) {
                const QJsonValue label = element.value(u"label");
                if (!label.isString())
                    throwTypeError(u"label"_s);
                return CashCountBag {label.toString(),
                                     integer(element.value(u"amountCents"), at + u"/amountCents", u"amountCents"_s)};
            });
    }

    static std::optional<double> optionalReal(const QJsonObject& object, const QString& field)
    {
        const QJsonValue value = object.value(field);
        if (isAbsent(value))
            return std::nullopt;
        // Unlike integer(), this accepts 20 and 20.0 alike.
        if (!value.isDouble())
            throwTypeError(field);
        return value.toDouble();
    }

    static std::optional<QString> optionalText(const QJsonObject& object, const QString& field)
    {
        const QJsonValue value = object.value(field);
        if (isAbsent(value))
            return std::nullopt;
        if (!value.isString())
            throwTypeError(field);
        return value.toString();
    }

private:
    static bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

    /** The elements of an optional list of objects, each read by @p read with its path. */
    template <typename Element, typename Read>
    QList<Element> list(const QJsonObject& object, const QString& field, Read read) const
    {
        const QJsonValue value = object.value(field);
        QList<Element> elements;
        if (isAbsent(value))
            return elements;
        if (!value.isArray())
            throwTypeError(field);
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (!array[i].isObject())
                throwTypeError(field);
            // The path handed to the reader, such as "denominations/0", must have the form that
            // integerLiterals() builds, or the integers below it would be refused.
            elements.append(read(array[i].toObject(), field + QLatin1Char('/') + QString::number(i)));
        }
        return elements;
    }

    QHash<QString, bool> _integers;
};

[[noreturn]] void throwTooLarge()
{
    throw ArgumentError(CashCount::tooLargeMessage());
}

qint64 checkedSum(qint64 sum, qint64 addend)
{
    const std::optional<qint64> result = CheckedCents::add(sum, addend);
    if (!result)
        throwTooLarge();
    return *result;
}

template <typename Element> QString jsonList(const QList<Element>& elements)
{
    QString out = QStringLiteral("[");
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(',');
        out += elements[i].toJson();
    }
    return out + QLatin1Char(']');
}

} // namespace

// Gives the shortest digits that read back as the same double: 17.5 becomes "17.5", 20 becomes
// "20.0" and 1e21 becomes "1e+21".
QString shortestRealText(double value)
{
    const double magnitude = std::abs(value);
    // Plain decimal notation in the usual range, exponent notation for very large or tiny values.
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
    QString text = QString::number(value, plain ? 'f' : 'e', QLocale::FloatingPointShortest);
    // A whole value gets a decimal part so that it still reads as a real; exponent notation is
    // left alone.
    if (plain && !text.contains(QLatin1Char('.')))
        text += QLatin1StringView(".0");
    return text;
}

QString DenominationCount::toJson() const
{
    return QStringLiteral("{\"valueCents\":") + jsonInteger(valueCents) + QStringLiteral(",\"quantity\":")
        + jsonInteger(quantity) + QLatin1Char('}');
}

QString CashCountBag::toJson() const
{
    return QStringLiteral("{\"label\":") + jsonText(label) + QStringLiteral(",\"amountCents\":")
        + jsonInteger(amountCents) + QLatin1Char('}');
}

std::optional<qint64> DenominationCount::subtotalCents() const
{
    qint64 product = 0;
    // True when the product does not fit in 64 bits; three notes of 50000 cents fit and give
    // 150000.
    if (__builtin_mul_overflow(valueCents, quantity, &product))
        return std::nullopt;
    return product;
}

qint64 CashCount::denominationsCents() const
{
    qint64 sum = 0;
    for (const DenominationCount& line : denominations) {
        const std::optional<qint64> subtotal = line.subtotalCents();
        if (!subtotal)
            throwTooLarge();
        sum = checkedSum(sum, *subtotal);
    }
    return sum;
}

qint64 CashCount::bagsCents() const
{
    qint64 sum = 0;
    for (const CashCountBag& bag : bags)
        sum = checkedSum(sum, bag.amountCents);
    return sum;
}

// An amount of 20 at a rate of 17.5 is 350 pesos, or 35000 cents. A missing or non-finite amount
// or rate means there is nothing to convert, so the result is 0 and not an error.
qint64 CashCount::secondaryConvertedCents() const
{
    if (!secondaryAmount || !secondaryExchangeRate || !std::isfinite(*secondaryAmount)
        || !std::isfinite(*secondaryExchangeRate))
        return 0;
    // Rounds halves away from zero; nothing when the pesos overflow a double or 64-bit cents.
    const std::optional<qint64> cents = roundToCents((*secondaryAmount * *secondaryExchangeRate) * 100);
    if (!cents)
        throwTooLarge();
    return *cents;
}

qint64 CashCount::totalCents() const
{
    // A simple count takes its total from simpleTotalCents alone; the lists and the second
    // currency add nothing to it.
    if (isSimple())
        return simpleTotalCents;
    // With 150000 in denominations, 20000 in bags and 35000 converted, the total is 205000.
    return checkedSum(checkedSum(denominationsCents(), bagsCents()), secondaryConvertedCents());
}

bool CashCount::totalsFit() const
{
    try {
        // Each part on its own too: a simple count carries its lists without summing them.
        denominationsCents();
        // These calls matter for the exception they may throw; the sums are discarded.
        bagsCents();
        secondaryConvertedCents();
        totalCents();
        return true;
    } catch (const ArgumentError&) {
        return false;
    }
}

QString CashCount::tooLargeMessage()
{
    return QStringLiteral("El total del conteo es demasiado grande. Revisa las cantidades capturadas.");
}

QString CashCount::toJsonString() const
{
    // Writing computes both derived totals, so it throws ArgumentError when they do not fit.
    // fromJsonString() does not read secondaryConvertedCents and totalCents back; they are derived
    // again from the other fields.
    return QStringLiteral("{\"mode\":") + jsonText(mode) //
        + QStringLiteral(",\"simpleTotalCents\":") + jsonInteger(simpleTotalCents) //
        + QStringLiteral(",\"denominations\":") + jsonList(denominations) //
        + QStringLiteral(",\"bags\":") + jsonList(bags) //
        + QStringLiteral(",\"secondaryCurrencyLabel\":") + jsonOptionalText(secondaryCurrencyLabel)
        + QStringLiteral(",\"secondaryAmount\":") + jsonOptionalReal(secondaryAmount) //
        + QStringLiteral(",\"secondaryExchangeRate\":") + jsonOptionalReal(secondaryExchangeRate)
        + QStringLiteral(",\"secondaryConvertedCents\":") + jsonInteger(secondaryConvertedCents())
        + QStringLiteral(",\"totalCents\":") + jsonInteger(totalCents()) + QLatin1Char('}');
}

std::optional<CashCount> CashCount::fromJsonString(const std::optional<QString>& text)
{
    // Null and empty text mean that there is no count, unlike malformed text, which throws.
    if (!text || text->isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw ArgumentError(formatMessage);
    if (!document.isObject())
        throwTypeError(QStringLiteral("conteo"));

    const QJsonObject object = document.object();
    // Built only after parsing succeeded, because integerLiterals() steps past backslashes and
    // pops frames on the assumption of valid JSON.
    const CountReader reader(*text);
    CashCount count;
    // A count without a mode reads as simple; any other text is kept as it is.
    count.mode = reader.optionalText(object, QStringLiteral("mode")).value_or(SimpleMode.toString());
    count.simpleTotalCents = reader.optionalInteger(object, QStringLiteral("simpleTotalCents"));
    count.denominations = reader.denominations(object);
    count.bags = reader.bags(object);
    count.secondaryCurrencyLabel = reader.optionalText(object, QStringLiteral("secondaryCurrencyLabel"));
    count.secondaryAmount = reader.optionalReal(object, QStringLiteral("secondaryAmount"));
    count.secondaryExchangeRate = reader.optionalReal(object, QStringLiteral("secondaryExchangeRate"));
    // Every total is written with the count: one that does not fit is refused here, not on first use.
    if (!count.totalsFit())
        throwTooLarge();
    return count;
}

QList<qint64> CashCount::defaultBillsCents()
{
    // In cents, largest first: 1000 pesos down to 20.
    return {100000, 50000, 20000, 10000, 5000, 2000};
}

QList<qint64> CashCount::defaultCoinsCents()
{
    // In cents, largest first: 10 pesos down to 50 centavos.
    return {1000, 500, 200, 100, 50};
}

} // namespace korvel

namespace korvel {

// Folds a count that cannot be read into the same result as no count, so use fromJsonString()
// where the two must be told apart.
std::optional<CashCount> storedCashCount(const std::optional<QString>& text)
{
    try {
        return CashCount::fromJsonString(text);
    } catch (const KorvelError&) {
        return std::nullopt;
    }
}

} // namespace korvel
