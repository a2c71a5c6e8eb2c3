#include "signal/uom_dif.h"

namespace keb {

void dif2(const float* input, int n, double dt, float* output) {
    const float f = static_cast<float>(1.0 / dt);
    for (int i = 0; i + 1 < n; ++i) output[i] = (input[i + 1] - input[i]) * f;
}

void dif3(const float* input, int n, double dt, float* output) {
    if (n < 3) return;
    const float f = static_cast<float>(1.0 / (2.0 * dt));
    // The two values before the one read next are kept in hand: output[i]
    // may be input[i].
    float prev = input[0], cur = input[1];
    for (int i = 0; i + 2 < n; ++i) {
        const float next = input[i + 2];
        output[i] = (next - prev) * f;
        prev = cur;
        cur = next;
    }
}

void dif5(const float* input, int n, double dt, float* output) {
    if (n < 3) return;
    // Both end values before anything is written.
    const float e1 = static_cast<float>(static_cast<double>(input[2] - input[0]) / (2.0 * dt));
    const float e2 = static_cast<float>(static_cast<double>(input[n - 1] - input[n - 3]) / (2.0 * dt));
    const float a = static_cast<float>(2.0 / (3.0 * dt));
    const float c = static_cast<float>(1.0 / (12.0 * dt));
    if (n >= 5) {
        // x[i-1] .. x[i+2] in hand as i advances; output[i] overwrites the
        // position of x[i], which is read one step later as x[i-1].
        float xm1 = input[0], x0 = input[1], x1 = input[2], x2 = input[3];
        for (int i = 1; i <= n - 4; ++i) {
            const float x3 = input[i + 3];
            output[i] = a * (x2 - x0) - c * (x3 - xm1);
            xm1 = x0;
            x0 = x1;
            x1 = x2;
            x2 = x3;
        }
    }
    output[0] = e1;
    output[n - 3] = e2;
}

}  // namespace keb
