#pragma once
// The icons of the design editors' buttons and popups (tools, text styles
// and alignments, paging chevron, mobile tool bar): small SVG documents
// drawn once per process and shared by every button that shows them.
#include <QString>

class QSvgRenderer;

struct TDesignIcons {
    // The icon of that name ("FontBold", "AlignLeft", "Chevron", ...); an
    // unknown name gives an empty picture.
    static QSvgRenderer* get(const QString& name);
};
