#version 450
// The PowerVR's texture and shading instructions, offset colour, fog and
// punch-through test, and its 1/w depth turned into a logarithmic depth.

layout(location = 0) in vec4 in_base;
layout(location = 1) in vec4 in_offset;
layout(location = 2) in vec3 in_uvz;
layout(location = 3) in float in_fog;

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

layout(set = 0, binding = 0) uniform sampler2D tex;

layout(location = 0) out vec4 out_colour;

void main() {
    int flags = frame.flags;
    if ((flags & 0x200) != 0) {
        vec2 p = gl_FragCoord.xy;
        if (p.x >= frame.clip.x && p.x < frame.clip.z && p.y >= frame.clip.y && p.y < frame.clip.w) discard;
    }
    float z = in_uvz.z;
    vec4 base = in_base / z;
    vec4 offset_colour = in_offset / z;
    if ((flags & 0x40) == 0) base.a = 1.0;
    int fog_mode = (flags >> 7) & 3;

    vec4 colour = base;
    if (fog_mode == 3) colour = vec4(frame.fog_table_colour.rgb, in_fog);

    if ((flags & 0x4) != 0) {
        vec4 t = texture(tex, in_uvz.xy / z);
        if ((flags & 0x8) != 0) t.a = 1.0;
        int shading = flags & 3;
        if (shading == 0) {
            colour = t;
        } else if (shading == 1) {
            colour = vec4(t.rgb * base.rgb, t.a);
        } else if (shading == 2) {
            colour = vec4(mix(base.rgb, t.rgb, t.a), base.a);
        } else {
            colour = vec4(t.rgb * base.rgb, t.a * base.a);
        }
    }

    if ((flags & 0x10) != 0) colour.rgb += offset_colour.rgb;

    if (fog_mode == 0) {
        colour.rgb = mix(colour.rgb, frame.fog_table_colour.rgb, clamp(in_fog, 0.0, 1.0));
    } else if (fog_mode == 1 && (flags & 0x10) != 0) {
        colour.rgb = mix(colour.rgb, frame.fog_vertex_colour.rgb, clamp(offset_colour.a, 0.0, 1.0));
    }

    if ((flags & 0x20) != 0) {
        float a = round(colour.a * 255.0) * (1.0 / 255.0);
        if (a < frame.alpha_ref) discard;
        colour.a = 1.0;
    }

    out_colour = clamp(colour, 0.0, 1.0);
    // Nearer (larger 1/w) is larger; the target clears depth to 0. Kept
    // inside the attachment's range, which a float depth does not enforce.
    gl_FragDepth = clamp(log2(1.0 + max(100000.0 * z, -0.999999)) * (1.0 / 34.0), 0.0, 1.0);
}
