// The texts of the size buttons (prints and cards): the size label and the
// prefix's second line stand in "layouttext" under the picture, each wrapped
// to the button's width and as high as its lines; a change of that height
// is reported to the paged screen, which lays its pages out again.
#include "UCtrlProductSizeCard.h"
#include "UCtrlProductSizePrint.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

// The paged screen as the buttons see it: the outside heights reported.
class Recorder : public ICtrlToResize {
public:
    void CtrlResize(TTileButton* button) override { heights.push_back(button->getExternalHeight()); }
    std::vector<int> heights;
};

int lineHeight(QLabel* part)
{
    return part->fontMetrics().height();
}

TEST(ProductSizeButton, TheTextsStandUnderThePictureEachAsHighAsItsLines)
{
    struct Case {
        const char* name;
        bool card;
        int width;
        const char* caption;
        const char* prefix;
        int captionLines; // at least
        bool prefixShown;
    };
    const Case cases[] = {
        { "a size label alone", false, 220, "10 x 15", "", 1, false },
        { "a one-line prefix shows nothing more", false, 220, "10 x 15", "Pano", 1, false },
        { "a prefix of two lines shows its second", false, 220, "10 x 15", "Panorama\r\nMatt", 1, true },
        { "a long label on a narrow print wraps", false, 110, "Panoramic print 10 x 30 cm borderless", "", 2, false },
        { "a card's label and prefix", true, 220, "A5 card", "Folded\nSilk paper", 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TProductSizeTextButton> b;
        if (c.card)
            b = std::make_unique<TProductCardSizeButton>();
        else
            b = std::make_unique<TProductPrintSizeButton>();
        b->resize(c.width, 300);
        b->setCaption(QString::fromUtf8(c.caption));
        b->setPrefix(QString::fromUtf8(c.prefix));
        b->show();
        QLabel* text = b->textPart();
        QLabel* prefix = b->prefix2Part();
        QWidget* block = b->layoutTextPart();
        ASSERT_EQ(text->parentWidget(), block);
        ASSERT_EQ(prefix->parentWidget(), block);
        EXPECT_TRUE(text->wordWrap());
        EXPECT_GE(text->height(), c.captionLines * lineHeight(text));
        if (c.captionLines > 1)
            EXPECT_GE(text->height(), 2 * lineHeight(text)) << "wrapped, not cut";
        EXPECT_EQ(prefix->isVisible(), c.prefixShown);
        EXPECT_EQ(prefix->height() > 0, c.prefixShown);
        EXPECT_EQ(block->height(), text->height() + prefix->height()) << "\"layouttext\" holds the two";
        EXPECT_EQ(prefix->y(), text->height()) << "the prefix under the size label";
        // Under the picture, within the button.
        EXPECT_LE(b->resizePart()->geometry().bottom(), block->geometry().top());
        EXPECT_LE(block->geometry().right(), b->width());
        EXPECT_GE(block->geometry().left(), 0);
    }
}

TEST(ProductSizeButton, AChangeOfTheTextHeightIsReportedOnce)
{
    TProductPrintSizeButton b;
    b.resize(220, 300);
    b.setCaption(QStringLiteral("10 x 15"));
    b.ensurePolished(); // as on its screen: the style's own report is made
    Recorder screen;
    b.setCtrlToResize(&screen);
    const int before = b.getExternalHeight();
    b.setPrefix(QStringLiteral("Panorama\r\nMatt"));
    ASSERT_EQ(screen.heights.size(), 1u) << "the screen hears of the new height";
    EXPECT_EQ(screen.heights[0], b.getExternalHeight());
    EXPECT_GT(b.getExternalHeight(), before);
    b.setPrefix(QStringLiteral("Panorama\r\nMatt"));
    b.resize(220, 320);
    EXPECT_EQ(screen.heights.size(), 1u) << "the same texts report nothing more";
}

// In the phone design the page asks for texts as wide as itself: a size
// button keeps them within its own width.
TEST(ProductSizeButton, TheTextsNeverReachBeyondTheButton)
{
    TProductPrintSizeButton b;
    b.resize(150, 200);
    b.setCaption(QStringLiteral("Square print 30 x 30"));
    b.setTextAndDescMinWidth(600);
    EXPECT_FLOAT_EQ(b.textMargins(), 0);
    EXPECT_LE(b.layoutTextPart()->geometry().right(), b.width());
    EXPECT_GE(b.layoutTextPart()->geometry().left(), 0);
}

} // namespace
