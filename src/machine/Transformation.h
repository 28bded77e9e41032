#pragma once

// Conversion between program coordinates (what a program writes after its work offset,
// rotation, scaling and surface map) and machine coordinates (what the axes execute).
//
// A node holds linear elements (rotations and scalings about a fixed point, a general
// 3 x 3 matrix) and an offset, and builds upon its parent node. The machine configuration
// owns the machine-level nodes (G53, the axis compensation matrix, the work offsets
// G54..G59); every machine-state view owns six nodes whose parents are the work offsets.
//
// machine = forward * program + translation of the elements + offsets, where this node's
// elements apply before its parent's. Only X, Y and Z are mapped linearly; the other six
// axes are only offset.
//
// A node belongs to the thread that uses its view; the configuration's nodes are changed
// on the GUI thread while the machine is idle.

#include "core/Coordinates.h"

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

class ParaFile;

// The error code a program gets when its scaling is refused: -1008 "number out of range".
constexpr int32_t ScalingRefusedError = -1008;

// A chain whose linear map or its inverse would stretch a length by more than this counts
// as singular: positions of any real machine then stay far from overflowing.
constexpr double MaxTransformationGain = 1e9;

// One linear step of a node, held by value in its list.
struct TransformationElement {
    enum Kind : int32_t {
        NoEffect = 0, // read from a file without a type
        Rotation = 1,
        Scaling = 2,
        Matrix = 3,
    };

    int32_t kind = NoEffect;
    bool tilted = false;    // a rotation about X or Y
    bool distorted = false; // a scaling whose factors differ by more than 1 %
    int32_t axis = 0;       // rotation axis: 0 X, 1 Y, 2 Z
    double factor = 1.0;    // mean scaling factor
    Point3D fixedPoint;     // the point kept in place by a rotation or scaling
    Matrix3D matrix;        // the element's linear map
};

class Transformation {
public:
    // Tags of the configuration's nodes; the views' own nodes take counter values.
    static constexpr int32_t MachineFrameTag = 0;   // G53
    static constexpr int32_t CompensationTag = -1;  // also the tag of a new node

    // No parent, no elements, no offset: every position maps to itself.
    Transformation();
    // A copy takes the parent, the elements, the offset, the rotation angle and the mapping
    // switch of the source; the tag is not copied (an assignment keeps its own).
    Transformation(const Transformation& other);
    Transformation& operator=(const Transformation& other);
    virtual ~Transformation();

    // Builds upon `parent` (null: none). A node cannot become its own ancestor; that is
    // reported and refused.
    void SetParent(Transformation* parent);
    Transformation* GetParent() const { return parent_; }

    // Rotation by `angle` degrees about axis 0 (X), 1 (Y) or 2 (Z) around the fixed point;
    // replaces a rotation of this node about the same axis. Other axes do nothing.
    void AddRotation(int axis, double angle, const Point3D& fixedPoint);
    void RemoveRotations();
    // Scaling by fx, fy, fz around the fixed point, in place of this node's scaling. A
    // factor that makes the chain singular (0, one so small or large that the map or its
    // inverse exceeds MaxTransformationGain, or no number) is refused: the result is
    // false and the node stays as it was. Callers report ScalingRefusedError.
    [[nodiscard]] bool SetScaling(double fx, double fy, double fz, const Point3D& fixedPoint);
    // Removes this node's first scaling.
    void RemoveScaling();
    // Removes every element.
    void Clear();
    // The axis compensation matrix: the first element becomes a matrix element with the
    // nine values (row-major). A singular matrix is refused like a singular scaling.
    [[nodiscard]] bool SetMatrixElement(const std::array<double, 9>& values);
    // The matrix of the first element when it is a matrix element, else the identity.
    Matrix3D GetMatrixElement() const;

    // The node's total offset (own offset plus those of its ancestors) becomes `total`;
    // only the own offset changes. G53 is never offset: that is reported and refused.
    void SetOffset(const AxisVector& total);
    AxisVector GetTotalOffset() const;
    // One axis of it, summed the same way (axis 0..8, unchecked).
    double GetTotalOffset(int axis) const
    {
        const double own = ownOffset_[axis];
        return parent_ ? own + parent_->GetTotalOffset(axis) : own;
    }
    // Switches the surface height map on or off for this node and its ancestors; the node
    // is mapped when the map could be switched on. G53 is never mapped: switching it on
    // there is reported and refused.
    void SetMapping(bool on);

    // Inline for a node that only offsets (the common case, run for every point of a
    // preview): the sum is what the matrix product gives for finite coordinates.
    AxisVector ToMachine(const AxisVector& program) const
    {
        if (!IsOffsetOnly()) return ToMachineLinear(program);
        AxisVector r;
        for (int i = 0; i < NumAxes; ++i) r[i] = program[i] + totalOffset_[i];
        return r;
    }
    // X, Y and Z alone, exactly as the first three of ToMachine.
    Point3D ToMachine(const Point3D& program) const
    {
        if (!IsOffsetOnly()) return ToMachineLinear(program);
        return {program.x + totalOffset_[0], program.y + totalOffset_[1], program.z + totalOffset_[2]};
    }
    AxisVector ToProgram(const AxisVector& machine) const;
    // A machine-coordinate box holding the image of every point of the program box
    // [min, max] (X, Y, Z), a little wider than the exact image so that rounding of
    // ToMachine never reaches outside it. False, and nothing set, under a surface map (its
    // image is no box) or when the bound is no number.
    bool BoundBoxToMachine(const Point3D& min, const Point3D& max, Point3D& machineMin, Point3D& machineMax) const;
    // The machine-coordinate direction of a program-plane angle (degrees).
    double TransformAngle(double angle) const;
    // True when ToMachine maps X, Y and Z by adding the offset of GetXyzOffset alone (no
    // matrix, no surface map): each machine coordinate is the program's plus the offset,
    // rounded once.
    bool IsOffsetOnly() const { return identity_ && !mapped_; }
    Point3D GetXyzOffset() const { return {totalOffset_[0], totalOffset_[1], totalOffset_[2]}; }

    bool IsMapped() const { return mapped_; }
    // Straight program lines are not straight on the machine: callers subdivide them.
    bool IsDistortedOrMapped() const { return distorted_ || mapped_; }
    bool IsActive() const { return active_ || mapped_; }
    bool IsRotated() const { return rotated_; }
    bool IsScaled() const { return scaled_; }
    bool IsTilted() const { return tilted_; }
    bool IsDistorted() const { return distorted_; }
    double GetScale() const { return scale_; }
    // The angle of this node's rotation about Z (degrees), 0 without one.
    double GetOwnAngle() const { return ownAngle_; }
    const std::vector<TransformationElement>& GetElements() const { return elements_; }
    int32_t GetTag() const { return tag_; }
    void SetTag(int32_t tag) { tag_ = tag; }

    // Counts the node's changes of conversion (every Update and SetMapping): a reader that
    // keeps a copy knows by it, with the node's address, whether the copy still holds.
    uint64_t GetRevision() const { return revision_; }
    // This node becomes a holder of `node`'s conversion as it stands, free of any chain:
    // without a parent or elements, its ToMachine, ToProgram, BoundBoxToMachine,
    // TransformAngle, total offset and flags give exactly what `node`'s give now, whatever
    // later happens to `node` or its ancestors. It takes `node`'s tag. (A copy or an
    // assignment composes the chain anew instead.)
    void HoldConversionOf(const Transformation& node);

    // Recomputes the composed map, its inverse and the flags from the chain (the parent
    // first). Every changing operation ends with it; a node whose parent changed calls it
    // before converting again.
    void Update();

    // The node's keys in a parameter file, each the three-character prefix ("G53".."G59")
    // followed by the key name. Reading replaces the elements and the X, Y, Z own offset;
    // a chain that would be singular is refused (elements dropped, result false).
    bool ReadFromParaFile(std::string_view prefix, ParaFile& file);
    void WriteToParaFile(std::string_view prefix, ParaFile& file) const;
    // Whether the key is one a node under the prefix is read from and written to.
    static bool IsParaFileKey(std::string_view prefix, std::string_view key);

private:
    // ToMachine through the matrix and the surface map.
    AxisVector ToMachineLinear(const AxisVector& program) const;
    Point3D ToMachineLinear(const Point3D& program) const;
    // Update's work; false when the composed map has no usable inverse.
    bool Compose();
    // Runs a change of the element list and keeps it only when the chain stays usable.
    template <typename Change>
    bool ChangeElements(Change change);
    bool HasAncestor(const Transformation* node) const;

    Transformation* parent_ = nullptr;
    std::vector<TransformationElement> elements_;
    AxisVector totalOffset_;
    AxisVector ownOffset_;
    Matrix3D forward_;
    Matrix3D inverse_;
    double scale_ = 1.0;
    double ownAngle_ = 0.0;
    double totalAngle_ = 0.0;
    bool distorted_ = false;
    bool rotated_ = false;
    bool tilted_ = false;
    bool scaled_ = false;
    bool mapped_ = false;
    bool active_ = false;
    bool identity_ = true; // forward_ is exactly the identity matrix
    int32_t tag_ = CompensationTag;
    uint64_t revision_ = 0;
};
