/*
 * Runs two tile pages, the photo source and the phone, and a small step that follows its parent's
 * size. On both pages OnOpen makes hidden tiles, createButtons puts those on offer into
 * c.fButtonList, and a tap runs tileClick, which records a choice in the shared
 * TWorkflowDataSource and moves the workflow. Both also observe moe_devices: the event's media
 * root goes to the same data source, and a true answer moves on without a tap. Registering in
 * OnOpen must be matched by unregistering in OnClose, while the main frame is still at hand.
 */
#include "UCtrlTileChoiceSourceMedia.h"

#include "UAppExceptions.h"
#include "UConfig.h"
#include "UCtrlPopupWebBrowserFacebook.h"
#include "UDebug.h"
#include "UGuardedCall.h"
#include "ULangText.h"
#include "UMainFrameBase.h"
#include "UMainFrameTypes.h"
#include "UPopupPanel.h"
#include "UQzFileSystemRoot.h"
#include "UQzguiButton.h"
#include "UScreensResources.h"
#include "UWorkflowDataSource.h"
#include "UWorkflowSteps.h"

#include <QHBoxLayout>
#include <QLayout>
#include <QScrollArea>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
TLangText& txtPhone = TLangText::Create(QStringLiteral("Phone"));
TLangText& txtUsb = TLangText::Create(QStringLiteral("USB"));
TLangText& txtCameraCard = TLangText::Create(QStringLiteral("Camera Card"));
TLangText& txtFacebook = TLangText::Create(QStringLiteral("Facebook"));
TLangText& txtInstagram = TLangText::Create(QStringLiteral("Instagram"));
TLangText& txtDisc = TLangText::Create(QStringLiteral("Disc"));
TLangText& txtCloud = TLangText::Create(QStringLiteral("Cloud"));
TLangText& txtDemo = TLangText::Create(QStringLiteral("Demo Images"));
TLangText& txtGalleryPro = TLangText::Create(QStringLiteral("Photographer gallery"));
TLangText& txtUseLoaded = TLangText::Create(QStringLiteral("Use Loaded Photos"));
TLangText& txtSourceTitle = TLangText::Create(QStringLiteral("Insert your media, or choose a source"));
TLangText& txtNotImplemented = TLangText::Create(QStringLiteral("Not implemented !"));

TLangText& txtIphone = TLangText::Create(QStringLiteral("Apple Phone"));
TLangText& txtAndroid = TLangText::Create(QStringLiteral("Android Phone"));
TLangText& txtWindows = TLangText::Create(QStringLiteral("Windows Phone"));
TLangText& txtApp = TLangText::Create(QStringLiteral("Use the App"));
TLangText& txtCable = TLangText::Create(QStringLiteral("Connect your cable"));
TLangText& txtAirPrint = TLangText::Create(QStringLiteral("Use AirPrint"));
TLangText& txtBluetooth = TLangText::Create(QStringLiteral("Use Bluetooth"));
TLangText& txtPhoneTitle = TLangText::Create(QStringLiteral("Connect your phone"));
TLangText& txtPhoneSubtitle = TLangText::Create(QStringLiteral("or select an option for more instructions"));

// Tile size of both pages: the phone page's createButtons takes these values too.
constexpr float kSourceTileW = 270;
constexpr float kSourceTileH = 350;
constexpr int kBottomH = 50;

// The media root of the device event (the main window passes the address
// of its root reference).
IQzfsRootRef eventRoot(void* data)
{
    // The cast from void* is unchecked, so this may be called for moe_devices events alone, whose
    // data points at a root reference. Null data gives an empty root.
    return data ? *static_cast<IQzfsRootRef*>(data) : IQzfsRootRef();
}

IQzfsRootRef windowRoot(IMainFrame* main)
{
    // A cross-cast: the main frame need not be a root container. A null frame, or one of another
    // kind, gives a null root, so callers test the result before using it.
    auto* holder = dynamic_cast<IQzfsRootContainer*>(main);
    return holder ? holder->RootFolder() : nullptr;
}

} // namespace

// Depends on nothing but the offer. Four tiles are fixed and the optional ones follow in a set
// order: demo and social without galleryPro gives Phone, Usb, CameraCard, Disc, Demo, Facebook.
std::vector<TSourceMediaTile> SourceMediaTiles(const TSourceMediaOffer& offer)
{
    std::vector<TSourceMediaTile> list { TSourceMediaTile::Phone, TSourceMediaTile::Usb, TSourceMediaTile::CameraCard,
                                         TSourceMediaTile::Disc };
    if (offer.galleryPro)
        list.push_back(TSourceMediaTile::GalleryPro);
    if (offer.demo)
        list.push_back(TSourceMediaTile::Demo);
    if (offer.social)
        list.push_back(TSourceMediaTile::Facebook);
    return list;
}

// ---------------------------------------------------------------------------
// TCtrlTileChoiceSourceMedia

TCtrlTileChoiceSourceMedia::TCtrlTileChoiceSourceMedia(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlTileChoiceBase(main, stepTabItem)
    , svgDocMobile(TScreensResources::Svg(QStringLiteral("source_mobile")))
    , svgDocCamera(TScreensResources::Svg(QStringLiteral("source_camera")))
    , svgDocCloud(TScreensResources::Svg(QStringLiteral("source_cloud")))
    , svgDocDisc(TScreensResources::Svg(QStringLiteral("source_disc")))
    , svgDocFacebook(TScreensResources::Svg(QStringLiteral("source_social")))
    , svgDocInstagram(TScreensResources::Svg(QStringLiteral("source_instagram")))
    , svgDocPicture(TScreensResources::Svg(QStringLiteral("source_picture")))
    , svgDocUsb(TScreensResources::Svg(QStringLiteral("source_usb")))
{
}

// The bar is a child of the step's tab, so it could outlive this object, and its button's handler
// captures this. The QPointer is null if OnClose or the tab has deleted the bar already, and the
// delete then does nothing.
TCtrlTileChoiceSourceMedia::~TCtrlTileChoiceSourceMedia()
{
    delete fBottomContainer.data();
}

// shared_from_this needs an object already owned by a shared_ptr, so this cannot be called from
// the constructor. Registering and unregistering both build their reference here, from the same
// object.
IMainObserverRef TCtrlTileChoiceSourceMedia::observerRef()
{
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

// Looked up through the current main frame at each call, so the page must still be attached to
// one.
std::shared_ptr<TWorkflowDataSource> TCtrlTileChoiceSourceMedia::source() const
{
    return WorkflowData<TWorkflowDataSource>(MainFrame());
}

// Needs tilesContainer(), which is why OnOpen calls it after the base's OnOpen. The tile starts
// hidden, so a source the kiosk lacks does not flash up before the list is built.
TTileButton* TCtrlTileChoiceSourceMedia::AddTileButton(const QString& caption, QSvgRenderer* svg)
{
    auto* b = new TTileButton(c.svgDocMountain, QStringLiteral("btntilemedia"), tilesContainer());
    b->setCaption(caption);
    b->setImage(svg);
    b->resize(int(kSourceTileW), int(kSourceTileH));
    b->setVisible(false);
    return b;
}

// The order matters: bottom bar, base, tiles, list reset, and the observer close to the end, so
// that a device event finds a finished page.
void TCtrlTileChoiceSourceMedia::OnOpen(IMainFrame* main)
{
    // The bottom bar first: the tile area takes the room left above it.
    QWidget* tab = StepTabItem();
    // The tab keeps its layout between visits, and Qt refuses a second layout on the same widget.
    if (!tab->layout()) {
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    // Made anew at each opening, since OnClose deletes it. It joins the tab's layout only after
    // the base has added its own widgets.
    fBottomContainer = new QWidget(tab);
    fBottomContainer->setObjectName(QStringLiteral("LayoutSourceMediaBottom"));
    fBottomContainer->setFixedHeight(kBottomH);
    auto* row = new QHBoxLayout(fBottomContainer);
    row->setContentsMargins(0, 0, 20, 10);
    fButtonSkip = new QPushButton(txtUseLoaded.Text(), fBottomContainer);
    fButtonSkip->setObjectName(QStringLiteral("ButtonSourceMediaSkip"));
    fButtonSkip->setFixedWidth(250);
    KioskSetStyleLookup(fButtonSkip, QStringLiteral("btnfloatingbigbottombarlow"));
    // The stretch takes the spare width and pushes the button to the right, 20 pixels from the
    // edge.
    row->addStretch(1);
    row->addWidget(fButtonSkip);
    // The button is also the context object, so the connection ends when OnClose deletes it and
    // the captured this is not used afterwards.
    QObject::connect(fButtonSkip, &QPushButton::clicked, fButtonSkip,
                     [this] { GuardedCall(MainFrame(), [this] { MainFrame()->goWorkflowNext(true); }); });

    TCtrlTileChoiceBase::OnOpen(main);
    // Below the tile area, whatever the base put in the tab.
    if (auto* l = qobject_cast<QVBoxLayout*>(tab->layout()))
        l->addWidget(fBottomContainer);
    // The same test as in bottomBarUpdate: pictures found earlier offer the button at once,
    // without waiting for a device event.
    fBottomContainer->setVisible(source()->HasDevicesDetectedWithImages());

    // field is a reference to the member pointer, so assigning through the table fills the member
    // itself.
    struct Tile {
        TTileButton*& field;
        const char* name;
        TLangText& caption;
        QSvgRenderer* svg;
        TSourceMediaTile tile;
    };
    // Instagram and Cloud carry Phone merely to fill the column: the second loop below leaves them
    // before it reads the value.
    Tile tiles[] = {
        { ButtonSourceMediaPhone, "ButtonSourceMediaPhone", txtPhone, svgDocMobile, TSourceMediaTile::Phone },
        { ButtonSourceMediaUSB, "ButtonSourceMediaUSB", txtUsb, svgDocUsb, TSourceMediaTile::Usb },
        { ButtonSourceMediaCameraCard, "ButtonSourceMediaCameraCard", txtCameraCard, svgDocCamera,
          TSourceMediaTile::CameraCard },
        { ButtonSourceMediaFacebook, "ButtonSourceMediaFacebook", txtFacebook, svgDocFacebook,
          TSourceMediaTile::Facebook },
        { ButtonSourceMediaInstagram, "ButtonSourceMediaInstagram", txtInstagram, svgDocInstagram,
          TSourceMediaTile::Phone },
        { ButtonSourceMediaDisc, "ButtonSourceMediaDisc", txtDisc, svgDocDisc, TSourceMediaTile::Disc },
        { ButtonSourceMediaCloud, "ButtonSourceMediaCloud", txtCloud, svgDocCloud, TSourceMediaTile::Phone },
        { ButtonSourceMediaDemoImages, "ButtonSourceMediaDemoImages", txtDemo, svgDocPicture,
          TSourceMediaTile::Demo },
        { ButtonSourceMediaGalleryPro, "ButtonSourceMediaGalleryPro", txtGalleryPro, svgDocPicture,
          TSourceMediaTile::GalleryPro },
    };
    // Two passes are needed: the second compares tiles with the Instagram and Cloud members, which
    // must hold this visit's buttons by then.
    for (Tile& t : tiles) {
        t.field = AddTileButton(t.caption.Text(), t.svg);
        t.field->setObjectName(QLatin1String(t.name));
    }
    ButtonSourceMediaInstagram->setVisible(false);
    ButtonSourceMediaCloud->setVisible(false);
    for (Tile& t : tiles) {
        TTileButton* b = t.field;
        if (b == ButtonSourceMediaInstagram || b == ButtonSourceMediaCloud) {
            // Sources this kiosk does not offer; the tiles never show.
            QObject::connect(b, &QAbstractButton::clicked, b, [this] {
                GuardedCall(MainFrame(), [] { throw EUser(txtNotImplemented.Text()); });
            });
            continue;
        }
        // Copied for the handler, because the table is gone when the tap comes.
        const TSourceMediaTile tile = t.tile;
        QObject::connect(b, &QAbstractButton::clicked, b,
                         [this, tile] { GuardedCall(MainFrame(), [this, tile] { tileClick(tile); }); });
    }

    // The bottom bar added to the tab may have made the base lay out
    // before the tiles existed (a second visit finds the tab laid out and
    // shown): the next resize lists them.
    c.fButtonListMade = false;
    c.fszFrm = QSizeF();

    // A choice from an earlier visit is dropped before the observer is registered, so device
    // events on this visit do not meet the old one.
    source()->setPhotoSourceChoice(psc_none);
    main->EventObserverRegister(observerRef(), moe_devices);
    // Remembers that OnClose has a registration to undo.
    fObserving = true;
    SetPageTitle(txtSourceTitle.Text());
}

// Turns what the kiosk offers into the base's button list, hides the tiles left out, and sets the
// tile size. It can run before OnOpen has made the tiles; the list then holds null pointers, and
// OnOpen has it built again.
void TCtrlTileChoiceSourceMedia::createButtons()
{
    TSourceMediaOffer offer;
    // Without a root both flags stay false: the page then has its four fixed tiles, plus Facebook
    // if that is offered.
    if (IQzfsRootRef root = windowRoot(MainFrame())) {
        offer.galleryPro = root->FolderGalleryProAvailable();
        offer.demo = root->FolderDemoAvailable();
    }
    offer.social = TCtrlPopupWebBrowserFacebook::IsOffered(MainFrame());
    // The list may have been built before; without the clear its tiles would be listed twice.
    c.fButtonList.clear();
    for (TSourceMediaTile t : SourceMediaTiles(offer)) {
        switch (t) {
        case TSourceMediaTile::Phone:
            c.fButtonList.push_back(ButtonSourceMediaPhone);
            break;
        case TSourceMediaTile::Usb:
            c.fButtonList.push_back(ButtonSourceMediaUSB);
            break;
        case TSourceMediaTile::CameraCard:
            c.fButtonList.push_back(ButtonSourceMediaCameraCard);
            break;
        case TSourceMediaTile::Disc:
            c.fButtonList.push_back(ButtonSourceMediaDisc);
            break;
        case TSourceMediaTile::GalleryPro:
            c.fButtonList.push_back(ButtonSourceMediaGalleryPro);
            break;
        case TSourceMediaTile::Demo:
            c.fButtonList.push_back(ButtonSourceMediaDemoImages);
            break;
        case TSourceMediaTile::Facebook:
            c.fButtonList.push_back(ButtonSourceMediaFacebook);
            break;
        }
    }
    // A tile left out stays hidden.
    for (TTileButton* b : { ButtonSourceMediaPhone, ButtonSourceMediaUSB, ButtonSourceMediaCameraCard,
                            ButtonSourceMediaFacebook, ButtonSourceMediaInstagram, ButtonSourceMediaDisc,
                            ButtonSourceMediaCloud, ButtonSourceMediaGalleryPro, ButtonSourceMediaDemoImages }) {
        // Null until OnOpen has made the tiles.
        if (!b)
            continue;
        // Compares addresses. An entry whose button was deleted has turned null and matches no
        // tile.
        const bool listed = std::any_of(c.fButtonList.begin(), c.fButtonList.end(),
                                        [b](const QPointer<QAbstractButton>& p) { return p == b; });
        if (!listed)
            b->setVisible(false);
    }
    // Normal and largest size are set to the same value, 270 x 350.
    c.fButtonWidth = c.fButtonWidthMax = kSourceTileW;
    c.fButtonHeight = c.fButtonHeightMax = kSourceTileH;
}

// Records the choice before moving, so that the next step can already read it. Facebook is the
// exception: it opens a popup over this page and writes no choice here.
void TCtrlTileChoiceSourceMedia::tileClick(TSourceMediaTile tile)
{
    IMainFrame* main = MainFrame();
    auto src = source();
    switch (tile) {
    case TSourceMediaTile::Phone:
        src->setPhotoSourceChoice(psc_phone);
        main->goWorkflowStep(&WorkflowSteps::TCtrlTileChoiceSourcePhone, true, true);
        break;
    case TSourceMediaTile::Usb:
        src->setPhotoSourceChoice(psc_usb);
        main->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceUsb, true, true);
        break;
    case TSourceMediaTile::CameraCard:
        src->setPhotoSourceChoice(psc_cameraCard);
        main->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceCameraCard, true, true);
        break;
    case TSourceMediaTile::Disc:
        src->setPhotoSourceChoice(psc_disc);
        main->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceDisc, true, true);
        break;
    case TSourceMediaTile::Demo:
        // Writing the choice rescans the media root: the demonstration set
        // is in place before the next step opens. A tap before the device
        // watch's first tick would find no root to rescan: hand it over.
        if (IQzfsRootRef root = windowRoot(main))
            src->OnDevicesChangesDetected(root);
        src->setPhotoSourceChoice(psc_demo);
        main->goWorkflowNext(true);
        break;
    // The same order as for Demo: root first, then the choice. The answer of
    // OnDevicesChangesDetected is ignored, as the tap moves on by itself and a second move must
    // not follow.
    case TSourceMediaTile::GalleryPro:
        if (IQzfsRootRef root = windowRoot(main))
            src->OnDevicesChangesDetected(root);
        src->setPhotoSourceChoice(psc_galleryPro);
        main->goWorkflowNext(true);
        break;
    case TSourceMediaTile::Facebook: {
        // PopupPanel belongs to TMainFrameBase; with a main frame of another class the popup is
        // created with a null panel.
        auto* base = dynamic_cast<TMainFrameBase*>(main);
        TPopupPanel* panel = base ? base->PopupPanel(QStringLiteral("PanelPopUpWebBrowser")) : nullptr;
        main->popupAdd(TCtrlCommonBase::Create<TCtrlPopupWebBrowserFacebook>(main, panel));
        break;
    }
    }
}

void TCtrlTileChoiceSourceMedia::OnMainObservedEvent(TMainObservedEvent evtype, void* data)
{
    // The event type is tested first because eventRoot trusts data to be a root reference. Without
    // a main frame there is neither workflow data nor a step to move to.
    if (evtype != moe_devices || !MainFrame())
        return;
    auto src = source();
    // The bar is updated after a move as well. If the move closes this page at once, OnClose has
    // deleted the bar, and the test in bottomBarUpdate skips it.
    if (src->OnDevicesChangesDetected(eventRoot(data)))
        MainFrame()->goWorkflowNext(true);
    bottomBarUpdate();
}

// The bar is tested before source() is called, so a call after closing does not reach for the
// workflow data.
void TCtrlTileChoiceSourceMedia::bottomBarUpdate()
{
    if (fBottomContainer)
        fBottomContainer->setVisible(source()->HasDevicesDetectedWithImages());
}

// Undoes OnOpen. Unregistering needs the main frame, so it comes before the base closes.
void TCtrlTileChoiceSourceMedia::OnClose()
{
    if (fObserving && MainFrame()) {
        // Cleared before the call, so closing twice unregisters once.
        fObserving = false;
        MainFrame()->EventObserverUnregister(observerRef(), moe_devices);
    }
    // The tab may live on with its layout, so the bar is removed here; otherwise the next visit
    // would add a second one below it. Deleting the button first is harmless, as Qt takes a
    // deleted child off its parent.
    delete fButtonSkip.data();
    delete fBottomContainer.data();
    TCtrlTileChoiceBase::OnClose();
}

// Static, as no source page is open in this case. The folders are added between deviceBrowseStart
// and deviceBrowseEnd, the demonstration set before the device's pictures.
void TCtrlTileChoiceSourceMedia::StartMobileImageBrowse(IMainFrame* main)
{
    auto src = WorkflowData<TWorkflowDataSource>(main);
    src->deviceBrowseStart();
    if (IQzfsRootRef root = windowRoot(main)) {
        if (root->FolderDemoAvailable())
            src->deviceBrowseAdd(root->FolderDemo());
        // A device without this folder gives null, and nothing is added for it.
        if (IQzfsFolderRef pictures = root->FolderFind(QStringLiteral("pictures:")))
            src->deviceBrowseAdd(pictures);
    }
    // Called without a root too, so that a started browse is closed even when it is empty.
    src->deviceBrowseEnd();
}

// ---------------------------------------------------------------------------
// TCtrlTileChoiceSourcePhone

TCtrlTileChoiceSourcePhone::TCtrlTileChoiceSourcePhone(IMainFrame* main, QWidget* stepTabItem)
    : TCtrlTileChoiceBase(main, stepTabItem)
    , svgDocApple(TScreensResources::Svg(QStringLiteral("phone_apple")))
    , svgDocAndroid(TScreensResources::Svg(QStringLiteral("phone_android")))
    , svgDocWindows(TScreensResources::Svg(QStringLiteral("phone_windows")))
    , svgDocVelmoraApp(TScreensResources::Svg(QStringLiteral("source_app")))
    , svgDocUsb(TScreensResources::Svg(QStringLiteral("source_usb_plug")))
    , svgDocCloudUpload(TScreensResources::Svg(QStringLiteral("source_cloud_upload")))
    , svgDocBluetooth(TScreensResources::Svg(QStringLiteral("source_bluetooth")))
{
}

// As on the source page, the object must already be held by a shared_ptr.
IMainObserverRef TCtrlTileChoiceSourcePhone::observerRef()
{
    return IMainObserverRef(shared_from_this(), static_cast<IMainObserver*>(this));
}

TTileButton* TCtrlTileChoiceSourcePhone::AddTileButton(const QString& caption, QSvgRenderer* svg)
{
    auto* b = new TTileButton(c.svgDocMountain, QStringLiteral("btntilemedia"), tilesContainer());
    b->setCaption(caption);
    b->setImage(svg);
    // A first size of 300 x 120 (300 * 2 / 5 in whole numbers). The list is given 270 x 350 by
    // createButtons.
    b->resize(300, 300 * 2 / 5);
    b->setVisible(false);
    return b;
}

// The base comes first because the tiles are made inside its container. The page needs no bottom
// bar, so nothing has to be prepared before that.
void TCtrlTileChoiceSourcePhone::OnOpen(IMainFrame* main)
{
    TCtrlTileChoiceBase::OnOpen(main);
    struct Tile {
        TTileButton*& field;
        const char* name;
        TLangText& caption;
        QSvgRenderer* svg;
        TTile tile;
    };
    Tile tiles[] = {
        { ButtonSourcePhoneIphone, "ButtonSourcePhoneIphone", txtIphone, svgDocApple, TTile::Iphone },
        { ButtonSourcePhoneAndroid, "ButtonSourcePhoneAndroid", txtAndroid, svgDocAndroid, TTile::Android },
        { ButtonSourcePhoneWindows, "ButtonSourcePhoneWindows", txtWindows, svgDocWindows, TTile::Windows },
        { ButtonSourcePhoneApp, "ButtonSourcePhoneApp", txtApp, svgDocVelmoraApp, TTile::App },
        { ButtonSourcePhoneUsb, "ButtonSourcePhoneUsb", txtCable, svgDocUsb, TTile::Usb },
        { ButtonSourcePhoneAirPrint, "ButtonSourcePhoneAirPrint", txtAirPrint, svgDocCloudUpload, TTile::AirPrint },
        { ButtonSourcePhoneBluetooth, "ButtonSourcePhoneBluetooth", txtBluetooth, svgDocBluetooth,
          TTile::Bluetooth },
    };
    // One pass is enough here, as no tile is compared with another. The tile value is copied
    // because the handler outlives the table.
    for (Tile& t : tiles) {
        t.field = AddTileButton(t.caption.Text(), t.svg);
        t.field->setObjectName(QLatin1String(t.name));
        const TTile tile = t.tile;
        QObject::connect(t.field, &QAbstractButton::clicked, t.field,
                         [this, tile] { GuardedCall(MainFrame(), [this, tile] { tileClick(tile); }); });
    }
    // Of these three, pageButtonsBuild can list only Bluetooth, and that on the second page.
    ButtonSourcePhoneApp->setVisible(false);
    ButtonSourcePhoneAirPrint->setVisible(false);
    ButtonSourcePhoneBluetooth->setVisible(false);
    main->EventObserverRegister(observerRef(), moe_devices);
    fObserving = true;
    SetPageTitle(txtPhoneTitle.Text());
    SetPageSubtitle(txtPhoneSubtitle.Text());
}

// A list built from scratch starts on the home page, whichever page was shown before.
void TCtrlTileChoiceSourcePhone::createButtons()
{
    pageButtonsBuild(tcspHome);
    c.fButtonWidth = c.fButtonWidthMax = kSourceTileW;
    c.fButtonHeight = c.fButtonHeightMax = kSourceTileH;
}

// Chooses the page's tiles, hides the others and remembers the page. It does not show or place the
// chosen ones; pageShow calls layoutTiles for that.
void TCtrlTileChoiceSourcePhone::pageButtonsBuild(TTCSPPage page)
{
    c.fButtonList.clear();
    std::vector<TTileButton*> shown;
    if (page == tcspHome) {
        shown = { ButtonSourcePhoneIphone, ButtonSourcePhoneAndroid, ButtonSourcePhoneWindows };
    } else {
        // Every page but home gets this list, so Android and Windows look the same: cable and
        // Bluetooth, or the cable alone when Bluetooth is disabled.
        shown = { ButtonSourcePhoneUsb };
        if (MainFrame()->BluetoothMode() != TBluetoothMode::BluetoothDisabled)
            shown.push_back(ButtonSourcePhoneBluetooth);
    }
    // Clears away the previous page: going from home to Android hides the three kinds of phone.
    for (TTileButton* b : { ButtonSourcePhoneIphone, ButtonSourcePhoneAndroid, ButtonSourcePhoneWindows,
                            ButtonSourcePhoneApp, ButtonSourcePhoneUsb, ButtonSourcePhoneAirPrint,
                            ButtonSourcePhoneBluetooth })
        if (b && std::find(shown.begin(), shown.end(), b) == shown.end())
            b->setVisible(false);
    for (TTileButton* b : shown)
        c.fButtonList.push_back(b);
    // pageShow reads this to tell whether home is already up.
    flastPage = page;
}

// Swaps the tiles within the same step; the workflow does not move.
void TCtrlTileChoiceSourcePhone::pageShow(TTCSPPage page)
{
    // Home is skipped when it is already listed. Other pages are rebuilt even when asked for
    // twice.
    if (page == tcspHome && c.fButtonListMade && flastPage == tcspHome)
        return;
    pageButtonsBuild(page);
    // Set before the layout, because a list still to be made is built by createButtons, which
    // would bring back the home page.
    c.fButtonListMade = true;
    layoutTiles(); // the new list at the same size
    // The scroll box may be missing; the repaint is then left out.
    if (QScrollArea* box = scrollBox())
        box->viewport()->update();
}

// Two questions share this method: the kind of phone, and the way its photos travel. Android, then
// the cable, writes psp_android and shows the second page, then writes pspc_usb and opens the
// cable guidance.
void TCtrlTileChoiceSourcePhone::tileClick(TTile tile)
{
    IMainFrame* main = MainFrame();
    auto src = WorkflowData<TWorkflowDataSource>(main);
    switch (tile) {
    case TTile::Iphone:
        // An Apple phone has no second page: straight to the cable.
        src->setPhotoSourcePhone(psp_iphone);
        // Calls itself once, so that an iPhone tap records both answers, psp_iphone and pspc_usb,
        // before the guidance opens.
        tileClick(TTile::Usb);
        break;
    case TTile::Android:
        src->setPhotoSourcePhone(psp_android);
        pageShow(tcspAndroid);
        break;
    case TTile::Windows:
        src->setPhotoSourcePhone(psp_windows);
        pageShow(tcspWindows);
        break;
    case TTile::App:
        src->setPhotoSourcePhoneChoice(pspc_app);
        main->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceAppInstall, true, true);
        break;
    case TTile::Usb:
        src->setPhotoSourcePhoneChoice(pspc_usb);
        main->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceUsbPhone, true, true);
        break;
    case TTile::AirPrint:
        // The Wi-Fi guidance opens first; its Connected button reads this value to find the
        // AirPrint step, so it must be written before the move.
        src->setPhotoSourcePhoneChoice(pspc_airPrint);
        main->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceWifiConnection, true, true);
        break;
    case TTile::Bluetooth:
        src->setPhotoSourcePhoneChoice(pspc_bluetooth);
        main->goWorkflowStep(&WorkflowSteps::TCtrlMediaGuidanceBluetooth, true, true);
        break;
    }
}

// Handles device events as the source page does, but has no bar to update. Nothing of this object
// is used after the move, which may close the page.
void TCtrlTileChoiceSourcePhone::OnMainObservedEvent(TMainObservedEvent evtype, void* data)
{
    if (evtype != moe_devices || !MainFrame())
        return;
    if (WorkflowData<TWorkflowDataSource>(MainFrame())->OnDevicesChangesDetected(eventRoot(data)))
        MainFrame()->goWorkflowNext(true);
}

// Unregisters while the main frame is still there, and clears the flag first so that a second
// close does nothing more. The tiles are left to the base.
void TCtrlTileChoiceSourcePhone::OnClose()
{
    if (fObserving && MainFrame()) {
        fObserving = false;
        MainFrame()->EventObserverUnregister(observerRef(), moe_devices);
    }
    TCtrlTileChoiceBase::OnClose();
}

// ---------------------------------------------------------------------------
// TCtrlSocialLogin

void TCtrlSocialLogin::OnResize(QWidget* parent)
{
    // Without a parent there is no size to follow.
    if (!parent)
        return;
    const QSizeF size = parent->size();
    // A repeated call with the same size ends here. fszFrm starts as an invalid size, so the first
    // real size gets through.
    if (size == fszFrm)
        return;
    fszFrm = size;
    // Drops the layout's cached sizes, so it works them out again for the new area; updateGeometry
    // then tells the layout around the parent.
    if (QLayout* l = parent->layout())
        l->invalidate();
    parent->updateGeometry();
}
