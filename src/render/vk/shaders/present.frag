#version 450
// Samples the picture, averaging a box of up to 4 x 4 texels when it is
// shrunk by more than 1.05 along an axis.

layout(push_constant) uniform Present {
    vec2 scale;
    vec2 offset;
    vec2 texel;
    vec2 ratio;
    vec2 flags;
} pc;

layout(set = 0, binding = 0) uniform sampler2D picture;

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_colour;

void main() {
    if (in_uv.x < 0.0 || in_uv.y < 0.0 || in_uv.x > 1.0 || in_uv.y > 1.0) discard;
    ivec2 taps = clamp(ivec2(ceil(pc.ratio - 0.05)), ivec2(1), ivec2(4));
    vec4 colour;
    if (taps == ivec2(1)) {
        colour = texture(picture, in_uv);
    } else {
        vec2 first = in_uv - vec2(taps - 1) * 0.5 * pc.texel;
        colour = vec4(0.0);
        for (int j = 0; j < taps.y; ++j) {
            for (int i = 0; i < taps.x; ++i) {
                colour += texture(picture, first + vec2(i, j) * pc.texel);
            }
        }
        colour /= float(taps.x * taps.y);
    }
    out_colour = pc.flags.x > 0.5 ? colour : vec4(colour.rgb, 1.0);
}
