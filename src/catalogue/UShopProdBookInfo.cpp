/*
 * Builds the photo book part of the catalogue, either from its stamped cache file or from a chain
 * of lab calls. The lab load fetches the albums first, because prices, covers, colours, sizes and
 * backgrounds are all filtered by or derived from the albums still in the list. Cleaning steps
 * between the calls drop albums with unusable page counts or prices, so nothing more is fetched
 * for them. The lists own their records; the order of the steps in the load matters.
 */
#include "UShopProdBookInfo.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UCatalogueRanges.h"
#include "UConfig.h"
#include "ULangText.h"
#include "UPageModeleZeb.h"
#include "UShopCommonInfo.h"
#include "UShopProdPrintInfo.h"

#include <algorithm>
#include <map>

// The stamp is stored with the lists under its own name, which is how a later read can tell
// whether the file still matches the stamp asked for.
KIOSK_SERIALIZABLE_DESCRIBE(
    TShopProdBookInfo, TXMLSerializable,
    ShopListProperty<AlbumPhotographe2, TPhotographerAlbumList>(b, "PhotographerAlbums",
                                                                &Self::fPhotographerAlbumList);
    ShopListProperty<TAlbumSize, TAlbumSizeList>(b, "AlbumSize", &Self::fAlbumSizeList);
    ShopListProperty<PrixAlbum2, TAlbumPriceList>(b, "AlbumPrices", &Self::fAlbumPriceList);
    ShopListProperty<Couverture2, TAlbumCoverList>(b, "AlbumCovers", &Self::fAlbumCoverList);
    ShopListProperty<CouleurMatiere2, TMaterColorList>(b, "MaterColors", &Self::fMaterColorList);
    ShopListProperty<GammeFond2, TBackgroundRangeList>(b, "BackgroundRanges", &Self::fBackgroundRangeList);
    b.Property<double>("TSprodBookInfo", [](const Self& s) { return s.fStamp; },
                       [](Self& s, double v) { s.fStamp = v; }, nullptr);)

namespace {

const QString kBookClass = QStringLiteral("TShopProdBookInfo");

// Keeps first-seen order: ids 4, 9, 4 give 4, 9. The search is linear, which suits the short id
// lists built here.
void addOnce(ArrayOfint& ids, qint32 id)
{
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
        ids.push_back(id);
}

} // namespace

// Each list starts empty and owning, so the cleaning methods can run on a new part without null
// checks.
TShopProdBookInfo::TShopProdBookInfo()
    : fPhotographerAlbumList(std::make_unique<TPhotographerAlbumList>(true))
    , fAlbumPriceList(std::make_unique<TAlbumPriceList>(true))
    , fAlbumCoverList(std::make_unique<TAlbumCoverList>(true))
    , fMaterColorList(std::make_unique<TMaterColorList>(true))
    , fAlbumSizeList(std::make_unique<TAlbumSizeList>(true))
    , fBackgroundRangeList(std::make_unique<TBackgroundRangeList>(true))
{
}

TShopProdBookInfo::~TShopProdBookInfo() = default;

// Used for both reading and writing, so the two sides agree on the element names. A class added to
// the records stored here needs its registration in this one place.
void TShopProdBookInfo::serializerPrepare(TXMLSerializer& ser)
{
    ser.ClassesOptions = scTonlyRegistered;
    ser.ClassRegister(TShopProdBookInfo::StaticClassInfo(), QStringLiteral("ShopProdBookInfo"));
    ser.ClassRegister(Vignette2::StaticClassInfo(), QStringLiteral("Vignette"));
    ser.ClassRegister(AlbumPhotographe2::StaticClassInfo(), QStringLiteral("PhotographerAlbum"));
    ser.ClassRegister(AlbumVelmora2::StaticClassInfo(), QStringLiteral("VelmoraAlbum"));
    ser.ClassRegister(TAlbumSize::StaticClassInfo(), QStringLiteral("AlbumSize"));
    ser.ClassRegister(PrixAlbum2::StaticClassInfo(), QStringLiteral("AlbumPrice"));
    ser.ClassRegister(Couverture2::StaticClassInfo(), QStringLiteral("AlbumCover"));
    ser.ClassRegister(CouleurMatiere2::StaticClassInfo(), QStringLiteral("MaterColor"));
    ser.ClassRegister(GammeFond2::StaticClassInfo(), QStringLiteral("BackgroundRange"));
    ser.ClassRegister(FondAlbum2::StaticClassInfo(), QStringLiteral("AlbumBackground"));
    ser.ClassRegister(PageModeleZeb::StaticClassInfo(), QStringLiteral("PageModel"));
}

// Null means a missing file, an unreadable one or a stamp that differs from the one asked; in each
// case the part has to be loaded from the lab.
std::unique_ptr<TShopProdBookInfo> TShopProdBookInfo::TryLoadCreate(TConfigInfo* cfg, double stamp)
{
    return LoadPart<TShopProdBookInfo>(kBookClass, cfg->GetShopInfoProdBookPath(), &serializerPrepare, &stamp);
}

void TShopProdBookInfo::Save(TConfigInfo* cfg)
{
    SavePart(kBookClass, cfg->GetShopInfoProdBookPath(), &serializerPrepare);
}

void TShopProdBookInfo::PhotographerAlbumsDisplayOrderMem()
{
    DisplayOrderMem(*fPhotographerAlbumList);
}

// Keeps only albums whose page size has an entry in the size list. That list must be filled first:
// run against an empty one, this would remove every album.
void TShopProdBookInfo::AlbumClean()
{
    for (int i = 0; i < fPhotographerAlbumList->Count();) {
        const AlbumPhotographe2* a = (*fPhotographerAlbumList)[i];
        if (fAlbumSizeList->byWidthHeight(a->LargeurPage(), a->HauteurPage()))
            ++i;
        else
            fPhotographerAlbumList->Delete(i);
    }
}

void TShopProdBookInfo::AlbumPagesRangeClean()
{
    // A photo book is built page by page and priced by its pages beyond the
    // minimum: one whose page counts lie out of range is not offered.
    for (int i = 0; i < fPhotographerAlbumList->Count();) {
        // The index moves on only when the album is kept, since Delete brings the next one to the
        // same position.
        const AlbumPhotographe2* a = (*fPhotographerAlbumList)[i];
        const QString problem = CatalogueRanges::AlbumPagesProblem(*a);
        if (problem.isEmpty()) {
            ++i;
            continue;
        }
        // Logged before the deletion, because the list owns the album and its id is read here.
        LogWarnFmt(QStringLiteral("shop info: photo book id %d with a page count out of range (%s) -> removed"),
                   { a->AlbumPhotographeId(), problem });
        fPhotographerAlbumList->Delete(i);
    }
}

void TShopProdBookInfo::AlbumPriceRangeClean()
{
    // A photo book with a price that cannot be charged (negative, not a
    // number, beyond what the money type holds) is not offered.
    QHash<qint32, QString> refused;
    // Only the first problem found for an album is remembered, and it is the one the log shows.
    for (const PrixAlbum2* p : *fAlbumPriceList) {
        const QString problem = CatalogueRanges::AlbumPriceProblem(*p);
        if (!problem.isEmpty() && !refused.contains(p->AlbumId()))
            refused.insert(p->AlbumId(), problem);
    }
    if (refused.isEmpty())
        return;
    // One bad price takes out all prices of its album, valid ones included. With prices 20 and -5
    // for album 7, both rows go here and album 7 itself goes in the next loop. An album without
    // any price row is not refused by this method.
    for (int i = 0; i < fAlbumPriceList->Count();) {
        if (refused.contains((*fAlbumPriceList)[i]->AlbumId()))
            fAlbumPriceList->Delete(i);
        else
            ++i;
    }
    for (int i = 0; i < fPhotographerAlbumList->Count();) {
        const qint32 id = (*fPhotographerAlbumList)[i]->AlbumPhotographeId();
        if (refused.contains(id)) {
            LogWarnFmt(QStringLiteral("shop info: photo book id %d with a price out of range (%s) -> removed"),
                       { id, refused.value(id) });
            fPhotographerAlbumList->Delete(i);
        } else {
            ++i;
        }
    }
}

// Fills this object step by step, so an exception from a lab call leaves it partly loaded. The
// consumer comes from the shop-wide part, which therefore has to be loaded first.
void TShopProdBookInfo::loadInfoFromWebSvc(IMainFrame* main, const TShopCommonInfo& shopCommon, IShopLoadCtrl* ctrl,
                                           bool& bLoadScrapData)
{
    static TLangText& txtBooks = TLangText::Create(QStringLiteral("Loading photo books..."));
    const ILumLabServiceRef lab = main->GetWebSvcLum();
    const Demandeur2* asker = main->GetWebSvcAsker();
    const Consommateur2* consumer = shopCommon.Consumer();
    const QString ram = QStringLiteral("(ram: %1)");

    fAlbumSizeList = std::make_unique<TAlbumSizeList>(true);
    fAlbumPriceList = std::make_unique<TAlbumPriceList>(true);
    fAlbumCoverList = std::make_unique<TAlbumCoverList>(true);
    fMaterColorList = std::make_unique<TMaterColorList>(true);
    fPhotographerAlbumList = std::make_unique<TPhotographerAlbumList>(true);

    LogDebug(QStringLiteral("Connection: Loading photo book products ") + ram.arg(ShopInfoFiles::RamText()));
    // ctrl is null for a background load, which then shows no status.
    if (ctrl)
        ctrl->status(txtBooks.Text());
    fPhotographerAlbumList = ShopListFrom<TPhotographerAlbumList>(lab->GetConsumerAlbums(asker, consumer->Id()));
    // Done before the empty check, so a list holding only albums with bad page counts also ends
    // the load here, with no further lab calls and bLoadScrapData left as it was.
    AlbumPagesRangeClean();
    if (fPhotographerAlbumList->Count() == 0)
        return;
    PhotographerAlbumsDisplayOrderMem();

    LogDebug(QStringLiteral("Connection: Loading photo book prices ") + ram.arg(ShopInfoFiles::RamText()));
    fAlbumPriceList = ShopListFrom<TAlbumPriceList>(lab->GetPhotographerAlbumsTarifs(asker, consumer->PhotographeId()));
    // The lab is asked by photographer and answers for more than one tariff type, so the other
    // types are dropped. This must come before the price check: otherwise a bad price of a tariff
    // this consumer never pays would remove the album.
    for (int i = 0; i < fAlbumPriceList->Count();) {
        if ((*fAlbumPriceList)[i]->TypeDeTarif() == consumer->TypeTarif())
            ++i;
        else
            fAlbumPriceList->Delete(i);
    }
    AlbumPriceRangeClean();

    LogDebug(QStringLiteral("Connection: Loading photo book covers ... ") + ram.arg(ShopInfoFiles::RamText()));
    ArrayOfint coverIds;
    ArrayOfint colorIds;
    // Background family -> its distinct page sizes, in first-seen order
    // (the size list owns the entries).
    std::map<qint32, std::vector<TAlbumSize*>> families;
    // One pass over the remaining albums gathers what the next calls ask for. Front and back
    // colours go into the same id list, so a colour used on both sides is requested once.
    for (const AlbumPhotographe2* a : *fPhotographerAlbumList) {
        addOnce(coverIds, a->CouvertureId());
        addOnce(colorIds, a->CouleurMatiereId());
        addOnce(colorIds, a->CouleurMatiereIdBack());
        // Albums with equal page width and height share one size entry, whatever their family.
        TAlbumSize* size = fAlbumSizeList->byWidthHeight(a->LargeurPage(), a->HauteurPage());
        if (!size) {
            size = new TAlbumSize(a->LargeurPage(), a->HauteurPage());
            fAlbumSizeList->Add(size);
        }
        std::vector<TAlbumSize*>& sizes = families[a->FamilleFondId()];
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    fAlbumCoverList = ShopListFrom<TAlbumCoverList>(lab->GetCouverturesParListe(asker, coverIds, false));
    fMaterColorList = ShopListFrom<TMaterColorList>(lab->GetCouleurMatieresParListe(asker, colorIds, false));

    LogDebug(QStringLiteral("Connection: Loading photo book backgrounds ... ") + ram.arg(ShopInfoFiles::RamText()));
    // One lab call per distinct pair of family and size. Two albums of family 3 and one of family
    // 5, all 300 x 200, make two calls, and both answers go into the same size entry. A background
    // offered by both families is added once; the second record is not released and is freed with
    // the answer.
    for (const auto& [family, sizes] : families)
        for (TAlbumSize* size : sizes)
            for (auto& bg : lab->GetFondsAlbumParFamille(asker, family, size->cx(), size->cy(), false))
                if (bg && !size->BackgroundList().findById(bg->Id()))
                    size->BackgroundList().Add(bg.release());
    // Page models depend on the size alone, so they are fetched once per size entry, outside the
    // family loop.
    for (TAlbumSize* size : *fAlbumSizeList)
        size->PageModelListStr(lab->GetZebModelesPage(asker, size->cx(), size->cy()));
    fBackgroundRangeList = ShopListFrom<TBackgroundRangeList>(lab->GetZebGammeFonds(asker));
    AlbumClean();
    LogDebug(QStringLiteral("Connection: photo book products loaded ") + ram.arg(ShopInfoFiles::RamText()));
    // Only ever raised, never cleared, so a true set earlier by the caller survives a load that
    // ends with no albums.
    if (fPhotographerAlbumList->Count() > 0)
        bLoadScrapData = true;
}
