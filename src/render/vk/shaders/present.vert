#version 450
// One triangle that covers the picture's rectangle; uv runs 0..1 across the
// picture, (0, 0) at its top-left corner.

layout(push_constant) uniform Present {
    vec2 scale;
    vec2 offset;
    vec2 texel;
    vec2 ratio;
    vec2 flags;
} pc;

layout(location = 0) out vec2 out_uv;

void main() {
    vec2 uv = vec2(2.0 * float(gl_VertexIndex & 1), float(gl_VertexIndex & 2));
    out_uv = uv;
    gl_Position = vec4((2.0 * uv - 1.0) * pc.scale + pc.offset, 0.0, 1.0);
}
