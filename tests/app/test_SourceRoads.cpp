// The photo-source screen of the running kiosk over the demonstration shop:
// a customer who opens a source's guidance ("USB", "Camera Card", "Disc",
// "Phone") and comes back with "Go Back" chooses again from a clean screen:
// "Demo Images" and "Next Step" then lead on along the workflow, never back
// into the guidance left.
#include "BookRoadSupport.h"
#include "SendRoadSupport.h"

using namespace sendroads;
using testsupport::waitFor;

namespace {

namespace S = WorkflowSteps;

class SourceRoadTest : public bookroad::DemoShopTest {
protected:
    // Taps the visible button of that name once it shows.
    void tap(SendNavi& w, const char* name)
    {
        QPushButton* b = nullptr;
        ASSERT_TRUE(waitFor([&] { return bookroad::settled(w) && (b = visibleButton(&w, name)) != nullptr; }))
            << name << " | " << shown(w);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Waits until the window shows the step and has nothing left to do.
    void reached(SendNavi& w, const QString& tabName)
    {
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) == tabName && bookroad::settled(w); }))
            << "expected " << tabName.toStdString() << " | " << shown(w);
    }
};

TEST_F(SourceRoadTest, BackFromASourcesGuidanceTheNextChoiceLeadsOnNotBackIntoTheGuidance)
{
    SendNavi w(fCfg.get(), World());
    ASSERT_NO_FATAL_FAILURE(startKiosk(w));
    const QString source = S::TCtrlTileChoiceSourceMedia.TabName();
    ASSERT_NO_FATAL_FAILURE(tap(w, "ButtonHomePrints"));
    ASSERT_NO_FATAL_FAILURE(reached(w, source));
    w.grab().save(QStringLiteral("/tmp/shots/app_source_screen.png"));

    // Where the demonstration set leads from a source screen no guidance
    // was opened from.
    ASSERT_NO_FATAL_FAILURE(tap(w, "ButtonSourceMediaDemoImages"));
    ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != source && bookroad::settled(w); })) << shown(w);
    const QString ahead = bookroad::tab(w);
    ASSERT_NO_FATAL_FAILURE(tap(w, "breadcrumbBtnPrev"));
    ASSERT_NO_FATAL_FAILURE(reached(w, source));

    struct Case {
        const char* name;
        const char* tile;
        const TWorkflowStepClass& guidance;
        const char* then; // "Demo Images" or "Next Step"
    } cases[] = {
        { "USB, then Demo Images", "ButtonSourceMediaUSB", S::TCtrlMediaGuidanceUsb, "ButtonSourceMediaDemoImages" },
        { "USB, then Next Step", "ButtonSourceMediaUSB", S::TCtrlMediaGuidanceUsb, "breadcrumbBtnNext" },
        { "Camera Card, then Demo Images", "ButtonSourceMediaCameraCard", S::TCtrlMediaGuidanceCameraCard,
          "ButtonSourceMediaDemoImages" },
        { "Camera Card, then Next Step", "ButtonSourceMediaCameraCard", S::TCtrlMediaGuidanceCameraCard,
          "breadcrumbBtnNext" },
        { "Disc, then Demo Images", "ButtonSourceMediaDisc", S::TCtrlMediaGuidanceDisc, "ButtonSourceMediaDemoImages" },
        { "Disc, then Next Step", "ButtonSourceMediaDisc", S::TCtrlMediaGuidanceDisc, "breadcrumbBtnNext" },
        { "Phone, then Demo Images", "ButtonSourceMediaPhone", S::TCtrlTileChoiceSourcePhone,
          "ButtonSourceMediaDemoImages" },
        { "Phone, then Next Step", "ButtonSourceMediaPhone", S::TCtrlTileChoiceSourcePhone, "breadcrumbBtnNext" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(tap(w, c.tile));
        ASSERT_NO_FATAL_FAILURE(reached(w, c.guidance.TabName()));
        w.grab().save(QStringLiteral("/tmp/shots/app_source_guidance_%1.png").arg(QLatin1String(c.tile)));
        ASSERT_NO_FATAL_FAILURE(tap(w, "breadcrumbBtnPrev"));
        ASSERT_NO_FATAL_FAILURE(reached(w, source));
        ASSERT_NO_FATAL_FAILURE(tap(w, c.then));
        ASSERT_TRUE(waitFor([&] { return bookroad::tab(w) != source && bookroad::settled(w); })) << shown(w);
        EXPECT_EQ(bookroad::tab(w).toStdString(), ahead.toStdString()) << "not back into the guidance left";
        // Back to the source screen for the next case.
        ASSERT_NO_FATAL_FAILURE(tap(w, "breadcrumbBtnPrev"));
        ASSERT_NO_FATAL_FAILURE(reached(w, source));
    }
}

} // namespace
