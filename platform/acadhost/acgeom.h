// The geometry of the host's drawing objects: points and vectors in drawing
// units and a 3D affine transform (rotations, scaling, translation) with its
// inverse.
#pragma once

#include <cmath>

struct AcGeVector3d {
    double x = 0, y = 0, z = 0;
    AcGeVector3d() = default;
    AcGeVector3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    AcGeVector3d operator*(double s) const { return {x * s, y * s, z * s}; }
    AcGeVector3d operator/(double s) const { return {x / s, y / s, z / s}; }
    AcGeVector3d operator+(const AcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    AcGeVector3d operator-(const AcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    bool operator==(const AcGeVector3d&) const = default;
};

struct AcGeVector2d {
    double x = 0, y = 0;
    AcGeVector2d() = default;
    AcGeVector2d(double x_, double y_) : x(x_), y(y_) {}
    bool operator==(const AcGeVector2d&) const = default;
};

struct AcGePoint2d {
    double x = 0, y = 0;
    AcGePoint2d() = default;
    AcGePoint2d(double x_, double y_) : x(x_), y(y_) {}
};

struct AcGePoint3d {
    double x = 0, y = 0, z = 0;
    AcGePoint3d() = default;
    AcGePoint3d(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    AcGePoint3d operator+(const AcGeVector3d& v) const { return {x + v.x, y + v.y, z + v.z}; }
    AcGePoint3d operator-(const AcGeVector3d& v) const { return {x - v.x, y - v.y, z - v.z}; }
    AcGeVector3d operator-(const AcGePoint3d& p) const { return {x - p.x, y - p.y, z - p.z}; }
    bool operator==(const AcGePoint3d&) const = default;
    static const AcGePoint3d kOrigin;
};
inline const AcGePoint3d AcGePoint3d::kOrigin{};

// Row-major 4 x 4 matrix of an affine transform: p' = M p.
class AcGeMatrix3d {
public:
    AcGeMatrix3d() = default;  // identity
    static const AcGeMatrix3d kIdentity;
    double operator()(int row, int col) const { return entry[row][col]; }
    double& operator()(int row, int col) { return entry[row][col]; }
    AcGeMatrix3d operator*(const AcGeMatrix3d& r) const;  // this after r
    // The inverse; identity for a singular matrix.
    AcGeMatrix3d inverse() const;
    bool isSingular() const;
    // Columns: x axis, y axis, z axis and origin.
    AcGeMatrix3d& setCoordSystem(const AcGePoint3d& origin, const AcGeVector3d& x, const AcGeVector3d& y,
                                 const AcGeVector3d& z);
    static AcGeMatrix3d translation(const AcGeVector3d& v);
    static AcGeMatrix3d scaling(double s, const AcGePoint3d& centre = AcGePoint3d::kOrigin);
    AcGePoint3d apply(const AcGePoint3d& p) const;
    AcGeVector3d apply(const AcGeVector3d& v) const;  // without the translation

    double entry[4][4]{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
inline const AcGeMatrix3d AcGeMatrix3d::kIdentity{};

inline AcGePoint3d operator*(const AcGeMatrix3d& m, const AcGePoint3d& p) { return m.apply(p); }
