#pragma once

#include "korvel_errors/korvel_error.h"

#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace korvel {

class KorvelJsonObject;
class KorvelJsonValue;
using KorvelJsonArray = std::vector<KorvelJsonValue>;

/** A JSON text that could not be read, or not as the kind of value expected. */
class KorvelJsonFormatError : public KorvelError
{
public:
    using KorvelError::KorvelError;
};

/** A JSON text that holds more than the reader's limits allow: a matter of size, not of form. */
class KorvelJsonSizeError : public KorvelJsonFormatError
{
public:
    using KorvelJsonFormatError::KorvelJsonFormatError;
};

/**
 * One JSON value as it was received: objects keep their member order and numbers keep their text
 * ("5.0" stays "5.0"), so a value written back with toCompactJson() gives the same text that a peer
 * hashed. Values are immutable and cheap to copy.
 */
class KorvelJsonValue
{
public:
    enum class Type
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };

    /** null */
    KorvelJsonValue() = default;
    KorvelJsonValue(bool value);
    KorvelJsonValue(qint64 value);
    KorvelJsonValue(int value);
    KorvelJsonValue(const QString& value);
    KorvelJsonValue(const char16_t* value);
    /** Narrow literals would silently become a bool: spell texts as u"..." or QString. */
    KorvelJsonValue(const char* value) = delete;
    KorvelJsonValue(KorvelJsonArray items);
    KorvelJsonValue(KorvelJsonObject object);
    /** A number kept as @p text; the caller vouches that it is a valid JSON number. */
    static KorvelJsonValue number(QString text);

    Type type() const { return _type; }
    bool isNull() const { return _type == Type::Null; }
    bool isBool() const { return _type == Type::Bool; }
    bool isNumber() const { return _type == Type::Number; }
    bool isString() const { return _type == Type::String; }
    bool isArray() const { return _type == Type::Array; }
    bool isObject() const { return _type == Type::Object; }

    bool toBool() const { return _bool; }
    /** The text of a string, or the number's text as received; empty for the other kinds. */
    const QString& text() const { return _text; }
    /** The number's value, or 0 for the other kinds. */
    double toDouble() const;
    /**
     * The number's integer part (fraction dropped toward zero); nothing when the value is no number or
     * the integer part does not fit in 64 bits.
     */
    std::optional<qint64> toInt64() const;
    const KorvelJsonArray& toArray() const;
    const KorvelJsonObject& toObject() const;
    /**
     * The object, moved out when this value is its only holder and copied otherwise; an empty object
     * for the other kinds. Spares copying a large received object member by member.
     */
    KorvelJsonObject takeObject() &&;

    /** Same kind and same content; numbers compare by their text. */
    bool operator==(const KorvelJsonValue& other) const;

private:
    Type _type = Type::Null;
    bool _bool = false;
    QString _text;
    std::shared_ptr<const KorvelJsonArray> _array;
    // Never changed once built; not const only so that takeObject() can move from a sole holder.
    std::shared_ptr<KorvelJsonObject> _object;
};

/** A JSON object whose members keep the order in which they were received or inserted. */
class KorvelJsonObject
{
public:
    using Member = std::pair<QString, KorvelJsonValue>;

    KorvelJsonObject() = default;
    KorvelJsonObject(std::initializer_list<Member> members);
    /** An object of @p members as they are; the caller vouches that no key repeats. */
    static KorvelJsonObject fromDistinctMembers(std::vector<Member> members);

    bool isEmpty() const { return _members.empty(); }
    qsizetype size() const { return static_cast<qsizetype>(_members.size()); }
    bool contains(QStringView key) const;
    /** The member's value, or null when there is none. */
    KorvelJsonValue value(QStringView key) const;
    /** Removes the member and gives its value, or null when there is none. */
    KorvelJsonValue take(QStringView key);
    /** Replaces the member's value in place, or appends the member. */
    void insert(const QString& key, KorvelJsonValue value);
    void remove(QStringView key);

    std::vector<Member>::const_iterator begin() const { return _members.begin(); }
    std::vector<Member>::const_iterator end() const { return _members.end(); }

    bool operator==(const KorvelJsonObject& other) const { return _members == other._members; }

private:
    std::vector<Member> _members;
};

/**
 * How much one JSON text may hold, counted over the whole text. A request body of 4 MiB carries about
 * 3 MiB of JSON: the largest real message, a stock-count batch of every product of a large shop (tens
 * of thousands of entries of four members), fits well within these, while a text made of nothing but
 * tiny values cannot make the reader hold hundreds of MB.
 */
constexpr qsizetype maxKorvelJsonMembers = 200'000;
constexpr qsizetype maxKorvelJsonElements = 100'000;

/** The object members and array elements one JSON text may hold in all. */
struct KorvelJsonLimits
{
    qsizetype members;
    qsizetype elements;

    /** For texts that arrive over the network: the limits above. */
    static constexpr KorvelJsonLimits request() { return {maxKorvelJsonMembers, maxKorvelJsonElements}; }

    /**
     * For files a person picks (a medicine catalogue, a supplier catalogue), whose size their reader
     * bounds first: a pharmacy of 50,000 medicines with ten lots each, or a supplier catalogue of
     * 100,000 items, fits, while the parsed values still stay within a few hundred MB.
     */
    static constexpr KorvelJsonLimits file() { return {2'500'000, 1'000'000}; }
};

/**
 * Reads a JSON text strictly (RFC 8259): one value, nothing but white space around it. Refuses a
 * repeated key within one object and nesting deeper than 64 arrays and objects (KorvelJsonFormatError),
 * and more object members or array elements in all than @p limits (KorvelJsonSizeError). Time grows in
 * proportion to the text.
 */
KorvelJsonValue parseKorvelJson(QStringView text, KorvelJsonLimits limits = KorvelJsonLimits::request());

/** parseKorvelJson for a text that must be an object; anything else fails with "Se esperaba un objeto JSON". */
KorvelJsonObject decodeKorvelJson(QStringView text, KorvelJsonLimits limits = KorvelJsonLimits::request());

/** The compact JSON text of a value: no white space, members in their order, numbers as kept. */
QString toCompactJson(const KorvelJsonValue& value);
QString toCompactJson(const KorvelJsonObject& object);

} // namespace korvel
