/*
 * Implements what the concrete products share: the link to their order, the picture bookkeeping,
 * the quantity and the size text. The picture helpers work on lists and pages passed in by the
 * derived class, so nothing here stores pictures. Changes reach the backup through the order's
 * dirty flag; a product without an order changes without marking anything.
 */
#include "UProductBase.h"

#include "UDesignedPageAccess.h"
#include "UFormat.h"
#include "UPrintOrder.h"

#include <QLocale>

KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(TProductBase, TXMLSerializableNeedParent, )
KIOSK_SERIALIZABLE_DESCRIBE_ABSTRACT(
    TProduct, TProductBase,
    b.Property<qint32>("Quantity", [](const TProduct& p) { return p.Quantity(); },
                       [](TProduct& p, qint32 v) { p.SetQuantity(QuantityFromFile(v, "TProduct")); }, nullptr);)

// ---------------------------------------------------------------- TProductBase

TProductBase::TProductBase() = default;

TProductBase::TProductBase(TPrintOrder* order)
    : fOrder(order)
{
}

TProductBase::~TProductBase() = default;

const TClassInfo* TProductBase::GiveParent(TRemotable* parent)
{
    return KeepParentOf(parent, fOrder);
}

IMainFrame* TProductBase::mainFrame() const
{
    return fOrder ? fOrder->MainFrame() : nullptr;
}

void TProductBase::orderSetDirty()
{
    if (fOrder)
        fOrder->SetDirty();
}

// Being static, this cannot reach the order: the caller has to mark it dirty when the result is
// true.
bool TProductBase::availableImageReplace(const IArcList<TOrderImageBase*>& images,
                                         const IArcList<TCustomizedPageBase*>& pages, TOrderImageBase* oldImg,
                                         TOrderImageBase* newImg)
{
    bool changed = false;
    // Only the first match is swapped, which is enough while the list holds each picture once, as
    // availableImageAdd ensures.
    const int i = images->IndexOf(oldImg);
    if (i >= 0) {
        images->SetItem(i, newImg);
        changed = true;
    }
    if (pages && pages->GetCount() > 0) {
        const auto access = DesignedPageAccess::Current();
        for (int p = 0; p < pages->GetCount(); ++p)
            if (access->ImageUsedReplace(pages->GetItem(p), oldImg, newImg))
                changed = true;
    }
    return changed;
}

TOrderImageBase* TProductBase::availableImageAdd(const IArcList<TOrderImageBase*>& images, TOrderImageBase* img)
{
    if (!fOrder || !img)
        return nullptr;
    TOrderImageBase* own = fOrder->GlobalImageUsedAdd(img);
    if (!own)
        return nullptr;
    // The order keeps one object per photo id and may return another object than img, so the list
    // is checked for, and given, the order's own.
    if (!images->Contains(own)) {
        images->Add(own);
        orderSetDirty();
    }
    return own;
}

void TProductBase::availableImageDel(const IArcList<TOrderImageBase*>& images,
                                     const IArcList<TCustomizedPageBase*>& pages, IMainFrame* main,
                                     TOrderImageBase* img, bool force)
{
    if (pages && pages->GetCount() > 0) {
        const auto access = DesignedPageAccess::Current();
        for (int p = 0; p < pages->GetCount(); ++p)
            access->ImageUsedDel(pages->GetItem(p), main, img, force);
    }
    images->Remove(img);
    orderSetDirty();
}

// -------------------------------------------------------------------- TProduct

TProduct::TProduct() = default;

TProduct::TProduct(TPrintOrder* order)
    : TProductBase(order)
{
}

TProduct::~TProduct() = default;

void TProduct::SetQuantity(qint32 qty)
{
    // Setting the same quantity again must not make the order dirty. Other values are stored as
    // given, zero and negatives included.
    if (qty == fQuantity)
        return;
    fQuantity = qty;
    orderSetDirty();
}

void TProduct::AddArcResource(std::shared_ptr<void> res)
{
    if (!res)
        return;
    // Compares addresses, so a second reference to a held object is dropped.
    for (const auto& held : fArcResources)
        if (held.get() == res.get())
            return;
    fArcResources.push_back(std::move(res));
}

QString TProduct::FormatSize(IMainFrame*, int widthmm, int heightmm, TProductLabelMode mode)
{
    const QLocale locale;
    // One uneven side gives both a decimal: 127 by 180 mm becomes 12.7x18.0.
    if (widthmm % 10 != 0 || heightmm % 10 != 0) {
        const QString fmt = mode == plm_full ? QStringLiteral("%.1f x %.1f cm") : QStringLiteral("%.1fx%.1f");
        return Format(fmt, { widthmm / 10.0, heightmm / 10.0 }, locale);
    }
    // Both sides are multiples of 10 here, so the integer divisions lose nothing. Every mode but
    // plm_full gets the compact text without unit.
    const QString fmt = mode == plm_full ? QStringLiteral("%d x %d cm") : QStringLiteral("%dx%d");
    return Format(fmt, { widthmm / 10, heightmm / 10 }, locale);
}
