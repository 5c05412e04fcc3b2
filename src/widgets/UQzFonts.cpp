#include "UQzFonts.h"

#include <QFontDatabase>

#include <algorithm>

void TPlatformExtensions::AddFontFamilies(QStringList& fontList, const QList<QPair<QString, bool>>& families)
{
    for (const auto& [name, scalable] : families) {
        // Bitmap fonts are left out, like the vertical-writing variants.
        if (!scalable || name.isEmpty() || name.startsWith(QLatin1Char('@')))
            continue;
        if (!fontList.contains(name, Qt::CaseSensitive))
            fontList.append(name);
    }
    // Ordinal order by character code, not the locale's.
    std::sort(fontList.begin(), fontList.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseSensitive) < 0; });
}

void TPlatformExtensions::GetSystemFonts(QStringList& fontList)
{
    QList<QPair<QString, bool>> families;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        families.append({ family, QFontDatabase::isSmoothlyScalable(family) });
    }
    AddFontFamilies(fontList, families);
}
