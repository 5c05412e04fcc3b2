/*
 * Turns an icon name into a shared QSvgRenderer. TDesignIcons::get looks in a cache for the whole
 * process and, on the first request for a name, has iconSvg wrap that name's shapes into a
 * complete SVG document and parses it into a renderer. Renderers are owned by the application
 * object, so that object must exist before the first call and the pointers are good only as long
 * as it lives.
 */
#include "UDesignIcons.h"

#include <QApplication>
#include <QMap>
#include <QSvgRenderer>

namespace {

// Icons drawn as small SVG documents: a glyph or a few strokes on a
// transparent square.
QByteArray iconSvg(const QString& name)
{
    // Built on the first call and then kept. Each value is only the inside of a document, with
    // coordinates in a square of 24 by 24 units: the cross of "Remove" runs from 6,6 to 18,18,
    // leaving a margin of 6 on each side. Keys are case-sensitive and must match the names the
    // callers pass. Attributes use single quotes, so the C++ strings need no escapes.
    static const QMap<QString, QString> glyphs = {
        { QStringLiteral("BringToFront"), QStringLiteral("<rect x='4' y='4' width='11' height='11' fill='none' stroke='#333' stroke-width='2'/><rect x='9' y='9' width='11' height='11' fill='#333'/>") },
        { QStringLiteral("Rotate"), QStringLiteral("<path d='M18 12a6 6 0 1 1-2-4.5' fill='none' stroke='#333' stroke-width='2'/><path d='M17 3v5h-5' fill='none' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("RotateBack"), QStringLiteral("<path d='M6 12a6 6 0 1 0 2-4.5' fill='none' stroke='#333' stroke-width='2'/><path d='M7 3v5h5' fill='none' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("Remove"), QStringLiteral("<path d='M6 6l12 12M18 6L6 18' stroke='#333' stroke-width='2.5'/>") },
        { QStringLiteral("SearchMinus"), QStringLiteral("<circle cx='10' cy='10' r='6' fill='none' stroke='#333' stroke-width='2'/><path d='M14.5 14.5L20 20M7 10h6' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("SearchPlus"), QStringLiteral("<circle cx='10' cy='10' r='6' fill='none' stroke='#333' stroke-width='2'/><path d='M14.5 14.5L20 20M7 10h6M10 7v6' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("Fullscreen"), QStringLiteral("<path d='M4 9V4h5M15 4h5v5M20 15v5h-5M9 20H4v-5' fill='none' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("SwapImage"), QStringLiteral("<path d='M4 8h14l-4-4M20 16H6l4 4' fill='none' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("FontBold"), QStringLiteral("<text x='12' y='18' font-size='16' font-weight='bold' text-anchor='middle' fill='#333'>B</text>") },
        { QStringLiteral("FontItalic"), QStringLiteral("<text x='12' y='18' font-size='16' font-style='italic' text-anchor='middle' fill='#333'>I</text>") },
        { QStringLiteral("FontUnderline"), QStringLiteral("<text x='12' y='16' font-size='15' text-anchor='middle' fill='#333'>U</text><path d='M6 20h12' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("AlignLeft"), QStringLiteral("<path d='M4 6h16M4 10h10M4 14h16M4 18h10' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("AlignCenter"), QStringLiteral("<path d='M4 6h16M7 10h10M4 14h16M7 18h10' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("AlignRight"), QStringLiteral("<path d='M4 6h16M10 10h10M4 14h16M10 18h10' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("Chevron"), QStringLiteral("<path d='M15 4l-8 8 8 8' fill='none' stroke='#333' stroke-width='2.5'/>") },
        { QStringLiteral("Font"), QStringLiteral("<text x='12' y='18' font-size='16' text-anchor='middle' fill='#333'>T</text>") },
        { QStringLiteral("EllipsisH"), QStringLiteral("<circle cx='6' cy='12' r='2' fill='#333'/><circle cx='12' cy='12' r='2' fill='#333'/><circle cx='18' cy='12' r='2' fill='#333'/>") },
        { QStringLiteral("Clipart"), QStringLiteral("<path d='M12 3l2.6 5.6 6 .6-4.5 4 1.3 6L12 16l-5.4 3.2 1.3-6-4.5-4 6-.6z' fill='#333'/>") },
        { QStringLiteral("Image"), QStringLiteral("<rect x='3' y='5' width='18' height='14' fill='none' stroke='#333' stroke-width='2'/><path d='M5 17l5-6 4 4 2-2 3 4' fill='none' stroke='#333' stroke-width='2'/>") },
        { QStringLiteral("More"), QStringLiteral("<path d='M12 5v14M5 12h14' stroke='#333' stroke-width='2.5'/>") },
        { QStringLiteral("Less"), QStringLiteral("<path d='M5 12h14' stroke='#333' stroke-width='2.5'/>") },
        { QStringLiteral("ViewOptions"), QStringLiteral("<rect x='3' y='4' width='7' height='7' fill='#333'/><rect x='14' y='4' width='7' height='7' fill='#333'/><rect x='3' y='13' width='7' height='7' fill='#333'/><rect x='14' y='13' width='7' height='7' fill='#333'/>") },
        { QStringLiteral("ImgLayout"), QStringLiteral("<rect x='3' y='3' width='8' height='18' fill='none' stroke='#333' stroke-width='2'/><rect x='13' y='3' width='8' height='8' fill='none' stroke='#333' stroke-width='2'/><rect x='13' y='13' width='8' height='8' fill='none' stroke='#333' stroke-width='2'/>") },
    };
    // value() gives an empty string for a name that is not in the table, so the result is still a
    // well-formed document, just with nothing drawn. The viewBox makes the shapes scale with the
    // drawn size: at 48 pixels a stroke of width 2 becomes 4 pixels wide.
    return (QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24'>")
            + glyphs.value(name) + QStringLiteral("</svg>"))
        .toUtf8();
}

} // namespace

QSvgRenderer* TDesignIcons::get(const QString& name)
{
    // Holds one renderer per requested name. No lock protects it, so calls belong on the GUI
    // thread.
    static QMap<QString, QSvgRenderer*> cache;
    auto it = cache.find(name);
    if (it != cache.end())
        return it.value();
    // Lives as long as the application.
    auto* r = new QSvgRenderer(iconSvg(name), qApp);
    // Unknown names are stored too, each with its own empty renderer, so a repeated request does
    // not parse again.
    cache.insert(name, r);
    // Callers share this object and must not delete it: the cache would keep handing out the dead
    // pointer. A change made to the renderer shows on every button that uses the icon.
    return r;
}

