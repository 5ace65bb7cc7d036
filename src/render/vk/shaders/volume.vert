#version 450
// Modifier-volume triangles and the closing rectangle, in console pixels.

layout(location = 0) in vec3 in_position;

layout(push_constant) uniform Frame {
    vec2 scale;
    vec2 offset;
    int flags;
    float alpha_ref;
} frame;

layout(location = 0) out float out_z;

void main() {
    gl_Position = vec4(in_position.xy * frame.scale + frame.offset, 0.0, 1.0);
    out_z = in_position.z;
}
