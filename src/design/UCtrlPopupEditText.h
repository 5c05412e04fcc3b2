#pragma once
// The popup in which the customer types and formats the text of a text frame
// (the mobile design variant edits text frames here instead of inline). It
// covers the upper half of the window, leaving the lower half to an
// on-screen keyboard. Typing writes the text into the frame at once and
// redraws the page; every format control is handed to the owner (the design
// editor), which applies it to the text block; the toggles then show the
// text block's state again.
#include "UCtrlPopupBase.h"
#include "UPopupPanel.h"

#include <QMarginsF>
#include <QPointer>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;
class TColorPalette;
class TCustomizedFrame;
class TCtrlPopupEditText;
class TPopupPanel;
class TZebguiCustomizedPage;

// The owner of the text popup (the design editor). The sender is the control
// whose value changed; the owner reads the value from it.
class ICtrlPopupEditTextNotif {
public:
    virtual ~ICtrlPopupEditTextNotif() = default;
    virtual IMainFrame* mainFrame() = 0;
    virtual TCustomizedFrame* frameSelected() = 0;
    virtual TZebguiCustomizedPage* pageControlSelected() = 0;
    virtual void selectedFrameChanged() = 0;
    virtual void fontFamilyChanged(QObject* sender) = 0;
    virtual void fontSizeChanged(QObject* sender) = 0;
    virtual void fontColorChanged(QObject* sender) = 0;
    virtual void backColorChanged(QObject* sender) = 0;
    virtual void fontBoldClick(QObject* sender) = 0;
    virtual void fontItalicClick(QObject* sender) = 0;
    virtual void fontUnderlineClick(QObject* sender) = 0;
    virtual void alignLeftClick(QObject* sender) = 0;
    virtual void alignCenterClick(QObject* sender) = 0;
    virtual void alignRightClick(QObject* sender) = 0;
    // "Remove this Text".
    virtual void frameDelete(TCtrlPopupEditText* sender) = 0;
    // Shows a toggle button as on or off.
    virtual void toggleButtonLook(bool selected, QPushButton* button) = 0;
};

// The popup on a window of W x H: the group box's margins (the upper half
// of the window) and the uniform scale k of its content, which keeps the
// design's 320 x 350 in the room left. The content's top margin and the text
// box's font are given in the content's own units (40 / k and 12 / k), so
// that both keep their size on screen whatever the scale.
struct TEditTextScale {
    int marginLeft = 10;
    int marginTop = 10;
    int marginRight = 10;
    int marginBottom = 0;
    double scale = 1;
    // Room left for the content, as the scale was computed from.
    double roomV = 0;
    double roomH = 0;
    double layoutTopMargin = 40;
    double memoFontSize = 12;
    // The width of the left column of the three lines (font family, font
    // colour, style toggles), in the content's units.
    double leftColumnWidth = 0;
};

class TCtrlPopupEditText : public TCtrlPopupHard {
public:
    KIOSK_PUBLISHED(QWidget, LayoutPopUpEditText);
    KIOSK_PUBLISHED(QGroupBox, GroupBoxPopUpEditText);

    // The group box and its content area on the panel, when missing.
    static void BuildForm(TPopupPanel* bg);
    // The scale of the content for a window of W x H whose content area has
    // the margins m (in its own units) at the current scale s.
    static TEditTextScale ScaleCalc(double W, double H, double s, const QMarginsF& m);
    // The font size of the kiosk style's texts for one unit of the design's
    // (the style's ordinary text is 20 pixels where the design's is 12).
    static constexpr double kStyleFontUnit = 20.0 / 12.0;

    // Built with TCtrlCommonBase::Create<TCtrlPopupEditText>(main, notif, bg).
    TCtrlPopupEditText(IMainFrame* main, ICtrlPopupEditTextNotif* notif, TPopupPanel* bg);
    ~TCtrlPopupEditText() override;

    void OnOpen(IMainFrame* main) override;
    void OnClose() override;
    void OnResize(QWidget* parent) override;

    // The controls, once opened (null while closed).
    QTextEdit* MemoEditText() const { return fMemo; }
    QComboBox* ComboBoxFontFamily() const { return fCombo; }
    QDoubleSpinBox* SpinBoxFontSize() const { return fSpin; }
    TColorPalette* ComboColorBoxFontColor() const { return fFontColor; }
    TColorPalette* ComboColorBoxFontBackgroundColor() const { return fBackColor; }
    QPushButton* ButtonFontBold() const { return fBold; }
    QPushButton* ButtonFontItalic() const { return fItalic; }
    QPushButton* ButtonFontUnderline() const { return fUnderline; }
    QPushButton* ButtonFontPositionLeft() const { return fLeft; }
    QPushButton* ButtonFontPositionCenter() const { return fCenter; }
    QPushButton* ButtonFontPositionRight() const { return fRight; }
    QPushButton* ButtonRemoveText() const { return fRemove; }
    QPushButton* ButtonOK() const { return fOK; }
    double Scale() const { return fScale; }
    // The content's top margin and the text box's font, in the content's
    // units (their size on screen is that times the scale).
    double LayoutTopMargin() const { return fLayoutTopMargin; }
    double MemoFontSize() const { return fMemoFontSize; }

    // Hands a format control's change to the owner, then shows the toggles
    // as the text block now is. An unknown sender raises EToDo.
    void OnChangeRouter(QObject* sender);

private:
    void buildContent();
    // Sizes and fonts of the content at the scale fScale, as a uniform scale
    // of the design would show them.
    void applyScale(double leftColumnWidth);
    void fill(bool first);
    void onTextChanged();

    ICtrlPopupEditTextNotif* fNotif;
    QPointer<QWidget> fContent;
    QTextEdit* fMemo = nullptr;
    QComboBox* fCombo = nullptr;
    QDoubleSpinBox* fSpin = nullptr;
    TColorPalette* fFontColor = nullptr;
    TColorPalette* fBackColor = nullptr;
    QPushButton* fBold = nullptr;
    QPushButton* fItalic = nullptr;
    QPushButton* fUnderline = nullptr;
    QPushButton* fLeft = nullptr;
    QPushButton* fCenter = nullptr;
    QPushButton* fRight = nullptr;
    QPushButton* fRemove = nullptr;
    QPushButton* fOK = nullptr;
    std::vector<QWidget*> fLeftColumn;
    std::vector<QWidget*> fLines;
    std::vector<QLabel*> fLabels;
    QWidget* fButtonContainer = nullptr;
    double fScale = 1;
    double fLayoutTopMargin = 40;
    double fMemoFontSize = 12;
};
