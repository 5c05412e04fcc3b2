// The notice of a kiosk start refused because another kiosk uses the data
// folder.
#include "UAppStart.h"

#include <QDir>
#include <QMessageBox>
#include <gtest/gtest.h>

// The notice of the refused start reads in the configured language, from
// the dictionaries built into the program (no language is in force yet).
TEST(KioskAlreadyRunningNoticeTest, ReadsInTheConfiguredLanguage)
{
    struct Case {
        const char* language;
        const char* text;
    } cases[] = {
        { "de", "Der Kiosk läuft auf diesem Computer bereits." },
        { "fr", "La borne est déjà lancée sur cet ordinateur." },
        { "en", "The kiosk is already running on this computer." },
        { "xx", "The kiosk is already running on this computer." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QMessageBox box;
        KioskAlreadyRunningNotice(box, QString::fromLatin1(c.language));
        EXPECT_EQ(box.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(box.icon(), QMessageBox::Warning);
        if (QLatin1String(c.language) == QLatin1String("de")) {
            box.show();
            QDir().mkpath(QStringLiteral("/tmp/shots"));
            box.grab().save(QStringLiteral("/tmp/shots/app_kiosk_already_running_de.png"));
        }
    }
}
