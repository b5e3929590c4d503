/*
 * 4×4 transforms in row-vector order, with translation in the fourth row (m41–m43) and perspective
 * in the fourth column. All arithmetic runs on double copies, which are rounded back to float once
 * per result. Concatenation multiplies this·then, so a point passes through this transform first.
 * Interpolation decomposes both ends into scale, skew, rotation quaternion, translation and
 * perspective, blends each part (rotation by slerp), and recomposes the result. If either end
 * cannot be decomposed, it falls back to blending the sixteen elements directly.
 */
#include "platform/gfx/Transform3D.h"

#include <cmath>
#include <utility>

namespace platform {

namespace {

// Arithmetic happens on a double copy; m[i][j] is field m(i+1)(j+1).
using Matrix = std::array<std::array<double, 4>, 4>;

// Element i maps to row i/4, column i%4. Example: index 13 goes to m[3][1], which is m42.
Matrix toMatrix(const Transform3D& t)
{
    auto e = t.elements();
    Matrix m;
    for (int i = 0; i < 16; ++i)
        m[i / 4][i % 4] = e[i];
    return m;
}

Transform3D fromMatrix(const Matrix& m)
{
    std::array<float, 16> e;
    for (int i = 0; i < 16; ++i)
        e[i] = float(m[i / 4][i % 4]);
    return Transform3D::fromElements(e);
}

// Computes a·b. In row-vector order this applies a first, then b.
Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

Matrix identityMatrix()
{
    Matrix m {};
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1;
    return m;
}

// Gauss–Jordan elimination with partial pivoting. The largest remaining entry in each column is
// used as the pivot to limit rounding. A pivot whose magnitude is 1e-12 or less, or is NaN (the
// negated comparison catches it), makes the matrix singular.
std::optional<Matrix> invert(Matrix a)
{
    Matrix inv = identityMatrix();
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int row = col + 1; row < 4; ++row) {
            if (std::abs(a[row][col]) > std::abs(a[pivot][col]))
                pivot = row;
        }
        if (!(std::abs(a[pivot][col]) > 1e-12))
            return std::nullopt;
        // Every row swap and scale is applied to inv as well, so inv accumulates exactly the
        // operations that turn a into the identity.
        std::swap(a[col], a[pivot]);
        std::swap(inv[col], inv[pivot]);
        double scale = 1.0 / a[col][col];
        for (int j = 0; j < 4; ++j) {
            a[col][j] *= scale;
            inv[col][j] *= scale;
        }
        // Clears this column from every other row, above and below the pivot. That reduces a fully
        // to the identity, with no back-substitution pass needed.
        for (int row = 0; row < 4; ++row) {
            if (row == col)
                continue;
            double factor = a[row][col];
            for (int j = 0; j < 4; ++j) {
                a[row][j] -= factor * a[col][j];
                inv[row][j] -= factor * inv[col][j];
            }
        }
    }
    return inv;
}

using Vec3 = std::array<double, 3>;

double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// a + b·bFactor. With a zero a, it just scales b.
Vec3 combine(const Vec3& a, const Vec3& b, double bFactor)
{
    return {a[0] + b[0] * bFactor, a[1] + b[1] * bFactor, a[2] + b[2] * bFactor};
}

// M = diag(scale) · skewMatrix · rotation · translation · perspective, in
// row-vector order. Skews are the lower triangle: row 1 gains skew[0]·row 0,
// row 2 gains skew[1]·row 0 + skew[2]·row 1.
struct Decomposed {
    Vec3 scale;
    Vec3 skew;
    std::array<double, 4> quaternion;  // x, y, z, w
    Vec3 translation;
    std::array<double, 4> perspective;
};

// First divides everything by m44, so a zero m44 cannot be decomposed. The affine part (the
// perspective column cleared, m44 set to 1) must be invertible, because the perspective is
// recovered by solving against it.
std::optional<Decomposed> decompose(Matrix m)
{
    if (m[3][3] == 0)
        return std::nullopt;
    for (auto& row : m)
        for (double& v : row)
            v /= m[3][3];
    Matrix affine = m;
    for (int i = 0; i < 3; ++i)
        affine[i][3] = 0;
    affine[3][3] = 1;
    auto affineInverse = invert(affine);
    if (!affineInverse)
        return std::nullopt;

    Decomposed d;
    d.perspective = {0, 0, 0, 1};
    // Because m = affine · P, where P is the identity with its last column set to the perspective,
    // that column is affineInverse times m's last column. Example: makePerspective(500) gives
    // perspective {0, 0, -0.002, 1}.
    if (m[0][3] != 0 || m[1][3] != 0 || m[2][3] != 0) {
        for (int i = 0; i < 4; ++i) {
            d.perspective[i] = 0;
            for (int k = 0; k < 4; ++k)
                d.perspective[i] += (*affineInverse)[i][k] * m[k][3];
        }
    }
    d.translation = {m[3][0], m[3][1], m[3][2]};

    Vec3 row[3];
    for (int i = 0; i < 3; ++i)
        row[i] = {m[i][0], m[i][1], m[i][2]};
    // Gram–Schmidt over the three rows. Each row's length becomes its scale. Its projections onto
    // the earlier normalised rows become the skews, divided by the row's own scale, and those
    // projections are removed. Example: rows (2,0,0), (0,3,0), (0,0,1) give scale {2, 3, 1} and
    // all skews 0.
    d.scale[0] = std::sqrt(dot(row[0], row[0]));
    row[0] = combine({0, 0, 0}, row[0], 1 / d.scale[0]);
    d.skew[0] = dot(row[0], row[1]);
    row[1] = combine(row[1], row[0], -d.skew[0]);
    d.scale[1] = std::sqrt(dot(row[1], row[1]));
    row[1] = combine({0, 0, 0}, row[1], 1 / d.scale[1]);
    d.skew[0] /= d.scale[1];
    d.skew[1] = dot(row[0], row[2]);
    row[2] = combine(row[2], row[0], -d.skew[1]);
    d.skew[2] = dot(row[1], row[2]);
    row[2] = combine(row[2], row[1], -d.skew[2]);
    d.scale[2] = std::sqrt(dot(row[2], row[2]));
    row[2] = combine({0, 0, 0}, row[2], 1 / d.scale[2]);
    d.skew[1] /= d.scale[2];
    d.skew[2] /= d.scale[2];
    // A negative determinant means a mirror. Negating all three scales and rows leaves a proper
    // rotation. Example: scale (-1, 1, 1) becomes scales {-1, -1, -1} with a 180° rotation about
    // x.
    if (dot(row[0], cross(row[1], row[2])) < 0) {
        for (int i = 0; i < 3; ++i) {
            d.scale[i] = -d.scale[i];
            row[i] = combine({0, 0, 0}, row[i], -1);
        }
    }
    // A zero or non-finite scale leaves a row that could not be normalised, so decomposition gives
    // up.
    for (double s : d.scale) {
        if (!std::isfinite(s) || s == 0)
            return std::nullopt;
    }

    // Quaternion of the column-convention matrix c = transpose(rows).
    auto c = [&](int i, int j) { return row[j][i]; };
    double trace = c(0, 0) + c(1, 1) + c(2, 2);
    double x, y, z, w;
    // The branch is chosen by the largest of trace and diagonal entries, so s is never close to
    // zero. Example: the identity takes the first branch with s = 0.25 and gives w = 1, x = y = z
    // = 0.
    if (trace > 0) {
        double s = 0.5 / std::sqrt(trace + 1);
        w = 0.25 / s;
        x = (c(2, 1) - c(1, 2)) * s;
        y = (c(0, 2) - c(2, 0)) * s;
        z = (c(1, 0) - c(0, 1)) * s;
    } else if (c(0, 0) > c(1, 1) && c(0, 0) > c(2, 2)) {
        double s = 2 * std::sqrt(1 + c(0, 0) - c(1, 1) - c(2, 2));
        w = (c(2, 1) - c(1, 2)) / s;
        x = 0.25 * s;
        y = (c(0, 1) + c(1, 0)) / s;
        z = (c(0, 2) + c(2, 0)) / s;
    } else if (c(1, 1) > c(2, 2)) {
        double s = 2 * std::sqrt(1 + c(1, 1) - c(0, 0) - c(2, 2));
        w = (c(0, 2) - c(2, 0)) / s;
        x = (c(0, 1) + c(1, 0)) / s;
        y = 0.25 * s;
        z = (c(1, 2) + c(2, 1)) / s;
    } else {
        double s = 2 * std::sqrt(1 + c(2, 2) - c(0, 0) - c(1, 1));
        w = (c(1, 0) - c(0, 1)) / s;
        x = (c(0, 2) + c(2, 0)) / s;
        y = (c(1, 2) + c(2, 1)) / s;
        z = 0.25 * s;
    }
    d.quaternion = {x, y, z, w};
    return d;
}

// Inverse of decompose. It builds the rotation rows from the quaternion, adds the lower-triangle
// skews, scales each row, puts the translation into the fourth row, and finally multiplies by the
// perspective matrix.
Matrix recompose(const Decomposed& d)
{
    auto [x, y, z, w] = d.quaternion;
    // Rows of the rotation: transpose of the column-convention matrix.
    double rc[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
        {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
        {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)},
    };
    Vec3 r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = {rc[0][i], rc[1][i], rc[2][i]};
    Vec3 rows[3] = {
        r[0],
        combine(r[1], r[0], d.skew[0]),
        combine(combine(r[2], r[0], d.skew[1]), r[1], d.skew[2]),
    };
    Matrix affine = identityMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            affine[i][j] = rows[i][j] * d.scale[i];
    for (int j = 0; j < 3; ++j)
        affine[3][j] = d.translation[j];
    Matrix perspective = identityMatrix();
    for (int i = 0; i < 4; ++i)
        perspective[i][3] = d.perspective[i];
    return multiply(affine, perspective);
}

// Example: mix(4, 8, 0.25) gives 5.
double mix(double a, double b, double p) { return a + (b - a) * p; }

std::array<double, 4> slerp(std::array<double, 4> a, std::array<double, 4> b, double p)
{
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation. Flipping b when the dot product is negative makes the blend
    // take the shorter arc.
    if (cosine < 0) {  // the shorter way round
        for (double& v : b)
            v = -v;
        cosine = -cosine;
    }
    double wa = 1 - p, wb = p;
    // For nearly parallel quaternions, sin(angle) is close to zero. A plain linear blend is used
    // there, and the normalisation below keeps it a unit quaternion.
    if (cosine < 0.9995) {
        double angle = std::acos(cosine);
        wa = std::sin((1 - p) * angle) / std::sin(angle);
        wb = std::sin(p * angle) / std::sin(angle);
    }
    std::array<double, 4> r;
    double length = 0;
    for (int i = 0; i < 4; ++i) {
        r[i] = a[i] * wa + b[i] * wb;
        length += r[i] * r[i];
    }
    length = std::sqrt(length);
    for (double& v : r)
        v /= length;
    return r;
}

}  // namespace

// Takes elements in the same row-major order that elements() returns them.
Transform3D Transform3D::fromElements(const std::array<float, 16>& e)
{
    return {e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12], e[13], e[14], e[15]};
}

std::array<float, 16> Transform3D::elements() const
{
    return {m11, m12, m13, m14, m21, m22, m23, m24, m31, m32, m33, m34, m41, m42, m43, m44};
}

// In row-vector order, the fourth row adds (tx, ty, tz) to a point whose w is 1.
Transform3D Transform3D::makeTranslation(float tx, float ty, float tz)
{
    Transform3D t;
    t.m41 = tx;
    t.m42 = ty;
    t.m43 = tz;
    return t;
}

Transform3D Transform3D::makeScale(float sx, float sy, float sz)
{
    Transform3D t;
    t.m11 = sx;
    t.m22 = sy;
    t.m33 = sz;
    return t;
}

// The axis is normalised first. A zero, NaN or infinite axis length returns the
// default-constructed transform instead of a rotation. The angle goes straight to std::cos and
// std::sin, so it is in radians.
Transform3D Transform3D::makeRotation(double angle, float ax, float ay, float az)
{
    double length = std::sqrt(double(ax) * ax + double(ay) * ay + double(az) * az);
    if (!(length > 0) || !std::isfinite(length))
        return {};
    double x = ax / length, y = ay / length, z = az / length;
    double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    Matrix m = identityMatrix();
    m[0] = {t * x * x + c, t * x * y + z * s, t * x * z - y * s, 0};
    m[1] = {t * x * y - z * s, t * y * y + c, t * y * z + x * s, 0};
    m[2] = {t * x * z + y * s, t * y * z - x * s, t * z * z + c, 0};
    return fromMatrix(m);
}

// m34 = -1/d. Example: 500 gives -0.002. An eye distance of 0 leaves the default transform.
Transform3D Transform3D::makePerspective(float eyeDistance)
{
    Transform3D t;
    if (eyeDistance != 0)
        t.m34 = -1.0f / eyeDistance;
    return t;
}

Transform3D Transform3D::makeAffine(const AffineTransform& a)
{
    Transform3D t;
    t.m11 = a.a;
    t.m12 = a.b;
    t.m21 = a.c;
    t.m22 = a.d;
    t.m41 = a.tx;
    t.m42 = a.ty;
    return t;
}

bool Transform3D::isIdentity() const
{
    return *this == Transform3D();
}

// Checks that the ten elements affinePart drops hold their identity values, so affinePart loses
// nothing when this is true. No tolerance is applied.
bool Transform3D::isAffine() const
{
    return m13 == 0 && m14 == 0 && m23 == 0 && m24 == 0 && m31 == 0 && m32 == 0 && m33 == 1 && m34 == 0
        && m43 == 0 && m44 == 1;
}

AffineTransform Transform3D::affinePart() const
{
    return {m11, m12, m21, m22, m41, m42};
}

Transform3D Transform3D::translated(float tx, float ty, float tz) const
{
    // The new translation is applied to points before this transform.
    return makeTranslation(tx, ty, tz).concatenated(*this);
}

Transform3D Transform3D::scaled(float sx, float sy, float sz) const
{
    return makeScale(sx, sy, sz).concatenated(*this);
}

Transform3D Transform3D::rotated(double angle, float x, float y, float z) const
{
    return makeRotation(angle, x, y, z).concatenated(*this);
}

// The product is taken in double and rounded to float once.
Transform3D Transform3D::concatenated(const Transform3D& then) const
{
    return fromMatrix(multiply(toMatrix(*this), toMatrix(then)));
}

// Besides a singular matrix, an inverse whose elements overflow or turn NaN on rounding to float
// is also refused.
std::optional<Transform3D> Transform3D::inverse() const
{
    auto inv = invert(toMatrix(*this));
    if (!inv)
        return std::nullopt;
    Transform3D r = fromMatrix(*inv);
    for (float v : r.elements()) {
        if (!std::isfinite(v))
            return std::nullopt;
    }
    return r;
}

Transform3D Transform3D::inverted() const
{
    // A transform that has no inverse is returned unchanged.
    return inverse().value_or(*this);
}

std::optional<Point> Transform3D::project(Point p) const
{
    // The point is taken at z = 0, so the third row never contributes. Example: a translation by
    // (10, 20) maps (1, 2) to (11, 22) with w = 1.
    double x = double(p.x) * m11 + double(p.y) * m21 + m41;
    double y = double(p.x) * m12 + double(p.y) * m22 + m42;
    double w = double(p.x) * m14 + double(p.y) * m24 + m44;
    // A w at or below 1e-9 (the point lies behind the eye or at infinity), or a NaN w, has no
    // projection.
    if (!(w > 1e-9))
        return std::nullopt;
    return Point(float(x / w), float(y / w));
}

Rect Transform3D::project(const Rect& r) const
{
    if (r.isNull())
        return r;
    // The result bounds all four projected corners. If any corner fails to project, the result is
    // null.
    const Point corners[] = {{r.minX(), r.minY()}, {r.maxX(), r.minY()}, {r.minX(), r.maxY()}, {r.maxX(), r.maxY()}};
    Point projected[4];
    for (int i = 0; i < 4; ++i) {
        auto p = project(corners[i]);
        if (!p)
            return Rect::null();
        projected[i] = *p;
    }
    return Rect::enclosing(projected);
}

Transform3D Transform3D::interpolateComponents(const Transform3D& from, const Transform3D& to, double progress)
{
    // Each element blends on its own. This is used when decomposition fails, for example with a
    // zero m44 or a singular affine part.
    auto a = from.elements(), b = to.elements();
    std::array<float, 16> r;
    for (int i = 0; i < 16; ++i)
        r[i] = float(mix(a[i], b[i], progress));
    return fromElements(r);
}

Transform3D Transform3D::interpolate(const Transform3D& from, const Transform3D& to, double progress)
{
    // The endpoints are returned exactly, without a decompose–recompose round trip that could
    // round them.
    if (progress == 0)
        return from;
    if (progress == 1)
        return to;
    auto a = decompose(toMatrix(from));
    auto b = decompose(toMatrix(to));
    if (!a || !b)
        return interpolateComponents(from, to, progress);
    Decomposed d;
    for (int i = 0; i < 3; ++i) {
        d.scale[i] = mix(a->scale[i], b->scale[i], progress);
        d.skew[i] = mix(a->skew[i], b->skew[i], progress);
        d.translation[i] = mix(a->translation[i], b->translation[i], progress);
    }
    for (int i = 0; i < 4; ++i)
        d.perspective[i] = mix(a->perspective[i], b->perspective[i], progress);
    d.quaternion = slerp(a->quaternion, b->quaternion, progress);
    return fromMatrix(recompose(d));
}

}  // namespace platform
