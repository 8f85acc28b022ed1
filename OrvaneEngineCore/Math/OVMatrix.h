#pragma once
// Small matrices of the core. Element names are m<row><column>; storage is column by column, so
// the single index is row + 2 x column (2x2) or row + 4 x column (4x4); they act on column
// vectors.
#include <cstddef>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Math/OVVector2.h"

namespace OrvaneEngineCore {

struct OVMatrix2X2 {
    double m00 = 0, m10 = 0, m01 = 0, m11 = 0;

    constexpr OVMatrix2X2() = default;
    constexpr OVMatrix2X2(double m00_, double m10_, double m01_, double m11_)
        : m00(m00_), m10(m10_), m01(m01_), m11(m11_) {}

    double& operator[](int index) {
        switch (index) {
            case 0: return m00;
            case 1: return m10;
            case 2: return m01;
            case 3: return m11;
            default: throw IndexOutOfRangeException("Invalid matrix index!");
        }
    }
    double operator[](int index) const { return const_cast<OVMatrix2X2&>(*this)[index]; }
    double& operator()(int row, int column) { return (*this)[Index(row, column)]; }
    double operator()(int row, int column) const { return (*this)[Index(row, column)]; }

    OVVector2d Mul(const OVVector2d& v) const { return {m00 * v.x + m01 * v.y, m10 * v.x + m11 * v.y}; }

private:
    // A row or column outside 0..1 must not alias another element.
    static int Index(int row, int column) { return (row < 0 || row > 1 || column < 0 || column > 1) ? -1 : row + 2 * column; }
};

struct OVMatrix4X4 {
    float m00 = 0, m10 = 0, m20 = 0, m30 = 0;
    float m01 = 0, m11 = 0, m21 = 0, m31 = 0;
    float m02 = 0, m12 = 0, m22 = 0, m32 = 0;
    float m03 = 0, m13 = 0, m23 = 0, m33 = 0;

    float& operator[](int index) {
        if (index < 0 || index > 15) throw IndexOutOfRangeException("Invalid matrix index!");
        return this->*kFields[index];
    }
    float operator[](int index) const { return const_cast<OVMatrix4X4&>(*this)[index]; }
    float& operator()(int row, int column) { return (*this)[Index(row, column)]; }
    float operator()(int row, int column) const { return (*this)[Index(row, column)]; }

private:
    static constexpr float OVMatrix4X4::*kFields[16] = {
        &OVMatrix4X4::m00, &OVMatrix4X4::m10, &OVMatrix4X4::m20, &OVMatrix4X4::m30,
        &OVMatrix4X4::m01, &OVMatrix4X4::m11, &OVMatrix4X4::m21, &OVMatrix4X4::m31,
        &OVMatrix4X4::m02, &OVMatrix4X4::m12, &OVMatrix4X4::m22, &OVMatrix4X4::m32,
        &OVMatrix4X4::m03, &OVMatrix4X4::m13, &OVMatrix4X4::m23, &OVMatrix4X4::m33};
    static int Index(int row, int column) { return (row < 0 || row > 3 || column < 0 || column > 3) ? -1 : row + 4 * column; }
};

// A placeholder type of the core's interface; it has no state.
class OVTransform {
public:
    OVTransform() = default;
};

}  // namespace OrvaneEngineCore
