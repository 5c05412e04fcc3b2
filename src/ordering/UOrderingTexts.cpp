#include "UOrderingTexts.h"

TLangText& OrderingText(const char* text)
{
    return TLangText::Named(QString::fromUtf8(text));
}

QString BrokenPhotosText(const QStringList& labels)
{
    // The names one a line, below the sentence: a list, however many.
    return OrderingText("These photos cannot be read and cannot be printed: %0:s")
        .Text({ QStringLiteral("\n") + labels.join(QStringLiteral("\n")) });
}

QString BrokenPhotosTakenOutTitle()
{
    return OrderingText("These photos cannot be read and were taken out of your order:").Text();
}
