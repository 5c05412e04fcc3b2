// Draws the demonstration set: 48 pictures in six dated folders (a seaside
// trip, mountains, a forest in autumn, a winter night, a garden, a city),
// landscape, portrait and square, one of each folder large enough for a
// 20 x 30 cm poster at 300 dpi. The build makes them, so the kiosk ships no
// photograph of anyone. Each picture carries a capture date inside its
// folder's month, so that sorting and grouping by date have something to
// show, and the set fills every product of the demonstration shop (a photo
// book takes at least 20 pictures).
//
//   kiosk_demo_pictures <folder>
#include "USimplifiedExifData.h"
#include "UImageCodec.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <cmath>

namespace {

// One picture being drawn: its painter, its size and its random draws.
struct Canvas {
    // Held by reference: main owns the painter and the generator, so a Canvas is only good for the
    // one pass of the loop that builds it. The scenes count on a painter that has no pen and is
    // antialiased.
    QPainter& p;
    double w;
    double h;
    // Every random choice of a picture comes from this one sequence. Adding, dropping or moving a
    // single draw therefore changes everything drawn after it in that picture.
    QRandomGenerator& rnd;
    // generateDouble stays below 1, so lo can come up and hi is only approached.
    double r(double lo, double hi) { return lo + (hi - lo) * rnd.generateDouble(); }
    // bounded excludes its argument, and the + 1 brings hi back in: hue(5, 50) has 46 possible
    // results. The scenes use it for saturation and brightness as well as for hue.
    int hue(int lo, int hi) { return lo + int(rnd.bounded(hi - lo + 1)); }
};

void sky(Canvas& c, const QColor& top, const QColor& bottom, double horizon)
{
    QLinearGradient g(0, 0, 0, horizon);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    // The two extra pixels run below the horizon in the bottom colour, so whatever is painted from
    // there on overlaps the sky and leaves no seam at a fractional height.
    c.p.fillRect(QRectF(0, 0, c.w, horizon + 2), g);
}

// glow is a multiple of the radius, and 0 means no halo. The brush is left set to colour, so a
// caller that goes on drawing has to set its own.
void disc(Canvas& c, QPointF centre, double radius, const QColor& colour, double glow = 0)
{
    if (glow > 0) {
        QRadialGradient g(centre, radius * glow);
        QColor halo = colour;
        // The halo fades from its centre out to radius * glow. With a glow of 3 the solid disc
        // hides the inner third, so the visible part starts at an alpha of about 73 and falls to
        // 0.
        halo.setAlpha(110);
        g.setColorAt(0, halo);
        halo.setAlpha(0);
        g.setColorAt(1, halo);
        c.p.setBrush(g);
        c.p.drawEllipse(centre, radius * glow, radius * glow);
    }
    c.p.setBrush(colour);
    c.p.drawEllipse(centre, radius, radius);
}

// A ridge line across the picture from base (its lowest points) up by
// height at most, filled down to the bottom.
QPainterPath ridge(Canvas& c, double base, double height, int points, bool sharp)
{
    QPainterPath path;
    path.moveTo(0, c.h);
    // The path starts in the bottom left corner and climbs the left edge to a first random height;
    // the closing lines after the loop return along the bottom, which makes the ridge a fillable
    // area.
    double y = base - c.r(0.2, 1) * height;
    path.lineTo(0, y);
    for (int i = 1; i <= points; ++i) {
        // c.w comes first so that the division is done in doubles. At i == points, x is exactly
        // c.w and the ridge reaches the right edge.
        const double x = c.w * i / points;
        const double ny = base - c.r(0.1, 1) * height;
        // The smooth form bends each stretch through a control point halfway across, at the mean
        // of both heights or somewhat above it, so the line bows like a hill. It takes one more
        // random draw per point than the sharp form.
        if (sharp)
            path.lineTo(x, ny);
        else
            path.quadTo(x - c.w / points / 2, (y + ny) / 2 - c.r(0, height / 4), x, ny);
        y = ny;
    }
    path.lineTo(c.w, c.h);
    path.closeSubpath();
    return path;
}

void cloud(Canvas& c, QPointF at, double size)
{
    c.p.setBrush(QColor(255, 255, 255, 200));
    // Five overlapping puffs, with the second and fourth raised by a quarter of size. The cloud is
    // about 2.8 times size wide, and the translucent white grows denser where puffs overlap.
    for (int i = 0; i < 5; ++i)
        c.p.drawEllipse(QPointF(at.x() + (i - 2) * size * 0.45, at.y() - (i % 2) * size * 0.25), size * 0.5,
                        size * 0.35);
}

void seaside(Canvas& c)
{
    // Chosen first because sun, clouds, sea, waves and boat are all placed from it. At 0.6 at the
    // lowest, it stays above the beach, which begins below 0.78 of the height.
    const double horizon = c.h * c.r(0.45, 0.6);
    sky(c, QColor::fromHsv(c.hue(195, 215), 140, 235), QColor::fromHsv(c.hue(25, 45), 70, 255), horizon);
    disc(c, QPointF(c.r(0.15, 0.85) * c.w, horizon * c.r(0.3, 0.7)), c.w * 0.05, QColor(255, 236, 170), 3);
    for (int i = 0; i < 3; ++i)
        cloud(c, QPointF(c.r(0, 1) * c.w, c.r(0.1, 0.4) * horizon), c.w * c.r(0.05, 0.1));
    QLinearGradient sea(0, horizon, 0, c.h);
    sea.setColorAt(0, QColor::fromHsv(c.hue(195, 210), 200, 190));
    sea.setColorAt(1, QColor::fromHsv(c.hue(180, 195), 160, 150));
    c.p.fillRect(QRectF(0, horizon, c.w, c.h - horizon), sea);
    // The waves are the only strokes in the set. The pen has to go back to NoPen after them, or
    // the beach, the boat and everything later would get a white outline.
    c.p.setPen(QPen(QColor(255, 255, 255, 120), c.h * 0.004));
    for (int i = 0; i < 25; ++i) {
        const double y = horizon + c.r(0.05, 0.7) * (c.h - horizon);
        const double x = c.r(0, 1) * c.w;
        c.p.drawLine(QPointF(x, y), QPointF(x + c.w * c.r(0.03, 0.1), y));
    }
    c.p.setPen(Qt::NoPen);
    // Drawn after the waves because the lowest of them can reach 0.88 of the height, and the sand
    // has to cover those.
    QPainterPath beach;
    beach.moveTo(0, c.h);
    beach.lineTo(0, c.h * 0.82);
    beach.cubicTo(c.w * 0.3, c.h * 0.78, c.w * 0.6, c.h * 0.9, c.w, c.h * c.r(0.8, 0.9));
    beach.lineTo(c.w, c.h);
    c.p.setBrush(QColor(236, 214, 164));
    c.p.drawPath(beach);
    // A sailing boat on the sea.
    const double bx = c.r(0.2, 0.7) * c.w, by = horizon + (c.h - horizon) * 0.25, s = c.w * 0.06;
    // The hull hangs down from by, a quarter of the way into the sea. With the lowest horizon,
    // 0.6, that is 0.7 of the height, still clear of the beach.
    c.p.setBrush(QColor(120, 60, 40));
    c.p.drawPolygon(QPolygonF({ QPointF(bx - s, by), QPointF(bx + s, by), QPointF(bx + s * 0.7, by + s * 0.3),
                                QPointF(bx - s * 0.7, by + s * 0.3) }));
    c.p.setBrush(QColor(250, 250, 245));
    c.p.drawPolygon(QPolygonF({ QPointF(bx, by - s * 1.6), QPointF(bx, by - s * 0.05), QPointF(bx + s * 0.9, by - s * 0.05) }));
    if (c.h > c.w) {
        // A lighthouse on the shore of the tall pictures.
        const double lx = c.w * 0.8, lw = c.w * 0.07, top = horizon - c.h * 0.15;
        // Six equal bands, red first, from top down to 0.85 of the height. Each is one pixel
        // taller than its share, so the next one overlaps it and no gap shows.
        for (int band = 0; band < 6; ++band) {
            c.p.setBrush(band % 2 ? QColor(250, 250, 250) : QColor(200, 30, 40));
            const double y0 = top + band * (c.h * 0.85 - top) / 6;
            c.p.drawRect(QRectF(lx - lw / 2, y0, lw, (c.h * 0.85 - top) / 6 + 1));
        }
        disc(c, QPointF(lx, top - lw * 0.4), lw * 0.45, QColor(255, 230, 120), 2.5);
    }
}

void mountains(Canvas& c)
{
    const double horizon = c.h * 0.65;
    sky(c, QColor::fromHsv(c.hue(205, 225), 120, 240), QColor::fromHsv(c.hue(190, 200), 40, 250), horizon);
    for (int i = 0; i < 2; ++i)
        cloud(c, QPointF(c.r(0, 1) * c.w, c.r(0.05, 0.25) * c.h), c.w * c.r(0.06, 0.1));
    for (int layer = 0; layer < 3; ++layer) {
        // Each nearer layer has its base 0.03 of the height lower, is less tall and has more
        // points. In a picture 2400 high the bases are 1560, 1632 and 1704 and the heights 1080,
        // 840 and 600.
        const QPainterPath path = ridge(c, horizon - layer * c.h * 0.05 + layer * c.h * 0.08,
                                        c.h * (0.45 - layer * 0.1), 6 + layer * 3, true);
        c.p.setBrush(QColor::fromHsv(c.hue(210, 230), 60 + layer * 30, 170 - layer * 35));
        c.p.drawPath(path);
        if (layer == 0) {
            // Snow on the far peaks: the ridge clipped to its upper band.
            c.p.save();
            // The clip ends at 0.35 of the height while the far ridge can rise to 0.2, so only
            // peaks above two thirds of its full height turn white. Without save and restore the
            // clip would also cut off the nearer layers, the lake and the meadow.
            c.p.setClipRect(QRectF(0, 0, c.w, horizon - c.h * 0.3));
            c.p.setBrush(QColor(250, 250, 255));
            c.p.drawPath(path);
            c.p.restore();
        }
    }
    // A lake at the foot of the mountains, then the meadow.
    c.p.setBrush(QColor::fromHsv(c.hue(195, 205), 150, 200));
    // Spans 0.80 to 0.92 of the height, just short of the meadow, which starts at 0.93.
    c.p.drawEllipse(QPointF(c.w * c.r(0.3, 0.7), c.h * 0.86), c.w * 0.35, c.h * 0.06);
    c.p.setBrush(QColor::fromHsv(c.hue(90, 110), 150, 140));
    c.p.drawRect(QRectF(0, c.h * 0.93, c.w, c.h * 0.07));
}

// x and ground give the foot of the trunk. The crown is five random blobs centred 1.1 to 1.6 sizes
// above it, so a tree can stand two sizes tall.
void tree(Canvas& c, double x, double ground, double size, const QColor& leaves)
{
    c.p.setBrush(QColor(100, 70, 40));
    c.p.drawRect(QRectF(x - size * 0.08, ground - size * 1.1, size * 0.16, size * 1.1));
    c.p.setBrush(leaves);
    for (int i = 0; i < 5; ++i)
        c.p.drawEllipse(QPointF(x + c.r(-0.35, 0.35) * size, ground - size * c.r(1.1, 1.6)), size * 0.45,
                        size * 0.4);
}

void forest(Canvas& c)
{
    const double ground = c.h * 0.7;
    sky(c, QColor::fromHsv(c.hue(30, 45), 90, 250), QColor::fromHsv(c.hue(40, 55), 60, 255), ground);
    disc(c, QPointF(c.r(0.2, 0.8) * c.w, c.h * 0.2), c.w * 0.06, QColor(255, 210, 120), 2.5);
    c.p.setBrush(QColor::fromHsv(c.hue(60, 80), 120, 150));
    // The hills are filled down to the bottom of the picture, so the floor has to be painted after
    // them; only the part above ground remains visible.
    c.p.drawPath(ridge(c, ground, c.h * 0.08, 5, false));
    QLinearGradient floor(0, ground, 0, c.h);
    floor.setColorAt(0, QColor(150, 100, 50));
    floor.setColorAt(1, QColor(110, 70, 35));
    c.p.fillRect(QRectF(0, ground, c.w, c.h - ground), floor);
    const int count = 7 + int(c.rnd.bounded(5));
    for (int i = 0; i < count; ++i) {
        // 0 is far and 1 is near, and it drives brightness, foot and size together. In a 1200 x
        // 1800 picture a tree at 0 stands at 1260 with size 144, one at 1 stands at 1584 with size
        // 288.
        const double depth = c.r(0, 1);
        const QColor leaves = QColor::fromHsv(c.hue(5, 50), 200, int(180 + 60 * depth));
        tree(c, c.r(0, 1) * c.w, ground + depth * (c.h - ground) * 0.6, std::min(c.w, c.h) * (0.12 + 0.12 * depth),
             leaves);
    }
    // Leaves on the ground.
    for (int i = 0; i < 60; ++i) {
        c.p.setBrush(QColor::fromHsv(c.hue(10, 45), 220, 220));
        c.p.drawEllipse(QPointF(c.r(0, 1) * c.w, c.r(0.8, 1) * c.h), c.w * 0.008, c.w * 0.005);
    }
}

void winter(Canvas& c)
{
    const double horizon = c.h * 0.62;
    sky(c, QColor(10, 15, 45), QColor(40, 60, 110), horizon);
    c.p.setBrush(QColor(255, 255, 255));
    for (int i = 0; i < 160; ++i) {
        // Measured from the shorter side, so that stars, moon and houses keep their proportions in
        // portrait and landscape alike.
        const double s = std::min(c.w, c.h) * c.r(0.001, 0.004);
        c.p.drawEllipse(QPointF(c.r(0, 1) * c.w, c.r(0, 0.55) * c.h), s, s);
    }
    const QPointF moon(c.r(0.15, 0.85) * c.w, c.h * c.r(0.12, 0.25));
    disc(c, moon, std::min(c.w, c.h) * 0.07, QColor(245, 245, 220), 2.2);
    // A second disc in the sky's top colour bites the crescent out of the moon. With a shorter
    // side of 1200 the moon's radius is 84 and the bite's 72, shifted 42 to the right, which
    // leaves 54 pixels on the left. A new sky colour has to be changed here too.
    c.p.setBrush(QColor(10, 15, 45));
    c.p.drawEllipse(moon + QPointF(std::min(c.w, c.h) * 0.035, -std::min(c.w, c.h) * 0.01), std::min(c.w, c.h) * 0.06,
                    std::min(c.w, c.h) * 0.06);
    c.p.setBrush(QColor(225, 232, 245));
    c.p.drawPath(ridge(c, horizon + c.h * 0.05, c.h * 0.1, 4, false));
    // Houses with lit windows on the snow.
    const int houses = 3 + int(c.rnd.bounded(3));
    for (int i = 0; i < houses; ++i) {
        // Each house gets the middle of an equal share of the width, then moves by up to 5 percent
        // of it either way.
        const double x = c.w * (i + 0.5) / houses + c.r(-0.05, 0.05) * c.w;
        const double s = std::min(c.w, c.h) * c.r(0.08, 0.13);
        const double base = horizon + c.h * c.r(0.1, 0.2);
        c.p.setBrush(QColor::fromHsv(c.hue(0, 30), 120, 110));
        c.p.drawRect(QRectF(x - s / 2, base - s * 0.7, s, s * 0.7));
        c.p.setBrush(QColor(240, 240, 250));
        // The eaves sit slightly below the top of the wall and reach 0.15 s past it on both sides,
        // so roof and wall overlap.
        c.p.drawPolygon(QPolygonF({ QPointF(x - s * 0.65, base - s * 0.65), QPointF(x, base - s * 1.15),
                                    QPointF(x + s * 0.65, base - s * 0.65) }));
        c.p.setBrush(QColor(255, 210, 90));
        c.p.drawRect(QRectF(x - s * 0.3, base - s * 0.5, s * 0.2, s * 0.2));
        c.p.drawRect(QRectF(x + s * 0.1, base - s * 0.5, s * 0.2, s * 0.2));
    }
    // Falling snow.
    c.p.setBrush(QColor(255, 255, 255, 200));
    for (int i = 0; i < 120; ++i) {
        const double s = std::min(c.w, c.h) * c.r(0.002, 0.006);
        c.p.drawEllipse(QPointF(c.r(0, 1) * c.w, c.r(0, 1) * c.h), s, s);
    }
}

void flower(Canvas& c, QPointF centre, double size, const QColor& petals)
{
    const int count = 5 + int(c.rnd.bounded(4));
    const double turn = c.r(0, 360);
    c.p.setBrush(petals);
    for (int i = 0; i < count; ++i) {
        // Saved and restored for each petal, since translate and rotate add up. The shift to the
        // centre comes before the turn, so the petals swing around the flower and not around the
        // picture's corner.
        c.p.save();
        c.p.translate(centre);
        c.p.rotate(turn + i * 360.0 / count);
        c.p.drawEllipse(QPointF(size * 0.55, 0), size * 0.5, size * 0.22);
        c.p.restore();
    }
    // Drawn last, back in picture coordinates, to cover the inner ends of the petals.
    disc(c, centre, size * 0.22, QColor(250, 200, 40));
}

void garden(Canvas& c)
{
    QLinearGradient g(0, 0, 0, c.h);
    g.setColorAt(0, QColor::fromHsv(c.hue(85, 110), 110, 200));
    g.setColorAt(1, QColor::fromHsv(c.hue(100, 130), 170, 110));
    c.p.fillRect(QRectF(0, 0, c.w, c.h), g);
    // Leaves, then flowers over them, the largest last.
    for (int i = 0; i < 40; ++i) {
        c.p.save();
        c.p.translate(c.r(0, 1) * c.w, c.r(0, 1) * c.h);
        c.p.rotate(c.r(0, 180));
        c.p.setBrush(QColor::fromHsv(c.hue(90, 130), 160, c.hue(90, 170)));
        c.p.drawEllipse(QPointF(0, 0), std::min(c.w, c.h) * 0.09, std::min(c.w, c.h) * 0.03);
        c.p.restore();
    }
    const int count = 9 + int(c.rnd.bounded(6));
    // One base hue for the whole picture; each flower strays up to 60 degrees from it, and the
    // remainder by 360 keeps the sum valid: 330 + 50 becomes 20.
    const int hue = c.hue(0, 359);
    for (int i = 0; i < count; ++i) {
        // Later flowers tend to be larger. With 10 of them the factor grows from 1 to 2.35; the
        // 1.5 in front keeps i / count from being an integer division.
        const double size = std::min(c.w, c.h) * c.r(0.05, 0.1) * (1 + 1.5 * i / count);
        flower(c, QPointF(c.r(0.05, 0.95) * c.w, c.r(0.05, 0.95) * c.h), size,
               QColor::fromHsv((hue + c.hue(0, 60)) % 360, c.hue(120, 220), 245));
    }
}

void city(Canvas& c)
{
    const double ground = c.h * 0.82;
    sky(c, QColor::fromHsv(c.hue(250, 275), 120, 130), QColor::fromHsv(c.hue(15, 30), 200, 255), ground);
    disc(c, QPointF(c.r(0.2, 0.8) * c.w, ground * 0.75), c.w * 0.07, QColor(255, 180, 90), 2);
    // Starts off the left edge so that the skyline is cut by the border. Every building is at
    // least 0.06 of the width wide, so the loop ends.
    double x = -c.w * 0.02;
    while (x < c.w) {
        const double bw = c.w * c.r(0.06, 0.14);
        const double bh = c.h * c.r(0.2, 0.6);
        const QColor wall = QColor::fromHsv(c.hue(220, 260), 60, c.hue(50, 90));
        c.p.setBrush(wall);
        c.p.drawRect(QRectF(x, ground - bh, bw, bh));
        // A fifth of the building's width. Windows then start at 0.5, 1.8, 3.1 and 4.4 cells, four
        // columns whatever the width, while the number of rows follows the height.
        const double cell = bw / 5;
        for (double wy = ground - bh + cell; wy < ground - cell; wy += cell * 1.4)
            for (double wx = x + cell * 0.5; wx < x + bw - cell * 0.5; wx += cell * 1.3)
                if (c.rnd.bounded(3) != 0) {
                    // Reached for two windows in three on average; the others stay dark wall.
                    c.p.setBrush(QColor(255, 220, 120, 220));
                    c.p.drawRect(QRectF(wx, wy, cell * 0.6, cell * 0.7));
                }
        x += bw + c.w * c.r(0, 0.02);
    }
    c.p.setBrush(QColor(40, 40, 55));
    c.p.drawRect(QRectF(0, ground, c.w, c.h - ground));
    // The river with the city's lights on it.
    c.p.setBrush(QColor(255, 200, 110, 90));
    for (int i = 0; i < 30; ++i)
        c.p.drawRect(QRectF(c.r(0, 1) * c.w, ground + c.r(0.1, 0.9) * (c.h - ground), c.w * c.r(0.01, 0.04),
                            c.h * 0.004));
}

struct Album {
    // Becomes the directory name and is read as Latin-1, so it has to keep to that character set.
    const char* folder;
    // The first day of the month. main adds 3 to 13 days, so captures fall between the 4th and the
    // 14th: the fifth picture of the second album gets 9 August 2024, 11:08.
    QDate month;
    void (*draw)(Canvas&);
};

// The position of an entry counts: it feeds the random seed, the poster's orientation, the file
// number and the capture day. Inserting or reordering albums changes the pictures of those that
// move; appending leaves the others alone.
const Album kAlbums[] = {
    { "2024-06 Seaside", QDate(2024, 6, 1), seaside },     { "2024-08 Mountains", QDate(2024, 8, 1), mountains },
    { "2024-10 Forest", QDate(2024, 10, 1), forest },       { "2024-12 Winter night", QDate(2024, 12, 1), winter },
    { "2025-04 Garden", QDate(2025, 4, 1), garden },        { "2025-07 City lights", QDate(2025, 7, 1), city },
};

// Sizes of the pictures of one folder, in order: a poster first (12
// megapixels: 30 x 20 cm at 300 dpi, portrait in every other folder), then
// landscape, portrait and one square picture (each enough for a 10 x 15 cm
// print at 300 dpi).
QSize pictureSize(int album, int index)
{
    switch (index) {
    case 0: return album % 2 ? QSize(2400, 3600) : QSize(3600, 2400);
    case 2:
    case 5: return QSize(1200, 1800);
    case 6: return QSize(1600, 1600);
    default: return QSize(1800, 1200);
    }
}

// Six albums of eight make the 48 pictures. Further indexes would get the default landscape size,
// and the seeds of two albums stay apart up to 1000 pictures each.
constexpr int kPicturesPerAlbum = 8;

} // namespace

int main(int argc, char** argv)
{
    // Built before the arguments are counted, because Qt takes its own options, such as -platform,
    // out of argc and argv.
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int a = 0; a < int(std::size(kAlbums)); ++a) {
        const Album& album = kAlbums[a];
        const QString folder = out + QLatin1Char('/') + QString::fromLatin1(album.folder);
        // mkpath also succeeds when the folder already exists, so a repeated run goes through. The
        // exit code is 1 here and 2 for a missing argument.
        if (!QDir().mkpath(folder))
            return 1;
        for (int i = 0; i < kPicturesPerAlbum; ++i) {
            // A fixed seed for each picture, 2004 for the fifth of the second album, so every run
            // draws the same scene and no picture depends on those before it.
            QRandomGenerator rnd(quint32(1000 * (a + 1) + i));
            const QSize size = pictureSize(a, i);
            QImage img(size, QImage::Format_RGB32);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            Canvas canvas { p, double(size.width()), double(size.height()), rnd };
            album.draw(canvas);
            // The painter has to let go of the image before it is saved.
            p.end();
            // Album number, then the picture number padded to three digits: IMG_2005.jpg is the
            // fifth picture of the second album.
            const QString path = folder + QStringLiteral("/IMG_%1%2.jpg").arg(a + 1).arg(i + 1, 3, 10, QLatin1Char('0'));
            // Three outings a folder, a few pictures each, minutes apart.
            const QDateTime taken(album.month.addDays(3 + (i / 3) * 4 + a % 3), QTime(10 + i % 3, (i * 17) % 60));
            TImageCodec::SaveToFile(img, path, 88);
            // Works on the path, not on the image, so it has to follow the save.
            TExifWriter::WriteSoftwareAndDate(path, QStringLiteral("Photo kiosk demonstration set"), taken);
        }
    }
    return 0;
}
