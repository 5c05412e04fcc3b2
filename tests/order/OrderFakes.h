/*
 * A test makes one OrderEnv, which points the order's static hooks at the doubles here and then
 * builds a TPrintOrder on an OrderMainFrame. That frame answers questions about catalogue, prices,
 * addresses and settings from public fields the test fills in. Photos enter through a product and
 * the order's own registration, so the pointer that comes back may differ from the one passed in.
 * Several overrides only count their calls, for the test to read afterwards. Because the hooks are
 * static, of two environments alive at once the one made last decides for both.
 */
#pragma once
// Test doubles for the order model: a main frame holding a small catalogue,
// photos whose validity, size and Exif data a test sets, product workflows,
// and designed products that only count and price.
#include "OrderHooksKept.h"
#include "FakeMainFrame.h"
#include "UConfig.h"
#include "UPrintOrder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace orderfakes {

// A configuration that touches no file.
class TestConfig : public TConfig {
public:
    TestConfig() = default;
};

// The caller owns the row until it releases it to a list, as addTirage does. Sizes are in
// centimetres.
inline std::unique_ptr<Tirage2> makeTirage(qint32 id, qint32 largeurCm, qint32 longueurCm, const QString& prefix = QString())
{
    auto t = std::make_unique<Tirage2>();
    t->setId(id);
    t->setLargeur(largeurCm);
    t->setLongueur(longueurCm);
    t->setPrefixe(prefix);
    return t;
}

// Price and packs are both stored whatever the type is. The default type equals the one
// OrderMainFrame gives its consumer, so a tier made with defaults and that consumer agree.
inline std::unique_ptr<Tarif2> makeTier(qint32 tirageId, qint32 min, qint32 max, double prix, qint32 packs = 0,
                                        Tarif_TypeTarif type = Tarif_TypeTarif::EurosMagasin, qint32 id = 0)
{
    auto t = std::make_unique<Tarif2>();
    t->setId(id);
    t->setTirageId(tirageId);
    t->setQuantiteMinimale(min);
    t->setQuantiteMaximale(max);
    t->setCoutEnPrix(prix);
    t->setCoutEnPacks(packs);
    t->setTypeDeTarif(type);
    return t;
}

// A photo whose answers the test sets.
class TestImage : public TOrderImageBase {
public:
    // The default of 3000 x 2000 is landscape, and LoadBitmap allocates that size in full.
    explicit TestImage(const QString& id, QSizeF size = QSizeF(3000, 2000))
        : fId(id)
        , fSize(size)
    {
        ++sAlive;
    }
    ~TestImage() override
    {
        // Done here rather than left to a base destructor: in this body virtual calls still reach
        // the overrides above and the fields they read still exist.
        ImageCacheDetach();
        --sAlive;
    }

    QSizeF ImageSize() override { return fSize; }
    QString ImageID() override { return fId; }
    QDateTime ImageDate() override { return fDate; }
    // Lent, not given: the photo keeps ownership, and the result is null until a test sets fExif.
    TSimplifiedExifData* ExifData() override { return fExif.get(); }
    // Clearing fValid forces the photo invalid; setting it only leaves the decision to the base
    // class.
    bool IsImageValid() override { return fValid && TOrderImageBase::IsImageValid(); }
    bool IsImageGalleryPro() override { return fGallery; }
    void LoadBitmap(QImage& bmp, int, int, TOrderBitmapMode) override
    {
        // The stored exception is kept, so each later load fails the same way until the test
        // clears it. The caller's bitmap is left untouched.
        if (fLoadError)
            std::rethrow_exception(fLoadError);
        // The requested size and mode are ignored and fractions of a pixel are cut off. The
        // default size takes 3000 x 2000 x 4 bytes, or 24 MB. QImage leaves the pixels
        // uninitialised, so a test may rely on the dimensions but not on the colours.
        bmp = QImage(int(fSize.width()), int(fSize.height()), QImage::Format_RGB32);
    }
    void CopyToFile(const QString&) override { }
    void SortAndDesignInfoPreLoad() override { }
    // Looks at the Exif data alone; setting fDate does not make this true.
    bool hasExifDate() override { return fExif && fExif->DateTimeOriginal().isValid(); }
    void UsedPrepare(IMainFrame*) override { ++fPrepared; }
    TPhotoMedium Medium() override { return fMedium; }
    // Only records the kind asked for; Medium() goes on returning fMedium as the test set it.
    void MediumKindRestore(TMediumKind kind) override { fMediumKindRestored = kind; }

    QString fId;
    TPhotoMedium fMedium;
    TMediumKind fMediumKindRestored = TMediumKind::mk_unknown;
    QSizeF fSize;
    QDateTime fDate;
    std::unique_ptr<TSimplifiedExifData> fExif;
    bool fValid = true;
    bool fGallery = false;
    int fPrepared = 0;
    std::exception_ptr fLoadError;

    // Counts the photos in existence, to reveal leaks and double deletes. Each OrderMainFrame
    // holds two as members (notFound and tooBig), so with one environment and one added photo the
    // count is 3, not 1.
    static inline int sAlive = 0;
};

// The product pointers are borrowed and null until set. print and printList are independent:
// setting one does not change the other, so a test that needs both must fill both.
class TestWorkflows : public IOrderProductWorkflows {
public:
    TTirageProduct* currentPrintProduct() override { return print; }
    IArcList<TTirageProduct*> currentPrintProductList() override { return printList; }
    TAlbumProduct* currentAlbumProduct() override { return album; }
    TTemplateProduct* currentCardProduct() override { return card; }
    TTemplateProduct* currentCalendarProduct() override { return calendar; }

    TTirageProduct* print = nullptr;
    IArcList<TTirageProduct*> printList = TArcList<TTirageProduct*>::Create();
    TAlbumProduct* album = nullptr;
    TTemplateProduct* card = nullptr;
    TTemplateProduct* calendar = nullptr;
};

// A template product holding its pictures in an available list, with a
// fixed unit price; enough for the order's own rules.
class TestTemplateProduct : public TTemplateProduct {
public:
    using TTemplateProduct::TTemplateProduct;
    bool ImageUsedReplace(TOrderImageBase* o, TOrderImageBase* n) override
    {
        const int i = images->IndexOf(o);
        if (i < 0)
            return false;
        // Replaced in place, so the picture keeps its position in the list.
        images->SetItem(i, n);
        return true;
    }
    TOrderImageBase* ImageUsedAdd(TOrderImageBase* img) override
    {
        // The order may answer with a picture other than img, or with null. Only its answer is
        // listed, and once, so adding the same photo twice leaves one entry; callers must go on
        // with the returned pointer.
        TOrderImageBase* own = fOrder->GlobalImageUsedAdd(img);
        if (own && !images->Contains(own))
            images->Add(own);
        return own;
    }
    // Takes the picture off this product's list only; the order is not told.
    void ImageUsedDel(IMainFrame*, TOrderImageBase* img, bool) override { images->Remove(img); }
    bool IsImageUsed(TOrderImageBase* img) override { return images->Contains(img); }
    IArcList<TOrderImageBase*> ImgsAvailableList() override { return images; }
    bool HasImgsAvailable() override { return images->GetCount() > 0; }
    // The other product's list replaces this one's, without merging. It must not be null, since
    // the other methods use images unchecked.
    void InitWithProduct(TProductBase* prod) override { images = prod->ImgsAvailableList(); }
    TTirageList* AvailablePrintList(IMainFrame*) override { return nullptr; }
    QString ProductLabel() override { return QStringLiteral("Card"); }
    QString ProductCartLabel() override { return QStringLiteral("Card"); }
    // As a real template product: the unit price times the copies.
    TProductPrice GetPrice() override
    {
        // With the default unit of 50000, three copies give 150000. At quantity 0 the
        // multiplication is skipped, so the price stays 50000 instead of dropping to 0.
        TProductPrice p = GetUnitPrice(Quantity());
        if (Quantity() > 0)
            p.price *= Quantity();
        return p;
    }
    TCustomizedPageBase* GetPageByNum(int) override { return nullptr; }
    IArcList<TCustomizedPageBase*> GetPagesList() override { return nullptr; }
    QString PageLabel(int, TProductLabelMode) override { return QString(); }
    bool IsEmpty() override { return images->GetCount() == 0; }
    void Check() override
    {
        // checkError is a bare pointer, so its text must outlive the product's last Check; a
        // string literal does. Null means the check passes.
        if (checkError)
            throw EUser(checkError);
    }
    // The unit price is the same for any quantity; qty is only carried into the result.
    TProductPrice GetUnitPrice(qint32 qty) override { return TProductPrice { qty, unit, Tarif_TypeTarif::EurosMagasin }; }

    IArcList<TOrderImageBase*> images = TArcList<TOrderImageBase*>::Create();
    Currency unit = 50000;
    const char* checkError = nullptr;
};

// Pictures added go to the order but are not remembered here, so IsImageUsed stays false and
// IsEmpty follows the empty flag alone. GetPrice returns a default price whatever unit, pageUnit
// and extraPages say.
class TestAlbumProduct : public TAlbumProduct {
public:
    using TAlbumProduct::TAlbumProduct;
    bool ImageUsedReplace(TOrderImageBase*, TOrderImageBase*) override { return false; }
    TOrderImageBase* ImageUsedAdd(TOrderImageBase* img) override { return fOrder->GlobalImageUsedAdd(img); }
    void ImageUsedDel(IMainFrame*, TOrderImageBase*, bool) override { ++dels; }
    bool IsImageUsed(TOrderImageBase*) override { return false; }
    IArcList<TOrderImageBase*> ImgsAvailableList() override { return TArcList<TOrderImageBase*>::Create(); }
    bool HasImgsAvailable() override { return false; }
    void InitWithProduct(TProductBase*) override { ++inits; }
    bool XMLloadFinalize(TPrintOrder*, IMainFrame*) override { return true; }
    QString ProductShortLabel() override { return QStringLiteral("Book"); }
    QString ProductLabel() override { return QStringLiteral("Book"); }
    QString ProductCartLabel() override { return QStringLiteral("Book"); }
    QString DebugLabel() override { return QStringLiteral("Book"); }
    TProductPrice GetPrice() override { return TProductPrice(); }
    TCustomizedPageBase* GetPageByNum(int) override { return nullptr; }
    IArcList<TCustomizedPageBase*> GetPagesList() override { return nullptr; }
    QString PageLabel(int, TProductLabelMode) override { return QString(); }
    bool IsEmpty() override { return empty; }
    int ChannelId() override { return 0; }
    void Check() override { }
    TProductPrice GetUnitPrice(qint32 qty, bool extra) override
    {
        // With the defaults, the book itself costs 200000 and an extra page 5000.
        return TProductPrice { qty, extra ? pageUnit : unit, Tarif_TypeTarif::EurosMagasin };
    }
    int PageSuppCount() override { return extraPages; }

    Currency unit = 200000;
    Currency pageUnit = 5000;
    int extraPages = 0;
    bool empty = false;
    int dels = 0;
    int inits = 0;
};

// A main frame with a small catalogue: the test fills the lists.
class OrderMainFrame : public RecordingMainFrame {
public:
    OrderMainFrame()
    {
        // Matches the default type of makeTier and addTier, so tiers added without a type are in
        // the consumer's own tariff.
        consumer.setTypeTarif(Tarif_TypeTarif::EurosMagasin);
        photographer.setResolutionDpi(300);
    }

    TPrintOrder* GetOrder() override { return order; }
    TConfigInfo* Config() override { return &config; }
    bool GetDebugMode() override { return debugMode; }
    TWorkflowType getWorkflowType() override { return workflow; }
    void setWorkflowType(TWorkflowType t) override { workflow = t; }
    void orderChanged() override { ++orderChangedCount; }
    bool checkPhotographer() override { return photographerOk; }
    Currency priceRound(Currency price) override { return price; }
    // Leaves the price as it is and counts the call, so expected amounts in tests need no
    // rounding; the overload above does not count.
    void priceRound(TProductPrice& price) override { ++roundCount; }
    Consommateur2* GetWebSvcConsumerFull() override { return &consumer; }
    Photographe2* GetWebSvcPhotographer() override { return &photographer; }
    TTirageList* GetWebSvcPrintProducts() override { return &prints; }
    TPrintTarifList* GetWebSvcPrintPrices() override { return &prices; }
    TChannelList* GetWebSvcChannels() override { return &channels; }
    TOrderImageBase* GetImgNotFound() override { return &notFound; }
    TOrderImageBase* GetImgTooBig() override { return &tooBig; }
    // Null until the test creates the address, which lets a test cover a customer without one.
    Adresse2* GetWebSvcAddressHome() override { return home.get(); }
    Adresse2* GetWebSvcAddressInvoice() override { return invoice.get(); }
    TAdresseList* GetWebSvcAddressesDelivery() override { return &delivery; }
    QString AppMemoryUsageStr() override { return QString(); }
    QSizeF BitmapSizeMmToPixel(int, QSizeF mm, int* pdpi, bool) override
    {
        if (pdpi)
            *pdpi = 300;
        // Always 300 dpi, whatever the first argument: 100 x 150 mm gives about 1181.1 x 1771.7
        // pixels. The fraction is kept, so rounding is left to the caller.
        return QSizeF(mm.width() * 300 / 25.4, mm.height() * 300 / 25.4);
    }

    Tirage2* addTirage(qint32 id, qint32 largeurCm, qint32 longueurCm)
    {
        // release() ends the unique_ptr's ownership as the row goes to the list; the returned
        // pointer is for further setup and must not be deleted by the test.
        Tirage2* t = makeTirage(id, largeurCm, longueurCm).release();
        prints.Add(t);
        return t;
    }
    void addTier(qint32 tirageId, qint32 min, qint32 max, double prix, qint32 packs = 0,
                 Tarif_TypeTarif type = Tarif_TypeTarif::EurosMagasin)
    {
        // Rows added this way all have id 0; a test that needs distinct ids must call makeTier
        // itself.
        prices.AddRow(makeTier(tirageId, min, max, prix, packs, type).release(), true);
    }

    TPrintOrder* order = nullptr;
    TestConfig config;
    bool debugMode = false;
    TWorkflowType workflow = TWorkflowNone;
    int orderChangedCount = 0;
    int roundCount = 0;
    bool photographerOk = true;
    Consommateur2 consumer;
    Photographe2 photographer;
    TTirageList prints { true };
    TPrintTarifList prices;
    TChannelList channels { true };
    // These two are members, not heap objects, so nothing that receives their address may delete
    // them.
    TestImage notFound { QStringLiteral("res\\notfound.png") };
    TestImage tooBig { QStringLiteral("res\\toobig.png") };
    std::unique_ptr<Adresse2> home;
    std::unique_ptr<Adresse2> invoice;
    TAdresseList delivery { true };
};

// Installs the test's workflows and designed-product factories for its life.
class OrderEnv {
    // Declared first: the order's hooks are put back after the rest went.
    orderfakes::OrderHooksKept fHooksKept;

public:
    OrderEnv()
    {
        // The lambda holds its own shared reference, so the provider stays usable even if it
        // outlives this object. Changes to the fields of workflows are seen at once, but assigning
        // a new object to workflows would not be.
        TPrintOrder::SetProductWorkflowsProvider([wf = workflows](IMainFrame*) { return wf; });
        TTemplateProduct::SetFactory([](TPrintOrder* o) { return std::make_unique<TestTemplateProduct>(o); });
        TAlbumProduct::SetFactory([](TPrintOrder* o) { return std::make_unique<TestAlbumProduct>(o); });
        // Built after the hooks are set, so products made through them are the doubles. While the
        // constructor runs, main.GetOrder() still returns null.
        order = std::make_unique<TPrintOrder>(&main);
        main.order = order.get();
    }
    ~OrderEnv()
    {
        // The order goes first, while the frame it was built on and the test hooks are still in
        // place.
        order.reset();
    }

    // A new photo handed to the order through a print product.
    TestImage* addPrint(TTirageProduct* product, const QString& id, bool gallery = false)
    {
        auto* img = new TestImage(id);
        // Set before the photo is handed over, so the order sees it while registering. If the
        // order returns a photo it already had, that one keeps its own flag.
        img->fGallery = gallery;
        TOrderImageBase* own = product->ImageUsedAdd(img);
        // The order kept another photo or refused this one, so the new one has no owner and is
        // deleted here. On refusal the method returns null.
        if (own != img)
            delete img;
        // The cast is unchecked: pictures registered with the order must be TestImage objects.
        return static_cast<TestImage*>(own);
    }

    // Declared before order, because members are destroyed in reverse and the order holds on to
    // this frame's address.
    OrderMainFrame main;
    std::shared_ptr<TestWorkflows> workflows = std::make_shared<TestWorkflows>();
    std::unique_ptr<TPrintOrder> order;
};

} // namespace orderfakes
