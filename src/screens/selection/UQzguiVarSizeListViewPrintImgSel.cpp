/*
 * Shows the pictures to print as a tree of cells: each picture is a folder, its cell "00" stands
 * for the first print of the current product and the cells "01", "02" and on for further prints.
 * The order holds the truth; cells only point to its prints and are matched to it lazily, when
 * layout, a tap or a selection call finds the first cell unchecked and runs ImgOrderCheck, which
 * fills or clears the sibling cells too. Button taps arrive in the painter's tap, which calls the
 * cell's quantity methods or opens the editor; the cell changes the order, resizes itself and
 * tells the main frame. The crop list reuses these classes but hides cells without a print, and
 * the editor host steps from picture to picture through the folders.
 */
#include "UQzguiVarSizeListViewPrintImgSel.h"

#include "IMainFrame.h"
#include "UAppExceptions.h"
#include "UCtrlImageEditor.h"
#include "UCtrlScreenBase.h"
#include "UDebug.h"
#include "UImageEffects.h"
#include "UImageTirageData.h"
#include "ULangText.h"
#include "UListTheme.h"
#include "UMainFrameTypes.h"
#include "UOrderImage.h"
#include "UPrintOrder.h"
#include "UQzguiTouchScroll.h"
#include "UQzguiVarResizeCalcCtx.h"
#include "UThreadTaskQueue.h"
#include "UTirageProduct.h"
#include "UWidgetTexts.h"
#include "UWorkflowDataProductPrint.h"
#include "UWorkflowDataSource.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <set>

namespace {
// Used for a quantity under 2; the plural below takes over from 2. qtyText picks between them.
TLangText& txtPrintListPrint = TLangText::Create(QStringLiteral("%d __print"));
TLangText& txtPrintListPrints = TLangText::Create(QStringLiteral("%d __prints"));
TLangText& txtPrintListPrintAll = TLangText::Create(QStringLiteral("Print All"));
TLangText& txtPrintListPrintNone = TLangText::Create(QStringLiteral("Print None"));
TLangText& txtDragDrop = TLangText::Create(QStringLiteral("Drag and drop your pictures here"));
TLangText& txtInvalid = TLangText::Create(QStringLiteral("The image source is invalid (not found, ...)"));
// The placeholders here and in txtNoDate are filled from one argument list in imageWarningText, so
// the order label, PPI, width, height must stay the same in the three places.
TLangText& txtLowRes = TLangText::Create(QStringLiteral(
    "The resolution of the image is too small for print and may produce poor results :\n\nFilm: %0:s\nPPI: %1:d\nSize: %2:.0f x %3:.0f"));
TLangText& txtNoDate = TLangText::Create(QStringLiteral(
    "The image source has no taken date, so date front print function will not be available for this image\n\nFilm: %0:s\nPPI: %1:d\nSize: %2:.0f x %3:.0f"));

// Shared by both ways paintImage shows a print: the crop frame over the whole photo, and the
// border around a rendered print.
const QColor kCropOutline(254, 189, 105);

// Turns the cancel exception into a null result, so every caller has to test the pointer. Cells
// use it where a missing main frame just means nobody is to be told.
IMainFrame* mainOf(const TQzguiVarSizeItemBase& e)
{
    try {
        return e.mainFrame();
    } catch (const ECancel&) {
        return nullptr;
    }
}
} // namespace

// ---------------------------------------------------------------------------
// Item

TQzguiVarSizePrintImg::TQzguiVarSizePrintImg(TQzguiVarSizeFolderBase* parent, const QString& id)
    : TQzguiVarSizeImgBase(parent, id)
{
}

// Null when the parent is a folder of another class; callers that need it test for this.
TQzguiVarSizePrintFolder* TQzguiVarSizePrintImg::PrintFolder() const
{
    return dynamic_cast<TQzguiVarSizePrintFolder*>(GetParent());
}

// Null when the cell's list view is not of this class or there is none.
TQzguiVarSizeListViewPrintImgSel* TQzguiVarSizePrintImg::PrintList() const
{
    return dynamic_cast<TQzguiVarSizeListViewPrintImgSel*>(ImgListView());
}

// The size is recalculated as well as the picture redrawn, because the title and quantity bars
// depend on whether the cell has a print.
void TQzguiVarSizePrintImg::changed()
{
    RecalcSize();
    Invalidate();
}

// Does nothing on further cells: they are filled by the first cell's check. Once that check has
// run, the flag makes later calls cheap, so layout may call this for each cell.
void TQzguiVarSizePrintImg::orderCheck(TQzguiVarSizeListViewImgSelBase&)
{
    if (IsFirst() && !fImgOrderChecked)
        ImgOrderCheck();
}

// Matches the picture's cells to the prints in the order. It may run on the first cell alone,
// since that one creates, fills and clears its siblings; a call on another cell throws.
void TQzguiVarSizePrintImg::ImgOrderCheck()
{
    if (!IsFirst())
        throw Exception(QStringLiteral("TQzguiVarSizePrintImg.ImgOrderCheck: unexpected call"));
    // Leaving here does not set the checked flag, so a cell not yet in a print list is tried again
    // at the next orderCheck.
    TQzguiVarSizeListViewPrintImgSel* list = PrintList();
    TQzguiVarSizePrintFolder* folder = PrintFolder();
    if (!list || !folder)
        return;
    // The order's own copy of the picture first.
    fImgOrderChecked = false;
    TQzguiVarSizeImgBase::orderCheck(*list);
    // Raised before the cells are filled, so that an orderCheck reached through the resizing below
    // returns at once instead of starting this method again.
    fImgOrderChecked = true;
    // Read after the base class's check, so that the lookup in the order uses the picture the cell
    // has ended up with.
    TOrderImageBase* img = Image();
    TTirageProduct* cur = list->currentPrintProduct();
    IMainFrame* main = list->mainFrame();
    TPrintOrder* order = main ? main->GetOrder() : nullptr;
    TImageTirageGroupData* group = order && img ? order->ImagesSelectionneesTirageFind(img) : nullptr;
    TImageTirageData* first = nullptr;
    // The sibling cells that received a print in this pass. Whatever is not in here afterwards is
    // a leftover of an earlier pass and is cleared.
    std::set<const TQzguiVarSizeItemBase*> produced;
    if (group) {
        int c = 0;
        // A copy of the formats, so the loop does not run over the group's own list while cells
        // are created and resized.
        std::vector<TImageTirageData*> formats;
        for (TImageTirageData* f : group->LstFormats())
            formats.push_back(f);
        for (TImageTirageData* fmt : formats) {
            // The first print of the current product belongs to this cell and is set at the end. A
            // second print of the same product falls through and gets a cell of its own.
            if (!first && cur && group->FormatBelongsTo(fmt, cur)) {
                first = fmt;
                continue;
            }
            // A print of a product that is not offered in the print list gets no cell and uses up
            // no number.
            TTirageProduct* prod = fmt->Product();
            if (!prod || !list->inPrintProductList(prod))
                continue;
            // With current product P and prints P, Q, P, the first P goes to "00", Q to "01" and
            // the second P to "02", provided both products are in the list.
            ++c;
            const QString id = QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
            IQzguiVarSizeItem e = folder->itemByPath(id, vf_createIfNot);
            auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get());
            if (!item)
                continue;
            // A cell kept from an earlier pass already has its picture and must not be initialized
            // twice; only its print is set anew.
            const bool fresh = !item->IsInitialized();
            if (fresh)
                item->SetImage(img);
            // Set before InitializationEnd, so that a new cell is complete, print included, when
            // its initialization ends.
            item->printDataSet(prod, fmt);
            if (fresh)
                item->InitializationEnd();
            produced.insert(item);
        }
    }
    for (const IQzguiVarSizeItemBase& e : folder->enumSnapshot()) {
        // This cell is skipped because its own print is set below; clearing it first would cause a
        // needless resize.
        if (e.get() == this || produced.count(e.get()))
            continue;
        if (auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()))
            item->printDataClear();
    }
    // Runs even when no print was found: the cell then holds the current product with no print,
    // which is the state from which a tap can make one.
    printDataSet(cur, first);
}

// Binds the cell to a print, or to a bare product when data is null. Also brings a hidden cell
// back.
void TQzguiVarSizePrintImg::printDataSet(TTirageProduct* product, TImageTirageData* data)
{
    // The hidden flag is part of the test: a hidden cell that gets the same values must still go
    // on and reappear.
    if (product == fProduct && data == fTirageData && !fbImgDeleted)
        return;
    fProduct = product;
    fTirageData = data;
    // Further cells have no check of their own, so being given a print counts as checked.
    fImgOrderChecked = true;
    fbImgDeleted = false;
    changed();
}

// Drops the cell's pointer only and leaves the order as it is, unlike printUnselect. Use it for
// prints that are already gone from the order. The first cell keeps its product, so a tap can make
// a new print.
void TQzguiVarSizePrintImg::printDataClear()
{
    if (!fTirageData)
        return;
    fTirageData = nullptr;
    if (!IsFirst()) {
        // A further print that went takes no room until it comes back.
        fbImgDeleted = true;
        fProduct = nullptr;
    }
    changed();
}

// Makes a print of the product for this cell's picture. True also covers the cases with nothing to
// do, a print already there or a cell for another product; false means solely that the picture
// cannot be printed, and the caller has to tell the customer.
bool TQzguiVarSizePrintImg::printSelect(TTirageProduct* product)
{
    // Without this check a cell not yet matched to the order would look empty and a print already
    // ordered would be added again.
    if (IsFirst() && !fImgOrderChecked)
        ImgOrderCheck();
    if (fTirageData)
        return true;
    if (!product)
        throw Exception(QStringLiteral("TQzguiVarSizePrintImg.printSelect: unexpected call"));
    // Further cells that are hidden have no product and end here. Reporting success keeps
    // printSelectAll from naming their picture as left out.
    if (product != fProduct)
        return true;
    TOrderImageBase* img = Image();
    // The order refuses a picture known broken (its file cannot be
    // decoded): no print is made, and the caller tells the customer.
    TOrderImageBase* kept = img && img->IsImageValid() ? product->ImageUsedAdd(img) : nullptr;
    if (!kept) {
        LogWarnFmt(QStringLiteral("TQzguiVarSizePrintImg.printSelect: %s cannot be printed"),
                   { img ? img->DebugLabel() : QStringLiteral("?") });
        return false;
    }
    TQzguiVarSizeListViewPrintImgSel* list = PrintList();
    // The order may take over this very object or hand back its own. In the first case the source
    // is told that its repository no longer owns the picture; in the second the cell switches to
    // the order's object.
    if (kept == img) {
        if (list)
            if (TWorkflowDataSource* src = list->dataSource())
                src->setImageOwnedByRepository(img, false);
    } else {
        SetData(kept);
    }
    IMainFrame* main = mainOf(*this);
    TPrintOrder* order = main ? main->GetOrder() : nullptr;
    // ImageUsedAdd returns the picture, not the print, so the new print is looked up in the order;
    // the first one of this product is taken.
    if (TImageTirageGroupData* group = order ? order->ImagesSelectionneesTirageFind(kept) : nullptr) {
        IArcList<TImageTirageData*> formats = group->TiragesFindByProd(product);
        for (TImageTirageData* f : *formats) {
            fTirageData = f;
            break;
        }
    }
    // Called once the print pointer is set, because the bars the size depends on follow from it.
    // The main frame is told last, when the cell is up to date.
    changed();
    if (main)
        main->orderChanged();
    return true;
}

// Stays silent when there is no main frame or no picture to name.
void TQzguiVarSizePrintImg::tellCannotBePrinted()
{
    TOrderImageBase* img = Image();
    if (IMainFrame* main = mainOf(*this); main && img)
        main->ShowWarning(WidgetTexts::PhotoCannotBePrinted().Text({ img->ImageLabel() }), nullptr);
}

// Takes the cell's print out of the order. A null product matches whatever product the cell has;
// otherwise a cell of another product is left alone, so clearing one product keeps the prints of
// the others.
void TQzguiVarSizePrintImg::printUnselect(TTirageProduct* product)
{
    if (IsFirst() && !fImgOrderChecked)
        ImgOrderCheck();
    if (!fTirageData || (product && product != fProduct) || !fProduct)
        return;
    IMainFrame* main = mainOf(*this);
    fProduct->TirageDel(main, fTirageData, true);
    // Dropped straight after the removal and before resizing, so that nothing below reads a print
    // the order has given up.
    fTirageData = nullptr;
    // As in printDataClear, a further cell disappears while "00" stays as an empty cell with its
    // product.
    if (!IsFirst()) {
        fbImgDeleted = true;
        fProduct = nullptr;
    }
    changed();
    if (main)
        main->orderChanged();
}

// Takes one off the quantity: 3 becomes 2, 2 becomes 1, and at 1 the print itself is taken out of
// the order. Calling it without a print is an error.
bool TQzguiVarSizePrintImg::qtyLess()
{
    if (!fTirageData)
        throw Exception(QStringLiteral("TQzguiVarSizeListViewPrintCtrlImg.onBtnLess: unexpected call"));
    IMainFrame* main = mainOf(*this);
    if (fTirageData->Quantity() < 2) {
        printUnselect(fProduct);
        return true;
    }
    fTirageData->SetQuantity(fTirageData->Quantity() - 1);
    changed();
    if (main)
        main->orderChanged();
    return true;
}

// Adds one copy, or makes the print when there is none yet. False means nothing was added: the
// picture cannot be printed or the quantity is at kPrintQtyMax.
bool TQzguiVarSizePrintImg::qtyMore()
{
    if (!fProduct)
        throw Exception(QStringLiteral("TQzguiVarSizeListViewPrintCtrlImg.onBtnMore: unexpected call"));
    if (!fTirageData) {
        if (!printSelect(fProduct))
            tellCannotBePrinted();
        // Answers by the print itself, since printSelect also returns true in cases where it made
        // none.
        return fTirageData != nullptr;
    }
    if (fTirageData->Quantity() >= kPrintQtyMax)
        return false;
    fTirageData->SetQuantity(fTirageData->Quantity() + 1);
    changed();
    if (IMainFrame* main = mainOf(*this))
        main->orderChanged();
    return true;
}

void TQzguiVarSizePrintImg::clickSelect()
{
    // A picture found broken (it shows the placeholder: damaged, cut short,
    // gone from its medium) cannot be printed: a tap takes its print out of
    // the order, never puts one in, and tells the customer why.
    if (TOrderImageBase* img = Image(); img && !img->IsImageValid()) {
        // Tested first because the broken picture may have had no print; the warning is given in
        // both cases.
        if (fTirageData)
            printUnselect(fProduct);
        tellCannotBePrinted();
        return;
    }
    // A tap on the photo makes a print only on a cell that is not current yet. On the current
    // cell, for instance after the quantity was taken down to nothing, a tap on the photo adds
    // nothing and the plus button does it.
    if ((!GetCurrent() && !fTirageData) || (fTirageData && fTirageData->Quantity() <= 0))
        if (!printSelect(fProduct))
            tellCannotBePrinted();
}

void TQzguiVarSizePrintImg::Click()
{
    if (IsFirst() && !fImgOrderChecked)
        ImgOrderCheck();
    // The print is handled before the base class's click, so that clickSelect judges by the
    // current state as it was before this tap.
    if (fProduct)
        clickSelect();
    TQzguiVarSizeImgBase::Click();
}

// Checks the order first, so the room for the bar is based on the print the order has now and not
// on a stale pointer.
bool TQzguiVarSizePrintImg::titleBarVisible(TQzguiVarSizeListViewImgSelBase& list)
{
    orderCheck(list);
    return list.ShowFileNames() || fTirageData;
}

// Also checks the order first; the quantity bar exists just for cells with a print, even when file
// names are shown.
bool TQzguiVarSizePrintImg::qtyBarVisible(TQzguiVarSizeListViewImgSelBase& list)
{
    orderCheck(list);
    return fTirageData != nullptr;
}

// Measures what paintImage will draw. A print with effects beyond moves is drawn as rendered, so
// its own size counts; with moves only, or no print, the whole photo is drawn and its size is
// used.
QSizeF TQzguiVarSizePrintImg::GetImageSize(const QSizeF& box)
{
    QSizeF s;
    TOrderImageBase* img = Image();
    if (fTirageData && img && img->IsImageValid() && fTirageData->Effects() && !fTirageData->Effects()->HasOnlyMoves()) {
        try {
            s = fTirageData->ImageSizeForMax(int(std::lround(box.width())), int(std::lround(box.height())),
                                             TOrderBitmapMode::obm_sizeMaxNoRotate);
        } catch (const std::exception& e) {
            // A rendering that cannot be measured must not stop the layout, so the cell falls back
            // to the size of the plain photo.
            LogError(QStringLiteral("TQzguiVarSizePrintImg.GetImageSize"), e);
            s = TQzguiVarSizeImgBase::GetImageSize(box);
        }
    } else {
        s = TQzguiVarSizeImgBase::GetImageSize(box);
    }
    return TQzguiVarSizeListViewPrintImgSel::cellImageSize(s, box);
}

// Decides whether the triangle is shown: a print whose picture is broken, whose quality is 1 or
// less, or which is to carry a date the picture does not have. Cells without a print show none.
bool TQzguiVarSizePrintImg::hasImageWarning()
{
    if (!fTirageData)
        return false;
    IMainFrame* main = mainOf(*this);
    TOrderImageBase* img = Image();
    if (!img || !img->IsImageValid())
        return true;
    // Starts at 0, so a quality that cannot be read leads to a warning rather than to silence.
    int quality = 0;
    try {
        quality = int(fTirageData->GetImageQuality(main));
    } catch (const std::exception& e) {
        LogDebug(QStringLiteral("TQzguiVarSizePrintImg.hasImageWarning"), e);
    }
    if (quality <= 1)
        return true;
    TPrintOrder* order = main ? main->GetOrder() : nullptr;
    // The missing date matters only when the order prints dates at all.
    return order && order->PrintDateFormat() != TPrintDateFormat::pdWithout && !img->hasExifDate();
}

// Gives the reason behind hasImageWarning. The conditions and their order have to stay in step
// with it: broken, then low quality, then missing date. Empty when there is nothing to tell, and
// tap then shows no message.
QString TQzguiVarSizePrintImg::imageWarningText()
{
    TOrderImageBase* img = Image();
    if (!fTirageData || !img)
        return QString();
    if (!img->IsImageValid())
        return txtInvalid.Text();
    IMainFrame* main = mainOf(*this);
    // Both stay 0 if reading them throws, which ends in the low resolution text below.
    int dpi = 0;
    int quality = 0;
    try {
        dpi = fTirageData->GetImageDPI(main);
        quality = int(fTirageData->GetImageQuality(main));
    } catch (const std::exception&) {
    }
    const QSizeF px = img->ImageSize();
    const QVariantList args { img->ImageLabel(), dpi, px.width(), px.height() };
    if (quality <= 1)
        return txtLowRes.Text(args);
    TPrintOrder* order = main ? main->GetOrder() : nullptr;
    if (order && order->PrintDateFormat() != TPrintDateFormat::pdWithout && !img->hasExifDate())
        return txtNoDate.Text(args);
    return QString();
}

// ---------------------------------------------------------------------------
// Folder

TQzguiVarSizePrintImg* TQzguiVarSizePrintFolder::firstItem() const
{
    // A folder with no picture of its own holds other folders, not print cells, so there is no
    // "00" to look for.
    if (!fImage)
        return nullptr;
    int index = 0;
    return dynamic_cast<TQzguiVarSizePrintImg*>(elementByID(QStringLiteral("00"), index, vf_optional).get());
}

// Reads the cells as they are and does not consult the order; searchPrint runs the order check
// before it asks.
bool TQzguiVarSizePrintFolder::HasTirageData() const
{
    if (!fImage)
        return false;
    for (const IQzguiVarSizeItemBase& e : enumSnapshot())
        if (auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); item && item->TirageData())
            return true;
    return false;
}

// Makes prints for this folder and the folders below it, and gathers in leftOut the labels of
// pictures that could not be printed. It shows nothing itself, so that the list can give one
// warning for the whole run.
void TQzguiVarSizePrintFolder::printSelectAll(TTirageProduct* product, QStringList& leftOut)
{
    // Walks a snapshot because printSelect on "00" can run the order check, which adds cells to
    // this same folder. Those cells come with their prints, so nothing is lost by not visiting
    // them.
    for (const IQzguiVarSizeItemBase& e : enumSnapshot()) {
        if (auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get())) {
            // A picture known broken is left out as a tap leaves it: a
            // print it had before it was found broken goes too.
            TOrderImageBase* img = item->Image();
            const bool broken = img && !img->IsImageValid();
            if (broken)
                item->printUnselect(product);
            // A broken photo the customer was told of already (taken out
            // of the order when it was found) is not named again.
            if (broken && img->BrokenTold())
                continue;
            // The order of the terms matters: printSelect is skipped for a broken picture but runs
            // for any other, with the label test after it. A picture with several cells is named
            // once.
            if ((broken || !item->printSelect(product)) && img && !leftOut.contains(img->ImageLabel())) {
                // Remembered on the picture, so a second "all" does not name the same broken photo
                // again.
                if (broken)
                    img->BrokenToldSet();
                leftOut << img->ImageLabel();
            }
        } else if (auto* f = dynamic_cast<TQzguiVarSizePrintFolder*>(e.get())) {
            f->printSelectAll(product, leftOut);
        }
    }
}

// Takes out the prints of one product here and in the folders below. Prints of other products
// stay, as printUnselect compares the product; null would clear them too.
void TQzguiVarSizePrintFolder::printSelectNone(TTirageProduct* product)
{
    for (const IQzguiVarSizeItemBase& e : enumSnapshot()) {
        if (auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()))
            item->printUnselect(product);
        else if (auto* f = dynamic_cast<TQzguiVarSizePrintFolder*>(e.get()))
            f->printSelectNone(product);
    }
}

namespace {
// The first cell with a print in the folder's order, or null. It looks at direct children only.
TQzguiVarSizePrintImg* firstPrinted(TQzguiVarSizePrintFolder& f)
{
    for (const IQzguiVarSizeItemBase& e : f.enumSnapshot())
        if (auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); item && item->TirageData())
            return item;
    return nullptr;
}

// Walks the tree depth first to the next picture with a print. With from null it searches down
// inside parent; with from set it goes on beside that child and climbs when the siblings are used
// up. With folders A (a1, a2) and B (b1), going forward from a2 finds no sibling, climbs to the
// root with from = A, enters B and reaches b1.
TQzguiVarSizePrintImg* searchPrint(TQzguiVarSizeFolderBase* parent, TQzguiVarSizeFolderBase* from, bool forward)
{
    if (!parent)
        return nullptr;
    auto* pf = dynamic_cast<TQzguiVarSizePrintFolder*>(parent);
    // A picture that was never laid out has not been matched to the order yet; without this check
    // its prints would be missed and the picture stepped over.
    if (pf)
        if (TQzguiVarSizePrintImg* first = pf->firstItem())
            first->orderCheck(*first->ImgListView());
    // Applies only on the way down, so climbing never stops at the folder just left. The first
    // print is returned in both directions, so one step moves by one picture, however many prints
    // it has.
    if (!from && pf && pf->HasTirageData())
        return firstPrinted(*pf);
    const TQzguiVarElementList children = parent->enumSnapshot();
    int i;
    if (from) {
        // The position is looked up in this very snapshot, so it fits the indexes used in the loop
        // below.
        auto it = std::find_if(children.begin(), children.end(), [&](const auto& c) { return c.get() == from; });
        if (it == children.end())
            throw Exception(QStringLiteral("TQzguiVarSizePrintFolder.nextItemWithImageData: folder not found"));
        // Starts at the neighbour, not at from itself, which has been searched already. At either
        // end the index is out of range, the loop does not run and the search climbs.
        i = int(it - children.begin()) + (forward ? 1 : -1);
    } else {
        i = forward ? 0 : int(children.size()) - 1;
    }
    for (; i >= 0 && i < int(children.size()); i += forward ? 1 : -1)
        if (children[size_t(i)]->IsFolder())
            if (auto* r = searchPrint(static_cast<TQzguiVarSizeFolderBase*>(children[size_t(i)].get()), nullptr, forward))
                return r;
    if (from && parent->GetParent())
        return searchPrint(parent->GetParent(), parent, forward);
    return nullptr;
}
} // namespace

// Searches outward from this folder, leaving out its own prints. Null when no other picture has a
// print in that direction.
TQzguiVarSizePrintImg* TQzguiVarSizePrintFolder::nextItemWithImageData(bool forward)
{
    if (TQzguiVarSizePrintImg* first = firstItem())
        if (auto* list = first->ImgListView())
            first->orderCheck(*list);
    return searchPrint(GetParent(), this, forward);
}

// Makes the cell of the given print current. The order is checked first so that a print made a
// moment ago, in the editor for example, already has its cell; a print that still has none throws.
void TQzguiVarSizePrintFolder::setCurrentImageData(TImageTirageData* data)
{
    if (TQzguiVarSizePrintImg* first = firstItem())
        if (auto* list = first->ImgListView())
            first->orderCheck(*list);
    for (const IQzguiVarSizeItemBase& e : enumSnapshot())
        if (auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get()); item && item->TirageData() == data) {
            item->Focus();
            return;
        }
    throw Exception(QStringLiteral("TQzguiVarSizePrintFolder.setCurrentImageData: not found"));
}

void TQzguiVarSizePrintFolder::currentImageDataChanged()
{
    // Resetting the first cell is enough, because its next check fills and clears the other cells
    // as well.
    if (TQzguiVarSizePrintImg* first = firstItem())
        first->orderCheckReset();
    RecalcSize();
}

// ---------------------------------------------------------------------------
// Painters

QString TQzguiVarSizeListViewPrintCtrlImg::StyleID(TZebdesign, bool bTitleBarVisible) const
{
    return bTitleBarVisible ? QStringLiteral("printSelImg.tv") : QStringLiteral("printSelImg");
}

// The same rule as the cell's titleBarVisible but without the order check; the two must agree, or
// the bar and the room left for it differ.
bool TQzguiVarSizeListViewPrintCtrlImg::titleBarWanted(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item)
{
    auto* p = dynamic_cast<TQzguiVarSizePrintImg*>(&item);
    return list.ShowFileNames() || (p && p->TirageData());
}

bool TQzguiVarSizeListViewPrintCtrlImg::qtyBarWanted(TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizeImgBase& item)
{
    auto* p = dynamic_cast<TQzguiVarSizePrintImg*>(&item);
    return p && p->TirageData();
}

QString TQzguiVarSizeListViewPrintCtrlImg::titleText(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& item)
{
    auto* p = dynamic_cast<TQzguiVarSizePrintImg*>(&item);
    // With file names switched off the bar is there because of the print, so it names the product;
    // otherwise it shows the cell's own title.
    if (p && p->TirageData() && p->Product() && !list.ShowFileNames())
        return p->Product()->ProductShortLabel();
    return item.GetTitle();
}

QString TQzguiVarSizeListViewPrintCtrlImg::qtyText(TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizeImgBase& item)
{
    auto* p = dynamic_cast<TQzguiVarSizePrintImg*>(&item);
    if (!p || !p->TirageData())
        return QString();
    // A quantity of 1 takes the singular text, 2 and more the plural.
    const int q = p->TirageData()->Quantity();
    return (q < 2 ? txtPrintListPrint : txtPrintListPrints).Text({ q });
}

// The diameter is a fifth of the cell's width, held between 24 and 40: a width of 150 gives 30,
// 100 gives 24 and 300 gives 40. Painting, tap and onButton use the same rectangle, so the button
// reacts where it is drawn.
QRectF TQzguiVarSizeListViewPrintCtrlImg::lessRect(const QRectF& c)
{
    const qreal d = std::clamp<qreal>(c.width() / 5, 24, 40);
    return QRectF(c.left() + 4, c.bottom() - d - 4, d, d);
}

// Mirrors lessRect at the right edge; the formula for the diameter must stay equal in both for the
// buttons to match.
QRectF TQzguiVarSizeListViewPrintCtrlImg::moreRect(const QRectF& c)
{
    const qreal d = std::clamp<qreal>(c.width() / 5, 24, 40);
    return QRectF(c.right() - d - 4, c.bottom() - d - 4, d, d);
}

// The top right corner, opposite the warning sign, so the two can show together.
QRectF TQzguiVarSizeListViewPrintCtrlImg::fullScreenRect(const QRectF& c)
{
    const qreal d = std::clamp<qreal>(c.width() / 5, 24, 40);
    return QRectF(c.right() - d - 4, c.top() + 4, d, d);
}

// Lets mousePressEvent tell a press on a visible button from the start of a crop drag. Buttons
// that are not shown do not count, so the photo under them can be dragged.
bool TQzguiVarSizeListViewPrintCtrlImg::onButton(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizePrintImg& item,
                                                 const QRectF& content, const QPointF& point)
{
    const TButtons b = buttons(list, item);
    return (b.less && lessRect(content).contains(point)) || (b.more && moreRect(content).contains(point))
        || (b.fullScreen && fullScreenRect(content).contains(point));
}

// A seventh of the width, held between 18 and 30: a width of 140 gives 20.
QRectF TQzguiVarSizeListViewPrintCtrlImg::warningRect(const QRectF& c)
{
    const qreal d = std::clamp<qreal>(c.width() / 7, 18, 30);
    return QRectF(c.left() + 4, c.top() + 4, d, d);
}

// The one place that decides which buttons a cell has; painting, tapping and the drag test ask
// here, so they cannot disagree. A broken picture gets none.
TQzguiVarSizeListViewPrintCtrlImg::TButtons TQzguiVarSizeListViewPrintCtrlImg::buttons(TQzguiVarSizeListViewImgSelBase&,
                                                                                     TQzguiVarSizePrintImg& item)
{
    TButtons b;
    TOrderImageBase* img = item.Image();
    const bool valid = img && img->IsImageValid();
    const bool has = item.TirageData() != nullptr;
    const bool current = item.GetCurrent();
    b.less = valid && current && has;
    // A cell that is current offers plus even without a print, to make one; a cell with a print
    // that is not current shows the same spot as a tick.
    b.more = valid && (current || has);
    b.moreIsSelectMark = has && !current;
    // Without a print the button makes the first one, so the upper limit does not apply yet.
    b.moreEnabled = !has || item.TirageData()->Quantity() < kPrintQtyMax;
    b.fullScreen = valid && current && has;
    return b;
}

// Computes which part of the drawn photo gets printed, in the coordinates of d. Empty when there
// is no print, no picture or no usable size, and callers then draw no frame and start no drag.
QRectF TQzguiVarSizeListViewPrintCtrlImg::cropFrame(TQzguiVarSizePrintImg& item, const QRectF& d)
{
    TImageTirageData* data = item.TirageData();
    TOrderImageBase* img = item.Image();
    if (!data || !img || d.isEmpty())
        return QRectF();
    QSizeF mm = data->GetImageSizeInMm(mainOf(item));
    if (mm.isEmpty())
        return QRectF();
    if (data->Effects() && data->Effects()->RotateFrame())
        mm.transpose();
    const QSizeF px = img->ImageSize();
    // A square print has no direction to match. Any other is turned to lie like the photo: 100 x
    // 150 mm on a 3000 x 2000 photo counts as 150 x 100.
    const bool printSquare = std::abs(mm.width() - mm.height()) < 0.01;
    if (!printSquare && ((mm.width() > mm.height()) != (px.width() > px.height())))
        mm.transpose();
    // The largest frame with the print's proportions that fits the photo: 130 x 100 mm on a drawn
    // 300 x 200 gives 260 x 200. It is never larger than d, which the limits below rely on.
    const QSizeF size = mm.scaled(d.size(), Qt::KeepAspectRatio);
    QPointF off;
    if (data->Effects())
        off = data->Effects()->Offset();
    // The offset moves the picture in the frame, in percent of the frame: the
    // frame over the fixed thumbnail moves the other way.
    QRectF frame(QPointF(0, 0), size);
    // In a 300 wide photo starting at 0, a 260 wide frame with an x offset of 10 gets its centre
    // at 150 - 26 = 124, so its left edge would be at -6.
    frame.moveCenter(d.center() - QPointF(off.x() * size.width() / 100, off.y() * size.height() / 100));
    // Pushes the frame back inside the photo, in the example from -6 to 0. As the frame fits in d,
    // correcting one side cannot push it out on the other.
    if (frame.left() < d.left())
        frame.moveLeft(d.left());
    if (frame.right() > d.right())
        frame.moveRight(d.right());
    if (frame.top() < d.top())
        frame.moveTop(d.top());
    if (frame.bottom() > d.bottom())
        frame.moveBottom(d.bottom());
    return frame;
}

// Draws the cell's picture in one of two ways, the whole photo with the crop marked or the
// rendered print. False means the placeholder was drawn instead.
bool TQzguiVarSizeListViewPrintCtrlImg::paintImage(QPainter& p, TQzguiVarSizeListViewImgSelBase& list,
                                                   TQzguiVarSizeImgBase& base, const QRectF& rect)
{
    auto& item = static_cast<TQzguiVarSizePrintImg&>(base);
    TOrderImageBase* img = item.Image();
    TImageTirageData* data = item.TirageData();
    const bool valid = img && img->IsImageValid();
    const bool onlyMoves = !data || !data->Effects() || data->Effects()->HasOnlyMoves();
    if (!data || !valid || onlyMoves) {
        QRectF drawn;
        if (!drawCached(p, list, img, rect, TOrderBitmapMode::obm_sizeMax, &drawn)) {
            paintImageMissing(p, item, rect);
            return false;
        }
        if (valid && data) {
            // Uses the rectangle the photo was really drawn in, not the room offered, because the
            // photo may not fill that room.
            const QRectF frame = cropFrame(item, drawn);
            if (!frame.isEmpty()) {
                // The photo darkened, the printed part bright and outlined.
                QPainterPath outside;
                outside.addRect(drawn);
                outside.addRect(frame);
                // With the odd-even rule the inner rectangle is cut out of the outer one, so the
                // shade covers just what is not printed.
                outside.setFillRule(Qt::OddEvenFill);
                p.fillPath(outside, QColor(0, 0, 0, 165));
                p.setPen(QPen(kCropOutline, 1));
                p.setBrush(Qt::NoBrush);
                // Moved in by half a pixel, which keeps the one pixel line inside the frame.
                p.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
            }
        }
        return true;
    }
    QRectF drawn;
    // Passes the print, not the photo, so the result already has its effects and crop; therefore
    // nothing is shaded and the outline runs around the whole. The mode is the one GetImageSize
    // measures with.
    if (!drawCached(p, list, data, rect, TOrderBitmapMode::obm_sizeMaxNoRotate, &drawn)) {
        paintImageMissing(p, item, rect);
        return false;
    }
    p.setPen(QPen(kCropOutline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(drawn.adjusted(0.5, 0.5, -0.5, -0.5));
    return true;
}

namespace {
// Draws plus, minus or tick. Any sign other than "+" becomes a minus, and the tick ignores both
// sign and enabled. Painter settings are saved and restored, so callers need not reset them.
void paintRoundButton(QPainter& p, const QRectF& r, const QString& sign, bool enabled, bool selectMark)
{
    p.save();
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(selectMark ? QColor(0x2E, 0xA0, 0x43) : QColor(255, 255, 255, enabled ? 235 : 130));
    p.drawEllipse(r);
    QPen pen(selectMark ? Qt::white : QColor(0x33, 0x33, 0x33, enabled ? 255 : 110), std::max<qreal>(2, r.width() / 12),
             Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    const QPointF c = r.center();
    // Half the length of a stroke: a 32 wide button has strokes of 16, centred.
    const qreal a = r.width() * 0.25;
    if (selectMark) {
        p.drawPolyline(QPolygonF({ c + QPointF(-a, 0), c + QPointF(-a * 0.25, a * 0.7), c + QPointF(a, -a * 0.6) }));
    } else {
        p.drawLine(c - QPointF(a, 0), c + QPointF(a, 0));
        if (sign == QLatin1String("+"))
            p.drawLine(c - QPointF(0, a), c + QPointF(0, a));
    }
    p.restore();
}

} // namespace

void TQzguiVarSizeListViewPrintCtrlImg::paintFullScreenButton(QPainter& p, const QRectF& r)
{
    p.save();
    p.setPen(QPen(QColor(0, 0, 0, 60), 1));
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(r);
    p.setPen(QPen(QColor(0x33, 0x33, 0x33), std::max<qreal>(2, r.width() / 14), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    const QPointF c = r.center();
    const qreal a = r.width() * 0.24;
    const qreal l = a * 0.55;
    // The signs of the four corners. Both strokes at a corner run back towards the middle by l,
    // which is shorter than a, so gaps stay between the brackets.
    for (const QPointF& k : { QPointF(-1, -1), QPointF(1, -1), QPointF(1, 1), QPointF(-1, 1) }) {
        const QPointF corner = c + QPointF(k.x() * a, k.y() * a);
        p.drawPolyline(QPolygonF({ corner - QPointF(k.x() * l, 0), corner, corner - QPointF(0, k.y() * l) }));
    }
    p.restore();
}

// Draws the buttons and the warning over the picture, using the same rectangles that tap tests.
void TQzguiVarSizeListViewPrintCtrlImg::paintMarks(QPainter& p, TQzguiVarSizeListViewImgSelBase& list,
                                                   TQzguiVarSizeImgBase& base, const QRectF& content)
{
    auto& item = static_cast<TQzguiVarSizePrintImg&>(base);
    const TButtons b = buttons(list, item);
    if (b.less)
        paintRoundButton(p, lessRect(content), QStringLiteral("-"), true, false);
    if (b.more)
        paintRoundButton(p, moreRect(content), QStringLiteral("+"), b.moreEnabled, b.moreIsSelectMark);
    if (b.fullScreen)
        paintFullScreenButton(p, fullScreenRect(content));
    // Not tied to the buttons: a cell that is not current, or whose picture is broken, can still
    // show the sign.
    if (item.hasImageWarning()) {
        const QRectF w = warningRect(content);
        p.save();
        QPainterPath tri;
        tri.moveTo(w.center().x(), w.top());
        tri.lineTo(w.right(), w.bottom());
        tri.lineTo(w.left(), w.bottom());
        tri.closeSubpath();
        p.setPen(QPen(QColor(0x80, 0x50, 0x00), 1));
        p.setBrush(QColor(0xFF, 0xC1, 0x07));
        p.drawPath(tri);
        QFont f = p.font();
        f.setPixelSize(int(w.height() * 0.65));
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        // Cutting the top off the text box sets the mark lower, where the triangle is wide enough
        // for it.
        p.drawText(w.adjusted(0, w.height() * 0.2, 0, 0), Qt::AlignCenter, QStringLiteral("!"));
        p.restore();
    }
}

// True means the tap was used up here; false leaves it to the caller as a tap on the cell itself.
bool TQzguiVarSizeListViewPrintCtrlImg::tap(TQzguiVarSizeListViewImgSelBase& list, TQzguiVarSizeImgBase& base,
                                            const QRectF& rect, const QPointF& point)
{
    auto& item = static_cast<TQzguiVarSizePrintImg&>(base);
    const QRectF content = contentRect(list, item, rect);
    // Read before any Focus call below, so it describes the buttons as the customer saw them when
    // tapping.
    const TButtons b = buttons(list, item);
    if (item.hasImageWarning() && warningRect(content).contains(point)) {
        // While the surrounding box scrolls the tap is swallowed without a message, so a flick
        // that starts on the sign opens no dialog.
        if (!list.parentScrollBoxScrolling())
            if (IMainFrame* main = list.mainFrame()) {
                const QString text = item.imageWarningText();
                if (!text.isEmpty())
                    main->ShowWarning(text, TProc());
            }
        return true;
    }
    if (b.less && lessRect(content).contains(point)) {
        item.Focus();
        item.qtyLess();
        return true;
    }
    if (b.more && moreRect(content).contains(point)) {
        item.Focus();
        // On the tick the tap only makes the cell current. The quantity goes up with the next tap,
        // when the same spot is a real plus.
        if (!b.moreIsSelectMark)
            item.qtyMore();
        return true;
    }
    if (b.fullScreen && fullScreenRect(content).contains(point)) {
        if (auto* l = dynamic_cast<TQzguiVarSizeListViewPrintImgSel*>(&list))
            l->imageEditorOpen(item);
        return true;
    }
    return false;
}

QString TQzguiVarSizeListViewPrintCtrlFolder::StyleID(TZebdesign zebd, bool expanded, bool firstLine) const
{
    // The parts are joined in a fixed order, giving for example "printSelFolderExpandedMobile.fl"
    // for an open first folder on mobile.
    QString id = expanded ? QStringLiteral("printSelFolderExpanded") : QStringLiteral("printSelFolderCollapsed");
    if (zebd == zebd_mobile)
        id += QStringLiteral("Mobile");
    if (firstLine)
        id += QStringLiteral(".fl");
    return id;
}

QString TQzguiVarSizeListViewPrintCtrlFolder::selectAllText(TZebdesign zebd) const
{
    return zebd == zebd_mobile ? WidgetTexts::All().Text() : txtPrintListPrintAll.Text();
}

QString TQzguiVarSizeListViewPrintCtrlFolder::selectNoneText(TZebdesign zebd) const
{
    return zebd == zebd_mobile ? WidgetTexts::None().Text() : txtPrintListPrintNone.Text();
}

void TQzguiVarSizeListViewPrintCtrlFolder::selectAll(TQzguiVarSizeListViewImgSelBase& list,
                                                     TQzguiVarSizeImgFolderBase& folder)
{
    auto* l = dynamic_cast<TQzguiVarSizeListViewPrintImgSel*>(&list);
    // Goes through the list rather than straight to the folder, because the list collects the
    // broken pictures and shows the warning.
    if (auto* f = dynamic_cast<TQzguiVarSizePrintFolder*>(&folder); f && l)
        l->printSelectAll({ f });
}

void TQzguiVarSizeListViewPrintCtrlFolder::selectNone(TQzguiVarSizeListViewImgSelBase& list,
                                                      TQzguiVarSizeImgFolderBase& folder)
{
    auto* l = dynamic_cast<TQzguiVarSizeListViewPrintImgSel*>(&list);
    // Taking prints out leaves no pictures to report, so the folder is called directly.
    if (auto* f = dynamic_cast<TQzguiVarSizePrintFolder*>(&folder); f && l)
        f->printSelectNone(l->currentPrintProduct());
}

// ---------------------------------------------------------------------------
// List

TQzguiVarSizeListViewPrintImgSel::TQzguiVarSizeListViewPrintImgSel(IMainFrame* main, QWidget* parent)
    : TQzguiVarSizeListViewImgSelBase(main, parent)
{
    // Sets which classes the list creates for its cells and folders. The code here casts to them,
    // so a replacement has to derive from these, as the crop list's classes do.
    setElementClasses<TQzguiVarSizePrintImg, TQzguiVarSizePrintFolder>();
    setPainters(std::make_shared<TQzguiVarSizeListViewPrintCtrlImg>(),
                std::make_shared<TQzguiVarSizeListViewPrintCtrlFolder>());
    setObjectName(QStringLiteral("printImgSelList"));
}

TQzguiVarSizeListViewPrintImgSel::~TQzguiVarSizeListViewPrintImgSel()
{
    // Must run in this destructor: once it ends, the overrides of this class are gone and a call
    // from a feeder would no longer reach them.
    detachForDestruction();
}

// Widens a narrow picture to 80 percent of the box: in a 200 x 150 box a 100 wide picture gets
// 160, while a 180 wide one stays. The height is not changed.
QSizeF TQzguiVarSizeListViewPrintImgSel::cellImageSize(QSizeF picture, const QSizeF& box)
{
    // A tall picture keeps a cell wide enough for its bars.
    if (picture.width() < 0.8 * box.width())
        picture.setWidth(0.8 * box.width());
    return picture;
}

QSizeF TQzguiVarSizeListViewPrintImgSel::calcItemSize(TQzguiVarResizeCalcCtx& pass, TQzguiVarSizeItemBase& item)
{
    // Tried at layout as well as on resize, because the data source or its check may not have been
    // there earlier; once the offer is made the call returns at once.
    readBoxOffer();
    return TQzguiVarSizeListViewImgSelBase::calcItemSize(pass, item);
}

void TQzguiVarSizeListViewPrintImgSel::resizeEvent(QResizeEvent* event)
{
    TQzguiVarSizeListViewImgSelBase::resizeEvent(event);
    readBoxOffer();
}

// The room left for the picture in a cell with a print. Empty while the view has no size or there
// is no painter yet.
QSizeF TQzguiVarSizeListViewPrintImgSel::printedCellRoom()
{
    // As a layout pass sizes the cells of the view as it is now.
    const QRectF view = contentRect();
    if (view.width() <= 0 || view.height() <= 0 || !fClassItemControl)
        return QSizeF();
    QSizeF itemSize;
    QSizeF spaces;
    calcViewItemSize(view, GetThumbnailsFactor(), itemSize, spaces);
    if (parentScrollBoxHorz())
        itemSize.setHeight(view.height());
    // A cell with a print shows its title and quantity bars.
    const QMarginsF m = fClassItemControl->Margins(layoutZebd(), true);
    // Never below 30 in either direction, so a small view or wide margins cannot give a zero or
    // negative size.
    return QSizeF(std::max(30.0, itemSize.width() - m.left() - m.right()),
                  std::max(30.0, itemSize.height() - m.top() - m.bottom()));
}

// Gives the picture check, once, a function telling in which size the cells will need a picture. A
// list with fReadBoxOffered off never offers it.
void TQzguiVarSizeListViewPrintImgSel::readBoxOffer()
{
    if (!fReadBoxOffered || fReadBoxTold)
        return;
    TWorkflowDataSource* src = dataSource();
    TPictureCheck* check = src ? src->pictureCheck() : nullptr;
    if (!check)
        return;
    // Set only now that a check was found, so calls made too early do not use up the one offer.
    fReadBoxTold = true;
    // The cell of a picture with a print draws it at the picture's own
    // width in the cell's room (at least the cell's), the room's height, in
    // the mode of the print cells; asked when the check queues the read,
    // of the view as it is then.
    QPointer<TQzguiVarSizeListViewPrintImgSel> self = this;
    // The function is kept by the check and may outlive the list; the guarded pointer turns null
    // then and the answer is an empty box.
    check->SetReadBoxOf([self](TOrderImageBase* img) -> TPictureCheck::TReadBox {
        const QSizeF room = self && img ? self->printedCellRoom() : QSizeF();
        if (room.isEmpty())
            return {};
        const QSizeF fitted = img->GetImageCacheRef()->ImageSizeForMax(int(std::lround(room.width())),
                                                                      int(std::lround(room.height())),
                                                                      TOrderBitmapMode::obm_sizeMax);
        const QSizeF cell = cellImageSize(fitted, room);
        // The cell's width with the room's full height: in a room of 200 x 150 a portrait photo
        // fitted to 100 x 150 is asked for as 160 x 150.
        return { QSize(int(std::lround(cell.width())), int(std::lround(room.height()))), TOrderBitmapMode::obm_sizeMax };
    });
}

TTirageProduct* TQzguiVarSizeListViewPrintImgSel::currentPrintProduct()
{
    if (!fMainFrame)
        return nullptr;
    return TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(fMainFrame)->currentPrintProduct();
}

// No folders given means the whole list. The pictures that could not be added are gathered over
// all folders and named in a single warning at the end.
void TQzguiVarSizeListViewPrintImgSel::printSelectAll(const std::vector<TQzguiVarSizePrintFolder*>& folders)
{
    TTirageProduct* product = currentPrintProduct();
    QStringList leftOut;
    if (folders.empty()) {
        if (IQzguiVarSizeRoot root = RootFolder())
            for (const IQzguiVarSizeItemBase& e : root->enumSnapshot())
                if (auto* f = dynamic_cast<TQzguiVarSizePrintFolder*>(e.get()))
                    f->printSelectAll(product, leftOut);
    } else {
        for (TQzguiVarSizePrintFolder* f : folders)
            f->printSelectAll(product, leftOut);
    }
    viewport()->update();
    if (!leftOut.isEmpty() && fMainFrame)
        fMainFrame->ShowWarning(WidgetTexts::PhotosNotAddedBroken().Text({ leftOut.join(QStringLiteral(", ")) }),
                                nullptr);
}

// Makes the cells let go of prints that leave the order by another way; the order itself is not
// changed. The pointers passed in are compared, never followed.
void TQzguiVarSizeListViewPrintImgSel::printsForget(const std::vector<const TImageTirageData*>& prints)
{
    if (prints.empty())
        return;
    // A std::function rather than a plain auto lambda, because it has to call itself by name for
    // the subfolders.
    const std::function<void(const TQzguiVarSizeFolderBase&)> walk = [&](const TQzguiVarSizeFolderBase& folder) {
        for (const IQzguiVarSizeItemBase& e : folder.enumSnapshot()) {
            if (auto* item = dynamic_cast<TQzguiVarSizePrintImg*>(e.get())) {
                if (item->TirageData()
                    && std::find(prints.begin(), prints.end(), item->TirageData()) != prints.end())
                    item->printDataClear();
            } else if (auto* f = dynamic_cast<TQzguiVarSizeFolderBase*>(e.get())) {
                walk(*f);
            }
        }
    };
    if (IQzguiVarSizeRoot root = RootFolder())
        walk(*root);
    viewport()->update();
}

bool TQzguiVarSizeListViewPrintImgSel::inPrintProductList(TTirageProduct* product)
{
    if (!fMainFrame || !product)
        return false;
    IArcList<TTirageProduct*> list = TCtrlScreenBase::WorkflowData<TWorkflowDataProductPrint>(fMainFrame)->currentPrintProductList();
    // Null safe on both the product and the list, so a product that is not offered, or no list at
    // all, gives false.
    return list && list->Contains(product);
}

// Null when nothing is current or the current element is not a print cell, a folder for example.
TQzguiVarSizePrintImg* TQzguiVarSizeListViewPrintImgSel::currentPrintItem() const
{
    return dynamic_cast<TQzguiVarSizePrintImg*>(Current().get());
}

void TQzguiVarSizeListViewPrintImgSel::imageEditorOpen(TQzguiVarSizePrintImg& item)
{
    // The editor asks its host for the list's current cell, so the cell has to be current before
    // the editor opens.
    item.Focus();
    if (!item.TirageData())
        throw Exception(QStringLiteral("TQzguiVarSizeListViewPrintCtrlImg.onBtnFullScreen: no print"));
    // Without a host the cell just becomes current and no editor opens.
    if (!fEditorHost || !fMainFrame)
        return;
    // Kept so that editorHostClose can find the open editor and close it.
    fEditor = TCtrlImageEditor::Open(fMainFrame, fEditorHost);
}

IQzguiVarSizeItem TQzguiVarSizeListViewPrintImgSel::imageFeedItem(const IDataSourceImgRepositoryRef& rep,
                                                                  TOrderImageBase* img)
{
    // Each picture is a folder of its own (one cell per print of it) under
    // the key the other image lists give the picture itself.
    QString key;
    // Fills in key as well, the name the picture's folder gets below. No parent means the picture
    // is not taken into the list.
    IQzguiVarSizeFolder parent = imageFeedParent(rep, img, key);
    if (!parent)
        return nullptr;
    IQzguiVarSizeFolder folder = parent->folderByPath(key, vf_createIfNot);
    // The cell is made without the tree's lock: the list view's factory
    // waits for a list view being detached, which takes the lock after it
    // (a feeder holding the lock there and the main thread closing the
    // list would wait for each other).
    IQzguiVarSizeItem item = folder->itemByPath(QStringLiteral("00"), vf_createIfNot);
    // The lock makes the test and the initialization one step, so two feeders bringing the same
    // picture cannot both initialize it.
    std::lock_guard g(*folder->Sect());
    // The same picture fed again gets the existing cell back; its picture and prints stay
    // untouched.
    if (folder->IsInitialized()) {
        LogDebug(QStringLiteral("Duplicated image in browse op: ") + key);
        return item;
    }
    if (auto* f = dynamic_cast<TQzguiVarSizeImgFolderBase*>(folder.get()))
        f->SetImageData(img);
    folder->InitializationEnd();
    // Only "00" is set up here. Cells for further prints come later, from ImgOrderCheck.
    if (auto* p = dynamic_cast<TQzguiVarSizeImgBase*>(item.get()))
        p->SetImage(img);
    item->InitializationEnd();
    return item;
}

QString TQzguiVarSizeListViewPrintImgSel::noItemText() const
{
    // Comes first, so an empty list that is still being filled does not claim there are no
    // pictures.
    if (isFeedInProgress())
        return WidgetTexts::LoadingImages().Text();
    if (fMainFrame && fMainFrame->Zebdesign() == zebd_home)
        return txtDragDrop.Text();
    return WidgetTexts::NoImageFound().Text();
}

// Uses a larger font for the drag and drop text, under the same condition as in noItemText. The
// size is put back afterwards because the field belongs to the list, not to this call.
void TQzguiVarSizeListViewPrintImgSel::paintNoItem(QPainter& p, const QRectF& rect)
{
    const int saved = fNoImgFontSize;
    if (!isFeedInProgress() && fMainFrame && fMainFrame->Zebdesign() == zebd_home)
        fNoImgFontSize = 40;
    TQzguiVarSizeListViewImgSelBase::paintNoItem(p, rect);
    fNoImgFontSize = saved;
}

// --- dragging the crop of the current cell

void TQzguiVarSizeListViewPrintImgSel::mousePressEvent(QMouseEvent* e)
{
    // A drag still open from an earlier press that got no release is ended here; otherwise touch
    // scrolling would stay locked.
    if (fMoveItem) {
        fMoveItem = nullptr;
        TQzguiTouchScroll::SetTouchScrollLocked(this, false);
    }
    TQzguiVarSizePrintImg* cur = currentPrintItem();
    TImageTirageData* data = cur ? cur->TirageData() : nullptr;
    // Only a print with nothing but moves shows a crop frame over the whole photo. Others are
    // drawn as rendered, with no frame to drag.
    if (cur && data && cur->Image() && cur->Image()->IsImageValid() && data->Effects() && data->Effects()->HasOnlyMoves()) {
        const TQzguiVarThumbInfo info = getThumbInfoByMousePos(e->position());
        // A press on another cell starts no drag, so its first tap can select it.
        if (info.item.get() == cur) {
            auto* painter = static_cast<TQzguiVarSizeListViewPrintCtrlImg*>(itemPainter().get());
            const QRectF content = painter->contentRect(*this, *cur, info.itemRect);
            const bool onButton = painter->onButton(*this, *cur, content, info.ptMouse);
            QSizeF s;
            try {
                // If the size cannot be read, s stays empty, cropFrame returns an empty frame and
                // no drag starts.
                s = painter->imageSizeInRect(*cur, content);
            } catch (const std::exception&) {
            }
            // Rebuilds the rectangle the photo is painted in, centred in the content, so the frame
            // matches the one on screen.
            QRectF drawn(QPointF(), s);
            drawn.moveCenter(content.center());
            const QRectF frame = TQzguiVarSizeListViewPrintCtrlImg::cropFrame(*cur, drawn);
            if (!onButton && content.contains(info.ptMouse) && !frame.isEmpty()) {
                fMoveItem = cur;
                // Position and offset at the start are kept, and each move is computed from them.
                // Rounding or corrections during the drag therefore do not add up.
                fMoveStartPos = e->position();
                fMoveOffsetStart = data->Effects()->Offset();
                fMoveFrame = frame;
                // Keeps a finger from scrolling the list while it moves the crop; the release
                // handler or the next press unlocks it.
                TQzguiTouchScroll::SetTouchScrollLocked(this, true);
            }
        }
    }
    // Passed on in every case, so a press that began a drag still works as an ordinary press on
    // the cell.
    TQzguiVarSizeListViewImgSelBase::mousePressEvent(e);
}

void TQzguiVarSizeListViewPrintImgSel::mouseMoveEvent(QMouseEvent* e)
{
    TQzguiVarSizeListViewImgSelBase::mouseMoveEvent(e);
    // The drag has no effect once another cell is current or the print has been taken away.
    if (!fMoveItem || fMoveItem != currentPrintItem() || !fMoveItem->TirageData())
        return;
    TImageTirageData* data = fMoveItem->TirageData();
    // Start minus current, because cropFrame subtracts the offset: the reversed sign makes the
    // frame follow the pointer.
    const QPointF d = fMoveStartPos - e->position();
    if (fMoveFrame.width() <= 0 || fMoveFrame.height() <= 0)
        return;
    TImageEffects* fx = data->Effects();
    // Turns pixels into percent of the frame. Dragging 20 to the right on a 200 wide frame changes
    // the offset by -10, and cropFrame then moves the frame by 20 to the right.
    fx->SetOffset(fMoveOffsetStart + QPointF(d.x() * 100 / fMoveFrame.width(), d.y() * 100 / fMoveFrame.height()));
    try {
        // Runs after each new offset and before the order is told. A failure is logged and the
        // drag goes on.
        fx->framingCorrect(fMoveItem->Image()->ImageSize(), data->GetImageSizeInMm(fMainFrame), true, false);
    } catch (const std::exception& ex) {
        LogError(QStringLiteral("TQzguiVarSizeListViewPrintCtrlImg.onContentMouseMove"), ex);
    }
    if (fMainFrame)
        fMainFrame->orderChanged();
    // A cached rendering of the print still shows the old crop, so it is discarded before the
    // repaint.
    data->CacheInvalidate(nullptr);
    viewport()->update();
}

void TQzguiVarSizeListViewPrintImgSel::mouseReleaseEvent(QMouseEvent* e)
{
    // Unlocks scrolling only if a drag was on, before the base class handles the release.
    if (fMoveItem) {
        fMoveItem = nullptr;
        TQzguiTouchScroll::SetTouchScrollLocked(this, false);
    }
    TQzguiVarSizeListViewImgSelBase::mouseReleaseEvent(e);
}

// ---------------------------------------------------------------------------
// Crop variant

void TQzguiVarSizePrintImgForCrop::printDataSet(TTirageProduct* product, TImageTirageData* data)
{
    // In the selection list a cell without a print stays as an offer to add one; here it has to
    // vanish, so missing data is handed to printDataClear.
    if (!data) {
        printDataClear();
        return;
    }
    TQzguiVarSizePrintImg::printDataSet(product, data);
}

void TQzguiVarSizePrintImgForCrop::printDataClear()
{
    // Every cell is a print: without one the cell takes no room, "00"
    // included.
    fImgOrderChecked = true;
    // Already hidden: returning here saves a new layout each time the order is checked. The
    // checked flag is set before this, so both ways out leave it raised.
    if (fbImgDeleted && !fTirageData && !fProduct)
        return;
    fTirageData = nullptr;
    fProduct = nullptr;
    // Unlike the base class, this hides the first cell as well and drops its product.
    fbImgDeleted = true;
    changed();
}

bool TQzguiVarSizePrintImgForCrop::titleBarVisible(TQzguiVarSizeListViewImgSelBase& list)
{
    // The order check is kept although the answer does not use the print, because layout relies on
    // it to match the cells to the order.
    orderCheck(list);
    return list.ShowFileNames();
}

bool TQzguiVarSizeListViewPrintCtrlImgForCrop::titleBarWanted(TQzguiVarSizeListViewImgSelBase& list,
                                                              TQzguiVarSizeImgBase&)
{
    // A print alone brings up no bar here, matching the cell's titleBarVisible above.
    return list.ShowFileNames();
}

bool TQzguiVarSizeListViewPrintCtrlImgForCrop::qtyBarWanted(TQzguiVarSizeListViewImgSelBase& list,
                                                            TQzguiVarSizeImgBase&)
{
    return list.ShowFileNames();
}

QString TQzguiVarSizeListViewPrintCtrlImgForCrop::titleText(TQzguiVarSizeListViewImgSelBase& list,
                                                            TQzguiVarSizeImgBase& item)
{
    auto* p = dynamic_cast<TQzguiVarSizePrintImg*>(&item);
    // The other way round from the selection list: the product is named when file names are shown,
    // which is also when this list has a title bar.
    if (list.ShowFileNames() && p && p->TirageData() && p->Product())
        return p->Product()->ProductShortLabel();
    return item.GetTitle();
}

TQzguiVarSizeListViewPrintCtrlImg::TButtons
TQzguiVarSizeListViewPrintCtrlImgForCrop::buttons(TQzguiVarSizeListViewImgSelBase&, TQzguiVarSizePrintImg& item)
{
    // No quantity here: the crop is checked, the prints stay as chosen; the
    // current print opens in the editor.
    TButtons b;
    TOrderImageBase* img = item.Image();
    b.fullScreen = img && img->IsImageValid() && item.GetCurrent() && item.TirageData();
    return b;
}

TQzguiVarSizeListViewPrintImgCrop::TQzguiVarSizeListViewPrintImgCrop(IMainFrame* main, QWidget* parent)
    : TQzguiVarSizeListViewPrintImgSel(main, parent)
{
    // The base constructor has already set the selection classes; these calls replace them before
    // the list is filled.
    setElementClasses<TQzguiVarSizePrintImgForCrop, TQzguiVarSizePrintFolder>();
    setPainters(std::make_shared<TQzguiVarSizeListViewPrintCtrlImgForCrop>(),
                std::make_shared<TQzguiVarSizeListViewPrintCtrlFolder>());
    SetViewItemSizeMax(QSizeF(2 * kVarDefaultItemSize, 2 * kVarDefaultItemSize));
    setObjectName(QStringLiteral("printImgCropList"));
    // Its cells are the prints made, read already.
    fReadBoxOffered = false;
}

TQzguiVarSizeListViewPrintImgCrop::~TQzguiVarSizeListViewPrintImgCrop()
{
    // Repeated from the base destructor, so that the list is detached while the overrides of this
    // class still exist.
    detachForDestruction();
}

// Uses the factor for big thumbnails, a quarter larger on a kiosk: 100 becomes 125. Without a main
// frame, on an error or for a factor that is not positive, 100 is used, so the layout never gets
// zero.
float TQzguiVarSizeListViewPrintImgCrop::GetThumbnailsFactor()
{
    if (!fMainFrame)
        return 100;
    try {
        float f = fMainFrame->GetThumbnailsBigFactor();
        if (fMainFrame->IsKiosk())
            f *= 1.25f;
        return f > 0 ? f : 100;
    } catch (const std::exception&) {
        return 100;
    }
}

QSizeF TQzguiVarSizeListViewPrintImgCrop::calcFolderStartSize(TQzguiVarResizeCalcCtx& pass,
                                                              TQzguiVarSizeFolderBase& folder, bool)
{
    // The root spans the line with no height; every other folder takes no
    // room and indents nothing: the prints form one flat flow.
    if (!folder.GetParent())
        return QSizeF(-1, 0);
    pass.SetIndentLeft(float(pass.ListView().contentRect().right()) - pass.LineWidthMax());
    return QSizeF(0, 0);
}

// Mirrors calcFolderStartSize: the root ends with a line of no height, other folders add nothing,
// so no gap appears between the prints of two pictures.
QSizeF TQzguiVarSizeListViewPrintImgCrop::calcFolderEndSize(TQzguiVarResizeCalcCtx&, TQzguiVarSizeFolderBase& folder)
{
    return folder.GetParent() ? QSizeF(0, 0) : QSizeF(-1, 0);
}

// Folders have no visible header here, so a collapsed one could not be opened again; their state
// is therefore ignored.
bool TQzguiVarSizeListViewPrintImgCrop::folderShowsChildren(TQzguiVarResizeCalcCtx&, TQzguiVarSizeFolderBase&)
{
    return true;
}

void TQzguiVarSizeListViewPrintImgCrop::calcViewItemSize(const QRectF& rect, float factor, QSizeF& itemSize,
                                                         QSizeF& spaces)
{
    TQzguiVarSizeListViewPrintImgSel::calcViewItemSize(rect, factor, itemSize, spaces);
    // Remembered so that resizeEvent can tell whether the cells were sized for another height.
    fSizedForHeight = float(rect.height());
    // The large thumbnails of a low screen (1280 x 800, a title on two
    // lines) would run past the view's bottom: the cell shrinks, keeping
    // its proportions, to the view's height. A view not laid out yet has no
    // height to go by; its first real height lays the cells out again.
    if (rect.height() > 0 && itemSize.height() > rect.height())
        itemSize *= rect.height() / itemSize.height();
}

void TQzguiVarSizeListViewPrintImgCrop::resizeEvent(QResizeEvent* event)
{
    TQzguiVarSizeListViewPrintImgSel::resizeEvent(event);
    // A negative value means no sizes were computed yet, so there is nothing to redo. Both sides
    // are floats, so an unchanged height compares equal and causes no new layout.
    if (fSizedForHeight >= 0 && float(contentRect().height()) != fSizedForHeight)
        askRecalcAll();
}

// ---------------------------------------------------------------------------
// The image editor's host

TQzguiVarSizePrintImg* TPrintImgSelEditorHost::currentItem() const
{
    TQzguiVarSizeListViewPrintImgSel* list = editorList();
    return list ? list->currentPrintItem() : nullptr;
}

// For operations that make no sense without a current picture: it throws, naming the host and the
// operation, so callers can use the result unchecked, its folder included.
TQzguiVarSizePrintImg& TPrintImgSelEditorHost::currentItemRequired(const char* operation) const
{
    TQzguiVarSizePrintImg* item = currentItem();
    if (!item || !item->PrintFolder())
        throw Exception(QStringLiteral("%1.%2: no current image").arg(editorHostName(), QLatin1String(operation)));
    return *item;
}

// Closes an open editor first and then takes the host away from the list. After that
// imageEditorOpen only makes a cell current, so no editor can hold a host that is going.
void TPrintImgSelEditorHost::editorHostClose(IMainFrame* main)
{
    TQzguiVarSizeListViewPrintImgSel* list = editorList();
    if (!list)
        return;
    if (std::shared_ptr<TCtrlImageEditor> editor = list->imageEditorOpened())
        if (main)
            main->popupClose(editor);
    list->setImageEditorHost(nullptr);
}

TImageWithEffects* TPrintImgSelEditorHost::getCurrentImageData()
{
    TQzguiVarSizePrintImg* item = currentItem();
    return item ? item->TirageData() : nullptr;
}

// The editor deals in the general image type; the cast brings it back to the print type the cells
// compare with. Throws when no cell is current or none has that print.
void TPrintImgSelEditorHost::setCurrentImageData(TImageWithEffects* data)
{
    TQzguiVarSizePrintImg& item = currentItemRequired("setCurrentImageData");
    item.PrintFolder()->setCurrentImageData(dynamic_cast<TImageTirageData*>(data));
}

TOrderImageBase* TPrintImgSelEditorHost::getCurrentImage()
{
    TQzguiVarSizePrintImg* item = currentItem();
    return item ? item->Image() : nullptr;
}

void TPrintImgSelEditorHost::currentImageDataChanged()
{
    TQzguiVarSizePrintImg* item = currentItem();
    // The folder does the rebuilding, so a cell outside a print folder has nothing to update.
    if (!item || !item->PrintFolder())
        return;
    // The picture's cells are rebuilt from the order at the next paint.
    item->PrintFolder()->currentImageDataChanged();
    // The list needs no test here: a current cell was found through it.
    editorList()->viewport()->update();
}

void TPrintImgSelEditorHost::currentImageSizeChanged()
{
    TQzguiVarSizePrintImg* item = currentItem();
    if (!item)
        return;
    // The crop and the warning are painted from the print's effects.
    item->RecalcSize();
    editorList()->viewport()->update();
}

// The quantity is read from the print while painting and does not change the cell's size, so a
// repaint is enough.
void TPrintImgSelEditorHost::currentImageQtyChanged()
{
    if (currentItem())
        editorList()->viewport()->update();
}

void TPrintImgSelEditorHost::goImageData(bool forward, const char* operation)
{
    TQzguiVarSizePrintImg& item = currentItemRequired(operation);
    // Making the cell current is the whole step, since the host reads the picture and print from
    // the current cell. With no further print the current cell stays.
    if (TQzguiVarSizePrintImg* next = item.PrintFolder()->nextItemWithImageData(forward))
        next->Focus();
}

void TPrintImgSelEditorHost::goNextImageData()
{
    goImageData(true, "goNextImageData");
}

void TPrintImgSelEditorHost::goPreviousImageData()
{
    goImageData(false, "goPreviousImageData");
}

// Runs the same search as goNextImageData without moving, so a true answer means the step will
// find a picture. The search may match cells to the order on its way.
bool TPrintImgSelEditorHost::hasNextImageData()
{
    TQzguiVarSizePrintImg* item = currentItem();
    return item && item->PrintFolder() && item->PrintFolder()->nextItemWithImageData(true);
}

// The same search backwards; false also when no cell is current.
bool TPrintImgSelEditorHost::hasPreviousImageData()
{
    TQzguiVarSizePrintImg* item = currentItem();
    return item && item->PrintFolder() && item->PrintFolder()->nextItemWithImageData(false);
}
