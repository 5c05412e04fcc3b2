/*
 * Keeps margins by style id in two layers: a table in each list and one shared by the whole
 * process, which an XML file backs. A lookup tries the list's own table first, then the shared
 * one, and copies a shared hit into the list. Setting a new value updates both layers and asks for
 * a new layout. Loading records the path that the argument-free save writes to, so it has to come
 * before that save.
 */
#include "UQzguiVarSizeListViewExt.h"

#include "UAppExceptions.h"
#include "UDebug.h"

#include <QFileInfo>
#include <QLocale>

// ---------------------------------------------------------------------------
// TStyleInfoMargins

namespace {

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 is written as 0.3.
QString marginText(qreal v)
{
    // The C locale whatever the kiosk's language: "." and no grouping.
    return QLocale::c().toString(double(v), 'g', 15);
}

} // namespace

// The order is left;top;right;bottom, so margins of 1.5, 2, 3 and 4 give "1.5;2;3;4". SetRectStr
// reads the same order back.
QString TStyleInfoMargins::RectStr() const
{
    return marginText(fRect.left()) + QLatin1Char(';') + marginText(fRect.top()) + QLatin1Char(';')
        + marginText(fRect.right()) + QLatin1Char(';') + marginText(fRect.bottom());
}

// Bad input ends in two ways. A wrong number of pieces or a piece that is no number throws and
// leaves fRect as it was; a number out of range is only logged and resets all four margins to
// zero. Empty text also means zero margins.
void TStyleInfoMargins::SetRectStr(const QString& text)
{
    if (text.isEmpty()) {
        fRect = QMarginsF();
        return;
    }
    const QString invalid = QStringLiteral("TStyleInfoMargins.SetRectStr(") + text + QStringLiteral("): invalid value");
    const QStringList pieces = text.split(QLatin1Char(';'));
    if (pieces.size() != 4)
        throw Exception(invalid);
    double v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = QLocale::c().toDouble(pieces[i].trimmed(), &ok);
        if (!ok) {
            const QString why = QStringLiteral("'%1' is not a valid floating point value").arg(pieces[i]);
            throw EXSSetPropertyException(invalid, std::make_exception_ptr(Exception(why)), why);
        }
    }
    // left, top, right, bottom; tested as left, top, bottom, right.
    for (int i : { 0, 1, 3, 2 })
        if (v[i] > 200 || v[i] < -50) {
            // The limits themselves pass: "-50;0;200;0" is kept, while "4;201;4;4" loses its three
            // good values too.
            LogDebug(QStringLiteral("TStyleInfoMargins.SetRectStr(") + text + QStringLiteral("): invalid values"));
            fRect = QMarginsF();
            return;
        }
    fRect = QMarginsF(v[0], v[1], v[2], v[3]);
}

// The margins travel as the RectStr text, so values read from a file go through the checks of
// SetRectStr.
KIOSK_SERIALIZABLE_DESCRIBE(TStyleInfoMargins, TXMLSerializable,
    b.Field<QString>("Id", &Self::Id, nullptr, rtti::Opt());
    b.Property<QString>(
        "RectStr", [](const TStyleInfoMargins& m) { return m.RectStr(); },
        [](TStyleInfoMargins& m, QString v) { m.SetRectStr(v); }, nullptr);
)

KIOSK_SERIALIZABLE_DESCRIBE(TStyleInfo, TXMLSerializable,
    b.Field<std::vector<std::unique_ptr<TStyleInfoMargins>>>("Margins", &Self::Margins, nullptr, rtti::Opt());
)

// ---------------------------------------------------------------------------
// TStyleInfo

namespace {

// Both loading and saving call this on their fresh serializer before using it.
void registerClasses(TXMLSerializer& ser)
{
    ser.ClassRegister(TStyleInfo::StaticClassInfo());
    ser.ClassRegister(TStyleInfoMargins::StaticClassInfo());
}

} // namespace

std::unique_ptr<TStyleInfo> TStyleInfo::LoadFromXmlFile(const QString& path)
{
    // A missing file gives null, not an exception, so the caller can tell it from a file that
    // fails to load.
    if (!QFileInfo::exists(path))
        return nullptr;
    LogDebug(QStringLiteral("TStyleInfo.LoadFromXmlFile: path=") + path);
    TXMLSerializer ser;
    registerClasses(ser);
    ser.LoadFromFile(path);
    return ser.LoadObjectAs<TStyleInfo>();
}

void TStyleInfo::SaveToXmlFile(const QString& path)
{
    LogDebug(QStringLiteral("TStyleInfo.SaveToXmlFile: path=") + path);
    TXMLSerializer ser;
    registerClasses(ser);
    ser.SaveObject(this);
    ser.SaveToFile(path);
}

void TStyleInfo::FromDico(const TStyleInfoDico& dico)
{
    Margins.clear();
    for (auto it = dico.cbegin(); it != dico.cend(); ++it)
        Margins.push_back(std::make_unique<TStyleInfoMargins>(it.key(), it.value()));
}

TStyleInfoDico TStyleInfo::ToDico() const
{
    TStyleInfoDico dico;
    for (const auto& m : Margins) {
        if (!m)
            continue;
        // A repeated id throws instead of letting the last entry win; the global load catches this
        // and keeps its old table.
        if (dico.contains(m->Id))
            throw Exception(QStringLiteral("TStyleInfo.ToDico: duplicate id ") + m->Id);
        dico.insert(m->Id, m->Rect());
    }
    return dico;
}

// Linear search; the first match wins. Margins keeps ownership, so the pointer is good only while
// that entry stays there.
TStyleInfoMargins* TStyleInfo::findById(const QString& id) const
{
    for (const auto& m : Margins)
        if (m && m->Id == id)
            return m.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// The process-wide table

namespace {

// A null table means that nothing was loaded or set yet; changed marks entries set since the last
// load or successful save.
struct TGlobalStyleInfo {
    std::unique_ptr<TStyleInfoDico> table;
    QString path;
    bool changed = false;
};

TGlobalStyleInfo& global()
{
    static TGlobalStyleInfo g;
    return g;
}

} // namespace

// Zero margins stand both for an unknown id and for a missing table.
QMarginsF TQzguiVarSizeListViewExtBase::getGlobalStyleInfo(const QString& styleId)
{
    const TGlobalStyleInfo& g = global();
    if (!g.table)
        return QMarginsF();
    return g.table->value(styleId, QMarginsF());
}

// Touches the shared table only and asks for no layout. A list that already holds its own copy of
// this id keeps using that copy.
void TQzguiVarSizeListViewExtBase::setGlobalStyleInfo(const QString& styleId, const QMarginsF& margins)
{
    TGlobalStyleInfo& g = global();
    if (g.table) {
        auto it = g.table->constFind(styleId);
        if (it != g.table->cend() && it.value() == margins)
            return;
    } else {
        g.table = std::make_unique<TStyleInfoDico>();
    }
    g.table->insert(styleId, margins);
    g.changed = true;
}

void TQzguiVarSizeListViewExtBase::globalStyleInfoLoadFromFile(const QString& path)
{
    TGlobalStyleInfo& g = global();
    g.changed = false;
    // Stored before the read, so that after a missing or unreadable file globalStyleInfoSave still
    // has a path to write to.
    g.path = path;
    try {
        std::unique_ptr<TStyleInfo> info = TStyleInfo::LoadFromXmlFile(path);
        if (info) {
            // The whole file or nothing: a duplicate id leaves the table as
            // it was rather than half replaced.
            auto dico = std::make_unique<TStyleInfoDico>(info->ToDico());
            g.table = std::move(dico);
        }
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzguiVarSizeListViewExtBase.globalStyleInfoLoadFromFile(") + path
                     + QStringLiteral(")"),
                 e);
    }
}

// Writes the whole table but leaves the changed flag and the stored path alone; exceptions go to
// the caller.
void TQzguiVarSizeListViewExtBase::globalStyleInfoSaveToFile(const QString& path)
{
    const TGlobalStyleInfo& g = global();
    if (!g.table)
        return;
    TStyleInfo info;
    info.FromDico(*g.table);
    info.SaveToXmlFile(path);
}

void TQzguiVarSizeListViewExtBase::globalStyleInfoSave()
{
    TGlobalStyleInfo& g = global();
    if (!g.changed || g.path.isEmpty())
        return;
    try {
        globalStyleInfoSaveToFile(g.path);
        // Reached only if the save did not throw; after a failure the flag stays set and the next
        // call tries again.
        g.changed = false;
    } catch (const std::exception& e) {
        LogError(QStringLiteral("TQzguiVarSizeListViewExtBase.globalStyleInfoSave"), e);
    }
}

bool TQzguiVarSizeListViewExtBase::globalStyleInfoChanged()
{
    return global().changed;
}

// Drops unsaved changes. With the path cleared, globalStyleInfoSave does nothing until another
// load sets one.
void TQzguiVarSizeListViewExtBase::globalStyleInfoFree()
{
    TGlobalStyleInfo& g = global();
    g.table.reset();
    g.path.clear();
    g.changed = false;
}

// ---------------------------------------------------------------------------
// The list's table

QMarginsF TQzguiVarSizeListViewExtBase::getStyleInfo(const QString& styleId)
{
    auto it = fStyleInfo.constFind(styleId);
    if (it != fStyleInfo.cend())
        return it.value();
    const TGlobalStyleInfo& g = global();
    if (g.table) {
        auto git = g.table->constFind(styleId);
        if (git != g.table->cend()) {
            // From here on the list has its own copy, and later changes to the shared entry no
            // longer reach it. An unknown id is not stored, so an entry added later is still
            // found.
            fStyleInfo.insert(styleId, git.value());
            return git.value();
        }
    }
    return QMarginsF();
}

void TQzguiVarSizeListViewExtBase::setStyleInfo(const QString& styleId, const QMarginsF& margins)
{
    TGlobalStyleInfo& g = global();
    auto it = fStyleInfo.find(styleId);
    if (it != fStyleInfo.end()) {
        if (it.value() == margins)
            return;
        it.value() = margins;
        if (!g.table)
            g.table = std::make_unique<TStyleInfoDico>();
        // A value that changed is saved with the next backup: the file
        // must not keep the old one.
        if (g.table->value(styleId, QMarginsF(-1, -1, -1, -1)) != margins) {
            g.table->insert(styleId, margins);
            g.changed = true;
        }
        askRecalcAll();
        return;
    }
    // First value for this id in this list. If the shared table holds 4;4;4;4 and the same is set,
    // only the list's copy is made; setting 6;6;6;6 also replaces the shared entry, marks it for
    // saving and starts a recalculation.
    fStyleInfo.insert(styleId, margins);
    if (!g.table) {
        g.table = std::make_unique<TStyleInfoDico>();
    } else {
        auto git = g.table->constFind(styleId);
        if (git != g.table->cend() && git.value() == margins)
            return; // the layout already used that value
    }
    g.table->insert(styleId, margins);
    g.changed = true;
    askRecalcAll();
}
