/*
 * Describes the order records and converts order values to and from the lab's conventions. The
 * LabOrderWire functions depend on their arguments alone and keep no state.
 */
#include "ULabOrderContracts.h"

#include <cmath>
#include <limits>

// Takes the parent because the photo-book and template records extend Commande2.
#define DESCRIBE(Cls, Parent, Xml)                                                         \
    KIOSK_RECORD_DESCRIBE(Cls##2, Parent, Xml, LabNs::DataContract, KIOSK_MEMBERS_##Cls##2) \
    KIOSK_ELEMENT_DESCRIBE(Cls, Cls##2)

DESCRIBE(Commande, TRemotable, "Commande")
DESCRIBE(LigneDeCommande, TRemotable, "LigneDeCommande")
DESCRIBE(CommandeAlbumCadre, TRemotable, "CommandeAlbumCadre")
DESCRIBE(CommandeAlbumPage, TRemotable, "CommandeAlbumPage")
DESCRIBE(CommandeAlbum, Commande2, "CommandeAlbum")
DESCRIBE(CommandeTemplateCadre, TRemotable, "CommandeTemplateCadre")
DESCRIBE(CommandeTemplate, Commande2, "CommandeTemplate")
DESCRIBE(CommandeIdNum, TRemotable, "CommandeIdNum")

void CommandeTemplate2::SetStartMonthCount(qint32 monthCount)
{
    // Division truncates toward zero, so -1 would otherwise give year 0 and month 0.
    if (monthCount < 0)
        throw EArgumentException(
            QStringLiteral("CommandeTemplate2.SetStartMonthCount: invalid month count %1").arg(monthCount));
    // Example: 24299 gives year 2024, then month 24299 - 24288 + 1 = 12.
    const qint32 year = monthCount / 12;
    setAnneeDepart(year);
    setMoisDepart(monthCount - 12 * year + 1);
}

namespace LabOrderWire {

double MoneyToWire(qint64 fixed4)
{
    return double(fixed4) / 10000.0;
}

qint64 MoneyFromWire(double amount)
{
    // Rounding comes before the range check, so the value tested is the one converted.
    const double scaled = std::round(amount * 10000.0);
    // 2^63 is exactly representable; every double below it converts.
    if (!std::isfinite(scaled) || scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        throw EArgumentException(QStringLiteral("LabOrderWire.MoneyFromWire: amount out of range (%1)").arg(amount));
    return qint64(scaled);
}

qint64 SizeInKiB(qint64 bytes)
{
    // 1023 bytes give 0 and 2047 give 1; a negative size counts as 0.
    return bytes < 0 ? 0 : bytes / 1024;
}

QString BorderColour(quint32 argb)
{
    // Zero padding keeps the alpha digits: 0x00FF0000 gives "00FF0000".
    return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper();
}

qint32 AlbumPageNumber(qint32 n, qint32 pageCount, bool isCover, bool printedCover, bool rectoVerso)
{
    // Covers are settled first, so the inner-page formulas never see them.
    if (isCover) {
        if (printedCover && n == 1)
            return 0;
        if (printedCover && n == pageCount)
            return 9999;
        return -1;
    }
    if (rectoVerso)
        return n - 2;
    // Page 3 gives 1, page 4 gives -1 and page 5 gives 2.
    return n % 2 == 1 ? n / 2 : -1;
}

} // namespace LabOrderWire

#undef DESCRIBE
