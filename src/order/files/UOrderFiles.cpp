/*
 * Writes an order to XML and builds it again, with photos kept as short references instead of full
 * objects. Saving and loading register the same class table, so both sides agree on element names.
 * A hook at the start of each object swaps a photo for its reference on the way out, and another
 * turns the reference back into a pointer on the way in. Photos created during a load stay on the
 * reloader's books until Finish or Abandon settles their ownership. Only then are products
 * finalized, and the upload journal is applied last.
 */
#include "UOrderFiles.h"

#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UImageEffects.h"
#include "ULabAlbumContracts.h"
#include "ULabHistoContracts.h"
#include "ULabOrderFile.h"
#include "ULabPrintContracts.h"
#include "ULabTemplateContracts.h"
#include "UOrderSend.h"
#include "UPrintOrder.h"
#include "UTextBloc.h"

#include <QFile>
#include <QFileInfo>

namespace {

// One class of order documents: its description and its element name.
struct TOrderFileClass {
    // A function rather than a reference, so the class description is fetched when RegisterClasses
    // runs and not while statics are being initialized.
    const TClassInfo& (*info)();
    const char* className;
    // The name in the document, which can differ from the class: TTirageProduct is stored as
    // "PrintProduct". Files already saved carry it, so changing it affects reading them.
    const char* element;
};

template <class T>
const TClassInfo& infoOf()
{
    return T::StaticClassInfo();
}

// The serializer is held to registered classes, so a class that appears in an order document needs
// a row here. Row order is also the order RegisteredElementNames returns.
const TOrderFileClass kClasses[] = {
    { &infoOf<TPrintOrder>, "TPrintOrder", "PrintOrder" },
    { &infoOf<TTirageProduct>, "TTirageProduct", "PrintProduct" },
    { &infoOf<TTemplateProduct>, "TTemplateProduct", "TemplateProduct" },
    { &infoOf<TAlbumProduct>, "TAlbumProduct", "AlbumProduct" },
    { &infoOf<TImageTirageGroupData>, "TImageTirageGroupData", "ImagePrintGroupData" },
    { &infoOf<TImageTirageData>, "TImageTirageData", "ImagePrintData" },
    { &infoOf<TImageEffects>, "TImageEffects", "ImageEffects" },
    { &infoOf<TImageEffectOpItem>, "TImageEffectOpItem", "ImageEffectOpItem" },
    { &infoOf<TCustomizedFrame>, "TCustomizedFrame", "CustomizedFrame" },
    { &infoOf<TCustomizedPage>, "TCustomizedPage", "CustomizedPage" },
    { &infoOf<TCustomizedAlbumPage>, "TCustomizedAlbumPage", "CustomizedAlbumPage" },
    { &infoOf<TCustomizedAlbumCover>, "TCustomizedAlbumCover", "CustomizedAlbumCover" },
    { &infoOf<TFrameBorder>, "TFrameBorder", "FrameBorder" },
    { &infoOf<TClipartFrame>, "TClipartFrame", "ClipartFrame" },
    { &infoOf<TTextBloc>, "TTextBloc", "TextBloc" },
    { &infoOf<Adresse2>, "Adresse2", "Address" },
    { &infoOf<Tirage2>, "Tirage2", "Print" },
    { &infoOf<AlbumPhotographe2>, "AlbumPhotographe2", "AlbumPhotographe" },
    { &infoOf<ZebtemplateVelmora2>, "ZebtemplateVelmora2", "TemplateVelmora" },
    { &infoOf<Vignette2>, "Vignette2", "Vignette" },
    { &infoOf<CouleurMatiere2>, "CouleurMatiere2", "MaterColor" },
    { &infoOf<TPrintOrderSerial>, "TPrintOrderSerial", "CommandSerial" },
    { &infoOf<Consommateur2>, "Consommateur2", "Consommateur" },
    { &infoOf<CommandeTemplate2>, "CommandeTemplate2", "CommandeTemplate" },
    { &infoOf<CommandeTemplateCadre2>, "CommandeTemplateCadre2", "CommandeTemplateCadre" },
    { &infoOf<LigneDeCommande2>, "LigneDeCommande2", "LigneDeCommande" },
    { &infoOf<HistoConsoCommande2>, "HistoConsoCommande2", "HistoConsoCommande" },
    { &infoOf<GammeFond2>, "GammeFond2", "BackgroundRange" },
    { &infoOf<FondAlbum2>, "FondAlbum2", "BackgroundAlbum" },
    { &infoOf<TemplateCalendrier2>, "TemplateCalendrier2", "TemplateCalendar" },
    { &infoOf<TemplateCalendrierImage2>, "TemplateCalendrierImage2", "TemplateCalendarImage" },
    { &infoOf<TWaitingProduct>, "TWaitingProduct", "WaitingProduct" },
    { &infoOf<CommandeAlbumPage2>, "CommandeAlbumPage2", "CommandeAlbumPage" },
    { &infoOf<CommandeAlbumCadre2>, "CommandeAlbumCadre2", "CommandeAlbumCadre" },
    { &infoOf<TOrderSendProgressItem>, "TOrderSendProgressItem", "SendProgressItem" },
    { &infoOf<TOrderSendUpload>, "TOrderSendUpload", "SendProgressUpload" },
    { &infoOf<TOrderSendPrintJob>, "TOrderSendPrintJob", "SendProgressPrintJob" },
};

// Copies the pointers, not the items, so that a loop can delete from the list while it walks the
// copy.
template <class T>
std::vector<T*> listCopy(const TOwnerList<T>& list)
{
    std::vector<T*> out;
    for (T* item : list)
        out.push_back(item);
    return out;
}


} // namespace

// ------------------------------------------------------------------ TOrderFiles

const QString& TOrderFiles::OrderImageElement()
{
    static const QString name = QStringLiteral("OrderImage");
    return name;
}

void TOrderFiles::RegisterClasses(TXMLSerializer& ser)
{
    ser.ClassesOptions = TxsSpecialClassTypes(scTonlyRegistered);
    for (const TOrderFileClass& c : kClasses) {
        ser.ClassRegister(c.info(), QLatin1String(c.element));
    }
}

QStringList TOrderFiles::RegisteredElementNames()
{
    QStringList names;
    for (const TOrderFileClass& c : kClasses)
        names << QLatin1String(c.element);
    return names;
}

void TOrderFiles::InstallSaveHook(TXMLSerializer& ser)
{
    ser.OnStartObjectSave = [](TXMLSerializer* sender, TRemotable* obj, const QString& name,
                               TkwvDOMElement* parent, ElementPtr& result, bool& skip) {
        // Anything but a photo returns with skip untouched and is written the normal way.
        auto* image = dynamic_cast<TOrderImageBase*>(obj);
        if (!image)
            return;
        // Set before the id is checked: a photo without id is then left out altogether instead of
        // being written with its own properties.
        skip = true;
        const QString id = image->ImageID();
        // A photo without id cannot be found again: it is left out.
        if (id.isEmpty())
            return;
        result = sender->NewNode(parent, OrderImageElement(), name);
        result->setAttribute(QStringLiteral("id"), id);
        result->setAttribute(QStringLiteral("label"), image->ImageLabel());
        result->setAttribute(QStringLiteral("data"), image->ImageData());
        // Which kind of drive the file is on, so that the customer is asked
        // for his stick or his card even when the kiosk starts again
        // without it. Files without it name the drive by both kinds.
        const QString kind = TPhotoMedium::KindWord(image->Medium().kind);
        if (!kind.isEmpty())
            result->setAttribute(QStringLiteral("medium"), kind);
    };
}

// --------------------------------------------------------- TOrderImageReloader

TOrderImageReloader::TOrderImageReloader(TPrintOrder* order, IMainFrame* main)
    : fOrder(order)
    , fMain(main)
{
}

// Deletes no photo: fCreated holds plain pointers, so Finish or Abandon must have run before.
TOrderImageReloader::~TOrderImageReloader() = default;

void TOrderImageReloader::Install(TXMLSerializer& ser)
{
    ser.OnStartObjectLoad = [this](TXMLSerializer*, TRemotable*& obj, const QString& name, TkwvDOMElement* node,
                                   bool partial, bool& skip) {
        if (name.compare(TOrderFiles::OrderImageElement(), Qt::CaseInsensitive) != 0)
            return;
        // The element never becomes an object of its own: the photo it
        // names is handed to the property as a reference.
        skip = true;
        // With skip already set, a partial load neither creates the photo nor changes the pointer
        // it was given.
        if (partial)
            return;
        QString id, label, data, medium;
        TXMLSerializer::GetNodeAttribute(node, QStringLiteral("id"), id);
        TXMLSerializer::GetNodeAttribute(node, QStringLiteral("label"), label);
        TXMLSerializer::GetNodeAttribute(node, QStringLiteral("data"), data);
        TXMLSerializer::GetNodeAttribute(node, QStringLiteral("medium"), medium);
        // Null when the photo could not be re-created, so the reference is then empty and the load
        // goes on.
        obj = resolve(id, label, data, TPhotoMedium::KindOfWord(medium));
    };
}

// Looks first among the order's own photos, then among those created in this load, and only then
// asks the main frame. If a photo list and two frames name the same id, the first reference
// creates the photo and the other two get the same pointer. A failure is not remembered: the next
// reference to that id tries, and warns, again.
TOrderImageBase* TOrderImageReloader::resolve(const QString& id, const QString& label, const QString& data,
                                              TMediumKind kind)
{
    if (TOrderImageBase* own = fOrder->ImageUsedFind(id))
        return own;
    if (TOrderImageBase* known = fById.value(id, nullptr))
        return known;
    TOrderImageBase* image = fMain ? fMain->OrderImageReload(id, label, data) : nullptr;
    if (!image) {
        LogWarnFmt(QStringLiteral("TPrintOrder.TryLoadCreate: image %s could not be re-created"), { id });
        return nullptr;
    }
    image->MediumKindRestore(kind);
    // fById serves later references to the id; fCreated remembers which photos still need an owner
    // settled.
    fById.insert(id, image);
    fCreated.push_back(image);
    // Reached once per created photo, so several references to one invalid photo count as one.
    if (!image->IsImageValid())
        fOrder->SetImageUsedInvalidCount(fOrder->ImageUsedInvalidCount() + 1);
    return image;
}

void TOrderImageReloader::Finish()
{
    std::vector<TOrderImageBase*> missing;
    for (TOrderImageBase* image : fCreated) {
        // Compares the object and not just the id: a different photo listed under the same id does
        // not make this one owned.
        if (fOrder->ImageUsedFind(image->ImageID()) != image)
            missing.push_back(image);
    }
    fCreated.clear();
    fById.clear();
    if (missing.empty())
        return;
    LogWarnFmt(QStringLiteral("TPrintOrder.TryLoadCreate: %d image(s) used but not listed, added to the order"),
               { int(missing.size()) });
    // Listed photos keep their places and the missing ones follow: with 5 listed and 2 missing,
    // the array holds 7.
    std::vector<TOrderImageBase*> all;
    for (TOrderImageBase* image : fOrder->usedImagesList())
        all.push_back(image);
    all.insert(all.end(), missing.begin(), missing.end());
    fOrder->SetImagesArray(TArray<TOrderImageBase*>(all));
}

// Needs the order alive, since it asks it which photos it took; those are left for the order.
void TOrderImageReloader::Abandon()
{
    for (TOrderImageBase* image : fCreated) {
        if (fOrder->ImageUsedFind(image->ImageID()) != image)
            delete image;
    }
    fCreated.clear();
    fById.clear();
}

// ------------------------------------------------------------ TPrintOrder

void TPrintOrder::Save(const QString& path)
{
    // An unchanged order writes nothing, even if the path is new or its file is gone.
    if (!fDirty)
        return;
    LogDebug(QStringLiteral("TPrintOrder.Save: path=") + path);
    TXMLSerializer ser;
    TOrderFiles::RegisterClasses(ser);
    TOrderFiles::InstallSaveHook(ser);
    ser.SaveObject(this);
    // Written beside the target and renamed into place: a failed save
    // leaves the previous file whole.
    ser.SaveToFile(path);
    // Reached only after a successful write: if saving throws, the order stays dirty and the
    // journal stays on disk.
    fDirty = false;
    // The file holds what an uploads' journal beside it told.
    TOrderSendJournal::Remove(path);
}

void TPrintOrder::SaveOrDelete(const QString& path)
{
    // Emptiness is tested before the dirty flag, so an empty order's file is deleted even when
    // nothing changed.
    if (!IsEmpty()) {
        Save(path);
        return;
    }
    if (QFileInfo::exists(path)) {
        if (!QFile::remove(path))
            throw Exception(QStringLiteral("TPrintOrder.SaveOrDelete: cannot delete ") + path);
        fDirty = false;
    }
}

// Returns null for an empty path or an absent file; a file that fails to load throws instead.
std::unique_ptr<TPrintOrder> TPrintOrder::TryLoadCreate(IMainFrame* main, const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    LogDebug(QStringLiteral("TPrintOrder.TryLoadCreate: path=") + path);
    auto order = std::make_unique<TPrintOrder>(main);
    // Declared outside the serializer's block because the load hook keeps a pointer to it, and
    // after the order so that it goes first.
    TOrderImageReloader reloader(order.get(), main);
    try {
        {
            TXMLSerializer ser;
            TOrderFiles::RegisterClasses(ser);
            ser.LoadFromFile(path);
            // The hook must be in place before LoadObject, which meets the photo references.
            reloader.Install(ser);
            ser.LoadObject(order.get());
        }
        reloader.Finish();
    } catch (...) {
        // The serializer is gone: nothing it parked refers to the photos
        // any more.
        reloader.Abandon();
        // The order is freed as this leaves the function, after Abandon has consulted it.
        throw;
    }
    // Cleared after Finish, so photos it added to the list do not count as a change.
    order->fDirty = false;
    order->fJustReloaded = true;

    // Products whose catalogue entry is gone are dropped, and say so.
    auto dropped = [&order](TProduct* p) {
        order->fProdReloadMessage += QStringLiteral("\r\n- ") + p->ProductLabel() + QStringLiteral(": not found, removed");
    };
    for (TTirageProduct* p : listCopy(order->TirageProducts())) {
        // An exception from here on passes the catch above by; Finish has already emptied the
        // reloader, and the order is freed by its own pointer.
        if (!p->XMLloadFinalize(order.get(), main)) {
            // Called before the delete, as the message reads the product's label.
            dropped(p);
            order->TirageProductDel(p, false);
        }
    }
    for (TTemplateProduct* p : listCopy(order->TemplatesProducts())) {
        if (!p->XMLloadFinalize(order.get(), main)) {
            dropped(p);
            order->TemplateProductDel(p, false);
        }
    }
    for (TAlbumProduct* p : listCopy(order->AlbumsProducts())) {
        if (!p->XMLloadFinalize(order.get(), main)) {
            dropped(p);
            order->AlbumProductDel(p, false);
        }
    }
    // The files the send gave the lab after the backup was written.
    TOrderSendJournal::Apply(*order, path);
    // The journal was applied after the removals, so it met only the products that were kept.
    return order;
}
