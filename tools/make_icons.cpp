// SPDX-License-Identifier: MIT
// Writes the program's icon, icon 1 of the picture table, as the PNG files
// of a hicolor icon theme: OUTDIR/<size>x<size>/apps/NAME.png for every size
// asked for. Each pixel takes the colour of the picture's pixel it falls on
// (nearest neighbour), so whole multiples of 32 are the picture blown up
// pixel for pixel and no size is blurred; the mask's transparent pixels stay
// transparent.
//
// usage: tickwise-make-icons OUTDIR NAME SIZE...
#include "resources/program_resources.h"

#include <QDir>
#include <QImage>
#include <QString>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr int kSourceSize = 32;

int paletteIndex(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    return -1;
}

// The picture's pixel (x, y), 0 <= x, y < 32, as ARGB; false when the table
// holds something that is not a pixel.
bool sourcePixel(int x, int y, QRgb& argb)
{
    const char* row = tw::resources::kClockIconRows[y];
    const char* mask = tw::resources::kClockIconMask[y];
    if (std::strlen(row) != kSourceSize || std::strlen(mask) != kSourceSize)
        return false;
    if (mask[x] == ' ') {
        argb = qRgba(0, 0, 0, 0);
        return true;
    }
    int index = paletteIndex(row[x]);
    if (mask[x] != '.' || index < 0)
        return false;
    std::uint32_t rgb = tw::resources::kPalette16[index];
    argb = qRgba(static_cast<int>(rgb >> 16) & 0xFF, static_cast<int>(rgb >> 8) & 0xFF, static_cast<int>(rgb) & 0xFF, 255);
    return true;
}

bool makeIcon(int size, QImage& image)
{
    image = QImage(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        // The source pixel under the centre of the target pixel.
        int sy = (2 * y + 1) * kSourceSize / (2 * size);
        for (int x = 0; x < size; ++x) {
            int sx = (2 * x + 1) * kSourceSize / (2 * size);
            QRgb argb;
            if (!sourcePixel(sx, sy, argb))
                return false;
            image.setPixel(x, y, argb);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTDIR NAME SIZE...\n", argv[0]);
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString name = QString::fromLocal8Bit(argv[2]);
    for (int i = 3; i < argc; ++i) {
        std::string_view arg(argv[i]);
        int size = 0;
        auto [end, ec] = std::from_chars(arg.data(), arg.data() + arg.size(), size);
        if (ec != std::errc{} || end != arg.data() + arg.size() || size < 1 || size > 1024) {
            std::fprintf(stderr, "%s: not an icon size: %s\n", argv[0], argv[i]);
            return 2;
        }
        QImage image;
        if (!makeIcon(size, image)) {
            std::fprintf(stderr, "%s: icon 1 of the picture table is not a 32 x 32 picture with its mask\n", argv[0]);
            return 1;
        }
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outDir).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], file.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
