/*
 * Keeps the edits made to a photo as an ordered list of operations and replays that list to get
 * the photo's placement in its frame and, when a surface is given, its changed pixels. A setter
 * asks FindLastToAdd for an operation it may update and otherwise appends one; the getters read
 * the newest operation of their type. Group ids tie operations together for Undo: 0 stands alone,
 * a positive id marks a group, and -1 marks an automatic correction that goes with what it
 * followed. After an edit, framingCorrect replays the list, measures the result and adds a shift
 * or a zoom where the framing mode asks for one. Additions, removals and swaps take fOpListLock,
 * and a replay works on the copy from Operations().
 */
#include "UImageEffects.h"

#include "UImageBuffers.h"

#include "UAppExceptions.h"
#include "UFormat.h"
#include "UImageEffect.h"
#include "UDebug.h"
#include "UTools.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using Op = TImageEffectOpType;

// The newest of these three decides the framing mode, and searches for a move or a zoom end at
// them.
bool isFraming(Op t)
{
    return t == Op::FillIn || t == Op::FitIn || t == Op::FramingFree;
}

// Types whose search for an operation to update passes over other operations.
bool isPassThrough(Op t)
{
    switch (t) {
    case Op::Sepia:
    case Op::BlackAndWhite:
    case Op::OilPainting:
    case Op::Brightness:
    case Op::Lightness:
    case Op::RedEyes:
    case Op::RotateFrame:
        return true;
    default:
        return false;
    }
}

// The types framingCorrect treats as the customer's geometric edit; it also walks back over them
// to find the edit behind a run of corrections.
bool isMoveZoomRotate(Op t)
{
    return t == Op::Move || t == Op::Zoom || t == Op::Rotate;
}

// Rounded to an integer, halves to even.
int64_t roundHalfEven(double v)
{
    return static_cast<int64_t>(std::nearbyint(v));
}

// The photo covers (fill-in) or lies inside (fit-in) its frame, to the
// hundredth: a correction leaves floating-point noise (a zoom of 1.0000001)
// that must not call for another correction at the next edit.
bool coversFrame(double fillZoom)
{
    // The argument is the factor still missing for the photo to cover its frame: above 1 there is
    // a gap. Zero or less means that no placement could be computed, so it must not pass as
    // covered.
    return fillZoom > 0 && TPrintOrderEffects::valRndInt(fillZoom) <= 100;
}

bool fitsFrame(double fitZoom)
{
    // Fit-in reads the other way round: the factor is 1 or more when the photo could still grow
    // inside its frame, and below 1 when it sticks out.
    return TPrintOrderEffects::valRndInt(fitZoom) >= 100;
}

// Must stay in step with the formats CheckBitmapFormat accepts: a format accepted here but not
// there would skip the conversion in play and make the filters throw.
bool isSupportedSurface(const QImage& s)
{
    switch (s.format()) {
    case QImage::Format_ARGB32:
    case QImage::Format_RGB32:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        return true;
    default:
        return false;
    }
}

void logDebug(const QString& fmt, const QVariantList& args)
{
    LogDebugFmt(fmt, args);
}

// Restores the context's offset when a correction ends, also on failure.
class OffsetKeeper {
public:
    // Holds a reference, so the context must outlive the keeper.
    explicit OffsetKeeper(TImageEffectInfo& info) : fInfo(info), fKept(info.offset) { }
    ~OffsetKeeper() { fInfo.offset = fKept; }
    QPointF kept() const { return fKept; }

private:
    TImageEffectInfo& fInfo;
    QPointF fKept;
};

} // namespace

QString ImageEffectOpTypeName(TImageEffectOpType t)
{
    return EnumInfoOf<TImageEffectOpType>().NameOf(static_cast<int>(t));
}

bool ImageEffectOpTypeFromName(const QString& name, TImageEffectOpType& t)
{
    const int i = EnumInfoOf<TImageEffectOpType>().OrdinalOf(name);
    // An unknown name leaves t untouched, so the caller has to test the result before using t.
    if (i == kUnknownEnumOrdinal)
        return false;
    t = static_cast<TImageEffectOpType>(i);
    return true;
}

// The names are looked up by ordinal in both directions, so their order has to follow the values
// of the enum.
KIOSK_ENUM_DEFINE(TImageEffectOpType, QStringLiteral("TImageEffectOpType"), QString(), "Move", "Zoom", "FillIn",
                  "FitIn", "FramingFree", "Rotate", "Sepia", "BlackAndWhite", "OilPainting", "Brightness", "Lightness",
                  "RedEyes", "RotateFrame")

// ---------------------------------------------------------------------------
// TImageEffectOpItem

KIOSK_SERIALIZABLE_DESCRIBE(TImageEffectOpItem, TXMLSerializable,
    b.template Property<TImageEffectOpType>(
        "OpType", [](const TImageEffectOpItem& o) { return o.OpType; },
        [](TImageEffectOpItem& o, TImageEffectOpType v) { o.OpType = v; }, nullptr);
    b.template Property<double>(
        "OpArg1", [](const TImageEffectOpItem& o) { return double(o.OpArg1); },
        [](TImageEffectOpItem& o, double v) { o.OpArg1 = float(v); }, nullptr);
    b.template Property<double>(
        "OpArg2", [](const TImageEffectOpItem& o) { return double(o.OpArg2); },
        [](TImageEffectOpItem& o, double v) { o.OpArg2 = float(v); }, nullptr);
    b.template Property<qint32>(
        "OpGroupId", [](const TImageEffectOpItem& o) { return qint32(o.OpGroupId); },
        [](TImageEffectOpItem& o, qint32 v) { o.OpGroupId = v; }, nullptr);
)

TImageEffectOpItem::TImageEffectOpItem(const TImageEffectOpItem& other)
    : TXMLSerializable(), OpType(other.OpType), OpArg1(other.OpArg1), OpArg2(other.OpArg2),
      OpGroupId(other.OpGroupId)
{
}

// Copies the four data fields and leaves the base part alone. The group id comes along, so a
// copied list can still be undone group by group.
TImageEffectOpItem& TImageEffectOpItem::operator=(const TImageEffectOpItem& other)
{
    OpType = other.OpType;
    OpArg1 = other.OpArg1;
    OpArg2 = other.OpArg2;
    OpGroupId = other.OpGroupId;
    return *this;
}

// Compares the floats exactly and includes the group id: the same edit made in another group
// counts as different.
bool TImageEffectOpItem::operator==(const TImageEffectOpItem& other) const
{
    return OpType == other.OpType && OpArg1 == other.OpArg1 && OpArg2 == other.OpArg2
        && OpGroupId == other.OpGroupId;
}

// Works in two stages. Geometric operations change effectInfo and return at once, so they need no
// surface; the colour filters leave the first switch and go on to the pixel part below.
void TImageEffectOpItem::play(QImage* bitmapSurface, bool& bitmapSurfaceReadOnly,
                              TImageEffectInfo& effectInfo) const
{
    switch (OpType) {
    case Op::Move:
        TPrintOrderEffects::Move(OpArg1, OpArg2, effectInfo);
        return;
    case Op::Zoom:
        TPrintOrderEffects::Zoom(OpArg1, effectInfo);
        return;
    case Op::FillIn:
        TPrintOrderEffects::FillIn(effectInfo);
        return;
    case Op::FitIn:
        TPrintOrderEffects::FitIn(effectInfo);
        return;
    case Op::Rotate:
        // OpArg2 carries the zoom factor that framingCorrect folded into the rotation; 0 means
        // there is none.
        TPrintOrderEffects::Rotate(OpArg1, effectInfo, OpArg2);
        return;
    case Op::FramingFree: // the framing is simply not corrected
    case Op::RedEyes:     // corrected by the lab
    case Op::RotateFrame: // read by the renderer
        return;
    case Op::Sepia:
    case Op::BlackAndWhite:
    case Op::OilPainting:
    case Op::Brightness:
    case Op::Lightness:
        break;
    default:
        throw Exception(QStringLiteral(" TImageEffectOpItem.play: opType unknown"));
    }

    // A replay that just needs the geometry passes no surface, and the filters then have nothing
    // to do.
    if (!bitmapSurface || bitmapSurface->isNull())
        return;
    // The surface may belong to the bitmap cache: change a private copy.
    // A surface in another pixel format becomes straight ARGB on the way.
    if (!isSupportedSurface(*bitmapSurface)) {
        *bitmapSurface = bitmapSurface->convertToFormat(QImage::Format_ARGB32);
        // The converted image is a new one, so the following filters of the same replay can write
        // to it without another copy.
        bitmapSurfaceReadOnly = false;
    } else if (bitmapSurfaceReadOnly) {
        *bitmapSurface = TImageBuffers::Copy(*bitmapSurface);
        // Cleared once the copy exists: a chain of three filters copies the picture once, not
        // three times.
        bitmapSurfaceReadOnly = false;
    }
    // A null image here means the copy or the conversion failed. Stopping now keeps the filters
    // from running on an empty surface.
    if (bitmapSurface->isNull())
        throw EImgTooBig(QStringLiteral("TImageEffectOpItem.play: cannot copy the picture"));

    switch (OpType) {
    case Op::Sepia:
        // With these values a mid grey of 100 becomes red 160 (100 + 2 * 30), green 130 (100 + 30)
        // and blue 80 (100 - 20).
        TImageEffect::ConvertToSepia(*bitmapSurface, 20, 30);
        break;
    case Op::BlackAndWhite:
        TImageEffect::ConvertToBlackAndWhite(*bitmapSurface);
        break;
    case Op::OilPainting:
        // Radius 2 looks at 5 x 5 pixels, so a picture under 5 pixels in either direction is left
        // as it is. Seven levels give bins 0 to 7: a grey of 128 falls in bin 3 (128 * 7 / 255,
        // cut), and pure white alone reaches bin 7.
        TImageEffect::ConvertToOilPainting(*bitmapSurface, 2, 7);
        break;
    case Op::Brightness:
        // The operation stores percent, the filter takes a ratio: 50 becomes 0.5 and adds 128 to
        // each colour channel.
        TImageEffect::ConvertToBrightness(*bitmapSurface, OpArg1 / 100.0f);
        break;
    case Op::Lightness:
        // Percent to ratio again: 50 becomes 0.5 and moves a channel halfway to white, from 100 to
        // 177 (50 + 127.5, cut).
        TImageEffect::ConvertToLightness(*bitmapSurface, OpArg1 / 100.0f);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// TImageEffects: list, groups and undo

KIOSK_SERIALIZABLE_DESCRIBE(TImageEffects, TXMLSerializable,
    b.template Property<std::vector<std::unique_ptr<TImageEffectOpItem>>>(
        "Operations",
        [](const TImageEffects& e) {
            // Hands out plain pointers while the list keeps ownership, so they are good only until
            // an item is removed or the list is replaced.
            std::vector<TImageEffectOpItem*> out;
            out.reserve(e.fOpList.size());
            for (const auto& op : e.fOpList)
                out.push_back(op.get());
            return out;
        },
        [](TImageEffects& e, std::vector<std::unique_ptr<TImageEffectOpItem>> items) {
            // A null item (an element the loader could not make) is skipped.
            std::vector<std::unique_ptr<TImageEffectOpItem>> list;
            list.reserve(items.size());
            for (auto& op : items)
                if (op)
                    list.push_back(std::move(op));
            // The new list is built before the lock is taken, which then covers no more than the
            // swap. The old items end up in the local list, declared before the lock, and are
            // destroyed after the lock is released.
            std::lock_guard lock(e.fOpListLock);
            e.fOpList.swap(list);
        },
        nullptr);
)

TImageEffects::TImageEffects() = default;

void TImageEffects::XmlClassesRegister(TXMLSerializer& ser)
{
    ser.ClassRegister(StaticClassInfo(), QStringLiteral("ImageEffects"));
    ser.ClassRegister(TImageEffectOpItem::StaticClassInfo(), QStringLiteral("ImageEffectOpItem"));
}

TImageEffects::~TImageEffects()
{
    // Logged rather than thrown, as an exception leaving a destructor would end the program. A
    // count other than 0 means a GroupOpStart had no matching GroupOpEnd.
    if (fGroupOpCount != 0)
        LogFatal(QStringLiteral("TImageEffects.Destroy: fGroupOpCount<>0"));
}

// Returns values made under the lock, so the result stays usable whatever later happens to the
// list. Changing these copies does not change the list.
std::vector<TImageEffectOpItem> TImageEffects::Operations() const
{
    std::lock_guard lock(fOpListLock);
    std::vector<TImageEffectOpItem> ops;
    ops.reserve(fOpList.size());
    for (const auto& op : fOpList)
        ops.push_back(*op);
    return ops;
}

// Takes over the group ids as they are given, unlike Add, so a list saved with Operations() comes
// back with its undo steps intact.
void TImageEffects::SetOperations(const std::vector<TImageEffectOpItem>& ops)
{
    std::vector<std::unique_ptr<TImageEffectOpItem>> list;
    list.reserve(ops.size());
    for (const TImageEffectOpItem& op : ops)
        list.push_back(std::make_unique<TImageEffectOpItem>(op));
    std::lock_guard lock(fOpListLock);
    fOpList.swap(list);
}

// Takes ownership and overwrites the item's group id with that of the open group, or with 0
// outside one. The returned pointer stays valid while the item is in the list, even when the
// vector grows, because the vector holds pointers to the items and not the items themselves.
TImageEffectOpItem* TImageEffects::Add(std::unique_ptr<TImageEffectOpItem> op)
{
    op->OpGroupId = fGroupOpId;
    std::lock_guard lock(fOpListLock);
    fOpList.push_back(std::move(op));
    return fOpList.back().get();
}

// Looks for the very same object, not an equal one: two operations with equal values are different
// entries.
int TImageEffects::indexOf(const TImageEffectOpItem* op) const
{
    for (size_t i = 0; i < fOpList.size(); ++i)
        if (fOpList[i].get() == op)
            return static_cast<int>(i);
    return -1;
}

// Destroys the operation, so the caller's pointer is dead afterwards. A pointer that is not in the
// list is ignored, and so is null.
void TImageEffects::Remove(TImageEffectOpItem* op)
{
    const int i = indexOf(op);
    if (i < 0)
        return;
    // Declared outside the locked block so that the item is destroyed after the lock has been
    // released.
    std::unique_ptr<TImageEffectOpItem> gone;
    {
        std::lock_guard lock(fOpListLock);
        gone = std::move(fOpList[static_cast<size_t>(i)]);
        fOpList.erase(fOpList.begin() + i);
    }
}

// Groups may be nested: the outermost call picks the id and inner calls just count, so everything
// added until the matching last GroupOpEnd is undone as one step.
void TImageEffects::GroupOpStart()
{
    if (++fGroupOpCount == 1) {
        // Starting from 0 keeps the -1 of corrections out of the result: ids 0, 2 and -1 give 3,
        // and an empty list gives 1. A group id can therefore never be mistaken for 0 or -1.
        int maxId = 0;
        for (const auto& op : fOpList)
            maxId = std::max(maxId, op->OpGroupId);
        fGroupOpId = maxId + 1;
    }
}

// Every GroupOpStart needs one call of this, also when the work between them fails; a call without
// a matching start throws. When the outermost group closes, new operations stand alone again.
void TImageEffects::GroupOpEnd()
{
    if (fGroupOpCount <= 0)
        throw Exception(QStringLiteral("TImageEffects.GroupOpEnd: invalid context"));
    if (--fGroupOpCount == 0)
        fGroupOpId = 0;
}

// Takes back one step as the customer sees it, with the corrections that came after it. For the
// ids 0, 1, 1, -1 the correction goes first, its neighbour hands over id 1, the other 1 follows,
// and the loop stops at the 0. Throws on an empty list and inside an open group.
void TImageEffects::Undo()
{
    if (fOpList.empty())
        throw Exception(QStringLiteral("TImageEffects.Undo: nothing to undo"));
    if (isInGroupOp())
        throw Exception(QStringLiteral("TImageEffects.Undo: invalid context"));
    std::lock_guard lock(fOpListLock);
    int g = fOpList.back()->OpGroupId;
    fOpList.pop_back();
    while (!fOpList.empty()) {
        // An operation outside any group is a step of its own, so nothing more is removed with it.
        if (g == 0)
            break;
        if (g == -1) {
            // A correction goes with the operation (or group) it followed.
            g = fOpList.back()->OpGroupId;
            // When several corrections stand in a row, g stays -1 and the loop goes on until it
            // has removed a real operation.
            fOpList.pop_back();
        } else if (fOpList.back()->OpGroupId == g) {
            fOpList.pop_back();
        } else {
            break;
        }
    }
}

// Not allowed inside an open group, like Undo, but an empty list is accepted.
void TImageEffects::Reset()
{
    if (isInGroupOp())
        throw Exception(QStringLiteral("TImageEffects.Reset: invalid context"));
    std::lock_guard lock(fOpListLock);
    fOpList.clear();
}

// ---------------------------------------------------------------------------
// Searches

TImageEffectOpItem* TImageEffects::FindLast(TImageEffectOpType opType) const
{
    // Goes from the newest entry back, as the last operation of a type is the one in force.
    // Rotations and colour settings are also found behind a framing operation; the search for a
    // move or a zoom ends there.
    for (auto it = fOpList.rbegin(); it != fOpList.rend(); ++it) {
        TImageEffectOpItem* op = it->get();
        if (op->OpType == opType)
            return op;
        // A move or zoom made before the photo was last framed no longer counts.
        if ((opType == Op::Move || opType == Op::Zoom) && isFraming(op->OpType))
            return nullptr;
    }
    return nullptr;
}

// Returns the operation that a new edit of type t may update in place, or null when the edit has
// to be appended. It is not a plain search: it can reorder the list and rewrite zoom factors, so
// callers should not hold indexes across the call.
TImageEffectOpItem* TImageEffects::FindLastToAdd(TImageEffectOpType t)
{
    for (int i = Count() - 1; i >= 0; --i) {
        TImageEffectOpItem* op = fOpList[static_cast<size_t>(i)].get();
        // An edit may not reach into another undo step. In an open group, operations of that group
        // alone qualify; outside one, those with id 0 or -1 do. The first entry from elsewhere
        // ends the search.
        const bool inContext = op->OpGroupId == fGroupOpId
            || (fGroupOpId == 0 && (op->OpGroupId == 0 || op->OpGroupId == -1));
        if (!inContext)
            return nullptr;
        // The match may itself be a correction (-1). SetOffset and SetZoom test for that and
        // append instead, while the correction methods update it.
        if (op->OpType == t)
            return op;
        // A shift added by a correction does not separate two edits of the same kind: with a zoom
        // followed by a move correction, the next zoom still updates the first one.
        if (op->OpGroupId == -1 && op->OpType == Op::Move && (t == Op::Zoom || t == Op::Rotate))
            continue;
        // A zoom correction is passed over in the search for a move, but for a rotation it ends
        // the search, so that the new rotation is appended after it.
        if (op->OpGroupId == -1 && op->OpType == Op::Zoom && (t == Op::Move || t == Op::Rotate)) {
            if (t == Op::Rotate)
                return nullptr;
            continue;
        }
        // Handles a zoom and a rotation standing next to each other, so that alternating between
        // the two does not lengthen the list each time. The test on i makes sure there is a
        // previous entry.
        if (i > 0 && (t == Op::Zoom || t == Op::Rotate)) {
            const Op other = t == Op::Zoom ? Op::Rotate : Op::Zoom;
            TImageEffectOpItem* prev = fOpList[static_cast<size_t>(i - 1)].get();
            if (op->OpType == other && prev->OpType == t) {
                // Merge the pair: fold the rotation's zoom correction into the
                // zoom, then swap so that prev becomes the later of the two.
                if (t == Op::Zoom) {
                    // Keeps the total zoom the same across the swap: a zoom of 1.5 followed by a
                    // rotation with factor 1.2 becomes a zoom of 1.8 and a factor of 0. A factor
                    // of 0 means none and must not be multiplied in.
                    if (op->OpArg2 != 0) {
                        prev->OpArg1 *= op->OpArg2;
                        op->OpArg2 = 0;
                    }
                } else {
                    // The zoom after the rotation already states the whole zoom. With a zoom of 2,
                    // a factor of 1.2 left on the rotation would count again once the rotation
                    // comes last, and Zoom() would give 2.4.
                    prev->OpArg2 = 0;
                }
                // Only the owning pointers trade places, so prev still points to its item. The
                // lock keeps a copy being made in Operations() from seeing the list halfway
                // through.
                std::lock_guard lock(fOpListLock);
                std::swap(fOpList[static_cast<size_t>(i - 1)], fOpList[static_cast<size_t>(i)]);
                return prev;
            }
        }
        // Moves, zooms, rotations and framing types look no further back than this. The remaining
        // types do not depend on their neighbours here and search on through the current context.
        if (!isPassThrough(t))
            return nullptr;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Framing

TImageEffectFrameLimit TImageEffects::FrameLimit() const
{
    for (auto it = fOpList.rbegin(); it != fOpList.rend(); ++it) {
        switch ((*it)->OpType) {
        case Op::FillIn:
            return TImageEffectFrameLimit::StayFillIn;
        case Op::FitIn:
            return TImageEffectFrameLimit::StayFitIn;
        case Op::FramingFree:
            return TImageEffectFrameLimit::StayFree;
        default:
            break;
        }
    }
    // Without any framing operation the mode is fill-in, which matches play: each replay starts by
    // filling the frame.
    return TImageEffectFrameLimit::StayFillIn;
}

// Leaves at most one framing operation at the end of the list. Choosing fill-in and then fit-in
// right after it changes the type of the same entry, while a framing chosen after other edits is
// appended.
void TImageEffects::setFraming(TImageEffectOpType t)
{
    // Framing types do not search past other operations, so this finds a match at the very end of
    // the list and nowhere else.
    if (FindLastToAdd(t))
        return;
    TImageEffectOpItem* l = last();
    if (l && isFraming(l->OpType) && l->OpType != t) {
        l->OpType = t;
        return;
    }
    Add(std::make_unique<TImageEffectOpItem>(t, 0.0f, 0.0f));
}

void TImageEffects::FillIn()
{
    setFraming(Op::FillIn);
}

void TImageEffects::FitIn()
{
    setFraming(Op::FitIn);
}

void TImageEffects::FramingFree()
{
    setFraming(Op::FramingFree);
}

// ---------------------------------------------------------------------------
// Properties

QPointF TImageEffects::Offset() const
{
    // A move operation holds the whole offset, in percent of the frame, and not a step. The newest
    // one since the last framing is therefore the answer, and without one the offset is 0,0.
    const TImageEffectOpItem* op = FindLast(Op::Move);
    return op ? QPointF(op->OpArg1, op->OpArg2) : QPointF(0, 0);
}

void TImageEffects::SetOffset(QPointF p)
{
    TImageEffectOpItem* op = FindLastToAdd(Op::Move);
    // A correction is not overwritten by the customer's move. It belongs to the edit it followed,
    // and the new move becomes an undo step of its own.
    if (op && op->OpGroupId != -1) {
        op->OpArg1 = static_cast<float>(p.x());
        op->OpArg2 = static_cast<float>(p.y());
    } else {
        Add(std::make_unique<TImageEffectOpItem>(Op::Move, static_cast<float>(p.x()), static_cast<float>(p.y())));
    }
}

void TImageEffects::OffsetAdd(double x, double y)
{
    // Adds to the whole offset and stores the sum, so the steps of one drag end up in a single
    // move operation instead of a long row.
    SetOffset(Offset() + QPointF(x, y));
}

float TImageEffects::Angle() const
{
    const TImageEffectOpItem* op = FindLast(Op::Rotate);
    return op ? op->OpArg1 : 0.0f;
}

void TImageEffects::SetAngle(float a)
{
    double v = static_cast<double>(a);
    // Brings the angle into 0 up to, but not including, 360. trunc cuts towards zero: 370 gives
    // 10, while -725 gives -5 and the next step lifts it to 355.
    v -= 360.0 * std::trunc(v / 360.0);
    if (v < 0)
        v += 360.0;
    float stored = static_cast<float>(v);
    // A tiny negative angle lands on 360 once rounded to single precision.
    if (stored >= 360.0f)
        stored = 0.0f;
    // Changes the angle alone. The zoom factor in OpArg2 stays as it was for the old angle until
    // framingCorrect rescales it.
    if (TImageEffectOpItem* op = FindLastToAdd(Op::Rotate))
        op->OpArg1 = stored;
    else
        Add(std::make_unique<TImageEffectOpItem>(Op::Rotate, stored, 0.0f));
}

void TImageEffects::AngleAdd(float val)
{
    SetAngle(Angle() + val);
}

// Gives the total zoom: the newest zoom operation times the factors of the rotations after it. A
// zoom of 2 followed by a rotation with factor 1.1 gives 2.2. The walk ends at a framing
// operation, so what came before it does not count.
float TImageEffects::Zoom() const
{
    float f = 1.0f;
    for (auto it = fOpList.rbegin(); it != fOpList.rend(); ++it) {
        const TImageEffectOpItem* op = it->get();
        if (op->OpType == Op::Zoom)
            return op->OpArg1 * f;
        if (isFraming(op->OpType))
            break;
        // A factor of 0 means the rotation needed no zoom; multiplying by it would wipe out the
        // total.
        if (op->OpType == Op::Rotate && op->OpArg2 != 0)
            f *= op->OpArg2;
    }
    return f;
}

// z is the total zoom, not a step, and is limited to the allowed range first. As in SetOffset, a
// correction is left alone and a new operation is appended.
void TImageEffects::SetZoom(float z)
{
    z = std::clamp(z, ZoomMin, ZoomMax);
    TImageEffectOpItem* op = FindLastToAdd(Op::Zoom);
    if (op && op->OpGroupId != -1)
        op->OpArg1 = z;
    else
        Add(std::make_unique<TImageEffectOpItem>(Op::Zoom, z, 0.0f));
}

void TImageEffects::ZoomMultiply(float val)
{
    SetZoom(Zoom() * val);
}

// Also accepts a step that overshoots a limit, provided the factor itself does not lie beyond that
// limit. ZoomMultiply then clamps, so the step ends on the limit instead of being refused.
bool TImageEffects::CanZoomMultiply(float val) const
{
    const float z = Zoom() * val;
    return (z >= ZoomMin && z <= ZoomMax) || (val > ZoomMin && z < ZoomMin) || (val < ZoomMax && z > ZoomMax);
}

void TImageEffects::setColourValue(TImageEffectOpType t, float v)
{
    TImageEffectOpItem* op = FindLastToAdd(t);
    // Filters replay in list order, and the order matters because channels are cut at 0 and 255.
    // The value set last is therefore also applied last, and just an entry already at the end can
    // be changed in place.
    if (op && op == last()) {
        op->OpArg1 = v;
        return;
    }
    // A setting found further back moves to the end of the list.
    if (op)
        Remove(op);
    // The new entry gets the current group id, so Undo treats it as part of the present step. The
    // old entry has been destroyed by now, and op must not be used any more.
    Add(std::make_unique<TImageEffectOpItem>(t, v, 0.0f));
}

float TImageEffects::Brightness() const
{
    const TImageEffectOpItem* op = FindLast(Op::Brightness);
    return op ? op->OpArg1 : 0.0f;
}

void TImageEffects::SetBrightness(float v)
{
    // 0 is the neutral value and keeps no operation; the range is clamped to
    // -100 (black) .. 100, so that the value always reads back as set.
    v = std::clamp(v, BrightnessMin, BrightnessMax);
    if (v == BrightnessDefault) {
        if (TImageEffectOpItem* op = FindLastToAdd(Op::Brightness))
            Remove(op);
        return;
    }
    setColourValue(Op::Brightness, v);
}

void TImageEffects::BrightnessAdd(float val)
{
    SetBrightness(Brightness() + val);
}

// An overshoot is accepted when the step itself is within the limits: at 95 a step of 10 gives
// 105, passes because 10 is below 100, and SetBrightness stores 100. From 0, a positive step is
// tested with the default value.
bool TImageEffects::CanBrightnessAdd(float val) const
{
    const float b = (Brightness() == 0 && val > 0) ? BrightnessDefault : Brightness() + val;
    return (b >= BrightnessMin && b <= BrightnessMax) || (val > BrightnessMin && b < BrightnessMin)
        || (val < BrightnessMax && b > BrightnessMax);
}

float TImageEffects::Lightness() const
{
    const TImageEffectOpItem* op = FindLast(Op::Lightness);
    return op ? op->OpArg1 : 0.0f;
}

void TImageEffects::SetLightness(float v)
{
    v = std::min(v, LightnessMax);
    // Values at or below LightnessMin are not stored but remove the operation, so the lower bound
    // needs no clamp.
    if (v <= LightnessMin) {
        if (TImageEffectOpItem* op = FindLastToAdd(Op::Lightness))
            Remove(op);
        return;
    }
    setColourValue(Op::Lightness, v);
}

void TImageEffects::LightnessAdd(float val)
{
    SetLightness(Lightness() + val);
}

// Follows the same rule as CanBrightnessAdd, with the limits of the lightness.
bool TImageEffects::CanLightnessAdd(float val) const
{
    const float b = (Lightness() == 0 && val > 0) ? LightnessDefault : Lightness() + val;
    return (b >= LightnessMin && b <= LightnessMax) || (val > LightnessMin && b < LightnessMin)
        || (val < LightnessMax && b > LightnessMax);
}

// The presence of the operation is the flag. Setting it twice adds nothing, so no empty undo step
// appears. Switching off a related flag is left to the caller.
void TImageEffects::setExclusiveFlag(TImageEffectOpType t, bool b)
{
    TImageEffectOpItem* op = FindLastToAdd(t);
    if (!b) {
        if (op)
            Remove(op);
    } else if (!op) {
        Add(std::make_unique<TImageEffectOpItem>(t, 0.0f, 0.0f));
    }
}

bool TImageEffects::BlackAndWhite() const
{
    return FindLast(Op::BlackAndWhite) != nullptr;
}

void TImageEffects::SetBlackAndWhite(bool b)
{
    // The two setters call each other, but the inner call passes false and goes no further, so the
    // recursion ends after one step.
    if (b)
        SetSepia(false);
    setExclusiveFlag(Op::BlackAndWhite, b);
}

bool TImageEffects::Sepia() const
{
    return FindLast(Op::Sepia) != nullptr;
}

void TImageEffects::SetSepia(bool b)
{
    // The counterpart of the call in SetBlackAndWhite: of the two tints, the one chosen last
    // replaces the other.
    if (b)
        SetBlackAndWhite(false);
    setExclusiveFlag(Op::Sepia, b);
}

bool TImageEffects::OilPainting() const
{
    return FindLast(Op::OilPainting) != nullptr;
}

void TImageEffects::SetOilPainting(bool b)
{
    setExclusiveFlag(Op::OilPainting, b);
}

bool TImageEffects::RedEyes() const
{
    return FindLast(Op::RedEyes) != nullptr;
}

void TImageEffects::SetRedEyes(bool b)
{
    // Uses FindLast and not FindLastToAdd, so the flag is found, and can be removed, whichever
    // group it was set in.
    TImageEffectOpItem* op = FindLast(Op::RedEyes);
    if (!b && op)
        Remove(op);
    else if (b && !op)
        Add(std::make_unique<TImageEffectOpItem>(Op::RedEyes, 0.0f, 0.0f));
}

bool TImageEffects::RotateFrame() const
{
    return FindLast(Op::RotateFrame) != nullptr;
}

void TImageEffects::SetRotateFrame(bool b)
{
    // Searches the whole list regardless of groups, as SetRedEyes does.
    TImageEffectOpItem* op = FindLast(Op::RotateFrame);
    if (!b && op)
        Remove(op);
    else if (b && !op)
        Add(std::make_unique<TImageEffectOpItem>(Op::RotateFrame, 0.0f, 0.0f));
}

// Red eyes are left to the lab and change nothing here, so a list holding just those, or an empty
// one, gives false.
bool TImageEffects::requiresTransfo() const
{
    std::lock_guard lock(fOpListLock);
    return std::any_of(fOpList.begin(), fOpList.end(), [](const auto& op) { return op->OpType != Op::RedEyes; });
}

bool TImageEffects::requiresCrop() const
{
    std::lock_guard lock(fOpListLock);
    return std::any_of(fOpList.begin(), fOpList.end(), [](const auto& op) {
        switch (op->OpType) {
        case Op::Sepia:
        case Op::BlackAndWhite:
        case Op::Brightness:
        case Op::Lightness:
        case Op::RedEyes:
            return false;
        // Types not named above count as needing the crop, among them oil painting, the framing
        // types and the turned frame. A new type gets this answer unless it is added to the list.
        default:
            return true;
        }
    });
}

// True for an empty list as well. Red eyes and the turned frame are ignored, but a framing
// operation, even fill-in, makes the answer false.
bool TImageEffects::HasOnlyMoves() const
{
    std::lock_guard lock(fOpListLock);
    return std::all_of(fOpList.begin(), fOpList.end(), [](const auto& op) {
        return op->OpType == Op::Move || op->OpType == Op::RedEyes || op->OpType == Op::RotateFrame;
    });
}

// Leaves exactly the five filters that TImageEffectOpItem::play applies to a surface; a new filter
// has to be added to isPassThrough to be counted here.
bool TImageEffects::ChangesPixels() const
{
    std::lock_guard lock(fOpListLock);
    return std::any_of(fOpList.begin(), fOpList.end(), [](const auto& op) {
        return isPassThrough(op->OpType) && op->OpType != Op::RedEyes && op->OpType != Op::RotateFrame;
    });
}

// ---------------------------------------------------------------------------
// Replay

void TImageEffects::play(TImageEffectInfo& effectInfo) const
{
    // Needed just to satisfy the signature: with a null surface the operations return before they
    // look at it.
    bool readOnly = true;
    // Set to an impossible value first, so that the test below can tell whether FillIn computed a
    // start zoom from the two sizes.
    effectInfo.zoomFillInStart = -1;
    TPrintOrderEffects::FillIn(effectInfo);
    // Written as a negated comparison so that NaN, for instance from an empty size, is caught too;
    // a test for <= 0 would let it through.
    if (!(effectInfo.zoomFillInStart > 0))
        throw Exception(Format(QStringLiteral("TImageEffects.play: zoom start problem(%f, src=%fx%f, dst=%fx%f)"),
                               { effectInfo.zoomFillInStart, effectInfo.src.width(), effectInfo.src.height(),
                                 effectInfo.dst.width(), effectInfo.dst.height() }));
    // A copy: the main thread may change the list while a worker plays it.
    for (const TImageEffectOpItem& op : Operations())
        op.play(nullptr, readOnly, effectInfo);
}

// The same replay with pixels: geometric operations go to effectInfo, filters change the surface.
// The read-only flag turns false at the first filter and is handed back so. If an operation
// throws, both hold the state reached so far.
void TImageEffects::play(QImage& bitmapSurface, bool& bitmapSurfaceReadOnly, TImageEffectInfo& effectInfo) const
{
    effectInfo.zoomFillInStart = -1;
    TPrintOrderEffects::FillIn(effectInfo);
    if (!(effectInfo.zoomFillInStart > 0))
        throw Exception(Format(QStringLiteral("TImageEffects.play: zoom start problem(%f, src=%fx%f, dst=%fx%f)"),
                               { effectInfo.zoomFillInStart, effectInfo.src.width(), effectInfo.src.height(),
                                 effectInfo.dst.width(), effectInfo.dst.height() }));
    for (const TImageEffectOpItem& op : Operations())
        op.play(&bitmapSurface, bitmapSurfaceReadOnly, effectInfo);
}

void TImageEffects::generateFinalBitmap(QImage& bitmapSurface, bool& bitmapSurfaceReadOnly,
                                        TImageEffectInfo& effectInfo) const
{
    TPrintOrderEffects::GenerateFinalBitmap(bitmapSurface, bitmapSurfaceReadOnly, effectInfo);
}

// ---------------------------------------------------------------------------
// Corrections

TImageEffectOpItem* TImageEffects::addCorrection(TImageEffectOpType t, float a1, float a2)
{
    TImageEffectOpItem* op = Add(std::make_unique<TImageEffectOpItem>(t, a1, a2));
    // Outside a group, -1 ties the correction to the operation before it. Inside a group it keeps
    // the group id that Add gave it, and Undo removes it with the rest of the group.
    if (fGroupOpId == 0)
        op->OpGroupId = -1;
    return op;
}

// Scales the offset by the same factor as the zoom, so the shift keeps its proportion to the
// photo: 10,-4 with a factor of 1.5 becomes 15,-6. Without a move since the last framing there is
// nothing to scale.
void TImageEffects::MoveRescale(float factor)
{
    const TImageEffectOpItem* m = FindLast(Op::Move);
    if (!m)
        return;
    // Both values are worked out before the search below, which may return the very operation they
    // come from.
    const float x = m->OpArg1 * factor;
    const float y = m->OpArg2 * factor;
    if (TImageEffectOpItem* a = FindLastToAdd(Op::Move)) {
        a->OpArg1 = x;
        a->OpArg2 = y;
    } else {
        addCorrection(Op::Move, x, y);
    }
}

// Adds dx,dy, in percent of the frame, to the offset in force. Returns the operation it updated,
// or null when it had to append a correction.
TImageEffectOpItem* TImageEffects::MoveCorrec(float dx, float dy)
{
    const TImageEffectOpItem* m = FindLast(Op::Move);
    const float x = (m ? m->OpArg1 : 0.0f) + dx;
    const float y = (m ? m->OpArg2 : 0.0f) + dy;
    if (TImageEffectOpItem* a = FindLastToAdd(Op::Move)) {
        a->OpArg1 = x;
        a->OpArg2 = y;
        return a;
    }
    addCorrection(Op::Move, x, y);
    return nullptr;
}

// The factor applies to the total zoom, with the factors of later rotations included, and the
// product is stored as the new total in an existing zoom or in an appended correction.
void TImageEffects::ZoomCorrec(float factor)
{
    const float z = Zoom() * factor;
    if (TImageEffectOpItem* a = FindLastToAdd(Op::Zoom))
        a->OpArg1 = z;
    else
        addCorrection(Op::Zoom, z, 0.0f);
}

// ---------------------------------------------------------------------------
// Framing correction

void TImageEffects::fillInCorrec(TImageEffectInfo& info)
{
    // Measures the placement held in info, so play has to run before this. A shift is tried first,
    // because it can close a gap without enlarging the photo.
    const double z = TPrintOrderEffects::fillInZoom(info);
    if (coversFrame(z))
        return;
    const QPointF m = TPrintOrderEffects::calcFillInMove(info);
    logDebug(QStringLiteral("TImageEffects.fillInCorrec: fill-in zoom (=%f), move correc=%f%%,%f%%"),
             { z, m.x() * 100 / info.dst.width(), m.y() * 100 / info.dst.height() });
    fillInCorrec(info, m, false);
}

void TImageEffects::fitInCorrec(TImageEffectInfo& info)
{
    // The counterpart for fit-in: a factor below 1 means the photo sticks out, and a shift may
    // bring it back inside without making it smaller.
    const double z = TPrintOrderEffects::fitInZoom(info);
    if (fitsFrame(z))
        return;
    const QPointF m = TPrintOrderEffects::calcFitInMove(info);
    logDebug(QStringLiteral("TImageEffects.fitInCorrec: fit-in zoom (=%f), move correc=%f%%,%f%%"),
             { z, m.x() * 100 / info.dst.width(), m.y() * 100 / info.dst.height() });
    fitInCorrec(info, m, false);
}

// What differs between the fill-in and the fit-in correction: the zoom that
// makes the photo cover (or fit) its frame, when a zoom in percent counts as
// already right, and the names in the log lines.
struct TFramingCorrecKind {
    const char* op;    // "fillInCorrec"
    const char* label; // "fill-in"
    // Gives the factor the present zoom still needs; zero or less means that no placement can be
    // computed.
    double (*zoom)(const TImageEffectInfo&);
    // Asked after the customer's own move has been shifted: true means that no zoom is needed on
    // top.
    bool (*keepsUserMove)(int64_t zoomPercent);
    // Asked after a trial shift: true keeps the shift as the whole correction, false drops it and
    // zooms instead.
    bool (*keepsCorrecMove)(int64_t zoomPercent);
};

namespace {

const TFramingCorrecKind kFillIn { "fillInCorrec", "fill-in",
    [](const TImageEffectInfo& i) { return TPrintOrderEffects::fillInZoom(i); },
    [](int64_t z) { return z < 101; }, [](int64_t z) { return z <= 100; } };
// Mirrored for fit-in: 0.996 is rounded to 100 and is accepted, 0.99 becomes 99 and makes the
// photo smaller.
const TFramingCorrecKind kFitIn { "fitInCorrec", "fit-in",
    [](const TImageEffectInfo& i) { return TPrintOrderEffects::fitInZoom(i); },
    [](int64_t z) { return z > 99; }, [](int64_t z) { return z > 99; } };

} // namespace

// Tries the shift first and zooms only when the shift is not enough.
void TImageEffects::framingMoveCorrec(const TFramingCorrecKind& kind, TImageEffectInfo& info, QPointF move,
    bool userMove)
{
    const QString op = QStringLiteral("TImageEffects.") + QLatin1String(kind.op);
    const QString label = QLatin1String(kind.label);
    // Turns the shift from frame units into percent of the frame, the unit of the move operations:
    // 30 on a width of 150 is 20.
    const QPointF p(move.x() * 100 / info.dst.width(), move.y() * 100 / info.dst.height());
    const double z0 = info.ZoomCalc();
    // From here on info.offset holds trial values. The keeper puts the real one back on each way
    // out, also when the throw below is reached.
    OffsetKeeper keeper(info);
    // The context keeps its offset without the zoom, while p is measured with it. The result
    // equals offset + p / z0: at a zoom of 2, a shift of 10 percent moves the offset by 5.
    info.offset = (info.offset * z0 + p) / z0;
    double z = kind.zoom(info);
    logDebug(op + QStringLiteral(": ") + label + QStringLiteral(" zoom after move=%f"), { z });
    if (z <= 0) {
        // The trial shift leaves no computable placement (the frame centre
        // on the picture's outline): drop it and zoom from where the photo is.
        info.offset = keeper.kept();
        const double z2 = kind.zoom(info);
        logDebug(op + QStringLiteral(": ") + label + QStringLiteral(" zoom / move cancelled, calcZoom=%f, applied=%f"),
                 { z, z2 });
        // Neither position gives a usable factor, so there is nothing to correct with.
        // framingCorrect catches and logs this.
        if (z2 <= 0)
            throw Exception(Format(op + QStringLiteral(": ") + label + QStringLiteral(" failed, calcZoom=%.2f"), { z2 }));
        ZoomCorrec(static_cast<float>(z2));
        return;
    }
    if (userMove) {
        // The shift goes into the customer's move itself, so both are undone together. It stays
        // even when a zoom has to follow, since z was measured with the shift in place.
        OffsetAdd(p.x(), p.y());
        if (kind.keepsUserMove(roundHalfEven(z * 100)))
            return;
    } else {
        if (kind.keepsCorrecMove(roundHalfEven(z * 100))) {
            MoveCorrec(static_cast<float>(p.x()), static_cast<float>(p.y()));
            return;
        }
        // The shift alone was not enough: go back to the original position and measure the zoom
        // from there, so that the photo does not get both corrections.
        info.offset = keeper.kept();
        const double z2 = kind.zoom(info);
        // If the original position gives no usable factor, the one measured after the shift is
        // kept; it is known to be positive at this point.
        if (z2 > 0)
            z = z2;
        logDebug(op + QStringLiteral(": ") + label + QStringLiteral(" zoom / move cancelled, calcZoom=%f, applied=%f"),
                 { z2, z });
    }
    ZoomCorrec(static_cast<float>(z));
}

void TImageEffects::fillInCorrec(TImageEffectInfo& info, QPointF move, bool userMove)
{
    framingMoveCorrec(kFillIn, info, move, userMove);
}

void TImageEffects::fitInCorrec(TImageEffectInfo& info, QPointF move, bool userMove)
{
    framingMoveCorrec(kFitIn, info, move, userMove);
}

// Called after an edit, to bring the photo back to its framing mode. It may append corrections,
// change the customer's move or rescale the last rotation. An empty list needs nothing, as a
// replay starts with a plain fill-in, and free framing is never corrected.
void TImageEffects::framingCorrect(QSizeF imageSize, QSizeF frameMm, bool imageRotateIfBetter, bool debugMode)
{
    if (fOpList.empty() || FrameLimit() == TImageEffectFrameLimit::StayFree)
        return;
    try {
        TImageEffectInfo info;
        info.src = imageSize;
        info.dst = frameMm;
        // Decides whether the frame is turned. A 3000 x 2000 photo in a 100 x 150 frame differs in
        // orientation, so r flips and the frame becomes 150 x 100; if the customer had also turned
        // the frame, the two cancel out. A square frame is skipped, as turning it gains nothing.
        bool r = RotateFrame();
        if (imageRotateIfBetter && info.dst.width() != info.dst.height()
            && ((info.src.width() >= info.src.height()) != (info.dst.width() >= info.dst.height())))
            r = !r;
        if (r) {
            info.dst.transpose();
            info.rotate90 = true;
            info.frameRectCalc = QRectF();
        }
        // Fills info with the offset, zoom and angle of the whole list; the measurements below
        // rely on it.
        play(info);

        // The operation to correct: the last one, or, behind automatic
        // corrections, the customer's move, zoom or rotation they follow.
        const int lastIndex = Count() - 1;
        const Op lastType = fOpList.back()->OpType;
        // After a framing or colour operation there is no customer move, zoom or rotation to
        // adjust, so any correction is appended as one of its own.
        if (!isMoveZoomRotate(lastType)) {
            if (FitInMode())
                fitInCorrec(info);
            else
                fillInCorrec(info);
            return;
        }
        int idx = lastIndex;
        // With a rotation, a move correction and a zoom correction at the end, idx goes from the
        // last entry back to the rotation and stops there, as its id is not -1. It also stops on a
        // correction whose predecessor is of another type.
        while (Item(idx)->OpGroupId == -1 && idx > 0) {
            if (isMoveZoomRotate(Item(idx - 1)->OpType))
                --idx;
            else
                break;
        }
        TImageEffectOpItem* op = Item(idx);
        const auto percent = [&info](QPointF m) {
            return QVariantList{ m.x() * 100 / info.dst.width(), m.y() * 100 / info.dst.height() };
        };
        // Stores the zoom a rotation needs inside the rotation, so the two are edited and undone
        // together. Factors multiply: 1.2 followed by 1.1 gives 1.32, and 0 takes the new factor
        // as it is. The offset is scaled along with it.
        const auto rescaleRotation = [this, op](double z) {
            op->OpArg2 = op->OpArg2 == 0 ? static_cast<float>(z) : op->OpArg2 * static_cast<float>(z);
            MoveRescale(static_cast<float>(z));
        };

        if (FitInMode()) {
            const double z = TPrintOrderEffects::fitInZoom(info);
            logDebug(QStringLiteral("TImageEffects.framingCorrect: fit-in zoom=%f"), { z });
            if (fitsFrame(z)) {
                // The photo already fits, but an earlier angle may have made it smaller than this
                // one needs. A factor of 1 or more gives that size back; without a stored factor
                // the customer's own zoom is left alone.
                if (op->OpType == Op::Rotate && op->OpArg2 != 0)
                    rescaleRotation(z);
                return;
            }
            const QPointF m = TPrintOrderEffects::calcFitInMove(info);
            if (op->OpType == Op::Move) {
                logDebug(QStringLiteral("TImageEffects.framingCorrect: fit-in, move correc=%f%%,%f%%"), percent(m));
                // True marks the shift as part of the customer's move, so a photo dragged too far
                // is pulled back within the same operation.
                fitInCorrec(info, m, true);
            } else if (z <= 0) {
                logDebug(QStringLiteral("TImageEffects.framingCorrect: fit-in failed(calc zoom=%f), move correc=%f%%,%f%%"),
                         QVariantList{ z } + percent(m));
                // No usable factor from this position, so the shift is tried first; it may lead to
                // a placement that can be measured.
                fitInCorrec(info, m, false);
            } else if (op->OpType == Op::Zoom) {
                logDebug(QStringLiteral("TImageEffects.framingCorrect: fit-in zoom(=%f), move correc instead=%f%%,%f%%"),
                         QVariantList{ z } + percent(m));
                // A shift is tried before the zoom the customer has just chosen is changed.
                fitInCorrec(info, m, false);
            } else if (CanZoomMultiply(static_cast<float>(info.zoomUser * z))) {
                // op is a move, a zoom or a rotation, and the first two were dealt with above.
                // This guards against a new type being let in without its own case.
                if (op->OpType != Op::Rotate)
                    throw Exception(QStringLiteral("TImageEffects.framingCorrect: fit-in: Unexpected case"));
                rescaleRotation(z);
            } else {
                logDebug(QStringLiteral("TImageEffects.framingCorrect: fit-in zoom out of bounds(=%f), move correc=%f%%,%f%%"),
                         QVariantList{ z } + percent(m));
                fitInCorrec(info, m, false);
            }
            return;
        }

        // StayFillIn
        const double z = TPrintOrderEffects::fillInZoom(info);
        logDebug(QStringLiteral("TImageEffects.framingCorrect: fill-in zoom=%f"), { z });
        if (coversFrame(z)) {
            // The photo covers its frame, perhaps with more zoom than this angle needs. A stored
            // factor of 1.3 with z = 0.9 becomes 1.17, so turning back towards straight takes the
            // extra enlargement away.
            if (op->OpType == Op::Rotate && op->OpArg2 != 0)
                rescaleRotation(z);
            return;
        }
        // Diagnostic: applies the factor for a moment to log what would still be missing, then
        // divides it out again so that the steps below see the measured state.
        if (z > 1 && debugMode) {
            info.zoomUser *= z;
            logDebug(QStringLiteral("TImageEffects.framingCorrect: fill-in zoom2=%f"),
                     { TPrintOrderEffects::fillInZoom(info) });
            info.zoomUser /= z;
        }
        // Debug check: resets info and replays the corrected list to see that it gives a usable
        // factor. It overwrites info, so it has to be the last step of its branch.
        const auto debugCheck = [&]() {
            if (!debugMode)
                return;
            info.Reset();
            play(info);
            const double z3 = TPrintOrderEffects::fillInZoom(info);
            logDebug(QStringLiteral("TImageEffects.framingCorrect: fill-in zoom3=%f"), { z3 });
            if (!(z3 > 0))
                throw Exception(Format(QStringLiteral("TImageEffects.framingCorrect: fill-in failed, calcZoom3=%.2f"),
                                       { z3 }));
        };
        const QPointF m = TPrintOrderEffects::calcFillInMove(info);
        if (op->OpType == Op::Move) {
            logDebug(QStringLiteral("TImageEffects.framingCorrect: fill-in, move correc=%f%%,%f%%"), percent(m));
            fillInCorrec(info, m, true);
        } else if (z <= 0) {
            logDebug(QStringLiteral("TImageEffects.framingCorrect: fill-in failed(calc zoom=%f), move correc=%f%%,%f%%"),
                     QVariantList{ z } + percent(m));
            fillInCorrec(info, m, false);
        } else if (op->OpType == Op::Zoom) {
            logDebug(QStringLiteral("TImageEffects.framingCorrect: fill-in zoom(=%f), move correc instead=%f%%,%f%%"),
                     QVariantList{ z } + percent(m));
            fillInCorrec(info, m, false);
            debugCheck();
        } else if (CanZoomMultiply(static_cast<float>(info.zoomUser * z))) {
            if (op->OpType != Op::Rotate)
                throw Exception(QStringLiteral("TImageEffects.framingCorrect: fill-in: Unexpected case"));
            rescaleRotation(z);
            debugCheck();
        } else {
            logDebug(QStringLiteral("TImageEffects.framingCorrect: fill-in zoom out of bounds(=%f), move correc=%f%%,%f%%"),
                     QVariantList{ z } + percent(m));
            fillInCorrec(info, m, false);
        }
    } catch (const std::exception& e) {
        // A failed correction is logged and goes no further, so the edit itself stays. Corrections
        // already added to the list are not taken back.
        LogError(QStringLiteral("TImageEffects.framingCorrect"), &e);
    }
}
