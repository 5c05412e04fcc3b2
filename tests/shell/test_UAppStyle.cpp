// The kiosk's style sheet: Qt drops every rule after a block left open, so
// one missing brace silently unstyles whole screens.
#include "UAppStyle.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(AppStyle, EveryRuleBlockIsClosedBeforeTheNextSelector)
{
    QString sheet = TAppStyle::StyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    sheet.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    int depth = 0;
    int line = 1;
    for (const QChar c : sheet) {
        if (c == QLatin1Char('\n'))
            ++line;
        else if (c == QLatin1Char('{'))
            ++depth;
        else if (c == QLatin1Char('}'))
            --depth;
        ASSERT_GE(depth, 0) << "a brace closes nothing, line " << line << " (comments removed)";
        ASSERT_LE(depth, 1) << "a rule opens inside another one, line " << line << " (comments removed)";
    }
    EXPECT_EQ(depth, 0) << "the last rule is not closed";
}
