#pragma once

// Maths for the simulation that rounds the same in every build. C libraries may round sin, cos,
// atan2, log, exp and pow differently from each other, so these are built only from + - * / and
// sqrt, which IEEE 754 rounds exactly; compile with -ffp-contract=off so nothing gets fused.
// Results are within a few float ulp of the exact value. Self-contained: Box2D uses it too, so it
// includes nothing of the engine and stays C++11.

namespace engine {
namespace simmath {

float sin(float x);
float cos(float x);
/// Both at once, from one argument reduction.
void sincos(float x, float* s, float* c);
float atan2(float y, float x);
/// x outside [-1, 1] gives NaN.
float asin(float x);
/// Natural logarithm; 0 gives -inf, negative x NaN.
float log(float x);
float exp(float x);
/// Negative x only for integer y; 0 to a negative power gives inf.
float pow(float x, float y);

}  // namespace simmath
}  // namespace engine
