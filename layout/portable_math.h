#pragma once

namespace flowmap {

// Logarithm, exponential, arc tangent, sine and cosine in double precision, made of nothing
// but IEEE additions, multiplications, divisions and square roots. The C library may pick a
// different routine on a CPU with fused multiply-adds, and its results may then differ in the
// last bit; these give the same bits everywhere (built with flowmap_fp). Accurate to a few
// units in the last place, which is all the spiral layout needs.
double portableLog(double x);              // x > 0
double portableExp(double x);              // 0 below about -745, infinity above about 709
double portableAtan2(double y, double x);  // in [-pi, pi]; 0 for (0, 0)
// Sine and cosine of an angle in [-4 pi, 4 pi], both at once.
void portableSinCos(double angle, double& sine, double& cosine);

inline constexpr double kPi = 3.141592653589793238462643383279502884;

}  // namespace flowmap
