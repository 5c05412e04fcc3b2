// The popups the design editors open for pictures and backgrounds, on the
// photo-book editor of a test window: the image-select popup behind "Add
// Photos" (its texts, its ticks that reach the book at once, and the strip
// refilled however the popup goes), the background popup of the mobile
// design (its own "Apply to all pages", its close after a choice, the photo
// button) and a photo as page background.
#include "AlbumDesignFixture.h"

#include "UCtrlPopupChangeBackground.h"
#include "UCtrlPopupImageSelect.h"
#include "ULanguages.h"
#include "UPopupPanel.h"
#include "UlangDico.h"

#include <QScrollArea>
#include <QTemporaryDir>

#include <functional>

namespace {

using albumdesign::ColourImage;
using albumdesign::DesignAlbumFixture;

// ---------------------------------------------------------------------------
// Rules

TEST(ImageSelectRules, TheRequestTextFollowsTheProductAndItsLimits)
{
    struct Case {
        const char* name;
        bool book;
        int framesPerPage;
        int min;
        int max;
        const char* text;
    } cases[] = {
        { "book, automatic frames, a range", true, -1, 20, 40, "Select 20 - 40 Photos" },
        { "book, automatic frames, equal limits", true, -1, 20, 20, "Please select 20 Photos" },
        { "book, automatic frames, no maximum", true, -1, 20, 0, "Please select 20 Photos" },
        { "book of blank pages", true, 0, 20, 40, "Please select Photos" },
        { "book, fixed frames per page", true, 2, 10, 40, "Please select 10 Photos" },
        { "calendar", false, -1, 13, 40, "Please select 13 Photos" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TImageSelectRules::requestText(c.book, c.framesPerPage, c.min, c.max), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(TImageSelectRules::countText(0), QString());
    EXPECT_EQ(TImageSelectRules::countText(3), QStringLiteral("3 Selected"));
}

// A count of one reads in the singular in each language ("Please select 1
// Photos", "1 seleccionadas" were read before).
TEST(ImageSelectRules, ACountOfOneReadsInTheSingular)
{
    struct Case {
        const char* lang;
        std::function<QString()> text;
        const char* expected;
    } cases[] = {
        { "en", [] { return TImageSelectRules::requestText(false, -1, 1, 0); }, "Please select 1 Photo" },
        { "en", [] { return TImageSelectRules::requestText(true, 2, 1, 40); }, "Please select 1 Photo" },
        { "en", [] { return TImageSelectRules::requestText(false, -1, 2, 0); }, "Please select 2 Photos" },
        { "en", [] { return TImageSelectRules::countText(1); }, "1 Selected" },
        { "en", [] { return TImageSelectRules::printCountText(1); }, "1 print" },
        { "en", [] { return TImageSelectRules::printCountText(48); }, "48 prints" },
        { "ES", [] { return TImageSelectRules::requestText(false, -1, 1, 0); }, "Seleccione 1 foto" },
        { "ES", [] { return TImageSelectRules::requestText(false, -1, 3, 0); }, "Seleccione 3 fotos" },
        { "ES", [] { return TImageSelectRules::countText(1); }, "1 seleccionada" },
        { "ES", [] { return TImageSelectRules::countText(2); }, "2 seleccionadas" },
        { "fr", [] { return TImageSelectRules::countText(1); }, "1 sélectionnée" },
        { "de", [] { return TImageSelectRules::printCountText(1); }, "1 Abzug" },
        { "de", [] { return TImageSelectRules::printCountText(48); }, "48 Abzüge" },
        { "de", [] { return TImageSelectRules::printCountText(0); }, "" },
    };
    QTemporaryDir noLabCopy;
    const QString folder = noLabCopy.path() + QLatin1Char('/');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + ": " + c.expected);
        auto app = TLangTools::LoadLangFromXmlFile(folder, QString::fromLatin1(c.lang), 4);
        auto com = TLangTools::LoadLangFromXmlFile(folder, QString::fromLatin1(c.lang), 0);
        TLangSwitch::SetPending(TLangTools::PrepareLangDico(app.get(), com.get()));
        TLangSwitch::Apply({});
        TLangSwitch::ClearPending();
        // As the customer reads it: without the invisible marker that keeps
        // two equal translations of a dictionary apart.
        EXPECT_EQ(c.text().remove(TLangTools::DupMarker), QString::fromUtf8(c.expected));
    }
    TLangSwitch::Restore({});
}

TEST(ImageSelectRules, ButtonsAndBarFollowTheDesignAndTheRoom)
{
    struct Case {
        const char* name;
        bool mobile, wideLeft, wideRight, keepWidth;
        QMargins margins;
        int width;
    } cases[] = {
        { "kiosk", false, false, false, false, QMargins(10, 10, 10, 10), 200 },
        { "kiosk, wide right (next)", false, false, true, false, QMargins(10, 10, 20, 10), 200 },
        { "kiosk, wide left (options)", false, true, false, false, QMargins(20, 10, 10, 10), 200 },
        { "mobile: no wide margins", true, true, true, false, QMargins(2, 4, 2, 0), 180 },
        { "mobile, width kept", true, false, false, true, QMargins(2, 4, 2, 0), 200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = TImageSelectRules::buttonLayout(c.mobile, c.wideLeft, c.wideRight, c.keepWidth);
        EXPECT_EQ(g.margins, c.margins);
        EXPECT_EQ(g.width, c.width);
    }
    // A 600-wide popup outside the mobile design halves the bar; the phone
    // design starts lowering it below 500; a bar taller than a tenth of the
    // popup is lowered further.
    EXPECT_DOUBLE_EQ(TImageSelectRules::barScale(600, 800, 61, false), 0.5);
    EXPECT_DOUBLE_EQ(TImageSelectRules::barScale(1280, 800, 61, false), 1);
    EXPECT_DOUBLE_EQ(TImageSelectRules::barScale(600, 800, 61, true), 1);
    EXPECT_DOUBLE_EQ(TImageSelectRules::barScale(250, 800, 61, true), 0.5);
    EXPECT_DOUBLE_EQ(TImageSelectRules::barScale(1280, 305, 61, false), 0.5);
    // The buttons are placed from the bar's unscaled width.
    const auto xs = TImageSelectRules::barButtonsX(600, 0.5);
    EXPECT_DOUBLE_EQ(xs[0], 1200 - 580);
    EXPECT_DOUBLE_EQ(xs[1], 1200 - 410);
    EXPECT_DOUBLE_EQ(xs[2], 1200 - 240);
}

// ---------------------------------------------------------------------------
// The popups on the photo-book editor

// A picture handed over as a list cell does: it records what it is told.
class DraggedPicture : public IDragOrderImage {
public:
    explicit DraggedPicture(TOrderImageBase* image) : fImage(image) { }
    TOrderImageBase* DraggedImage() override { return fImage; }
    void DraggedImageDetach(TOrderImageBase* img) override
    {
        if (img == fImage)
            detached = true;
    }
    void DropUseEnd() override { ++ends; }

    TOrderImageBase* fImage;
    bool detached = false;
    int ends = 0;
};

struct ImagePopupsFixture : DesignAlbumFixture {
    // Pictures the book does not have yet; the book keeps those it takes.
    std::vector<std::unique_ptr<ColourImage>> extra;
    ColourImage* newPicture(const QString& id, bool valid = true)
    {
        extra.push_back(std::make_unique<ColourImage>(id, QColor(150, 80, 200)));
        extra.back()->fValid = valid;
        return extra.back().get();
    }
    // Taken by the book, the picture is the order's: the test lets go of it.
    void keptByBook(ColourImage* image)
    {
        for (auto& p : extra)
            if (p.get() == image)
                (void)p.release();
    }
    template <class P>
    P* shownPopup()
    {
        return dynamic_cast<P*>(win.popupShownGet(0).get());
    }
    bool inStrip(TCtrlDesignAlbum* ed, TOrderImageBase* image)
    {
        settle();
        return ed->listViewImages() && ed->listViewImages()->elementByData(image) != nullptr;
    }
};

TEST_F(ImagePopupsFixture, AddPhotosOpensThePopupWhoseTicksReachTheBookAtOnce)
{
    TCtrlDesignAlbum* ed = open(4);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_TRUE(ed->buttonAddPhoto()->isEnabled());
    QTest::mouseClick(ed->buttonAddPhoto(), Qt::LeftButton);
    settle();
    auto* popup = shownPopup<TCtrlPopupImageSelect>();
    ASSERT_NE(popup, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_NE(popup->List(), nullptr);
    EXPECT_TRUE(popup->List()->isVisible());
    EXPECT_EQ(popup->btnPopupSelectImageNext->text(), QStringLiteral("Return to Editor"));
    EXPECT_EQ(popup->PanelNbImgSelectionCountText()->text(), QStringLiteral("4 Selected"));
    EXPECT_TRUE(popup->PanelNbImgSelection()->isVisible());
    EXPECT_FALSE(popup->PanelNbImgSelectionText()->text().isEmpty());

    // A tick adds the picture to the book and tells the editor; a second
    // tick takes it out again; the counts follow each time.
    ColourImage* added = newPicture(QStringLiteral("new1"));
    const int changes = win.OrderChanges;
    DraggedPicture tick(added);
    popup->ImageChoose(&tick);
    EXPECT_TRUE(product->IsImageUsed(added));
    EXPECT_TRUE(popup->HasImageChosen(added));
    EXPECT_TRUE(tick.detached) << "the book owns the very picture now";
    EXPECT_EQ(tick.ends, 1);
    EXPECT_EQ(win.OrderChanges, changes + 1);
    popup->selectionInfoUpdate();
    EXPECT_EQ(popup->PanelNbImgSelectionCountText()->text(), QStringLiteral("5 Selected"));
    keptByBook(added);

    DraggedPicture untick(added);
    popup->ImageChoose(&untick);
    EXPECT_FALSE(product->IsImageUsed(added));
    EXPECT_EQ(untick.ends, 1);
    popup->selectionInfoUpdate();
    EXPECT_EQ(popup->PanelNbImgSelectionCountText()->text(), QStringLiteral("4 Selected"));
    // (The order keeps the picture object: it stays the order's photo.)

    // An unreadable picture changes nothing, but the counts are refreshed.
    ColourImage* broken = newPicture(QStringLiteral("broken"), false);
    DraggedPicture brokenTick(broken);
    const int before = win.OrderChanges;
    popup->ImageChoose(&brokenTick);
    EXPECT_FALSE(product->IsImageUsed(broken));
    EXPECT_FALSE(brokenTick.detached);
    EXPECT_EQ(brokenTick.ends, 1);
    EXPECT_EQ(win.OrderChanges, before + 1);
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    win.grab().save(QStringLiteral("/tmp/shots/design_image_select_popup.png"));

    // "Return to Editor": the popup goes, the strip lists the new picture.
    ColourImage* last = newPicture(QStringLiteral("new2"));
    DraggedPicture tick2(last);
    popup->ImageChoose(&tick2);
    keptByBook(last);
    QTest::mouseClick(popup->btnPopupSelectImageNext, Qt::LeftButton);
    settle();
    EXPECT_EQ(win.popupShownGet(0), nullptr);
    EXPECT_TRUE(inStrip(ed, last));
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

TEST_F(ImagePopupsFixture, APopupClosedByTheWindowStillRefillsTheStrip)
{
    TCtrlDesignAlbum* ed = open(4);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->addPhotosClick();
    settle();
    auto popup = std::dynamic_pointer_cast<TCtrlPopupImageSelect>(win.popupShownGet(0));
    ASSERT_NE(popup, nullptr);
    ColourImage* added = newPicture(QStringLiteral("new1"));
    DraggedPicture tick(added);
    popup->ImageChoose(&tick);
    keptByBook(added);
    EXPECT_FALSE(inStrip(ed, added));
    // Not by its button: the window closes it (a step change, a reset).
    win.popupClose(popup);
    settle();
    EXPECT_FALSE(popup->Opened());
    EXPECT_TRUE(inStrip(ed, added)) << "the picture the customer added is not lost from view";
    // Closed, the popup's list and bar are gone from the panel.
    EXPECT_EQ(popup->List(), nullptr);
    EXPECT_EQ(popup->VertScrollBoxContainer(), nullptr);
    EXPECT_EQ(popup->BtnOptions(), nullptr);
}

TEST_F(ImagePopupsFixture, APhotoBecomesThePageBackgroundOverItsBackgroundFrame)
{
    TCtrlDesignAlbum* ed = open(4);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    TCustomizedPageBase* shown = ed->pageSelected();
    ASSERT_NE(shown, nullptr);
    auto* albumPage = dynamic_cast<TCustomizedAlbumPageBase*>(shown);
    ASSERT_NE(albumPage, nullptr);
    ASSERT_NE(albumPage->getFrameBackground(), nullptr);
    EXPECT_EQ(ed->imageJumpTitle(cpijo_changeBackgroundThisPage), QStringLiteral("Use a photo as background:"));

    ColourImage* photo = newPicture(QStringLiteral("bgphoto"));
    DraggedPicture pick(photo);
    ed->OnImageClick(nullptr, cpijo_changeBackgroundThisPage, &pick);
    keptByBook(photo);
    EXPECT_EQ(pick.ends, 1);
    EXPECT_TRUE(product->IsImageUsed(photo));
    auto frames = shown->CustomizedFrameList().ToArray();
    int bgAt = -1;
    for (int i = 0; i < int(frames.size()); ++i)
        if (frames[i]->TypeFrame() == TTypeFrame::FrameBackground)
            bgAt = i;
    ASSERT_GE(bgAt, 0);
    ASSERT_LT(bgAt + 1, int(frames.size()));
    TCustomizedFrame* user = frames[bgAt + 1];
    EXPECT_EQ(user->TypeFrame(), TTypeFrame::FrameBgUser);
    EXPECT_EQ(user->Image(), photo);
    EXPECT_EQ(user->Width(), frames[bgAt]->Width());
    EXPECT_EQ(user->Height(), frames[bgAt]->Height());
    EXPECT_EQ(ed->frameSelected(), user);
    // The other pages keep their backgrounds.
    for (TCustomizedFrame* f : page(4)->CustomizedFrameList())
        EXPECT_NE(f->TypeFrame(), TTypeFrame::FrameBgUser);

    // A second photo replaces the first; "all pages" reaches every
    // customizable page, the covers keep theirs.
    ColourImage* second = newPicture(QStringLiteral("bgphoto2"));
    DraggedPicture pick2(second);
    ed->OnImageClick(nullptr, cpijo_changeBackgroundAllPages, &pick2);
    keptByBook(second);
    for (int i = 0; i < pageCount(); ++i) {
        SCOPED_TRACE(i);
        int users = 0;
        for (TCustomizedFrame* f : page(i)->CustomizedFrameList())
            if (f->TypeFrame() == TTypeFrame::FrameBgUser) {
                ++users;
                EXPECT_EQ(f->Image(), second);
            }
        const bool takes = page(i)->IsCustomizable() && dynamic_cast<TCustomizedAlbumPageBase*>(page(i))->getFrameBackground();
        EXPECT_EQ(users, takes ? 1 : 0);
    }
    // A background of the range replaces the photo again.
    ed->albumBackgroundApply(shown, ed->bgAlbumByIndex(0), shown);
    for (TCustomizedFrame* f : shown->CustomizedFrameList())
        EXPECT_NE(f->TypeFrame(), TTypeFrame::FrameBgUser);
}

struct MobileBackgroundFixture : ImagePopupsFixture {
    MobileBackgroundFixture() { win.SetDesign(zebd_mobile); }
};

TEST_F(MobileBackgroundFixture, TheBackgroundPopupAppliesWithItsOwnBoxAndCloses)
{
    TCtrlDesignAlbum* ed = open(4);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    ed->goToPageIndex(2);
    ed->ButtonChangeBackgroundMobileClick();
    settle();
    auto popup = std::dynamic_pointer_cast<TCtrlPopupChangeBackgroundAlbum>(win.popupShownGet(0));
    ASSERT_NE(popup, nullptr) << win.Errors.join('\n').toStdString();
    ASSERT_NE(popup->Grid(), nullptr);
    EXPECT_EQ(popup->Grid()->thumbCount(), 3);
    EXPECT_FALSE(popup->CheckBoxBackgroundAll()->isChecked());
    EXPECT_EQ(popup->ButtonPhotoBackground()->text(), QStringLiteral("Choose a photo as background"));
    QDir().mkpath(QStringLiteral("/tmp/shots"));
    // The grid's pictures drawn, then the popup as the customer sees it.
    for (int i = 0; i < 3; ++i) {
        TOrderImageBase* picture = ed->bgAlbumByIndex(i)->Image();
        ASSERT_TRUE(testsupport::waitFor([&] {
            settle();
            return win.BitmapCache(picture, 100, 100, TOrderBitmapMode::obm_sizeMax)->IsBitmapLoaded();
        }));
    }
    settle();
    win.grab().save(QStringLiteral("/tmp/shots/design_background_popup_album.png"));

    // The popup's box says "all pages" even though the editor has none.
    popup->CheckBoxBackgroundAll()->setChecked(true);
    TZebguiAlbumBackground* grid = popup->Grid();
    QTest::mouseClick(grid, Qt::LeftButton, Qt::NoModifier, grid->thumbPictureRect(1).center().toPoint());
    EXPECT_TRUE(popup->Opened()) << "a tap on the grid is no tap beside the popup";
    win.RunQueue();
    settle();
    EXPECT_FALSE(popup->Opened()) << "the popup closes after a choice";
    EXPECT_EQ(win.popupShownGet(0), nullptr);
    for (int i = 0; i < pageCount(); ++i) {
        auto* p = dynamic_cast<TCustomizedAlbumPageBase*>(page(i));
        SCOPED_TRACE(i);
        if (p && p->IsCustomizable() && dynamic_cast<TCustomizedAlbumPage*>(p))
            EXPECT_EQ(p->BgAlbum()->Id(), 302);
    }
}

TEST_F(MobileBackgroundFixture, ThePhotoButtonOpensTheChooserInTheModeOfTheBox)
{
    struct Asked {
        TCtrlPopupImageJumpOp op;
        bool notifIsEditor;
    };
    std::vector<Asked> asked;
    TCtrlDesignAlbum* ed = open(4);
    ASSERT_NE(ed, nullptr) << win.Errors.join('\n').toStdString();
    // The chooser of the product screens stands in as a plain popup.
    TPopupPanel* jumpPanel = ed->popupPanel(QStringLiteral("PanelPopUpImageJump"));
    ASSERT_NE(jumpPanel, nullptr);
    ImageJumpPopupCreate.Set([&](TCtrlPopupImageJumpOp op, ICtrlPopupImageJumpNotifRef notif, TPopupPanel* bg) {
        asked.push_back({ op, dynamic_cast<TCtrlDesignAlbum*>(notif.get()) == ed });
        return IMainPopupControllerRef(TCtrlCommonBase::Create<TCtrlPopupHard>(&win, bg));
    });
    for (bool all : { false, true }) {
        SCOPED_TRACE(all);
        ed->ButtonChangeBackgroundMobileClick();
        settle();
        auto popup = std::dynamic_pointer_cast<TCtrlPopupChangeBackgroundAlbum>(win.popupShownGet(0));
        ASSERT_NE(popup, nullptr);
        popup->CheckBoxBackgroundAll()->setChecked(all);
        QTest::mouseClick(popup->ButtonPhotoBackground(), Qt::LeftButton);
        win.RunQueue();
        EXPECT_FALSE(popup->Opened());
        auto chooser = win.popupShownGet(0);
        ASSERT_NE(chooser, nullptr) << "the chooser is open";
        EXPECT_EQ(std::dynamic_pointer_cast<TCtrlPopupChangeBackgroundAlbum>(chooser), nullptr);
        win.popupClose(chooser);
        settle();
    }
    ImageJumpPopupCreate.Set(nullptr);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].op, cpijo_changeBackgroundThisPage);
    EXPECT_EQ(asked[1].op, cpijo_changeBackgroundAllPages);
    EXPECT_TRUE(asked[0].notifIsEditor && asked[1].notifIsEditor);
    EXPECT_TRUE(win.Errors.isEmpty()) << win.Errors.join('\n').toStdString();
}

} // namespace
