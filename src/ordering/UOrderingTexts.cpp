#include "UOrderingTexts.h"

TLangText& OrderingText(const char* text)
{
    return TLangText::Named(QString::fromUtf8(text));
}
