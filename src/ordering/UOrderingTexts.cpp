#include "UOrderingTexts.h"

TLangText& OrderingText(const char* text)
{
    return TLangText::Named(QString::fromUtf8(text));
}

QString BrokenPhotosText(const QStringList& labels)
{
    return OrderingText("These photos cannot be read and cannot be printed: %0:s")
        .Text({ labels.join(QStringLiteral(", ")) });
}
