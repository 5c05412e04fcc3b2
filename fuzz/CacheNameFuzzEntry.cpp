#include "CacheNameFuzzEntry.h"

#include "UFileName.h"
#include "UQzFileSystemCache.h"

#include <cstdlib>

namespace {

void checkName(bool ok)
{
    if (!ok)
        std::abort();
}

// The cache file name of one name, held to what every such name must be.
QString cacheNameChecked(const QString& name)
{
    const QString escaped = TQzfsCacheRoot::EscapePart(name);
    checkName(!escaped.isEmpty() && escaped != QLatin1String(".") && escaped != QLatin1String(".."));
    checkName(TFileName::SafeFileNamePart(escaped) == escaped);
    checkName(escaped.toUtf8().size() <= TQzfsCacheRoot::kCacheNameMaxBytes);
    // A name kept whole comes back whole: no other name can have it.
    if (!escaped.contains(QLatin1String("%~")))
        checkName(TQzfsCacheRoot::UnescapePart(escaped) == name);
    return escaped;
}

} // namespace

void CacheNameFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    const size_t units = (size - 1) / 2;
    const size_t cut = data[0] % (units + 1);
    QString a, b;
    for (size_t i = 0; i < units; ++i) {
        const QChar c(char16_t(data[1 + 2 * i] | (data[2 + 2 * i] << 8)));
        (i < cut ? a : b) += c;
    }
    const QString ea = cacheNameChecked(a);
    const QString eb = cacheNameChecked(b);
    checkName((a == b) == (ea == eb));
}
