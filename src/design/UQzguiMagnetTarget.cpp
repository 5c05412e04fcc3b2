/*
 * Finds where a moved or resized frame lines up with other frames or the page centre, shifts it
 * there if asked, and paints the matching guides. targetMove fills two scratch points, and
 * targetCommit copies them to the shown points and triggers a repaint when something differs. Each
 * canvas then calls OnRender, which draws the shown points with an alpha taken from the fade step.
 * A timer advances that step and finally hides the guides, while a show lock stops the timer.
 * Canvases have to be registered first, since they supply the frames and receive the repaints.
 */
#include "UQzguiMagnetTarget.h"

#include "UAppExceptions.h"
#include "UCustomizedPage.h"
#include "UDebug.h"
#include "UPrintOrderEffects.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace {

using Mode = TQzguiMagnetTargetMode;
using MagnetLoc = TPointClickLocation;

// One frame outline (or the page, frame null) that a moving frame may align with.
struct Candidate {
    // Millimetres as seen from the moving page, so already mirrored for a frame of another page.
    QRectF outline;
    TCustomizedFrame* frame;
};

// The best candidate of one search: the smallest distance within the snap
// distance. Ties add their frame to the list of aligned frames.
class Search {
public:
    explicit Search(double snap) : fSnap(snap) { }

    // True when c becomes the best candidate for v; then out = c and list
    // (emptied, as is other) holds frame alone.
    bool test(double v, double c, TCustomizedFrame* frame, std::vector<TCustomizedFrame*>& list,
              std::vector<TCustomizedFrame*>* other, double& out)
    {
        const double d = std::abs(v - c);
        // A distance of exactly the snap value still counts.
        if (d > fSnap)
            return false;
        if (fFound) {
            if (d > fBest)
                return false;
            // On a tie the earlier candidate keeps out and the caller's state. With v = 10 and
            // candidates 9 and 11, out stays 9 and the frame at 11 just joins the list. One frame
            // can enter a list twice this way; renderPoint filters that.
            if (d == fBest) {
                list.push_back(frame);
                return false;
            }
        }
        fFound = true;
        fBest = d;
        // Both lists may hold frames of a worse candidate, which no longer match the value in out.
        list.clear();
        if (other)
            other->clear();
        list.push_back(frame);
        out = c;
        return true;
    }

private:
    double fSnap;
    bool fFound = false;
    double fBest = 0;
};

// x picks the axis, true for horizontal and false for vertical, so one alignment routine serves
// both.
double lo(const QRectF& r, bool x) { return x ? r.left() : r.top(); }
double hi(const QRectF& r, bool x) { return x ? r.right() : r.bottom(); }
double mid(const QRectF& r, bool x) { return x ? r.center().x() : r.center().y(); }

// Aligns one value (a resized edge): 0 nothing, 1 an edge, 3 a centre; v
// takes the best value.
int alignValue(double& v, bool x, const std::vector<Candidate>& cands, double pageMid, double snap,
               std::vector<TCustomizedFrame*>& list)
{
    // With v = 100, snap 2.5 and edges at 98 and 101, 98 is taken first at distance 2, then 101
    // replaces it at distance 1, giving v = 101 and kind 1.
    Search s(snap);
    double out = v;
    int kind = 0;
    for (const Candidate& c : cands) {
        if (s.test(v, lo(c.outline, x), c.frame, list, nullptr, out))
            kind = 1;
        if (s.test(v, hi(c.outline, x), c.frame, list, nullptr, out))
            kind = 1;
        if (s.test(v, mid(c.outline, x), c.frame, list, nullptr, out))
            kind = 3;
    }
    // The page takes part with its centre line alone; its outer edges attract nothing. Tested
    // last, it loses a tie against a frame, so the kind found earlier stays.
    if (s.test(v, pageMid, nullptr, list, nullptr, out))
        kind = 3;
    if (kind != 0)
        v = out;
    return kind;
}

// Aligns an interval [a, b] (a moved frame's sides) keeping its length:
// 1 edge at a, 2 edge at b, 3 centre at the middle, 4 a centre at a, 5 a
// centre at b, 0 nothing.
int alignInterval(double& a, double& b, bool x, const std::vector<Candidate>& cands, double pageMid, double snap,
                  std::vector<TCustomizedFrame*>& listA, std::vector<TCustomizedFrame*>& listB, const char* name)
{
    // Taken before a and b change, because state 3 shifts both sides by the distance from this old
    // middle.
    const double m = (a + b) / 2;
    const double length = b - a;
    // One Search serves all tests below, so sides and middle compete and a single winner sets the
    // state. Matches of a and of the middle go to listA, those of b to listB, because renderPoint
    // checks each list against its own point.
    Search s(snap);
    double out = 0;
    int state = 0;
    for (const Candidate& c : cands) {
        const QRectF& o = c.outline;
        if (s.test(a, lo(o, x), c.frame, listA, &listB, out))
            state = 1;
        if (s.test(a, hi(o, x), c.frame, listA, &listB, out))
            state = 1;
        if (s.test(b, lo(o, x), c.frame, listB, &listA, out))
            state = 2;
        if (s.test(b, hi(o, x), c.frame, listB, &listA, out))
            state = 2;
        if (s.test(m, mid(o, x), c.frame, listA, &listB, out))
            state = 3;
        if (s.test(a, mid(o, x), c.frame, listA, &listB, out))
            state = 4;
        if (s.test(b, mid(o, x), c.frame, listB, &listA, out))
            state = 5;
    }
    if (s.test(m, pageMid, nullptr, listA, &listB, out))
        state = 3;
    if (s.test(a, pageMid, nullptr, listA, &listB, out))
        state = 4;
    if (s.test(b, pageMid, nullptr, listB, &listA, out))
        state = 5;
    switch (state) {
    case 0:
        break;
    case 1:
    case 4:
        a = out;
        break;
    case 2:
    case 5:
        b = out;
        break;
    case 3:
        // The middle lands on out when both sides shift by the same amount.
        a += out - m;
        b += out - m;
        break;
    default:
        throw Exception(QString::fromLatin1(name) + QStringLiteral(": invalid return!"));
    }
    // Derives the free side from the snapped one. With a = 10, b = 30 and a best edge at 31.5 near
    // b, the state is 2, b becomes 31.5 and a becomes 11.5, so the length stays 20.
    if (state == 2 || state == 5)
        a = b - length;
    else
        b = a + length;
    return state;
}

// Kind 0 maps to TargetOk, not TargetNone, so an unaligned edge still gets a guide line, in the
// plain colour.
Mode modeOfKind(int kind)
{
    switch (kind) {
    case 0:
        return Mode::TargetOk;
    case 1:
        return Mode::TargetAligned;
    default:
        return Mode::TargetAlignedMiddle;
    }
}

// Guide modes and coordinates of the two points of a move along one axis.
void moveModes(int s, bool x, TQzguiMagnetTargetPoint& A, TQzguiMagnetTargetPoint& B, const char* name)
{
    Mode& ma = x ? A.m_ptXalign : A.m_ptYalign;
    Mode& mb = x ? B.m_ptXalign : B.m_ptYalign;
    // Returns a reference, so the cases below can write the chosen coordinate in place.
    const auto coord = [x](TQzguiMagnetTargetPoint& p) -> qreal& { return x ? p.m_pt.rx() : p.m_pt.ry(); };
    switch (s) {
    case 0:
    case 1:
    case 2:
        ma = s == 1 ? Mode::TargetAligned : Mode::TargetOk;
        mb = s == 2 ? Mode::TargetAligned : Mode::TargetOk;
        break;
    case 3:
        // Both guides collapse onto the middle: sides at 11.5 and 31.5 both become 21.5.
        ma = mb = Mode::TargetAlignedMiddle;
        coord(A) = (coord(A) + coord(B)) / 2;
        coord(B) = coord(A);
        break;
    case 4:
        // Side a lies on a centre, so the second guide joins it there instead of marking the far
        // side.
        ma = mb = Mode::TargetAlignedMiddle;
        coord(B) = coord(A);
        break;
    case 5:
        ma = mb = Mode::TargetAlignedMiddle;
        coord(A) = coord(B);
        break;
    default:
        throw Exception(QString::fromLatin1(name) + QStringLiteral(": invalid return!"));
    }
}

QColor argb(int alpha, unsigned rgb)
{
    // Puts alpha in the top byte: 92 (0x5C) with 0x54D63A gives 0x5C54D63A. fromRgba keeps that
    // byte, whereas building a QColor straight from a QRgb ignores it.
    return QColor::fromRgba((unsigned(alpha) << 24) | rgb);
}

} // namespace

// ---------------------------------------------------------------------------
// TQzguiMagnetTargetPoint

void TQzguiMagnetTargetPoint::Reset()
{
    m_pt = QPointF(0, 0);
    m_ptXalign = Mode::TargetNone;
    m_ptYalign = Mode::TargetNone;
    m_alignedFrameListX.clear();
    m_alignedFrameListY.clear();
}

bool TQzguiMagnetTargetPoint::IsValid() const
{
    // A guide on one axis is enough; resizing by a side handle sets just one.
    return m_ptXalign != Mode::TargetNone || m_ptYalign != Mode::TargetNone;
}

bool TQzguiMagnetTargetPoint::ChangeFrom(const TQzguiMagnetTargetPoint& other)
{
    // Compared before copying, since the assignments below make both points equal.
    const bool changed = m_pt != other.m_pt || m_ptXalign != other.m_ptXalign || m_ptYalign != other.m_ptYalign
        || m_alignedFrameListX != other.m_alignedFrameListX || m_alignedFrameListY != other.m_alignedFrameListY;
    m_pt = other.m_pt;
    m_ptXalign = other.m_ptXalign;
    m_ptYalign = other.m_ptYalign;
    m_alignedFrameListX = other.m_alignedFrameListX;
    m_alignedFrameListY = other.m_alignedFrameListY;
    return changed;
}

// ---------------------------------------------------------------------------
// TQzguiMagnetTarget

TQzguiMagnetTarget::TQzguiMagnetTarget()
{
    _timerClose.setInterval(kFadeIntervalMs);
    QObject::connect(&_timerClose, &QTimer::timeout, this, [this] { FadeStep(); });
}

TQzguiMagnetTarget::~TQzguiMagnetTarget()
{
    _timerClose.stop();
}

// Falls by 9.2 per step: step 0 gives 92, step 5 gives 46 and step 9 gives 9.2, rounded to 9.
int TQzguiMagnetTarget::AlphaForStep(int step)
{
    // Halves go to the even neighbour (the default rounding mode).
    return int(std::nearbyint(kAlphaFull - step * double(kAlphaFull) / kFadeSteps));
}

QRectF TQzguiMagnetTarget::alignRectInMm(TCustomizedFrame* frame, TCustomizedPageBase* viewPage)
{
    if (!frame) {
        if (!viewPage)
            return QRectF();
        return QRectF(0, 0, viewPage->PageWidth(), viewPage->PageHeight());
    }
    TCustomizedPageBase* own = frame->Page();
    // A null viewPage means the frame's own page, without mirroring.
    const bool mirrored = viewPage && own != viewPage;
    TCustomizedPageBase* sizePage = viewPage ? viewPage : own;
    TImageEffectInfo info;
    info.src = QSizeF(frame->Width(), frame->Height());
    if (sizePage)
        info.dst = QSizeF(sizePage->PageWidth(), sizePage->PageHeight());
    info.DstOriginCustom = true;
    double cx = frame->PositionX() + frame->Width() / 2.0;
    const double cy = frame->PositionY() + frame->Height() / 2.0;
    info.angle = frame->RotationAngle();
    // Mirroring flips the centre about the page's middle and reverses the rotation. On a page 200
    // wide, a centre at 30 turned by 10 degrees becomes 170 turned by -10. The width is that of
    // the viewing page.
    if (mirrored) {
        info.angle = -info.angle;
        cx = info.dst.width() - cx;
    }
    info.DstOrigin = QPointF(cx, cy);
    return TPrintOrderEffects::calcBoundingRectSrc(info);
}

void TQzguiMagnetTarget::registerNotif(IQzguiMagnetTargetNotif* notif)
{
    // A canvas listed twice would offer its frames twice and be repainted twice. The list does not
    // own its canvases, so each must unregister before it is destroyed.
    if (notif && std::find(m_lstNotif.begin(), m_lstNotif.end(), notif) == m_lstNotif.end())
        m_lstNotif.push_back(notif);
}

void TQzguiMagnetTarget::unregisterNotif(IQzguiMagnetTargetNotif* notif)
{
    std::erase(m_lstNotif, notif);
    // The moved page is recognised by its address, so a stale pointer could match a later canvas
    // at the same place.
    if (m_targetMovedPage == notif)
        m_targetMovedPage = nullptr;
}

TQzguiMagnetTargetPoint& TQzguiMagnetTarget::preparePoint(size_t i)
{
    // Points are held by unique_ptr, so growing the list leaves references returned earlier valid;
    // targetMove keeps one to point 0 while it asks for point 1.
    while (m_targetPrepareList.size() <= i)
        m_targetPrepareList.push_back(std::make_unique<TQzguiMagnetTargetPoint>(this));
    return *m_targetPrepareList[i];
}

void TQzguiMagnetTarget::targetMove(IQzguiMagnetTargetNotif* page, const TPointClickInfo& clickInfo, bool bGlue)
{
    TCustomizedFrame* moving = clickInfo.frame;
    // Without a canvas, frame or page nothing happens, and guides already shown stay as they are.
    if (!page || !moving)
        return;
    TCustomizedPageBase* movingPage = page->OnMagnetTargetPage(this);
    if (!movingPage)
        return;
    TQzguiMagnetTargetPoint& A = preparePoint(0);
    TQzguiMagnetTargetPoint& B = preparePoint(1);
    // The scratch points are reused between moves. A resize fills A alone, and the reset B then
    // draws no lines.
    A.Reset();
    B.Reset();

    // -1 stands for the left or top edge, 1 for the right or bottom one, and 0 for an axis the
    // handle leaves alone. Both stay 0 for a location that is not a handle, which selects the
    // whole-frame move below.
    int dirX = 0;
    int dirY = 0;
    switch (clickInfo.loc) {
    case MagnetLoc::TopLeft: dirX = -1; dirY = -1; break;
    case MagnetLoc::Top: dirY = -1; break;
    case MagnetLoc::TopRight: dirX = 1; dirY = -1; break;
    case MagnetLoc::Left: dirX = -1; break;
    case MagnetLoc::Right: dirX = 1; break;
    case MagnetLoc::BottomLeft: dirX = -1; dirY = 1; break;
    case MagnetLoc::Bottom: dirY = 1; break;
    case MagnetLoc::BottomRight: dirX = 1; dirY = 1; break;
    default: break;
    }
    const double snap = bGlue ? kSnapGlueMm : kSnapNoGlueMm;
    const QRectF R = alignRectInMm(moving, movingPage);

    // Every other frame that shows guides, as the moving page sees it.
    std::vector<Candidate> cands;
    for (IQzguiMagnetTargetNotif* n : m_lstNotif) {
        for (TCustomizedFrame* f : n->OnMagnetTargetFrameList(this)) {
            // The moving frame would match its own outline at distance 0 and win every search.
            if (f == moving || !f->isMagnetVisible())
                continue;
            cands.push_back({ alignRectInMm(f, movingPage), f });
        }
    }
    const double pageMidX = movingPage->PageWidth() / 2.0;
    const double pageMidY = movingPage->PageHeight() / 2.0;

    double dx = 0;
    double dy = 0;
    bool changed = false;
    if (dirX != 0 || dirY != 0) {
        if (dirY != 0) {
            A.m_pt = QPointF(R.left(), dirY < 0 ? R.top() : R.bottom());
            double y = A.m_pt.y();
            const int kind = alignValue(y, false, cands, pageMidY, snap, A.m_alignedFrameListY);
            // Without glue the point stays on the frame's real edge, while the mode and the list
            // still report an alignment found within the smaller snap distance.
            if (bGlue)
                A.m_pt.setY(y);
            A.m_ptYalign = modeOfKind(kind);
            const double edge = dirY < 0 ? R.top() : R.bottom();
            if (A.m_pt.y() != edge) {
                dy = A.m_pt.y() - edge;
                changed = true;
            }
        }
        if (dirX != 0) {
            const QPointF pt(dirX < 0 ? R.left() : R.right(), R.top());
            // A corner handle has already set y, perhaps snapped, so just x is replaced here. A
            // side handle takes the whole point.
            if (dirY != 0)
                A.m_pt.setX(pt.x());
            else
                A.m_pt = pt;
            double x = A.m_pt.x();
            const int kind = alignValue(x, true, cands, pageMidX, snap, A.m_alignedFrameListX);
            if (bGlue)
                A.m_pt.setX(x);
            A.m_ptXalign = modeOfKind(kind);
            if (A.m_pt.x() != pt.x()) {
                dx = A.m_pt.x() - pt.x();
                changed = true;
            }
        }
    } else {
        double top = R.top();
        double bottom = R.bottom();
        const int sy = alignInterval(top, bottom, false, cands, pageMidY, snap, A.m_alignedFrameListY,
                                     B.m_alignedFrameListY, "tryPointAlignY");
        double left = R.left();
        double right = R.right();
        const int sx = alignInterval(left, right, true, cands, pageMidX, snap, A.m_alignedFrameListX,
                                     B.m_alignedFrameListX, "tryPointAlignX");
        // Without glue the guides sit on the real outline, so dx and dy stay 0 even when an
        // alignment was found.
        const QRectF aligned = bGlue ? QRectF(QPointF(left, top), QPointF(right, bottom)) : R;
        A.m_pt = aligned.topLeft();
        B.m_pt = aligned.bottomRight();
        if (aligned.top() != R.top()) {
            dy = aligned.top() - R.top();
            changed = true;
        }
        if (aligned.left() != R.left()) {
            dx = aligned.left() - R.left();
            changed = true;
        }
        moveModes(sy, false, A, B, "targetMove.tryPointAlignY");
        moveModes(sx, true, A, B, "targetMove.tryPointAlignX");
    }
    // The frame is corrected before targetCommit asks for repaints. A left edge snapped from 10 to
    // 11.5 sends dx = 1.5.
    if (bGlue && changed)
        page->OnMagnetTargetMoveCorrec(this, clickInfo, QPointF(dx, dy));
    targetCommit(page);
}

void TQzguiMagnetTarget::targetCommit(IQzguiMagnetTargetNotif* page)
{
    while (m_targetList.size() < 2)
        m_targetList.push_back(std::make_unique<TQzguiMagnetTargetPoint>(this));
    bool changed = false;
    // ChangeFrom stands first in the || so that it runs for each point; the other way round, a
    // first difference would skip the remaining copies.
    for (size_t i = 0; i < m_targetList.size(); ++i)
        changed = m_targetList[i]->ChangeFrom(preparePoint(i)) || changed;
    // Another moving page changes which canvas mirrors the guides. targetHide clears this pointer,
    // so repeating the same move after hiding also counts as a change and shows the guides again.
    if (m_targetMovedPage != page) {
        m_targetMovedPage = page;
        changed = true;
    }
    // An unchanged move does not restart the fade, so without a lock the guides fade out while the
    // frame rests.
    if (!changed)
        return;
    const bool valid = std::any_of(m_targetList.begin(), m_targetList.end(), [](const auto& p) { return p->IsValid(); });
    if (valid)
        show();
    else
        targetHide();
}

void TQzguiMagnetTarget::show()
{
    // Starting a running timer restarts its interval, so each change delays the fade by a full 100
    // ms. While a lock is held the guides stay at full strength.
    if (m_cTargetShowLock < 1)
        _timerClose.start();
    else
        _timerClose.stop();
    m_cCloseStep = 0;
    m_targetHidden = false;
    repaintAll();
}

void TQzguiMagnetTarget::repaintAll()
{
    // A canvas may unregister itself while repainting: walk a copy.
    const std::vector<IQzguiMagnetTargetNotif*> notifs = m_lstNotif;
    for (IQzguiMagnetTargetNotif* n : notifs)
        n->OnMagnetTargetRepaint(this);
}

void TQzguiMagnetTarget::FadeStep()
{
    ++m_cCloseStep;
    // Ticks 1 to 9 repaint ever fainter, and the tenth hides the guides, about one second after
    // show.
    if (m_cCloseStep < kFadeSteps)
        repaintAll();
    else
        targetHide();
}

void TQzguiMagnetTarget::targetHide()
{
    if (m_targetHidden)
        return;
    m_targetMovedPage = nullptr;
    m_targetHidden = true;
    _timerClose.stop();
    // The hidden flag has to be set by now, because OnRender reads it to draw nothing.
    repaintAll();
}

void TQzguiMagnetTarget::targetShowLock()
{
    ++m_cTargetShowLock;
    // Brings guides that are already fading back to full strength. Hidden guides stay hidden until
    // the next move.
    if (!m_targetHidden && _timerClose.isActive()) {
        _timerClose.stop();
        m_cCloseStep = 0;
        repaintAll();
    }
}

void TQzguiMagnetTarget::targetShowUnlock()
{
    // Each unlock needs an earlier lock; a surplus call throws and leaves the count at 0.
    if (m_cTargetShowLock <= 0)
        throw Exception(QStringLiteral("TQzguiMagnetTarget.targetShowUnlock: unexpected call"));
    --m_cTargetShowLock;
    // Needs the lowered count, because show starts the timer only when no lock is left.
    if (m_cTargetShowLock == 0 && !m_targetHidden)
        show();
}

void TQzguiMagnetTarget::invalidateVisualIfReq()
{
    if (!m_targetHidden)
        repaintAll();
}

QRectF TQzguiMagnetTarget::alignRectInPx(TCustomizedFrame* frame, const QRectF& rectPageInPx)
{
    if (!frame)
        return rectPageInPx;
    for (IQzguiMagnetTargetNotif* n : m_lstNotif) {
        if (n->OnMagnetTargetPage(this) != frame->Page())
            continue;
        // This call refreshes the frame's placement matrix, so it has to finish before
        // getLocMatrix is read. In a single expression the order of the arguments would not be
        // fixed.
        const QRectF r = n->OnMagnetTargetUpdateLocMatrix(this, frame);
        return TPrintOrderEffects::calcBoundingRect(frame->getLocMatrix(), r);
    }
    throw Exception(QStringLiteral("TQzguiMagnetTarget.alignRectInPx: page control not found"));
}

void TQzguiMagnetTarget::OnRender(QPainter& canvas, const QRectF& P, double ratio, IQzguiMagnetTargetNotif* page)
{
    // ratio is in millimetres per pixel and is divided by below, so zero or less draws nothing.
    if (m_targetHidden || ratio <= 0)
        return;
    const int alpha = AlphaForStep(m_cCloseStep);
    canvas.save();
    // alignRectInPx throws when no registered canvas shows the frame's page; the painter's state
    // is restored in that case too.
    try {
        canvas.setPen(Qt::NoPen);
        // A 3 mm margin at 0.25 mm per pixel gives bands 12 pixels wide.
        const double d = m_designMargin / ratio;
        if (m_designMargin > 0) {
            const QColor c = argb(alpha, kColorMargin);
            canvas.fillRect(QRectF(P.left(), P.top(), P.width(), d), c);
            canvas.fillRect(QRectF(QPointF(P.left(), P.bottom() - d), P.bottomRight()), c);
            // The side bands leave out the corners, which the top and bottom bands cover. Painted
            // twice, the translucent colour would look stronger there.
            canvas.fillRect(QRectF(QPointF(P.left(), P.top() + d), QPointF(P.left() + d, P.bottom() - d)), c);
            canvas.fillRect(QRectF(QPointF(P.right() - d, P.top() + d), QPointF(P.right(), P.bottom() - d)), c);
        }
        for (const auto& pt : m_targetList)
            renderPoint(canvas, *pt, P, ratio, page, alpha);
    } catch (...) {
        canvas.restore();
        throw;
    }
    canvas.restore();
}

void TQzguiMagnetTarget::renderPoint(QPainter& canvas, const TQzguiMagnetTargetPoint& pt, const QRectF& P,
                                     double ratio, IQzguiMagnetTargetNotif* page, int alpha)
{
    TCustomizedPageBase* own = page ? page->OnMagnetTargetPage(this) : nullptr;
    if (!own)
        return;
    const bool moving = page == m_targetMovedPage;
    // The point is in millimetres of the moving page, so another canvas mirrors it before
    // comparing: on a page 200 wide, 30 becomes 170.
    QPointF test = pt.m_pt;
    if (!moving)
        test.setX(own->PageWidth() - test.x());
    const QColor aligned = argb(alpha, kColorAligned);
    const QColor plain = argb(alpha, kColorPlain);

    // A frame can stand in both lists or twice in one; a second translucent fill would make it
    // stronger than its neighbours.
    std::vector<TCustomizedFrame*> drawn;
    const auto highlight = [&](TCustomizedFrame* f) {
        // Frames of another page are left to that page's canvas, and the page itself (null) is
        // marked on the moving canvas alone.
        if (f ? f->Page() != own : !moving)
            return;
        if (std::find(drawn.begin(), drawn.end(), f) != drawn.end())
            return;
        // Being listed is not enough: without glue a match may be up to 0.4 mm off, while
        // highlighting needs an edge or centre within 0.05 mm of the point. Both axes are checked,
        // whichever list the frame came from.
        const QRectF O = alignRectInMm(f, own);
        const auto near = [](double a, double b) { return std::abs(a - b) <= kRenderToleranceMm; };
        const bool edgeX = near(O.left(), test.x()) || near(O.right(), test.x());
        const bool midX = !edgeX && near(O.center().x(), test.x());
        const bool edgeY = near(O.top(), test.y()) || near(O.bottom(), test.y());
        const bool midY = !edgeY && near(O.center().y(), test.y());
        if (!edgeX && !midX && !edgeY && !midY)
            return;
        drawn.push_back(f);
        const QRectF box = alignRectInPx(f, P);
        canvas.fillRect(box, aligned);
        // Dashed diagonals mark an alignment through a centre. An edge match on the same axis
        // takes precedence over it.
        if (midX || midY) {
            QPen pen(aligned, kLineWidthPx, Qt::DashLine);
            canvas.setPen(pen);
            canvas.drawLine(box.topLeft(), box.bottomRight());
            canvas.drawLine(box.topRight(), box.bottomLeft());
            canvas.setPen(Qt::NoPen);
        }
    };
    for (TCustomizedFrame* f : pt.m_alignedFrameListX)
        highlight(f);
    for (TCustomizedFrame* f : pt.m_alignedFrameListY)
        highlight(f);

    const double y = P.top() + pt.m_pt.y() / ratio;
    // On the other canvas x counts from the right border, as a mirror image: 30 mm at 0.25 mm per
    // pixel lies 120 pixels from the left here and 120 from the right there.
    const double x = moving ? P.left() + pt.m_pt.x() / ratio : P.right() - pt.m_pt.x() / ratio;
    const auto colorOf = [&](Mode m) { return m == Mode::TargetOk ? plain : aligned; };
    if (pt.m_ptXalign != Mode::TargetNone) {
        canvas.setPen(QPen(colorOf(pt.m_ptXalign), kLineWidthPx, Qt::SolidLine, Qt::FlatCap));
        // Spans the page height, and reaches further when the point lies above or below the page.
        canvas.drawLine(QPointF(x, std::min(P.top(), y)), QPointF(x, std::max(P.bottom(), y)));
    }
    if (pt.m_ptYalign != Mode::TargetNone) {
        canvas.setPen(QPen(colorOf(pt.m_ptYalign), kLineWidthPx, Qt::SolidLine, Qt::FlatCap));
        canvas.drawLine(QPointF(std::min(P.left(), x), y), QPointF(std::max(P.right(), x), y));
    }
    canvas.setPen(Qt::NoPen);
}

// ---------------------------------------------------------------------------
// TQzguiMagnetTargetLock

TQzguiMagnetTargetLock::~TQzguiMagnetTargetLock()
{
    // targetShowUnlock can throw, and an exception leaving a destructor would end the program, so
    // it is logged instead.
    try {
        Unlock();
    } catch (const std::exception& e) {
        LogFatal(QStringLiteral("TQzguiMagnetTargetLock.Destroy"), e);
    }
}

void TQzguiMagnetTargetLock::Lock(IQzguiMagnetTargetRef target)
{
    // The previous target is released first, so one object holds at most one lock. A null target
    // therefore just unlocks.
    if (fTarget)
        Unlock();
    if (!target)
        return;
    // Stored only after the lock succeeded, so a throw here leaves nothing for Unlock to release.
    target->targetShowLock();
    fTarget = std::move(target);
}

void TQzguiMagnetTargetLock::Unlock()
{
    if (!fTarget)
        return;
    // Emptying fTarget before the call means a throw or a nested Unlock cannot release the same
    // lock twice, and t keeps the target alive until the call returns.
    IQzguiMagnetTargetRef t = std::move(fTarget);
    fTarget.reset();
    t->targetShowUnlock();
}
