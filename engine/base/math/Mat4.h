#pragma once

namespace ax {

struct Quaternion;
struct Vec3;
struct Vec4;

// Column-major 4×4 matrix: m[4·j + i] is row i of column j, the translation is m[12..14].
// Vectors are columns, so A × B applies B first.
class Mat4 {
public:
    constexpr Mat4() = default;
    // Elements in column-major order.
    explicit Mat4(const float* elements);

    static void createTranslation(float x, float y, float z, Mat4* dst);
    static void createRotation(const Quaternion& q, Mat4* dst);
    // Field of view in degrees; a multiple of 180 degrees is refused and dst left as it was.
    static void createPerspective(float fieldOfView, float aspectRatio, float zNear, float zFar, Mat4* dst);
    static void createOrthographic(float width, float height, float zNear, float zFar, Mat4* dst);
    static void createOrthographicOffCenter(float left, float right, float bottom, float top, float zNear, float zFar, Mat4* dst);
    static void createLookAt(const Vec3& eye, const Vec3& target, const Vec3& up, Mat4* dst);
    // dst may be either operand.
    static void multiply(const Mat4& m1, const Mat4& m2, Mat4* dst);

    // Any output may be null. False when an axis is degenerate and a rotation was asked for.
    bool decompose(Vec3* scale, Quaternion* rotation, Vec3* translation) const;
    bool getRotation(Quaternion* rotation) const;
    float determinant() const;

    // False, leaving the matrix unchanged, when it is singular.
    bool inverse();
    // The unchanged copy when singular.
    Mat4 getInversed() const;

    void multiply(const Mat4& mat) { multiply(*this, mat, this); }
    void multiply(const Mat4& mat, Mat4* dst) const { multiply(*this, mat, dst); }
    void multiply(float scalar, Mat4* dst) const;

    void transformVector(float x, float y, float z, float w, Vec3* dst) const;
    void transformVector(const Vec4& v, Vec4* dst) const;

    void setIdentity() { *this = IDENTITY; }
    bool isIdentity() const { return *this == IDENTITY; }
    // A transform of the plane that keeps z apart: no x or y term reaches z or w, no z term reaches
    // x or y, and w stays 1. Products of two such transforms are again one.
    bool isPlanar() const;

    Mat4 operator*(const Mat4& mat) const
    {
        Mat4 result;
        multiply(*this, mat, &result);
        return result;
    }
    Mat4& operator*=(const Mat4& mat)
    {
        multiply(mat);
        return *this;
    }
    constexpr bool operator==(const Mat4& mat) const = default;

    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static const Mat4 IDENTITY;
    static const Mat4 ZERO;

private:
    struct ZeroTag {};
    constexpr explicit Mat4(ZeroTag) : m{} {}
};

inline constexpr Mat4 Mat4::IDENTITY{};
inline constexpr Mat4 Mat4::ZERO{ZeroTag{}};

}
