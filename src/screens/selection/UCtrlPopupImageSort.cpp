/*
 * Lets the customer pick how the photo sources group their pictures. The constructor finds or
 * builds a hidden group box in the panel, OnOpen shows it and fills it with new tiles, and
 * createButtons gives those tiles and their sizes to the base. The click handlers all end in
 * groupBy, which stores the choice, tells the opener and then queues the close, in that order. The
 * box is a child of the panel, not of the popup object; the tile pointers count only between
 * OnOpen and OnClose.
 */
#include "UCtrlPopupImageSort.h"

#include "IMainFrame.h"
#include "ULangTexts.h"
#include "UMainFrameTypes.h"
#include "UQzguiButton.h"
#include "UScreensResources.h"
#include "UWorkflowDataSource.h"

#include <QGroupBox>
#include <QVBoxLayout>

namespace {
TLangText& txtSortBy = TLangText::Create(QStringLiteral("Sort photos by:"));
} // namespace

void TCtrlPopupImageSort::BuildForm(TPopupPanel* bg)
{
    // The box stays in the panel as its child, so a later popup on the same panel finds it by name
    // and uses it again instead of adding a second one.
    if (!bg || bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupImageSort")))
        return;
    auto* box = new QGroupBox(txtSortBy.Text(), bg);
    box->setObjectName(QStringLiteral("GroupBoxPopupImageSort"));
    KioskSetStyleLookup(box, QStringLiteral("GroupBoxSimpleStyle"));
    box->resize(800, 440);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(10, 60, 10, 10);
    auto* content = new QWidget(box);
    content->setObjectName(QStringLiteral("ContainerPopupImageSort"));
    auto* cl = new QVBoxLayout(content);
    cl->setContentsMargins(0, 0, 0, 0);
    v->addWidget(content, 1);
    box->hide();
}

TCtrlPopupImageSort::TCtrlPopupImageSort(IMainFrame* main, TPopupPanel* bg, std::shared_ptr<ICtrlPopupImageSort> notif)
    : TCtrlPopupTileChoiceBase(main, bg, nullptr)
    , svgDocClock(TScreensResources::Svg(QStringLiteral("clock")))
    , svgDocFolder(TScreensResources::Svg(QStringLiteral("folder")))
    , svgDocFileImage(TScreensResources::Svg(QStringLiteral("file_image")))
    , fNotif(std::move(notif))
{
    // Has to run before the two lookups, which find nothing until the form exists. Without a panel
    // both pointers stay null and tilesParent falls back to Background().
    BuildForm(bg);
    if (bg) {
        GroupBoxPopupImageSort = bg->findChild<QGroupBox*>(QStringLiteral("GroupBoxPopupImageSort"));
        ContainerPopupImageSort = bg->findChild<QWidget*>(QStringLiteral("ContainerPopupImageSort"));
    }
}

TCtrlPopupImageSort::~TCtrlPopupImageSort() = default;

QWidget* TCtrlPopupImageSort::tilesParent()
{
    return ContainerPopupImageSort ? ContainerPopupImageSort.data() : static_cast<QWidget*>(Background());
}

void TCtrlPopupImageSort::OnOpen(IMainFrame* main)
{
    TCtrlPopupTileChoiceBase::OnOpen(main);
    // The same 800 by 440 that BuildForm gives the box; change both places together.
    fOriginalWidth = 800;
    fOriginalHeight = 440;
    // groupBy leaves this set, so a popup opened again would ignore its tiles without the reset.
    fClosePending = false;
    if (GroupBoxPopupImageSort) {
        // The box may date from an earlier popup, so its title is fetched again in case the
        // language has changed since.
        GroupBoxPopupImageSort->setTitle(txtSortBy.Text());
        GroupBoxPopupImageSort->show();
    }
    const QString style = main->Zebdesign() == zebd_mobile ? QStringLiteral("btntilemediamobile")
                                                            : QStringLiteral("btntilemedia");
    struct Tile {
        // A reference to the member pointer: assigning t.button in the loop fills the
        // ButtonPhotoView fields that createButtons reads.
        TTileButton*& button;
        const TLangText& text;
        QSvgRenderer* svg;
        const char* name;
        void (TCtrlPopupImageSort::*click)();
    } tiles[] = {
        { ButtonPhotoViewDate, LangTexts::Screens::ViewDate, svgDocClock, "ButtonPhotoViewDate",
          &TCtrlPopupImageSort::buttonDateClick },
        { ButtonPhotoViewFolder, LangTexts::Screens::ViewFolder, svgDocFolder, "ButtonPhotoViewFolder",
          &TCtrlPopupImageSort::buttonFolderClick },
        { ButtonPhotoViewFilename, LangTexts::Screens::ViewFilename, svgDocFileImage, "ButtonPhotoViewFilename",
          &TCtrlPopupImageSort::buttonFilenameClick },
    };
    for (Tile& t : tiles) {
        t.button = AddTileButton(t.text.Text(), t.svg);
        t.button->setObjectName(QString::fromLatin1(t.name));
        // The width is passed twice on purpose, which makes the tile square before the layout
        // sizes it.
        t.button->resize(t.button->width(), t.button->width());
        KioskSetStyleLookup(t.button, style);
        // The tile area is on screen already: a new child shows only when
        // told.
        t.button->show();
        // Copied by value, because the tiles array is gone by the time a click arrives. The button
        // is also the context object, so the connection ends with it.
        auto click = t.click;
        QObject::connect(t.button, &QAbstractButton::clicked, t.button, [this, click] { (this->*click)(); });
    }
    // The tiles exist only now: the list is asked for again.
    c.fButtonListMade = false;
    layoutTiles();
}

void TCtrlPopupImageSort::createButtons()
{
    c.fButtonList.clear();
    // Tiles that do not exist are left out, so before OnOpen has made them the list is simply
    // empty.
    for (TTileButton* b : { ButtonPhotoViewDate, ButtonPhotoViewFolder, ButtonPhotoViewFilename })
        if (b)
            c.fButtonList.push_back(b);
    const bool mobile = MainFrame() && MainFrame()->Zebdesign() == zebd_mobile;
    c.fButtonWidthMax = 270;
    c.fButtonHeightMax = 350;
    c.fButtonWidth = mobile ? 150 : 270;
    // Keeps the 270 to 350 proportion of the large tile: 150 * 350 / 270 is about 194.4.
    c.fButtonHeight = mobile ? 150.0f * 350 / 270 : 350;
}

void TCtrlPopupImageSort::OnClose()
{
    TCtrlPopupTileChoiceBase::OnClose();
    // These are plain pointers that do not notice a deleted tile, so they are cleared here and
    // createButtons skips them.
    ButtonPhotoViewDate = ButtonPhotoViewFolder = ButtonPhotoViewFilename = nullptr;
}

void TCtrlPopupImageSort::buttonDateClick()
{
    groupBy(psgb_date);
}

void TCtrlPopupImageSort::buttonFolderClick()
{
    groupBy(psgb_folder);
}

void TCtrlPopupImageSort::buttonFilenameClick()
{
    groupBy(psgb_filename);
}

void TCtrlPopupImageSort::groupBy(int grouping)
{
    // A second tap before the popup has gone acts no more.
    if (fClosePending)
        return;
    IMainFrame* main = MainFrame();
    // Stored before the opener is told, because the opener may read the grouping back from the
    // workflow data, as TCtrlSelectImageBase::onImageSortChanged does.
    WorkflowData<TWorkflowDataSource>(main)->setImageGroupBy(TPhotoSourceGroupBy(grouping));
    if (fNotif)
        fNotif->onImageSortChanged();
    fClosePending = true;
    // The queued call must not keep the popup alive: if it is gone when the call runs, lock()
    // gives null and nothing happens.
    std::weak_ptr<TCtrlCommonBase> weak = weak_from_this();
    main->GuiQueueAddCall(
        [weak] {
            if (auto self = std::static_pointer_cast<TCtrlPopupImageSort>(weak.lock()))
                self->Close();
        },
        true, nullptr);
}
