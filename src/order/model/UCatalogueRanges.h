#pragma once
// The sane ranges of the values that the lab's catalogue and the order files
// give for print formats, price steps, photo books and the store's fees. The catalogue refuses a record
// outside them (the product is not offered; a fee out of range leaves only
// its own option or fee out); a print format copied into an
// order file is brought back into them when the file is read. Inside these
// ranges the label, grouping and price arithmetic of the order model cannot
// overflow.
#include "ULabAlbumContracts.h"
#include "ULabPartyContracts.h"
#include "ULabPrintContracts.h"
#include "UProductPrice.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace CatalogueRanges {

// A side of a print, in centimetres (Largeur, Longueur).
inline constexpr qint32 kSideMaxCm = 1000;
// A side of a template page, in millimetres (TemplateLargeur, TemplateHauteur).
inline constexpr qint32 kPageSideMaxMm = 10000;
// Prints per pack.
inline constexpr qint32 kPackQtyMax = 10000;
// The largest price of one price step, in currency units or in packs: an
// order of the largest quantities (9999 prints of each of 9999 pictures)
// priced at it still fits the money type.
inline constexpr double kPriceMax = 1.0e6;
// Pages of a photo book, covers left out (NombrePagesMini, NombrePagesMaxi):
// a book is built page by page, so its count bounds the memory it takes.
inline constexpr qint32 kBookPagesMax = 1000;

// Empty when the print format's sizes lie in their ranges; otherwise the
// first value out of range, as "Member=value".
QString TirageProblem(const Tirage2& t);
// Empty when the price step can be charged: both costs are numbers from 0 to
// kPriceMax; otherwise the first cost that cannot, as "Member=value".
QString TarifProblem(const Tarif2& t);
// The same for a price step of a photo book.
QString AlbumPriceProblem(const PrixAlbum2& p);

// Empty when the photo book's page counts lie from 0 to kBookPagesMax;
// otherwise the first count out of range, as "Member=value".
QString AlbumPagesProblem(const AlbumPhotographe2& a);
// The store's fees and option prices (CD, index, express, shipping,
// handling), as the lab gives them. A value the order can compute with is a
// finite number from -kPriceMax to kPriceMax; zero or below means the option
// is not offered and the fee never charged. A value out of that range is
// taken the same way: one absurd figure of the store's record costs only its
// own option or fee, never the rest of the store.
bool FeeInRange(double value);
// The option is offered, the fee charged: in range and above 0.
bool FeeOffered(double value);
// What the order charges for it: the value on the money grid when offered,
// else 0.
Currency FeeCharged(double value);
// The same for a fee counted in whole packs.
Currency FeePacksCharged(qint64 packs);

// The handling fee's threshold is a bound, not a price: the fee is charged
// while the order amount lies below it, whatever number it is (a threshold
// of 0 or below never charges the fee, one beyond any order always does).
// Only a value that is no number counts as not set: the fee is not charged.
bool ThresholdSet(double value);
// The order amount lies below a set threshold.
bool BelowThreshold(Currency amount, double threshold);

// A fee or option price of the store out of range, or a threshold not set:
// "Member=value", and what the order does without it ("option not offered",
// "fee not charged").
struct TFeeProblem {
    QString value;
    QString effect;
};
// Every such fee, option price and threshold of the store, in the record's
// order; empty when all can be used. Zero and below are in range: they mean
// not offered, never charged.
QList<TFeeProblem> PhotographerFeeProblems(const Photographe2& p);
// The store record's members that hold those fees, option prices and the
// threshold; and what the order does without one of them (empty for any
// other member).
QStringList PhotographerFeeMembers();
QString PhotographerFeeEffect(const QString& member);

// A print format read from an order file: each size out of its range is
// brought to the nearest bound, with a warning naming `what`.
void TirageFromFile(Tirage2& t, const char* what);

// Any other whole number read from an order file, brought into [low, high];
// a value outside it is logged with `what` and `member`.
qint32 ValueFromFile(qint32 value, qint32 low, qint32 high, const char* what, const char* member);

} // namespace CatalogueRanges
