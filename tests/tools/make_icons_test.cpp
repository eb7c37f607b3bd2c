// SPDX-License-Identifier: MIT
// The icon theme's PNGs, as the build made them, against icon 1 of the
// picture table: every size there, each the picture without blur.
#include "resources/program_resources.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the built icon files, and the tool that makes them, against the icon table in the program
// resources. The sizes come from a comma-separated list fixed at compile time. tablePixel gives
// the expected colour, and normalized brings a pixel read from a file to the same form, so the two
// can be compared directly. Most tests read the build's files; the last two run the tool through
// the shell in a temporary directory.
std::vector<int> builtSizes()
{
    std::vector<int> sizes;
    std::istringstream in(TICKWISE_ICON_SIZES);
    std::string word;
    while (std::getline(in, word, ','))
        sizes.push_back(std::stoi(word));
    return sizes;
}

QString iconPath(const QString& dir, int size)
{
    // One arg(size) fills both places of %2, giving for example DIR/32x32/apps/NAME.png.
    return QStringLiteral("%1/%2x%2/apps/%3.png").arg(dir).arg(size).arg(QStringLiteral(TICKWISE_ICON_NAME));
}

// Icon 1's pixel (x, y) of the 32 x 32 picture, as the window shows it.
QRgb tablePixel(int x, int y)
{
    // The mask decides first: under a blank, the row's digit does not matter.
    if (tw::resources::kClockIconMask[y][x] == ' ')
        return qRgba(0, 0, 0, 0);
    char digit = tw::resources::kClockIconRows[y][x];
    // Reads lower-case hex digits: 'c' gives 2 + 10 = 12.
    int index = digit <= '9' ? digit - '0' : digit - 'a' + 10;
    std::uint32_t rgb = tw::resources::kPalette16[index];
    return qRgba(static_cast<int>(rgb >> 16) & 0xFF, static_cast<int>(rgb >> 8) & 0xFF, static_cast<int>(rgb) & 0xFF, 255);
}

// Fully transparent pixels compare equal whatever colour they carry.
QRgb normalized(QRgb p)
{
    return qAlpha(p) == 0 ? qRgba(0, 0, 0, 0) : p;
}

QImage load(const QString& path)
{
    QImage image;
    // ASSERT_TRUE cannot be used in a function that returns a value. After a failed load the image
    // is null with width 0, so callers check the width before they compare fixed positions.
    EXPECT_TRUE(image.load(path, "PNG")) << path.toStdString();
    return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(MakeIcons, TheBuildMakesEveryHicolorSizeADesktopLooksFor)
{
    std::set<int> sizes;
    for (int size : builtSizes())
        sizes.insert(size);
    // Further sizes in the build's list are allowed; only a missing one fails.
    for (int wanted : {16, 22, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.count(wanted)) << wanted;
}

TEST(MakeIcons, EachFileIsAPngOfItsSize)
{
    for (int size : builtSizes()) {
        QFile file(iconPath(TICKWISE_ICON_DIR, size));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << size;
        // These eight bytes are the signature that opens every PNG file.
        EXPECT_EQ(file.read(8), QByteArray("\x89PNG\r\n\x1a\n", 8)) << size;
        file.close();
        QImage image = load(file.fileName());
        EXPECT_EQ(image.width(), size);
        EXPECT_EQ(image.height(), size);
        EXPECT_TRUE(image.hasAlphaChannel()) << size;
    }
}

TEST(MakeIcons, TheThirtyTwoPixelIconIsIconOnePixelForPixel)
{
    QImage image = load(iconPath(TICKWISE_ICON_DIR, 32));
    ASSERT_EQ(image.width(), 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(normalized(image.pixel(x, y)), tablePixel(x, y)) << x << "," << y;
}

TEST(MakeIcons, WholeMultiplesAreIconOneBlownUpInSquares)
{
    for (int size : builtSizes()) {
        // Sizes such as 48 (remainder 16) do not map each table pixel to an equal square, so they
        // are left to the tests below.
        if (size % 32 != 0)
            continue;
        // At size 256, k is 8, so pixels 0 to 7 show table pixel 0 and pixel 255 shows 31.
        const int k = size / 32;
        QImage image = load(iconPath(TICKWISE_ICON_DIR, size));
        ASSERT_EQ(image.width(), size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ASSERT_EQ(normalized(image.pixel(x, y)), tablePixel(x / k, y / k))
                    << size << ": " << x << "," << y;
    }
}

TEST(MakeIcons, NoSizeIsBlurred)
{
    // Every pixel of every size is a colour of the picture, fully opaque,
    // or fully transparent: nothing mixed.
    std::set<QRgb> colours;
    // The allowed colours include the transparent value wherever the mask is blank, so one lookup
    // covers both permitted cases.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            colours.insert(tablePixel(x, y));
    for (int size : builtSizes()) {
        QImage image = load(iconPath(TICKWISE_ICON_DIR, size));
        std::set<QRgb> seen;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QRgb p = normalized(image.pixel(x, y));
                ASSERT_TRUE(colours.count(p)) << size << ": " << x << "," << y << " is " << std::hex << p;
                seen.insert(p);
            }
        // Small sizes still show the clock: its face, rim and outline.
        EXPECT_GE(seen.size(), 4u) << size;
    }
}

TEST(MakeIcons, SmallerSizesKeepTheOutline)
{
    // The corners are transparent and the face's middle is opaque.
    for (int size : builtSizes()) {
        QImage image = load(iconPath(TICKWISE_ICON_DIR, size));
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size - 1, size - 1)), 0) << size;
        EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
    }
}

TEST(MakeIcons, TheToolRefusesWhatIsNotASize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "0", "-16" and "2000" fall outside the tool's range of 1 to 1024, "16px" has text after the
    // number, and the empty string has no number.
    for (const char* bad : {"0", "-16", "16px", "", "2000"}) {
        // The single quotes let the empty size reach the tool as an argument and keep paths with
        // spaces whole.
        std::string command = std::string("'") + TICKWISE_MAKE_ICONS + "' '" + dir.path().toStdString() +
                              "' tickwise '" + bad + "' 2>/dev/null";
        int status = std::system(command.c_str());
        EXPECT_NE(status, 0) << bad;
    }
    EXPECT_FALSE(QFile::exists(iconPath(dir.path(), 0)));
}

TEST(MakeIcons, TheToolWritesWhereItIsTold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This uses a name other than the build's, and two sizes in one call, to show that both are
    // taken from the command line.
    std::string command = std::string("'") + TICKWISE_MAKE_ICONS + "' '" + dir.path().toStdString() + "' other 24 96";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (int size : {24, 96}) {
        QImage image = load(QStringLiteral("%1/%2x%2/apps/other.png").arg(dir.path()).arg(size));
        EXPECT_EQ(image.width(), size);
    }
    QImage big = load(QStringLiteral("%1/96x96/apps/other.png").arg(dir.path()));
    // 96 is three times 32, so each table pixel covers a 3 x 3 square; for 24 only the width is
    // checked.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
            ASSERT_EQ(normalized(big.pixel(x, y)), tablePixel(x / 3, y / 3)) << x << "," << y;
}

} // namespace
