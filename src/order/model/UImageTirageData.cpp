/*
 * Ties a photo of the order to the formats it is printed in. A group points to one photo and owns
 * a list of entries, each with its own quantity, effects and link to a product. An entry linked to
 * a product is also registered in that product's fOwnFormats, and both sides are kept in step when
 * the link changes or the entry is destroyed. An entry without a product is matched by its format
 * id and linked when a group is searched for a product. Quantity changes, and entries added to or
 * removed from an existing group, mark the order dirty.
 */
#include "UImageTirageData.h"

#include "UCatalogueLists.h"
#include "ULangTexts.h"
#include "UPrintOrder.h"
#include "UTirageProduct.h"
#include "UTools.h"

// Writing lends the effects object, while reading hands over a new one that SetEffects takes into
// ownership. Quantity passes through QuantityFromFile before it reaches the setter.
KIOSK_SERIALIZABLE_DESCRIBE(
    TImageTirageData, TImageWithEffects,
    b.Property<std::unique_ptr<TImageEffects>>(
        "Effects", [](const TImageTirageData& d) { return d.feffects.get(); },
        [](TImageTirageData& d, std::unique_ptr<TImageEffects> v) { d.SetEffects(std::move(v)); }, nullptr);
    b.Property<qint32>("Channel", [](const TImageTirageData& d) { return d.Channel(); },
                       [](TImageTirageData& d, qint32 v) { d.SetChannel(v); }, nullptr);
    b.Property<qint32>("Quantity", [](const TImageTirageData& d) { return d.Quantity(); },
                       [](TImageTirageData& d, qint32 v) { d.SetQuantity(QuantityFromFile(v, "TImageTirageData")); },
                       nullptr);
    b.Property<qint32>("TirageId", [](const TImageTirageData& d) { return d.TirageId(); },
                       [](TImageTirageData& d, qint32 v) { d.SetTirageId(v); }, nullptr);
    b.Property<qint32>("ProductOrder", [](const TImageTirageData& d) { return d.ProductOrder(); },
                       [](TImageTirageData& d, qint32 v) { d.SetProductOrder(v); }, nullptr);)

KIOSK_SERIALIZABLE_DESCRIBE(
    TImageTirageGroupData, TXMLSerializableNeedParent,
    // The photo is stored by reference: the order owns its photos, and the
    // order file gives every group the order's own object back.
    b.Property<std::unique_ptr<TOrderImageBase>>(
        "Image", [](const TImageTirageGroupData& g) { return g.Image(); },
        [](TImageTirageGroupData& g, std::unique_ptr<TOrderImageBase> v) { g.SetImage(v.release()); }, nullptr);
    b.Property<std::vector<std::unique_ptr<TImageTirageData>>>(
        "Formats",
        [](const TImageTirageGroupData& g) {
            // Only pointers are lent for writing; the entries stay owned by the group.
            std::vector<TImageTirageData*> out;
            for (TImageTirageData* f : g.LstFormats())
                out.push_back(f);
            return out;
        },
        [](TImageTirageGroupData& g, std::vector<std::unique_ptr<TImageTirageData>> v) {
            // SetFormats takes raw pointers, so the unique_ptrs give up their entries here for the
            // group's owning list.
            std::vector<TImageTirageData*> raw;
            for (auto& f : v)
                raw.push_back(f.release());
            g.SetFormats(TArray<TImageTirageData*>(raw));
        },
        nullptr);)

// ------------------------------------------------------------ TImageTirageData

TImageTirageData::TImageTirageData()
    : feffects(std::make_unique<TImageEffects>())
{
}

// Channel, format id and quantity are copied from the product once; a later SetProduct changes
// none of them. The quantity is set directly, so building an entry does not mark the order dirty.
TImageTirageData::TImageTirageData(TImageTirageGroupData* group, TTirageProduct* product)
    : feffects(std::make_unique<TImageEffects>())
    , fTirageProd(product)
    , fGroup(group)
{
    if (Tirage2* t = product ? product->Tirage() : nullptr) {
        fChannel = t->Channel();
        fTirageId = t->Id();
    }
    fQuantity = product ? product->Quantity() : 0;
    if (product)
        product->fOwnFormats.insert(this);
}

TImageTirageData::~TImageTirageData()
{
    // Builds use the effects and the group: none may run from here on.
    ImageCacheDetach();
    // Without this the product would keep a pointer to a destroyed entry. The product must still
    // exist at this point, or have been unlinked with SetProduct(nullptr).
    if (fTirageProd)
        fTirageProd->fOwnFormats.remove(this);
}

// Moves the entry from the old product's set to the new one's; null only unlinks it. All changes
// of fTirageProd after construction should pass here, or the sets no longer match the links.
void TImageTirageData::SetProduct(TTirageProduct* product)
{
    if (product == fTirageProd)
        return;
    if (fTirageProd)
        fTirageProd->fOwnFormats.remove(this);
    fTirageProd = product;
    if (product)
        product->fOwnFormats.insert(this);
}

const TClassInfo* TImageTirageData::GiveParent(TRemotable* parent)
{
    return KeepParentOf(parent, fGroup);
}

IMainFrame* TImageTirageData::mainFrame() const
{
    // A missing group or order gives null, which the size and record lookups treat as having no
    // catalogue at hand.
    TPrintOrder* order = fGroup ? fGroup->Order() : nullptr;
    return order ? order->MainFrame() : nullptr;
}

void TImageTirageData::setDirty()
{
    if (TPrintOrder* order = fGroup ? fGroup->Order() : nullptr)
        order->SetDirty();
}

void TImageTirageData::SetQuantity(qint32 v)
{
    // Setting the same quantity again leaves the order's dirty mark alone.
    if (v == fQuantity)
        return;
    fQuantity = v;
    setDirty();
}

// Position of the entry's product among the order's products of the same format id, counted from
// 0. With products of formats 7, 9, 7 and an entry of format 7 linked to the third, the first is
// counted and the second passed over, so the answer is 1. Without an order or a product, or when
// the product is not in the order, it is -1.
qint32 TImageTirageData::ProductOrder() const
{
    TPrintOrder* order = fGroup ? fGroup->Order() : nullptr;
    if (!order || !fTirageProd)
        return -1;
    int position = 0;
    for (TTirageProduct* p : order->TirageProducts()) {
        if (p == fTirageProd)
            return position;
        if (p->Tirage() && p->Tirage()->Id() == fTirageId)
            ++position;
    }
    return -1;
}

TOrderImageBase* TImageTirageData::Image() const
{
    return fGroup ? fGroup->Image() : nullptr;
}

Tirage2* TImageTirageData::TirageRecord() const
{
    // The product's own record comes first; the catalogue is searched by format id only for an
    // entry whose product is missing or has no format.
    if (fTirageProd && fTirageProd->Tirage())
        return fTirageProd->Tirage();
    if (IMainFrame* main = mainFrame())
        if (TTirageList* list = main->GetWebSvcPrintProducts())
            return list->findById(fTirageId);
    return nullptr;
}

bool TImageTirageData::IsDirectPrint() const
{
    // Decided like the product's, so that every print is either the lab's
    // or the kiosk printer's and the printer is known by its name.
    return TTirageProduct::IsDirectPrintFormat(TirageRecord());
}

void TImageTirageData::SetEffects(std::unique_ptr<TImageEffects> effects)
{
    // feffects must not become null, since the size computation and TirageDel use it without a
    // test; a null argument therefore becomes a fresh object.
    feffects = effects ? std::move(effects) : std::make_unique<TImageEffects>();
}

QSizeF TImageTirageData::GetImageSizeInMm(IMainFrame* main)
{
    if (fChannel != 0) {
        TChannelList* channels = main ? main->GetWebSvcChannels() : nullptr;
        if (!channels)
            throw Exception(QStringLiteral("Channel not found"));
        // byId answers null only for channel 0, which is excluded above, and raises for an unknown
        // number, so c can be used without a test.
        Channel2* c = channels->byId(fChannel);
        return QSizeF(c->Largeur(), c->Longueur());
    }
    Tirage2* t = TirageRecord();
    if (!t)
        throw Exception(QStringLiteral("Tirage not found"));
    // The format's sides are in centimetres: 10 by 15 gives 100 by 150 mm. The channel's sides
    // above are used as they are.
    return QSizeF(t->Largeur() * 10.0, t->Longueur() * 10.0);
}

QSizeF TImageTirageData::ImageSizeForMax(int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode)
{
    const QSizeF mm = GetImageSizeInMm(mainFrame());
    // Starts from the frame's own rotation; the test below then flips it when photo and format lie
    // in different directions.
    bool turned = feffects->RotateFrame();
    if (bitmapMode == TOrderBitmapMode::obm_sizeMaxNoRotate && mm.width() != mm.height()) {
        const QSizeF photo = ImageSize();
        // A 4000 by 3000 photo on a 100 by 150 format differs in direction, so an unturned frame
        // becomes turned and the ratio 150 to 100 is used; a frame already turned goes back. A
        // square photo counts as lying flat, and a square format is left out above, as turning it
        // changes nothing.
        if ((photo.width() >= photo.height()) != (mm.width() >= mm.height()))
            turned = !turned;
    }
    // Only the magnitude of the limits counts, so -800 bounds the width like 800.
    float w = float(std::abs(bitmapWidthMax));
    float h = float(std::abs(bitmapHeightMax));
    if (turned)
        TImageTools::AspectRatioSizeCoerceF(w, h, float(mm.height()), float(mm.width()));
    else
        TImageTools::AspectRatioSizeCoerceF(w, h, float(mm.width()), float(mm.height()));
    return QSizeF(w, h);
}

// ------------------------------------------------------- TImageTirageGroupData

TImageTirageGroupData::TImageTirageGroupData()
    : fLstFormats(std::make_unique<TOwnerList<TImageTirageData>>(true))
{
}

TImageTirageGroupData::TImageTirageGroupData(TPrintOrder* order, TOrderImageBase* image, TTirageProduct* product)
    : fLstFormats(std::make_unique<TOwnerList<TImageTirageData>>(true))
    , fImage(image)
    , fOrder(order)
{
    // A new group starts with one entry that takes the product's quantity; the order's dirty mark
    // is left to the caller.
    fLstFormats->Add(new TImageTirageData(this, product));
}

TImageTirageGroupData::~TImageTirageGroupData()
{
    // Detaching comes before the members are destroyed, while the photo pointer and the entries
    // can still be used.
    ImageCacheDetach();
}

const TClassInfo* TImageTirageGroupData::GiveParent(TRemotable* parent)
{
    return KeepParentOf(parent, fOrder);
}

void TImageTirageGroupData::setDirty()
{
    if (fOrder)
        fOrder->SetDirty();
}

void TImageTirageGroupData::SetFormats(const TArray<TImageTirageData*>& formats)
{
    ReplaceOwnerList(fLstFormats, formats);
}

QString TImageTirageGroupData::ImageLabel() const
{
    return fImage ? fImage->ImageLabel() : QString();
}

// This test can change the entry: one without a product is linked to tirProd when the format ids
// match. If two products share format 7, such an entry goes to whichever is asked for first, and
// the other then gets false. The searches below therefore settle links as they run.
bool TImageTirageGroupData::FormatBelongsTo(TImageTirageData* format, TTirageProduct* tirProd)
{
    if (!format || !tirProd)
        return false;
    if (format->Product() == tirProd)
        return true;
    if (format->Product() == nullptr && tirProd->Tirage() && format->TirageId() == tirProd->Tirage()->Id()) {
        format->SetProduct(tirProd);
        return true;
    }
    return false;
}

IArcList<TImageTirageData*> TImageTirageGroupData::TiragesFindByProd(TTirageProduct* tirProd)
{
    IArcList<TImageTirageData*> result = TArcList<TImageTirageData*>::Create();
    ImgsDataListFeed(tirProd, result);
    return result;
}

void TImageTirageGroupData::ImgsDataListFeed(TTirageProduct* tirProd, const IArcList<TImageTirageData*>& lst)
{
    for (TImageTirageData* f : *fLstFormats)
        if (FormatBelongsTo(f, tirProd))
            lst->Add(f);
}

bool TImageTirageGroupData::HasImgsAvailableForProd(TTirageProduct* tirProd)
{
    // Stops at the first match, so unlinked entries further down the list stay unlinked until
    // another search reaches them.
    for (TImageTirageData* f : *fLstFormats)
        if (FormatBelongsTo(f, tirProd))
            return true;
    return false;
}

// Adds an entry only when the group has none for the product. Otherwise bResetQty sets all its
// entries to the product's quantity, where SetQuantity marks the order dirty by itself if a value
// changes.
void TImageTirageGroupData::TirageProductAdd(TTirageProduct* tirProd, bool bResetQty)
{
    bool found = false;
    for (TImageTirageData* f : *fLstFormats) {
        if (FormatBelongsTo(f, tirProd)) {
            found = true;
            if (bResetQty)
                f->SetQuantity(tirProd->Quantity());
        }
    }
    if (!found) {
        fLstFormats->Add(new TImageTirageData(this, tirProd));
        setDirty();
    }
}

void TImageTirageGroupData::TirageProductDel(IMainFrame* main, TTirageProduct* tirProd, bool force)
{
    // Collected first: removing changes the list being walked.
    std::vector<TImageTirageData*> mine;
    for (TImageTirageData* f : *fLstFormats)
        if (FormatBelongsTo(f, tirProd))
            mine.push_back(f);
    for (TImageTirageData* f : mine)
        TirageDel(main, f, force);
}

void TImageTirageGroupData::TirageDel(IMainFrame*, TImageTirageData* tirDta, bool force)
{
    // An entry with effects is refused with a message to the user unless force is set, so that the
    // customer's adjustments are not dropped silently.
    if (!force && !tirDta->Effects()->isEmpty())
        throw EUser(LangTexts::Order::CustomizedImagePrint.Text({ ImageLabel() }));
    // The list owns its entries, so tirDta must not be used after this.
    fLstFormats->Remove(tirDta);
    setDirty();
}

TImageTirageData* TImageTirageGroupData::TirageDuplicate(IMainFrame*, TImageTirageData* tirDta)
{
    // The new entry is built from the product alone: it gets fresh effects and the product's
    // quantity, whatever tirDta holds.
    auto* copy = new TImageTirageData(this, tirDta->Product());
    fLstFormats->Add(copy);
    setDirty();
    return copy;
}

// Unlike TirageDel, this does not look at the effects, and it raises for an entry that is not in
// this group. True tells the caller that the group has no entry left.
bool TImageTirageGroupData::ImageTirageDel(TImageTirageData* imgTirageData)
{
    if (fLstFormats->IndexOf(imgTirageData) < 0)
        throw Exception(QStringLiteral("TImageTirageGroupData.ImageTirageDel : tirageData not found"));
    fLstFormats->Remove(imgTirageData);
    setDirty();
    return fLstFormats->Count() == 0;
}

void TImageTirageGroupData::Check()
{
    // Stops at the first invalid entry and names its product and photo; an entry without a product
    // is shown as "?".
    for (TImageTirageData* f : *fLstFormats) {
        if (!f->IsImageValid()) {
            const QString product = f->Product() ? f->Product()->ProductLabel() : QStringLiteral("?");
            throw EUser(LangTexts::Order::ProductLeastOneInvalidImage.Text({ product, ImageLabel() }));
        }
    }
}

TImageSource* TImageTirageGroupData::GetImageCacheRef()
{
    // Groups of the same photo share that photo's cache; without a photo the group stands in for
    // itself. The cast gives both branches one common type.
    return fImage ? static_cast<TImageSource*>(fImage) : this;
}

QSizeF TImageTirageGroupData::ImageSize()
{
    return fImage ? fImage->ImageSize() : QSizeF();
}

QSizeF TImageTirageGroupData::ImageSizeForMax(int bitmapWidthMax, int bitmapHeightMax, TOrderBitmapMode bitmapMode)
{
    if (!fImage)
        return QSizeF();
    return fImage->ImageSizeForMax(bitmapWidthMax, bitmapHeightMax, bitmapMode);
}

void TImageTirageGroupData::onAsyncBitmapBuild(IMainFrame* main, int bitmapWidthMax, int bitmapHeightMax,
                                               TOrderBitmapMode bitmapMode, QImage& bitmapSurface)
{
    // The size methods answer an empty size without a photo, but a build has nothing to draw from
    // and raises.
    if (!fImage)
        throw Exception(QStringLiteral("TImageTirageGroupData.onAsyncBitmapBuild: no image"));
    fImage->onAsyncBitmapBuild(main, bitmapWidthMax, bitmapHeightMax, bitmapMode, bitmapSurface);
}

QString TImageTirageGroupData::DebugLabel()
{
    return SafeDebugLabel(*this, [this] { return fImage ? fImage->DebugLabel() : QStringLiteral("image=nil"); });
}
