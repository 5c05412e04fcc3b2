// Tile captions read in full under the kiosk's style sheet: the tiles of the
// "Sort photos by:" popup ("View by filename" is the longest caption and
// wraps) and of the view step with the same three tiles, in the kiosk and
// the phone-sized designs.
#include "ChoiceTestWindow.h"
#include "ScreensTestSupport.h"
#include "TestSupport.h"

#include "UAppStyle.h"
#include "UCtrlPopupImageSort.h"
#include "UCtrlTileChoiceChangeView.h"
#include "UPopupPanel.h"
#include "UQzguiButton.h"

#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

namespace S = WorkflowSteps;

namespace {

// What keeps a tile's caption from showing in full; empty when the wrapped
// caption fits its label and the label its tile.
QString captionCut(TTileButton* tile)
{
    // The label is looked up by its object name, so a renamed caption label is reported as "no
    // caption" and not passed over.
    auto* label = tile->findChild<QLabel*>(QStringLiteral("text"));
    if (!label)
        return QStringLiteral("no caption");
    if (!label->isVisibleTo(tile))
        return QStringLiteral("caption hidden");
    // The label's geometry is in its parent's coordinates, so comparing it with the tile's own
    // rect holds while the label is a direct child of the tile.
    if (!tile->rect().contains(label->geometry()))
        return QStringLiteral("caption %1,%2 %3x%4 beyond its tile %5x%6")
            .arg(label->x())
            .arg(label->y())
            .arg(label->width())
            .arg(label->height())
            .arg(tile->width())
            .arg(tile->height());
    // Polishing applies the style sheet's font to the label. Measured before that, the text could
    // be sized with another font than the one drawn.
    label->ensurePolished();
    const QRect room = label->contentsRect();
    const QFontMetrics fm(label->font());
    // The text is wrapped at the label's own width, with a height so large that it sets no limit.
    // A single word wider than the room cannot wrap, so it shows up as a needed width above the
    // room's.
    const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::AlignHCenter | Qt::TextWordWrap,
                                       label->text());
    if (need.width() > room.width() || need.height() > room.height())
        return QStringLiteral("caption needs %1x%2, has %3x%4")
            .arg(need.width())
            .arg(need.height())
            .arg(room.width())
            .arg(room.height());
    return QString();
}

struct Case {
    const char* name;
    TZebdesign design;
    QSize window;
};

// The name goes into the failure trace and into the screenshot's file name, so it must be unique
// within the table.
const Case kCases[] = {
    { "kiosk_1280x800", zebd_kiosk, QSize(1280, 800) },
    { "kiosk_1024x768", zebd_kiosk, QSize(1024, 768) },
    { "mobile_1280x800", zebd_mobile, QSize(1280, 800) },
};

TEST(TileCaptions, TheSortPopupsTilesShowTheirWholeCaptions)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new window is made for each case, so no layout carries over from one design or size to
        // the next.
        TestScreensWindow win(c.design);
        win.setStyleSheet(TAppStyle::StyleSheet());
        win.resize(c.window);
        win.workflowInit();
        win.show();
        TPopupPanel* panel = win.PopupPanel(QStringLiteral("PanelPopUpImageSort"));
        // A failed ASSERT leaves the whole test, not just this pass of the loop, so the cases
        // after it do not run.
        ASSERT_NE(panel, nullptr);
        auto popup = TCtrlCommonBase::Create<TCtrlPopupImageSort>(&win, panel, nullptr);
        win.popupAdd(popup);
        win.RunQueue();
        TTileButton* tiles[] = { popup->ButtonPhotoViewDate, popup->ButtonPhotoViewFolder,
                                 popup->ButtonPhotoViewFilename };
        // The array holds copies of the button pointers taken once, so waiting helps a tile that
        // is still hidden or without width, while a null one runs into the timeout.
        ASSERT_TRUE(testsupport::waitFor([&] {
            for (TTileButton* t : tiles)
                if (!t || !t->isVisible() || t->width() <= 0)
                    return false;
            return true;
        }));
        win.grab().save(ScreenShotPath(QStringLiteral("tile_captions_sort_%1").arg(QLatin1String(c.name))));
        for (TTileButton* t : tiles) {
            SCOPED_TRACE(t->objectName().toStdString());
            const QString cut = captionCut(t);
            EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
            // Both rectangles are in the parent's coordinates. A caption can fit its tile while
            // the tile itself is cut by the popup, hence this second check.
            EXPECT_TRUE(t->parentWidget()->rect().contains(t->geometry())) << "the tile is inside the popup";
        }
        win.popupClose(nullptr);
        win.RunQueue();
    }
}

TEST(TileCaptions, TheViewStepsTilesShowTheirWholeCaptions)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        TestScreensWindow win(c.design);
        win.setStyleSheet(TAppStyle::StyleSheet());
        win.resize(c.window);
        // The step is registered before the workflow is set up. Being declared after the window,
        // the registration also ends before the window is destroyed.
        StepRegistration<TCtrlTileChoiceChangeViewCommon> reg { S::TCtrlTileChoiceChangeViewCommon };
        win.workflowInit();
        win.show();
        win.goWorkflowStep(&S::TCtrlTileChoiceChangeViewCommon, false, true);
        win.RunQueue();
        // The cast gives null both when no step is active and when another step is, so the
        // assertion below also catches a switch that did not happen.
        auto* step = dynamic_cast<TCtrlTileChoiceChangeViewCommon*>(win.ActiveStep().get());
        ASSERT_NE(step, nullptr);
        TTileButton* tiles[] = { step->ButtonPhotoViewDate, step->ButtonPhotoViewFolder, step->ButtonPhotoViewFilename };
        ASSERT_TRUE(testsupport::waitFor([&] {
            for (TTileButton* t : tiles)
                if (!t || !t->isVisible() || t->width() <= 0)
                    return false;
            return true;
        }));
        win.grab().save(ScreenShotPath(QStringLiteral("tile_captions_view_%1").arg(QLatin1String(c.name))));
        for (TTileButton* t : tiles) {
            SCOPED_TRACE(t->objectName().toStdString());
            const QString cut = captionCut(t);
            EXPECT_TRUE(cut.isEmpty()) << cut.toStdString();
        }
        // The step is left before the case ends; the step and tile pointers must not be used from
        // here on.
        win.goWorkflowStep(&S::TCtrlConnec, false, false);
        win.RunQueue();
    }
}

} // namespace
