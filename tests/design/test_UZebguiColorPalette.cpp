// The colour palette: every colour it holds is fully opaque or fully
// transparent, whatever the program or the customer gives it.
#include "TestSupport.h"
#include "UZebguiColorPalette.h"

#include <QCheckBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Only the alpha is adjusted: 0 stays 0 and anything above becomes 255, so even 0x01 ends as 0xFF
// while the red, green and blue parts keep their values. The check box has to follow a colour set
// by the program.
TEST(ColorPalette, AColourIsKeptOpaqueOrTransparentOnly)
{
    struct Case {
        const char* name;
        QRgb given;
        QRgb kept;
    } cases[] = {
        { "opaque stays", 0xFF123456u, 0xFF123456u },
        { "transparent stays", 0x00123456u, 0x00123456u },
        { "half transparent becomes opaque", 0x80123456u, 0xFF123456u },
        { "almost transparent becomes opaque", 0x01123456u, 0xFF123456u },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TColorPalette palette(nullptr, true);
        palette.SetColor(c.given);
        EXPECT_EQ(palette.Color(), c.kept);
        EXPECT_EQ(palette.AlphaCheckBox()->isChecked(), qAlpha(c.kept) == 0);
    }
}

TEST(ColorPalette, TheTransparentBoxOnlyChangesTheAlpha)
{
    TColorPalette palette(nullptr, true);
    palette.SetColor(0xFF2A4BD7u);
    QSignalSpy changes(&palette, &TColorPalette::Change);
    palette.AlphaCheckBox()->setChecked(true);
    // The colour parts survive under an alpha of 0, which is what lets unticking the box bring the
    // same blue back.
    EXPECT_EQ(palette.Color(), 0x002A4BD7u);
    EXPECT_TRUE(palette.Transparency());
    palette.AlphaCheckBox()->setChecked(false);
    EXPECT_EQ(palette.Color(), 0xFF2A4BD7u);
    // One signal for each change of the box is the minimum; extra ones are accepted.
    EXPECT_GE(changes.count(), 2);
}

TEST(ColorPalette, ASwatchTapSetsItsColourAndClosesTheSwatches)
{
    QWidget window;
    window.resize(400, 500);
    auto* palette = new TColorPalette(&window, false);
    palette->move(10, 10);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(palette->Swatches().size(), 16u);
    palette->DropDown();
    // The popup may not be open as soon as DropDown returns, so the test waits for it before using
    // a swatch.
    ASSERT_TRUE(testsupport::waitFor([&] { return palette->PopupOpen(); }));
    window.grab().save(QStringLiteral("/tmp/shots/design_palette.png"));
    TColorButtonPicker* swatch = palette->Swatches()[10];
    ASSERT_TRUE(swatch->isVisible());
    QTest::mouseClick(swatch, Qt::LeftButton);
    // Swatches() and SwatchColors() must keep the same order, since the swatch at index 10 is
    // checked against the colour at index 10.
    EXPECT_EQ(palette->Color(), TColorPalette::SwatchColors()[10]);
    EXPECT_EQ(qAlpha(palette->Color()), 255);
    EXPECT_FALSE(palette->PopupOpen());
    // Without the transparency choice the check box is not offered.
    EXPECT_FALSE(palette->AlphaCheckBox()->isVisibleTo(palette->Popup()));
}
