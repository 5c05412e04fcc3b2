#include "UAppStyle.h"

#include "UDebug.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <mutex>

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

QString loadFonts()
{
    initResources();
    static QString family;
    static std::once_flag once;
    std::call_once(once, [] {
        for (const char* file : { ":/shell/fonts/DejaVuSans.ttf", ":/shell/fonts/DejaVuSans-Bold.ttf" }) {
            const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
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
    initResources();
    QFile f(QStringLiteral(":/shell/kiosk.qss"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

QString TAppStyle::ScaledStyleSheet(float scale)
{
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
    return out + sheet.mid(last);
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
