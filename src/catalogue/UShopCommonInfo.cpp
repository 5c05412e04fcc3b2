/*
 * Loads, caches and serves the shop-wide catalogue data and drops the formats that cannot be sold.
 * TryLoadCreate and Save use the same cache path and the same serializer setup. loadInfoFromWebSvc
 * refills the object in dependent steps: the consumer gives the photographer id, which keys the
 * terms, price file, logo and channels, and the photographer gives the store address. Values from
 * an earlier load matter, since their checksums decide whether pictures and files are kept. The
 * price helpers convert between a flat array and a table by print id, and the removal of formats
 * relies on the consumer and channels being filled first.
 */
#include "UShopCommonInfo.h"

#include "IMainFrame.h"
#include "LumLabService.h"
#include "UCatalogueRanges.h"
#include "UConfig.h"
#include "ULangText.h"
#include "UTools.h"
#include "USoapEnvelope.h"
#include "UWebSvcConnection.h"

#include <QFile>
#include <algorithm>
#include <QFileInfo>

// The quoted names are the keys of the stored properties, so renaming one means that caches
// written before no longer match it. The names need not follow the fields: "TScommon" holds
// fStamp, which comes from the base class.
KIOSK_SERIALIZABLE_DESCRIBE(
    TShopCommonInfo, TXMLSerializable,
    ShopObjectProperty<Consommateur2>(b, "Consumer", &Self::fConsumer);
    ShopObjectProperty<Photographe2>(b, "Photographer", &Self::fPhotographer);
    b.Property<QString>("PhotographerCgu", [](const Self& s) { return s.fPhotographerCgu; },
                        [](Self& s, QString v) { s.fPhotographerCgu = v; }, nullptr);
    b.Property<QString>("PhotographerCgv", [](const Self& s) { return s.fPhotographerCgv; },
                        [](Self& s, QString v) { s.fPhotographerCgv = v; }, nullptr);
    b.Property<QString>("PhotographerPriceFilename", [](const Self& s) { return s.fPhotographerPriceFilename; },
                        [](Self& s, QString v) { s.fPhotographerPriceFilename = v; }, nullptr);
    b.Property<QString>("PhotographerPriceMD5", [](const Self& s) { return s.fPhotographerPriceMD5; },
                        [](Self& s, QString v) { s.fPhotographerPriceMD5 = v; }, nullptr);
    ShopObjectProperty<Adresse2>(b, "AddressPhotographer", &Self::fAddressPhotographer);
    ShopObjectProperty<Adresse2>(b, "AddressHome", &Self::fAddressHome);
    ShopObjectProperty<Adresse2>(b, "AddressInvoice", &Self::fAddressInvoice);
    ShopListProperty<Adresse2, TAdresseList>(b, "AddressesDelivery", &Self::fAddressesDelivery);
    ShopListProperty<Channel2, TChannelList>(b, "Channels", &Self::fChannels);
    b.Property<double>("TScommon", [](const Self& s) { return s.fStamp; }, [](Self& s, double v) { s.fStamp = v; },
                       nullptr);
    ShopObjectProperty<ConditionsKioskUse2>(b, "CondKioskUse", &Self::fCondKioskUse);
    b.Property<QString>("PhotographerLogoMD5", [](const Self& s) { return s.fPhotographerLogoMD5; },
                        [](Self& s, QString v) { s.fPhotographerLogoMD5 = v; }, nullptr);)

namespace {

const QString kClass = QStringLiteral("TShopCommonInfo");
// Serves in both directions: sent to the lab in place of a checksum when there is no usable local
// file, and recognised in the lab's answer as the checksum of a front print picture that is gone.
const QString kDeleted = QStringLiteral("DELETED");

// Deletes a cached store file; a file that is not there is fine (it may
// never have been written, or been cleaned away): the new one is written
// anyway.
void removeIfPresent(const QString& path)
{
    if (!path.isEmpty() && QFileInfo::exists(path) && !QFile::remove(path))
        throw Exception(QStringLiteral("TShopCommonInfo: Can't delete file ") + path);
}

} // namespace

TShopCommonInfo::TShopCommonInfo() = default;
TShopCommonInfo::~TShopCommonInfo() = default;

// Shared by TryLoadCreate and Save, so both sides agree on the class names in the file. Only
// registered classes are accepted, so a class newly reachable from a stored property must be
// registered here too, including indirect ones such as the currency held by the photographer.
void TShopCommonInfo::serializerPrepare(TXMLSerializer& ser)
{
    ser.ClassesOptions = scTonlyRegistered;
    ser.ClassRegister(TShopCommonInfo::StaticClassInfo(), QStringLiteral("ShopCommonInfo"));
    ser.ClassRegister(Photographe2::StaticClassInfo(), QStringLiteral("Photographer"));
    ser.ClassRegister(Consommateur2::StaticClassInfo(), QStringLiteral("Consumer"));
    ser.ClassRegister(Monnaie2::StaticClassInfo(), QStringLiteral("Currency"));
    ser.ClassRegister(Tarif2::StaticClassInfo(), QStringLiteral("Price"));
    ser.ClassRegister(Channel2::StaticClassInfo(), QStringLiteral("Channel"));
    ser.ClassRegister(Adresse2::StaticClassInfo(), QStringLiteral("Address"));
    ser.ClassRegister(ConditionsKioskUse2::StaticClassInfo(), QStringLiteral("ConditionsKioskUse"));
}

std::unique_ptr<TShopCommonInfo> TShopCommonInfo::TryLoadCreate(TConfigInfo* cfg)
{
    return LoadPart<TShopCommonInfo>(kClass, cfg->GetShopInfoCommonPath(), &serializerPrepare, nullptr);
}

void TShopCommonInfo::Save(TConfigInfo* cfg)
{
    SavePart(kClass, cfg->GetShopInfoCommonPath(), &serializerPrepare);
}

QString TShopCommonInfo::GetPhotographerPriceFilepath(TConfigInfo* cfg) const
{
    if (fPhotographerPriceFilename.isEmpty())
        return QString();
    const QString path = cfg->CalcFilePricePath(fPhotographerPriceFilename);
    return QFileInfo::exists(path) ? path : QString();
}

bool TShopCommonInfo::isKioskCommMode() const
{
    // Without a consumer the answer is no, which makes tirageWithoutPriceOrChannelRemove drop each
    // format tied to a kiosk printer.
    if (!fConsumer)
        return false;
    const char16_t mode = fConsumer->BorneModeCommunication();
    return mode == u'I' || mode == u'L' || mode == u'O';
}

float TShopCommonInfo::MaxBitmapSizeSupportedInMm(IMainFrame* main) const
{
    if (!fPhotographer)
        throw Exception(QStringLiteral("TShopCommonInfo.MaxBitmapSizeSupportedInMm: no photographer"));
    const qint32 dpi = fPhotographer->ResolutionDpi();
    // The resolution is the divisor below, so zero must be stopped here, and a negative one would
    // give a negative size.
    if (dpi <= 0)
        throw Exception(QStringLiteral("TShopCommonInfo.MaxBitmapSizeSupportedInMm: resolution invalid"));
    // An inch is 25.4 mm. At 254 dpi this gives 10 pixels per mm, so a largest bitmap side of 5000
    // pixels allows 500 mm.
    const float pixelsPerMm = float(dpi) / 25.4f;
    return float(main->MaxBitmapSizeSupported()) / pixelsPerMm;
}

std::unique_ptr<TPrintTarifList> TShopCommonInfo::tarifFromFlatArray(std::vector<std::unique_ptr<Tarif2>> arr)
{
    auto lst = std::make_unique<TPrintTarifList>();
    // Null entries are skipped. The others are released from their unique_ptr as they are added,
    // so the table is then their only owner.
    for (auto& step : arr)
        if (step)
            lst->AddRow(step.release(), true);
    return lst;
}

std::vector<Tarif2*> TShopCommonInfo::tarifToFlatArray(const TPrintTarifList* lst)
{
    std::vector<Tarif2*> out;
    if (!lst)
        return out;
    QList<qint32> ids = lst->Keys();
    // Sorting makes the output independent of the order in which the table returns its keys:
    // groups 12 and 3 are written as 3, then 12. The pointers returned are borrowed, so the table
    // must outlive the result.
    std::sort(ids.begin(), ids.end());
    for (qint32 id : ids)
        for (Tarif2* step : *lst->Items(id))
            out.push_back(step);
    return out;
}

namespace {

// The first price step of a product that cannot be charged, empty when all can.
QString tarifProblem(const TTarifList& steps)
{
    for (const Tarif2* step : steps) {
        // A null step counts as no problem, and the first real problem ends the search, so the log
        // shows one reason for each product.
        const QString problem = step ? CatalogueRanges::TarifProblem(*step) : QString();
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

} // namespace

void TShopCommonInfo::tirageWithoutPriceOrChannelRemove(TTirageList& tirageLst, const TPrintTarifList& tarifLst) const
{
    const bool kioskComm = isKioskCommMode();
    // The index moves on only when the format is kept. Delete shifts the following formats down,
    // so after a removal the same index already holds the next one to check.
    for (int i = 0; i < tirageLst.Count();) {
        const Tirage2* t = tirageLst[i];
        bool keep = true;
        QString problem;
        // This test has to come first: the price check further down dereferences Items for this
        // id, which is only valid once the id is known to be in the table.
        if (!tarifLst.ContainsKey(t->Id())) {
            LogInfoFmt(QStringLiteral("shop info: print/tpl id %d without prices -> removed"), { t->Id() });
            keep = false;
        } else if (!(problem = CatalogueRanges::TirageProblem(*t)).isEmpty()) {
            LogWarnFmt(QStringLiteral("shop info: print/tpl id %d with a size out of range (%s) -> removed"),
                       { t->Id(), problem });
            keep = false;
        } else if (!(problem = tarifProblem(*tarifLst.Items(t->Id()))).isEmpty()) {
            // A price that cannot be charged (negative, not a number, beyond
            // what the money type holds) makes the product unavailable
            // rather than reach the cart.
            LogWarnFmt(QStringLiteral("shop info: print/tpl id %d with a price out of range (%s) -> removed"),
                       { t->Id(), problem });
            keep = false;
        } else {
            // With channel 0 the format is printed at the kiosk, so it needs a printer id. With
            // channel 7, the store's list must exist and contain 7. A missing list therefore
            // removes each format whose channel is not 0.
            const bool hasChannel = t->Channel() == 0
                ? t->ImprimanteBorneId() != 0
                : (fChannels && fChannels->findById(t->Channel()) != nullptr);
            if (!hasChannel) {
                LogInfoFmt(QStringLiteral("shop info: print/tpl id %d without channel -> removed"), { t->Id() });
                // A format can have a valid channel and a kiosk printer as well. Outside the kiosk
                // modes the printer id alone is enough to remove it, and this case is not logged.
                keep = false;
            } else if (t->ImprimanteBorneId() != 0 && !kioskComm) {
                keep = false;
            }
        }
        if (keep)
            ++i;
        else
            tirageLst.Delete(i);
    }
}

void TShopCommonInfo::loadInfoFromWebSvc(IMainFrame* main, IShopLoadCtrl* ctrl)
{
    static TLangText& txtLoginInvalid = TLangText::Create(QStringLiteral("Login is invalid"));
    static TLangText& txtPhotInvalid = TLangText::Create(QStringLiteral("Photographer attached to login is invalid"));
    static TLangText& txtCurrency = TLangText::Create(QStringLiteral("Currency invalid..."));
    static TLangText& txtAddresses = TLangText::Create(QStringLiteral("Loading addresses..."));
    static TLangText& txtChannels = TLangText::Create(QStringLiteral("Loading channels..."));
    static TLangText& txtNoChannel = TLangText::Create(QStringLiteral("No channel available"));

    const ILumLabServiceRef lab = main->GetWebSvcLum();
    const Demandeur2* asker = main->GetWebSvcAsker();
    TConfigInfo* cfg = main->Config();
    const QString ram = QStringLiteral("(ram: %1)");

    LogDebug(QStringLiteral("Connection: Loading consumer ") + ram.arg(ShopInfoFiles::RamText()));
    // The answer stays in a local until it is checked, so an unknown login leaves the previous
    // consumer in place.
    std::unique_ptr<Consommateur2> consumer = lab->GetConsumerByLogin(asker, main->GetWebSvcAskerClearLogin());
    if (!consumer)
        throw EUser(txtLoginInvalid);
    fConsumer = std::move(consumer);
    const qint32 photId = fConsumer->PhotographeId();

    LogDebug(QStringLiteral("Connection: Loading photographer ") + ram.arg(ShopInfoFiles::RamText()));
    // A fee or option price that cannot be read or is out of range (not a
    // number, beyond what the money type holds) costs only its own option or
    // fee, which the order then takes as not offered or not charged: the
    // rest of the store sells. One read that way is left unset (0: not
    // offered, never charged).
    TSoapValuesLeftUnset unread;
    // The list of members that may stay unset is input and has to be filled before the call. The
    // members that were in fact left are read from the same object afterwards.
    unread.mayBeLeft = CatalogueRanges::PhotographerFeeMembers();
    std::unique_ptr<Photographe2> phot = lab->GetPhotographerById(asker, photId, &unread);
    if (!phot)
        throw EUser(txtPhotInvalid);
    // Two kinds of fee trouble are reported: values that could not be read at all, then values
    // that were read but are out of range. Neither loop stops the load.
    for (const TSoapValuesLeftUnset::Value& value : unread.left)
        LogWarnFmt(QStringLiteral("shop info: photographer id %d with a fee that cannot be read (%s: %s) -> %s"),
                   { photId, value.member, value.problem, CatalogueRanges::PhotographerFeeEffect(value.member) });
    for (const CatalogueRanges::TFeeProblem& problem : CatalogueRanges::PhotographerFeeProblems(*phot))
        LogWarnFmt(QStringLiteral("shop info: photographer id %d with a fee out of range (%s) -> %s"),
                   { photId, problem.value, problem.effect });
    // Without an earlier photographer there is nothing to compare with, so the pictures count as
    // changed and local copies are deleted.
    bool frontChanged = true;
    if (fPhotographer) {
        LogDebug(QStringLiteral("Connection: Photographer previously saved"));
        frontChanged = false;
        const QString olds[] = { fPhotographer->FrontPrintWithDateMD5(), fPhotographer->FrontPrintWithDateTimeMD5(),
                                 fPhotographer->FrontPrintWithoutDateMD5() };
        const QString news[] = { phot->FrontPrintWithDateMD5(), phot->FrontPrintWithDateTimeMD5(),
                                 phot->FrontPrintWithoutDateMD5() };
        // One difference among the three checksums is enough to delete all three pictures. A new
        // value of DELETED counts as a change even when the old value was the same, so a leftover
        // file is cleared again at each load.
        for (int i = 0; i < 3; ++i)
            frontChanged = frontChanged || olds[i] != news[i] || news[i] == kDeleted;
    } else {
        LogDebug(QStringLiteral("Connection: Photographer not previously saved"));
    }
    if (frontChanged) {
        LogDebug(QStringLiteral("Connection: Photographer front print pictures has changed : delete them"));
        for (const QString& p : { cfg->CalcFrontPrintImgWithDate(), cfg->CalcFrontPrintImgWithDateTime(),
                                  cfg->CalcFrontPrintImgWithoutDate() })
            ShopInfoFiles::DeleteShopFile(QStringLiteral("loadInfoFromWebSvc"), p);
    } else {
        LogDebug(QStringLiteral("Connection: Photographer front print pictures not changed"));
    }
    // The new photographer replaces the old one only here, since the comparison above needs both.
    // The steps that follow read the field.
    fPhotographer = std::move(phot);
    // A store without a currency ends the load, before the terms, files and addresses are
    // requested.
    if (!fPhotographer->PhotMonnaie())
        throw EUser(txtCurrency);

    fPhotographerCgu = lab->GetConditionsGeneralesById(asker, photId);
    fPhotographerCgv = lab->GetConditionsVenteById(asker, photId);
    // The price file and logo are optional: both methods log their own errors and return, so only
    // a cancel gets out of them and ends the load.
    loadPriceFile(main, cfg, photId);
    loadLogo(main, cfg, photId);

    if (ctrl)
        ctrl->status(txtAddresses.Text());
    const qint32 addrId = fPhotographer->AdresseMagasinId();
    LogDebug(QStringLiteral("Connection: Photographer address id:%1 ").arg(addrId) + ram.arg(ShopInfoFiles::RamText()));
    // The three single addresses treat a missing id differently. A store address id below 1 gives
    // an empty address object, an invoice id of 0 gives null, and the home address is requested
    // with whatever id the consumer has.
    fAddressPhotographer = addrId < 1 ? std::make_unique<Adresse2>() : lab->GetAddress(asker, addrId);
    fAddressHome = lab->GetAddress(asker, fConsumer->AdresseCouranteId());
    fAddressInvoice = fConsumer->AdresseFacturationId() != 0 ? lab->GetAddress(asker, fConsumer->AdresseFacturationId())
                                                             : nullptr;
    fAddressesDelivery = ShopListFrom<TAdresseList>(lab->GetConsumerShippingAddresses(asker, fConsumer->Id()));

    if (ctrl)
        ctrl->status(txtChannels.Text());
    LogDebug(QStringLiteral("Connection: Loading channels ") + ram.arg(ShopInfoFiles::RamText()));
    fChannels = ShopListFrom<TChannelList>(lab->GetChannels(asker, photId));
    // A store with no channel at all stops the load, since no format with a channel other than 0
    // could pass the later removal.
    if (fChannels->Count() == 0)
        throw EUser(txtNoChannel);

    // Cleared first, so that outside the kiosk modes or after a failed request no conditions from
    // an earlier load remain.
    fCondKioskUse.reset();
    if (isKioskCommMode()) {
        LogDebug(QStringLiteral("Connection: Loading kiosk use conditions ") + ram.arg(ShopInfoFiles::RamText()));
        try {
            fCondKioskUse = lab->GetConditionsKioskUse(asker, photId);
        } catch (const ECancel&) {
            throw;
        } catch (const std::exception& e) {
            LogError(QStringLiteral("Connection: Loading kiosk use conditions error"), e);
        }
    }
}

// Refreshes the store's price file by checksum. A null answer keeps the current file and its
// fields, an answer with an empty image removes them, and one with content replaces them. Failures
// other than a cancel are logged and do not stop the load.
void TShopCommonInfo::loadPriceFile(IMainFrame* main, TConfigInfo* cfg, qint32 photId)
{
    try {
        const QString oldPath = fPhotographerPriceFilename.isEmpty()
            ? QString()
            : cfg->CalcFilePricePath(fPhotographerPriceFilename);
        const bool haveFile = !oldPath.isEmpty() && QFileInfo::exists(oldPath);
        // The checksum is only worth sending while its file is on disk. If the file has vanished,
        // DELETED is sent even though a checksum is still stored, so the lab is not told that the
        // kiosk has the file.
        const QString md5 = (fPhotographerPriceMD5.isEmpty() || !haveFile) ? kDeleted : fPhotographerPriceMD5;
        std::unique_ptr<Vignette2> v = main->GetWebSvcLum()->GetPhotographerPriceList(main->GetWebSvcAsker(), photId, md5);
        if (!v)
            return;
        // Checksum and name are cleared before the old file goes and set again only after the new
        // one is written. A failed write thus leaves no checksum that vouches for a file that is
        // not there.
        fPhotographerPriceMD5.clear();
        removeIfPresent(oldPath);
        fPhotographerPriceFilename.clear();
        if (v->Image().isEmpty())
            return;
        TAppTools::WriteByteArrayToFile(v->Image(), cfg->CalcFilePricePath(v->Nom()));
        fPhotographerPriceMD5 = v->MD5();
        fPhotographerPriceFilename = v->Nom();
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception& e) {
        // With the checksum empty, the next load sends DELETED, whichever step failed.
        fPhotographerPriceMD5.clear();
        LogError(QStringLiteral("Connection: Loading price file error"), e);
    }
}

// Works like loadPriceFile, but the logo's path is fixed by the configuration, so no file name has
// to be stored and a new logo is written to the same path.
void TShopCommonInfo::loadLogo(IMainFrame* main, TConfigInfo* cfg, qint32 photId)
{
    try {
        const QString path = cfg->CalcLogoPath();
        const QString md5 = (fPhotographerLogoMD5.isEmpty() || !QFileInfo::exists(path)) ? kDeleted : fPhotographerLogoMD5;
        std::unique_ptr<Vignette2> v = main->GetWebSvcLum()->GetPhotographerLogo(main->GetWebSvcAsker(), photId, md5);
        if (!v)
            return;
        fPhotographerLogoMD5.clear();
        // An empty image means that the store has no logo, so the local file is removed. The
        // checksum is already cleared and stays so.
        if (v->Image().isEmpty()) {
            removeIfPresent(path);
            return;
        }
        TAppTools::WriteByteArrayToFile(v->Image(), path);
        fPhotographerLogoMD5 = v->MD5();
    } catch (const ECancel&) {
        throw;
    } catch (const std::exception& e) {
        fPhotographerLogoMD5.clear();
        LogError(QStringLiteral("Connection: Loading photographer logo error"), e);
    }
}
