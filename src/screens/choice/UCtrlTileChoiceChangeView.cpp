/*
 * Shows three tiles that set how the photo source groups its pictures, then returns to the
 * previous step. The constructor fetches the icons, OnOpen builds the tiles with them, and
 * createButtons lists the tiles and sets their size for the design in use. A click goes through
 * one of the virtual groupBy... methods to groupBy, which stores the grouping and leaves.
 */
#include "UCtrlTileChoiceChangeView.h"

#include "ULangText.h"
#include "UMainFrameTypes.h"
#include "UQzguiButton.h"
#include "UScreensResources.h"
#include "UWorkflowDataSource.h"

namespace {
TLangText& txtDate = TLangText::Create(QStringLiteral("View by date"));
TLangText& txtFolder = TLangText::Create(QStringLiteral("View by folder"));
TLangText& txtFilename = TLangText::Create(QStringLiteral("View by filename"));
constexpr float kChangeViewTileW = 270;
constexpr float kChangeViewTileH = 350;
} // namespace

TCtrlTileChoiceChangeViewBase::TCtrlTileChoiceChangeViewBase(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlTileChoiceBase(main, stepTabItem)
    , svgDocClock(TScreensResources::Svg(QStringLiteral("clock")))
    , svgDocFolder(TScreensResources::Svg(QStringLiteral("folder")))
    , svgDocFileImage(TScreensResources::Svg(QStringLiteral("file_image")))
{
}

TTileButton* TCtrlTileChoiceChangeViewBase::AddTileButton(const QString& caption, QSvgRenderer* svg)
{
    TTileButton* b = TCtrlTileChoiceBase::AddTileButton(caption, svg);
    b->resize(b->width(), b->width());
    // With no main frame the standard style is used; createButtons chooses its size by the same
    // test, so style and size agree.
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    KioskSetStyleLookup(b, mobile ? QStringLiteral("btntilemediamobile") : QStringLiteral("btntilemedia"));
    return b;
}

void TCtrlTileChoiceChangeViewBase::OnOpen(IMainFrame* main)
{
    TCtrlTileChoiceBase::OnOpen(main);
    ButtonPhotoViewDate = AddTileButton(txtDate.Text(), svgDocClock);
    ButtonPhotoViewDate->setObjectName(QStringLiteral("ButtonPhotoViewDate"));
    ButtonPhotoViewFolder = AddTileButton(txtFolder.Text(), svgDocFolder);
    ButtonPhotoViewFolder->setObjectName(QStringLiteral("ButtonPhotoViewFolder"));
    ButtonPhotoViewFilename = AddTileButton(txtFilename.Text(), svgDocFileImage);
    ButtonPhotoViewFilename->setObjectName(QStringLiteral("ButtonPhotoViewFilename"));
    // The handlers call virtual methods through this, so a derived screen can change what a tile
    // does by overriding the method, without connecting again. The tile is the context object, so
    // the connection ends with it.
    QObject::connect(ButtonPhotoViewDate, &QAbstractButton::clicked, ButtonPhotoViewDate, [this] { groupByDate(); });
    QObject::connect(ButtonPhotoViewFolder, &QAbstractButton::clicked, ButtonPhotoViewFolder,
                     [this] { groupByFolder(); });
    QObject::connect(ButtonPhotoViewFilename, &QAbstractButton::clicked, ButtonPhotoViewFilename,
                     [this] { groupByFileName(); });
}

void TCtrlTileChoiceChangeViewBase::createButtons()
{
    c.fButtonList.clear();
    for (TTileButton* b : { ButtonPhotoViewDate, ButtonPhotoViewFolder, ButtonPhotoViewFilename })
        if (b)
            c.fButtonList.push_back(b);
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    // The mobile design divides both sides by 1.5, which keeps the proportion: 270 x 350 becomes
    // 180 x about 233.3. Size and maximum get the same values, so the tile size set here is also
    // its upper limit.
    const float div = mobile ? 1.5f : 1.0f;
    c.fButtonWidthMax = c.fButtonWidth = kChangeViewTileW / div;
    c.fButtonHeightMax = c.fButtonHeight = kChangeViewTileH / div;
}

void TCtrlTileChoiceChangeViewBase::groupBy(TPhotoSourceGroupBy g)
{
    // Stored before going back, so that the list returned to already finds the new grouping.
    // Unlike the design checks above, this needs a main frame.
    WorkflowData<TWorkflowDataSource>()->setImageGroupBy(g);
    MainFrame()->goWorkflowPrevious(true);
}
