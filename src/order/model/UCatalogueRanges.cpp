#include "UCatalogueRanges.h"

#include "UDebug.h"

#include <algorithm>
#include <cmath>

namespace CatalogueRanges {

namespace {

QString intProblem(const char* member, qint32 value, qint32 low, qint32 high)
{
    if (value >= low && value <= high)
        return QString();
    return QStringLiteral("%1=%2").arg(QLatin1String(member)).arg(value);
}

QString priceProblem(const char* member, double value)
{
    if (std::isfinite(value) && value >= 0 && value <= kPriceMax)
        return QString();
    return QStringLiteral("%1=%2").arg(QLatin1String(member)).arg(value);
}

QString firstOf(std::initializer_list<QString> problems)
{
    for (const QString& p : problems)
        if (!p.isEmpty())
            return p;
    return QString();
}

} // namespace

QString TirageProblem(const Tirage2& t)
{
    return firstOf({
        intProblem("Largeur", t.Largeur(), 0, kSideMaxCm),
        intProblem("Longueur", t.Longueur(), 0, kSideMaxCm),
        intProblem("TemplateLargeur", t.TemplateLargeur(), 0, kPageSideMaxMm),
        intProblem("TemplateHauteur", t.TemplateHauteur(), 0, kPageSideMaxMm),
        intProblem("PackQty", t.PackQty(), 0, kPackQtyMax),
    });
}

QString TarifProblem(const Tarif2& t)
{
    return firstOf({
        priceProblem("CoutEnPrix", t.CoutEnPrix()),
        priceProblem("CoutEnPacks", double(t.CoutEnPacks())),
    });
}

QString AlbumPriceProblem(const PrixAlbum2& p)
{
    return priceProblem("Cout", p.Cout());
}

QString AlbumPagesProblem(const AlbumPhotographe2& a)
{
    return firstOf({
        intProblem("NombrePagesMini", a.NombrePagesMini(), 0, kBookPagesMax),
        intProblem("NombrePagesMaxi", a.NombrePagesMaxi(), 0, kBookPagesMax),
    });
}

bool FeeInRange(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kPriceMax;
}

bool FeeOffered(double value)
{
    return FeeInRange(value) && value > 0;
}

Currency FeeCharged(double value)
{
    return FeeOffered(value) ? Money::FromDouble(value) : 0;
}

Currency FeePacksCharged(qint64 packs)
{
    return packs > 0 && packs <= qint64(kPriceMax) ? Money::FromUnits(packs) : 0;
}

QList<TFeeProblem> PhotographerFeeProblems(const Photographe2& p)
{
    const QString option = QStringLiteral("option not offered");
    const QString fee = QStringLiteral("fee not charged");
    const struct {
        const char* member;
        double value;
        const QString& effect;
    } fees[] = {
        { "PrixCd", p.PrixCd(), option },
        { "PrixIndex", p.PrixIndex(), option },
        { "PrixExpress", p.PrixExpress(), option },
        { "FraisDePortEnPrix", p.FraisDePortEnPrix(), fee },
        { "FraisDePortEnPacks", double(p.FraisDePortEnPacks()), fee },
        { "FraisDePriseEnCharge", p.FraisDePriseEnCharge(), fee },
        { "MontantPalierDeLaCommande", p.MontantPalierDeLaCommande(), fee },
    };
    QList<TFeeProblem> out;
    for (const auto& f : fees)
        if (!FeeInRange(f.value))
            out.append({ QStringLiteral("%1=%2").arg(QLatin1String(f.member)).arg(f.value), f.effect });
    return out;
}

qint32 ValueFromFile(qint32 value, qint32 low, qint32 high, const char* what, const char* member)
{
    const qint32 kept = std::clamp(value, low, high);
    if (kept != value)
        LogWarnFmt(QStringLiteral("%s: %s %d out of range in the order file, %d kept"),
                   { QString::fromLatin1(what), QString::fromLatin1(member), value, kept });
    return kept;
}

void TirageFromFile(Tirage2& t, const char* what)
{
    auto bound = [&](const char* member, qint32 value, qint32 high, auto set) {
        const qint32 kept = std::clamp(value, 0, high);
        if (kept == value)
            return;
        LogWarnFmt(QStringLiteral("%s: print format %d: %s %d out of range in the order file, %d kept"),
                   { QString::fromLatin1(what), t.Id(), QString::fromLatin1(member), value, kept });
        (t.*set)(kept);
    };
    bound("Largeur", t.Largeur(), kSideMaxCm, &Tirage2::setLargeur);
    bound("Longueur", t.Longueur(), kSideMaxCm, &Tirage2::setLongueur);
    bound("TemplateLargeur", t.TemplateLargeur(), kPageSideMaxMm, &Tirage2::setTemplateLargeur);
    bound("TemplateHauteur", t.TemplateHauteur(), kPageSideMaxMm, &Tirage2::setTemplateHauteur);
    bound("PackQty", t.PackQty(), kPackQtyMax, &Tirage2::setPackQty);
}

} // namespace CatalogueRanges
