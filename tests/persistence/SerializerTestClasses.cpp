/*
 * Describes the members of the test document classes to the serializer's type information and
 * registers those classes on a given serializer. PLAIN turns a type and a member into one Field
 * call and uses the member's identifier as the property name, so renaming a member renames its
 * property too. A test calls RegisterTestClasses on its own serializer, which receives the class
 * infos built from these descriptions.
 */
#include "SerializerTestClasses.h"

KIOSK_ENUM_DEFINE(TColor, QStringLiteral("TColor"), QString(), "Red", "Green", "Blue")

#define PLAIN(Type, Name) b.Field<Type>(#Name, &Self::Name, nullptr, rtti::Opt());

KIOSK_SERIALIZABLE_DESCRIBE(TPoint, TXMLSerializable, PLAIN(qint32, X) PLAIN(qint32, Y))
KIOSK_SERIALIZABLE_DESCRIBE(TPoint3, TPoint, PLAIN(qint32, Z))

KIOSK_SERIALIZABLE_DESCRIBE(TKinds, TXMLSerializable,
    PLAIN(QString, Str)
    PLAIN(qint32, Int)
    PLAIN(qint64, Big)
    PLAIN(char16_t, Ch)
    PLAIN(double, Dbl)
    PLAIN(bool, Flag)
    PLAIN(TColor, Color)
    PLAIN(std::optional<TXSDateTime>, When)
    PLAIN(std::optional<TXSDecimal>, Amount)
    PLAIN(QByteArray, Blob)
    PLAIN(std::unique_ptr<TPoint>, Point)
    PLAIN(std::vector<std::unique_ptr<TPoint>>, Points)
    PLAIN(std::vector<qint32>, Ints)
    PLAIN(std::vector<TColor>, Colors)
    PLAIN(QStringList, Strs)
    PLAIN(QVariant, Var)
)

KIOSK_SERIALIZABLE_DESCRIBE(LangChoice, TXMLSerializable, PLAIN(QString, DisplayName) PLAIN(QString, IsoCode))
namespace sertest {
// Stands inside sertest because the class is declared there; LangChoice is still found in the
// enclosing global namespace.
KIOSK_SERIALIZABLE_DESCRIBE(TLanguages, TXMLSerializable, PLAIN(std::vector<std::unique_ptr<LangChoice>>, Choices))
} // namespace sertest

// TFrame's Owner is left out of its description below: it is a plain back pointer that GiveParent
// sets once it is offered a TPage.
KIOSK_SERIALIZABLE_DESCRIBE(TPage, TXMLSerializable,
    PLAIN(QString, Title)
    PLAIN(std::unique_ptr<TFrame>, Front)
    PLAIN(std::unique_ptr<TFrame>, Back)
)
KIOSK_SERIALIZABLE_DESCRIBE(TFrame, TXMLSerializableNeedParent, PLAIN(qint32, Width))

KIOSK_SERIALIZABLE_DESCRIBE(TRenamed, TXMLSerializable, PLAIN(QString, Kept))

KIOSK_SERIALIZABLE_DESCRIBE(CommandSerial, TXMLSerializable,
    PLAIN(QString, Type_)
    PLAIN(std::unique_ptr<TPoint>, Where)
)

KIOSK_SERIALIZABLE_DESCRIBE(TBigItem, TXMLSerializable, PLAIN(qint32, Id) PLAIN(QString, Label) PLAIN(double, Price))
KIOSK_SERIALIZABLE_DESCRIBE(TBigDoc, TXMLSerializable, PLAIN(std::vector<std::unique_ptr<TBigItem>>, Items))

#undef PLAIN

void RegisterTestClasses(TXMLSerializer& ser)
{
    // A class described above also needs an entry here, or this function does not register it.
    for (const TClassInfo* c :
         { &TPoint::StaticClassInfo(), &TPoint3::StaticClassInfo(), &TKinds::StaticClassInfo(),
           &LangChoice::StaticClassInfo(), &sertest::TLanguages::StaticClassInfo(), &TPage::StaticClassInfo(),
           &TFrame::StaticClassInfo(), &TRenamed::StaticClassInfo(), &CommandSerial::StaticClassInfo(),
           &TBigItem::StaticClassInfo(), &TBigDoc::StaticClassInfo() })
        ser.ClassRegister(*c);
}
