/*
 * Exercises the JSON text path in both directions, then the typed reader that sits on a decoded
 * object. Text goes through parseKorvelJson, which takes any root value, or decodeKorvelJson,
 * which insists on an object; toCompactJson turns the result back into text. Malformed or
 * oversized text raises KorvelJsonFormatError, while a well-formed member of the wrong kind raises
 * KorvelLanException from LanPayloadReader. Helper functions build large texts for the size caps
 * and for a timing check that compares two parses on the same machine.
 */
#include "korvel_lan_bridge/korvel_json.h"
#include "korvel_lan_bridge/korvel_lan_exception.h"
#include "korvel_lan_bridge/lan_payload_reader.h"
#include "support/case_name.h"

#include <algorithm>
#include <ctime>
#include <gtest/gtest.h>
#include <iostream>
#include <limits>

using namespace korvel;
using namespace Qt::StringLiterals;

namespace {

// Members must not be sorted and numbers must not pass through a double: "z" stays before "a", and
// 5.0 and -0.5e3 come back as typed. The key "a" appears both in the outer object and inside "m",
// which is allowed because duplicates are refused only within one object.
TEST(KorvelJson, KeepsMemberOrderAndNumberTextWhenWrittenBack)
{
    const QString text = u"{\"z\":5.0,\"a\":[1,-0.5e3,true,null],\"m\":{\"b\":\"x\",\"a\":{}}}"_s;
    EXPECT_EQ(toCompactJson(parseKorvelJson(text)), text);
    // Spaces and line breaks between tokens are accepted and dropped on writing.
    const QString spaced = u" { \"b\" : 1 ,\r\n \"a\" : [ ] } "_s;
    EXPECT_EQ(toCompactJson(decodeKorvelJson(spaced)), u"{\"b\":1,\"a\":[]}");
}

TEST(KorvelJson, ReadsEscapesAndWritesThemCompactly)
{
    const KorvelJsonObject object
        = decodeKorvelJson(u"{\"t\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00f1\\u0001\\ud83d\\ude00\"}"_s);
    EXPECT_EQ(object.value(u"t").text(), u"\"\\/\b\f\n\r\tñ\u0001😀"_s);
    EXPECT_EQ(toCompactJson(object), u"{\"t\":\"\\\"\\\\/\\b\\f\\n\\r\\tñ\\u0001😀\"}");
}

struct BadJson
{
    const char* name;
    QString text;
};

class KorvelJsonRefuses : public ::testing::TestWithParam<BadJson>
{
};

TEST_P(KorvelJsonRefuses, MalformedText)
{
    EXPECT_THROW(parseKorvelJson(GetParam().text), KorvelJsonFormatError);
}

// nested(2) gives [[]], so the depth is the number of arrays open at the innermost point.
QString nested(int depth)
{
    return QString(depth, u'[') + QString(depth, u']');
}

// Many rows are texts that looser parsers let through, such as a trailing comma, a leading zero or
// NaN. Depth 65 is one level past what the parser takes; the test below shows that 64 still
// passes.
INSTANTIATE_TEST_SUITE_P(Texts, KorvelJsonRefuses,
                         ::testing::Values(BadJson {"duplicateKey", u"{\"a\":1,\"a\":2}"_s},
                                           BadJson {"nestedDuplicate", u"{\"o\":{\"k\":1,\"k\":1}}"_s},
                                           BadJson {"tooDeep", nested(65)}, BadJson {"trailingComma", u"[1,]"_s},
                                           BadJson {"leadingZero", u"[01]"_s}, BadJson {"bareFraction", u"[.5]"_s},
                                           BadJson {"plusSign", u"[+1]"_s}, BadJson {"singleQuotes", u"{'a':1}"_s},
                                           BadJson {"rawControl", u"[\"a\u0001\"]"_s},
                                           BadJson {"badEscape", u"[\"\\x\"]"_s}, BadJson {"unclosed", u"{\"a\":1"_s},
                                           BadJson {"trailingText", u"{} x"_s}, BadJson {"empty", QString()},
                                           BadJson {"nan", u"[NaN]"_s}),
                         korvel::test::CaseName());

TEST(KorvelJson, AcceptsSixtyFourLevelsAndNeedsAnObjectForDecode)
{
    EXPECT_NO_THROW(parseKorvelJson(nested(64)));
    for (const QString& text : {u"[]"_s, u"\"x\""_s, u"3"_s, u"null"_s}) {
        // A try block stands in for EXPECT_THROW because the message is compared too. ADD_FAILURE
        // is reached only when decoding did not throw, and it names the text that got through.
        try {
            decodeKorvelJson(text);
            ADD_FAILURE() << qPrintable(text);
        } catch (const KorvelJsonFormatError& error) {
            EXPECT_EQ(error.message(), u"Se esperaba un objeto JSON");
        }
    }
}

// Fractions are cut toward zero, so -3.9 gives -3 and not -4. The largest 64-bit value must come
// back exactly, which a trip through a double would spoil by rounding it to 2^63. One more than
// that, or 1e400, gives no value instead of a clamped or wrapped one.
TEST(KorvelJson, NumbersGiveTheirIntegerPartWithinSixtyFourBits)
{
    const KorvelJsonObject numbers = decodeKorvelJson(
        u"{\"a\":5.0,\"b\":-3.9,\"c\":9223372036854775807,\"d\":9223372036854775808,\"e\":1e2,\"f\":1e400}"_s);
    EXPECT_EQ(numbers.value(u"a").toInt64(), 5);
    EXPECT_EQ(numbers.value(u"b").toInt64(), -3);
    EXPECT_EQ(numbers.value(u"c").toInt64(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(numbers.value(u"d").toInt64(), std::nullopt);
    EXPECT_EQ(numbers.value(u"e").toInt64(), 100);
    EXPECT_EQ(numbers.value(u"f").toInt64(), std::nullopt);
}

/** An object of @p count distinct keys, each holding 0. */
QString objectOfKeys(qsizetype count)
{
    // objectOfKeys(2) gives {"0":0,"1":0}, and a count of 0 gives {}. Keys are distinct because
    // each is its own index; a repeat would be refused as a duplicate before any cap or timing
    // came into play.
    QString text = u"{"_s;
    for (qsizetype i = 0; i < count; ++i) {
        // Piece by piece: one concatenated += reserves exactly and makes building the text quadratic.
        text.append(i == 0 ? u"\""_s : u",\""_s);
        text.append(QString::number(i));
        text.append(u"\":0"_s);
    }
    return text + u"}"_s;
}

/** An array of @p count zeros. */
QString arrayOfZeros(qsizetype count)
{
    // The first zero is written before the loop, which therefore starts at 1. The count must be at
    // least 1, as 0 would still give one element.
    QString text = u"[0"_s;
    for (qsizetype i = 1; i < count; ++i)
        text += u",0"_s;
    return text + u"]"_s;
}

/** Processor time of this thread, in microseconds: time spent waiting for a busy machine does not count. */
qint64 threadMicroseconds()
{
    // The clock covers the calling thread only, so the work measured must run on that thread.
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds are both brought to microseconds: 2 s and 500,000 ns give 2,000,500.
    return static_cast<qint64>(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

/** The best of five parses of each text, taken in turns so that a load on the machine weighs on both. */
std::pair<qint64, qint64> bestParseMicroseconds(const QString& small, const QString& large)
{
    // Starting from the largest value lets the first run replace it.
    qint64 bestSmall = std::numeric_limits<qint64>::max();
    qint64 bestLarge = std::numeric_limits<qint64>::max();
    // The minimum is kept, not the average, because outside load can only add time to a run.
    for (int run = 0; run < 5; ++run) {
        // Each pair holds pointers, so although the loop copies the pair, writing through best
        // updates bestSmall or bestLarge.
        for (auto [text, best] : {std::pair{&small, &bestSmall}, std::pair{&large, &bestLarge}}) {
            const qint64 start = threadMicroseconds();
            parseKorvelJson(*text);
            *best = std::min(*best, threadMicroseconds() - start);
        }
    }
    return {bestSmall, bestLarge};
}

// Both texts must stay within maxKorvelJsonMembers, or the parse throws before anything is
// measured.
TEST(KorvelJson, ReadingTimeGrowsInProportionToTheNumberOfKeys)
{
    // Sixteen times the keys: about sixteen times the time when each key costs the same (a little more
    // once the larger text no longer fits the caches), 256 times when each key is checked against all
    // before it. The bound sits far from both, so a loaded machine does not tip it.
    const auto [fiveThousand, eightyThousand] = bestParseMicroseconds(objectOfKeys(5'000), objectOfKeys(80'000));
    // The smaller time is raised to at least 1, or a parse too short for the clock to register
    // would make the bound zero and fail the test.
    EXPECT_LT(static_cast<double>(eightyThousand), 64.0 * static_cast<double>(std::max<qint64>(fiveThousand, 1)))
        << fiveThousand << " us for 5,000 keys, " << eightyThousand << " us for 80,000";
    // Printed on success as well, so the measured times can be read from a passing run.
    std::cout << "[figure] json keys: 5,000 in " << fiveThousand << " us, 80,000 in " << eightyThousand << " us"
              << std::endl;
}

struct SizeCase
{
    const char* name;
    QString text;
    bool accepted;
};

class KorvelJsonSize : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(KorvelJsonSize, CountsMembersAndElementsOverTheWholeText)
{
    if (GetParam().accepted)
        EXPECT_NO_THROW(parseKorvelJson(GetParam().text));
    else
        EXPECT_THROW(parseKorvelJson(GetParam().text), KorvelJsonFormatError);
}

// The texts are built from the constants, so the rows follow a change of cap. The spread rows show
// that the count runs over the whole text and does not restart in each container: with a cap of
// 10, objects of 5 and 6 members each fit alone, but together they make 11 and are refused.
INSTANTIATE_TEST_SUITE_P(
    Texts, KorvelJsonSize,
    ::testing::Values(SizeCase {"membersAtTheCap", objectOfKeys(maxKorvelJsonMembers), true},
                      SizeCase {"membersOverTheCap", objectOfKeys(maxKorvelJsonMembers + 1), false},
                      SizeCase {"membersSpreadOverObjects",
                                u"["_s + objectOfKeys(maxKorvelJsonMembers / 2) + u","_s
                                    + objectOfKeys(maxKorvelJsonMembers / 2 + 1) + u"]"_s,
                                false},
                      SizeCase {"elementsAtTheCap", arrayOfZeros(maxKorvelJsonElements), true},
                      SizeCase {"elementsOverTheCap", arrayOfZeros(maxKorvelJsonElements + 1), false},
                      SizeCase {"elementsSpreadOverArrays",
                                u"{\"a\":"_s + arrayOfZeros(maxKorvelJsonElements / 2) + u",\"b\":"_s
                                    + arrayOfZeros(maxKorvelJsonElements / 2 + 1) + u"}"_s,
                                false}),
    korvel::test::CaseName());

// Conversions are part of the contract: text() trims where rawText() does not, a number can be
// read as text (750 gives "750"), and integer() drops the fraction, so 7.9 gives 7. A null member
// and a missing one both give no value, so callers cannot tell them apart.
TEST(LanPayloadReader, ReadsEachKindAndTreatsNullAsAbsent)
{
    const KorvelJsonObject payload = decodeKorvelJson(
        u"{\"name\":\"  Ana \",\"count\":7.9,\"price\":12.5,\"code\":750,\"items\":[1],\"meta\":{},\"gone\":null}"_s);
    const LanPayloadReader reader(payload);
    EXPECT_EQ(reader.text(u"name"), u"Ana"_s);
    EXPECT_EQ(reader.rawText(u"name"), u"  Ana "_s);
    EXPECT_EQ(reader.text(u"code"), u"750"_s);
    EXPECT_EQ(reader.integer(u"count"), 7);
    EXPECT_EQ(reader.real(u"price"), 12.5);
    EXPECT_EQ(reader.list(u"items")->size(), 1u);
    EXPECT_TRUE(reader.object(u"meta")->isEmpty());
    EXPECT_EQ(reader.text(u"gone"), std::nullopt);
    EXPECT_EQ(reader.integer(u"missing"), std::nullopt);
}

TEST(LanPayloadReader, RefusesOtherKindsHugeIntegersAndLongTexts)
{
    KorvelJsonObject payload = decodeKorvelJson(u"{\"flag\":true,\"list\":[],\"big\":1e19,\"word\":\"x\"}"_s);
    // These two texts sit on either side of the default limit of 10,000 characters.
    payload.insert(u"long"_s, QString(10'001, u'a'));
    payload.insert(u"limit"_s, QString(10'000, u'a'));
    const LanPayloadReader reader(payload);
    // Takes a callable so that the read happens inside the try block. It gives true only for a
    // KorvelLanException carrying the shared rejection text; a read that succeeds gives false, and
    // any other exception leaves the lambda and fails the test.
    const auto refuses = [](const auto& read) {
        try {
            read();
            return false;
        } catch (const KorvelLanException& error) {
            return error.message() == LanPayloadReader::rejection();
        }
    };
    EXPECT_TRUE(refuses([&] { return reader.text(u"flag"); }));
    EXPECT_TRUE(refuses([&] { return reader.text(u"list"); }));
    // 1e19 is well-formed JSON but lies above the 64-bit maximum of about 9.22e18. The reader
    // refuses it instead of reporting it as absent, unlike toInt64(), which gives no value.
    EXPECT_TRUE(refuses([&] { return reader.integer(u"big"); }));
    EXPECT_TRUE(refuses([&] { return reader.integer(u"word"); }));
    EXPECT_TRUE(refuses([&] { return reader.real(u"word"); }));
    EXPECT_TRUE(refuses([&] { return reader.list(u"word"); }));
    // An empty array is not taken for an empty object.
    EXPECT_TRUE(refuses([&] { return reader.object(u"list"); }));
    EXPECT_TRUE(refuses([&] { return reader.text(u"long"); }));
    EXPECT_EQ(reader.text(u"limit")->size(), 10'000);
    // The second argument replaces the default limit for this call, so the text refused above is
    // now returned whole.
    EXPECT_EQ(reader.text(u"long", 20'000)->size(), 10'001);
}

} // namespace
