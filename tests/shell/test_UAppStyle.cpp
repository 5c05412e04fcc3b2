// The kiosk's style sheet: Qt drops a whole style sheet it cannot parse
// (one missing brace and none of the rules after it apply), and says so only
// in a warning, so the sheet is parsed here with the warnings caught.
#include "UAppStyle.h"

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <gtest/gtest.h>

namespace {
QStringList gWarnings;
void catchWarnings(QtMsgType, const QMessageLogContext&, const QString& message)
{
    gWarnings << message;
}
} // namespace

TEST(AppStyle, TheStyleSheetParsesWhole)
{
    const QString sheet = TAppStyle::StyleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_EQ(sheet.count(QLatin1Char('{')), sheet.count(QLatin1Char('}')));
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(catchWarnings);
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(sheet);
    QPushButton button;
    button.ensurePolished();
    qApp->setStyleSheet(before);
    qInstallMessageHandler(previous);
    for (const QString& w : gWarnings)
        EXPECT_FALSE(w.contains(QStringLiteral("Could not parse"))) << w.toStdString();
}
