#pragma once
// The customer-facing texts of the cart, order-information and recap
// screens. Each text is created once, on first use, under its English
// wording, and re-translated in place with every other language text.
#include "ULangText.h"

#include <QStringList>

// The language text of that English wording.
TLangText& OrderingText(const char* text);

// The message that names the photos of the order that cannot be read, and
// so cannot be printed (their labels), in the current language: the cart's
// question and the send's refusal say it alike. The names follow the
// sentence one a line.
QString BrokenPhotosText(const QStringList& labels);

// The title of the box that names the photos of the order that cannot be
// read and were taken out of it (the names follow, one a line).
QString BrokenPhotosTakenOutTitle();
