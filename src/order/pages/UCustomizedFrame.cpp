/*
 * Models the frames of a customised page: a photo or text, its effects, and an optional border
 * that is either a plain colour or a clip-art picture. A page owns the context, so a border
 * reaches the main frame and transfer channel through its frame, and the frame through its page.
 * Drawing gathers the frame's state into one record and passes it to the page drawing code, while
 * bitmap builds render text, photo or border on request. Builds read these objects, so destructors
 * detach them first, and changes to a frame also invalidate its page's previews.
 */
#include "UCustomizedFrame.h"

#include "UAppExceptions.h"
#include "UCatalogueLists.h"
#include "UImageCodec.h"
#include "UThreadCancel.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UFrameTyping.h"
#include "ULabAlbumContracts.h"
#include "ULabTemplateContracts.h"
#include "UPageRendering.h"
#include "UPrintOrder.h"
#include "UProductBase.h"
#include "UTools.h"
#include "UZebtemplateVelmoraFrameInfo.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThread>

namespace {

// The ordinal of zebd_mobile among the design variants (home, kiosk, mobile),
// whose enumeration the shell defines.
constexpr int kZebdMobile = 2;

} // namespace

// The float fields of the types described here go through the file as doubles. A double holds a
// float exactly, so the cast on reading adds no rounding of its own.
KIOSK_SERIALIZABLE_DESCRIBE(
    TClipartFrame, TXMLSerializable,
    b.Property<qint32>("BorderBottom", [](const TClipartFrame& c) { return c.BorderBottom; },
                       [](TClipartFrame& c, qint32 v) { c.BorderBottom = v; }, nullptr);
    b.Property<qint32>("BorderLeft", [](const TClipartFrame& c) { return c.BorderLeft; },
                       [](TClipartFrame& c, qint32 v) { c.BorderLeft = v; }, nullptr);
    b.Property<qint32>("BorderRight", [](const TClipartFrame& c) { return c.BorderRight; },
                       [](TClipartFrame& c, qint32 v) { c.BorderRight = v; }, nullptr);
    b.Property<qint32>("BorderTop", [](const TClipartFrame& c) { return c.BorderTop; },
                       [](TClipartFrame& c, qint32 v) { c.BorderTop = v; }, nullptr);
    b.Property<qint32>("DpiX", [](const TClipartFrame& c) { return c.DpiX; },
                       [](TClipartFrame& c, qint32 v) { c.DpiX = v; }, nullptr);
    b.Property<qint32>("DpiY", [](const TClipartFrame& c) { return c.DpiY; },
                       [](TClipartFrame& c, qint32 v) { c.DpiY = v; }, nullptr);
    // The picture is stored by reference; the one read back is the order's
    // object (the order file's loader gives every picture to the order), so
    // the clip-art frame does not free it.
    b.Property<std::unique_ptr<TOrderImageBase>>(
        "Image", [](const TClipartFrame& c) { return c.Image(); },
        [](TClipartFrame& c, std::unique_ptr<TOrderImageBase> v) { c.SetImage(v.release()); }, nullptr);)

KIOSK_SERIALIZABLE_DESCRIBE(
    TFrameBorder, TImageToTransfer,
    b.Property<std::unique_ptr<TClipartFrame>>(
        "ClipartFrame", [](const TFrameBorder& f) { return f.ClipartFrame(); },
        [](TFrameBorder& f, std::unique_ptr<TClipartFrame> v) { f.SetClipartFrame(std::move(v)); }, nullptr);
    b.Property<double>("BorderThickness", [](const TFrameBorder& f) { return double(f.BorderThickness()); },
                       [](TFrameBorder& f, double v) { f.SetBorderThickness(float(v)); }, nullptr);
    b.Property<QString>("BorderColor", [](const TFrameBorder& f) { return f.BorderColor(); },
                        [](TFrameBorder& f, QString v) { f.SetBorderColor(v); }, nullptr);)

KIOSK_SERIALIZABLE_DESCRIBE(
    TCustomizedFrame, TImageWithEffects,
    b.Property<std::unique_ptr<TImageEffects>>(
        "ImageEffects", [](const TCustomizedFrame& f) { return f.ImageEffects(); },
        [](TCustomizedFrame& f, std::unique_ptr<TImageEffects> v) { f.SetImageEffects(std::move(v)); }, nullptr);
    // The picture is stored by reference: the order owns its photos.
    b.Property<std::unique_ptr<TOrderImageBase>>(
        "Image", [](const TCustomizedFrame& f) { return f.StoredImage(); },
        [](TCustomizedFrame& f, std::unique_ptr<TOrderImageBase> v) { f.SetImage(v.release()); }, nullptr);
    b.Property<double>("Width", [](const TCustomizedFrame& f) { return double(f.Width()); },
                       [](TCustomizedFrame& f, double v) { f.SetWidth(float(v)); }, nullptr);
    b.Property<double>("Height", [](const TCustomizedFrame& f) { return double(f.Height()); },
                       [](TCustomizedFrame& f, double v) { f.SetHeight(float(v)); }, nullptr);
    b.Property<double>("PositionX", [](const TCustomizedFrame& f) { return double(f.PositionX()); },
                       [](TCustomizedFrame& f, double v) { f.SetPositionX(float(v)); }, nullptr);
    b.Property<double>("PositionY", [](const TCustomizedFrame& f) { return double(f.PositionY()); },
                       [](TCustomizedFrame& f, double v) { f.SetPositionY(float(v)); }, nullptr);
    b.Property<double>("RotationAngle", [](const TCustomizedFrame& f) { return double(f.RotationAngle()); },
                       [](TCustomizedFrame& f, double v) { f.SetRotationAngle(float(v)); }, nullptr);
    b.Property<TTypeFrame>("TypeFrame", [](const TCustomizedFrame& f) { return f.TypeFrame(); },
                           [](TCustomizedFrame& f, TTypeFrame v) { f.SetTypeFrame(v); }, nullptr);
    b.Property<std::unique_ptr<TFrameBorder>>(
        "FrameBorder", [](const TCustomizedFrame& f) { return f.FrameBorder(); },
        [](TCustomizedFrame& f, std::unique_ptr<TFrameBorder> v) { f.SetFrameBorder(std::move(v)); }, nullptr);
    b.Property<std::unique_ptr<TTextBloc>>(
        "TextBloc", [](const TCustomizedFrame& f) { return f.TextBloc(); },
        [](TCustomizedFrame& f, std::unique_ptr<TTextBloc> v) { f.SetTextBloc(std::move(v)); }, nullptr);)

// ---------------------------------------------------------------- TClipartFrame

TClipartFrame::TClipartFrame() = default;

// Copies the measures of a catalogue scrap. Without main no picture can be loaded, and the object
// carries only its borders and resolution.
TClipartFrame::TClipartFrame(ScrapFrame2* scrap, IMainFrame* main)
{
    if (!scrap)
        return;
    BorderBottom = scrap->BorderBottom();
    BorderLeft = scrap->BorderLeft();
    BorderRight = scrap->BorderRight();
    BorderTop = scrap->BorderTop();
    DpiX = scrap->DpiX();
    DpiY = scrap->DpiY();
    if (main) {
        // ScrapImageLoad reports here whether the picture is the caller's to free, and the
        // destructor and SetImage go by that answer.
        bool toFree = false;
        fImage = main->ScrapImageLoad(scrap->Nom(), toFree);
        fImageToFree = toFree;
    }
}

// Copies the measures, then has the order of main take the picture. This may change the source
// object, which is why other is not const. Without an order or a picture, only the measures are
// copied.
TClipartFrame::TClipartFrame(TClipartFrame* other, IMainFrame* main) : fImageToFree(false)
{
    if (!other)
        return;
    BorderBottom = other->BorderBottom;
    BorderLeft = other->BorderLeft;
    BorderRight = other->BorderRight;
    BorderTop = other->BorderTop;
    DpiX = other->DpiX;
    DpiY = other->DpiY;
    TPrintOrder* order = main ? main->GetOrder() : nullptr;
    if (!other->fImage || !order)
        return;
    // The order may return a different object for the picture. In that case the other clip-art
    // frame keeps its own one and remains responsible for freeing it.
    fImage = order->GlobalImageUsedAdd(other->fImage);
    // The order now keeps that very picture: it is no longer the other
    // clip-art frame's to free.
    if (fImage == other->fImage)
        other->fImageToFree = false;
}

TClipartFrame::~TClipartFrame()
{
    if (fImageToFree)
        delete fImage;
}

void TClipartFrame::SetImage(TOrderImageBase* image)
{
    // Setting the picture already held changes nothing, not even its ownership. Without this test
    // an owned picture would be deleted and then kept as a dangling pointer.
    if (image == fImage)
        return;
    if (fImageToFree)
        delete fImage;
    fImage = image;
    fImageToFree = false;
}

void TClipartFrame::SetOwnedImage(TOrderImageBase* image)
{
    // SetImage clears the ownership flag for a new picture, so the flag must be set after it.
    // Passing the picture already held merely makes it owned, and null leaves nothing to free.
    SetImage(image);
    fImageToFree = image != nullptr;
}

// Does not go through SetImage, which would delete an owned old picture. An empty clip-art frame
// reports false even when oldImg is null, so a replacement cannot fill it by accident.
bool TClipartFrame::ImageUsedReplace(TOrderImageBase* oldImg, TOrderImageBase* newImg)
{
    if (!fImage || fImage != oldImg)
        return false;
    // The old picture belongs to whoever replaces it.
    fImage = newImg;
    fImageToFree = false;
    return true;
}

// ----------------------------------------------------------------- TFrameBorder

TFrameBorder::TFrameBorder() = default;

// The border gets its own copy of the clip-art frame, with the picture registered in the order. If
// either clipart or main is missing, it stays without clip-art and is drawn from its thickness and
// colour.
TFrameBorder::TFrameBorder(TCustomizedFrame* frame, TClipartFrame* clipart, IMainFrame* main)
    : fBorderThickness(100), fFrame(frame)
{
    if (clipart && main)
        fClipartFrame = std::make_unique<TClipartFrame>(clipart, main);
}

// The detach belongs in the destructor's body: the members are destroyed only after it, so
// fClipartFrame still exists while builds are being detached.
TFrameBorder::~TFrameBorder()
{
    // Builds read the clip-art frame and the owning frame.
    ImageCacheDetach();
}

const TClassInfo* TFrameBorder::GiveParent(TRemotable* parent)
{
    return KeepParentOf(parent, fFrame);
}

IMainFrame* TFrameBorder::mainFrame() const
{
    return fFrame ? fFrame->mainFrame() : nullptr;
}

// Gives the width of the clip-art bands on the four sides. A thickness of zero or less, or no
// clip-art frame, gives empty bands.
TCustomizedFrameRules::TBands TFrameBorder::GetBorderRectInMm() const
{
    if (fBorderThickness <= 0 || !fClipartFrame)
        return {};
    TOrderImageBase* pic = fClipartFrame->Image();
    // Both resolutions are passed on, the one stored with the clip-art and the one of the picture
    // itself; a missing picture is reported as 0.
    const float dpiX = pic ? pic->DpiX() : 0;
    const float dpiY = pic ? pic->DpiY() : 0;
    return TCustomizedFrameRules::BorderBandsMm(fBorderThickness, fClipartFrame->BorderLeft,
                                                fClipartFrame->BorderTop, fClipartFrame->BorderRight,
                                                fClipartFrame->BorderBottom, fClipartFrame->DpiX,
                                                fClipartFrame->DpiY, dpiX, dpiY);
}

// This is the size of the clip-art picture and not of the frame it surrounds; without one the size
// is invalid.
QSizeF TFrameBorder::ImageSize()
{
    TOrderImageBase* pic = fClipartFrame ? fClipartFrame->Image() : nullptr;
    return pic ? pic->ImageSize() : QSizeF();
}

QSizeF TFrameBorder::ImageSizeForMax(int, int, TOrderBitmapMode)
{
    throw Exception(QStringLiteral("TFrameBorder.ImageSizeForMax: not implemented"));
}

// Renders the clip-art around the frame's current width and height, so both a clip-art frame and
// an owning frame are required and their absence throws. The bands are worked out anew at each
// build.
void TFrameBorder::onAsyncBitmapBuild(IMainFrame* main, int bitmapWidthMax, int bitmapHeightMax,
                                      TOrderBitmapMode bitmapMode, QImage& bitmapSurface)
{
    if (!HasClipart())
        throw Exception(QStringLiteral("ClipartFrame must not be nil here!"));
    if (!fFrame)
        throw Exception(QStringLiteral("TFrameBorder.onAsyncBitmapBuild: no frame"));
    const TClipartFrame& c = *fClipartFrame;
    bitmapSurface = TPageDrawing::BuildBorderPicture(main, DebugLabel(), c.Image(), c.BorderLeft, c.BorderTop,
                                                     c.BorderRight, c.BorderBottom, GetBorderRectInMm(),
                                                     QSizeF(fFrame->Width(), fFrame->Height()), TransferChannel(),
                                                     bitmapWidthMax, bitmapHeightMax, bitmapMode);
}

QString TFrameBorder::DebugLabel()
{
    return SafeDebugLabel(*this,
                          [this] { return QStringLiteral("frame=") + (fFrame ? fFrame->DebugLabel() : QStringLiteral("nil")); });
}

// A border is identified by its clip-art picture; without one the name is empty.
QString TFrameBorder::SourceFileName()
{
    TOrderImageBase* pic = fClipartFrame ? fClipartFrame->Image() : nullptr;
    return pic ? pic->ImageID() : QString();
}

int TFrameBorder::TransferChannel()
{
    return fFrame ? fFrame->TransferChannel() : 0;
}

// Sums up what the border's print file depends on, so that ImageTransfo can tell whether the file
// on disk still fits. A new value that affects the rendering has to be added here too, or a change
// to it would leave the old file in use.
QString TFrameBorder::transfoKeyCalc() const
{
    QStringList parts { QString::number(fBorderThickness), QString::number(fBorderColor) };
    if (fFrame)
        parts << QString::number(fFrame->Width()) << QString::number(fFrame->Height());
    if (fClipartFrame) {
        TOrderImageBase* pic = fClipartFrame->Image();
        parts << (pic ? pic->ImageID() : QString()) << QString::number(fClipartFrame->BorderLeft)
              << QString::number(fClipartFrame->BorderTop) << QString::number(fClipartFrame->BorderRight)
              << QString::number(fClipartFrame->BorderBottom) << QString::number(fClipartFrame->DpiX)
              << QString::number(fClipartFrame->DpiY);
    }
    // The separator keeps neighbouring values apart: 1 followed by 23 and 12 followed by 3 would
    // both read "123" if simply joined.
    return parts.join(QChar(0x1F));
}

// Returns the path of the border's print file, rendering it only if no file exists there. The
// steps run in a fixed order: compare the key, choose the path, render, save, and encrypt if
// asked.
QString TFrameBorder::ImageTransfo(IMainFrame* main, bool)
{
    // The border is rendered once; an existing file is the lab's already,
    // unless the frame or its border changed since: then it is dropped and
    // rendered again under a new name, so a retried send never uploads a
    // border of the old shape.
    const QString key = transfoKeyCalc();
    // On the first call there is no path yet, so nothing is dropped and the key is only recorded.
    if (!fImageTransfoPath.isEmpty() && key != fTransfoKey) {
        LogDebugFmt(QStringLiteral("%s.ImageTransfo: the border changed, %s dropped"), { DebugLabel(), fImageTransfoPath });
        ImageTransfoReset();
    }
    fTransfoKey = key;
    // Asked for after the possible reset, so that a changed border gets its new name and not the
    // dropped one.
    const QString path = FTPFilepathGet(main, false);
    if (QFileInfo::exists(path))
        return path;
    QImage surface;
    onAsyncBitmapBuild(main, 0, 0, TOrderBitmapMode::obm_sizeMax, surface);
    // Cancellation is checked between the long rendering and the write. A file present at this
    // path is taken as finished by the next call, so an abandoned run should stop before creating
    // one.
    ThreadCancel::Check();
    const int channel = TransferChannel();
    double compression = 0;
    // Only channels from 1 up have a compression rate to look up, and they need the channel list.
    // For channel 0, as given by a border without a frame, the rate stays 0.
    if (channel >= 1) {
        TChannelList* channels = main ? main->GetWebSvcChannels() : nullptr;
        if (!channels)
            throw Exception(QStringLiteral("TFrameBorder.ImageTransfo: no channel list"));
        compression = channels->byId(channel)->TauxCompression();
    }
    TImageCodec::SaveToFile(surface, path, TImageTransferTools::PrintFileQuality(channel, compression));
    // Lets go of the full-size pixels before the file is encrypted, as they are no longer needed.
    surface = QImage();
    // Encryption comes last because it works on the file just written by the codec.
    if (main && main->FilesToCrypt())
        TAppTools::CryptFile(path);
    return path;
}

bool TFrameBorder::ImageUsedReplace(TOrderImageBase* oldImg, TOrderImageBase* newImg)
{
    return fClipartFrame && fClipartFrame->ImageUsedReplace(oldImg, newImg);
}

// ------------------------------------------------------------- TCustomizedFrame

QString TCustomizedFrame::TransfoKeyExtra()
{
    // The print file of a frame is drawn at the frame's size, with its text.
    QStringList parts { QString::number(fWidth), QString::number(fHeight), QString::number(int(fTypeFrame)) };
    // The text and its style enter the key one by one, so that changing any of the listed
    // attributes makes a different key. A frame without text is described by its size and kind
    // alone.
    if (fTextBloc)
        parts << fTextBloc->Text() << QString::number(fTextBloc->FontSize()) << fTextBloc->FontFamily()
              << QString::number(fTextBloc->FontStyle()) << QString::number(int(fTextBloc->FontVertPosition()))
              << QString::number(int(fTextBloc->FontHorzPosition())) << fTextBloc->FontColor()
              << fTextBloc->BackColor();
    return parts.join(QChar(0x1F));
}

TOrderImageBase* TCustomizedFrame::StoredImage() const
{
    // Pictures that are not the order's own would come back from the file
    // as extra photos of the order (or as invalid ones when no photo source
    // knows them); the page's DataPrepare puts them back instead.
    if (!fImage)
        return nullptr;
    TPrintOrder* order = fPage && fPage->Product() ? fPage->Product()->Order() : nullptr;
    // Without a page, product or order there is nothing to compare with, so the picture is stored
    // as it is.
    if (!order)
        return fImage;
    // The object itself must match and not just its id: a separate copy of a picture the order
    // knows is left out as well.
    return order->ImageUsedFind(fImage->ImageID()) == fImage ? fImage : nullptr;
}

TCustomizedFrame::TCustomizedFrame() : fImgEffects(std::make_unique<TImageEffects>()) { }

// Each constructor creates the effects object, because copyImgEffect and draw read it without
// testing for null.
TCustomizedFrame::TCustomizedFrame(TCustomizedPageBase* page)
    : fImgEffects(std::make_unique<TImageEffects>()), fPage(page)
{
}

// Takes its place and size from a lab template frame. The sign of the angle is turned round, so a
// lab angle of 30 is kept as -30. Without a template frame the geometry keeps its default values,
// whereas the two constructors below throw when their source is missing.
TCustomizedFrame::TCustomizedFrame(TCustomizedPageBase* page, const TemplateVelmoraFrame* tplFrame,
                                   TOrderImageBase* image, TTypeFrame kind)
    : fImgEffects(std::make_unique<TImageEffects>()), fImage(image), fTypeFrame(kind), fPage(page)
{
    if (tplFrame) {
        fWidth = float(tplFrame->Largeur);
        fHeight = float(tplFrame->Hauteur);
        fPositionX = float(tplFrame->X);
        fPositionY = float(tplFrame->Y);
        // The lab turns its frames the other way round.
        fRotationAngle = -float(tplFrame->AngleRot);
    }
}

// Makes a frame as large as the template's whole paper; position and rotation keep their defaults.
TCustomizedFrame::TCustomizedFrame(TCustomizedPageBase* page, ZebtemplateVelmora2* tpl, TOrderImageBase* image,
                                   TTypeFrame kind)
    : fImgEffects(std::make_unique<TImageEffects>()), fImage(image), fTypeFrame(kind), fPage(page)
{
    if (!tpl)
        throw Exception(QStringLiteral("TCustomizedFrame.Create: tplVelmora nil"));
    fWidth = float(tpl->LargeurPapier());
    fHeight = float(tpl->HauteurPapier());
}

// Makes a frame as large as one page of the album; position and rotation keep their defaults.
TCustomizedFrame::TCustomizedFrame(TCustomizedPageBase* page, AlbumPhotographe2* album, TOrderImageBase* image,
                                   TTypeFrame kind)
    : fImgEffects(std::make_unique<TImageEffects>()), fImage(image), fTypeFrame(kind), fPage(page)
{
    if (!album)
        throw Exception(QStringLiteral("TCustomizedFrame.Create: alb nil"));
    fWidth = float(album->LargeurPage());
    fHeight = float(album->HauteurPage());
}

TCustomizedFrame::~TCustomizedFrame()
{
    // Builds read the effects, the text and the page.
    ImageCacheDetach();
}

const TClassInfo* TCustomizedFrame::GiveParent(TRemotable* parent)
{
    return KeepParentOf(parent, fPage);
}

void TCustomizedFrame::SetFrameBorder(std::unique_ptr<TFrameBorder> b)
{
    // The previous border is destroyed here, and its destructor detaches its builds. The new one
    // is then pointed at this frame: a border read from a file does not know its frame yet, and
    // without it the border cannot be rendered or find its channel.
    fFrameBorder = std::move(b);
    if (fFrameBorder)
        fFrameBorder->SetFrame(this);
}

IMainFrame* TCustomizedFrame::mainFrame() const
{
    return fPage ? fPage->mainFrame() : nullptr;
}

// Gathers the facts the frame rules decide on. The design variant and the validity of the picture
// are not filled in here; isPopupEditable and isImageMoveable add them for the rules that use
// them.
TFrameTraits TCustomizedFrame::traits() const
{
    TFrameTraits t;
    t.kind = fTypeFrame;
    t.isText = fTextBloc != nullptr;
    t.imageIsScrap = fImage && fImage->IsImageScrap();
    return t;
}

// These questions hold no logic of their own: they pass the traits to TCustomizedFrameRules, so a
// rule is changed there and applies to all frames.
bool TCustomizedFrame::isFrameBackground() const { return TCustomizedFrameRules::isFrameBackground(traits()); }
bool TCustomizedFrame::isCalendarGrid() const { return TCustomizedFrameRules::isCalendarGrid(traits()); }
bool TCustomizedFrame::isClickable() const { return TCustomizedFrameRules::isClickable(traits()); }
bool TCustomizedFrame::isMagnetVisible() const { return TCustomizedFrameRules::isMagnetVisible(traits()); }
bool TCustomizedFrame::isToSendToLumlab() const { return TCustomizedFrameRules::isToSendToLumlab(traits()); }
bool TCustomizedFrame::isMoveableAndResizable() const
{
    return TCustomizedFrameRules::isMoveableAndResizable(traits());
}
bool TCustomizedFrame::isBorderEditable() const { return TCustomizedFrameRules::isBorderEditable(traits()); }
bool TCustomizedFrame::isDeletable() const { return TCustomizedFrameRules::isDeletable(traits()); }
bool TCustomizedFrame::isImageCustomizable() const { return TCustomizedFrameRules::isImageCustomizable(traits()); }
bool TCustomizedFrame::isImageCustomizableForAutoFill() const
{
    return TCustomizedFrameRules::isImageCustomizableForAutoFill(traits());
}
bool TCustomizedFrame::IsFrameCustomizable() const { return TCustomizedFrameRules::IsFrameCustomizable(traits()); }
bool TCustomizedFrame::isDroppable() const { return TCustomizedFrameRules::isDroppable(traits()); }

bool TCustomizedFrame::isPopupEditable()
{
    TFrameTraits t = traits();
    // The design variant is looked up for text frames only. A frame without a main frame counts as
    // not mobile.
    if (t.isText) {
        IMainFrame* main = mainFrame();
        t.mobileDesign = main && int(main->Zebdesign()) == kZebdMobile;
    }
    return TCustomizedFrameRules::isPopupEditable(t);
}

bool TCustomizedFrame::isImageMoveable()
{
    TFrameTraits t = traits();
    // Validity has to be asked of the picture itself, so it is added only for this rule.
    t.imageValid = IsImageValid();
    return TCustomizedFrameRules::isImageMoveable(t);
}

// Having a clip-art frame is not enough by itself: the rule also weighs the border's thickness.
bool TCustomizedFrame::HasClipartFrame() const
{
    return fFrameBorder
        && TCustomizedFrameRules::HasClipartFrame(fFrameBorder->ClipartFrame() != nullptr,
                                                  fFrameBorder->BorderThickness());
}

// Adjusts the panel to the frame's proportions, changing the caller's two values, and returns
// millimetres per pixel. A frame 150 mm wide on a panel that comes out 600 pixels wide gives 0.25.
// A panel without width gives 0, which avoids a division by zero.
double TCustomizedFrame::getRatioMmPerPx(float& panelWidth, float& panelHeight) const
{
    TImageTools::AspectRatioSizeCoerceF(panelWidth, panelHeight, fWidth, fHeight);
    return panelWidth > 0 ? fWidth / panelWidth : 0;
}

// Makes new operation objects in the same order, so that editing the copy leaves the frame's own
// effects untouched.
std::unique_ptr<TImageEffects> TCustomizedFrame::copyImgEffect() const
{
    auto copy = std::make_unique<TImageEffects>();
    for (int i = 0; i < fImgEffects->Count(); ++i) {
        const TImageEffectOpItem* op = fImgEffects->Item(i);
        copy->Add(std::make_unique<TImageEffectOpItem>(op->OpType, op->OpArg1, op->OpArg2));
    }
    return copy;
}

// Exchanges picture and effects together, as the effects were made for that picture. Size,
// position, text and border stay with their frames.
void TCustomizedFrame::SwapImageAndEffectsWithFrame(TCustomizedFrame* other)
{
    if (!other || other == this)
        return;
    std::swap(fImgEffects, other->fImgEffects);
    std::swap(fImage, other->fImage);
    // Both frames are invalidated after the swap, with no bitmap spared, and through them the
    // previews of both pages, which may differ.
    other->CacheInvalidate(nullptr);
    CacheInvalidate(nullptr);
}

// Checks the photo and the border one after the other without stopping at the first match, since
// the same picture may serve as both.
bool TCustomizedFrame::ImageUsedReplace(TOrderImageBase* oldImg, TOrderImageBase* newImg)
{
    bool changed = false;
    if (fImage && fImage == oldImg) {
        fImage = newImg;
        changed = true;
    }
    if (fFrameBorder && fFrameBorder->ImageUsedReplace(oldImg, newImg))
        changed = true;
    return changed;
}

QSizeF TCustomizedFrame::ImageSize()
{
    return fImage ? fImage->ImageSize() : QSizeF();
}

int TCustomizedFrame::TransferChannel()
{
    return fPage ? fPage->OutputChannelId() : 0;
}

// Drops the frame's own bitmaps first, then those of its page; exceptBmp is passed along to both.
void TCustomizedFrame::CacheInvalidate(IOrderBitmapRef exceptBmp)
{
    TImageWithEffects::CacheInvalidate(exceptBmp);
    // The page previews show this frame.
    if (fPage)
        fPage->CacheInvalidate(exceptBmp);
}

void TCustomizedFrame::onAsyncBitmapBuild(IMainFrame* main, int bitmapWidthMax, int bitmapHeightMax,
                                          TOrderBitmapMode bitmapMode, QImage& bitmapSurface)
{
    // A text block takes precedence over a picture: the photo rendering of the base class is used
    // only when there is none. Text is drawn at the frame's size in millimetres for the page's
    // channel.
    if (!fTextBloc) {
        TImageWithEffects::onAsyncBitmapBuild(main, bitmapWidthMax, bitmapHeightMax, bitmapMode, bitmapSurface);
        return;
    }
    bitmapSurface = TPageDrawing::BuildTextPicture(main, DebugLabel(), *fTextBloc, QSizeF(fWidth, fHeight),
                                                   TransferChannel(), bitmapWidthMax, bitmapHeightMax, bitmapMode);
}

void TCustomizedFrame::draw(IMainFrame* main, QPainter& canvas, const QRectF& pageRect,
                            TThreadTaskQueueBase* taskQueue, IOrderBitmapNotif* notif, bool bForce)
{
    if (!fPage)
        throw Exception(QStringLiteral("TCustomizedFrame.draw: frame without page"));
    // getRatioMmPerPx gets local copies of the page's size because it takes them as changeable
    // values; pageRect itself must stay as given for the drawing below.
    float w = float(pageRect.width());
    float h = float(pageRect.height());
    const double r = fPage->getRatioMmPerPx(w, h);

    // At most one of ownPicture and orderImage gets set below. Text, a missing picture, or a valid
    // picture with effects goes to ownPicture; a picture without effects, or one that is not
    // valid, goes to orderImage. While text is being typed neither is set. That case is limited to
    // the main thread, so a drawing made on another thread still contains the text.
    TFrameDrawInfo info;
    info.frame = this;
    info.rectMm = RectInMm();
    info.rotationAngle = fRotationAngle;
    // Frames without effects share the order image's bitmap, cropped when
    // drawn; text, no picture or effects need a rendering of their own.
    if (fTextBloc && r > 0 && TFrameTyping::Is(this) && QThread::currentThread() == QCoreApplication::instance()->thread()) {
        // Its editor shows the text being typed: the page gives only the
        // frame's back colour, not the text as it was.
        const QRectF frameRect = TPageRenderTools::FrameRect(pageRect, r, info.rectMm);
        // The rotation is combined with the painter's current transform and undone by restore;
        // otherwise it would also turn whatever is painted next on the page.
        canvas.save();
        canvas.setTransform(TPageRenderTools::FrameMatrix(fRotationAngle, frameRect), true);
        canvas.fillRect(frameRect, QColor::fromRgba(fTextBloc->BackAlphaColor()));
        canvas.restore();
    } else if (fTextBloc || !fImage || (IsImageValid() && !fImgEffects->isEmpty()))
        info.ownPicture = this;
    else
        info.orderImage = fImage;
    if (fFrameBorder) {
        // A border with clip-art brings its own picture and bands; any other is described by
        // thickness and colour alone.
        if (fFrameBorder->HasClipart()) {
            info.borderPicture = fFrameBorder.get();
            info.borderBandsMm = fFrameBorder->GetBorderRectInMm();
        } else {
            info.borderThickness = fFrameBorder->BorderThickness();
            info.borderColor = fFrameBorder->BorderAlphaColor();
        }
    }
    // Reached in the typing case too, so the border details are still passed on and the frame's
    // stored matrix follows the latest drawing.
    setLocMatrix(TPageDrawing::DrawFrame(main, canvas, pageRect, r, info, taskQueue, notif, bForce));
}
