#version 450
// Black at the shadow alpha; only the shading pass writes it.

layout(location = 0) in float in_z;

layout(push_constant) uniform Frame {
    vec2 scale;
    vec2 offset;
    int flags;
    float alpha_ref;
} frame;

layout(location = 0) out vec4 out_colour;

void main() {
    out_colour = vec4(0.0, 0.0, 0.0, frame.alpha_ref);
    gl_FragDepth = clamp(log2(1.0 + max(100000.0 * in_z, -0.999999)) * (1.0 / 34.0), 0.0, 1.0);
}
