/*
 * Holds the selection and naming rules of the card, designer-print and calendar steps as functions
 * without state. They read format and template records and return plain values, so nothing has to
 * be called in a set order. Texts come from the translation tables, and line breaks inside them
 * are flattened where a name has to stay on one line.
 */
#include "UTemplateChoices.h"

#include "UDesignedProducts.h"
#include "ULabTemplateContracts.h"
#include "ULangTexts.h"
#include "UTirageProduct.h"

#include <algorithm>

std::vector<int> TCardChoices::themesOffered(const std::vector<int>& codes, TTemplateType mode)
{
    // A mode other than the two tested keeps nothing, and codes of zero or below are dropped in
    // both.
    std::vector<int> kept;
    for (int code : codes) {
        if (mode == TTemplateType::ClassicTemplate && code > 0 && code < 100)
            kept.push_back(code);
        else if (mode == TTemplateType::DesignerPrint && code > 100)
            kept.push_back(code);
    }
    return kept;
}

QString TCardChoices::themeName(int code)
{
    // The second table is asked with the code itself, not with an offset from 101.
    QString name = code < 100 ? LangTexts::Screens::TemplateTypes.Text(code)
                              : LangTexts::Screens::TemplateTypesFrom101.Text(code);
    name.remove(QLatin1Char('\r'));
    name.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return name;
}

QString TCardChoices::themeResName(int code)
{
    // Pads with zeros to three digits: 7 gives "card007" and 101 gives "card101".
    return QStringLiteral("card%1").arg(code, 3, 10, QLatin1Char('0'));
}

QString TCardChoices::sizeDescription(const Tirage2& format)
{
    QString text;
    if (format.NumeroGroupePapier() > 0) {
        QString paper = LangTexts::Order::PaperTypes.Text(format.NumeroGroupePapier());
        paper.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text = paper + QLatin1Char('\n');
    }
    text += (format.TemplateRectoVerso() ? LangTexts::Screens::BothSides.Text()
                                         : LangTexts::Screens::SingleSide.Text())
        + QLatin1Char('\n');
    return text;
}

bool TCardChoices::backgroundFits(const Tirage2& chosen, const Tirage2& tplFormat, bool templateHasBack)
{
    // The test works one way only: a template that has a back is still accepted for a single-sided
    // card.
    if (chosen.TemplateRectoVerso() && !templateHasBack)
        return false;
    const bool same = chosen.TemplateHauteur() == tplFormat.TemplateHauteur()
        && chosen.TemplateLargeur() == tplFormat.TemplateLargeur();
    // A 100 x 150 format accepts a 150 x 100 template here. Both sides must match exactly, with no
    // tolerance.
    const bool turned = chosen.TemplateHauteur() == tplFormat.TemplateLargeur()
        && chosen.TemplateLargeur() == tplFormat.TemplateHauteur();
    return same || turned;
}

QString TCalendarChoices::caption(const QString& sizeLabel, bool monthly)
{
    if (!monthly)
        return sizeLabel;
    return sizeLabel.trimmed() + QStringLiteral(", ") + LangTexts::Screens::Pages.Text({ MonthlyPageCount });
}

void TCalendarChoices::pictureSize(const Tirage2& format, const ZebtemplateVelmora2& tpl, int& x, int& y)
{
    // Only an exact match keeps the size as it is. Any other paper size leads to the turned size,
    // without a check that the turned size matches.
    if (format.TemplateLargeur() == tpl.LargeurPapier() && format.TemplateHauteur() == tpl.HauteurPapier()) {
        x = format.TemplateLargeur();
        y = format.TemplateHauteur();
    } else {
        x = format.TemplateHauteur();
        y = format.TemplateLargeur();
    }
}

qint64 TCalendarChoices::buttonId(int index, const Tirage2& format)
{
    // The list index fills the upper 32 bits and the format id the lower ones, so index 2 adds
    // 8589934592. Two templates of one format differ by their index.
    return qint64(index) * (qint64(1) << 32) + qint64(TTirageProductBase::tirageFormatMakeID(&format));
}

qint32 TCalendarChoices::startDate(qint32 today, qint32 gridMin, qint32 gridMax)
{
    // Kept early enough for the twelve months to find their grids: a start
    // on the grid's last month would leave eleven pages without one.
    const qint32 latest = std::max(gridMin, gridMax - (MonthlyPageCount - 2));
    // With a grid from 24300 to 24323, latest is 24312, whose twelfth month is 24323. A today of
    // 24315 is then pulled back to 24312. The std::max above keeps latest from falling under
    // gridMin, since std::clamp is undefined when its bounds are reversed.
    return std::clamp(today + 1, gridMin, latest);
}
