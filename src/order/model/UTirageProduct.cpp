/*
 * Builds the labels, prices and picture bookkeeping of a print product. The base class holds the
 * print format record, borrowed from the catalogue or owned after a load, and derives labels, ids
 * and tariffs from it. The derived class keeps no pictures of its own: it works on the order's
 * print groups, one per picture, and asks each group which formats belong to it. After a load, the
 * record is bound to the catalogue first, and only then are the loaded formats shared out among
 * the products of the same format.
 */
#include "UTirageProduct.h"

#include "UCatalogueLists.h"
#include "UCatalogueRanges.h"
#include "UImageTirageData.h"
#include "ULangTexts.h"
#include "UOwnerList.h"
#include "UPrintOrder.h"

#include <algorithm>
#include <limits>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(
    TTirageProductBase, TProduct,
    b.Property<std::unique_ptr<Tirage2>>(
        "Tirage", [](const TTirageProductBase& p) { return p.Tirage(); },
        [](TTirageProductBase& p, std::unique_ptr<Tirage2> v) {
            // A missing record is handed on as null. A real one goes through TirageFromFile before
            // the product takes it, so the product holds it only once that call has returned.
            if (v)
                CatalogueRanges::TirageFromFile(*v, "TTirageProductBase");
            p.SetTirageOwned(std::move(v));
        },
        nullptr);)
KIOSK_SERIALIZABLE_DESCRIBE(TTirageProduct, TTirageProductBase, )

namespace {

// Removes the characters up to code 32 at both ends.
QString trimControls(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin].unicode() <= 32)
        ++begin;
    // For a text made only of such characters, begin has already reached end, so this loop stops
    // at once and the result is empty.
    while (end > begin && s[end - 1].unicode() <= 32)
        --end;
    return s.mid(begin, end - begin);
}

// Makes the prefix fit the label mode. The two-line mode keeps only what stands before the first
// line break; the other modes flatten the text to one line. "A\r\nB" gives "A" in two-line mode
// and "A B" otherwise, and "A\nB" gives the same two results.
QString cleanPrefix(const QString& prefix, TProductLabelMode mode)
{
    if (mode == plm_full_2_lines) {
        qsizetype cut = prefix.indexOf(QLatin1Char('\r'));
        if (cut < 0)
            cut = prefix.indexOf(QLatin1Char('\n'));
        return cut < 0 ? prefix : prefix.left(cut);
    }
    QString s = prefix;
    if (!s.contains(QLatin1Char('\r'))) {
        s.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return trimControls(s);
    }
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s = trimControls(s);
    // The '\r' of a "\r\n" pair has already become the space, so its '\n' is removed; replacing it
    // as well would leave two spaces.
    s.remove(QLatin1Char('\n'));
    return trimControls(s);
}

} // namespace

// ---------------------------------------------------------- TTirageProductBase

TTirageProductBase::TTirageProductBase() = default;

TTirageProductBase::TTirageProductBase(TPrintOrder* order)
    : TProduct(order)
{
}

TTirageProductBase::~TTirageProductBase()
{
    // A borrowed record belongs to the catalogue and must survive the product.
    if (fTirageOwned)
        delete fTirage;
}

void TTirageProductBase::SetTirage(Tirage2* tirage)
{
    SetBorrowed(fTirage, fTirageOwned, tirage);
}

void TTirageProductBase::SetTirageOwned(std::unique_ptr<Tirage2> tirage)
{
    SetOwned(fTirage, fTirageOwned, std::move(tirage));
}

qint32 TTirageProductBase::TirageId() const
{
    if (!fTirage)
        throw Exception(QStringLiteral("TTirageProductBase.GetTirageId: no tirage"));
    return fTirage->Id();
}

QString TTirageProductBase::TirageLabel(TProductLabelMode mode)
{
    if (!fTirage || !fOrder)
        return QStringLiteral("?");
    // No lab template is passed, so the orientation follows the record's own two sides.
    return FormatTirageName(mainFrame(), fTirage, mode, nullptr);
}

// Puts the size first and the prefix after it. Without a template the shorter side leads: Largeur
// 15 and Longueur 10 count as swapped, so FormatSize gets 100 then 150, and Largeur 10 with
// Longueur 15 gives the same order. With a template, the sides are swapped as soon as its paper
// width or height differs from the template size stored in the record.
QString TTirageProductBase::FormatTirageSize(IMainFrame* main, Tirage2* tir, TProductLabelMode mode,
                                             ZebtemplateVelmora2* tpl)
{
    const QString prefix = cleanPrefix(tir->Prefixe(), mode);
    // The size is hidden only if a prefix remains to name the format; with an empty prefix it is
    // shown despite the flag, or the label would be blank.
    if (tir->MasquerFormatTirage() && !prefix.isEmpty())
        return prefix;
    bool swapped;
    if (tpl)
        swapped = tir->TemplateLargeur() != tpl->LargeurPapier() || tir->TemplateHauteur() != tpl->HauteurPapier();
    else
        swapped = tir->Longueur() < tir->Largeur();
    // The sides are in centimetres; on their way to millimetres no value of
    // a record overflows (the catalogue and the order file keep them far
    // below the bound).
    const auto mm = [](qint32 cm) {
        // The product is taken on 64 bits and then held within int: 15 cm gives 150, while
        // 300000000 cm would give 3000000000 and is held at 2147483647.
        return int(std::clamp<qint64>(qint64(cm) * 10, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    const int largeurMm = mm(tir->Largeur());
    const int longueurMm = mm(tir->Longueur());
    const QString size = swapped ? TProduct::FormatSize(main, longueurMm, largeurMm, mode)
                                 : TProduct::FormatSize(main, largeurMm, longueurMm, mode);
    const QChar sep = mode == plm_full_2_lines ? QLatin1Char('\n') : QLatin1Char(' ');
    return size + sep + prefix;
}

QString TTirageProductBase::FormatTirageName(IMainFrame* main, Tirage2* tir, TProductLabelMode mode,
                                             ZebtemplateVelmora2* tpl)
{
    QString name = FormatTirageSize(main, tir, mode, tpl);
    if (!tir->MasquerSurfaceAndBorderTirage()) {
        // Group 0 stands for no paper name. The paper text may span several lines, so it is
        // flattened before it joins the label.
        if (tir->NumeroGroupePapier() != 0) {
            QString paper = LangTexts::Order::PaperTypes.Text(tir->NumeroGroupePapier());
            paper.replace(QLatin1Char('\n'), QLatin1Char(' '));
            name += QLatin1Char(' ') + trimControls(paper);
        }
        if (tir->AvecMarges())
            name += QLatin1Char(' ') + LangTexts::Order::WBorders.Text();
    }
    return name;
}

// The order of the sides counts: Longueur 15 with Largeur 10 gives 983050, and 10 with 15 gives
// 655375.
qint32 TTirageProductBase::tirageFormatMakeID(const Tirage2* pr)
{
    // Computed on 32 unsigned bits: sizes beyond 32767 cm (never offered,
    // the catalogue refuses them) wrap instead of overflowing.
    return qint32(quint32(pr->Longueur()) * 65536u + quint32(pr->Largeur()));
}

QString TTirageProductBase::ProductShortLabel()
{
    return TirageLabel(plm_short);
}

QString TTirageProductBase::DebugLabel()
{
    return ProductLabel() + QStringLiteral("(ID : ") + (fTirage ? QString::number(fTirage->Id()) : QStringLiteral("?"))
        + QLatin1Char(')');
}

int TTirageProductBase::ChannelId()
{
    return fTirage ? fTirage->Channel() : 0;
}

bool TTirageProductBase::XMLloadFinalize(TPrintOrder* order, IMainFrame* main)
{
    if (!fTirage)
        return false;
    // The list comes from a virtual method, so a derived product decides which catalogue its
    // record is looked up in. Having no list counts as not finding the record.
    TTirageList* list = AvailablePrintList(main);
    // A record gone from the catalogue is kept, so that the product's label
    // can still be made.
    return RelinkToCatalogue(fTirage, fTirageOwned, list ? list->findById(fTirage->Id()) : nullptr);
}

// The quantity only decides whether there is a price at all. The tier returned is the first of the
// format's whole list, which need not be the one that applies to qty.
Tarif2* TTirageProductBase::BaseTarifIn(TPrintTarifList* prices, qint32 idTirage, qint32 qty, const QString& who)
{
    const QString notFound = who + QStringLiteral(".GetBaseTarif: price not found");
    if (!prices)
        throw Exception(notFound);
    TTarifList* tiers = prices->Items(idTirage);
    const std::unique_ptr<TTarifList> applied = TPrintOrder::GetAppliedPrices(tiers, qty, false);
    if (applied->Count() == 0)
        throw Exception(notFound);
    // Taken from the format's own list and not from applied, which is destroyed on return.
    return tiers->First();
}

// Needs a non-null main and tariff. The amount is the tier's own cost, not multiplied here by qty:
// pack tariffs read CoutEnPacks as whole units, the others CoutEnPrix as a decimal. Quantity and
// type are filled in before the rounding, which receives the whole price.
TProductPrice TTirageProductBase::BasePriceAt(IMainFrame* main, Tarif2* t, qint32 qty)
{
    TProductPrice p;
    p.qty = qty;
    p.priceType = t->TypeDeTarif();
    p.price = PriceTypeIsPacks(t->TypeDeTarif()) ? Money::FromUnits(t->CoutEnPacks()) : Money::FromDouble(t->CoutEnPrix());
    main->priceRound(p);
    return p;
}

// -------------------------------------------------------------- TTirageProduct

TTirageProduct::TTirageProduct() = default;

TTirageProduct::TTirageProduct(TPrintOrder* order)
    : TTirageProductBase(order)
{
}

// The back pointer is cleared directly, so that fOwnFormats does not change while it is being
// walked.
TTirageProduct::~TTirageProduct()
{
    // Formats still pointing here lose their product rather than keep a
    // dangling one.
    for (TImageTirageData* f : std::as_const(fOwnFormats))
        f->fTirageProd = nullptr;
}

bool TTirageProduct::ImageUsedReplace(TOrderImageBase*, TOrderImageBase*)
{
    throw Exception(QStringLiteral("Error Message"));
}

TOrderImageBase* TTirageProduct::ImageUsedAdd(TOrderImageBase* img)
{
    if (!fOrder || !img)
        return nullptr;
    // Must be read before GlobalImageUsedAdd: afterwards the order holds the picture in either
    // case, and a refusal could no longer tell a new picture from one already in use.
    const bool known = fOrder->ImageUsedFind(img->ImageID()) != nullptr;
    // The order may answer with another object than img, so the rest of the method works on own.
    TOrderImageBase* own = fOrder->GlobalImageUsedAdd(img);
    if (!own)
        return nullptr;
    // A picture that already has a group adds no new one, so the group limit is not checked on
    // this path.
    if (TImageTirageGroupData* group = fOrder->ImagesSelectionneesTirageFind(own)) {
        group->TirageProductAdd(this, false);
    } else {
        const int groups = fOrder->ImagesSelectionneesTirage().Count();
        // With 9998 groups one more is accepted, making 9999; from 9999 on a new picture is
        // refused.
        if (groups >= MaxPrintGroups) {
            // The picture goes back to the caller, as before the call.
            if (!known)
                fOrder->ImageUsedGiveBack(own);
            throw EUser(LangTexts::Order::CanTMoreThanPhotos.Text({ groups }));
        }
        fOrder->ImagesSelectionneesTirageAdd(new TImageTirageGroupData(fOrder, own, this));
    }
    orderSetDirty();
    return own;
}

// Does nothing for a picture without a print group, whereas TirageDel throws in that case. The
// group is shared by the order's print products, so it leaves the order only once no format of any
// product remains in it.
void TTirageProduct::ImageUsedDel(IMainFrame* main, TOrderImageBase* img, bool force)
{
    if (!fOrder)
        return;
    TImageTirageGroupData* group = fOrder->ImagesSelectionneesTirageFind(img);
    if (!group)
        return;
    group->TirageProductDel(main, this, force);
    orderSetDirty();
    if (group->LstFormats().Count() == 0)
        fOrder->ImagesSelectionneesTirageDel(group);
}

void TTirageProduct::TirageDel(IMainFrame* main, TImageTirageData* img, bool force)
{
    TImageTirageGroupData* group = fOrder ? fOrder->ImagesSelectionneesTirageFind(img->Image()) : nullptr;
    if (!group)
        throw Exception(QStringLiteral("TTirageProduct.TirageDel: unexpected call"));
    // The format is not touched after this call; the group was looked up through its picture
    // beforehand.
    group->TirageDel(main, img, force);
    orderSetDirty();
    if (group->LstFormats().Count() == 0)
        fOrder->ImagesSelectionneesTirageDel(group);
}

bool TTirageProduct::IsImageUsed(TOrderImageBase* img)
{
    TImageTirageGroupData* group = fOrder ? fOrder->ImagesSelectionneesTirageFind(img) : nullptr;
    return group && group->HasImgsAvailableForProd(this);
}

bool TTirageProduct::HasImgsAvailable()
{
    if (!fOrder)
        return false;
    for (TImageTirageGroupData* g : fOrder->ImagesSelectionneesTirage())
        if (g->HasImgsAvailableForProd(this))
            return true;
    return false;
}

// Counts groups, hence pictures and not copies. Invalid pictures are included, so the number can
// exceed the length of ImgsAvailableList.
int TTirageProduct::ImgsAvailableCount()
{
    int n = 0;
    if (fOrder)
        for (TImageTirageGroupData* g : fOrder->ImagesSelectionneesTirage())
            if (g->HasImgsAvailableForProd(this))
                ++n;
    return n;
}

IArcList<TOrderImageBase*> TTirageProduct::ImgsAvailableList()
{
    IArcList<TOrderImageBase*> result = TArcList<TOrderImageBase*>::Create();
    if (!fOrder)
        return result;
    for (TImageTirageGroupData* g : fOrder->ImagesSelectionneesTirage()) {
        TOrderImageBase* img = g->Image();
        if (img && g->HasImgsAvailableForProd(this) && img->IsImageValid() && !result->Contains(img))
            result->Add(img);
    }
    return result;
}

IArcList<TImageTirageData*> TTirageProduct::ImgsDataList()
{
    IArcList<TImageTirageData*> result = TArcList<TImageTirageData*>::Create();
    if (fOrder)
        for (TImageTirageGroupData* g : fOrder->ImagesSelectionneesTirage())
            g->ImgsDataListFeed(this, result);
    return result;
}

bool TTirageProduct::IsDirectPrint()
{
    return IsDirectPrintFormat(Tirage());
}

bool TTirageProduct::IsDirectPrintFormat(const Tirage2* tirage)
{
    return tirage && !tirage->ImprimanteBorneNomWindows().isEmpty();
}

void TTirageProduct::InitWithProduct(TProductBase*)
{
    throw EToDo();
}

bool TTirageProduct::XMLloadFinalize(TPrintOrder* order, IMainFrame* main)
{
    // When this succeeds a record is present, so TirageId below cannot throw.
    if (!TTirageProductBase::XMLloadFinalize(order, main))
        return false;
    if (!order)
        return true;
    // Give the loaded formats back to their products: the formats of the
    // r-th print product of a format carry r as their ProductOrder; one out
    // of range goes to the first.
    const qint32 id = TirageId();
    // n counts the products of this format and r is the rank of this one among them. With products
    // of ids 5, 7 and 5, the last gets r = 1 and n = 2: it takes the formats of id 5 whose order
    // is 1, and the first takes those with 0, -1 or 4.
    int n = 0;
    int r = -1;
    // The walk goes on after this product is found, because the range test needs the full count.
    // Ids are compared and not pointers, since another product may still hold the copy it was
    // loaded with.
    for (TTirageProduct* p : order->TirageProducts()) {
        if (p->Tirage() && p->Tirage()->Id() == id) {
            if (p == this)
                r = n;
            ++n;
        }
    }
    if (r < 0)
        return true;
    for (TImageTirageGroupData* g : order->ImagesSelectionneesTirage()) {
        for (TImageTirageData* f : g->LstFormats()) {
            if (f->TirageId() != id)
                continue;
            const qint32 po = f->LoadedProductOrder();
            const bool inRange = po >= 0 && po < n;
            if ((inRange && po == r) || (!inRange && r == 0))
                f->SetProduct(this);
        }
    }
    return true;
}

QString TTirageProduct::ProductLabel()
{
    return LangTexts::Order::Print.Text({ TirageLabel(plm_std) });
}

QString TTirageProduct::ProductCartLabel()
{
    return LangTexts::Order::Fmt.Text({ TirageLabel(plm_full) });
}

TProductPrice TTirageProduct::GetPrice()
{
    if (!fOrder)
        return TProductPrice();
    return fOrder->calcProductPrintPrice(this);
}

QString TTirageProduct::PageLabel(int, TProductLabelMode)
{
    throw Exception(QStringLiteral("TTirageProduct.PageLabel: unexpected call"));
}

TTirageList* TTirageProduct::AvailablePrintList(IMainFrame* main)
{
    return main ? main->GetWebSvcPrintProducts() : nullptr;
}

Tarif2* TTirageProduct::GetBaseTarif(IMainFrame* main, qint32 idTirage, qint32 qty)
{
    return BaseTarifIn(main ? main->GetWebSvcPrintPrices() : nullptr, idTirage, qty,
                       QStringLiteral("TTirageProduct"));
}

TProductPrice TTirageProduct::GetBasePrice(IMainFrame* main, qint32 idTirage, qint32 qty)
{
    // Without main, GetBaseTarif throws first, so BasePriceAt is not reached with a null main.
    return BasePriceAt(main, GetBaseTarif(main, idTirage, qty), qty);
}
