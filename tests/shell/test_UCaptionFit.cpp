// A caption too long for its widget in some language takes a smaller step
// of its font, never a cut; with room again it is back to the sheet's size.
#include "UAppStyle.h"
#include "UCaptionFit.h"
#include "TextFit.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

QFont kioskFont(int px)
{
    QFont f(TAppStyle::FontFamily());
    f.setPixelSize(px);
    return f;
}

QSize needAt(int px, const QString& text)
{
    return QFontMetrics(kioskFont(px)).size(Qt::TextShowMnemonic, text);
}

bool waitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 200 && !done(); ++i)
        QTest::qWait(10);
    return done();
}

} // namespace

TEST(CaptionFit, TheLargestStepThatFitsIsChosen)
{
    const QString german = QStringLiteral("Zur Bestellung hinzufügen");
    const QString japanese = QStringLiteral("フォトブックをデザイン");
    struct Case {
        const char* name;
        QString text;
        QSize room;
        bool wrap;
        // Expected size, or 0: "below 20 and fits".
        int expected;
    };
    const QSize at20 = needAt(20, german);
    const QSize at16 = needAt(16, german);
    const Case cases[] = {
        { "fits at the sheet's size", german, at20, false, 20 },
        { "a third too long steps down", german, QSize(at16.width(), at20.height()), false, 16 },
        { "one pixel of rounding is no step", german, at20 - QSize(1, 1), false, 20 },
        { "nothing fits: the floor", german, QSize(20, 10), false, 11 },
        { "a line too tall steps down", japanese, QSize(4000, needAt(20, japanese).height() - 6), false, 0 },
        { "wrapped onto two lines fits at the sheet's size", german, QSize(at20.width() * 2 / 3, at20.height() * 2 + 4),
          true, 20 },
        { "one word wider than its line steps down", QStringLiteral("Speicherkarte"),
          QSize(needAt(20, QStringLiteral("Speicherkarte")).width() - 12, 200), true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int px = CaptionFitPixelSize(kioskFont(20), c.text, c.room, c.wrap, 20, 11);
        if (c.expected > 0) {
            EXPECT_EQ(px, c.expected);
        } else {
            EXPECT_LT(px, 20);
            EXPECT_GT(px, 11);
        }
    }
}

// The cart's "Add to order" button in a narrow tile, as the kiosk's sheet
// styles it: the text-fit check finds nothing once it is kept fitting, and a
// wider tile gives the sheet's size back.
TEST(CaptionFit, AButtonKeepsItsCaptionWhole)
{
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(TAppStyle::StyleSheet());
    {
        QWidget window;
        window.setObjectName(QStringLiteral("crossselling"));
        auto* row = new QHBoxLayout(&window);
        auto* button = new QPushButton(QStringLiteral("Ajouter à la commande"), &window);
        button->setObjectName(QStringLiteral("buttonprint"));
        button->setProperty("styleLookup", QStringLiteral("btnfloatingbigbottombar"));
        row->addWidget(button);
        button->setFixedWidth(200);
        window.resize(250, 80);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        button->ensurePolished();
        const int sheetPx = QFontInfo(button->font()).pixelSize();
        ASSERT_FALSE(testsupport::textFitProblems(&window).isEmpty()) << "the case shows a cut caption";

        CaptionFitKeep(button);
        EXPECT_TRUE(waitFor([&] { return testsupport::textFitProblems(&window).isEmpty(); }))
            << testsupport::textFitProblems(&window).join(u'\n').toStdString();
        EXPECT_LT(QFontInfo(button->font()).pixelSize(), sheetPx);

        button->setFixedWidth(600);
        window.resize(650, 80);
        EXPECT_TRUE(waitFor([&] { return QFontInfo(button->font()).pixelSize() == sheetPx; }));

        // A caption changed later is fitted too.
        button->setFixedWidth(200);
        button->setText(QStringLiteral("Zur Bestellung hinzufügen"));
        EXPECT_TRUE(waitFor([&] { return testsupport::textFitProblems(&window).isEmpty(); }))
            << testsupport::textFitProblems(&window).join(u'\n').toStdString();
    }
    qApp->setStyleSheet(before);
}

// A label with a sheet of its own (a scaled part of a screen) is not the
// fitting's to change.
TEST(CaptionFit, AWidgetsOwnSheetIsLeftAlone)
{
    QLabel label(QStringLiteral("Größe der Miniaturansichten:"));
    label.setStyleSheet(QStringLiteral("font-size: 30px;"));
    label.setFixedSize(60, 20);
    CaptionFitKeep(&label);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QTest::qWait(20);
    EXPECT_EQ(label.styleSheet(), QStringLiteral("font-size: 30px;"));
}

// The zoom gives the screen a sheet of a larger font, then the normal one
// again: a caption that took a smaller step at the larger size is back at
// the screen's font afterwards, not held at the step of the larger one.
TEST(CaptionFit, ACaptionFollowsItsScreensFontBackAfterAZoom)
{
    QWidget screen;
    auto* row = new QHBoxLayout(&screen);
    auto* label = new QLabel(QStringLiteral("Designabzüge"), &screen);
    row->addWidget(label);
    const int roomW = needAt(20, label->text()).width() + 4;
    label->setFixedWidth(roomW);
    screen.setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"));
    CaptionFitKeep(label);
    screen.resize(roomW + 40, 80);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    ASSERT_TRUE(waitFor([&] { return QFontInfo(label->font()).pixelSize() == 16; }));

    // Zoomed: 30 px does not fit, the caption takes a smaller step.
    screen.setStyleSheet(QStringLiteral("QLabel { font-size: 30px; }"));
    ASSERT_TRUE(waitFor([&] {
        const int px = QFontInfo(label->font()).pixelSize();
        return px < 30 && px > 16;
    })) << QFontInfo(label->font()).pixelSize();

    // Back to 100 %: the screen's 16 px fit, and the caption has them.
    screen.setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"));
    EXPECT_TRUE(waitFor([&] { return QFontInfo(label->font()).pixelSize() == 16; }))
        << QFontInfo(label->font()).pixelSize();
}

// Names side by side (the steps of the breadcrumb) kept in one step: the one
// that does not fit takes the others down with it, all of them fit, and with
// room again they are all back at the sheet's size; a name with a sheet of
// its own is left alone, and a name put in later is fitted with the others.
TEST(CaptionFit, NamesKeptTogetherShareOneStep)
{
    QWidget bar;
    auto* row = new QHBoxLayout(&bar);
    std::vector<QLabel*> names;
    auto add = [&](const QString& text) {
        auto* l = new QLabel(text, &bar);
        l->setWordWrap(true);
        l->setFixedSize(needAt(16, QStringLiteral("Choose Photos")).width() + 8, 40);
        row->addWidget(l);
        names.push_back(l);
        return l;
    };
    add(QStringLiteral("Fotos"));
    QLabel* longName = add(QStringLiteral("Bestellungsabschluss"));
    QLabel* own = add(QStringLiteral("Eigene"));
    own->setStyleSheet(QStringLiteral("font-size: 30px;"));
    bar.setStyleSheet(QStringLiteral("QLabel { font-size: 16px; }"));
    CaptionFitKeepTogether(&bar, [&] { return names; });
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    auto sizes = [&] {
        QSet<int> out;
        for (QLabel* l : names)
            if (l != own)
                out.insert(QFontInfo(l->font()).pixelSize());
        return out;
    };
    EXPECT_TRUE(waitFor([&] { return sizes().size() == 1 && *sizes().begin() < 16; })) << sizes().size();
    QStringList cut;
    for (QLabel* l : names)
        if (l != own)
            testsupport::textfit_detail::labelCheck(l, cut);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    EXPECT_EQ(own->styleSheet(), QStringLiteral("font-size: 30px;"));

    // A name put in later is fitted with the others.
    QLabel* later = add(QStringLiteral("Neu"));
    later->show();
    EXPECT_TRUE(waitFor([&] { return sizes().size() == 1; })) << sizes().size();

    // Room again: every name back at the sheet's size.
    longName->setFixedWidth(needAt(16, longName->text()).width() + 8);
    EXPECT_TRUE(waitFor([&] { return sizes() == QSet<int> { 16 }; })) << sizes().size();
}
