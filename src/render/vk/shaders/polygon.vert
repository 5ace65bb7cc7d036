#version 450
// Screen-space strips: clip-space w stays 1, so every output interpolates
// linearly on screen; the colours and texture coordinates are carried
// multiplied by 1/w and divided again per fragment for perspective.

layout(location = 0) in vec3 in_position;  // x, y in console pixels, z = 1/w
layout(location = 1) in vec2 in_uv;
layout(location = 2) in vec4 in_base;
layout(location = 3) in vec4 in_offset;
layout(location = 4) in float in_fog;

layout(push_constant) uniform Frame {
    vec2 scale;
    vec2 offset;
    int flags;
    float alpha_ref;
    vec2 unused;
    vec4 fog_vertex_colour;
    vec4 fog_table_colour;
    vec4 clip;
} frame;

layout(location = 0) out vec4 out_base;
layout(location = 1) out vec4 out_offset;
layout(location = 2) out vec3 out_uvz;
layout(location = 3) out float out_fog;

void main() {
    gl_Position = vec4(in_position.xy * frame.scale + frame.offset, 0.0, 1.0);
    float z = in_position.z;
    out_base = in_base * z;
    out_offset = in_offset * z;
    out_uvz = vec3(in_uv * z, z);
    out_fog = in_fog;
}
