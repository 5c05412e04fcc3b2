/*
 * Saves an object tree as XML and builds one from XML, guided by the property tables of
 * TRttiCache. For a save, SaveObject names the root and a SaveTo method turns its properties into
 * DOM elements, which TXMLSerializerParserToXml writes out and drops once they are complete. For a
 * load, a LoadFrom method supplies the stream and LoadObject runs TXMLSerializerParserToDom, which
 * creates objects as elements start and fills them as property elements end. Class names are
 * looked up in the serializer's own table first, then in a process-wide one guarded by a mutex.
 */
#include "UXmlSerializer.h"
#include "UXmlSerializer_p.h"
#include "UkwvTextStreams.h"

#include "UDebug.h"
#include "UFileWrite.h"
#include "UTools.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <cmath>
#include <limits>
#include <mutex>
#include <variant>

// ---------------------------------------------------------------------------
// Exceptions and base classes

namespace {

// A value that does not fit the property it is loaded into.
class ERangeError : public Exception {
public:
    using Exception::Exception;
    KIOSK_EXCEPTION_CLASSNAME(ERangeError)
};

// The dynamic_cast separates the program's own exceptions, which can give a class name, from
// standard ones, whose what() is read as UTF-8. The result becomes the inner text of an
// EXSSetPropertyException, so the cause stays readable without rethrowing it.
QString exceptionText(const std::exception& e)
{
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->ClassName() + QStringLiteral(": ") + ex->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Keeps the cause twice: as an exception_ptr, which can be rethrown with its real type, and as
// text for display. The message passed to the base names just the property and the class, so
// whoever logs this error needs the inner text to learn the reason.
EXSSetPropertyException::EXSSetPropertyException(const QString& message, std::exception_ptr inner,
                                                 const QString& innerText)
    : EXSSerializationException(message)
    , fInner(std::move(inner))
    , fInnerText(innerText)
{
}

// The address of the returned object is the identity of the class: the class tables use it as key
// and the loader compares it, so there must be one object per class. The lambda runs once, on the
// first call, and registers what it built. No static destructor frees the object, so it can still
// be used while the program exits.
const TClassInfo& TXMLSerializable::StaticClassInfo()
{
    static const TClassInfo* info = [] {
        auto* built = new TClassInfo(QStringLiteral("TXMLSerializable"), &TRemotable::StaticClassInfo(), nullptr,
                                     QString(), QString());
        TRttiRegistry::Register(*built);
        return built;
    }();
    return *info;
}

// Evaluating the base class argument calls TXMLSerializable::StaticClassInfo first, so the base is
// built and registered before this class, whichever of the two is asked for first.
const TClassInfo& TXMLSerializableNeedParent::StaticClassInfo()
{
    static const TClassInfo* info = [] {
        auto* built = new TClassInfo(QStringLiteral("TXMLSerializableNeedParent"), &TXMLSerializable::StaticClassInfo(),
                                     nullptr, QString(), QString());
        TRttiRegistry::Register(*built);
        return built;
    }();
    return *info;
}

// Stands for the decimal value type in the class tables. It is not put into TRttiRegistry;
// SaveProperty needs its registered name for the "XS:" kinds, and LoadPropertyLow compares its
// address with what ClassFind returns.
const TClassInfo& XSDecimalClassInfo()
{
    static const TClassInfo info(QStringLiteral("TXSDecimal"), nullptr, nullptr, QString(), QString());
    return info;
}

// Serves LoadPropertyLow as the expected class of an "XS:" value on a DateTime property. The
// serializer's constructor registers the decimal class alone, so here the match normally rests on
// the class's own name.
const TClassInfo& XSDateTimeClassInfo()
{
    static const TClassInfo info(QStringLiteral("TXSDateTime"), nullptr, nullptr, QString(), QString());
    return info;
}

// ---------------------------------------------------------------------------
// Settings

QString TxsXMLSettings::Encoding() const
{
    return fEncoding.isEmpty() ? QStringLiteral("UTF-8") : fEncoding;
}

// Blank input selects the default instead of being stored, so Encoding gives a usable name either
// way. XMLData reads the setting when it creates a document; a later change takes effect with the
// next document.
void TxsXMLSettings::SetEncoding(const QString& value)
{
    const QString v = value.trimmed();
    fEncoding = v.isEmpty() ? QStringLiteral("UTF-8") : v;
}

// Compares without case, so "utf-8" counts as the default and is not reported as a setting worth
// storing.
bool TxsXMLSettings::EncodingStored() const
{
    return Encoding().compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0;
}

// ---------------------------------------------------------------------------
// Node info

TXMLSerializerNodeInfo::TXMLSerializerNodeInfo(const QString& nodeName, TRemotable* instance, bool toFreeOnError)
    : NodeName(nodeName)
    , Instance(instance)
    , ToFreeOnError(toFreeOnError)
{
}

TXMLSerializerNodeInfo::~TXMLSerializerNodeInfo() = default;

// Looks the property table up once and keeps it while the class stays the same. The class is
// checked again on each call because Instance can be filled in later, when endObject lets a
// handler supply it. Instance must not be null here.
const TRttiCache& TXMLSerializerNodeInfo::Props()
{
    if (!fProps || &fProps->Info() != &Instance->ClassInfo())
        fProps = &TRttiCache::Get(*Instance);
    return *fProps;
}

// Clears the members before deleting, so a second call does nothing and nobody sees a dangling
// Instance. For objects that belong to a caller or a handler ToFreeOnError is false, and the call
// leaves them alone.
void TXMLSerializerNodeInfo::FreeOnError()
{
    if (ToFreeOnError) {
        TRemotable* obj = Instance;
        Instance = nullptr;
        ToFreeOnError = false;
        delete obj;
    }
}

// Gives up ownership but leaves Instance set, so the node info can still name the object
// afterwards. The caller must take the returned pointer, as FreeOnError will no longer delete it.
TRemotable* TXMLSerializerNodeInfo::Release()
{
    TRemotable* obj = Instance;
    ToFreeOnError = false;
    return obj;
}

// ---------------------------------------------------------------------------
// Process-wide tables

namespace {

// The lock guards both tables and must be held for any access. Both are created together by the
// first global registration, so a null dico means that nothing was registered yet.
struct TGlobalTables {
    std::mutex lock;
    std::unique_ptr<TXMLClassDico> dico;
    std::unique_ptr<TXMLClassDicoRev> dicoRev;
};

// The tables are allocated once and not destroyed at exit, so code that runs in static destructors
// still finds a valid mutex and valid tables.
TGlobalTables& globalTables()
{
    static TGlobalTables* tables = new TGlobalTables();
    return *tables;
}

// One more than the highest code: valid codes run from 0 to 0x4000, and VariantTypeName checks
// against this before it indexes the list.
constexpr int kVariantTypeCount = 0x4001;

// A list indexed by the type code, in which codes without a name hold an empty string. Entry 5 is
// "Double", while entry 14 is empty. Building it in a static initializer makes the first use from
// several threads well defined.
const std::vector<QString>& variantNames()
{
    static const std::vector<QString> names = [] {
        std::vector<QString> n(kVariantTypeCount);
        const std::pair<int, const char*> named[] = {
            { 0, "Empty" },      { 1, "Null" },       { 2, "Smallint" },     { 3, "Integer" },   { 4, "Single" },
            { 5, "Double" },     { 6, "Currency" },   { 7, "Date" },         { 8, "OleStr" },    { 9, "Dispatch" },
            { 10, "Error" },     { 11, "Boolean" },   { 12, "Variant" },     { 13, "Unknown" },  { 16, "ShortInt" },
            { 17, "Byte" },      { 18, "Word" },      { 19, "LongWord" },    { 20, "Int64" },    { 0x48, "StrArg" },
            { 0x100, "String" }, { 0x102, "UString" }, { 0x2003, "ArrayOfInt32" }, { 0x2011, "ArrayOfByte" },
        };
        for (const auto& [code, name] : named)
            n[size_t(code)] = QString::fromLatin1(name);
        return n;
    }();
    return names;
}

// The codes parseVariant can read. The name table knows more, for instance 9 "Dispatch" and 12
// "Variant"; such a kind is recognised by name and then refused by parseVariant as unknown.
enum VarCode {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varBoolean = 11,
    varShortInt = 16,
    varByte = 17,
    varWord = 18,
    varLongWord = 19,
    varInt64 = 20,
    varStrArg = 0x48,
    varString = 0x100,
    varUString = 0x102,
};

// These words go into the type attribute of saved property elements and are compared without case
// on loading. Changing one makes documents saved before unreadable for the properties that use it.
const QString kKindEnumeration = QStringLiteral("Enumeration");
const QString kKindXSDateTime = QStringLiteral("XSDateTime");
const QString kKindObject = QStringLiteral("Object");
const QString kKindArray = QStringLiteral("Array");
const QString kKindDynArray = QStringLiteral("DynArray");
const QString kKindArrayOf = QStringLiteral("ArrayOf");
const QString kKindXSPrefix = QStringLiteral("XS:");

} // namespace

// Gives an empty string both for a code out of range and for one without a name, so callers that
// build messages need no check of their own.
QString TXMLSerializer::VariantTypeName(int code)
{
    if (code < 0 || code >= kVariantTypeCount)
        return QString();
    return variantNames()[size_t(code)];
}

// Returns -1 for an unknown name. Unnamed codes are left out of the hash, so an empty name is
// unknown too and does not match the first empty entry. "double" and "Double" both give 5.
int TXMLSerializer::VariantTypeFromName(const QString& name)
{
    // Case-folded name to its first code in ascending order; built once,
    // since every loaded property looks its kind up here.
    static const QHash<QString, int> byName = [] {
        QHash<QString, int> h;
        const auto& names = variantNames();
        for (int code = 0; code < kVariantTypeCount; ++code) {
            const QString& n = names[size_t(code)];
            if (!n.isEmpty() && !h.contains(n.toCaseFolded()))
                h.insert(n.toCaseFolded(), code);
        }
        return h;
    }();
    return byName.value(name.toCaseFolded(), -1);
}

// ---------------------------------------------------------------------------
// Text forms of values

namespace {

// The shortest text that reads back as the same double, with "." and an
// exponent written as "E" followed by its signed digits ("1E20", "1.5E-7").
QString doubleToText(double v)
{
    // NaN and the infinities are written as fixed words, which textToDouble tests for before it
    // tries to read a number. The two functions must keep the same spellings.
    if (std::isnan(v))
        return QStringLiteral("NAN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    QString s = QString::number(v, 'g', QLocale::FloatingPointShortest);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        bool neg = exp.startsWith(QLatin1Char('-'));
        if (exp.startsWith(QLatin1Char('+')) || neg)
            exp.remove(0, 1);
        // Qt pads the exponent to two digits. From "1.5e-07" the mantissa is "1.5" and the
        // exponent "-07"; the sign is set aside, "07" becomes "7", and the parts join to "1.5E-7".
        // The size test keeps one digit, so an exponent of zeros would end as "0" and not as
        // nothing.
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QStringLiteral("E") + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    return s;
}

// Reads with the C locale, so "." is the decimal point whatever the machine's settings. The return
// value alone tells whether the text was a number; out is overwritten on failure too.
bool textToDouble(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("NAN"), Qt::CaseInsensitive) == 0) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (t.compare(QLatin1String("INF"), Qt::CaseInsensitive) == 0) {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (t.compare(QLatin1String("-INF"), Qt::CaseInsensitive) == 0) {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    bool ok = false;
    out = QLocale::c().toDouble(t, &ok);
    return ok;
}

// A date written with "Z" is the instant in UTC, so that a reader in another
// time zone (or after a daylight-saving change) gets the same instant back.
QString dateToText(const QDateTime& dt)
{
    // The literal T is quoted because the format would otherwise be free to interpret it, and the
    // "Z" is added by hand, which is right only because toUTC was applied first. A time of 13:00
    // at one hour ahead of UTC is written as 12:00:00.000Z. Anything finer than a millisecond is
    // lost.
    return dt.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QStringLiteral("Z");
}

bool textToDate(const QString& text, QDateTime& out)
{
    // An exception from the date parser becomes a plain false, so parseVariant can report the
    // failure with the text and the wanted kind, as it does for the other kinds. The result is in
    // local time, the counterpart of the UTC text that dateToText writes.
    try {
        TXSDateTime v;
        v.XSToNative(text.trimmed());
        out = v.AsDateTime().toLocalTime();
        return out.isValid();
    } catch (const std::exception&) {
        return false;
    }
}

// The source type is reported as UString for all callers, because a value from the document starts
// out as text. The function does not return, which lets the varTo functions end with it and no
// return statement.
[[noreturn]] void conversionError(const QString& text, const QString& kind)
{
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2): '%3'")
                            .arg(QStringLiteral("UString"), kind, text));
}

// Accepts decimal digits with an optional sign and surrounding blanks. Empty text, a fraction and
// a number beyond 64 bits all give false.
bool textToInt64(const QString& text, qint64& out)
{
    bool ok = false;
    out = text.trimmed().toLongLong(&ok);
    return ok;
}

// Tries the two words first and then any integer, where zero is false and the rest true: "TRUE",
// "1" and "-1" are true, "0" is false, "yes" fails. Elements of kind Enumeration go through
// boolValueReq instead, which takes only the words.
bool textToBool(const QString& text, bool& out)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        out = true;
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        out = false;
        return true;
    }
    qint64 n = 0;
    if (textToInt64(t, n)) {
        out = n != 0;
        return true;
    }
    return false;
}

// A value read from a property element, in the form its kind names.
struct TVarValue {
    int code = varEmpty;
    std::variant<std::monostate, qint64, double, bool, QString, QDateTime> v;
};

// Chooses by code which alternative of the variant is filled: the integer kinds share qint64,
// Single, Double and Currency share double, and the string kinds keep the text untrimmed.
// varToQVariant relies on this pairing, since std::get throws when code and alternative disagree.
// A new code must therefore be added to both functions.
TVarValue parseVariant(int code, const QString& text, bool normalized)
{
    TVarValue r;
    r.code = code;
    switch (code) {
    case varEmpty:
    case varNull:
        r.v = std::monostate();
        break;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord:
    case varInt64: {
        qint64 n = 0;
        if (!textToInt64(text, n))
            conversionError(text, TXMLSerializer::VariantTypeName(code));
        r.v = n;
        break;
    }
    case varSingle:
    case varDouble:
    case varCurrency: {
        double d = 0;
        bool ok = textToDouble(text, d);
        // The C locale has the first word, so "1.500" is one and a half even where "." groups
        // thousands. Only when that fails, and the settings do not demand normalized values, is
        // the system locale tried; on a system with a decimal comma "1,5" then reads as 1.5.
        if (!ok && !normalized) {
            d = QLocale::system().toDouble(text.trimmed(), &ok);
        }
        if (!ok)
            conversionError(text, TXMLSerializer::VariantTypeName(code));
        r.v = d;
        break;
    }
    case varDate: {
        QDateTime dt;
        if (!textToDate(text, dt))
            conversionError(text, TXMLSerializer::VariantTypeName(code));
        r.v = dt;
        break;
    }
    case varBoolean: {
        bool b = false;
        if (!textToBool(text, b))
            conversionError(text, TXMLSerializer::VariantTypeName(code));
        r.v = b;
        break;
    }
    case varOleStr:
    case varStrArg:
    case varString:
    case varUString:
        r.v = text;
        break;
    // Reached by kinds that have a name but no readable form, such as "Error" or "Unknown". Codes
    // below zero are turned away by LoadPropertyLow before this function is called.
    default:
        throw EXSSerializationException(QStringLiteral("Property type ") + TXMLSerializer::VariantTypeName(code)
                                        + QStringLiteral(" unknown"));
    }
    return r;
}

// Converts by the alternative held, with text needed only for the error message. An empty or null
// value and a date have no integer form and end in the error at the bottom.
qint64 varToInt64(const TVarValue& val, const QString& text)
{
    if (auto* n = std::get_if<qint64>(&val.v))
        return *n;
    // True becomes -1, the usual number for a true variant, and varToDouble does the same. A
    // Boolean kind loaded into an integer property thus gives -1 and not 1.
    if (auto* b = std::get_if<bool>(&val.v))
        return *b ? -1 : 0;
    if (auto* d = std::get_if<double>(&val.v)) {
        // Rounds halves to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5
        // gives 4. The range test is written as a negated "inside" so that NaN, for which both
        // comparisons are false, is refused as well. The upper bound is exclusive because 2 to the
        // power 63 does not fit a qint64, and casting it would be undefined.
        const double r = std::nearbyint(*d);
        if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
            conversionError(text, QStringLiteral("Int64"));
        return qint64(r);
    }
    if (auto* s = std::get_if<QString>(&val.v)) {
        qint64 n = 0;
        // The integer reading comes first because a double holds only 53 bits and would blur long
        // numbers. The second attempt accepts whole numbers in floating form: "1E3" gives 1000,
        // while "1.5" is refused. Text is thus stricter than a Double kind, where 1.5 is rounded
        // to 2.
        if (textToInt64(*s, n))
            return n;
        double d = 0;
        if (textToDouble(*s, d) && std::floor(d) == d && std::abs(d) < 9.2e18)
            return qint64(d);
    }
    conversionError(text, QStringLiteral("Int64"));
}

double varToDouble(const TVarValue& val, const QString& text)
{
    if (auto* d = std::get_if<double>(&val.v))
        return *d;
    if (auto* n = std::get_if<qint64>(&val.v))
        return double(*n);
    if (auto* b = std::get_if<bool>(&val.v))
        return *b ? -1.0 : 0.0;
    if (auto* s = std::get_if<QString>(&val.v)) {
        double d = 0;
        if (textToDouble(*s, d))
            return d;
    }
    if (auto* dt = std::get_if<QDateTime>(&val.v)) {
        // Days since 1899-12-30, the fraction being the time of day.
        static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
        // Thirty-six hours after the epoch is 129600000 milliseconds, which divided by 86400000
        // gives 1.5: one full day and noon. Dates before the epoch give negative numbers.
        return double(epoch.msecsTo(*dt)) / 86400000.0;
    }
    conversionError(text, QStringLiteral("Double"));
}

// Does not fail: an empty or null value becomes an empty string. Numbers and dates go through the
// same helpers as on saving, so a Double or Date kind loaded into a string property reads as the
// document would spell it.
QString varToString(const TVarValue& val)
{
    if (auto* s = std::get_if<QString>(&val.v))
        return *s;
    if (auto* n = std::get_if<qint64>(&val.v))
        return QString::number(*n);
    if (auto* d = std::get_if<double>(&val.v))
        return doubleToText(*d);
    if (auto* b = std::get_if<bool>(&val.v))
        return *b ? QStringLiteral("True") : QStringLiteral("False");
    if (auto* dt = std::get_if<QDateTime>(&val.v))
        return dateToText(*dt);
    return QString();
}

// Zero is false and any other number is true, for integers and doubles alike. Dates and empty
// values have no truth value and raise the conversion error.
bool varToBool(const TVarValue& val, const QString& text)
{
    if (auto* b = std::get_if<bool>(&val.v))
        return *b;
    if (auto* n = std::get_if<qint64>(&val.v))
        return *n != 0;
    if (auto* d = std::get_if<double>(&val.v))
        return *d != 0;
    if (auto* s = std::get_if<QString>(&val.v)) {
        bool b = false;
        if (textToBool(*s, b))
            return b;
    }
    conversionError(text, QStringLiteral("Boolean"));
}

// Used when a number was read correctly but the target property is narrower. LoadProperty catches
// it like any other failure and wraps it with the property's name.
[[noreturn]] void rangeError(qint64 value, const char* type)
{
    throw ERangeError(QStringLiteral("Value %1 out of range of %2").arg(value).arg(QLatin1String(type)));
}

// Maps the C++ type held by a QVariant to a kind code and its text, and varToQVariant maps the
// code back to the same type. The code is an output even for empty and null values, which have no
// text. Types without a case are refused, since a reader could not restore them.
QString varToXSText(const QVariant& value, int& code)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        code = varEmpty;
        return QString();
    case QMetaType::Nullptr:
        code = varNull;
        return QString();
    case QMetaType::Short:
        code = varSmallint;
        return QString::number(value.value<short>());
    case QMetaType::Int:
        code = varInteger;
        return QString::number(value.toInt());
    case QMetaType::Float:
        code = varSingle;
        // The float is widened to double before formatting, so 0.1f is written as
        // 0.10000000149011612. The text is longer than it need be, but narrowing it on loading
        // gives exactly the same float.
        return QString::number(value.toFloat(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Double:
        code = varDouble;
        return doubleToText(value.toDouble());
    case QMetaType::QDateTime:
        code = varDate;
        return dateToText(value.toDateTime());
    case QMetaType::Bool:
        code = varBoolean;
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::SChar:
        code = varShortInt;
        return QString::number(value.value<signed char>());
    case QMetaType::UChar:
        code = varByte;
        return QString::number(value.value<uchar>());
    case QMetaType::UShort:
        code = varWord;
        return QString::number(value.value<ushort>());
    case QMetaType::UInt:
        code = varLongWord;
        return QString::number(value.toUInt());
    case QMetaType::LongLong:
        code = varInt64;
        return QString::number(value.toLongLong());
    case QMetaType::QString:
        code = varUString;
        return value.toString();
    default:
        code = 0x4000 + value.typeId() % 0x1000; // a code without name
        throw EXSSerializationException(QStringLiteral("Property type %1 unknown")
                                            .arg(QString::number(value.typeId(), 16).toUpper()));
    }
}

// Rebuilds the C++ type behind each code, so a Variant property comes back with the type it was
// saved with. Currency is the exception: varToXSText does not produce it, it is read as a double,
// and a later save writes it as Double. The default branch covers the string kinds.
QVariant varToQVariant(const TVarValue& val)
{
    switch (val.code) {
    case varEmpty:
        return QVariant();
    case varNull:
        return QVariant::fromValue(nullptr);
    case varSmallint:
        return QVariant::fromValue(short(std::get<qint64>(val.v)));
    case varInteger:
        return QVariant::fromValue(int(std::get<qint64>(val.v)));
    case varShortInt:
        return QVariant::fromValue((signed char)(std::get<qint64>(val.v)));
    case varByte:
        return QVariant::fromValue(uchar(std::get<qint64>(val.v)));
    case varWord:
        return QVariant::fromValue(ushort(std::get<qint64>(val.v)));
    case varLongWord:
        return QVariant::fromValue(uint(std::get<qint64>(val.v)));
    case varInt64:
        return QVariant::fromValue(std::get<qint64>(val.v));
    case varSingle:
        return QVariant::fromValue(float(std::get<double>(val.v)));
    case varDouble:
    case varCurrency:
        return QVariant::fromValue(std::get<double>(val.v));
    case varDate:
        return QVariant::fromValue(std::get<QDateTime>(val.v));
    case varBoolean:
        return QVariant::fromValue(std::get<bool>(val.v));
    default:
        return QVariant::fromValue(std::get<QString>(val.v));
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

TXMLSerializer::TXMLSerializer()
    : fXMLSettings(this)
{
    TGlobalTables& g = globalTables();
    bool registerDecimal = false;
    {
        // The lock covers just this look at the table and is let go before GlobalClassRegister,
        // which takes the same non-recursive mutex and would otherwise block forever. Two
        // serializers built at the same time may both decide to register; the later one gets the
        // duplicate-name exception, which is swallowed below.
        std::lock_guard<std::mutex> guard(g.lock);
        registerDecimal = !g.dico;
    }
    if (registerDecimal) {
        try {
            GlobalClassRegister(XSDecimalClassInfo(), QStringLiteral("Decimal"));
        } catch (const EXSSerializationException&) {
            // Another serializer got there first.
        }
    }
}

TXMLSerializer::~TXMLSerializer()
{
    fWriter = nullptr;
    fParser = nullptr;
    fInputStream.reset();
    fXMLData.reset();
}

// ---------------------------------------------------------------------------
// Registration

namespace {

// dico maps names to classes for loading, rev maps classes to their one name for saving. An
// alternative name enters dico alone: a class registered as "A" and again as alternative "B" loads
// from both names and is saved as "A". Both checks come before the first insert, so a refused
// registration changes neither table. For the global tables the caller must hold the lock.
void registerIn(TXMLClassDico& dico, TXMLClassDicoRev& rev, const TClassInfo& aCls, const QString& clsName,
                bool bAltName, const char* op)
{
    const QString name = clsName.isEmpty() ? aCls.ClassName() : clsName;
    if (dico.contains(name))
        throw EXSSerializationException(QStringLiteral("TXMLSerializer.%1: a class is already registered with name %2")
                                            .arg(QLatin1String(op), name));
    if (!bAltName && rev.contains(&aCls))
        throw EXSSerializationException(QStringLiteral("TXMLSerializer.%1: class %2 already registered (given name: %3)")
                                            .arg(QLatin1String(op), aCls.ClassName(), name));
    dico.insert(name, &aCls);
    if (!bAltName)
        rev.insert(&aCls, name);
}

} // namespace

// The tables are created by the first registration, so a serializer that uses only global classes
// has none. The lookup methods test the pointers for that reason. An empty clsName registers the
// class under its own name.
void TXMLSerializer::ClassRegister(const TClassInfo& aCls, const QString& clsName, bool bAltName)
{
    if (!fClassDico) {
        fClassDico = std::make_unique<TXMLClassDico>();
        fClassDicoRev = std::make_unique<TXMLClassDicoRev>();
    }
    registerIn(*fClassDico, *fClassDicoRev, aCls, clsName, bAltName, "ClassRegister");
}

void TXMLSerializer::ClassUnregister(const TClassInfo& aCls, const QString& clsName)
{
    if (fClassDico)
        fClassDico->remove(clsName.isEmpty() ? aCls.ClassName() : clsName);
}

bool TXMLSerializer::IsClassRegistered(const TClassInfo& aCls, const QString& clsName) const
{
    return fClassDico && fClassDico->contains(clsName.isEmpty() ? aCls.ClassName() : clsName);
}

void TXMLSerializer::GlobalClassRegister(const TClassInfo& aCls, const QString& clsName, bool bAltName)
{
    TGlobalTables& g = globalTables();
    std::lock_guard<std::mutex> guard(g.lock);
    if (!g.dico) {
        g.dico = std::make_unique<TXMLClassDico>();
        g.dicoRev = std::make_unique<TXMLClassDicoRev>();
    }
    registerIn(*g.dico, *g.dicoRev, aCls, clsName, bAltName, "GlobalClassRegister");
}

void TXMLSerializer::GlobalClassUnregister(const TClassInfo& aCls, const QString& clsName)
{
    TGlobalTables& g = globalTables();
    std::lock_guard<std::mutex> guard(g.lock);
    if (g.dico)
        g.dico->remove(clsName.isEmpty() ? aCls.ClassName() : clsName);
}

bool TXMLSerializer::IsGlobalClassRegistered(const TClassInfo& aCls, const QString& clsName)
{
    TGlobalTables& g = globalTables();
    std::lock_guard<std::mutex> guard(g.lock);
    return g.dico && g.dico->contains(clsName.isEmpty() ? aCls.ClassName() : clsName);
}

// A name in the serializer's own table hides the same name in the global one, so one serializer
// can map a name to another class without disturbing the rest. Returns null when neither table
// knows the name.
const TClassInfo* TXMLSerializer::ClassFind(const QString& clsName) const
{
    if (fClassDico) {
        if (const TClassInfo* c = fClassDico->value(clsName, nullptr))
            return c;
    }
    TGlobalTables& g = globalTables();
    std::lock_guard<std::mutex> guard(g.lock);
    if (g.dico)
        return g.dico->value(clsName, nullptr);
    return nullptr;
}

// Follows the same order as ClassFind, own table before global, but from class to name.
// Alternative names are not found here, as registerIn keeps them out of the reverse tables. With
// registerRequired an unregistered class raises an error; otherwise its own name is used, and such
// a document loads only if something can create that name.
QString TXMLSerializer::ClassName(const TClassInfo& aCls, bool registerRequired) const
{
    if (fClassDicoRev) {
        auto it = fClassDicoRev->constFind(&aCls);
        if (it != fClassDicoRev->constEnd())
            return it.value();
    }
    {
        TGlobalTables& g = globalTables();
        std::lock_guard<std::mutex> guard(g.lock);
        if (g.dicoRev) {
            auto it = g.dicoRev->constFind(&aCls);
            if (it != g.dicoRev->constEnd())
                return it.value();
        }
    }
    if (registerRequired)
        throw Exception(QStringLiteral("TXMLSerializer.ClassName: unsupported class(") + aCls.ClassName()
                        + QStringLiteral(")"));
    return aCls.ClassName();
}

QString TXMLSerializer::ClassNameForInstance(const TRemotable* obj, bool registerRequired) const
{
    if (!obj)
        throw Exception(QStringLiteral("TXMLSerializer.ClassNameForInstance: unsupported class(nil)"));
    return ClassName(obj->ClassInfo(), registerRequired);
}

// Accepts the name the class would be saved under, its own name, or any name it is registered with
// in either table, all without regard to case. The tables are walked entry by entry because the
// reverse tables know a single name per class and would miss the alternatives.
bool TXMLSerializer::ClassNameForInstanceIsOk(const TRemotable* obj, const QString& nodeName) const
{
    if (!obj)
        return false;
    const TClassInfo& cls = obj->ClassInfo();
    if (nodeName.compare(ClassName(cls, false), Qt::CaseInsensitive) == 0
        || nodeName.compare(cls.ClassName(), Qt::CaseInsensitive) == 0)
        return true;
    auto matches = [&](const TXMLClassDico* dico) {
        if (!dico)
            return false;
        for (auto it = dico->constBegin(); it != dico->constEnd(); ++it)
            if (it.value() == &cls && it.key().compare(nodeName, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    if (matches(fClassDico.get()))
        return true;
    // The lock is taken only now because the ClassName call above takes and releases the same
    // mutex itself. Moving the guard to the top of the method would make it wait for itself.
    TGlobalTables& g = globalTables();
    std::lock_guard<std::mutex> guard(g.lock);
    return matches(g.dico.get());
}

// Returns null both for an unknown name and for a class that cannot be created, so callers report
// one error for the two cases.
std::unique_ptr<TRemotable> TXMLSerializer::NewObject(const QString& clsName) const
{
    const TClassInfo* cls = ClassFind(clsName);
    if (!cls || !cls->CanCreate())
        return nullptr;
    return cls->CreateInstance();
}

// ---------------------------------------------------------------------------
// Document building blocks

std::shared_ptr<TkwvDOMDocument> TXMLSerializer::XMLData()
{
    // The document is made on first use, with the settings as they are at that moment.
    // saveDocument drops it after each run, so the next save starts from a fresh one, and so does
    // the first access after a change of settings.
    if (!fXMLData) {
        fXMLData = GetDOM(QLatin1String(kKwvDOMVendorDescription))->createDocument();
        fXMLData->set_ManageNamespaces(false);
        fXMLData->set_ParserEncoding(fXMLSettings.Encoding());
        fXMLData->set_Encoding(fXMLSettings.Encoding());
        if (fXMLSettings.Standalone() == TxsStandaloneType::Yes)
            fXMLData->set_Standalone(QStringLiteral("yes"));
        // With a root id the document gets an outer element of that name, and the saved object
        // becomes its child. onStackPush expects the same element at depth 0 on loading, so writer
        // and reader must use the same setting.
        if (!fXMLSettings.XMLRootId().isEmpty())
            fXMLData->set_documentElement(fXMLData->createElement(fXMLSettings.XMLRootId()));
    }
    return fXMLData;
}

QString TXMLSerializer::XMLString()
{
    return XMLData()->xml();
}

void TXMLSerializer::SetXMLString(const QString& text)
{
    if (!XMLData()->loadxml(text))
        throw EXSSerializationException(XMLData()->reason());
}

// Appends to the parent, or makes the element the document's root when there is no parent. The
// name attribute carries the property name or array index passed by the caller; it depends on
// AddType, like the type attribute in NewProperty.
ElementPtr TXMLSerializer::NewNode(TkwvDOMElement* aParent, const QString& aNodeName, const QString& aPropertyName)
{
    auto doc = XMLData();
    ElementPtr node = doc->createElement(aNodeName);
    if (aParent)
        aParent->appendChild(node);
    else
        doc->set_documentElement(node);
    if (!aPropertyName.isEmpty() && AddType)
        node->setAttribute(QStringLiteral("name"), aPropertyName);
    return node;
}

ElementPtr TXMLSerializer::NewProperty(TkwvDOMElement* aRootNode, const QString& aPropertyName,
                                       const QString& aPropertyType)
{
    ElementPtr node;
    if (AddType) {
        // The property element is prefixed with the tag of the object element it sits in: property
        // Total of an element Order is tagged Order.Total. LoadProperty checks this prefix and
        // onStackPush recognises a property by the dot. Without AddType both the prefix and the
        // type are left out, a form the loader here does not take for properties.
        node = XMLData()->createElement(aRootNode->NodeNameRef() + QLatin1Char('.') + aPropertyName);
        aRootNode->appendChild(node);
        node->setAttribute(QStringLiteral("type"), aPropertyType);
    } else {
        node = XMLData()->createElement(aPropertyName);
        aRootNode->appendChild(node);
    }
    return node;
}

// ---------------------------------------------------------------------------
// Node tools

TkwvDOMElement* TXMLSerializer::FindNodeByName(TkwvDOMElement* aRootNode, const QString& aName)
{
    if (!aRootNode)
        return nullptr;
    for (const auto& child : aRootNode->ChildList()) {
        TkwvDOMElement* e = child->asElement();
        if (!e)
            continue;
        // The second condition matters when aName is empty: an element without a name attribute
        // also yields an empty value and must not count as a match.
        if (e->getAttribute(QStringLiteral("name")).compare(aName, Qt::CaseInsensitive) == 0
            && e->hasAttribute(QStringLiteral("name")))
            return e;
    }
    return nullptr;
}

TkwvDOMElement* TXMLSerializer::FindNodeByTag(TkwvDOMElement* aRootNode, const QString& aName)
{
    if (!aRootNode)
        return nullptr;
    for (const auto& child : aRootNode->ChildList()) {
        TkwvDOMElement* e = child->asElement();
        if (e && e->NodeNameRef().compare(aName, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

TkwvDOMElement* TXMLSerializer::FindNodeByTagPath(TkwvDOMElement* aRootNode, const QStringList& tags)
{
    // Without a starting node the search begins at the document element itself, so the first tag
    // names one of its children and not the root. An empty list returns the starting node.
    TkwvDOMElement* node = aRootNode ? aRootNode : XMLData()->documentElement().get();
    for (const QString& tag : tags) {
        node = FindNodeByTag(node, tag);
        if (!node)
            return nullptr;
    }
    return node;
}

TkwvDOMCharacterData* TXMLSerializer::GetNodeText(TkwvDOMElement* aNode)
{
    if (!aNode)
        return nullptr;
    // Returns the first text or CDATA child and ignores any further ones. CDATA must count, since
    // SaveProperty stores empty strings as an empty CDATA section.
    for (const auto& child : aNode->ChildList()) {
        const auto type = child->nodeType();
        if (type == TEXT_NODE || type == CDATA_SECTION_NODE)
            return static_cast<TkwvDOMCharacterData*>(child.get());
    }
    return nullptr;
}

// Tells an element with an empty value, which returns true, from one with no value at all. The
// loader depends on the difference: the first sets a string property to empty, the second leaves
// it alone.
bool TXMLSerializer::HasNodeValue(TkwvDOMElement* aNode, QString& value)
{
    if (TkwvDOMCharacterData* t = GetNodeText(aNode)) {
        value = t->data();
        return true;
    }
    value.clear();
    return false;
}

QString TXMLSerializer::GetNodeValue(TkwvDOMElement* aNode)
{
    QString v;
    HasNodeValue(aNode, v);
    return v;
}

// Replaces the content of the first text child, or appends a new text node if there is none. Child
// elements stay in place.
void TXMLSerializer::SetNodeValue(TkwvDOMElement* aNode, const QString& value)
{
    if (TkwvDOMCharacterData* t = GetNodeText(aNode)) {
        t->set_data(value);
        return;
    }
    aNode->appendChild(aNode->ownerDocumentObj()->createTextNode(value));
}

bool TXMLSerializer::GetNodeAttribute(TkwvDOMElement* aNode, const QString& name, QString& value)
{
    if (!aNode || !aNode->hasAttribute(name)) {
        value.clear();
        return false;
    }
    value = aNode->getAttribute(name);
    return true;
}

// ---------------------------------------------------------------------------
// Saving

namespace {

// Scrambles what is written through it with the program's key, byte i with
// key byte i modulo the key length, before handing it to the file.
class TXorWriteDevice : public QIODevice {
public:
    TXorWriteDevice(QIODevice* target, QByteArray key) : fTarget(target), fKey(std::move(key))
    {
        // With no key bytes the modulo in writeData would divide by zero, so an empty key is
        // refused before anything is written.
        if (fKey.isEmpty())
            throw Exception(QStringLiteral("TXMLSerializer.SaveToCryptedFile: empty scrambling key"));
        open(QIODevice::WriteOnly);
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override
    {
        // Works on a copy, as the caller's buffer is const. The key position counts from the start
        // of the output and not of the chunk: with a 4-byte key and 10 bytes already written, the
        // next byte uses key byte 10 % 4 = 2. The result thus does not depend on how the writer
        // splits its output.
        QByteArray chunk(data, len);
        const qint64 keyLen = fKey.size();
        for (qint64 i = 0; i < len; ++i)
            chunk[i] = char(chunk[i] ^ fKey[(fWritten + i) % keyLen]);
        if (!TFileWrite::WriteAll(*fTarget, chunk)) {
            setErrorString(fTarget->errorString());
            return -1;
        }
        // Advanced only after the whole chunk has gone out, which keeps the key position equal to
        // the number of bytes written so far.
        fWritten += len;
        return len;
    }

private:
    QIODevice* fTarget;
    QByteArray fKey;
    qint64 fWritten = 0;
};

QString propertyErrorMessage(const char* what, const QString& prop, const QString& cls)
{
    return QStringLiteral("XML Serializer. Cannot %1 property %2 of instance of %3").arg(QLatin1String(what), prop, cls);
}

} // namespace

// Only remembers the object; nothing is read from it until one of the SaveTo methods runs, so it
// must stay alive until then. A second call before that save is refused.
void TXMLSerializer::SaveObject(TRemotable* aInstance)
{
    if (fWriter || fParser || fRootObject)
        throw Exception(QStringLiteral("TXMLSerializer.xmlWriterStart: unexpected context for call"));
    fRootObject = aInstance;
}

// Common core of all save methods. While it runs, fWriter marks the serializer as busy, and
// SaveObjectLow reports each object to it. fWriter points to a local variable and must be cleared
// on every way out.
void TXMLSerializer::saveDocument(QIODevice& out, const char* operation)
{
    if (!fRootObject || fWriter || fParser)
        throw Exception(QStringLiteral("TXMLSerializer.%1: unexpected context for call").arg(QLatin1String(operation)));
    auto doc = XMLData();
    TXMLSerializerParserToXml writer(this, &out);
    fWriter = &writer;
    try {
        // The document element is the outer root-id element or null; in the latter case the
        // object's own element becomes the root.
        SaveObjectLow(doc->documentElement().get(), fRootObject, QString(), true);
        writer.Flush();
    } catch (...) {
        fWriter = nullptr;
        // Nothing of a failed save stays in the document.
        fXMLData.reset();
        throw;
    }
    fWriter = nullptr;
    // The root is cleared after a success only. A failed save leaves it set, so a SaveTo method
    // can be tried again without calling SaveObject first.
    fRootObject = nullptr;
    fXMLData.reset();
}

// The buffer writes into bytes, which is complete when saveDocument returns because the writer is
// flushed there. If the save fails the exception passes through and the partial bytes are lost
// with the local.
QByteArray TXMLSerializer::SaveToBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    saveDocument(buffer, "SaveToBytes");
    return bytes;
}

void TXMLSerializer::SaveToFile(const QString& aFileName)
{
    SaveToFile(aFileName, QFileDevice::Permissions());
}

void TXMLSerializer::SaveToFile(const QString& aFileName, QFileDevice::Permissions permissions)
{
    // Checked before the file is opened, although saveDocument checks again, so that a call in the
    // wrong state does not create a temporary file.
    if (!fRootObject || fWriter || fParser)
        throw Exception(QStringLiteral("TXMLSerializer.SaveToFile: unexpected context for call"));
    // The document goes to a temporary file that replaces the target only
    // once it is complete and synced: a failure or a power cut leaves the
    // previous file as it was.
    std::unique_ptr<QSaveFile> file = TFileTools::StreamOpenForWrite(aFileName);
    // Set on the temporary file before it is committed, so the target appears with these
    // permissions and is not first visible with the default ones. An empty set leaves the
    // permissions as they are.
    if (permissions)
        file->setPermissions(permissions);
    QString cause;
    bool written = true;
    try {
        saveDocument(*file, "SaveToFile");
    } catch (const EStreamError&) {
        // Stream errors are turned into the message below, with the file's own reason. Other
        // exceptions, such as a property that cannot be read, pass through unchanged; the
        // QSaveFile is then destroyed without a commit and the target stays as it was.
        written = false;
        cause = file->errorString();
    }
    // The short circuit keeps Commit from being called after a failed write, which would put a cut
    // document in the place of the old one.
    if (!written || !TFileWrite::Commit(*file, cause))
        throw Exception(QStringLiteral("TXMLSerializer.SaveToFile: can't write file ") + aFileName
                        + QStringLiteral(": ") + cause);
}

void TXMLSerializer::SaveToCryptedFile(const QString& aFileName)
{
    if (!fRootObject || fWriter || fParser)
        throw Exception(QStringLiteral("TXMLSerializer.SaveToCryptedFile: unexpected context for call"));
    const QByteArray key = TAppTools::CryptKey();
    std::unique_ptr<QSaveFile> file = TFileTools::StreamOpenForWrite(aFileName);
    QString cause;
    bool written = true;
    try {
        // The scrambler sits between the XML writer and the file and lives only inside the try
        // block. It is gone before the commit and does not outlive the file it points to. The
        // bytes replace the target in the same way as in SaveToFile.
        TXorWriteDevice scrambler(file.get(), key);
        saveDocument(scrambler, "SaveToCryptedFile");
    } catch (const EStreamError&) {
        written = false;
        cause = file->errorString();
    }
    if (!written || !TFileWrite::Commit(*file, cause))
        throw Exception(QStringLiteral("TXMLSerializer.SaveToCryptedFile: can't write file ") + aFileName
                        + QStringLiteral(": ") + cause);
}

// Writes one object and, through SaveProperty, the objects below it. A null object writes nothing.
// With createNode false the properties go straight into parentNode, which must then not be null.
void TXMLSerializer::SaveObjectLow(TkwvDOMElement* parentNode, TRemotable* obj, const QString& name, bool createNode)
{
    if (!obj)
        return;
    if (OnStartObjectSave) {
        ElementPtr nodeResult;
        bool skip = false;
        // The handler sees the object before any element exists for it; setting skip leaves the
        // whole object out of the document, and OnEndObjectSave is then not called for it.
        OnStartObjectSave(this, obj, name, parentNode, nodeResult, skip);
        if (skip)
            return;
    }
    ElementPtr created;
    TkwvDOMElement* node = parentNode;
    if (createNode) {
        created = NewNode(parentNode, ClassNameForInstance(obj, ClassesOptions.testFlag(scTonlyRegistered)), name);
        node = created.get();
        // The parent is pushed too, so that the writer can put out its start tag before the child
        // is finished. For objects in a property it is the property element, which an array pushes
        // and pops again for each item; stackPushNode recognises it as the same element.
        if (parentNode)
            fWriter->stackPushNode(parentNode);
    }
    fWriter->stackPushNode(node);

    const TRttiCache& props = TRttiCache::Get(*obj);
    for (const TRttiItem& item : props.PropInfoForRead()) {
        const TPropInfo& prop = *item.propInfo;
        // A property that is not stored gets no element. On loading the object then keeps whatever
        // value it already has for it.
        if (!prop.IsStored(*obj))
            continue;
        try {
            SaveProperty(node, obj, prop);
        } catch (const EStreamError&) {
            // The file, not the property, failed: its cause goes on as it is.
            throw;
        } catch (const std::exception& e) {
            // Nested objects are saved from inside SaveProperty, so a failure deep in the tree is
            // wrapped once at each object on the way up, and every layer names its own property
            // and class.
            throw EXSSetPropertyException(propertyErrorMessage("save", item.propName, obj->ClassInfo().ClassName()),
                                          std::current_exception(), exceptionText(e));
        }
    }

    // Pops must mirror the pushes: first the object's element, then its parent. The writer checks
    // the element against its stack and raises an error for any other order.
    fWriter->stackPopNode(node);
    if (createNode && parentNode)
        fWriter->stackPopNode(parentNode);
    // Called after the pops, when the element may still be held by the writer and not yet written.
    if (OnEndObjectSave)
        OnEndObjectSave(this, obj, name, node);
}

// Turns one property into one element whose type attribute names the form of the value, which
// LoadPropertyLow reads back. Integer, Int64 and Char are all written as Int64; on loading, the
// kind of the property decides the range allowed. Values without a text form, such as an absent
// date, may write no element.
void TXMLSerializer::SaveProperty(TkwvDOMElement* node, TRemotable* obj, const TPropInfo& prop)
{
    const QString& name = prop.Name();
    auto setText = [&](const QString& kind, const QString& text) {
        ElementPtr p = NewProperty(node, name, kind);
        SetNodeValue(p.get(), text);
    };
    auto joinInts = [](const std::vector<qint32>& v) {
        QStringList parts;
        for (qint32 n : v)
            parts.append(QString::number(n));
        return parts.join(QStringLiteral("; "));
    };
    switch (prop.Kind()) {
    case TPropKind::String: {
        const QString v = prop.GetString(*obj);
        if (v.isEmpty() && AddType) {
            // An empty CDATA section: the text node that an empty value
            // would give is dropped by the reader, and the value would not
            // come back empty.
            ElementPtr p = NewProperty(node, name, VariantTypeName(varUString));
            p->appendChild(XMLData()->createCDATASection(QString()));
        } else {
            setText(VariantTypeName(varUString), v);
        }
        break;
    }
    case TPropKind::Integer:
        setText(VariantTypeName(varInt64), QString::number(prop.GetInteger(*obj)));
        break;
    case TPropKind::Int64:
        setText(VariantTypeName(varInt64), QString::number(prop.GetInt64(*obj)));
        break;
    case TPropKind::Char:
        setText(VariantTypeName(varInt64), QString::number(int(prop.GetChar(*obj))));
        break;
    case TPropKind::Double:
        setText(VariantTypeName(varDouble), doubleToText(prop.GetDouble(*obj)));
        break;
    case TPropKind::Boolean:
        setText(kKindEnumeration, prop.GetBoolean(*obj) ? QStringLiteral("true") : QStringLiteral("false"));
        break;
    case TPropKind::Enum:
        setText(kKindEnumeration, prop.GetEnumName(*obj));
        break;
    case TPropKind::DateTime: {
        const auto v = prop.GetDateTime(*obj);
        // An absent date writes no element, so loading leaves the property untouched. An absent
        // decimal below is different: it writes an empty element of kind Object, which the loader
        // takes as the order to clear the property.
        if (v)
            setText(kKindXSDateTime, v->NativeToXS());
        break;
    }
    case TPropKind::Decimal: {
        const auto v = prop.GetDecimal(*obj);
        if (v)
            setText(kKindXSPrefix + ClassName(XSDecimalClassInfo(), true), v->NativeToXS());
        else
            NewProperty(node, name, kKindObject);
        break;
    }
    case TPropKind::Bytes: {
        const QByteArray v = prop.GetBytes(*obj);
        // An empty array is written too (without text), so that it loads
        // back empty instead of leaving the property as it was.
        setText(kKindArrayOf + QStringLiteral("Byte"), QString::fromLatin1(v.toBase64()));
        break;
    }
    case TPropKind::Object: {
        ElementPtr p = NewProperty(node, name, kKindObject);
        TRemotable* v = prop.GetObject(*obj);
        // A null object leaves the property element empty, and that loads back as null. With
        // soDotNetExport the class element is left out and the object's own properties are placed
        // directly in the property element.
        if (v)
            SaveObjectLow(p.get(), v, QString(), !StorageOptions.testFlag(soDotNetExport));
        break;
    }
    case TPropKind::ObjectArray: {
        const std::vector<TRemotable*> items = prop.GetObjects(*obj);
        ElementPtr p = NewProperty(node, name, kKindArray);
        // The index becomes the name attribute of the item. A null item writes nothing but still
        // uses its number, so an array of A, null, B gives items named 0 and 2. The loader goes by
        // document order and ignores these numbers.
        for (size_t i = 0; i < items.size(); ++i)
            SaveObjectLow(p.get(), items[i], QString::number(i), true);
        break;
    }
    case TPropKind::IntArray:
        setText(kKindArrayOf + QStringLiteral("Int32"), joinInts(prop.GetIntArray(*obj)));
        break;
    case TPropKind::EnumArray:
        setText(kKindArrayOf + kKindEnumeration, prop.GetEnumNames(*obj).join(QStringLiteral("; ")));
        break;
    case TPropKind::StringArray: {
        const QStringList items = prop.GetStringArray(*obj);
        ElementPtr p = NewProperty(node, name, kKindArrayOf + QStringLiteral("String"));
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Strings get an element each instead of a joined text, because a string may itself
            // contain the semicolon that separates the integer and enumeration lists. The tag Item
            // is what onStackPush lets through as plain content.
            ElementPtr item = XMLData()->createElement(QStringLiteral("Item"));
            p->appendChild(item);
            if (AddType)
                item->setAttribute(QStringLiteral("name"), QString::number(i));
            SetNodeValue(item.get(), items[i]);
        }
        break;
    }
    case TPropKind::Variant: {
        int code = varEmpty;
        const QVariant v = prop.GetVariant(*obj);
        const QString text = varToXSText(v, code);
        // Empty strings in a Variant need the CDATA section for the same reason as String
        // properties. Empty and null variants also have no text but keep their own kind, so the
        // test looks at the code as well.
        if (code == varUString && text.isEmpty() && AddType) {
            ElementPtr p = NewProperty(node, name, VariantTypeName(code));
            p->appendChild(XMLData()->createCDATASection(QString()));
        } else {
            setText(VariantTypeName(code), text);
        }
        break;
    }
    }
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// A limit of zero or less switches the check off. A document of exactly the limit is accepted.
void checkInputSize(qint64 size, qint64 limit, const QString& name)
{
    if (limit > 0 && size > limit)
        throw EXSSerializationException(
            QStringLiteral("TXMLSerializer: the document %1 is larger than %2 bytes").arg(name).arg(limit));
}

} // namespace

void TXMLSerializer::loadStart(std::unique_ptr<QIODevice> stream, const QString& name)
{
    // The size is checked before the stream is stored, so a refused document leaves the serializer
    // ready for another LoadFrom call. A stored stream is the sign of a load waiting for
    // LoadObject or LoadXmlData.
    checkInputSize(stream->size(), MaxInputSize, name);
    fInputStream = std::move(stream);
}

void TXMLSerializer::LoadFromFile(const QString& aFileName)
{
    if (fParser || fInputStream)
        throw Exception(QStringLiteral("TXMLSerializer.xmlReaderStart: unexpected context for call"));
    loadStart(TFileTools::StreamOpenForRead(aFileName), aFileName);
}

void TXMLSerializer::LoadFromCryptedFile(const QString& aFileName)
{
    if (fParser || fInputStream)
        throw Exception(QStringLiteral("TXMLSerializer.xmlReaderStart: unexpected context for call"));
    // Looks at the size on disk before the file is read into memory as a whole. LoadFromBytes then
    // checks the decoded bytes against the same limit.
    checkInputSize(QFileInfo(aFileName).size(), MaxInputSize, aFileName);
    LoadFromBytes(TAppTools::LoadByteArrayFromCryptedFile(aFileName));
}

// Stores a copy of the bytes in a buffer owned by the serializer, so the caller's array need not
// live until LoadObject runs. Like the file variants it only prepares the input; nothing is parsed
// here.
void TXMLSerializer::LoadFromBytes(const QByteArray& bytes)
{
    if (fParser || fInputStream)
        throw Exception(QStringLiteral("TXMLSerializer.xmlReaderStart: unexpected context for call"));
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    loadStart(std::move(buffer), QStringLiteral("in memory"));
}

// Reads the document into XMLData without creating any objects, for callers that want the DOM
// itself. It uses up the waiting stream, so LoadObject cannot follow without another LoadFrom
// call.
void TXMLSerializer::LoadXmlData()
{
    if (fParser || !fInputStream)
        throw Exception(QStringLiteral("TXMLSerializer.LoadXmlData: unexpected context for call"));
    TkwvXmlToDomParser reader;
    reader.writeFromStream(XMLData(), fInputStream.get());
    fInputStream.reset();
}

TRemotable* TXMLSerializer::LoadObjectInto(TRemotable* aInstance, std::unique_ptr<TRemotable>* created)
{
    if (fParser || !fInputStream)
        throw Exception(QStringLiteral("TXMLSerializer.LoadObject: unexpected context for call"));
    // The parser calls back into this serializer while it reads, and fParser is how
    // LoadObjectChild finds the objects it has already built. It must be set before the stream is
    // read.
    fParserObj = std::make_unique<TXMLSerializerParserToDom>(this, aInstance);
    fParser = fParserObj.get();
    // On failure the job stays set: the serializer is only freed then.
    fParser->writeFromStream(XMLData(), fInputStream.get());
    // Must follow the complete read, because this is where the properties of a given root are set.
    // For a root created by the loader there is nothing deferred and the call returns at once.
    fParser->finishDeferredRoot();
    TRemotable* root = fParser->getNewInstanceRoot();
    if (created)
        *created = fParser->takeCreatedRoot();
    fParser = nullptr;
    fParserObj.reset();
    fInputStream.reset();
    return root;
}

TRemotable* TXMLSerializer::LoadObject(TRemotable* aInstance)
{
    return LoadObjectInto(aInstance, nullptr);
}

std::unique_ptr<TRemotable> TXMLSerializer::LoadObject()
{
    std::unique_ptr<TRemotable> created;
    TRemotable* root = LoadObjectInto(nullptr, &created);
    if (created && created.get() == root)
        return created;
    // A load handler supplied the root: it is ours to hand over.
    return std::unique_ptr<TRemotable>(root);
}

// Objects that need no parent pass through untouched. GiveParent returns null when it accepts the
// parent and otherwise the class it expected, which goes into the error message.
void TXMLSerializer::giveParentToSerialized(TRemotable* parent, TRemotable* child)
{
    auto* needParent = dynamic_cast<TXMLSerializableNeedParent*>(child);
    if (!needParent)
        return;
    if (const TClassInfo* expected = needParent->GiveParent(parent))
        throw EXSSerializationException(
            QStringLiteral("TXMLSerializer.giveParentToSerialized: object %1 wait a parent of class %2, and received a "
                           "parent of class %3!")
                .arg(child->ClassInfo().ClassName(), expected->ClassName(),
                     parent ? parent->ClassInfo().ClassName() : QStringLiteral("nil")));
}

std::unique_ptr<TRemotable> TXMLSerializer::LoadObjectChild(TRemotable* parent, TkwvDOMElement* element,
                                                            bool* isReference)
{
    if (!fParser)
        throw Exception(QStringLiteral("TXMLSerializer.LoadObjectChild: unexpected context for call"));
    bool owned = true;
    // The usual case: the object was completed while streaming and has been waiting under its
    // element. Taking it here hands it over once; a second request for the same element would find
    // nothing.
    std::unique_ptr<TRemotable> child = fParser->getWaitingNode(element, &owned);
    if (isReference)
        *isReference = child && !owned;
    if (!child) {
        // Not built while streaming (its creation was skipped then): build
        // it from the element as it stands.
        const QString name = element->NodeNameRef();
        TRemotable* inst = nullptr;
        bool skip = false;
        if (OnStartObjectLoad)
            OnStartObjectLoad(this, inst, name, element, false, skip);
        // This owned is the object and hides the bool of the same name outside the block. After
        // the block the bool counts again, and it is true for an object built here, because
        // getWaitingNode found nothing.
        std::unique_ptr<TRemotable> owned(inst);
        if (skip) {
            // A supplied reference goes to the property as it is.
            if (!owned)
                return nullptr;
            if (isReference)
                *isReference = true;
            giveParentToSerialized(parent, owned.get());
            return owned;
        }
        if (!owned) {
            owned = NewObject(name);
            if (!owned)
                throw EXSSerializationException(QStringLiteral("Xml node ") + name
                                                + QStringLiteral(" invalid, persistent class not found"));
        } else if (!ClassNameForInstanceIsOk(owned.get(), name)) {
            throw EXSSerializationException(QStringLiteral("Xml node ") + name
                                            + QStringLiteral(" invalid, should match class ")
                                            + owned->ClassInfo().ClassName());
        }
        // From here the node info owns the object, so a failure while its properties load frees it
        // in the catch block. After success Release moves the ownership to child.
        TXMLSerializerNodeInfo info(name, owned.release(), true);
        try {
            LoadObjectLowProps(info, element);
        } catch (...) {
            info.FreeOnError();
            throw;
        }
        child.reset(info.Release());
    }
    if (child) {
        try {
            giveParentToSerialized(parent, child.get());
        } catch (...) {
            // An object that belongs to a load handler is let go before the exception leaves,
            // since the unique_ptr would otherwise delete it.
            if (!owned)
                (void)child.release();
            throw;
        }
    }
    return child;
}

// Loads the property elements still present under an object. While streaming, endProperty has
// already loaded and removed those it could, so often little is left. For a given root, or an
// object created late, all of them are still here. A child that is not an element is refused.
void TXMLSerializer::LoadObjectLowProps(TXMLSerializerNodeInfo& nodeInfo, TkwvDOMElement* element)
{
    // A copy: each loaded property element is removed from the element.
    const auto& list = element->ChildList();
    const std::vector<std::shared_ptr<TkwvDOMNodeBase>> children(list.begin(), list.end());
    for (const auto& child : children) {
        TkwvDOMElement* e = child->asElement();
        if (!e)
            throw EXSSerializationException(QStringLiteral("XML invalid: unknown or unexpected node ")
                                            + child->nodeName());
        LoadProperty(nodeInfo, e);
        element->removeChild(child);
    }
    if (!nodeInfo.Staged.empty()) {
        // Every value was read: now they are set.
        std::vector<std::function<void(TRemotable&)>> staged;
        // The setters are swapped out first, so the node info no longer holds them while they run.
        // They run in document order, and OnEndObjectLoad comes after them so that the handler
        // sees the finished object.
        staged.swap(nodeInfo.Staged);
        for (auto& set : staged)
            set(*nodeInfo.Instance);
    }
    if (OnEndObjectLoad)
        OnEndObjectLoad(this, nodeInfo.Instance, nodeInfo.NodeName, element);
}

void TXMLSerializer::LoadProperty(TXMLSerializerNodeInfo& nodeInfo, TkwvDOMElement* element)
{
    const QString& elementName = element->NodeNameRef();
    const qsizetype n = nodeInfo.NodeName.size();
    QString propName;
    // With node name Order, the tag Order.Total gives the property Total. Order alone,
    // Orders.Total and Order. all leave propName empty and are refused below. The prefix ignores
    // case.
    if (elementName.size() > n && elementName.at(n) == QLatin1Char('.')
        && QStringView(elementName).left(n).compare(nodeInfo.NodeName, Qt::CaseInsensitive) == 0)
        propName = QStringView(elementName).mid(n + 1).trimmed().toString();
    if (propName.isEmpty())
        throw EXSSerializationException(QStringLiteral("XML invalid: unknown or unexpected node ") + elementName);

    TRemotable* obj = nodeInfo.Instance;
    const QString className = obj->ClassInfo().ClassName();
    try {
        const TPropInfo* prop = nodeInfo.Props().PropInfoForWrite(propName);
        // A property the class does not have is logged and skipped, so a document that holds
        // unknown properties still loads. A known property with a bad value is an error.
        if (!prop) {
            LogError(propertyErrorMessage("load", propName, className));
            return;
        }
        LoadPropertyLow(nodeInfo, element, *prop);
    } catch (const std::exception& e) {
        EXSSetPropertyException error(propertyErrorMessage("load", propName, className), std::current_exception(),
                                      exceptionText(e));
        // The handler can return true to accept the failure; the property then keeps its value and
        // loading goes on with the next one. Otherwise the wrapped error ends the load.
        if (OnPropertyLoadError && OnPropertyLoadError(this, obj, propName, error))
            return;
        throw error;
    }
}

namespace {

[[noreturn]] void kindNotSupported(const QString& kind, const TPropInfo& prop)
{
    throw EXSSerializationException(QStringLiteral("XML kind %1 unsupported for property %2 (%3)")
                                        .arg(kind, prop.FullName(), PropKindName(prop.Kind())));
}

// Maps a name to its ordinal without regard to case or surrounding blanks. An unknown name raises
// an error instead of choosing a default value.
int enumValueReq(const TEnumInfo& info, const QString& text)
{
    const int ordinal = info.OrdinalOf(text.trimmed(), Qt::CaseInsensitive);
    if (ordinal == kUnknownEnumOrdinal)
        throw EXSSerializationException(QStringLiteral("GetEnumValueReq: value '") + text + QStringLiteral("' invalid"));
    return ordinal;
}

// Stricter than textToBool: only the two words count, so "1" is refused for an element of kind
// Enumeration.
bool boolValueReq(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    throw EXSSerializationException(QStringLiteral("GetEnumValueReq: value '") + text + QStringLiteral("' invalid"));
}

// Objects read for a property, held until the property takes them. A
// reference that a load handler keeps is let go, never freed.
class TLoadedObjects {
public:
    TLoadedObjects() = default;
    TLoadedObjects(const TLoadedObjects&) = delete;
    TLoadedObjects& operator=(const TLoadedObjects&) = delete;
    ~TLoadedObjects()
    {
        // Runs before the vector's own destructor, which would delete what is still held.
        // Releasing the references first leaves only objects made by the loader to be deleted.
        // After takeOne or takeAll the lists are empty and nothing happens here.
        for (size_t i = 0; i < fItems.size(); ++i)
            if (fReferences[i])
                (void)fItems[i].release();
    }

    void add(std::unique_ptr<TRemotable> item, bool reference)
    {
        fItems.push_back(std::move(item));
        fReferences.push_back(reference);
    }
    // Raises, as the property would, when an object does not fit it.
    void checkFits(const TPropInfo& prop) const
    {
        // Null entries pass, since a null object is a valid value for a property.
        for (const auto& item : fItems)
            if (item && !item->InheritsFrom(*prop.ItemClass()))
                throw Exception(QStringLiteral("TPropInfo.SetObject: an object of class %1 does not fit %2 (class %3)")
                                    .arg(item->ClassInfo().ClassName(), prop.FullName(), prop.ItemClass()->ClassName()));
    }
    // With no object read the result is null, which clears the property. Ownership passes to the
    // caller, and the reference flags go with the list.
    std::unique_ptr<TRemotable> takeOne()
    {
        std::unique_ptr<TRemotable> one = fItems.empty() ? nullptr : std::move(fItems.front());
        fItems.clear();
        fReferences.clear();
        return one;
    }
    std::vector<std::unique_ptr<TRemotable>> takeAll()
    {
        std::vector<std::unique_ptr<TRemotable>> all;
        all.swap(fItems);
        fReferences.clear();
        return all;
    }

private:
    std::vector<std::unique_ptr<TRemotable>> fItems;
    std::vector<bool> fReferences;
};

// Sets a value read for an instance: at once, or once every property of a
// given root instance has been read.
void putValue(TXMLSerializerNodeInfo& info, std::function<void(TRemotable&)> set)
{
    // The setter must hold its values by copy: for a deferred root it runs after the property
    // element and the locals of the reading method are gone.
    if (info.Deferred)
        info.Staged.push_back(std::move(set));
    else
        set(*info.Instance);
}

// The same for the objects of an Object or ObjectArray property.
void putObjects(TXMLSerializerNodeInfo& info, const TPropInfo& prop, std::shared_ptr<TLoadedObjects> objects)
{
    // Checked while reading and not left to the setter. For a deferred root a misfit would
    // otherwise show up only after other properties had already been changed.
    objects->checkFits(prop);
    const TPropInfo* p = &prop;
    // std::function needs a callable that can be copied, which a lambda holding a unique_ptr is
    // not; the shared_ptr to the object list solves that. If the setter is never run, dropping it
    // frees the objects.
    putValue(info, [p, objects](TRemotable& o) {
        if (p->Kind() == TPropKind::Object)
            p->SetObject(o, objects->takeOne());
        else
            p->SetObjects(o, objects->takeAll());
    });
}

} // namespace

// Chooses by the type attribute first and by the property's kind second. Each branch converts the
// whole value before it hands a setter to putValue, so a bad value leaves the property unchanged.
// The order of the tests matters: the "ArrayOf" prefix comes before the variant names, which also
// contain entries such as ArrayOfInt32.
void TXMLSerializer::LoadPropertyLow(TXMLSerializerNodeInfo& nodeInfo, TkwvDOMElement* element, const TPropInfo& prop)
{
    TRemotable& obj = *nodeInfo.Instance;
    const TPropInfo* p = &prop;
    const QString kind = element->getAttribute(QStringLiteral("type"));
    QString text;
    const bool hasText = HasNodeValue(element, text);

    if (kind.compare(kKindEnumeration, Qt::CaseInsensitive) == 0) {
        if (!hasText)
            return;
        if (prop.Kind() == TPropKind::Boolean) {
            const bool v = boolValueReq(text);
            putValue(nodeInfo, [p, v](TRemotable& o) { p->SetBoolean(o, v); });
        } else if (prop.Kind() == TPropKind::Enum) {
            const int v = enumValueReq(*prop.EnumInfo(), text);
            putValue(nodeInfo, [p, v](TRemotable& o) { p->SetEnum(o, v); });
        } else
            kindNotSupported(kind, prop);
        return;
    }
    if (kind.compare(kKindXSDateTime, Qt::CaseInsensitive) == 0) {
        if (prop.Kind() != TPropKind::DateTime)
            throw EXSSerializationException(QStringLiteral("Value type for xml property ") + prop.Name()
                                            + QStringLiteral(" is invalid, should match class TXSDateTime"));
        // No text means that the property keeps its value, and the same holds for the other scalar
        // kinds. Clearing a date or a decimal is done by an empty element of kind Object.
        if (!hasText)
            return;
        TXSDateTime v = prop.GetDateTime(obj).value_or(TXSDateTime());
        v.XSToNative(text);
        putValue(nodeInfo, [p, v](TRemotable& o) { p->SetDateTime(o, v); });
        return;
    }
    if (kind.startsWith(kKindXSPrefix, Qt::CaseInsensitive)) {
        const QString clsName = kind.mid(kKindXSPrefix.size());
        if (prop.Kind() != TPropKind::Decimal && prop.Kind() != TPropKind::DateTime)
            throw EXSSerializationException(QStringLiteral("Value type for xml property ") + prop.Name()
                                            + QStringLiteral(" is invalid, should inherit from class TRemotableXS"));
        const TClassInfo& expected = prop.Kind() == TPropKind::Decimal ? XSDecimalClassInfo() : XSDateTimeClassInfo();
        // Three spellings are accepted: the class's own name, the name it is registered under, and
        // any alternative name that leads to the same class. "XS:TXSDecimal" and "XS:Decimal"
        // therefore both fit a Decimal property.
        bool fits = clsName.compare(expected.ClassName(), Qt::CaseInsensitive) == 0
            || clsName.compare(ClassName(expected, false), Qt::CaseInsensitive) == 0 || ClassFind(clsName) == &expected;
        if (!fits)
            throw EXSSerializationException(QStringLiteral("Value type for xml property ") + prop.Name()
                                            + QStringLiteral(" is invalid, should match class ") + expected.ClassName());
        if (!hasText)
            return;
        if (prop.Kind() == TPropKind::Decimal) {
            TXSDecimal v = prop.GetDecimal(obj).value_or(TXSDecimal());
            v.XSToNative(text);
            putValue(nodeInfo, [p, v](TRemotable& o) { p->SetDecimal(o, v); });
        } else {
            TXSDateTime v = prop.GetDateTime(obj).value_or(TXSDateTime());
            v.XSToNative(text);
            putValue(nodeInfo, [p, v](TRemotable& o) { p->SetDateTime(o, v); });
        }
        return;
    }
    if (kind.compare(kKindObject, Qt::CaseInsensitive) == 0) {
        TkwvDOMElement* childElement = nullptr;
        // Takes the first element among the children. The inner assignment leaves childElement
        // null if there is none, and the branches below treat that as an absent value.
        for (const auto& c : element->ChildList())
            if ((childElement = c->asElement()))
                break;
        switch (prop.Kind()) {
        case TPropKind::Object: {
            auto objects = std::make_shared<TLoadedObjects>();
            if (childElement) {
                bool reference = false;
                std::unique_ptr<TRemotable> child = LoadObjectChild(&obj, childElement, &reference);
                // The child may be null when a handler skipped it without supplying an object; the
                // property is then set to null as well.
                objects->add(std::move(child), reference);
            }
            putObjects(nodeInfo, prop, std::move(objects));
            return;
        }
        case TPropKind::Decimal:
            if (!childElement)
                putValue(nodeInfo, [p](TRemotable& o) { p->SetDecimal(o, std::nullopt); });
            return;
        case TPropKind::DateTime:
            if (!childElement)
                putValue(nodeInfo, [p](TRemotable& o) { p->SetDateTime(o, std::nullopt); });
            return;
        default:
            kindNotSupported(kind, prop);
        }
    }
    if (kind.compare(kKindArray, Qt::CaseInsensitive) == 0 || kind.compare(kKindDynArray, Qt::CaseInsensitive) == 0) {
        loadArray(nodeInfo, element, prop, QStringLiteral("Object"));
        return;
    }
    if (kind.startsWith(kKindArrayOf, Qt::CaseInsensitive)) {
        loadArray(nodeInfo, element, prop, kind.mid(kKindArrayOf.size()));
        return;
    }

    // The variant rule: the kind names the type of the value.
    const int code = VariantTypeFromName(kind);
    if (code < 0)
        throw EXSSerializationException(QStringLiteral("Property type ") + kind + QStringLiteral(" unknown"));
    // Comes after the kind check, so an unknown kind is reported even for an element without text.
    if (!hasText)
        return;
    const TVarValue val = parseVariant(code, text, fXMLSettings.XSNormalization());
    switch (prop.Kind()) {
    case TPropKind::String: {
        const QString v = varToString(val);
        putValue(nodeInfo, [p, v](TRemotable& o) { p->SetString(o, v); });
        break;
    }
    case TPropKind::Integer: {
        const qint64 n = varToInt64(val, text);
        // All integer kinds are read as 64 bits, so the narrowing happens here. 2147483648 is read
        // without trouble and then refused, where a plain cast would have made it negative.
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            rangeError(n, "Integer");
        putValue(nodeInfo, [p, n](TRemotable& o) { p->SetInteger(o, qint32(n)); });
        break;
    }
    case TPropKind::Int64: {
        const qint64 n = varToInt64(val, text);
        putValue(nodeInfo, [p, n](TRemotable& o) { p->SetInt64(o, n); });
        break;
    }
    case TPropKind::Char: {
        const qint64 n = varToInt64(val, text);
        // Char properties are saved as the number of a UTF-16 unit: 65 stands for "A". Values
        // above 0xFFFF do not fit a char16_t.
        if (n < 0 || n > 0xFFFF)
            rangeError(n, "Char");
        putValue(nodeInfo, [p, n](TRemotable& o) { p->SetChar(o, char16_t(n)); });
        break;
    }
    case TPropKind::Double: {
        const double v = varToDouble(val, text);
        putValue(nodeInfo, [p, v](TRemotable& o) { p->SetDouble(o, v); });
        break;
    }
    case TPropKind::Boolean: {
        const bool v = varToBool(val, text);
        putValue(nodeInfo, [p, v](TRemotable& o) { p->SetBoolean(o, v); });
        break;
    }
    case TPropKind::Enum: {
        const qint64 n = varToInt64(val, text);
        // Accepts an enumeration given as a number instead of a name. The ordinal must lie between
        // 0 and one less than the number of values.
        if (n < 0 || n >= prop.EnumInfo()->Count())
            rangeError(n, "enumeration");
        putValue(nodeInfo, [p, n](TRemotable& o) { p->SetEnum(o, int(n)); });
        break;
    }
    case TPropKind::Variant: {
        const QVariant v = varToQVariant(val);
        putValue(nodeInfo, [p, v](TRemotable& o) { p->SetVariant(o, v); });
        break;
    }
    case TPropKind::DateTime:
        if (auto* dt = std::get_if<QDateTime>(&val.v)) {
            const TXSDateTime v(*dt);
            putValue(nodeInfo, [p, v](TRemotable& o) { p->SetDateTime(o, v); });
            break;
        }
        // Does not return, so there is no fall through into the default branch. It is reached when
        // the kind is not Date, for example an Int64 given for a date property.
        kindNotSupported(kind, prop);
    default:
        kindNotSupported(kind, prop);
    }
}

// Reads the kinds Array, DynArray and ArrayOf. Unlike the scalar kinds, an element without content
// does set the property, namely to an empty array. The item kind must agree with the property's
// kind; there is no conversion between array types.
void TXMLSerializer::loadArray(TXMLSerializerNodeInfo& nodeInfo, TkwvDOMElement* element, const TPropInfo& prop,
                               const QString& itemKind)
{
    TRemotable& obj = *nodeInfo.Instance;
    const TPropInfo* p = &prop;
    const QString tail = QStringLiteral(": unsupported type for property ") + obj.ClassInfo().ClassName()
        + QLatin1Char('.') + prop.Name();
    const bool isArray = prop.Kind() == TPropKind::ObjectArray || prop.Kind() == TPropKind::IntArray
        || prop.Kind() == TPropKind::EnumArray || prop.Kind() == TPropKind::StringArray
        || prop.Kind() == TPropKind::Bytes;
    if (!isArray)
        throw EXSSerializationException(QStringLiteral("XML DynArray: unsupported type(nil) for property ")
                                        + obj.ClassInfo().ClassName() + QLatin1Char('.') + prop.Name());
    QString text;
    HasNodeValue(element, text);
    // Splits the joined form written by SaveProperty: "1; 2; 3" gives three trimmed parts. Blank
    // text gives no part at all, where split would return one empty string. A trailing semicolon
    // does leave an empty last part, which the integer and enumeration branches refuse.
    auto parts = [&]() {
        QStringList out;
        if (text.trimmed().isEmpty())
            return out;
        for (const QString& p : text.split(QLatin1Char(';')))
            out.append(p.trimmed());
        return out;
    };

    if (itemKind.compare(QLatin1String("Object"), Qt::CaseInsensitive) == 0) {
        if (prop.Kind() != TPropKind::ObjectArray)
            throw EXSSerializationException(QStringLiteral("XML DynArray(Obj)") + tail);
        // On failure the items made so far are freed with the list.
        auto items = std::make_shared<TLoadedObjects>();
        for (const auto& c : element->ChildList()) {
            TkwvDOMElement* e = c->asElement();
            if (!e)
                continue;
            bool reference = false;
            std::unique_ptr<TRemotable> item = LoadObjectChild(&obj, e, &reference);
            // An item that a handler skipped is left out, so the array closes up and holds no null
            // in its place.
            if (item)
                items->add(std::move(item), reference);
        }
        putObjects(nodeInfo, prop, std::move(items));
    } else if (itemKind.compare(QLatin1String("Int32"), Qt::CaseInsensitive) == 0) {
        if (prop.Kind() != TPropKind::IntArray)
            throw EXSSerializationException(QStringLiteral("XML DynArray(Int32)") + tail);
        std::vector<qint32> values;
        for (const QString& p : parts()) {
            bool ok = false;
            const qint32 n = p.toInt(&ok);
            if (!ok)
                throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(p));
            values.push_back(n);
        }
        putValue(nodeInfo, [p, values](TRemotable& o) { p->SetIntArray(o, values); });
    } else if (itemKind.compare(QLatin1String("Byte"), Qt::CaseInsensitive) == 0) {
        if (prop.Kind() != TPropKind::Bytes)
            throw EXSSerializationException(QStringLiteral("XML DynArray(Byte)") + tail);
        // Without the abort option Qt skips characters that are not Base64 and returns whatever
        // remains; with it, damaged data is reported as an error.
        const auto decoded = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw EConvertError(QStringLiteral("Invalid Base64 data"));
        const QByteArray bytes = *decoded;
        putValue(nodeInfo, [p, bytes](TRemotable& o) { p->SetBytes(o, bytes); });
    } else if (itemKind.compare(kKindEnumeration, Qt::CaseInsensitive) == 0) {
        if (prop.Kind() != TPropKind::EnumArray)
            throw EXSSerializationException(QStringLiteral("XML DynArray(Enumeration)") + tail);
        std::vector<int> values;
        for (const QString& p : parts())
            values.push_back(enumValueReq(*prop.EnumInfo(), p));
        putValue(nodeInfo, [p, values](TRemotable& o) { p->SetEnumArray(o, values); });
    } else if (itemKind.compare(QLatin1String("String"), Qt::CaseInsensitive) == 0) {
        if (prop.Kind() != TPropKind::StringArray)
            throw EXSSerializationException(QStringLiteral("XML DynArray(String)") + tail);
        QStringList values;
        for (const auto& c : element->ChildList()) {
            TkwvDOMElement* e = c->asElement();
            if (!e)
                continue;
            // The text of each element is taken as it is, and an element without text gives an
            // empty string, so empty items keep their place in the list.
            values.append(GetNodeValue(e));
        }
        putValue(nodeInfo, [p, values](TRemotable& o) { p->SetStringArray(o, values); });
    } else if (itemKind.compare(QLatin1String("Int"), Qt::CaseInsensitive) == 0) {
        throw EXSSerializationException(QStringLiteral("XML DynArray(Int)") + tail);
    } else {
        throw EXSSerializationException(QStringLiteral("XML DynArray(?? ") + itemKind + QStringLiteral(")") + tail);
    }
}

// ---------------------------------------------------------------------------
// Streaming writer

TXMLSerializerParserToXml::TXMLSerializerParserToXml(TXMLSerializer* serializer, QIODevice* stream)
    : fSerializer(serializer)
    , fTextWriter(std::make_unique<TkwvStreamWriter>(stream, serializer->XMLData()->ParserEncoding(), 4096))
    , fExport(serializer->StorageOptions.testFlag(soDotNetExport))
{
    // The base writer starts with the declaration switched on; writeDeclarationOnce switches it
    // off after it has been written, so that later nodes do not bring it again.
    set_IncludeXmlDecl(true);
    set_IncludeOuter(true);
    set_ManageNamespaces(serializer->XMLData()->ManageNamespaces());
    startOnWriter(fTextWriter.get());
}

TXMLSerializerParserToXml::~TXMLSerializerParserToXml()
{
    writeEnd();
}

// Dropping a written element from its parent is what lets its memory go during the save. The root
// element has the document as its parent; an element that was already detached is ignored.
void TXMLSerializerParserToXml::removeFromParent(TkwvDOMElement* element)
{
    TkwvDOMNodeBase* parent = element->parentNodeObj();
    if (!parent)
        return;
    parent->removeChild(element->shared_from_this());
}

// Runs when the first element is about to be written, as the declaration must come before it. The
// flag is set before the writing starts, so it happens once per writer.
void TXMLSerializerParserToXml::writeDeclarationOnce(TkwvDOMElement* anyElement)
{
    if (fDeclWritten)
        return;
    fDeclWritten = true;
    fLevel = 0;
    if (TkwvDOMDocument* doc = anyElement->ownerDocumentObj())
        writeNode(doc->get_xmlDeclNodeForced());
    set_IncludeXmlDecl(false);
}

// fStack holds the path of open elements and possibly one more at its end, popped but not yet
// written; fStackLevel is the index of the innermost open one. Keeping the last popped element
// lets it be pushed again, as an array does for its property element. The check at the top allows
// exactly these two states.
void TXMLSerializerParserToXml::stackPushNode(TkwvDOMElement* element)
{
    const int last = int(fStack.size()) - 1;
    if (fStackLevel != last && fStackLevel != last - 1)
        throw Exception(QStringLiteral("TXMLSerializerParserToXml.stackPushNode: unexpected ctx"));
    ++fStackLevel;
    if (fStackLevel < int(fStack.size())) {
        if (fStack[size_t(fStackLevel)].element.get() != element) {
            // A new sibling: the previous one is complete.
            stackFlushLast();
            fStack.push_back({ std::static_pointer_cast<TkwvDOMElement>(element->shared_from_this()), -1 });
        }
    } else {
        fStack.push_back({ std::static_pointer_cast<TkwvDOMElement>(element->shared_from_this()), -1 });
    }
}

// Closes the innermost open element without writing it; it stays as the last entry until a
// sibling, its parent's pop or Flush completes it. A closed child that still follows it is written
// first. For an object inside a property, popping the property writes the object but keeps the
// property itself.
void TXMLSerializerParserToXml::stackPopNode(TkwvDOMElement* element)
{
    if (fStackLevel < 0 || fStackLevel >= int(fStack.size()) || fStack[size_t(fStackLevel)].element.get() != element)
        throw Exception(QStringLiteral("TXMLSerializerParserToXml.stackPopNode: unexpected ctx"));
    const int last = int(fStack.size()) - 1;
    if (last > fStackLevel) {
        if (last != fStackLevel + 1)
            throw Exception(QStringLiteral("TXMLSerializerParserToXml.stackPopNode: unexpected ctx(2)"));
        stackFlushLast();
    }
    --fStackLevel;
}

// Makes sure that the start tags of entry k and of its ancestors are out, working from the root
// down, and then writes the finished children that stand before childInProgress. A count of -1
// means that the start tag is still missing; from 0 on it counts the children written one by one.
void TXMLSerializerParserToXml::stackFlushNodeHeader(int k, TkwvDOMElement* childInProgress)
{
    TXmlStack& entry = fStack[size_t(k)];
    if (k > 0)
        stackFlushNodeHeader(k - 1, entry.element.get());
    else
        writeDeclarationOnce(entry.element.get());
    if (entry.count < 0) {
        // The level is set before each write because the recursion above and the nested writes
        // change it.
        fLevel = k;
        if (!entry.element->writeHeaderToXml(*this))
            throw Exception(QStringLiteral("TXMLSerializerParserToXml.stackFlushNodeHeader: unexpected result"));
        entry.count = 0;
    }
    if (!childInProgress)
        throw Exception(QStringLiteral("TXMLSerializerParserToXml.stackFlushNodeHeader: unexpected ctx"));
    // The children before the one being completed are complete: write them
    // whole and let them go.
    for (;;) {
        const auto& children = entry.element->ChildList();
        // childInProgress must be a child of this element. Running out of children without meeting
        // it means that the stack and the document no longer agree.
        if (children.empty())
            throw Exception(QStringLiteral("TXMLSerializerParserToXml.stackFlushNodeHeader: unexpected ctx (2)"));
        std::shared_ptr<TkwvDOMNodeBase> first = children.front();
        if (first.get() == childInProgress)
            break;
        fLevel = k;
        writeNode(first);
        entry.element->removeChild(first);
        ++entry.count;
    }
}

// Writes the last entry and removes it from the stack and the document. If its start tag is not
// out yet, the element is written whole; otherwise only the children left and the end tag are
// missing. The ancestors' start tags and earlier siblings go out first, which keeps the document
// in order.
void TXMLSerializerParserToXml::stackFlushLast()
{
    const int k = int(fStack.size()) - 1;
    TXmlStack& entry = fStack[size_t(k)];
    // A copy of the shared pointer: the element must survive its removal from the parent and from
    // the stack.
    ElementPtr element = entry.element;
    if (k > 0)
        stackFlushNodeHeader(k - 1, element.get());
    else
        writeDeclarationOnce(element.get());
    if (entry.count < 0) {
        fLevel = k;
        writeNode(element);
    } else {
        while (!element->ChildList().empty()) {
            std::shared_ptr<TkwvDOMNodeBase> child = element->ChildList().front();
            fLevel = k;
            writeNode(child);
            element->removeChild(child);
        }
        fLevel = k;
        element->writeFooterToXml(*this);
    }
    removeFromParent(element.get());
    fStack.pop_back();
}

// Every push must have been popped by now, which leaves at most the root waiting. Writing it
// completes the document, and the text writer then passes on what it still buffers.
void TXMLSerializerParserToXml::Flush()
{
    if (fStackLevel != -1 || fStack.size() > 1)
        throw Exception(QStringLiteral("TXMLSerializerParserToXml.Flush: unexpected ctx"));
    if (!fStack.empty())
        stackFlushLast();
    fStack.clear();
    fTextWriter->Flush();
}

void TXMLSerializerParserToXml::beforeWriteNode(TkwvDOMNodeBase* node)
{
    TkwvDomToXmlParser::beforeWriteNode(node);
    // The export form renames elements and adds attributes in the document itself. This does not
    // disturb a later save, since written elements are removed and saveDocument drops the document
    // at the end.
    if (!fExport)
        return;
    if (TkwvDOMElement* e = node->asElement()) {
        if (e->NodeNameRef() == QLatin1String("Type_"))
            e->change_nodeName(QStringLiteral("Type"));
        else if (e->NodeNameRef() == QLatin1String("CommandSerial")) {
            e->setAttribute(QStringLiteral("xmlns:xsi"), QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"));
            e->setAttribute(QStringLiteral("xmlns:xsd"), QStringLiteral("http://www.w3.org/2001/XMLSchema"));
        }
    }
}

void TXMLSerializerParserToXml::writeAttribute(const QString& name, const QString& value)
{
    if (fExport && name == QLatin1String("Type_"))
        TkwvDomToXmlParser::writeAttribute(QStringLiteral("Type"), value);
    else
        TkwvDomToXmlParser::writeAttribute(name, value);
}

void TXMLSerializerParserToXml::writeEscapedText(QStringView text)
{
    // The reader drops a text made only of blanks and turns CR LF into LF;
    // written as character references they come back as they were.
    bool blank = !text.isEmpty();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u != u' ' && u != u'\t' && u != u'\n' && u != u'\r') {
            blank = false;
            break;
        }
    }
    if (blank) {
        QString refs;
        // A single blank is written as the reference &#32;. It goes through writeText, because the
        // escaping method would turn the ampersand itself into an entity.
        for (QChar c : text)
            refs += QStringLiteral("&#%1;").arg(int(c.unicode()));
        writeText(refs);
        return;
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Cuts the text at each carriage return. For "a", CR, LF, "b" the parts are "a", the
        // reference &#13; and then LF with "b"; only the ordinary parts go through the base
        // class's escaping.
        if (text[i] == u'\r') {
            if (i > start)
                TkwvDomToXmlParser::writeEscapedText(text.mid(start, i - start));
            writeText(u"&#13;");
            start = i + 1;
        }
    }
    if (start < text.size())
        TkwvDomToXmlParser::writeEscapedText(text.mid(start));
}

// ---------------------------------------------------------------------------
// Streaming loader

TXMLSerializerParserToDom::TXMLSerializerParserToDom(TXMLSerializer* serializer, TRemotable* rootInstance)
    : fSerializer(serializer)
    , fGivenRoot(rootInstance)
{
}

TXMLSerializerParserToDom::~TXMLSerializerParserToDom()
{
    // Frees the objects whose elements were still open when reading stopped. The call can follow
    // parseCleanup without harm, because it clears each fData pointer it has dealt with.
    freeOpenNodeInfos();
    fWaiting.clear();
}

void TXMLSerializerParserToDom::freeOpenNodeInfos()
{
    // Each open level owns its own node info, and an unfinished object has not yet been given to a
    // parent, so no object is freed twice. A given root is kept, as its ToFreeOnError is false.
    for (TStackLevel& level : fStack) {
        if ((level.fType == roleRoot || level.fType == roleObject) && level.fData) {
            auto* info = static_cast<TXMLSerializerNodeInfo*>(level.fData);
            level.fData = nullptr;
            info->FreeOnError();
            delete info;
        }
    }
}

void TXMLSerializerParserToDom::parseCleanup()
{
    // Comes before the base cleanup, while fStack still holds the levels that point to the node
    // infos.
    freeOpenNodeInfos();
    TkwvXmlToDomParser::parseCleanup();
}

// Runs at the start tag, before any content is known. It takes the caller's root, an instance
// supplied by the handler, or a new object of the registered class. The returned node info is
// owned by the stack level until endObject takes it.
TXMLSerializerNodeInfo* TXMLSerializerParserToDom::startObject(TkwvDOMElement* element, bool isRoot)
{
    const QString name = element->NodeNameRef();
    TXMLSerializer& ser = *fSerializer;
    if (isRoot && fGivenRoot) {
        TRemotable* inst = fGivenRoot;
        bool skip = false;
        if (ser.OnStartObjectLoad)
            ser.OnStartObjectLoad(&ser, inst, name, element, true, skip);
        if (!skip && !ser.ClassNameForInstanceIsOk(inst, name))
            throw EXSSerializationException(QStringLiteral("Xml node ") + name
                                            + QStringLiteral(" invalid, should match class ")
                                            + (inst ? inst->ClassInfo().ClassName() : QStringLiteral("nil")));
        auto* info = new TXMLSerializerNodeInfo(name, inst, false);
        info->SkipProperties = skip;
        // The given object is only changed once the whole document has been
        // read: a cut or broken document leaves it as it was.
        info->Deferred = true;
        return info;
    }
    TRemotable* inst = nullptr;
    bool skip = false;
    if (ser.OnStartObjectLoad)
        ser.OnStartObjectLoad(&ser, inst, name, element, true, skip);
    // Holds the handler's instance so that it is freed if the class check below throws.
    std::unique_ptr<TRemotable> owned(inst);
    if (!skip) {
        if (owned) {
            if (!ser.ClassNameForInstanceIsOk(owned.get(), name))
                throw EXSSerializationException(QStringLiteral("Xml node ") + name
                                                + QStringLiteral(" invalid, should match class ")
                                                + owned->ClassInfo().ClassName());
        } else {
            owned = ser.NewObject(name);
            // With a load handler the creation may wait for the whole
            // element; without one the class must be known now.
            if (!owned && !ser.OnStartObjectLoad)
                throw EXSSerializationException(QStringLiteral("Xml node ") + name
                                                + QStringLiteral(" invalid, persistent class not found"));
        }
    }
    // An instance supplied together with a skip is a reference to an object
    // the handler keeps (an object shared by several elements): it is
    // handed to its property as it is and never freed here.
    const bool reference = skip && owned;
    // The last argument decides who frees the object: true for one created or supplied for this
    // element, false for a reference. Its value is also how endObject recognises a reference
    // later.
    auto* info = new TXMLSerializerNodeInfo(name, owned.release(), !reference);
    info->SkipProperties = skip;
    return info;
}

// Decides from depth and name what an element is. The level is not on the stack yet, so stackCount
// is its depth and the parent sits at depth - 1. Example: Order is the root, Order.Lines a
// property, Line an object and Line.Count a property again. A nested class must therefore not be
// registered as Item or with a dot in its name.
void TXMLSerializerParserToDom::onStackPush(TStackLevel& level)
{
    TkwvDOMElement* element = level.fNode.get();
    const QString& name = element->NodeNameRef();
    const qsizetype depth = stackCount();
    const QString& rootId = fSerializer->XMLSettings().XMLRootId();
    // The declaration is no element of the object tree and must not be taken for the root at depth
    // 0.
    if (element->asXmlDecl()) {
        level.fType = roleIgnored;
        return;
    }
    int role = 0;
    if (depth == 0) {
        if (!rootId.isEmpty()) {
            if (name.compare(rootId, Qt::CaseInsensitive) != 0)
                throw EXSSerializationException(
                    QStringLiteral("Bad xml root, expected: %1, found: %2").arg(rootId, name));
            role = roleIgnored;
        } else {
            role = roleRoot;
        }
    } else if (depth == 1 && !rootId.isEmpty()) {
        role = roleRoot;
    } else {
        const TStackLevel& parent = stackLevel(depth - 1);
        if (name.contains(QLatin1Char('.'))) {
            if (parent.fType != roleRoot && parent.fType != roleObject)
                throw EXSSerializationException(QStringLiteral("Bad xml node(%1), node syntax expected").arg(name));
            role = roleProperty;
        } else if (name == QLatin1String("Item")) {
            if (parent.fType != roleProperty)
                throw EXSSerializationException(QStringLiteral("Bad xml node(%1), node syntax expected(2)").arg(name));
            // String items carry no object; their text is read by loadArray when the property
            // around them ends.
            role = roleIgnored;
        } else {
            role = roleObject;
        }
    }
    level.fType = role;
    if (role == roleRoot || role == roleObject)
        level.fData = startObject(element, role == roleRoot);
}

// Loads a property as soon as its end tag is read and drops its element, so the document in memory
// does not grow with the input. Here the level is still on the stack, so it is the top one and its
// object lies directly below. Objects nested in the property have ended before and wait in
// fWaiting.
void TXMLSerializerParserToDom::endProperty(TStackLevel& level)
{
    const qsizetype top = stackCount() - 1;
    if (top < 1)
        throw Exception(QStringLiteral("TXMLSerializerParserToDom.nodeTrySolveProperty: unexpected context"));
    TStackLevel& parent = stackLevel(top - 1);
    if ((parent.fType != roleRoot && parent.fType != roleObject) || !parent.fData)
        throw Exception(QStringLiteral("TXMLSerializerParserToDom.nodeTrySolveProperty: unexpected context"));
    auto* info = static_cast<TXMLSerializerNodeInfo*>(parent.fData);
    if (!info->Instance || info->SkipProperties || info->Deferred)
        return; // loaded when its object element ends (or never)
    fSerializer->LoadProperty(*info, level.fNode.get());
    parent.fNode->removeChild(level.fNode);
}

// Completes an object at its end tag: retries a creation that was put off, loads the properties
// still left, and either records the root or puts the object into fWaiting for the property around
// it. The node info is consumed on every path except the deferred root, where it is kept for
// finishDeferredRoot.
void TXMLSerializerParserToDom::endObject(TStackLevel& level)
{
    auto* info = static_cast<TXMLSerializerNodeInfo*>(level.fData);
    if (!info)
        return;
    TXMLSerializer& ser = *fSerializer;
    TkwvDOMElement* element = level.fNode.get();
    const bool isRoot = level.fType == roleRoot;
    try {
        if (!info->Instance) {
            // retryCreate: the handler sees the whole element now (also after
            // it skipped the element's start, when it may supply a reference).
            TRemotable* inst = nullptr;
            bool skip = false;
            if (ser.OnStartObjectLoad)
                ser.OnStartObjectLoad(&ser, inst, info->NodeName, element, false, skip);
            if (inst) {
                info->Instance = inst;
                // An instance supplied together with skip belongs to the handler, so it must not
                // be freed here.
                info->ToFreeOnError = !skip;
                if (!skip && !ser.ClassNameForInstanceIsOk(inst, info->NodeName))
                    throw EXSSerializationException(QStringLiteral("Xml node ") + info->NodeName
                                                    + QStringLiteral(" invalid, should match class ")
                                                    + inst->ClassInfo().ClassName());
            }
            if (skip)
                info->SkipProperties = true;
            else if (!inst && !info->SkipProperties)
                throw Exception(QStringLiteral("TXMLSerializerNodeInfo.retryCreate: unexpected call"));
        }
        if (isRoot && info->Deferred) {
            // The element is kept alive with the node info, since all property elements of the
            // root are still in it and are read only after the rest of the document.
            level.fData = nullptr;
            fDeferredRoot.reset(info);
            fDeferredRootElement = level.fNode;
            return;
        }
        if (!info->SkipProperties)
            ser.LoadObjectLowProps(*info, element);
    } catch (...) {
        // Cleared first, so that freeOpenNodeInfos does not find the node info again and delete it
        // a second time.
        level.fData = nullptr;
        info->FreeOnError();
        delete info;
        throw;
    }
    level.fData = nullptr;
    std::unique_ptr<TXMLSerializerNodeInfo> guard(info);
    if (isRoot) {
        fRootResult = info->Instance;
        fRootDone = true;
        // fRootOwned keeps a created root under ownership until the load is over, so a later
        // failure frees it. A root supplied as a reference gets only the plain pointer.
        if (info->ToFreeOnError)
            fRootOwned.reset(info->Release());
        return;
    }
    const bool reference = info->SkipProperties && info->Instance && !info->ToFreeOnError;
    // A skipped element without a reference leaves nothing in fWaiting. LoadObjectChild then finds
    // no object for it and asks the handler once more.
    if (info->SkipProperties && !reference) {
        info->FreeOnError();
        return;
    }
    std::unique_ptr<TRemotable> obj(info->Release());
    auto it = fWaiting.find(element);
    if (it != fWaiting.end()) {
        LogDebugFmt(QStringLiteral("TXMLSerializerParserToDom.onStackPop(%s): node no more used by business tree, "
                                   "instance (%s) removed"),
                    { info->NodeName, it->second.object ? it->second.object->ClassInfo().ClassName() : QString() });
        // An object is already waiting under this element address; nobody asked for it, so it is
        // replaced by the new one after a log entry.
        it->second.set(std::move(obj), !reference);
    } else {
        fWaiting.emplace(element, TWaiting(level.fNode, std::move(obj), !reference));
    }
}

void TXMLSerializerParserToDom::onStackPop(TStackLevel& level)
{
    switch (level.fType) {
    case roleProperty:
        endProperty(level);
        break;
    case roleRoot:
    case roleObject:
        endObject(level);
        break;
    default:
        break;
    }
}

// Sets the properties of a root given by the caller, now that the document is known to be
// complete. Moving the node info out first makes a second call do nothing. The nested objects are
// already built and are picked up from fWaiting.
void TXMLSerializerParserToDom::finishDeferredRoot()
{
    if (!fDeferredRoot)
        return;
    std::unique_ptr<TXMLSerializerNodeInfo> info = std::move(fDeferredRoot);
    if (!info->SkipProperties)
        fSerializer->LoadObjectLowProps(*info, fDeferredRootElement.get());
    fRootResult = info->Instance;
    fRootDone = true;
    fDeferredRootElement.reset();
}

// Hands the root out once and resets the state. The test uses fRootDone and not the pointer,
// because a skipped root may end with a null instance.
TRemotable* TXMLSerializerParserToDom::getNewInstanceRoot()
{
    if (!fRootDone)
        throw Exception(QStringLiteral("TXMLSerializerParserToDom.getNewInstanceRoot: no root instance created "
                                       "(waiting node=%1)")
                            .arg(fWaiting.size()));
    TRemotable* root = fRootResult;
    fRootResult = nullptr;
    fRootDone = false;
    return root;
}

// Moves the waiting object to the caller and forgets the entry. When owned comes back false, the
// caller holds a handler's object in the unique_ptr and must release it rather than let it be
// deleted.
std::unique_ptr<TRemotable> TXMLSerializerParserToDom::getWaitingNode(TkwvDOMElement* element, bool* owned)
{
    *owned = true;
    auto it = fWaiting.find(element);
    if (it == fWaiting.end())
        return nullptr;
    std::unique_ptr<TRemotable> obj = std::move(it->second.object);
    *owned = it->second.owned;
    fWaiting.erase(it);
    return obj;
}
