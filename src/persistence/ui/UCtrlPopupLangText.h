#pragma once
// The language popup: one button per offered language, in as many columns
// as the screen's height asks for (every language in sight at once); the
// chosen language is loaded in the background while the choice is hidden,
// then the popup (or every popup) closes. Opened in the load or export modes
// it only loads.
//
// Screens are built in code; every component carries its name as
// objectName so that styles and tests find it.
#include "ULangLoad.h"
#include "ULanguages.h"

#include <QHash>

#include <QWidget>
#include <functional>

class QFrame;
class QGroupBox;
class QScrollArea;
class QPushButton;

enum class TCtrlPopupLangMode { LangLoad, LangChoose, LangChooseForKiosk, LangsExport };

// What the popup needs of the main window.
struct TLangPopupHost {
    std::function<void(const QString& iso, bool save)> languageSet;
    // Runs the load (or export) in the background; the popup ends its wait
    // through LoadEnded when it is done.
    std::function<void(TCtrlPopupLangMode mode)> startLoad;
    std::function<void()> closeSelf;
    std::function<void()> closeAll;
};

class TCtrlPopupLangText : public QWidget, public ILanguageNotif {
    Q_OBJECT
public:
    TCtrlPopupLangText(TLangPopupHost host, QWidget* background, TCtrlPopupLangMode mode);
    ~TCtrlPopupLangText() override;

    void OnOpen();
    void OnClose();
    void OnBackgroundClick();
    void OnResize();
    void OnLanguageChosen(const QString& isoCode) override;
    // The background load has ended (main thread).
    void LoadEnded();

    TCtrlPopupLangMode Mode() const { return fMode; }
    bool Waiting() const { return fWaiting; }
    TLanguages& Languages() { return fLG; }

    // Re-applies the translatable texts of a widget tree through the
    // installed translation hook (the language switch's restyle). Buttons
    // marked with the "noTranslate" property keep their text.
    static void RetranslateWidgets(QWidget* root);

    // Developer tools of the maintenance keys (main thread).
    // Every text the program translates that the English common dictionary
    // of langCachePath does not know, as a new dictionary "xx" written to
    // the file chosen in the save dialog; returns its path. Nothing is
    // written when a text holds a character a dictionary refuses.
    static QString ExportDevLangToXmlFile(const QString& langCachePath, const TLangSwitch::TRestyle& restyle);
    // The screen back to the built-in texts (the caller then raises the
    // language event).
    static void RestoreDevLang(const TLangSwitch::TRestyle& restyle);
    // The problems of one text of a developer dictionary ("\n- [text]: ..."
    // lines; empty when the text is fine); seen holds the texts met so far
    // by their lower-case form.
    static QString DevLangCheck(const QString& text, QHash<QString, QString>& seen);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPopupLangTextChoice();
    // The buttons' columns and rows for the height the popup has, placed in
    // the width their box has.
    void buttonsPlace();
    void ClearPopupLangText();
    void StartAsyncLoad();

    TLangPopupHost fHost;
    TLanguages fLG;
    TCtrlPopupLangMode fMode;
    bool fPopupCloseAll = false;
    bool fWaiting = false;
    int fColumns = 1;
    QFrame* fPanel;
    QGroupBox* fGroupBox;
    QScrollArea* fScrollBox;
    QWidget* fLayout;
};
