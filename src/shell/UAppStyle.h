#pragma once
// The kiosk's look: the bundled font (DejaVu Sans) and the one application
// style sheet, built into the program.
#include <QString>

class QApplication;
class QWidget;

class TAppStyle {
public:
    // Registers the bundled fonts, makes DejaVu Sans the application font
    // (falling back to the machine's CJK fonts for the scripts it lacks)
    // and installs the style sheet. Safe to call more than once.
    static void Apply(QApplication& app);
    // The style sheet's text.
    static QString StyleSheet();
    // The style sheet with every length in pixels multiplied by scale: set
    // on a widget, it scales the widget and everything inside it, texts and
    // touch targets alike, as the sheet lays them out.
    static QString ScaledStyleSheet(float scale);
    // Gives a part of a screen its own scale on top of the window's zoom
    // (in percent; 0: the zoom of its nearest scaled ancestor): its texts,
    // paddings and touch targets shrink with it. A scale of 1 hands it back
    // to the window's sheet.
    static void ScaleWidget(QWidget* w, float scale, float zoomPercent);
    // The family name of the bundled font, empty when it failed to load.
    static QString FontFamily();
};
