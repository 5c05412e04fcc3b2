/*
 * Holds the frame details of the background templates for one theme and size, and caches them in a
 * file of their own. ThemeIdFrom maps a template to its theme. Lookups by id go through an index
 * that findById builds on first use under fDicoSync; it points into fList, so dicoClear has to
 * follow whenever the list is refilled or replaced.
 */
#include "UShopTplInfo.h"

#include "UConfig.h"
#include "ULabTemplateContracts.h"

#include <algorithm>

// Theme and size are not described here; they come from the constructor's arguments, so
// TryLoadCreate builds the object first and then reads into it.
KIOSK_SERIALIZABLE_DESCRIBE(
    TShopTplInfo, TXMLSerializable,
    ShopListProperty<ZebtemplateVelmoraFrameInfo, TOwnerList<ZebtemplateVelmoraFrameInfo>>(b, "TemplatesVelmoraArr",
                                                                                         &Self::fList);
    b.Property<double>("TSprodTplInfo", [](const Self& s) { return s.fStamp; },
                       [](Self& s, double v) { s.fStamp = v; }, nullptr);)

namespace {
const QString kTplInfoClass = QStringLiteral("TShopTplInfo");
}

TShopTplInfo::TShopTplInfo() = default;

// The sides are stored by length, so 200 x 300 and 300 x 200 give the same minimum and maximum.
TShopTplInfo::TShopTplInfo(int themeId, int tplWidth, int tplHeight, double stamp)
    : fThemeId(themeId)
    , fTplSizeMin(std::min(tplWidth, tplHeight))
    , fTplSizeMax(std::max(tplWidth, tplHeight))
    , fList(std::make_unique<TOwnerList<ZebtemplateVelmoraFrameInfo>>(true))
{
    fStamp = stamp;
}

TShopTplInfo::~TShopTplInfo() = default;

void TShopTplInfo::serializerPrepare(TXMLSerializer& ser)
{
    ser.ClassesOptions = scTonlyRegistered;
    ser.ClassRegister(TShopTplInfo::StaticClassInfo(), QStringLiteral("ShopTplInfo"));
    ser.ClassRegister(ZebtemplateVelmoraFrameInfo::StaticClassInfo(), QStringLiteral("ZebtemplateVelmoraFrameInfo"));
}

std::unique_ptr<TShopTplInfo> TShopTplInfo::TryLoadCreate(TConfigInfo* cfg, int themeId, int tplWidth,
                                                          int tplHeight, double stamp)
{
    const QString path = cfg->GetShopTplInfoPath(themeId, tplWidth, tplHeight);
    auto set = std::make_unique<TShopTplInfo>(themeId, tplWidth, tplHeight, 0);
    if (!ShopInfoFiles::ReadCrypted(kTplInfoClass, path, &serializerPrepare, *set))
        return nullptr;
    set->dicoClear();
    set->ClearDirty();
    // The stamps must be equal; a newer cache is refused just like an older one.
    if (set->Stamp() != stamp) {
        ShopInfoFiles::LogStep(kTplInfoClass, QStringLiteral("TryLoadCreate"), path,
                               QStringLiteral("timestamp invalid -> to reload"));
        return nullptr;
    }
    return set;
}

void TShopTplInfo::Save(TConfigInfo* cfg)
{
    SavePart(kTplInfoClass, cfg->GetShopTplInfoPath(fThemeId, fTplSizeMin, fTplSizeMax), &serializerPrepare);
}

int TShopTplInfo::ThemeIdFrom(const ZebtemplateVelmora2* tpl)
{
    if (!tpl)
        return -1;
    // Tested before Type_, so a monthly template of Type_ 1 gives -2, not -3. Types from 2 up are
    // their own theme id and cannot collide with the negative ones; a type below 1 throws.
    if (tpl->CalendrierMois())
        return -2;
    if (tpl->Type_() == 1)
        return -3;
    if (tpl->Type_() > 1)
        return tpl->Type_();
    throw Exception(QStringLiteral("TShopTplInfo.ThemeIdFrom: unexpected template type"));
}

ZebtemplateVelmoraFrameInfo* TShopTplInfo::findById(qint32 id) const
{
    std::lock_guard lk(fDicoSync);
    if (!fDicoBuilt) {
        // Filled locally first, so a duplicate id throws with fDicoBuilt still false and the next
        // call checks again.
        QHash<qint32, ZebtemplateVelmoraFrameInfo*> dico;
        if (fList)
            for (ZebtemplateVelmoraFrameInfo* r : *fList) {
                if (dico.contains(r->Id()))
                    throw Exception(QStringLiteral("TShopTplInfo.findById: duplicate template id %1").arg(r->Id()));
                dico.insert(r->Id(), r);
            }
        fDico = std::move(dico);
        fDicoBuilt = true;
    }
    return fDico.value(id, nullptr);
}

void TShopTplInfo::dicoClear()
{
    std::lock_guard lk(fDicoSync);
    fDico.clear();
    fDicoBuilt = false;
}

QStringList TShopTplInfo::ZebtemplatesVelmoraString() const
{
    QStringList out;
    if (fList)
        for (ZebtemplateVelmoraFrameInfo* r : *fList)
            out << r->Info();
    return out;
}

void TShopTplInfo::SetZebtemplatesVelmoraString(const QStringList& texts)
{
    auto list = std::make_unique<TOwnerList<ZebtemplateVelmoraFrameInfo>>(true);
    for (const QString& t : texts) {
        auto r = std::make_unique<ZebtemplateVelmoraFrameInfo>();
        r->SetInfo(t);
        list->Add(r.release());
    }
    // Replaced only once all texts are read, so an exception on the way keeps the old list.
    // Pointers obtained earlier from findById end with that list.
    fList = std::move(list);
    dicoClear();
}
