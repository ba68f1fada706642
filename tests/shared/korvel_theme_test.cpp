/*
 * Builds themes from an accent and a brightness and compares their colours with fixed values, then
 * measures whether the warning and positive texts can be read. One test runs per accent and covers
 * both brightnesses; another goes through a table of colours that belong to the brightness. The
 * last one uses luminance() and contrast() below, which follow the WCAG contrast formula.
 */
#include "shared/widgets/korvel_theme.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

// Colours are written 0xAARRGGBB, here all opaque.
struct AccentCase
{
    KorvelThemeAccent accent;
    QRgb primary;
    QRgb secondary;
};

class KorvelThemeAccentTest : public ::testing::TestWithParam<AccentCase>
{
};

TEST_P(KorvelThemeAccentTest, TakesTheAccentsTwoColoursInBothBrightnesses)
{
    for (KorvelBrightness brightness : {KorvelBrightness::dark, KorvelBrightness::light}) {
        const KorvelTheme theme = KorvelTheme::build(GetParam().accent, brightness);
        EXPECT_EQ(theme.accent.rgb(), GetParam().primary);
        EXPECT_EQ(theme.secondary.rgb(), GetParam().secondary);
        // rgb() reports any colour as opaque, so the translucent line can equal the accent here;
        // its opacity is checked on its own in the next step.
        EXPECT_EQ(theme.line.rgb(), GetParam().primary) << "the line is the accent";
        // The tolerance of 0.01 is about two and a half steps of an 8-bit alpha, enough to absorb
        // rounding.
        EXPECT_NEAR(theme.line.alphaF(), 0.20, 0.01) << "at 20 % opacity";
        EXPECT_EQ(theme.palette.color(QPalette::Highlight), theme.accent);
    }
}

// Classic and purple use the same two colours in opposite order, so swapping primary and secondary
// in the theme would fail.
INSTANTIATE_TEST_SUITE_P(Table, KorvelThemeAccentTest,
                         ::testing::Values(AccentCase {KorvelThemeAccent::classic, 0xFF168BFF, 0xFFB026FF},
                                           AccentCase {KorvelThemeAccent::purple, 0xFFB026FF, 0xFF168BFF},
                                           AccentCase {KorvelThemeAccent::green, 0xFF39E75F, 0xFF168BFF},
                                           AccentCase {KorvelThemeAccent::pink, 0xFFFF3D8B, 0xFFB026FF},
                                           AccentCase {KorvelThemeAccent::orange, 0xFFFF8A00, 0xFFFF3D8B}));

TEST(KorvelThemeTest, TheBrightnessSetsTheSurfacesAndTexts)
{
    const KorvelTheme dark = KorvelTheme::build(KorvelThemeAccent::classic, KorvelBrightness::dark);
    const KorvelTheme light = KorvelTheme::build(KorvelThemeAccent::classic, KorvelBrightness::light);
    // Each row names a member of the theme with its dark and its light value. Rows with equal
    // values, such as "error", require that the brightness leaves that colour alone.
    const std::vector<std::tuple<const char*, QColor KorvelTheme::*, QRgb, QRgb>> roles {
        {"page background", &KorvelTheme::pageBackground, 0xFF070B12, 0xFFF6F8FB},
        {"surface", &KorvelTheme::surface, 0xFF0B111A, 0xFFFFFFFF},
        {"on surface", &KorvelTheme::onSurface, 0xFFFFFFFF, 0xFF000000},
        {"background", &KorvelTheme::background, 0xFF121212, 0xFFFFFFFF},
        {"on accent", &KorvelTheme::onAccent, 0xFF000000, 0xFFFFFFFF},
        {"on secondary", &KorvelTheme::onSecondary, 0xFF000000, 0xFF000000},
        {"error", &KorvelTheme::error, 0xFFFF3D8B, 0xFFFF3D8B},
        {"on error", &KorvelTheme::onError, 0xFF000000, 0xFFFFFFFF},
        {"title bar", &KorvelTheme::titleBarBackground, 0xFF070B12, 0xFFFFFFFF},
        {"title bar text", &KorvelTheme::titleBarText, 0xFFFFFFFF, 0xFF172033},
        {"input fill", &KorvelTheme::inputFill, 0xFF0B111A, 0xFFEFF3F9},
        {"outlined text", &KorvelTheme::outlinedText, 0xFFFFFFFF, 0xFF172033},
    };
    for (const auto& [name, role, darkExpected, lightExpected] : roles) {
        // rgba() keeps the alpha, unlike rgb(), so the leading FF also requires an opaque colour.
        EXPECT_EQ((dark.*role).rgba(), darkExpected) << name;
        EXPECT_EQ((light.*role).rgba(), lightExpected) << name;
    }
    // Kept out of the table because the dark variant is translucent and only its opacity is
    // compared.
    EXPECT_EQ(light.navigationUnselected.rgba(), 0xFF6B7686);
    EXPECT_NEAR(dark.navigationUnselected.alphaF(), 0.70, 0.01);
    EXPECT_EQ(dark.palette.color(QPalette::Window), dark.pageBackground);
    EXPECT_EQ(light.palette.color(QPalette::Window), light.pageBackground);
}

double luminance(const QColor& colour)
{
    const auto channel
        = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

// The order of the colours does not matter, as the lighter one is divided by the darker. The added
// 0.05 keeps black from causing a division by zero: white on black gives 1.05 / 0.05 = 21, equal
// colours give 1.
double contrast(const QColor& a, const QColor& b)
{
    const double first = luminance(a) + 0.05;
    const double second = luminance(b) + 0.05;
    return std::max(first, second) / std::min(first, second);
}

// A warning or a good-news line must be readable on the page it sits on, in both brightnesses (a fixed dark
// grey once vanished on the dark page).
TEST(KorvelThemeTest, WarningAndPositiveTextsReadOnBothPages)
{
    for (KorvelBrightness brightness : {KorvelBrightness::dark, KorvelBrightness::light}) {
        const KorvelTheme theme = KorvelTheme::build(KorvelThemeAccent::classic, brightness);
        for (const QColor& page : {theme.pageBackground, theme.surface}) {
            // 4.5 is the WCAG AA minimum for normal text. On a white surface the text may then
            // have a luminance of at most 1.05 / 4.5 - 0.05, about 0.18.
            EXPECT_GE(contrast(theme.warning, page), 4.5) << "warning, brightness " << int(brightness);
            EXPECT_GE(contrast(theme.positive, page), 4.5) << "positive, brightness " << int(brightness);
        }
        EXPECT_TRUE(theme.styleSheet.contains(QStringLiteral("QLabel[role=\"warning\"]")));
    }
}

} // namespace
