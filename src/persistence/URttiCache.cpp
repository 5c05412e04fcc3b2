/*
 * Implements run-time descriptions of classes derived from TRemotable, so that generic code can
 * read, write and create objects by property name or XML name. A TClassInfo links to its parent
 * and owns its TPropInfo entries; a TRttiCache flattens that chain once per class into look-up
 * tables; the registry finds classes by name. Typed getters and setters in TPropInfo go through a
 * checked accessor and raise on a wrong kind. What a plain value cannot express, a nil mark or an
 * unrecognised enum text, is kept in the object's own wire state. The cache table and the registry
 * are process-wide and each has its own mutex, so properties must be added before the first
 * TRttiCache::Get for their class.
 */
#include "URttiCache.h"

#include <QHash>
#include <QSet>
#include <mutex>

// Supplies the kind names for the kindMismatch message. The switch has no default label, so a
// compiler can warn when a new kind is not handled; a value outside the enumeration gives an empty
// string.
QString PropKindName(TPropKind kind)
{
    switch (kind) {
    case TPropKind::String: return QStringLiteral("String");
    case TPropKind::Integer: return QStringLiteral("Integer");
    case TPropKind::Int64: return QStringLiteral("Int64");
    case TPropKind::Boolean: return QStringLiteral("Boolean");
    case TPropKind::Double: return QStringLiteral("Double");
    case TPropKind::Char: return QStringLiteral("Char");
    case TPropKind::Enum: return QStringLiteral("Enum");
    case TPropKind::DateTime: return QStringLiteral("DateTime");
    case TPropKind::Decimal: return QStringLiteral("Decimal");
    case TPropKind::Bytes: return QStringLiteral("Bytes");
    case TPropKind::Object: return QStringLiteral("Object");
    case TPropKind::ObjectArray: return QStringLiteral("ObjectArray");
    case TPropKind::IntArray: return QStringLiteral("IntArray");
    case TPropKind::StringArray: return QStringLiteral("StringArray");
    case TPropKind::EnumArray: return QStringLiteral("EnumArray");
    case TPropKind::Variant: return QStringLiteral("Variant");
    }
    return QString();
}

// ------------------------------------------------------------------ TEnumInfo

TEnumInfo::TEnumInfo(QString typeName, QString xmlName, QString xmlNamespace, QStringList names)
    : fTypeName(std::move(typeName))
    , fXmlName(std::move(xmlName))
    , fXmlNamespace(std::move(xmlNamespace))
    , fNames(std::move(names))
{
}

// An ordinal outside the list gives an empty string rather than an exception. GetEnumName and
// GetEnumNames take that empty result as the sign to look for a recorded unknown text.
QString TEnumInfo::NameOf(int ordinal) const
{
    if (ordinal < 0 || ordinal >= fNames.size())
        return QString();
    return fNames.at(ordinal);
}

// Linear search where the first match wins, so with a case-insensitive comparison two names that
// differ only in case both give the lower ordinal. A name that is not found gives
// kUnknownEnumOrdinal, and the caller has to keep the text itself if it is still needed.
int TEnumInfo::OrdinalOf(const QString& name, Qt::CaseSensitivity cs) const
{
    for (int i = 0; i < fNames.size(); ++i)
        if (fNames.at(i).compare(name, cs) == 0)
            return i;
    return kUnknownEnumOrdinal;
}

// ------------------------------------------------------------------ TPropInfo

TPropInfo::TPropInfo(const TClassInfo& owner, QString name, TPropKind kind, const TPropOptions& options,
                     AnyAccess access, std::function<bool(const TRemotable&)> stored, bool hasStoredFlag,
                     const TEnumInfo* enumInfo, const TClassInfo* itemClass)
    : fOwner(owner)
    , fName(std::move(name))
    , fXmlName(options.xmlName().isEmpty() ? fName : options.xmlName())
    , fItemName(options.itemName())
    , fKind(kind)
    , fNillable(options.nillable())
    , fHasStoredFlag(hasStoredFlag)
    , fEnumInfo(enumInfo)
    , fItemClass(itemClass)
    , fAccess(std::move(access))
    , fStored(std::move(stored))
{
}

// An explicit item name from the options wins; otherwise the name follows from the kind. An
// ObjectArray property therefore needs fItemClass and an EnumArray property needs fEnumInfo, as
// both are dereferenced unchecked. Kinds that are not arrays give an empty string.
QString TPropInfo::ItemName() const
{
    if (!fItemName.isEmpty())
        return fItemName;
    switch (fKind) {
    case TPropKind::ObjectArray: return fItemClass->XmlName();
    case TPropKind::IntArray: return QStringLiteral("int");
    case TPropKind::StringArray: return QStringLiteral("string");
    case TPropKind::EnumArray: return fEnumInfo->XmlName();
    default: return QString();
    }
}

QString TPropInfo::FullName() const
{
    return fOwner.ClassName() + QLatin1Char('.') + fName;
}

// Without a stored predicate the property always counts as stored.
bool TPropInfo::IsStored(const TRemotable& obj) const
{
    return !fStored || fStored(obj);
}

// Always throws; access relies on this, since it dereferences its pointer right after the call.
// Reading a String property Title of class TBook with GetInteger gives "TPropInfo.GetInteger:
// TBook.Title is String, not Integer".
void TPropInfo::kindMismatch(const char* operation, TPropKind wanted) const
{
    throw Exception(QStringLiteral("TPropInfo.%1: %2 is %3, not %4")
                        .arg(QLatin1String(operation), FullName(), PropKindName(fKind), PropKindName(wanted)));
}

// Common gate of the typed getters and setters: it returns the accessor pair only when both the
// declared kind and the accessor type held in fAccess fit the request.
template <class A>
const A& TPropInfo::access(const char* operation, TPropKind wanted) const
{
    const A* a = std::get_if<A>(&fAccess);
    // Both tests are needed. Integer and Enum share Access<qint32>, and IntArray and EnumArray
    // share the vector form, so the accessor type alone would let GetInteger read an enum. The
    // null test covers a property whose kind fits but whose accessor is of another type.
    if (fKind != wanted || a == nullptr)
        kindMismatch(operation, wanted);
    return *a;
}

template <class A>
const A& TPropInfo::accessOf(const char* operation, TPropKind a, TPropKind b) const
{
    const A* acc = std::get_if<A>(&fAccess);
    if ((fKind != a && fKind != b) || acc == nullptr)
        kindMismatch(operation, a);
    return *acc;
}

// This getter and the typed ones below follow one pattern: the kind is checked first, so a
// mismatch raises before the object is touched. No conversion between kinds takes place; an Int64
// property cannot be read with GetInteger.
QString TPropInfo::GetString(const TRemotable& obj) const
{
    return access<Access<QString>>("GetString", TPropKind::String).get(obj);
}
void TPropInfo::SetString(TRemotable& obj, const QString& value) const
{
    access<Access<QString>>("SetString", TPropKind::String).set(obj, value);
}
qint32 TPropInfo::GetInteger(const TRemotable& obj) const
{
    return access<Access<qint32>>("GetInteger", TPropKind::Integer).get(obj);
}
void TPropInfo::SetInteger(TRemotable& obj, qint32 value) const
{
    access<Access<qint32>>("SetInteger", TPropKind::Integer).set(obj, value);
}
qint64 TPropInfo::GetInt64(const TRemotable& obj) const
{
    return access<Access<qint64>>("GetInt64", TPropKind::Int64).get(obj);
}
void TPropInfo::SetInt64(TRemotable& obj, qint64 value) const
{
    access<Access<qint64>>("SetInt64", TPropKind::Int64).set(obj, value);
}
bool TPropInfo::GetBoolean(const TRemotable& obj) const
{
    return access<Access<bool>>("GetBoolean", TPropKind::Boolean).get(obj);
}
void TPropInfo::SetBoolean(TRemotable& obj, bool value) const
{
    access<Access<bool>>("SetBoolean", TPropKind::Boolean).set(obj, value);
}
double TPropInfo::GetDouble(const TRemotable& obj) const
{
    return access<Access<double>>("GetDouble", TPropKind::Double).get(obj);
}
void TPropInfo::SetDouble(TRemotable& obj, double value) const
{
    access<Access<double>>("SetDouble", TPropKind::Double).set(obj, value);
}
char16_t TPropInfo::GetChar(const TRemotable& obj) const
{
    return access<Access<char16_t>>("GetChar", TPropKind::Char).get(obj);
}
void TPropInfo::SetChar(TRemotable& obj, char16_t value) const
{
    access<Access<char16_t>>("SetChar", TPropKind::Char).set(obj, value);
}
// An empty optional is the nil state of this kind, and of Decimal below; IsNil reads it directly
// instead of using a nil mark.
std::optional<TXSDateTime> TPropInfo::GetDateTime(const TRemotable& obj) const
{
    return access<Access<std::optional<TXSDateTime>>>("GetDateTime", TPropKind::DateTime).get(obj);
}
void TPropInfo::SetDateTime(TRemotable& obj, std::optional<TXSDateTime> value) const
{
    access<Access<std::optional<TXSDateTime>>>("SetDateTime", TPropKind::DateTime).set(obj, std::move(value));
}
std::optional<TXSDecimal> TPropInfo::GetDecimal(const TRemotable& obj) const
{
    return access<Access<std::optional<TXSDecimal>>>("GetDecimal", TPropKind::Decimal).get(obj);
}
void TPropInfo::SetDecimal(TRemotable& obj, std::optional<TXSDecimal> value) const
{
    access<Access<std::optional<TXSDecimal>>>("SetDecimal", TPropKind::Decimal).set(obj, std::move(value));
}
QByteArray TPropInfo::GetBytes(const TRemotable& obj) const
{
    return access<Access<QByteArray>>("GetBytes", TPropKind::Bytes).get(obj);
}
void TPropInfo::SetBytes(TRemotable& obj, const QByteArray& value) const
{
    access<Access<QByteArray>>("SetBytes", TPropKind::Bytes).set(obj, value);
}
std::vector<qint32> TPropInfo::GetIntArray(const TRemotable& obj) const
{
    return access<Access<std::vector<qint32>>>("GetIntArray", TPropKind::IntArray).get(obj);
}
void TPropInfo::SetIntArray(TRemotable& obj, std::vector<qint32> value) const
{
    access<Access<std::vector<qint32>>>("SetIntArray", TPropKind::IntArray).set(obj, std::move(value));
}
QStringList TPropInfo::GetStringArray(const TRemotable& obj) const
{
    return access<Access<QStringList>>("GetStringArray", TPropKind::StringArray).get(obj);
}
void TPropInfo::SetStringArray(TRemotable& obj, const QStringList& value) const
{
    access<Access<QStringList>>("SetStringArray", TPropKind::StringArray).set(obj, value);
}

QVariant TPropInfo::GetVariant(const TRemotable& obj) const
{
    return access<Access<QVariant>>("GetVariant", TPropKind::Variant).get(obj);
}
void TPropInfo::SetVariant(TRemotable& obj, const QVariant& value) const
{
    access<Access<QVariant>>("SetVariant", TPropKind::Variant).set(obj, value);
}

// Works on the raw ordinal, which is not checked against the names of the enumeration; GetEnumName
// and SetEnumName add the translation to and from text.
int TPropInfo::GetEnum(const TRemotable& obj) const
{
    return access<Access<qint32>>("GetEnum", TPropKind::Enum).get(obj);
}
void TPropInfo::SetEnum(TRemotable& obj, int ordinal) const
{
    access<Access<qint32>>("SetEnum", TPropKind::Enum).set(obj, ordinal);
}
std::vector<int> TPropInfo::GetEnumArray(const TRemotable& obj) const
{
    return access<Access<std::vector<qint32>>>("GetEnumArray", TPropKind::EnumArray).get(obj);
}
void TPropInfo::SetEnumArray(TRemotable& obj, std::vector<int> ordinals) const
{
    access<Access<std::vector<qint32>>>("SetEnumArray", TPropKind::EnumArray).set(obj, std::move(ordinals));
}

// For the names Open and Closed, ordinal 1 gives "Closed". An ordinal without a name gives the
// text recorded under the property name, or an empty string when none was recorded.
QString TPropInfo::GetEnumName(const TRemotable& obj) const
{
    const int ordinal = GetEnum(obj);
    const QString name = fEnumInfo->NameOf(ordinal);
    return name.isEmpty() ? obj.UnknownEnumText(fName) : name;
}

// An unrecognised name is not an error: the ordinal becomes kUnknownEnumOrdinal and the original
// text is kept in the object, so that GetEnumName can return it unchanged.
void TPropInfo::SetEnumName(TRemotable& obj, const QString& name, Qt::CaseSensitivity cs) const
{
    const int ordinal = fEnumInfo->OrdinalOf(name, cs);
    SetEnum(obj, ordinal);
    // Recorded after the assignment, so that a setter which forgets the member's wire state cannot
    // wipe the new text.
    if (ordinal == kUnknownEnumOrdinal)
        obj.SetUnknownEnumText(fName, name);
}

// Unknown items are looked up under the property name, "#" and the zero-based index. If item 1 of
// States was set from the unknown text "Foo", the text is found under "States#1".
QStringList TPropInfo::GetEnumNames(const TRemotable& obj) const
{
    QStringList names;
    const std::vector<int> ordinals = GetEnumArray(obj);
    for (size_t i = 0; i < ordinals.size(); ++i) {
        const QString name = fEnumInfo->NameOf(ordinals[i]);
        names << (name.isEmpty() ? obj.UnknownEnumText(fName + QLatin1Char('#') + QString::number(i)) : name);
    }
    return names;
}

void TPropInfo::SetEnumNames(TRemotable& obj, const QStringList& names, Qt::CaseSensitivity cs) const
{
    std::vector<int> ordinals;
    ordinals.reserve(names.size());
    for (const QString& name : names)
        ordinals.push_back(fEnumInfo->OrdinalOf(name, cs));
    // Passed as a copy, because the loop below still needs the ordinals to find the unknown items.
    // The texts are recorded only after the assignment, for the same reason as in SetEnumName.
    SetEnumArray(obj, ordinals);
    for (int i = 0; i < names.size(); ++i)
        if (ordinals[size_t(i)] == kUnknownEnumOrdinal)
            obj.SetUnknownEnumText(fName + QLatin1Char('#') + QString::number(i), names.at(i));
}

TRemotable* TPropInfo::GetObject(const TRemotable& obj) const
{
    return access<ObjectAccess>("GetObject", TPropKind::Object).get(obj);
}

// Takes ownership of the value. A null pointer is accepted and means nil. An object of an
// unrelated class raises before the setter runs, so the property keeps its former value and the
// rejected object is destroyed with the parameter.
void TPropInfo::SetObject(TRemotable& obj, std::unique_ptr<TRemotable> value) const
{
    const ObjectAccess& a = access<ObjectAccess>("SetObject", TPropKind::Object);
    if (value && !value->InheritsFrom(*fItemClass))
        throw Exception(QStringLiteral("TPropInfo.SetObject: an object of class %1 does not fit %2 (class %3)")
                            .arg(value->ClassInfo().ClassName(), FullName(), fItemClass->ClassName()));
    a.set(obj, std::move(value));
}

std::vector<TRemotable*> TPropInfo::GetObjects(const TRemotable& obj) const
{
    return access<ObjectArrayAccess>("GetObjects", TPropKind::ObjectArray).get(obj);
}

void TPropInfo::SetObjects(TRemotable& obj, std::vector<std::unique_ptr<TRemotable>> items) const
{
    const ObjectArrayAccess& a = access<ObjectArrayAccess>("SetObjects", TPropKind::ObjectArray);
    // The whole list is checked before anything is assigned, so one wrong item leaves the property
    // unchanged. Null items pass the check.
    for (const auto& item : items)
        if (item && !item->InheritsFrom(*fItemClass))
            throw Exception(QStringLiteral("TPropInfo.SetObjects: an object of class %1 does not fit %2 (class %3)")
                                .arg(item->ClassInfo().ClassName(), FullName(), fItemClass->ClassName()));
    a.set(obj, std::move(items));
}

// Object, DateTime and Decimal carry nil in the value itself. For the other kinds only the mark
// set by SetNil tells nil from an ordinary empty string, zero or empty array.
bool TPropInfo::IsNil(const TRemotable& obj) const
{
    switch (fKind) {
    case TPropKind::Object: return GetObject(obj) == nullptr;
    case TPropKind::DateTime: return !GetDateTime(obj).has_value();
    case TPropKind::Decimal: return !GetDecimal(obj).has_value();
    default: return obj.IsNilMember(fName);
    }
}

// Gives the member a neutral value and, for kinds that cannot hold nil themselves, adds the mark
// that IsNil reads. The three kinds that return early need no mark.
void TPropInfo::SetNil(TRemotable& obj) const
{
    switch (fKind) {
    case TPropKind::String: SetString(obj, QString()); break;
    case TPropKind::Integer: SetInteger(obj, 0); break;
    case TPropKind::Int64: SetInt64(obj, 0); break;
    case TPropKind::Boolean: SetBoolean(obj, false); break;
    case TPropKind::Double: SetDouble(obj, 0); break;
    case TPropKind::Char: SetChar(obj, 0); break;
    // Ordinal 0 is also the first regular name, so GetEnumName on a nil enum gives that name; ask
    // IsNil first where the difference matters.
    case TPropKind::Enum: SetEnum(obj, 0); break;
    case TPropKind::DateTime: SetDateTime(obj, std::nullopt); return;
    case TPropKind::Decimal: SetDecimal(obj, std::nullopt); return;
    case TPropKind::Bytes: SetBytes(obj, QByteArray()); break;
    case TPropKind::Object: SetObject(obj, nullptr); return;
    case TPropKind::ObjectArray: SetObjects(obj, {}); break;
    case TPropKind::IntArray: SetIntArray(obj, {}); break;
    case TPropKind::StringArray: SetStringArray(obj, {}); break;
    case TPropKind::EnumArray: SetEnumArray(obj, {}); break;
    // A variant holding a null pointer, which is a valid QVariant, unlike a default-constructed
    // one.
    case TPropKind::Variant: SetVariant(obj, QVariant::fromValue(nullptr)); break;
    }
    // Must come after the assignment: the setters above may clear the member's wire state, and a
    // mark set earlier would then be lost.
    obj.SetNilMember(fName);
}

// ----------------------------------------------------------------- TClassInfo

TClassInfo::TClassInfo(QString className, const TClassInfo* parent, Factory factory, QString xmlName,
                       QString xmlNamespace)
    : fClassName(std::move(className))
    , fParent(parent)
    , fFactory(std::move(factory))
    , fXmlName(xmlName.isEmpty() ? fClassName : std::move(xmlName))
    , fXmlNamespace(std::move(xmlNamespace))
{
}

// Compares descriptions by address, not by name, so a class must have exactly one TClassInfo. A
// class counts as inheriting from itself.
bool TClassInfo::InheritsFrom(const TClassInfo& other) const
{
    for (const TClassInfo* c = this; c != nullptr; c = c->fParent)
        if (c == &other)
            return true;
    return false;
}

// A class description without a factory, such as that of TRemotable itself, serves only as a
// parent and raises here.
std::unique_ptr<TRemotable> TClassInfo::CreateInstance() const
{
    if (!fFactory)
        throw Exception(QStringLiteral("TClassInfo.CreateInstance: class %1 cannot be created").arg(fClassName));
    return fFactory();
}

// The order of the calls becomes the order of the class's properties in the read list of
// TRttiCache. A property added after the cache of this class, or of a descendant, was built does
// not appear in it.
void TClassInfo::AddProp(std::unique_ptr<TPropInfo> prop)
{
    fProps.push_back(std::move(prop));
}

// ----------------------------------------------------------------- TRemotable

struct TRemotable::TWireState {
    // Members set to nil whose value alone cannot show it.
    QSet<QString> nilMembers;
    // Original texts of unrecognised enum values, keyed by the property name for a single value
    // and by name, "#" and index for an array item.
    QHash<QString, QString> unknownEnumTexts;
};

// Constructor and destructor are defined here because TWireState is complete only in this place,
// and deleting it through the smart pointer needs the full type.
TRemotable::TRemotable() = default;
TRemotable::~TRemotable() = default;

const TClassInfo& TRemotable::StaticClassInfo()
{
    // Created on first use, so descriptions built during static initialisation can refer to it
    // whatever the order. The null parent ends every walk up the chain, and the empty XML name
    // falls back to the class name.
    static const TClassInfo info(QStringLiteral("TRemotable"), nullptr, nullptr, QString(), QString());
    return info;
}

bool TRemotable::IsNilMember(const QString& name) const
{
    return fWireState && fWireState->nilMembers.contains(name);
}

// The wire state is allocated on first need, so an object without nil marks or unknown enum texts
// carries only an empty pointer.
void TRemotable::SetNilMember(const QString& name)
{
    if (!fWireState)
        fWireState = std::make_unique<TWireState>();
    fWireState->nilMembers.insert(name);
}

QString TRemotable::UnknownEnumText(const QString& key) const
{
    return fWireState ? fWireState->unknownEnumTexts.value(key) : QString();
}

void TRemotable::SetUnknownEnumText(const QString& key, const QString& text)
{
    if (!fWireState)
        fWireState = std::make_unique<TWireState>();
    fWireState->unknownEnumTexts.insert(key, text);
}

// Drops all that is remembered about one member: its nil mark, its single enum text and the texts
// of its array items. The caller must have made sure that fWireState exists, as it is dereferenced
// unchecked.
void TRemotable::forgetWireStateSlow(QLatin1String name)
{
    const QString member(name);
    fWireState->nilMembers.remove(member);
    fWireState->unknownEnumTexts.remove(member);
    // The "#" keeps members with a common beginning apart: forgetting State removes "State#0" but
    // leaves "States#0".
    const QString itemPrefix = member + QLatin1Char('#');
    for (auto it = fWireState->unknownEnumTexts.begin(); it != fWireState->unknownEnumTexts.end();) {
        // erase returns the next valid position, so the iterator advances by itself only when
        // nothing was removed.
        if (it.key().startsWith(itemPrefix))
            it = fWireState->unknownEnumTexts.erase(it);
        else
            ++it;
    }
}

// ----------------------------------------------------------------- TRttiCache

TRttiCache::TRttiCache(const TClassInfo& info) : fInfo(info)
{
    // Collected from the class up to its root and then walked backwards, so inherited properties
    // come first. For C derived from B derived from TRemotable, the read order is TRemotable, B,
    // C.
    std::vector<const TClassInfo*> chain;
    for (const TClassInfo* c = &info; c != nullptr; c = c->Parent())
        chain.push_back(c);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        for (const auto& prop : (*it)->OwnProps()) {
            fPropsForRead.push_back(TRttiItem { prop->Name(), prop.get() });
            // When a descendant declares a property with a name already used by an ancestor, its
            // later insert replaces the ancestor's entry, here and in the XML table. The read list
            // keeps both.
            fPropsForWrite.insert(prop->Name(), prop.get());
            fPropsByXmlName.insert(prop->XmlName(), prop.get());
        }
    }
}

namespace {

std::mutex& cacheMutex()
{
    static std::mutex m;
    return m;
}

// Entries are never removed, so references handed out stay valid; the table
// lives until the process ends, like the class descriptions it points to.
QHash<const TClassInfo*, TRttiCache*>& cacheTable()
{
    static auto* table = new QHash<const TClassInfo*, TRttiCache*>();
    return *table;
}

// Holds pointers only; registered descriptions must outlive their use. The vector keeps the order
// of registration, which the hash does not, so that FindByXml gives a predictable result.
struct TRegistry {
    std::mutex lock;
    QHash<QString, const TClassInfo*> byName;
    std::vector<const TClassInfo*> inOrder;
};

TRegistry& rttiRegistry()
{
    static TRegistry r;
    return r;
}

} // namespace

const TRttiCache& TRttiCache::Get(const TClassInfo& info)
{
    // Held while the cache is built too, so two threads asking for the same class cannot both
    // build one. The mutex is not recursive: the TRttiCache constructor must not call Get.
    std::lock_guard<std::mutex> guard(cacheMutex());
    // A reference into the table, so the new cache is stored by the assignment below. It stays
    // valid because nothing is inserted in between. If the constructor throws, the entry remains
    // null and the next call tries again.
    TRttiCache*& cache = cacheTable()[&info];
    if (cache == nullptr)
        cache = new TRttiCache(info);
    return *cache;
}

// Gives nullptr for an unknown name, leaving the caller to decide whether that is an error.
const TPropInfo* TRttiCache::PropInfoForWrite(const QString& propName) const
{
    return fPropsForWrite.value(propName, nullptr);
}

const TPropInfo* TRttiCache::PropInfoByXmlName(const QString& xmlName) const
{
    return fPropsByXmlName.value(xmlName, nullptr);
}

// -------------------------------------------------------------- TRttiRegistry

void TRttiRegistry::Register(const TClassInfo& info)
{
    TRegistry& r = rttiRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The first registration of a name wins; a later one is ignored without an error, even if it
    // is another description with the same class name.
    if (r.byName.contains(info.ClassName()))
        return;
    r.byName.insert(info.ClassName(), &info);
    r.inOrder.push_back(&info);
}

const TClassInfo* TRttiRegistry::Find(const QString& className)
{
    TRegistry& r = rttiRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.byName.value(className, nullptr);
}

// Both parts must match exactly, including case. Several classes may share an XML name and
// namespace; the one registered first is returned, or nullptr when none fits.
const TClassInfo* TRttiRegistry::FindByXml(const QString& xmlNamespace, const QString& xmlName)
{
    TRegistry& r = rttiRegistry();
    std::lock_guard<std::mutex> guard(r.lock);
    for (const TClassInfo* info : r.inOrder)
        if (info->XmlName() == xmlName && info->XmlNamespace() == xmlNamespace)
            return info;
    return nullptr;
}

std::unique_ptr<TRemotable> TRttiRegistry::CreateInstance(const QString& className)
{
    // Find releases the registry lock before the factory runs, so a constructor may itself use the
    // registry without a deadlock. A class that is registered but has no factory raises in
    // TClassInfo::CreateInstance instead.
    const TClassInfo* info = Find(className);
    if (info == nullptr)
        throw Exception(QStringLiteral("TRttiRegistry.CreateInstance: class %1 is not registered").arg(className));
    return info->CreateInstance();
}
