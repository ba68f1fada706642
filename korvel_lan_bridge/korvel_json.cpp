/*
 * Reads JSON text into trees of values and writes such trees back as compact text.
 * parseKorvelJson() gives the text to a reader that walks it once, front to back, calling itself
 * for nested arrays and objects, and reports trouble by throwing, so a caller gets a whole value
 * or none. Strings and numbers both live in a value's text, while arrays and objects sit behind
 * shared pointers that copies of a value share. The writer recurses over the same tree in stored
 * order.
 */
#include "korvel_lan_bridge/korvel_json.h"

#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel {

namespace {

// The outermost array or object is at depth 1, so 64 nested brackets are read and the 65th is
// refused. This keeps the reader's recursion, and with it the stack, bounded.
constexpr int maxDepth = 64;

const KorvelJsonArray& emptyArray()
{
    static const KorvelJsonArray empty;
    return empty;
}

const KorvelJsonObject& emptyObject()
{
    static const KorvelJsonObject empty;
    return empty;
}

/** A strict recursive-descent reader over UTF-16 text. */
class JsonReader
{
public:
    // The text is only viewed and must outlive the reader. Position and counts are never reset, so
    // one reader serves one document.
    JsonReader(QStringView text, KorvelJsonLimits limits)
        : _text(text)
        , _limits(limits)
    { }

    KorvelJsonValue readDocument()
    {
        skipWhitespace();
        KorvelJsonValue value = readValue(0);
        skipWhitespace();
        if (_pos != _text.size())
            fail(QStringLiteral("texto sobrante"));
        return value;
    }

private:
    [[noreturn]] void fail(const QString& what) const { throw KorvelJsonFormatError(atPosition(what)); }

    // The position is a zero-based index in UTF-16 units. Where a character is consumed before it
    // is judged, as in readString(), it points just past that character.
    QString atPosition(const QString& what) const
    {
        return QStringLiteral("JSON inválido en la posición %1: %2").arg(_pos).arg(what);
    }

    bool atEnd() const { return _pos >= _text.size(); }
    // The 0 given at the end matches no token, so callers can compare without testing for the end
    // first.
    char16_t peek() const { return atEnd() ? 0 : _text[_pos].unicode(); }

    void skipWhitespace()
    {
        while (!atEnd()) {
            const char16_t c = peek();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
                return;
            ++_pos;
        }
    }

    // Matches a prefix only: "truex" passes here as true and leaves the x for the caller to
    // refuse.
    void expectWord(QStringView word)
    {
        if (_text.sliced(_pos).startsWith(word))
            _pos += word.size();
        else
            fail(QStringLiteral("valor desconocido"));
    }

    // Callers skip white space first. The depth is the number of arrays and objects already open
    // around the value. A character that starts no value ends in readNumber() and is reported as a
    // bad number.
    KorvelJsonValue readValue(int depth)
    {
        switch (peek()) {
        case u'{':
            return readObject(depth + 1);
        case u'[':
            return readArray(depth + 1);
        case u'"':
            return KorvelJsonValue(readString());
        case u't':
            expectWord(u"true");
            return KorvelJsonValue(true);
        case u'f':
            expectWord(u"false");
            return KorvelJsonValue(false);
        case u'n':
            expectWord(u"null");
            return {};
        default:
            return readNumber();
        }
    }

    void enter(int depth) const
    {
        if (depth > maxDepth)
            fail(QStringLiteral("anidación demasiado profunda"));
    }

    KorvelJsonValue readObject(int depth)
    {
        enter(depth);
        ++_pos;
        std::vector<KorvelJsonObject::Member> members;
        QSet<QString> keys;
        skipWhitespace();
        if (peek() == u'}') {
            ++_pos;
            return KorvelJsonValue(KorvelJsonObject());
        }
        while (true) {
            skipWhitespace();
            if (peek() != u'"')
                fail(QStringLiteral("se esperaba un nombre"));
            count(_members, _limits.members, QStringLiteral("demasiados miembros"));
            QString key = readString();
            // A hash set keeps a text of many members linear, where a scan per member is quadratic.
            if (keys.contains(key))
                fail(QStringLiteral("nombre repetido"));
            keys.insert(key);
            skipWhitespace();
            if (peek() != u':')
                fail(QStringLiteral("se esperaba ':'"));
            ++_pos;
            skipWhitespace();
            KorvelJsonValue value = readValue(depth);
            members.emplace_back(std::move(key), std::move(value));
            skipWhitespace();
            if (peek() == u',') {
                ++_pos;
                continue;
            }
            if (peek() == u'}') {
                ++_pos;
                // The set has already shown the names to be distinct, so insert() and its scan per
                // member are bypassed.
                return KorvelJsonValue(KorvelJsonObject::fromDistinctMembers(std::move(members)));
            }
            fail(QStringLiteral("se esperaba ',' o '}'"));
        }
    }

    // With a limit of 2 the third item throws. The size error derives from the format error, so a
    // caller that tells them apart must catch the size error first.
    void count(qsizetype& counted, qsizetype limit, const QString& what)
    {
        if (++counted > limit)
            throw KorvelJsonSizeError(atPosition(what));
    }

    // Each element counts, containers included: [[1],2] uses three of the limit, for the inner
    // array, its 1 and the 2.
    KorvelJsonValue readArray(int depth)
    {
        enter(depth);
        ++_pos;
        KorvelJsonArray items;
        skipWhitespace();
        if (peek() == u']') {
            ++_pos;
            return KorvelJsonValue(std::move(items));
        }
        while (true) {
            skipWhitespace();
            count(_elements, _limits.elements, QStringLiteral("demasiados elementos"));
            // After a trailing comma, as in [1,], this call meets the bracket and fails as a bad
            // number.
            items.push_back(readValue(depth));
            skipWhitespace();
            if (peek() == u',') {
                ++_pos;
                continue;
            }
            if (peek() == u']') {
                ++_pos;
                return KorvelJsonValue(std::move(items));
            }
            fail(QStringLiteral("se esperaba ',' o ']'"));
        }
    }

    int hexDigit(char16_t c) const
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        fail(QStringLiteral("escape \\u inválido"));
    }

    // The length check up front lets the loop index without one. Each digit multiplies what came
    // before by 16: "00e9" goes 0, 0, 14, 14 * 16 + 9 = 233.
    char16_t readHex4()
    {
        if (_pos + 4 > _text.size())
            fail(QStringLiteral("escape \\u incompleto"));
        int value = 0;
        for (int i = 0; i < 4; ++i)
            value = value * 16 + hexDigit(_text[_pos++].unicode());
        return static_cast<char16_t>(value);
    }

    QString readString()
    {
        ++_pos; // opening quote
        QString out;
        while (true) {
            if (atEnd())
                fail(QStringLiteral("texto sin cerrar"));
            const char16_t c = _text[_pos++].unicode();
            if (c == u'"')
                return out;
            if (c < 0x20)
                fail(QStringLiteral("carácter de control sin escapar"));
            if (c != u'\\') {
                out.append(QChar(c));
                continue;
            }
            if (atEnd())
                fail(QStringLiteral("escape incompleto"));
            switch (_text[_pos++].unicode()) {
            case u'"':
                out.append(u'"');
                break;
            case u'\\':
                out.append(u'\\');
                break;
            case u'/':
                out.append(u'/');
                break;
            case u'b':
                out.append(u'\b');
                break;
            case u'f':
                out.append(u'\f');
                break;
            case u'n':
                out.append(u'\n');
                break;
            case u'r':
                out.append(u'\r');
                break;
            case u't':
                out.append(u'\t');
                break;
            case u'u':
                // Each escape gives one UTF-16 unit, so a character beyond 0xFFFF arrives as two
                // escapes whose units are appended one after the other.
                out.append(QChar(readHex4()));
                break;
            default:
                fail(QStringLiteral("escape desconocido"));
            }
        }
    }

    bool isDigit(char16_t c) const { return c >= u'0' && c <= u'9'; }

    // At least one digit is required, which refuses "-", "1." and "1e".
    void readDigits()
    {
        if (!isDigit(peek()))
            fail(QStringLiteral("número inválido"));
        while (isDigit(peek()))
            ++_pos;
    }

    // Only checks the form; the value is not computed here. After a leading 0 no further integer
    // digit is taken, so "01" reads as 0 and the caller refuses the 1 left over.
    KorvelJsonValue readNumber()
    {
        const qsizetype start = _pos;
        if (peek() == u'-')
            ++_pos;
        if (peek() == u'0')
            ++_pos;
        else
            readDigits();
        if (peek() == u'.') {
            ++_pos;
            readDigits();
        }
        if (peek() == u'e' || peek() == u'E') {
            ++_pos;
            if (peek() == u'+' || peek() == u'-')
                ++_pos;
            readDigits();
        }
        return KorvelJsonValue::number(_text.sliced(start, _pos - start).toString());
    }

    QStringView _text;
    KorvelJsonLimits _limits;
    qsizetype _pos = 0;
    // Runs over the whole document, nested objects included; leaving an object does not lower it.
    qsizetype _members = 0;
    qsizetype _elements = 0;
};

// Escapes only quotes, backslashes and control characters below 0x20; everything else, '/' and
// accented letters included, goes out as it is.
void writeString(const QString& text, QString& out)
{
    out.append(u'"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"':
            out.append(u"\\\"");
            break;
        case u'\\':
            out.append(u"\\\\");
            break;
        case u'\b':
            out.append(u"\\b");
            break;
        case u'\f':
            out.append(u"\\f");
            break;
        case u'\n':
            out.append(u"\\n");
            break;
        case u'\r':
            out.append(u"\\r");
            break;
        case u'\t':
            out.append(u"\\t");
            break;
        default:
            if (c < 0x20)
                out.append(QStringLiteral("\\u%1").arg(static_cast<int>(c), 4, 16, QLatin1Char('0')));
            else
                out.append(ch);
        }
    }
    out.append(u'"');
}

void writeValue(const KorvelJsonValue& value, QString& out);

void writeObject(const KorvelJsonObject& object, QString& out)
{
    out.append(u'{');
    bool first = true;
    for (const auto& [key, member] : object) {
        if (!first)
            out.append(u',');
        first = false;
        writeString(key, out);
        out.append(u':');
        writeValue(member, out);
    }
    out.append(u'}');
}

void writeValue(const KorvelJsonValue& value, QString& out)
{
    switch (value.type()) {
    case KorvelJsonValue::Type::Null:
        out.append(u"null");
        break;
    case KorvelJsonValue::Type::Bool:
        out.append(value.toBool() ? u"true" : u"false");
        break;
    case KorvelJsonValue::Type::Number:
        // Written without a check, so a value made by number() from text that is no JSON number
        // would make the output invalid.
        out.append(value.text());
        break;
    case KorvelJsonValue::Type::String:
        writeString(value.text(), out);
        break;
    case KorvelJsonValue::Type::Array: {
        out.append(u'[');
        bool first = true;
        for (const KorvelJsonValue& item : value.toArray()) {
            if (!first)
                out.append(u',');
            first = false;
            writeValue(item, out);
        }
        out.append(u']');
        break;
    }
    case KorvelJsonValue::Type::Object:
        writeObject(value.toObject(), out);
        break;
    }
}

} // namespace

KorvelJsonValue::KorvelJsonValue(bool value)
    : _type(Type::Bool)
    , _bool(value)
{ }

// The number is kept as decimal text, so KorvelJsonValue(5) equals a parsed 5 but not a parsed
// 5.0.
KorvelJsonValue::KorvelJsonValue(qint64 value)
    : _type(Type::Number)
    , _text(QString::number(value))
{ }

// Without this overload an int argument would be ambiguous, since int converts equally well to
// bool and to qint64.
KorvelJsonValue::KorvelJsonValue(int value)
    : KorvelJsonValue(static_cast<qint64>(value))
{ }

KorvelJsonValue::KorvelJsonValue(const QString& value)
    : _type(Type::String)
    , _text(value)
{ }

// A pointer would otherwise turn into a bool, which C++ prefers over a conversion to QString.
// Reads up to the terminating zero.
KorvelJsonValue::KorvelJsonValue(const char16_t* value)
    : KorvelJsonValue(QString::fromUtf16(value))
{ }

KorvelJsonValue::KorvelJsonValue(KorvelJsonArray items)
    : _type(Type::Array)
    , _array(std::make_shared<const KorvelJsonArray>(std::move(items)))
{ }

KorvelJsonValue::KorvelJsonValue(KorvelJsonObject object)
    : _type(Type::Object)
    , _object(std::make_shared<KorvelJsonObject>(std::move(object)))
{ }

KorvelJsonValue KorvelJsonValue::number(QString text)
{
    KorvelJsonValue value;
    value._type = Type::Number;
    value._text = std::move(text);
    return value;
}

// The C locale keeps the point as the decimal sign whatever the machine's settings.
double KorvelJsonValue::toDouble() const
{
    return _type == Type::Number ? QLocale::c().toDouble(_text) : 0.0;
}

std::optional<qint64> KorvelJsonValue::toInt64() const
{
    if (_type != Type::Number)
        return std::nullopt;
    // Plain integers are read exactly; anything with a fraction or exponent goes through double.
    bool exact = false;
    // 9007199254740993 stays exact here, while a double would round it to 9007199254740992.
    const qint64 whole = _text.toLongLong(&exact);
    if (exact)
        return whole;
    const double truncated = std::trunc(toDouble());
    constexpr double limit = 9223372036854775808.0; // 2^63
    // 2^63 - 1 has no exact double, so the upper bound shuts out 2^63 itself, while -2^63 is exact
    // and allowed. Casting a double outside this range is undefined behaviour. So 1e19 gives
    // nothing and -1.9 gives -1.
    if (!std::isfinite(truncated) || truncated >= limit || truncated < -limit)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

const KorvelJsonArray& KorvelJsonValue::toArray() const
{
    return _array ? *_array : emptyArray();
}

const KorvelJsonObject& KorvelJsonValue::toObject() const
{
    return _object ? *_object : emptyObject();
}

// Callable only on an expiring value, because after the move it still reports Object although its
// members are gone.
KorvelJsonObject KorvelJsonValue::takeObject() &&
{
    if (!_object)
        return {};
    // A count of 1 means no other copy shares the object, so emptying it cannot be noticed
    // elsewhere.
    if (_object.use_count() == 1)
        return std::move(*_object);
    return *_object;
}

// Member order counts too: {"a":1,"b":2} differs from {"b":2,"a":1}.
bool KorvelJsonValue::operator==(const KorvelJsonValue& other) const
{
    if (_type != other._type)
        return false;
    switch (_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return _bool == other._bool;
    case Type::Number:
    case Type::String:
        return _text == other._text;
    case Type::Array:
        return toArray() == other.toArray();
    case Type::Object:
        return toObject() == other.toObject();
    }
    return false;
}

// Going through insert() lets a repeated key keep its first place with its last value: a:1, b:2,
// a:3 becomes a:3, b:2.
KorvelJsonObject::KorvelJsonObject(std::initializer_list<Member> members)
{
    for (const Member& member : members)
        insert(member.first, member.second);
}

// Nothing is checked here. With a repeated key, value() and take() would reach only the first
// member, while remove() would drop them all.
KorvelJsonObject KorvelJsonObject::fromDistinctMembers(std::vector<Member> members)
{
    KorvelJsonObject object;
    object._members = std::move(members);
    return object;
}

bool KorvelJsonObject::contains(QStringView key) const
{
    for (const Member& member : _members) {
        if (member.first == key)
            return true;
    }
    return false;
}

// A missing member and a member holding null look the same here; contains() tells them apart.
KorvelJsonValue KorvelJsonObject::value(QStringView key) const
{
    for (const Member& member : _members) {
        if (member.first == key)
            return member.second;
    }
    return {};
}

KorvelJsonValue KorvelJsonObject::take(QStringView key)
{
    const auto found
        = std::find_if(_members.begin(), _members.end(), [key](const Member& member) { return member.first == key; });
    if (found == _members.end())
        return {};
    // Moved out before erase(), which shifts the later members over this place.
    KorvelJsonValue value = std::move(found->second);
    _members.erase(found);
    return value;
}

void KorvelJsonObject::insert(const QString& key, KorvelJsonValue value)
{
    for (Member& member : _members) {
        if (member.first == key) {
            // Replacing in place keeps the key's position, and so the order in which
            // toCompactJson() writes it.
            member.second = std::move(value);
            return;
        }
    }
    _members.emplace_back(key, std::move(value));
}

void KorvelJsonObject::remove(QStringView key)
{
    std::erase_if(_members, [key](const Member& member) { return member.first == key; });
}

KorvelJsonValue parseKorvelJson(QStringView text, KorvelJsonLimits limits)
{
    return JsonReader(text, limits).readDocument();
}

// The kind is checked only after the whole text was read, so a malformed array gives the reader's
// own error, not this one.
KorvelJsonObject decodeKorvelJson(QStringView text, KorvelJsonLimits limits)
{
    KorvelJsonValue value = parseKorvelJson(text, limits);
    if (!value.isObject())
        throw KorvelJsonFormatError(QStringLiteral("Se esperaba un objeto JSON"));
    // The parsed value is the object's only holder, so this takes the moving path.
    return std::move(value).takeObject();
}

QString toCompactJson(const KorvelJsonValue& value)
{
    QString out;
    writeValue(value, out);
    return out;
}

// Writes the object directly, sparing the copy that wrapping it in a value would need.
QString toCompactJson(const KorvelJsonObject& object)
{
    QString out;
    writeObject(object, out);
    return out;
}

} // namespace korvel
