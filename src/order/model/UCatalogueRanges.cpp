/*
 * Checks catalogue values against fixed bounds, turns fees into money and clamps the numbers read
 * from order files. The checks on formats, price steps and albums build one text per value and
 * report the first that is not empty. The store's fees are driven by a single table, which
 * supplies the readers, the member names and the effect of each missing fee, so a fee added there
 * reaches all three functions that walk it. Fee conversions to money test the range first, and
 * values from files are changed only with a warning in the log.
 */
#include "UCatalogueRanges.h"

#include "UDebug.h"

#include <algorithm>
#include <cmath>

namespace CatalogueRanges {

namespace {

QString intProblem(const char* member, qint32 value, qint32 low, qint32 high)
{
    // Both bounds are allowed: for Largeur, 1000 gives an empty text and 1001 gives
    // "Largeur=1001".
    if (value >= low && value <= high)
        return QString();
    return QStringLiteral("%1=%2").arg(QLatin1String(member)).arg(value);
}

QString priceProblem(const char* member, double value)
{
    // A value that is not a number and an infinite one are problems, just like a negative price.
    if (std::isfinite(value) && value >= 0 && value <= kPriceMax)
        return QString();
    return QStringLiteral("%1=%2").arg(QLatin1String(member)).arg(value);
}

QString firstOf(std::initializer_list<QString> problems)
{
    // The texts are all built before this call, so the order of the arguments alone decides which
    // problem is reported.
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
    // Negative values count as in range: -5 is no problem to report, yet FeeOffered refuses it.
    return std::isfinite(value) && std::fabs(value) <= kPriceMax;
}

bool FeeOffered(double value)
{
    return FeeInRange(value) && value > 0;
}

Currency FeeCharged(double value)
{
    // The test comes first so that FromDouble sees only finite values above 0 and up to kPriceMax;
    // -3 or a value that is not a number is charged 0.
    return FeeOffered(value) ? Money::FromDouble(value) : 0;
}

Currency FeePacksCharged(qint64 packs)
{
    // The count is bounded before the conversion: 1000000 packs are charged in full, 1000001 give
    // 0.
    return packs > 0 && packs <= qint64(kPriceMax) ? Money::FromUnits(packs) : 0;
}

namespace {

const QString& optionNotOffered()
{
    static const QString text = QStringLiteral("option not offered");
    return text;
}

const QString& feeNotCharged()
{
    static const QString text = QStringLiteral("fee not charged");
    return text;
}

// The store's fees, option prices and threshold, in the record's order, with
// what the order does without each.
struct TFeeMember {
    const char* member;
    double (*value)(const Photographe2&);
    const QString& (*effect)();
    // The threshold is a bound, not a price: any number is compared with.
    bool bound;
};

// The order of the rows is the order of the reported problems and of the member names. The lambdas
// capture nothing, so they convert to plain function pointers, and the packs are widened to double
// so that one reader type serves all rows.
const TFeeMember kFeeMembers[] = {
    { "PrixCd", [](const Photographe2& p) { return p.PrixCd(); }, optionNotOffered, false },
    { "PrixIndex", [](const Photographe2& p) { return p.PrixIndex(); }, optionNotOffered, false },
    { "PrixExpress", [](const Photographe2& p) { return p.PrixExpress(); }, optionNotOffered, false },
    { "FraisDePortEnPrix", [](const Photographe2& p) { return p.FraisDePortEnPrix(); }, feeNotCharged, false },
    { "FraisDePortEnPacks", [](const Photographe2& p) { return double(p.FraisDePortEnPacks()); }, feeNotCharged,
      false },
    { "FraisDePriseEnCharge", [](const Photographe2& p) { return p.FraisDePriseEnCharge(); }, feeNotCharged, false },
    { "MontantPalierDeLaCommande", [](const Photographe2& p) { return p.MontantPalierDeLaCommande(); }, feeNotCharged,
      true },
};

} // namespace

QList<TFeeProblem> PhotographerFeeProblems(const Photographe2& p)
{
    QList<TFeeProblem> out;
    for (const TFeeMember& f : kFeeMembers) {
        const double value = f.value(p);
        // An infinite value is a problem for a fee but not for the threshold, which fails only
        // when it is not a number.
        if (f.bound ? !ThresholdSet(value) : !FeeInRange(value))
            out.append({ QStringLiteral("%1=%2").arg(QLatin1String(f.member)).arg(value), f.effect() });
    }
    return out;
}

QStringList PhotographerFeeMembers()
{
    QStringList out;
    for (const TFeeMember& f : kFeeMembers)
        out << QLatin1String(f.member);
    return out;
}

QString PhotographerFeeEffect(const QString& member)
{
    // The name must match exactly, case included; the text answered is the one
    // PhotographerFeeProblems reports for that member.
    for (const TFeeMember& f : kFeeMembers)
        if (member == QLatin1String(f.member))
            return f.effect();
    return QString();
}

bool ThresholdSet(double value)
{
    return !std::isnan(value);
}

bool BelowThreshold(Currency amount, double threshold)
{
    if (!ThresholdSet(threshold))
        return false;
    // Within this bound the threshold fits the money grid with room to
    // spare; beyond it, any amount lies on the side its sign says.
    constexpr double onTheGrid = 1.0e14;
    // The sign decides without a conversion: a threshold of 1e20 or plus infinity has any amount
    // below it, -1e20 has none.
    if (std::fabs(threshold) >= onTheGrid)
        return threshold > 0;
    // An amount equal to the threshold is not below it: 50 against 50 answers false.
    return amount < Money::FromDouble(threshold);
}

qint32 ValueFromFile(qint32 value, qint32 low, qint32 high, const char* what, const char* member)
{
    // std::clamp requires that low is not above high. With 0 to 10, a 12 becomes 10 and is logged,
    // while a 7 passes silently.
    const qint32 kept = std::clamp(value, low, high);
    if (kept != value)
        LogWarnFmt(QStringLiteral("%s: %s %d out of range in the order file, %d kept"),
                   { QString::fromLatin1(what), QString::fromLatin1(member), value, kept });
    return kept;
}

void TirageFromFile(Tirage2& t, const char* what)
{
    // Takes the setter as a member pointer and calls it only when the value had to change: a
    // Largeur of 1200 is set to 1000, one of -5 to 0, and one of 30 is left alone.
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
