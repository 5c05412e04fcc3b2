#pragma once
// The small controls of the image editor's columns: a base that shows a
// translatable caption, a button with a picture, and a slide that shows a
// value with its unit between a less and a more button (with an edit field
// in the style that has one). They know nothing of images: the editor hands
// them its handlers.
//
// Each control builds the parts of its style ("text", "image", "btnLess",
// "btnMore", "edit", and "value" for a slide without edit field); a style
// without a part simply works without it.
#include "ULangText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSvgWidget>

#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>


// The handlers of the controls: the control that was used.
using TImageEditorEvent = std::function<void(QObject* sender)>;

class TCtrlImageEditorActionBase : public QFrame {
    Q_OBJECT
public:
    explicit TCtrlImageEditorActionBase(TLangText* text, QWidget* parent = nullptr);
    ~TCtrlImageEditorActionBase() override;

    TLangText* Text() const { return fTxt; }
    void SetText(TLangText* text);
    // Shows the current translation of the caption in the "text" part.
    virtual void textUpdate();

    // The space the column leaves above the control.
    int TopMargin() const { return fTopMargin; }
    void SetTopMargin(int m) { fTopMargin = m; }
    QLabel* TextPart() const { return fCtrlTxt; }
    QString StyleLookup() const;

protected:
    // Sets the style and builds its parts.
    void applyStyle(const QString& lookup);
    virtual void applyStyleParts(const QString& lookup);
    // Forgets the parts of the style before another one is applied.
    virtual void freeStyleParts();
    void changeEvent(QEvent* e) override;

    QPointer<QLabel> fCtrlTxt;
    TLangText* fTxt = nullptr;
    int fTopMargin = 0;
};

class TCtrlImageEditorActionButton : public TCtrlImageEditorActionBase {
    Q_OBJECT
public:
    // svgDoc: resource path of the picture; onClick: the action.
    TCtrlImageEditorActionButton(TLangText* text, const QString& svgDoc, TImageEditorEvent onClick,
                                 QWidget* parent = nullptr);

    // The framework's click, then the action with the button as sender.
    void Click();
    QSvgWidget* ImagePart() const { return fCtrlImg; }

protected:
    void applyStyleParts(const QString& lookup) override;
    void freeStyleParts() override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPointer<QSvgWidget> fCtrlImg;
    QString fDoc;
    TImageEditorEvent fClickevent;
    bool fPressed = false;
};

class TCtrlImageEditorActionSlide : public TCtrlImageEditorActionBase {
    Q_OBJECT
public:
    TCtrlImageEditorActionSlide(TLangText* text, const QString& svgDoc, bool editVisible, TImageEditorEvent onLess,
                                TImageEditorEvent onMore, TImageEditorEvent onChanged, QWidget* parent = nullptr);

    float Value() const { return fValue; }
    void SetValue(float v);
    QString ValueUnit() const { return fValueUnit; }
    void SetValueUnit(const QString& unit);
    // "%.0f%s": 12% or 270°.
    QString ValueText() const;

    // The bounds a typed value must respect (the editor sets them).
    float fValueMin = 0;
    float fValueMax = 1000;

    QPushButton* BtnLess() const { return fBtnLess; }
    QPushButton* BtnMore() const { return fBtnMore; }
    QLineEdit* Edit() const { return fEdit; }
    QLabel* ValuePart() const { return fValueLbl; }

    // Shows the value in the edit field without notifying anybody.
    void editRefresh();
    // Each change while the customer types.
    void editChangeTracking();
    // The field is left or confirmed: the current value again.
    void editChange();

protected:
    void applyStyleParts(const QString& lookup) override;
    void freeStyleParts() override;

private:
    void editHandlersRemove();
    void editHandlersAdd();

    QPointer<QSvgWidget> fCtrlImg;
    QString fDoc;
    bool fEditVisible;
    TImageEditorEvent fClickLessEvent;
    TImageEditorEvent fClickMoreEvent;
    TImageEditorEvent fChangedEvent;
    QPointer<QPushButton> fBtnLess;
    QPointer<QPushButton> fBtnMore;
    QPointer<QLineEdit> fEdit;
    QPointer<QLabel> fValueLbl;
    float fValue = 0;
    QString fValueUnit;
    QMetaObject::Connection fEditTracking;
    QMetaObject::Connection fEditChanged;
};
