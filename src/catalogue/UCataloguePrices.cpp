/*
 * Rounds, formats and looks up catalogue prices, and answers from the store's record which guarded
 * features are on. It keeps no state but two translated texts, so the calls need no order. Money
 * and packs share one fixed-point type: the price type in TProductPrice decides whether a value is
 * rounded to the currency's decimals or to whole packs.
 */
#include "UCataloguePrices.h"

#include "UAppExceptions.h"
#include "UDebug.h"
#include "ULangText.h"

#include <limits>

int TCataloguePrices::CurrencyDecimals(const Monnaie2& currency)
{
    const qint32 d = currency.Decimals();
    if (d > 0)
        return d;
    return d < 0 ? 0 : 2;
}

Currency TCataloguePrices::priceRound(Currency price, const Monnaie2& currency)
{
    return Money::RoundTo(price, CurrencyDecimals(currency));
}

void TCataloguePrices::priceRound(TProductPrice& price, const Monnaie2& currency)
{
    price.price = PriceTypeIsPacks(price.priceType) ? Money::RoundTo(price.price, 0) : priceRound(price.price, currency);
}

QString TCataloguePrices::priceToStr(Currency price, bool seeSymbol, const Monnaie2& currency, QChar decimalPoint)
{
    const int decimals = CurrencyDecimals(currency);
    // Written from the rounded fixed-point value digit by digit, so that
    // the text never disagrees with the amount charged.
    const Currency rounded = Money::RoundTo(price, decimals);
    // The sign is taken after rounding, so a small negative amount that rounds to zero is written
    // without a minus. The magnitude is computed unsigned because the lowest negative value has no
    // positive counterpart.
    const bool negative = rounded < 0;
    const quint64 mag = negative ? quint64(0) - quint64(rounded) : quint64(rounded);
    QString text = QString::number(mag / quint64(Money::Scale));
    if (decimals > 0) {
        // Padded to the grid's four digits before cutting, or leading zeros would be lost: 12.05
        // leaves 500, written "0500" and cut to "05" for two decimals.
        QString frac = QStringLiteral("%1").arg(mag % quint64(Money::Scale), 4, 10, QLatin1Char('0'));
        // The grid has four decimals; a currency with more gets zeros.
        frac = decimals <= 4 ? frac.left(decimals) : frac + QString(decimals - 4, QLatin1Char('0'));
        text += decimalPoint + frac;
    }
    // Added before the symbol, so a symbol on the left stands in front of the minus.
    if (negative)
        text.prepend(QLatin1Char('-'));
    if (!seeSymbol)
        return text;
    const QString symbol = currency.Symbole() == QStringLiteral("?") ? currency.Code() : currency.Symbole();
    return currency.SymboleAgauche() ? symbol + QLatin1Char(' ') + text : text + QLatin1Char(' ') + symbol;
}

QString TCataloguePrices::pricePackToStr(int price, bool seeSymbol)
{
    static TLangText& txtPacks = TLangText::Create(QStringLiteral("%d packs"));
    return seeSymbol ? txtPacks.Text({ price }) : QString::number(price);
}

QString TCataloguePrices::priceToStr(const TProductPrice& price, bool seeSymbol, const Monnaie2& currency,
                                     QChar decimalPoint)
{
    if (!PriceTypeIsPacks(price.priceType))
        return priceToStr(price.price, seeSymbol, currency, decimalPoint);
    // Packs are stored on the same grid as money, so three packs are 3 times Scale. The range is
    // tested before the cast, which would otherwise cut off a large count.
    const qint64 packs = Money::RoundTo(price.price, 0) / Money::Scale;
    if (packs < std::numeric_limits<int>::min() || packs > std::numeric_limits<int>::max())
        throw EConvertError(QStringLiteral("TMainNavi.priceToStr: pack count out of range"));
    return pricePackToStr(int(packs), seeSymbol);
}

double TCataloguePrices::UnitPrice(const TPrintTarifList& prices, const Tirage2& tir)
{
    // With tiers 1 to 9 and 10 to 99 the first one answers; the second starts too high for a
    // single print. The price is returned as the tier holds it, unrounded.
    for (const Tarif2* tier : *prices.Items(tir.Id()))
        if (tier->QuantiteMinimale() <= 1 && tier->QuantiteMaximale() > 0)
            return tier->CoutEnPrix();
    return 0;
}

QString TCataloguePrices::PasswordForDirectPrintOrBurn(const Photographe2* phot)
{
    static TLangText& txtNoCode = TLangText::Create(
        QStringLiteral("Direct printing and disc burning are not available: the shop has not set their code."));
    if (!phot)
        throw Exception(QStringLiteral("TMainNavi.PasswordForDirectPrintOrBurn: unexpected context"));
    const QString code = phot->PasswordForImprimanteBorne();
    // Refusing an empty code here leaves "*" as the one source of an empty answer, so the caller
    // can read that as no code to ask.
    if (!phot->PasswordForImprimanteBorne_Specified() || code.isEmpty()) {
        LogDebug(QStringLiteral("Password for direct print or burn: no password sent -> refused"));
        throw EUser(txtNoCode);
    }
    if (code == QStringLiteral("*")) {
        LogDebug(QStringLiteral("Password for direct print or burn: password set to none"));
        return QString();
    }
    LogDebugFmt(QStringLiteral("Password for direct print or burn: password set to '%s'"), { code });
    return code;
}

bool TCataloguePrices::OperatorCodeSet(const Photographe2* phot)
{
    // The opposite of the refusal test in PasswordForDirectPrintOrBurn, and to be changed together
    // with it: otherwise a feature could be offered and then refused. A missing record answers
    // false here instead of raising.
    return phot && phot->PasswordForImprimanteBorne_Specified() && !phot->PasswordForImprimanteBorne().isEmpty();
}

bool TCataloguePrices::FrontPrintActivated(const Photographe2* phot)
{
    // One missing value is enough to turn the feature off, and so is a missing record.
    return phot && !phot->FrontPrintDateFormat().isEmpty() && !phot->FrontPrintWithDateMD5().isEmpty()
        && !phot->FrontPrintWithDateTimeMD5().isEmpty() && !phot->FrontPrintWithoutDateMD5().isEmpty();
}
