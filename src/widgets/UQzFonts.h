#pragma once
// The font families the text editors offer: the scalable families
// installed on the machine (fontconfig through Qt's font database), each
// once, without the vertical-writing variants ("@" names) of East Asian
// fonts, sorted by character code (every upper-case initial before any
// lower-case one).
#include <QStringList>

class TPlatformExtensions {
public:
    TPlatformExtensions() = delete;
    // Adds the families to fontList (normally empty) and sorts it.
    static void GetSystemFonts(QStringList& fontList);
    // The same rule on a given list of (family, scalable) pairs.
    static void AddFontFamilies(QStringList& fontList, const QList<QPair<QString, bool>>& families);
};
