/*
 * Converts positions between program and machine coordinates through a chain of nodes, each with
 * its own offset and its own list of matrix, rotation and scaling elements. Edits change the
 * elements, the own offset or the parent; Compose then derives forward_, inverse_, totalOffset_
 * and the flags from the node and its ancestors, and the conversions work from these and the
 * surface correction map. An update runs up to the parents but not down to the children, so a
 * child must be updated after its parent has changed. The parameter file stores the elements, and
 * loading composes them again.
 */
#include "machine/Transformation.h"

#include "core/Assert.h"
#include "core/Logging.h"
#include "core/ParaFile.h"
#include "machine/SurfaceCorrection.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace {

// No node of the system holds more than a matrix, three rotations and a scaling; a count
// far beyond that comes from a damaged file and would only make start-up crawl.
constexpr int MaxStoredElements = 100;

// The factors differ by more than 1 %, so that circles become ellipses.
bool IsDistortedScaling(double fx, double fy, double fz)
{
    // Each pair is compared both ways, so the order of the factors does not matter. Factors 1, 1
    // and 1.005 pass as even, since 0.99 * 1.005 = 0.995 stays below 1; 1, 1 and 1.02 are
    // distorted, since 0.99 * 1.02 = 1.0098 exceeds 1. Equal negative factors count as distorted
    // too, as -1 > 1.01 * -1.
    return fx > 1.01 * fy || 0.99 * fy > fx || fy > 1.01 * fz || 0.99 * fz > fy ||
           fx > 1.01 * fz || fx < 0.99 * fz;
}

// Derives the mean factor and the distortion flag from the diagonal of the matrix (entries 0, 4
// and 8), so a scaling just set and one read from a file get them the same way. Factors 2, 2 and 1
// give a mean of 1.667 and are distorted.
void MakeScaling(TransformationElement& e)
{
    const double fx = e.matrix.GetEntry(0);
    const double fy = e.matrix.GetEntry(4);
    const double fz = e.matrix.GetEntry(8);
    e.factor = (fx + fy + fz) / 3.0;
    e.distorted = IsDistortedScaling(fx, fy, fz);
}

double LargestEntry(const Matrix3D& m)
{
    double largest = 0.0;
    for (int ix = 0; ix < 9; ++ix) largest = std::max(largest, std::fabs(m.GetEntry(ix)));
    return largest;
}

// The angle of the X direction under the matrix: the rotation about Z that it holds.
double AngleOfXAxis(const Matrix3D& m)
{
    const Point3D x = m.Transform({1.0, 0.0, 0.0});
    double angle = 0.0;
    double radius = 0.0;
    XYToPolar(x.x, x.y, angle, radius);
    return angle;
}

// The key names of a node, each after the node's prefix; the element keys are indexed by
// the element (type, axis), or by ten times the element plus the entry (fixed point,
// matrix); the own offset by the coordinate.
constexpr const char* NumOpsName = "TransNumOps";
// These names are the storage format shared by ReadFromParaFile, WriteToParaFile and
// IsParaFileKey. Renaming one makes the values in existing files unreachable.
constexpr const char* OpTypeName = "TransOpType";
constexpr const char* OpAxisName = "TransOpAxis";
constexpr const char* OpFixName = "TransOpFix";
constexpr const char* OpMatrixName = "TransOpMatrix";
constexpr const char* DistortedName = "TransDistorted";
constexpr const char* RotatedName = "TransRotated";
constexpr const char* TiltedName = "TransTilted";
constexpr const char* ScaledName = "TransScaled";
constexpr const char* ScaleName = "TransScale";
constexpr const char* OwnOffsetName = "TransOffs";

std::string Key(std::string_view prefix, const char* name)
{
    std::string key(prefix);
    key += name;
    return key;
}

} // namespace

Transformation::Transformation() = default;

// The members start with their defaults and the assignment does the rest, so the copy hangs under
// the same parent as the source.
Transformation::Transformation(const Transformation& other)
{
    *this = other;
}

// Takes over the parent, elements, own offset, angle and mapping flag and composes the rest anew;
// the tag stays the target's own. A direct child of this node is not copied, since taking over its
// parent would make the node its own parent.
Transformation& Transformation::operator=(const Transformation& other)
{
    CORVA_ASSERT_MSG(other.parent_ != this, "parent != this");
    if (&other == this || other.parent_ == this) return *this;
    if (other.parent_)
        LogMessage(LogOffsetsInfo, "Transformation Copy src=%d par=%d", other.tag_, other.parent_->tag_);
    parent_ = other.parent_;
    elements_ = other.elements_;
    ownOffset_ = other.ownOffset_;
    ownAngle_ = other.ownAngle_;
    mapped_ = other.mapped_;
    Update();
    return *this;
}

Transformation::~Transformation() = default;

// Starts at the parent, so a node is not its own ancestor; SetParent tests that case separately.
bool Transformation::HasAncestor(const Transformation* node) const
{
    for (const Transformation* p = parent_; p; p = p->parent_)
        if (p == node) return true;
    return false;
}

// Hangs the node under another one, or detaches it when given null. A link that would close a ring
// is refused, because Compose and GetTotalOffset follow parent_ until it is null and would not
// come to an end. The own offset is kept, so the total offset changes with the parent.
void Transformation::SetParent(Transformation* parent)
{
    const bool cycle = parent == this || (parent && parent->HasAncestor(this));
    CORVA_ASSERT_MSG(!cycle, "&par != this");
    if (cycle) return;
    parent_ = parent;
    if (parent) LogMessage(LogOffsetsInfo, "SetParent this=%d par=%d", tag_, parent->tag_);
    Update();
}

// Runs an edit of the elements as a trial: the result stays if Compose finds a usable inverse,
// otherwise the old elements and angle return and the answer is false. Only these two are saved,
// so an edit must not change other members here.
template <typename Change>
bool Transformation::ChangeElements(Change change)
{
    const std::vector<TransformationElement> oldElements = elements_;
    const double oldAngle = ownAngle_;
    change();
    if (Compose()) return true;
    elements_ = oldElements;
    ownAngle_ = oldAngle;
    // The failed Compose has already overwritten forward_, the total offset and the flags; they
    // have to be derived again from the restored elements.
    Update();
    return false;
}

// Sets the one rotation about an axis (0 = X, 1 = Y, 2 = Z) around a fixed point; other axis
// numbers are ignored. The new element goes to the end, and the order counts: with X and Z
// present, setting X again leaves Z first, then X.
void Transformation::AddRotation(int axis, double angle, const Point3D& fixedPoint)
{
    if (axis < 0 || axis > 2) return;
    TransformationElement e;
    e.kind = TransformationElement::Rotation;
    e.axis = axis;
    e.tilted = axis != 2;
    e.fixedPoint = fixedPoint;
    e.matrix = axis == 0 ? Matrix3D::RotationX(angle) : axis == 1 ? Matrix3D::RotationY(angle)
                                                                  : Matrix3D::RotationZ(angle);
    // A rotation never makes the chain singular; the check only guards the general rule.
    (void)ChangeElements([&] {
        std::erase_if(elements_, [axis](const TransformationElement& old) {
            return old.kind == TransformationElement::Rotation && old.axis == axis;
        });
        elements_.push_back(e);
        // Only the turn about Z shifts angles in the XY plane by a constant, which is what
        // TransformAngle adds up.
        if (axis == 2) ownAngle_ = angle;
    });
}

void Transformation::RemoveRotations()
{
    std::erase_if(elements_, [](const TransformationElement& e) {
        return e.kind == TransformationElement::Rotation;
    });
    ownAngle_ = 0.0;
    Update();
}

// Replaces the scaling and appends the new one, so it acts after the elements already there. A
// factor of 0 makes the matrix singular: the call returns false and the former scaling stays in
// force.
bool Transformation::SetScaling(double fx, double fy, double fz, const Point3D& fixedPoint)
{
    TransformationElement e;
    e.kind = TransformationElement::Scaling;
    e.fixedPoint = fixedPoint;
    e.matrix = Matrix3D::Diagonal(fx, fy, fz);
    MakeScaling(e);
    const bool accepted = ChangeElements([&] {
        const auto first = std::find_if(elements_.begin(), elements_.end(), [](const auto& old) {
            return old.kind == TransformationElement::Scaling;
        });
        if (first != elements_.end()) elements_.erase(first);
        elements_.push_back(e);
    });
    if (!accepted)
        LogMessage(LogOffsetsInfo, "SetScaling tag=%d refused: %g %g %g leave no usable inverse", tag_, fx, fy, fz);
    return accepted;
}

void Transformation::RemoveScaling()
{
    const auto first = std::find_if(elements_.begin(), elements_.end(), [](const auto& e) {
        return e.kind == TransformationElement::Scaling;
    });
    if (first != elements_.end()) elements_.erase(first);
    Update();
}

// Drops the elements and the Z angle only; the own offset, the parent and the mapping flag remain.
void Transformation::Clear()
{
    elements_.clear();
    ownAngle_ = 0.0;
    Update();
}

// Keeps the matrix at the front of the list, so it acts on a program position before the rotations
// and scalings, and so GetMatrixElement and the file reader find it there. An existing matrix is
// overwritten in place.
bool Transformation::SetMatrixElement(const std::array<double, 9>& values)
{
    const bool accepted = ChangeElements([&] {
        if (elements_.empty() || elements_.front().kind != TransformationElement::Matrix) {
            TransformationElement e;
            e.kind = TransformationElement::Matrix;
            elements_.insert(elements_.begin(), e);
        }
        for (int ix = 0; ix < 9; ++ix) elements_.front().matrix.SetEntry(ix, values[static_cast<size_t>(ix)]);
    });
    if (!accepted) LogMessage(LogOffsetsInfo, "SetMatrixElement tag=%d refused: singular matrix", tag_);
    return accepted;
}

Matrix3D Transformation::GetMatrixElement() const
{
    if (!elements_.empty() && elements_.front().kind == TransformationElement::Matrix)
        return elements_.front().matrix;
    // Without a matrix element the caller gets the identity, which changes nothing.
    return {};
}

// Takes the total offset wanted and stores what the parents do not already supply. With a parent
// total of 10 in X, a request for 25 stores 15; if the parent later moves to 12, the total becomes
// 27.
void Transformation::SetOffset(const AxisVector& total)
{
    const bool machineFrame = tag_ == MachineFrameTag;
    CORVA_ASSERT_MSG(!machineFrame, "G53 offset modified");
    if (machineFrame) return;
    ownOffset_ = total;
    if (parent_) ownOffset_ -= parent_->GetTotalOffset();
    Update();
}

// Adds up the plain own offsets of the chain. This is not totalOffset_, which also holds the shift
// caused by the fixed points of rotations and scalings.
AxisVector Transformation::GetTotalOffset() const
{
    AxisVector total = ownOffset_;
    if (parent_) total += parent_->GetTotalOffset();
    return total;
}

// Switches the shared correction map and records whether it really is on: without a map, or if it
// stays disabled, the flag becomes false even for a request to switch on.
void Transformation::SetMapping(bool on)
{
    const bool machineFrame = on && tag_ == MachineFrameTag;
    CORVA_ASSERT_MSG(!machineFrame, "G53 Surface mapping activated");
    if (machineFrame) return;
    SurfaceCorrection* map = GetSurfaceCorrection();
    if (map) map->Enable(on);
    const bool mapped = map && map->IsEnabled();
    // The ancestors need the flag as well, because Compose copies mapped_ from the parent and
    // would otherwise undo the setting at the next update.
    for (Transformation* node = this; node; node = node->parent_) {
        node->mapped_ = mapped;
        ++node->revision_;
    }
    LogMessage(LogOffsetsInfo, "SetMapping tag=%d on=%d ok=%d", tag_, on, mapped);
}

// Applies the matrix, then the surface correction, then the offset. The correction is looked up at
// the X and Y before the offset is added, and ToProgram relies on the same place. Axes beyond the
// first three only receive their offset.
AxisVector Transformation::ToMachineLinear(const AxisVector& program) const
{
    AxisVector r = program;
    const Point3D q = forward_.Transform(Point3D::FromAxes(program));
    r[0] = q.x;
    r[1] = q.y;
    r[2] = q.z;
    if (mapped_) {
        if (const SurfaceCorrection* map = GetSurfaceCorrection()) r[2] += map->GetZCorrection(r[0], r[1]);
    }
    r += totalOffset_;
    return r;
}

// The same steps for a bare point; both versions must stay alike, or a position would convert
// differently depending on its type.
Point3D Transformation::ToMachineLinear(const Point3D& program) const
{
    Point3D q = forward_.Transform(program);
    if (mapped_) {
        if (const SurfaceCorrection* map = GetSurfaceCorrection()) q.z += map->GetZCorrection(q.x, q.y);
    }
    q.x += totalOffset_[0];
    q.y += totalOffset_[1];
    q.z += totalOffset_[2];
    return q;
}

// Gives a box in machine coordinates that encloses the image of the program box; min must not
// exceed max on any axis. False means no bound is available, and the two results are then left
// untouched. With mapping on there is none, since the Z correction varies with X and Y.
bool Transformation::BoundBoxToMachine(const Point3D& min, const Point3D& max, Point3D& machineMin,
                                       Point3D& machineMax) const
{
    if (mapped_) return false;
    if (identity_) {
        // Here ToMachine adds the offset to the point as it is (the products by 1 and 0
        // change no finite value), and a rounded sum never falls below the rounded sum of a
        // smaller addend: the corners' images bound every image exactly, no margin needed.
        const Point3D low(min.x + totalOffset_[0], min.y + totalOffset_[1], min.z + totalOffset_[2]);
        const Point3D high(max.x + totalOffset_[0], max.y + totalOffset_[1], max.z + totalOffset_[2]);
        // One infinity or NaN among the six values makes the sum non-finite, also when opposite
        // infinities meet, so a single test covers them.
        if (!std::isfinite((low.x + low.y) + (low.z + high.x) + (high.y + high.z))) return false;
        machineMin = low;
        machineMax = high;
        return true;
    }
    const Point3D mid((min.x + max.x) / 2.0, (min.y + max.y) / 2.0, (min.z + max.z) / 2.0);
    const Point3D half((max.x - min.x) / 2.0, (max.y - min.y) / 2.0, (max.z - min.z) / 2.0);
    const Point3D size(std::fabs(mid.x) + half.x, std::fabs(mid.y) + half.y, std::fabs(mid.z) + half.z);
    // One machine axis: the image of the middle, plus and minus the reach of the half
    // sizes, widened far beyond the few units of the last place that the products and
    // sums here and in ToMachine can be off by.
    const auto bound = [&](const Point3D& row, double offset, double& low, double& high) {
        const double centre = row.x * mid.x + row.y * mid.y + row.z * mid.z + offset;
        // Absolute products give the farthest corner whatever the signs in the row. A 45 degree
        // turn about Z with half sizes 10 and 10 reaches 0.7071 * 10 + 0.7071 * 10 = 14.14 along
        // X.
        const double reach = std::fabs(row.x) * half.x + std::fabs(row.y) * half.y + std::fabs(row.z) * half.z;
        const double scale =
            std::fabs(row.x) * size.x + std::fabs(row.y) * size.y + std::fabs(row.z) * size.z + std::fabs(offset);
        // The margin grows with the size of the numbers added, as rounding errors do; the 1 keeps
        // it above zero near the origin. A scale of 999 widens each side by 0.000001.
        const double margin = 1e-9 * (1.0 + scale);
        low = centre - reach - margin;
        high = centre + reach + margin;
        return std::isfinite(low) && std::isfinite(high);
    };
    Point3D low;
    Point3D high;
    if (!bound(forward_.rows[0], totalOffset_[0], low.x, high.x) ||
        !bound(forward_.rows[1], totalOffset_[1], low.y, high.y) ||
        !bound(forward_.rows[2], totalOffset_[2], low.z, high.z))
        return false;
    machineMin = low;
    machineMax = high;
    return true;
}

// Undoes ToMachineLinear in reverse order. With the offset removed first, X and Y are again those
// at which the correction was looked up, so the same Z amount comes off before the inverse matrix
// is applied.
AxisVector Transformation::ToProgram(const AxisVector& machine) const
{
    AxisVector r = machine - totalOffset_;
    if (mapped_) {
        if (const SurfaceCorrection* map = GetSurfaceCorrection()) r[2] -= map->GetZCorrection(r[0], r[1]);
    }
    const Point3D q = inverse_.Transform(Point3D::FromAxes(r));
    r[0] = q.x;
    r[1] = q.y;
    r[2] = q.z;
    return r;
}

// Without distortion, mapping or tilt a direction just turns by the summed Z angles. Otherwise a
// unit vector is sent through the matrix and its angle in XY measured: factors 2 and 1 turn 45
// degrees into 26.57. The offset plays no part in a direction.
double Transformation::TransformAngle(double angle) const
{
    if (!distorted_ && !mapped_ && !tilted_) return totalAngle_ + angle;
    Point3D direction;
    PolarToXY(angle, 1.0, direction.x, direction.y);
    direction = forward_.Transform(direction);
    double result = 0.0;
    double radius = 0.0;
    XYToPolar(direction.x, direction.y, result, radius);
    return result;
}

// Freezes the present conversion of another node, with its parents folded in, so later changes to
// that chain do not reach this one. The elements are not taken over: an Update of this node would
// compose from the empty list and lose the held matrix.
void Transformation::HoldConversionOf(const Transformation& node)
{
    if (&node == this) return;
    parent_ = nullptr;
    elements_.clear();
    totalOffset_ = node.totalOffset_;
    ownOffset_ = node.GetTotalOffset();
    forward_ = node.forward_;
    inverse_ = node.inverse_;
    scale_ = node.scale_;
    ownAngle_ = node.ownAngle_;
    totalAngle_ = node.totalAngle_;
    distorted_ = node.distorted_;
    rotated_ = node.rotated_;
    tilted_ = node.tilted_;
    scaled_ = node.scaled_;
    mapped_ = node.mapped_;
    active_ = node.active_;
    identity_ = node.identity_;
    tag_ = node.tag_;
    ++revision_;
}

void Transformation::Update()
{
    ++revision_;
    if (Compose()) return;
    // Only a parent changed after this node was checked can get here: convert without the
    // inverse rather than let infinities into positions.
    inverse_ = Matrix3D();
    LogMessage(LogOffsetsInfo, "Transformation tag=%d is singular, positions are not converted back", tag_);
}

// Derives the conversion from the elements of this node and its ancestors. False means that there
// is no usable inverse; inverse_ then still holds its former value, and the caller must restore
// the elements or replace it.
bool Transformation::Compose()
{
    distorted_ = rotated_ = tilted_ = scaled_ = active_ = false;
    scale_ = 1.0;
    Point3D t;
    forward_ = Matrix3D();
    totalAngle_ = 0.0;
    // Brings the parents up to date first, from the root down, because mapped_ is taken from the
    // parent below.
    if (parent_) parent_->Update();

    for (const Transformation* node = this; node; node = node->parent_) {
        for (const TransformationElement& e : node->elements_) {
            if (e.kind == TransformationElement::Rotation) {
                rotated_ = active_ = true;
                tilted_ = tilted_ || e.tilted;
            } else if (e.kind == TransformationElement::Scaling) {
                scaled_ = active_ = true;
                distorted_ = distorted_ || e.distorted;
                // The mean factors multiply along the chain: 2 here and 3 in the parent give 6.
                scale_ *= e.factor;
            }
            forward_ = Matrix3D::Multiply(e.matrix, forward_);
            // t follows the program origin through the elements and becomes the shift that keeps
            // each fixed point in place. A half turn about Z around (10, 0) takes the origin to
            // (20, 0); the point (10, 0) goes to (-10, 0), and adding 20 brings it back to (10,
            // 0).
            t = Point3DSum(e.matrix.Transform(Point3DDifference(t, e.fixedPoint)), e.fixedPoint);
        }
        totalAngle_ += node->ownAngle_;
    }
    const Matrix3D identity;
    // Compared exactly and without a tolerance, because BoundBoxToMachine uses no margin when this
    // flag is set.
    identity_ = true;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            identity_ = identity_ && forward_.rows[row][column] == identity.rows[row][column];

    totalOffset_ = ownOffset_;
    totalOffset_[0] += t.x;
    totalOffset_[1] += t.y;
    totalOffset_[2] += t.z;
    if (parent_) {
        // Adds the plain offsets and not the parent's totalOffset_: t already contains the shifts
        // from the parents' fixed points, which would otherwise count twice.
        totalOffset_ += parent_->GetTotalOffset();
        mapped_ = parent_->mapped_;
    }

    Matrix3D inverse;
    // Both directions are limited: a tiny factor shows up as a huge entry in the inverse, a huge
    // factor in the forward matrix.
    if (!inverse.Inverse(forward_) || LargestEntry(inverse) > MaxTransformationGain ||
        LargestEntry(forward_) > MaxTransformationGain)
        return false;
    inverse_ = inverse;
    return true;
}

// Replaces the elements by those stored under the prefix. They are collected aside and put in
// place together, so a chain without a usable inverse is refused as a whole and the node stays
// without elements. A count of zero or less reads none.
bool Transformation::ReadFromParaFile(std::string_view prefix, ParaFile& file)
{
    Clear();
    int count = 0;
    GetParaInt(file, Key(prefix, NumOpsName), count);
    if (count > MaxStoredElements) {
        LogMessage(LogOffsetsInfo, "%.*s transformation: %d elements, only %d read", static_cast<int>(prefix.size()),
                   prefix.data(), count, MaxStoredElements);
        count = MaxStoredElements;
    }
    const std::string typeKey = Key(prefix, OpTypeName);
    const std::string axisKey = Key(prefix, OpAxisName);
    const std::string fixKey = Key(prefix, OpFixName);
    const std::string matrixKey = Key(prefix, OpMatrixName);

    std::vector<TransformationElement> read;
    double angle = 0.0;
    for (int q = 0; q < count; ++q) {
        TransformationElement e;
        int kind = TransformationElement::NoEffect;
        GetParaIntAt(file, typeKey, q, kind);
        // An element without a known type has no effect, and a write would drop it: leave
        // it out now, so that what is converted is what a save keeps.
        if (kind < TransformationElement::Rotation || kind > TransformationElement::Matrix) continue;
        // The compensation matrix is always the first element.
        if (kind == TransformationElement::Matrix && q != 0) continue;
        e.kind = kind;
        GetParaIntAt(file, axisKey, q, e.axis);
        // Ten index places belong to each element, enough for the nine matrix entries: entry 4 of
        // element 2 has the index 24.
        for (int j = 0; j < 3; ++j) GetParaDoubleAt(file, fixKey, q * 10 + j, e.fixedPoint[j]);
        for (int j = 0; j < 9; ++j) {
            double value = 0.0;
            if (GetParaDoubleAt(file, matrixKey, q * 10 + j, value)) e.matrix.SetEntry(j, value);
        }
        if (kind == TransformationElement::Scaling) MakeScaling(e);
        if (kind == TransformationElement::Rotation) {
            e.tilted = e.axis == 0 || e.axis == 1;
            // The file holds no angle, so it is recovered from the matrix.
            if (e.axis == 2) angle = AngleOfXAxis(e.matrix);
        }
        read.push_back(e);
    }

    const std::string offsetKey = Key(prefix, OwnOffsetName);
    // Read before ChangeElements, whose Compose adds it to the total offset; the rollback there
    // does not cover it.
    for (int j = 0; j < 3; ++j) GetParaDoubleAt(file, offsetKey, j, ownOffset_[j]);

    const bool accepted = ChangeElements([&] {
        elements_ = std::move(read);
        ownAngle_ = angle;
    });
    if (!accepted)
        LogMessage(LogOffsetsInfo, "%.*s transformation is singular and was not loaded",
                   static_cast<int>(prefix.size()), prefix.data());
    return accepted;
}

// Tells whether a key could have been written by a node with this prefix. The names are built
// once, on the first call, for as many elements as the reader accepts; a new stored key must be
// added here too.
bool Transformation::IsParaFileKey(std::string_view prefix, std::string_view key)
{
    static const std::set<std::string, std::less<>> names = [] {
        std::set<std::string, std::less<>> names = {NumOpsName, DistortedName, RotatedName, TiltedName, ScaledName,
                                                    ScaleName};
        for (int j = 0; j < 3; ++j) names.insert(MakeIndexedKey(OwnOffsetName, j));
        for (int q = 0; q < MaxStoredElements; ++q) {
            names.insert(MakeIndexedKey(OpTypeName, q));
            names.insert(MakeIndexedKey(OpAxisName, q));
            for (int j = 0; j < 3; ++j) names.insert(MakeIndexedKey(OpFixName, q * 10 + j));
            for (int j = 0; j < 9; ++j) names.insert(MakeIndexedKey(OpMatrixName, q * 10 + j));
        }
        return names;
    }();
    // The prefix test must come first: substr throws when the key is shorter than the prefix.
    return key.starts_with(prefix) && names.contains(key.substr(prefix.size()));
}

void Transformation::WriteToParaFile(std::string_view prefix, ParaFile& file) const
{
    const std::string typeKey = Key(prefix, OpTypeName);
    const std::string axisKey = Key(prefix, OpAxisName);
    const std::string fixKey = Key(prefix, OpFixName);
    const std::string matrixKey = Key(prefix, OpMatrixName);
    // Counts the elements written, not those visited, so the indices have no gaps when one is
    // skipped. Keys left from a longer chain do no harm, as the reader stops at the stored count.
    int a = 0;
    for (const TransformationElement& e : elements_) {
        if (e.kind < TransformationElement::Rotation || e.kind > TransformationElement::Matrix) continue;
        SetParaIntAt(file, typeKey, a, e.kind);
        SetParaIntAt(file, axisKey, a, e.axis);
        for (int j = 0; j < 3; ++j) SetParaDoubleAt(file, fixKey, a * 10 + j, e.fixedPoint[j]);
        for (int j = 0; j < 9; ++j) SetParaDoubleAt(file, matrixKey, a * 10 + j, e.matrix.GetEntry(j));
        ++a;
    }
    SetParaInt(file, Key(prefix, NumOpsName), a);
    // The flags and the scale describe the whole chain including the parents. ReadFromParaFile
    // does not read them back but derives them from the elements.
    SetParaBool(file, Key(prefix, DistortedName), distorted_);
    SetParaBool(file, Key(prefix, RotatedName), rotated_);
    SetParaBool(file, Key(prefix, TiltedName), tilted_);
    SetParaBool(file, Key(prefix, ScaledName), scaled_);
    SetParaDouble(file, Key(prefix, ScaleName), scale_);
    const std::string offsetKey = Key(prefix, OwnOffsetName);
    for (int j = 0; j < 3; ++j) SetParaDoubleAt(file, offsetKey, j, ownOffset_[j]);
}
