// The main window's part in the product screens: the placeholder pictures
// of empty frames.
#include "AppTestSupport.h"

#include "UOrderImageFile.h"

#include <QImage>
#include <gtest/gtest.h>

// Asks the window for the example picture of a square, a landscape and a portrait frame, and
// checks the resource chosen, that asking again gives the same object, and that the picture file's
// proportions agree with the frame's.
TEST_F(MainNaviTest, EmptyFramesGetThePlaceholderOfTheirShape)
{
    TMainNavi w(fCfg.get(), World());
    struct Case {
        const char* name;
        float width, height;
        const char* resource;
    };
    // 100 by 99.99 must already count as landscape, so a tolerance of 0.01 or more when comparing
    // the sides would fail here.
    const Case cases[] = {
        { "square", 100.0f, 100.0f, "drop_img_ex_square" },
        { "a hair wider than high", 100.0f, 99.99f, "drop_img_ex_landscape" },
        { "higher than wide", 99.0f, 100.0f, "drop_img_ex_portrait" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOrderImageBase* img = w.GetDropImgExample(c.width, c.height);
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img, w.GetResImg(QString::fromLatin1(c.resource), QStringLiteral("jpg")));
        EXPECT_EQ(w.GetDropImgExample(c.width, c.height), img) << "kept once loaded";
        EXPECT_FALSE(img->IsImageValid()) << "a placeholder is no picture of the customer";
        // The picture itself has the frame's shape.
        auto* file = dynamic_cast<TOrderImageFile*>(img);
        ASSERT_NE(file, nullptr);
        const QImage picture(file->ImagePath());
        ASSERT_FALSE(picture.isNull());
        // Both comparisons are needed to tell three shapes apart: for 99 by 100 both are false,
        // which leaves only a portrait picture.
        EXPECT_EQ(picture.width() > picture.height(), c.width > c.height);
        EXPECT_EQ(picture.width() == picture.height(), c.width == c.height);
    }
}
