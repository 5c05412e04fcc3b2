#include "UAppStyle.h"

#include "UDebug.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QResource>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

// Outside any namespace: the resource initialiser is a global function.
static void initShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace {
void initResources()
{
    static std::once_flag once;
    std::call_once(once, [] { initShellResources(); });
}

// The bundled font draws Latin, Greek and Cyrillic but no Chinese, Japanese
// or Korean. Every font that asks for it (the style sheet's too) falls back
// to the machine's sans-serif CJK fonts, in this order, rather than to
// whatever the font configuration finds first (a serif face, or none).
const char* const kFallbackFamilies[] = { "Noto Sans CJK SC", "Noto Sans CJK TC", "Noto Sans CJK JP",
                                          "Noto Sans CJK KR" };

void fallbacksSet(const QString& family)
{
    const QStringList installed = QFontDatabase::families();
    QStringList fallbacks;
    for (const char* name : kFallbackFamilies)
        if (installed.contains(QString::fromLatin1(name), Qt::CaseInsensitive))
            fallbacks << QString::fromLatin1(name);
    if (fallbacks.isEmpty()) {
        LogError(QStringLiteral("TAppStyle: no font for Chinese, Japanese and Korean texts is installed "
                                "(Debian package fonts-noto-cjk): those languages show empty boxes"));
        return;
    }
    QFont::removeSubstitutions(family);
    QFont::insertSubstitutions(family, fallbacks);
}

// A font built into the program. Stored as it is, the font is handed to the
// font database where it lies in the program's memory: a copy of the whole
// file would touch every page of it at start, where the font's reader looks
// only at the tables it needs, and its glyphs when they are drawn.
int addBundledFont(const QString& file)
{
    const QResource res(file);
    if (res.isValid() && res.compressionAlgorithm() == QResource::NoCompression && res.data() && res.size() > 0)
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(res.data()), qsizetype(res.size())));
    return QFontDatabase::addApplicationFont(file);
}

QString loadFonts()
{
    initResources();
    static QString family;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* file : { ":/shell/fonts/DejaVuSans.ttf", ":/shell/fonts/DejaVuSans-Bold.ttf" }) {
            const int id = addBundledFont(QString::fromLatin1(file));
            if (id < 0) {
                LogError(QStringLiteral("TAppStyle: font not loaded: ") + QString::fromLatin1(file));
                continue;
            }
            if (family.isEmpty())
                family = QFontDatabase::applicationFontFamilies(id).value(0);
        }
        if (!family.isEmpty())
            fallbacksSet(family);
    });
    return family;
}
}

QString TAppStyle::FontFamily()
{
    return loadFonts();
}

QString TAppStyle::StyleSheet()
{
    // Built into the program, so read once: the window's scaled parts ask
    // for it again at every change of scale.
    static const QString sheet = [] {
        initResources();
        QFile f(QStringLiteral(":/shell/kiosk.qss"));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }();
    return sheet;
}

QString TAppStyle::ScaledStyleSheet(float scale)
{
    // The last few scales asked for, with their sheets: the tool bar, the
    // breadcrumbs and the popups of one screen size share theirs.
    struct TScaled {
        float scale;
        QString sheet;
    };
    static std::mutex cacheLock;
    static std::vector<TScaled> cache;
    {
        std::lock_guard lk(cacheLock);
        for (const TScaled& c : cache)
            if (c.scale == scale)
                return c.sheet;
    }
    static const QRegularExpression px(QStringLiteral("(\\d+(?:\\.\\d+)?)px"));
    const QString sheet = StyleSheet();
    QString out;
    qsizetype last = 0;
    for (auto it = px.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += sheet.mid(last, m.capturedStart() - last);
        const double v = m.captured(1).toDouble();
        out += QString::number(v == 0 ? 0 : std::max(1L, std::lround(v * scale))) + QStringLiteral("px");
        last = m.capturedEnd();
    }
    out += sheet.mid(last);
    std::lock_guard lk(cacheLock);
    if (cache.size() >= 4)
        cache.erase(cache.begin());
    cache.push_back({ scale, out });
    return out;
}

void TAppStyle::ScaleWidget(QWidget* w, float scale, float zoomPercent)
{
    // Without a zoom given, the one the window gave the nearest scaled
    // ancestor (its "kioskScale").
    float zoom = zoomPercent > 0 ? zoomPercent / 100 : 1.0f;
    if (zoomPercent <= 0)
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (const QVariant v = p->property("kioskScale"); v.isValid()) {
                zoom = v.toFloat();
                break;
            }
    const QString sheet = scale == 1.0f ? QString() : ScaledStyleSheet(zoom * scale);
    if (w->styleSheet() != sheet)
        w->setStyleSheet(sheet);
}

void TAppStyle::Apply(QApplication& app)
{
    const QString family = FontFamily();
    if (!family.isEmpty()) {
        QFont font(family);
        font.setPixelSize(20);
        app.setFont(font);
    }
    app.setStyleSheet(StyleSheet());
}
