/*
 * Builds, multiplies, inverts and takes apart column-major 4×4 matrices. Products and vector
 * transforms go to kernels::best; the projection, view and inverse formulas are written out here.
 * Minors feeds both determinant and inverse, and decompose uses the sign of the determinant before
 * handing unit axes to rotationOfAxes.
 */
#include "base/math/Mat4.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/Log.h"
#include "base/math/MathConstants.h"
#include "base/math/MatrixKernels.h"
#include "base/math/Quaternion.h"
#include "base/math/Vec3.h"
#include "base/math/Vec4.h"

namespace ax {

namespace {

// The 2×2 minors of the top two rows (a) and the bottom two rows (b), shared by the
// determinant and the adjugate.
struct Minors {
    explicit Minors(const float* m)
        : a0(m[0] * m[5] - m[1] * m[4]),
          a1(m[0] * m[6] - m[2] * m[4]),
          a2(m[0] * m[7] - m[3] * m[4]),
          a3(m[1] * m[6] - m[2] * m[5]),
          a4(m[1] * m[7] - m[3] * m[5]),
          a5(m[2] * m[7] - m[3] * m[6]),
          b0(m[8] * m[13] - m[9] * m[12]),
          b1(m[8] * m[14] - m[10] * m[12]),
          b2(m[8] * m[15] - m[11] * m[12]),
          b3(m[9] * m[14] - m[10] * m[13]),
          b4(m[9] * m[15] - m[11] * m[13]),
          b5(m[10] * m[15] - m[11] * m[14])
    {
    }

    // Laplace expansion: each minor of one half times the complementary minor of the other. For a
    // scale of (2, 3, 4), a0 = 6 and b5 = 4 give 24, and the other products are zero.
    float determinant() const { return a0 * b5 - a1 * b4 + a2 * b3 + a3 * b2 - a4 * b1 + a5 * b0; }

    float a0, a1, a2, a3, a4, a5;
    float b0, b1, b2, b3, b4, b5;
};

float columnLength(const float* m, int column)
{
    const float* c = m + 4 * column;
    return std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

// Turns three unit, mutually perpendicular axes into a quaternion. Here trace equals 4w², so s is
// 1 / (4w) and the differences of opposite elements yield x, y and z; the identity has trace 4, s
// = 0.25 and w = 1.
Quaternion rotationOfAxes(const Vec3& X, const Vec3& Y, const Vec3& Z)
{
    const float trace = X.x + Y.y + Z.z + 1.0f;
    if (trace > 1e-6f) {
        const float s = 0.5f / std::sqrt(trace);
        return {(Y.z - Z.y) * s, (Z.x - X.z) * s, (X.y - Y.x) * s, 0.25f / s};
    }
    // With w near zero that division would blow up, so the largest diagonal entry picks the
    // component to solve for. A half turn about z has diagonal (-1, -1, 1) and trace 0, takes the
    // z branch with s = 0.25 and yields z = 1.
    if (X.x > Y.y && X.x > Z.z) {
        const float s = 0.5f / std::sqrt(1.0f + X.x - Y.y - Z.z);
        return {0.25f / s, (Y.x + X.y) * s, (Z.x + X.z) * s, (Y.z - Z.y) * s};
    }
    if (Z.z >= Y.y) {
        const float s = 0.5f / std::sqrt(1.0f + Z.z - X.x - Y.y);
        return {(Z.x + X.z) * s, (Z.y + Y.z) * s, 0.25f / s, (X.y - Y.x) * s};
    }
    const float s = 0.5f / std::sqrt(1.0f + Y.y - X.x - Z.z);
    return {(Y.x + X.y) * s, 0.25f / s, (Z.y + Y.z) * s, (Z.x - X.z) * s};
}

}

Mat4::Mat4(const float* elements)
{
    std::memcpy(m, elements, sizeof m);
}

void Mat4::createTranslation(float x, float y, float z, Mat4* dst)
{
    *dst = IDENTITY;
    dst->m[12] = x;
    dst->m[13] = y;
    dst->m[14] = z;
}

void Mat4::createRotation(const Quaternion& q, Mat4* dst)
{
    // Expects a unit quaternion, since the elements are not divided by its length. For a quarter
    // turn about z, z = w = 0.7071 makes zz and wz about 1, so m[0] = 0 and m[1] = 1: the x axis
    // goes to y.
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    *dst = ZERO;
    dst->m[0] = 1.0f - yy - zz;
    dst->m[1] = xy + wz;
    dst->m[2] = xz - wy;
    dst->m[4] = xy - wz;
    dst->m[5] = 1.0f - xx - zz;
    dst->m[6] = yz + wx;
    dst->m[8] = xz + wy;
    dst->m[9] = yz - wx;
    dst->m[10] = 1.0f - xx - yy;
    dst->m[15] = 1.0f;
}

void Mat4::createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst)
{
    const float theta = fieldOfView * 0.017453292f * 0.5f;
    if (std::fabs(std::fmod(theta, 1.5707964f)) < 1e-6f) {
        logError("{}Invalid field of view value ({}) causes attempted calculation tan({}), which is undefined.\n", fieldOfView, theta);
        return;
    }
    // f is the cotangent of half the angle, 1 for 90 degrees. The caller must keep zNear and zFar
    // different and aspectRatio nonzero.
    const float f = 1.0f / std::tan(theta);
    const float k = 1.0f / (zFar - zNear);
    *dst = ZERO;
    dst->m[0] = (1.0f / aspectRatio) * f;
    dst->m[5] = f;
    dst->m[10] = -(zNear + zFar) * k;
    // Puts -z into w for the perspective divide. With near 1 and far 3, m[10] = -2 and m[14] = -3,
    // so z = -1 ends at -1 and z = -3 at 3 / 3 = 1.
    dst->m[11] = -1.0f;
    dst->m[14] = -2.0f * zFar * zNear * k;
}

void Mat4::createOrthographic(float width, float height, float zNear, float zFar, Mat4* dst)
{
    const float halfWidth = width / 2.0f;
    const float halfHeight = height / 2.0f;
    createOrthographicOffCenter(-halfWidth, halfWidth, -halfHeight, halfHeight, zNear, zFar, dst);
}

void Mat4::createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar, Mat4* dst)
{
    *dst = ZERO;
    // Each range maps to [-1, 1], so none may be empty: left 0 and right 800 give m[0] = 0.0025
    // and m[12] = -1, sending 0 to -1 and 800 to 1.
    dst->m[0] = 2.0f / (right - left);
    dst->m[5] = 2.0f / (top - bottom);
    dst->m[10] = 2.0f / (zNear - zFar);
    dst->m[12] = (left + right) / (left - right);
    dst->m[13] = (top + bottom) / (bottom - top);
    dst->m[14] = (zNear + zFar) / (zNear - zFar);
    dst->m[15] = 1.0f;
}

void Mat4::createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst)
{
    // The camera looks down its -z axis, so zAxis points from target to eye. eye must differ from
    // target and up must not be parallel to that line, or the cross product has no direction.
    Vec3 zAxis = eye - target;
    zAxis.normalize();
    const Vec3 upAxis = up.getNormalized();
    Vec3 xAxis;
    Vec3::cross(upAxis, zAxis, &xAxis);
    xAxis.normalize();
    Vec3 yAxis;
    Vec3::cross(zAxis, xAxis, &yAxis);
    yAxis.normalize();

    float* e = dst->m;
    e[0] = xAxis.x, e[1] = yAxis.x, e[2] = zAxis.x, e[3] = 0.0f;
    e[4] = xAxis.y, e[5] = yAxis.y, e[6] = zAxis.y, e[7] = 0.0f;
    e[8] = xAxis.z, e[9] = yAxis.z, e[10] = zAxis.z, e[11] = 0.0f;
    // Moves eye to the origin: eye (0, 0, 10) looking at (0, 0, 0) gives e[14] = -10, placing the
    // target at z = -10.
    e[12] = -xAxis.dot(eye);
    e[13] = -yAxis.dot(eye);
    e[14] = -zAxis.dot(eye);
    e[15] = 1.0f;
}

bool Mat4::isPlanar() const
{
    // By bits, so that -0 counts as zero and NaN does not.
    const float zeros[7] = {m[2], m[3], m[6], m[7], m[8], m[9], m[11]};
    uint32_t bits[7];
    std::memcpy(bits, zeros, sizeof bits);
    // m[10] and m[14] are left out, as they only scale and shift z. The combined OR and a mask
    // that drops the sign bit test the seven values together.
    const uint32_t any = bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5] | bits[6];
    return (any & 0x7fffffffu) == 0 && m[15] == 1.0f;
}

void Mat4::multiply(const Mat4& m1, const Mat4& m2, Mat4* dst)
{
    kernels::best::multiplyMatrix(m1.m, m2.m, dst->m);
}

void Mat4::multiply(float scalar, Mat4* dst) const
{
    kernels::best::multiplyMatrixScalar(m, scalar, dst->m);
}

void Mat4::transformVector(float x, float y, float z, float w, Vec3* dst) const
{
    const float v[4] = {x, y, z, w};
    float result[4];
    kernels::best::transformVec4(m, v, result);
    *dst = {result[0], result[1], result[2]};
}

void Mat4::transformVector(const Vec4& v, Vec4* dst) const
{
    const float in[4] = {v.x, v.y, v.z, v.w};
    float result[4];
    kernels::best::transformVec4(m, in, result);
    *dst = {result[0], result[1], result[2], result[3]};
}

float Mat4::determinant() const
{
    return Minors(m).determinant();
}

bool Mat4::decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const
{
    if (translation)
        *translation = {m[12], m[13], m[14]};
    if (!scale && !rotation)
        return true;

    const float sx = columnLength(m, 0);
    const float sy = columnLength(m, 1);
    float sz = columnLength(m, 2);
    // A mirrored matrix cannot be a pure rotation, so the flip is put on z whichever axis it came
    // from: a scale of (-2, 3, 4) is reported as (2, 3, -4) with a half turn about y.
    if (determinant() < 0)
        sz = -sz;
    if (scale)
        *scale = {sx, sy, sz};
    if (!rotation)
        return true;
    // Any requested scale and translation have been written by now, so false concerns the rotation
    // alone, which is left untouched.
    if (sx < kMathTolerance || sy < kMathTolerance || std::fabs(sz) < kMathTolerance)
        return false;

    const Vec3 X(m[0] / sx, m[1] / sx, m[2] / sx);
    const Vec3 Y(m[4] / sy, m[5] / sy, m[6] / sy);
    const Vec3 Z(m[8] / sz, m[9] / sz, m[10] / sz);
    *rotation = rotationOfAxes(X, Y, Z);
    return true;
}

bool Mat4::getRotation(Quaternion* rotation) const
{
    return decompose(nullptr, rotation, nullptr);
}

bool Mat4::inverse()
{
    const Minors k(m);
    const float det = k.determinant();
    if (std::fabs(det) <= kMathTolerance)
        return false;

    // Built in a local array because its entries read m, which the final scaling overwrites.
    const float adjugate[16] = {
        m[5] * k.b5 - m[6] * k.b4 + m[7] * k.b3,
        -m[1] * k.b5 + m[2] * k.b4 - m[3] * k.b3,
        m[13] * k.a5 - m[14] * k.a4 + m[15] * k.a3,
        -m[9] * k.a5 + m[10] * k.a4 - m[11] * k.a3,

        -m[4] * k.b5 + m[6] * k.b2 - m[7] * k.b1,
        m[0] * k.b5 - m[2] * k.b2 + m[3] * k.b1,
        -m[12] * k.a5 + m[14] * k.a2 - m[15] * k.a1,
        m[8] * k.a5 - m[10] * k.a2 + m[11] * k.a1,

        m[4] * k.b4 - m[5] * k.b2 + m[7] * k.b0,
        -m[0] * k.b4 + m[1] * k.b2 - m[3] * k.b0,
        m[12] * k.a4 - m[13] * k.a2 + m[15] * k.a0,
        -m[8] * k.a4 + m[9] * k.a2 - m[11] * k.a0,

        -m[4] * k.b3 + m[5] * k.b1 - m[6] * k.b0,
        m[0] * k.b3 - m[1] * k.b1 + m[2] * k.b0,
        -m[12] * k.a3 + m[13] * k.a1 - m[14] * k.a0,
        m[8] * k.a3 - m[9] * k.a1 + m[10] * k.a0,
    };
    kernels::best::multiplyMatrixScalar(adjugate, 1.0f / det, m);
    return true;
}

Mat4 Mat4::getInversed() const
{
    Mat4 copy(*this);
    copy.inverse();
    return copy;
}

}
