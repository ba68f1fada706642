/*
 * Checks the byte block that prints a logo on a ticket: an 11-byte header, one bit per dot and a
 * 4-byte trailer. PNG images are scaled to the logo width for the paper and turned into such a
 * block, while Canvas hands raw RGBA pixels straight to buildEscPosLogoRaster to test single dots.
 * rasterSize, rasterData and isBlack read the result back by position, so they need a non-empty
 * block.
 */
#include "korvel_register_shared/esc_pos_ticket.h"
#include "korvel_register_shared/ticket_logo.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Three bytes ahead of the raster command, then the eight bytes of GS v 0 itself with its width
// and height.
constexpr int HeaderSize = 11;
constexpr int TrailerSize = 4;

QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Width and height as the GS v 0 header states them (bytes per row, rows).
std::pair<int, int> rasterSize(const QByteArray& block)
{
    // QByteArray holds char, which may be signed; without the cast a byte from 0x80 up would turn
    // negative and spoil the combined value.
    const auto byte = [&](int i) { return static_cast<uchar>(block.at(i)); };
    return {byte(7) | byte(8) << 8, byte(9) | byte(10) << 8};
}

QByteArray rasterData(const QByteArray& block)
{
    return block.mid(HeaderSize, block.size() - HeaderSize - TrailerSize);
}

// A plain RGBA canvas for buildEscPosLogoRaster.
struct Canvas
{
    int width;
    int height;
    QByteArray pixels;

    Canvas(int w, int h, QColor fill)
        : width(w)
        , height(h)
    {
        // Four bytes a pixel, row after row from the top; set() computes its offset from this
        // order.
        for (int i = 0; i < w * h; ++i)
            pixels.append(rgba(fill));
    }
    static QByteArray rgba(QColor color)
    {
        const char bytes[] = {char(color.red()), char(color.green()), char(color.blue()), char(color.alpha())};
        return QByteArray(bytes, 4);
    }
    void set(int x, int y, QColor color) { pixels.replace((y * width + x) * 4, 4, rgba(color)); }
    // Height comes before width in this call.
    QByteArray block() const { return buildEscPosLogoRaster(pixels, height, width); }
};

bool isBlack(const QByteArray& block, int x, int y)
{
    const int bytesPerRow = rasterSize(block).first;
    // A set bit is a black dot, with the leftmost dot in the highest bit: x = 3 tests 0x80 >> 3 =
    // 0x10 in the row's first byte.
    return (static_cast<uchar>(rasterData(block).at(y * bytesPerRow + x / 8)) & (0x80 >> (x % 8))) != 0;
}

} // namespace

TEST(TicketLogoTest, ImageDecodedToOneHundredEightyBySixtyGivesTheDocumentedBlock)
{
    QImage image(360, 120, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    const QByteArray block = escPosLogoRasterFromPng(pngOf(image), 58);
    // 180 dots need 23 bytes a row, and 23 * 60 rows = 1380. The header states the same sizes in
    // hex, low byte first: 17 00 and 3c 00.
    ASSERT_EQ(block.size(), HeaderSize + 1380 + TrailerSize);
    EXPECT_EQ(block.left(HeaderSize).toHex(' '), QByteArray("1b 61 01 1d 76 30 00 17 00 3c 00"));
    EXPECT_EQ(block.right(TrailerSize).toHex(' '), QByteArray("0a 1b 61 00"));
}

TEST(TicketLogoTest, EightyMillimetrePaperGetsTwoHundredFortyDots)
{
    QImage image(120, 40, QImage::Format_RGBA8888);
    image.fill(Qt::black);
    // 240 dots are 30 bytes, so 120 x 40 doubles to 240 x 80; on 58 mm paper it grows to 180 x 60.
    EXPECT_EQ(rasterSize(escPosLogoRasterFromPng(pngOf(image), 80)), std::make_pair(30, 80)) << "narrow images grow";
    EXPECT_EQ(rasterSize(escPosLogoRasterFromPng(pngOf(image), 58)), std::make_pair(23, 60));
}

TEST(TicketLogoTest, DefaultLogoIsCompiledIn)
{
    const QByteArray block = escPosLogoRasterFromAsset(58);
    ASSERT_GT(block.size(), HeaderSize + TrailerSize);
    EXPECT_EQ(rasterSize(block).first, 23);
    EXPECT_NE(rasterData(block).count('\0'), rasterData(block).size()) << "the logo prints something";
}

TEST(TicketLogoTest, UnreadableImagesGiveNoBlock)
{
    EXPECT_TRUE(escPosLogoRasterFromPng({}, 58).isEmpty());
    EXPECT_TRUE(escPosLogoRasterFromPng("not an image at all", 58).isEmpty());
    // 40 bytes still hold the PNG signature and image header (33 bytes), so the size can be read
    // but the pixel data is missing.
    EXPECT_TRUE(escPosLogoRasterFromPng(pngOf(QImage(360, 120, QImage::Format_RGBA8888)).left(40), 58).isEmpty())
        << "a cut-off file";
    EXPECT_TRUE(buildEscPosLogoRaster({}, 0, 8).isEmpty());
    EXPECT_TRUE(buildEscPosLogoRaster(QByteArray(8 * 4, '\xff'), 2, 8).isEmpty()) << "fewer pixels than the size";
}

TEST(TicketLogoTest, BlackLogoOnTransparentGroundPrintsBlack)
{
    // Qt::transparent is black with alpha 0, so the ground would print too if alpha were ignored.
    Canvas canvas(8, 3, Qt::transparent);
    canvas.set(3, 1, Qt::black);
    const QByteArray block = canvas.block();
    EXPECT_TRUE(isBlack(block, 3, 1));
    EXPECT_FALSE(isBlack(block, 0, 0));
    EXPECT_EQ(rasterData(block).count('\0'), 2);
}

TEST(TicketLogoTest, LightLogoOnDarkGroundIsInverted)
{
    Canvas canvas(8, 3, Qt::black);
    canvas.set(3, 1, Qt::white);
    const QByteArray block = canvas.block();
    EXPECT_TRUE(isBlack(block, 3, 1));
    EXPECT_FALSE(isBlack(block, 0, 0));
}

TEST(TicketLogoTest, ThresholdIsOneHundredSixty)
{
    Canvas canvas(16, 3, Qt::white);
    canvas.set(1, 1, QColor(159, 159, 159));
    canvas.set(2, 1, QColor(160, 160, 160));
    const QByteArray block = canvas.block();
    EXPECT_TRUE(isBlack(block, 1, 1));
    EXPECT_FALSE(isBlack(block, 2, 1));
}

TEST(TicketLogoTest, DotsPastTheWidthStayClear)
{
    Canvas canvas(180, 3, Qt::white);
    for (int x = 0; x < 180; ++x)
        canvas.set(x, 1, Qt::black);
    const QByteArray data = rasterData(canvas.block());
    ASSERT_EQ(data.size(), 3 * 23);
    // Row 1 starts at byte 23: 22 full bytes cover 176 dots, and the last 4 fill the high half of
    // byte 45.
    EXPECT_EQ(data.mid(23, 22), QByteArray(22, '\xff'));
    EXPECT_EQ(static_cast<uchar>(data.at(45)), 0xF0) << "the last byte of a row holds 4 dots";
}
