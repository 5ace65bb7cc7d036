/* Floating-point work as gcc compiles it for the SH-4 (-m4): double
 * precision is the default mode, and the compiler switches PR off around
 * single-precision code, so the functions here run in both modes and the
 * emitter has to follow the switches. Every result is stored as raw words in
 * results[]; the harness compares the words of translated and interpreted
 * runs. */

typedef unsigned int u32;

u32 results[64];
static u32 next_result;

static void put_word(u32 word) { results[next_result++] = word; }
static void put_float(float value) {
  union { float f; u32 w; } u = {value};
  put_word(u.w);
}
static void put_double(double value) {
  union { double d; u32 w[2]; } u = {value};
  put_word(u.w[1]);
  put_word(u.w[0]);
}

/* Volatile inputs keep the compiler from folding the arithmetic. */
static volatile float float_inputs[] = {2.9f, -2.9f, -0.5f, 3.0e9f, -3.0e9f, 0.0f, 1.5f, 1.0e-40f};
static volatile double double_inputs[] = {2.5, -7.25, 1.0e300, 3.0e9, -0.0, 1.0 / 3.0};
static volatile int int_inputs[] = {7, -13, 0x7FFFFFFF, -0x7FFFFFFF - 1, 100000};

static double harmonic(int n) {
  double sum = 0.0;
  for (int i = 1; i <= n; ++i) sum += 1.0 / i;
  return sum;
}

static float harmonic_single(int n) {
  float sum = 0.0f;
  for (int i = 1; i <= n; ++i) sum += 1.0f / (float)i;
  return sum;
}

/* a * b + c in single precision becomes FMAC. */
static float multiply_add(float a, float b, float c) { return a * b + c; }

static float length3(const float *v) { return __builtin_sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct particle {
  float x, y, vx, vy;
};

static void step_particles(struct particle *p, int count, float dt) {
  for (int i = 0; i < count; ++i) {
    p[i].vy -= 9.81f * dt;
    p[i].x += p[i].vx * dt;
    p[i].y += p[i].vy * dt;
    if (p[i].y < 0.0f) {
      p[i].y = -p[i].y;
      p[i].vy = -p[i].vy * 0.5f;
    }
  }
}

void run_kernels(void) {
  next_result = 0;
  put_double(harmonic(1000));
  put_float(harmonic_single(1000));
  put_float(multiply_add(float_inputs[0], float_inputs[6], float_inputs[1]));

  /* FTRC: truncation toward zero, saturating (out-of-range values are the
   * machine's business, not C's: they come from volatile inputs). */
  for (int i = 0; i < 5; ++i) put_word((u32)(int)float_inputs[i]);
  for (int i = 0; i < 4; ++i) put_word((u32)(int)double_inputs[i]);

  /* FLOAT in both precisions. */
  for (int i = 0; i < 5; ++i) {
    put_float((float)int_inputs[i]);
    put_double((double)int_inputs[i]);
  }

  /* FCNVSD, FCNVDS, comparisons, FSQRT in both precisions. */
  put_double((double)float_inputs[6]);
  put_float((float)double_inputs[5]);
  put_float((float)double_inputs[2]);
  put_word((float_inputs[5] == -float_inputs[5]) | (double_inputs[4] == 0.0) << 1 |
           (float_inputs[0] > float_inputs[1]) << 2 | (double_inputs[0] > double_inputs[1]) << 3);
  put_double(__builtin_sqrt(double_inputs[0]));
  put_float(__builtin_sqrtf(float_inputs[6]));
  put_float(float_inputs[7] * 1.0f);

  float v[3] = {float_inputs[0], float_inputs[1], float_inputs[6]};
  put_float(length3(v));

  struct particle p[4];
  for (int i = 0; i < 4; ++i) {
    p[i].x = (float)i;
    p[i].y = 10.0f + (float)i;
    p[i].vx = 1.0f;
    p[i].vy = 0.0f;
  }
  for (int s = 0; s < 200; ++s) step_particles(p, 4, 0.01f);
  for (int i = 0; i < 4; ++i) {
    put_float(p[i].x);
    put_float(p[i].y);
  }
}
