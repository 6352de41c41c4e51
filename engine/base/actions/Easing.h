#pragma once

// Progress curves: t (and the result) normally in 0..1. Ease actions wrap them; particles and the scroll
// view call them directly.
namespace ax::easing {

float rateEaseIn(float t, float rate);
float expoEaseIn(float t);
float expoEaseOut(float t);
float bounceEaseIn(float t);
float bounceEaseOut(float t);
float bounceCurve(float t);
float quintEaseOut(float t);

}
