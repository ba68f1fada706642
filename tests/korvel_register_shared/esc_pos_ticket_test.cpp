// Golden byte files for the ESC/POS output. Each folder under KORVEL_ESC_POS_DATA_DIR holds one case:
// case.json (what to build) and expected.hex (the bytes, hexadecimal, "#" starts a comment).
// KORVEL_UPDATE_GOLDEN=1 rewrites expected.hex from the current output, to review with git diff.
#include "korvel_register_shared/esc_pos_builder.h"
#include "korvel_register_shared/esc_pos_ticket.h"
#include "support/golden_hex.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace korvel;
using korvel::test::parseGoldenHex;
using korvel::test::readWholeFile;
using korvel::test::toGoldenHex;

namespace {

// Compares the bytes of ESC/POS tickets with golden files and checks the text helpers of
// EscPosBuilder. Each folder name under the data directory becomes one parameter of
// EscPosGoldenTest. Its case.json goes through build, which runs builder operations, a full ticket
// or the test ticket, and the bytes are compared with expected.hex as hex text. In update mode the
// same bytes are written to expected.hex and nothing is compared. The last four tests call static
// functions of the builder and need no files.
QString dataDir()
{
    return QStringLiteral(KORVEL_ESC_POS_DATA_DIR);
}

// A missing key gives nullopt, but a key that is present gives a value even when it holds null,
// which reads as 0. To test a ticket without the amount, leave the key out of case.json.
std::optional<qint64> optionalCents(const QJsonObject& object, const QString& key)
{
    return object.contains(key) ? std::optional<qint64>(object.value(key).toInteger()) : std::nullopt;
}

std::optional<QString> optionalText(const QJsonObject& object, const QString& key)
{
    return object.contains(key) ? std::optional<QString>(object.value(key).toString()) : std::nullopt;
}

ThermalTicketItem itemFrom(const QJsonObject& object)
{
    return {object.value(u"name").toString(),
            object.value(u"quantity").toDouble(),
            object.value(u"unitPriceCents").toInteger(),
            object.value(u"lineTotalCents").toInteger(),
            optionalCents(object, QStringLiteral("regularUnitPriceCents")),
            optionalText(object, QStringLiteral("adjustmentLabel"))};
}

// Plain fields missing from case.json fall back to empty text, 0 or false, so a case lists only
// what it tests. The optional ones stay unset, which keeps "not given" apart from zero.
ThermalTicketData ticketFrom(const QJsonObject& object)
{
    ThermalTicketData data;
    data.businessName = object.value(u"businessName").toString();
    data.folio = object.value(u"folio").toString();
    data.cashierName = object.value(u"cashierName").toString();
    data.dateText = object.value(u"dateText").toString();
    for (const QJsonValue& item : object.value(u"items").toArray())
        data.items.append(itemFrom(item.toObject()));
    data.discountCents = object.value(u"discountCents").toInteger();
    data.totalCents = object.value(u"totalCents").toInteger();
    data.paymentLabel = object.value(u"paymentLabel").toString();
    data.subtitle = optionalText(object, QStringLiteral("subtitle"));
    data.showPayment = object.value(u"showPayment").toBool();
    data.paidCents = optionalCents(object, QStringLiteral("paidCents"));
    data.changeCents = optionalCents(object, QStringLiteral("changeCents"));
    for (const QJsonValue& line : object.value(u"extraLines").toArray())
        data.extraLines.append(line.toString());
    data.cancelled = object.value(u"cancelled").toBool();
    data.reprint = object.value(u"reprint").toBool();
    data.cancelReason = optionalText(object, QStringLiteral("cancelReason"));
    return data;
}

EscPosAlign alignFrom(const QJsonObject& op)
{
    const QString align = op.value(u"align").toString();
    if (align == u"center")
        return EscPosAlign::Center;
    return align == u"right" ? EscPosAlign::Right : EscPosAlign::Left;
}

// Builder operations, for the rows whose bytes are worked out by hand.
QByteArray runOperations(int paperWidthMm, const QJsonArray& operations)
{
    EscPosBuilder builder(paperWidthMm);
    for (const QJsonValue& value : operations) {
        const QJsonObject op = value.toObject();
        const QString name = op.value(u"op").toString();
        const bool bold = op.value(u"bold").toBool();
        if (name == u"text")
            builder.text(op.value(u"text").toString(), alignFrom(op), bold, op.value(u"doubleSize").toBool());
        else if (name == u"row")
            builder.row(op.value(u"left").toString(), op.value(u"right").toString(), bold);
        else if (name == u"row3")
            builder.row3(op.value(u"cells")[0].toString(), op.value(u"cells")[1].toString(),
                         op.value(u"cells")[2].toString(), bold);
        else
            ADD_FAILURE() << "unknown operation " << name.toStdString();
    }
    // An unknown operation only records a failure; the operations after it still run and the bytes
    // are still returned.
    return builder.bytes();
}

QByteArray build(const QJsonObject& setup)
{
    const int paper = setup.value(u"paperWidthMm").toInt();
    const QString kind = setup.value(u"kind").toString();
    // fromHex skips characters that are not hex digits, so logoHex may hold spaces. A missing key
    // gives an empty logo.
    const QByteArray logo = QByteArray::fromHex(setup.value(u"logoHex").toString().toLatin1());
    if (kind == u"operations")
        return runOperations(paper, setup.value(u"operations").toArray());
    if (kind == u"ticket")
        return buildEscPosTicket(ticketFrom(setup.value(u"ticket").toObject()), logo, paper);
    if (kind == u"testTicket")
        return buildEscPosTestTicket(paper, QStringLiteral("Korvel POS"), logo);
    ADD_FAILURE() << "unknown kind " << kind.toStdString();
    return {};
}

class EscPosGoldenTest : public testing::TestWithParam<QString>
{
};

TEST_P(EscPosGoldenTest, BytesMatchTheGoldenFile)
{
    const QDir folder(dataDir() + u'/' + GetParam());
    QJsonParseError error;
    const QJsonDocument setup
        = QJsonDocument::fromJson(readWholeFile(folder.filePath(QStringLiteral("case.json"))), &error);
    // Malformed JSON ends the test here. Otherwise build would get an empty object and report an
    // unknown kind, hiding the parse error.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QByteArray actual = build(setup.object());
    const QString expectedPath = folder.filePath(QStringLiteral("expected.hex"));
    if (korvel::test::updatingGoldenFiles()) {
        QFile file(expectedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(toGoldenHex(actual));
        return;
    }
    const QByteArray expected = parseGoldenHex(readWholeFile(expectedPath));
    // Without this stop, a missing golden text would count as equal to output that is empty too.
    ASSERT_FALSE(expected.isEmpty()) << "no expected.hex in " << folder.path().toStdString();
    // Both sides go through toGoldenHex, so comments and layout in expected.hex make no difference
    // and a failure shows readable hex.
    EXPECT_EQ(toGoldenHex(actual).toStdString(), toGoldenHex(expected).toStdString());
}

QStringList goldenCases()
{
    return QDir(dataDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// goldenCases runs when the tests are registered, so a new folder becomes a test without a code
// change. The folder name is also the test name, and gtest takes only letters, digits and
// underscores there: a folder with a hyphen or a space does not work.
INSTANTIATE_TEST_SUITE_P(Cases, EscPosGoldenTest, testing::ValuesIn(goldenCases()),
                         [](const testing::TestParamInfo<QString>& param) { return param.param.toStdString(); });

TEST(EscPosFormatTest, MoneyHasTwoDecimalsAndNoGrouping)
{
    const std::pair<qint64, const char*> cases[]
        = {{123450, "$1234.50"}, {5, "$0.05"}, {0, "$0.00"}, {100000000, "$1000000.00"}, {12345678, "$123456.78"}};
    for (const auto& [cents, text] : cases)
        EXPECT_EQ(EscPosBuilder::money(cents), QString::fromUtf8(text)) << cents;
}

TEST(EscPosFormatTest, QuantityIsWholeOrUpToThreeDecimals)
{
    // 2.3456 rounds at the third decimal to 2.346. 2.0004 rounds to 2.000, and its zeros and point
    // are dropped.
    const std::pair<double, const char*> cases[]
        = {{2, "2"}, {1.5, "1.5"}, {0.25, "0.25"}, {0.125, "0.125"}, {2.3456, "2.346"}, {2.0004, "2"}, {0, "0"}};
    for (const auto& [quantity, text] : cases)
        EXPECT_EQ(EscPosBuilder::quantity(quantity), QString::fromUtf8(text)) << quantity;
}

TEST(EscPosFormatTest, OnlyEightyMillimetresGivesFortyEightColumns)
{
    EXPECT_EQ(EscPosBuilder::columnsFor(80), 48);
    for (int width : {58, 0, 76, 81})
        EXPECT_EQ(EscPosBuilder::columnsFor(width), 32) << width;
}

TEST(EscPosEncodeTest, NoTextEmitsAControlByte)
{
    QString everything;
    for (char32_t c = 0; c < 0x250; ++c)
        everything += QString::fromStdU32String(std::u32string(1, c));
    // Four more code points but five UTF-16 units, because the emoji is a surrogate pair. The size
    // check below therefore fails if encode works unit by unit and writes two bytes for it.
    everything += QString::fromStdU32String(U"€😀\u2028\uFEFF");
    const QByteArray encoded = EscPosBuilder::encode(everything);
    ASSERT_EQ(encoded.size(), 0x250 + 4) << "one byte per code point";
    for (char byte : encoded) {
        const auto value = static_cast<uchar>(byte);
        EXPECT_TRUE((value >= 0x20 && value < 0x7F) || value >= 0x80) << int(value);
    }
    // ESC, GS, DLE, DEL, tab and line feed each become one question mark. ESC and GS begin printer
    // commands, so passing them on would let a product name change the printing.
    EXPECT_EQ(EscPosBuilder::encode(QStringLiteral("\x1B\x1D\x10\x7F\t\n")), QByteArray("??????"));
}

} // namespace
