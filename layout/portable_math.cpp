#include "layout/portable_math.h"

#include <cmath>
#include <limits>

namespace flowmap {

namespace {

// ln 2 and pi / 2 split so that a small integer times the first part is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kHalfPiHi = 1.57079632673412561417e+00;
constexpr double kHalfPiLo = 6.07710050650619224932e-11;
constexpr double kHalfPi = 1.57079632679489661923;
constexpr double kSqrtHalf = 0.70710678118654752440;

// atan(t) for 0 <= t <= 1: two halvings of the angle bring t below tan(pi / 16), where the
// series converges fast.
double atanUnit(double t) {
  for (int i = 0; i < 2; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
  const double z = t * t;
  double sum = 0.0;
  for (int k = 12; k >= 0; --k) {
    const double coefficient = 1.0 / static_cast<double>(2 * k + 1);
    sum = (k % 2 == 0 ? coefficient : -coefficient) + z * sum;
  }
  return 4.0 * (t * sum);
}

}  // namespace

double portableLog(double x) {
  if (!(x > 0.0))
    return x == 0.0 ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::quiet_NaN();
  if (std::isinf(x)) return x;
  int e = 0;
  double m = std::frexp(x, &e);  // exact: m in [0.5, 1)
  if (m < kSqrtHalf) {
    m = m * 2.0;
    --e;
  }
  // ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172.
  const double s = (m - 1.0) / (m + 1.0);
  const double z = s * s;
  double sum = 0.0;
  for (int k = 11; k >= 0; --k) sum = 1.0 / static_cast<double>(2 * k + 1) + z * sum;
  const double de = static_cast<double>(e);
  return de * kLn2Hi + (de * kLn2Lo + 2.0 * (s * sum));
}

double portableExp(double x) {
  if (std::isnan(x)) return x;
  if (x > 709.78) return std::numeric_limits<double>::infinity();
  if (x < -745.2) return 0.0;
  const double n = std::floor(x * kInvLn2 + 0.5);
  const double r = (x - n * kLn2Hi) - n * kLn2Lo;  // |r| <= 0.35
  double sum = 1.0;
  for (int k = 17; k >= 1; --k) sum = 1.0 + r / static_cast<double>(k) * sum;
  return std::ldexp(sum, static_cast<int>(n));
}

double portableAtan2(double y, double x) {
  if (x == 0.0 && y == 0.0) return 0.0;
  const double ax = std::fabs(x);
  const double ay = std::fabs(y);
  const bool steep = ay > ax;
  double a = atanUnit(steep ? ax / ay : ay / ax);
  if (steep) a = kHalfPi - a;
  if (x < 0.0) a = kPi - a;
  return y < 0.0 ? -a : a;
}

void portableSinCos(double angle, double& sine, double& cosine) {
  const double q = std::floor(angle * (1.0 / kHalfPi) + 0.5);
  const double r = (angle - q * kHalfPiHi) - q * kHalfPiLo;  // |r| <= pi / 4 and a little
  const double z = r * r;
  double s = 0.0;
  double c = 0.0;
  // Taylor series to r^19 and r^18, summed from the smallest term.
  for (int k = 9; k >= 0; --k) {
    const double sk = 1.0 / static_cast<double>((2 * k + 2) * (2 * k + 3));
    const double ck = 1.0 / static_cast<double>((2 * k + 1) * (2 * k + 2));
    s = 1.0 - z * sk * s;
    c = 1.0 - z * ck * c;
  }
  s = r * s;
  const int quadrant = static_cast<int>(q - 4.0 * std::floor(q / 4.0));
  switch (quadrant) {
    case 0:
      sine = s;
      cosine = c;
      break;
    case 1:
      sine = c;
      cosine = -s;
      break;
    case 2:
      sine = -s;
      cosine = -c;
      break;
    default:
      sine = -c;
      cosine = s;
      break;
  }
}

}  // namespace flowmap
