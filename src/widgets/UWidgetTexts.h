#pragma once
// The customer-facing texts of the list widgets, created once and
// translated with every other language text.
#include "ULangText.h"

namespace WidgetTexts {
TLangText& LoadingImages();
TLangText& NoImageFound();
TLangText& ImagesWithoutDate();
TLangText& Options();
TLangText& ChangeView();
TLangText& ShowFilenames();
TLangText& HideFilenames();
TLangText& GotoDate();
TLangText& SelectAll();
TLangText& SelectNone();
TLangText& All();
TLangText& None();
// The files of an import that are no photo the kiosk can read ("%d").
TLangText& FilesLeftOut();
// A photo whose file cannot be decoded (damaged, cut short): the tap on its
// tile, and a product refusing it ("%0:s": the photo's name).
TLangText& PhotoCannotBePrinted();
// The photos a "Print All" or a "Select All" left out for the same reason,
// told once ("%0:s": their names).
TLangText& PhotosNotAddedBroken();
} // namespace WidgetTexts
