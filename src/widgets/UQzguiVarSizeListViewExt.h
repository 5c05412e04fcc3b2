#pragma once
// The content margins of the styled list controls, by style id. The layout
// pass must know an element's size before any control exists, so the lists
// keep, for each style id, the distance from a control's edges to the part
// of its style that holds the content. Each list has its own table; one
// process-wide table gathers them for every list and for the other users
// (the design editor, the tile screens) and is kept in the style file
// "styleInfo.xml", loaded at start so that the first layout already uses
// the right margins, and written back by the automatic backup when it
// changed.
//
// The style file is a plain document of the object serializer: a TStyleInfo
// whose Margins array holds one TStyleInfoMargins (Id, RectStr) per style
// id; RectStr is "left;top;right;bottom" in the C locale ("10;5;10;0").
//
// Main thread only: the tables have no lock.
#include "UQzguiVarSizeListView.h"
#include "UXmlSerializer.h"

#include <QMap>
#include <QMarginsF>
#include <QString>

#include <memory>
#include <vector>

class TStyleInfoMargins : public TXMLSerializable {
    KIOSK_SERIALIZABLE_CLASS(TStyleInfoMargins)
public:
    TStyleInfoMargins() = default;
    TStyleInfoMargins(const QString& id, const QMarginsF& rect)
        : Id(id)
        , fRect(rect)
    {
    }

    QString Id;
    QMarginsF Rect() const { return fRect; }
    void SetRect(const QMarginsF& rect) { fRect = rect; }
    // "left;top;right;bottom", C locale, up to 15 significant digits.
    QString RectStr() const;
    // Empty: no margins. Other than four numbers raises
    // "TStyleInfoMargins.SetRectStr(<text>): invalid value"; a value above
    // 200 or below -50 is logged and reads as no margins.
    void SetRectStr(const QString& text);

private:
    QMarginsF fRect;
};

using TStyleInfoDico = QMap<QString, QMarginsF>;

class TStyleInfo : public TXMLSerializable {
    KIOSK_SERIALIZABLE_CLASS(TStyleInfo)
public:
    std::vector<std::unique_ptr<TStyleInfoMargins>> Margins;

    // Null when the file does not exist; a broken file raises.
    static std::unique_ptr<TStyleInfo> LoadFromXmlFile(const QString& path);
    // Written to a temporary file and renamed into place.
    void SaveToXmlFile(const QString& path);
    void FromDico(const TStyleInfoDico& dico);
    // Raises on an id listed twice.
    TStyleInfoDico ToDico() const;
    TStyleInfoMargins* findById(const QString& id) const;
};

// The list layer's own table and the process-wide one. The styled-control
// layer (controls taken from reserves, attached to the visible elements)
// builds on this base.
class TQzguiVarSizeListViewExtBase : public TQzguiVarSizeListViewBase {
    Q_OBJECT
public:
    using TQzguiVarSizeListViewBase::TQzguiVarSizeListViewBase;

    // The list's margins for the style id: its own table, else the
    // process-wide one (then copied), else none.
    QMarginsF getStyleInfo(const QString& styleId);
    // Stores what a control measured; a new value makes every element's
    // size be computed again.
    void setStyleInfo(const QString& styleId, const QMarginsF& margins);

    // --- the process-wide table
    static QMarginsF getGlobalStyleInfo(const QString& styleId);
    // Stores the value and sets the changed flag, unless an equal value is
    // already there.
    static void setGlobalStyleInfo(const QString& styleId, const QMarginsF& margins);
    // Replaces the table by the file's; a broken file is logged and leaves
    // the table as it was.
    static void globalStyleInfoLoadFromFile(const QString& path);
    static void globalStyleInfoSaveToFile(const QString& path);
    // Writes the file loaded from when the table changed since; a failure is
    // logged and tried again at the next call.
    static void globalStyleInfoSave();
    static bool globalStyleInfoChanged();
    // Forgets the table, the path and the flag (program end, tests).
    static void globalStyleInfoFree();

private:
    TStyleInfoDico fStyleInfo;
};
