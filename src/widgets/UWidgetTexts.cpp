/*
 * Gives each widget caption one language text object, made from its English wording when its
 * accessor is first called and handed out by reference from then on.
 */
#include "UWidgetTexts.h"

// The function-local static runs Create once per accessor, so repeated calls yield the same
// object. Text has to be a string literal because QStringLiteral builds the string at compile
// time. Placeholders such as %d or %0:s are stored as they are, nothing is filled in here.
#define KIOSK_WIDGET_TEXT(Name, Text)                                          \
    TLangText& WidgetTexts::Name()                                             \
    {                                                                          \
        static TLangText& t = TLangText::Create(QStringLiteral(Text));         \
        return t;                                                              \
    }

KIOSK_WIDGET_TEXT(LoadingImages, "Loading images, please wait...")
KIOSK_WIDGET_TEXT(NoImageFound, "No image found")
KIOSK_WIDGET_TEXT(ImagesWithoutDate, "Images without date")
KIOSK_WIDGET_TEXT(Options, "Options")
KIOSK_WIDGET_TEXT(ChangeView, "Change View")
KIOSK_WIDGET_TEXT(ShowFilenames, "Show Filenames")
KIOSK_WIDGET_TEXT(HideFilenames, "Hide Filenames")
KIOSK_WIDGET_TEXT(GotoDate, "Go to Date")
KIOSK_WIDGET_TEXT(SelectAll, "Select All")
KIOSK_WIDGET_TEXT(SelectNone, "Select None")
KIOSK_WIDGET_TEXT(All, "All")
KIOSK_WIDGET_TEXT(None, "None")
KIOSK_WIDGET_TEXT(FilesLeftOut, "Files left out: %d. They are not photos the kiosk can read.")
KIOSK_WIDGET_TEXT(PhotoCannotBePrinted, "The photo '%0:s' cannot be printed: its file is damaged or incomplete.")
KIOSK_WIDGET_TEXT(PhotosNotAddedBroken,
                  "Some photos were not added to your order, their files are damaged or incomplete: %0:s")
