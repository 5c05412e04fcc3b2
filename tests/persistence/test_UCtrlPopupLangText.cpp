// The language popup under the offscreen platform.
#include "UCtrlPopupLangText.h"
#include "ULangTexts.h"
#include "ULanguages.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

// Counts what the popup asks of its host. Tests that loop over cases reset it with calls = {},
// which works while a popup is alive because the callbacks reach it through the fixture.
struct Calls {
    QStringList sets;
    int loads = 0;
    int closeSelf = 0;
    int closeAll = 0;
};

class LangPopup : public ::testing::Test {
protected:
    // Points the language list at a new temporary folder, so no list file from another run can
    // change the number of buttons.
    void SetUp() override { TLanguages::SetLanguagesListPath(dir.path() + QStringLiteral("/lang_choices.xml")); }
    void TearDown() override
    {
        // The pending switch, the applied texts and the list path are static and outlive the
        // fixture. Left as they are, one test's language would show up in the next.
        TLangSwitch::ClearPending();
        TLangSwitch::Restore({});
        TLanguages::SetLanguagesListPath(QString());
    }
    std::unique_ptr<TCtrlPopupLangText> make(TCtrlPopupLangMode mode)
    {
        // The callbacks capture the fixture, so a popup must not outlive it; the tests keep theirs
        // in local pointers.
        TLangPopupHost host;
        host.languageSet = [this](const QString& iso, bool save) { calls.sets << iso + (save ? "+save" : ""); };
        // Only counts and loads nothing, so the popup stays in its waiting state until the test
        // calls LoadEnded().
        host.startLoad = [this](TCtrlPopupLangMode) { ++calls.loads; };
        host.closeSelf = [this] { ++calls.closeSelf; };
        host.closeAll = [this] { ++calls.closeAll; };
        auto p = std::make_unique<TCtrlPopupLangText>(host, nullptr, mode);
        p->resize(800, 1000);
        p->show();
        // Called after resize() and show(), so the popup already has its 800 x 1000 pixels when it
        // opens.
        p->OnOpen();
        return p;
    }
    QTemporaryDir dir;
    Calls calls;
};

} // namespace

TEST_F(LangPopup, ChoiceShowsOneButtonPerLanguageAndClosesPerMode)
{
    // A choice is written as the code plus "+save" if it is to be stored: "fr" for the customer,
    // "fr+save" for the kiosk. The last two numbers are the closing calls expected after the load.
    struct Case { const char* name; TCtrlPopupLangMode mode; QString set; int closeAll; int closeSelf; } cases[] = {
        { "customer choice closes every popup", TCtrlPopupLangMode::LangChoose, QStringLiteral("fr"), 1, 0 },
        { "kiosk choice is saved, closes itself", TCtrlPopupLangMode::LangChooseForKiosk, QStringLiteral("fr+save"), 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        calls = {};
        auto p = make(c.mode);
        for (const char* name : { "PanelPopupLangText", "GroupBoxPopupLangText", "VertScrollBoxPopupLangText", "LayoutPopUpLangText" })
            EXPECT_TRUE(p->findChild<QWidget*>(QString::fromLatin1(name))) << name;
        auto* layout = p->findChild<QWidget*>(QStringLiteral("LayoutPopUpLangText"));
        const auto buttons = layout->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 15);
        // Fifteen buttons in two columns need eight rows, the last one half filled: 8 x 80 = 640
        // pixels.
        EXPECT_EQ(layout->height(), 8 * 80) << "two columns of eight rows fit 1000 pixels";
        EXPECT_EQ(calls.loads, 0);
        auto* fr = p->findChild<QPushButton*>(QStringLiteral("btnLang_fr"));
        ASSERT_TRUE(fr);
        EXPECT_EQ(fr->text(), QStringLiteral("Français"));
        fr->click();
        EXPECT_EQ(calls.sets, QStringList { c.set });
        EXPECT_EQ(calls.loads, 1);
        EXPECT_TRUE(p->Waiting());
        EXPECT_TRUE(p->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupLangText"))->isHidden());
        p->OnBackgroundClick();
        // Neither way of closing may be used yet; the popup closes only once LoadEnded() reports
        // the end of the load.
        EXPECT_EQ(calls.closeSelf + calls.closeAll, 0) << "a click during a load does nothing";
        p->LoadEnded();
        EXPECT_EQ(calls.closeAll, c.closeAll);
        EXPECT_EQ(calls.closeSelf, c.closeSelf);
    }
}

// The fifteen languages stand whole in the popup on the kiosk's screens: no
// button lies outside what the popup shows (the list scrolled on a 800 and a
// 1080 pixel high screen), none overlaps another, each name fits its button.
TEST_F(LangPopup, EveryLanguageIsInSightOnTheKiosksScreens)
{
    const QSize sizes[] = { { 1280, 800 }, { 1920, 1080 }, { 1024, 600 }, { 800, 1000 } };
    for (const QSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + "x" + std::to_string(size.height()));
        // No callbacks are set, since this test only opens and measures the popup and clicks
        // nothing.
        TLangPopupHost host;
        auto p = std::make_unique<TCtrlPopupLangText>(host, nullptr, TCtrlPopupLangMode::LangChoose);
        p->resize(size);
        p->show();
        p->OnOpen();
        // Posted layout events have to run before positions are read, both here and again after
        // OnResize().
        QCoreApplication::processEvents();
        p->OnResize();
        QCoreApplication::processEvents();
        auto* scroll = p->findChild<QScrollArea*>(QStringLiteral("VertScrollBoxPopupLangText"));
        ASSERT_TRUE(scroll);
        // The viewport is the part of the scroll area in which content can be seen. It is mapped
        // to popup coordinates, like the buttons below, so that the rectangles can be compared.
        const QRect shown(scroll->viewport()->mapTo(p.get(), QPoint()), scroll->viewport()->size());
        auto* layout = p->findChild<QWidget*>(QStringLiteral("LayoutPopUpLangText"));
        const auto buttons = layout->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 15);
        for (int i = 0; i < buttons.size(); ++i) {
            QPushButton* b = buttons[i];
            SCOPED_TRACE(b->objectName().toStdString());
            const QRect r(b->mapTo(p.get(), QPoint()), b->size());
            EXPECT_TRUE(shown.contains(r)) << "at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height()
                                           << " outside " << shown.width() << "x" << shown.height();
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()));
            // Starting at i + 1 compares each pair once, 105 pairs for fifteen buttons.
            for (int j = i + 1; j < buttons.size(); ++j)
                EXPECT_FALSE(r.intersects(QRect(buttons[j]->mapTo(p.get(), QPoint()), buttons[j]->size())))
                    << "overlaps " << buttons[j]->objectName().toStdString();
        }
    }
}

// These modes offer no choice: opening starts the load and hides the group box, and LoadEnded()
// closes the popup itself.
TEST_F(LangPopup, LoadModesStartAtOnceAndIgnoreBackgroundClicks)
{
    for (auto mode : { TCtrlPopupLangMode::LangLoad, TCtrlPopupLangMode::LangsExport }) {
        calls = {};
        auto p = make(mode);
        EXPECT_EQ(calls.loads, 1);
        EXPECT_TRUE(p->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupLangText"))->isHidden());
        p->OnBackgroundClick();
        EXPECT_EQ(calls.closeSelf, 0);
        p->LoadEnded();
        EXPECT_EQ(calls.closeSelf, 1);
    }
    // The counterpart: in choice mode with no load running, a background click does close the
    // popup.
    calls = {};
    auto p = make(TCtrlPopupLangMode::LangChoose);
    p->OnBackgroundClick();
    EXPECT_EQ(calls.closeSelf, 1);
}

TEST_F(LangPopup, SwitchRetranslatesWidgetsButNotLanguageNames)
{
    QTemporaryDir cache;
    const QString folder = cache.path() + QLatin1Char('/');
    auto p = make(TCtrlPopupLangMode::LangChoose);
    // A child of the popup, so it is deleted with it and lies within the widget tree that is
    // retranslated.
    auto* label = new QLabel(QStringLiteral("Cancel"), p.get());
    // Loads part 4 and part 0 of the language, joins them into the pending dictionary and applies
    // it. SetPending() has to come before Apply(), and both parts stay alive until the lambda
    // ends.
    auto apply = [&](const char* code) {
        auto app = TLangTools::LoadLangFromXmlFile(folder, QString::fromLatin1(code), 4);
        auto com = TLangTools::LoadLangFromXmlFile(folder, QString::fromLatin1(code), 0);
        TLangSwitch::SetPending(TLangTools::PrepareLangDico(app.get(), com.get()));
        TLangSwitch::Apply([&] { TCtrlPopupLangText::RetranslateWidgets(p.get()); });
        TLangSwitch::ClearPending();
    };
    apply("de");
    EXPECT_EQ(label->text(), QStringLiteral("Abbrechen"));
    // Switches straight from German, without going back to English, so "Abbrechen" on the label
    // has to become "Annuler".
    apply("fr");
    EXPECT_EQ(label->text(), QStringLiteral("Annuler"));
    EXPECT_EQ(LangTexts::Shell::Cancel.Text(), QStringLiteral("Annuler"));
    // A language name must stay in its own language, even though its button belongs to the same
    // retranslated popup.
    EXPECT_EQ(p->findChild<QPushButton*>(QStringLiteral("btnLang_de"))->text(), QStringLiteral("Deutsch"));

    // Beside the test program, in the build folder it runs in.
    const QString shot = QCoreApplication::applicationDirPath() + QStringLiteral("/popup_lang.png");
    EXPECT_TRUE(p->grab().save(shot));
}
