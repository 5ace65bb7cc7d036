/* The sample program: a guest of our own that takes every road a game
 * takes through the console, and says what it saw on the serial port.
 * It reads DATA.BIN off the disc through the boot ROM's GD-ROM driver, polls
 * the controller over the Maple bus, starts the vibration pack, writes a
 * block of the memory card, sends a display list to the tile accelerator,
 * and has the ARM7 play a tone. While X is held on the pad afterwards it
 * plays at being a game in a window: a display list every vertical blank,
 * first shown as the renderer drew it, then a picture it draws itself;
 * with B held too, a textured square whose texels it rewrites every frame;
 * with A held too, a HUD of 2D sprites. It returns 0 from its entry. */

typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;

u32 bios_call(u32 r4, u32 r5, u32 r6, u32 r7, u32 vector);

#define VECTOR_GDROM 0x8C0000BCu
#define BUSY 1u
#define COMPLETE 2u
#define CMD_READ 16u
#define CMD_TOC 19u

#define REG32(a) (*(volatile u32*)(a))
#define REG8(a) (*(volatile u8*)(a))

/* The serial port: transmit data, status (TDFE is bit 5). */
#define SCFTDR2 REG8(0xFFE8000Cu)
#define SCFSR2 (*(volatile u16*)0xFFE80010u)

/* Maple DMA. */
#define MDSTAR REG32(0xA05F6C04u)
#define MDTSEL REG32(0xA05F6C10u)
#define MDEN REG32(0xA05F6C14u)
#define MDST REG32(0xA05F6C18u)

/* Tile accelerator. */
#define TA_FIFO ((volatile u32*)0xB0000000u)
#define TA_LIST_INIT REG32(0xA05F8144u)
#define STARTRENDER REG32(0xA05F8014u)

/* Interrupt status, and the framebuffers the PowerVR reads and writes. */
#define ISTNRM REG32(0xA05F6900u)
#define FB_R_CTRL REG32(0xA05F8044u)
#define FB_W_CTRL REG32(0xA05F8048u)
#define FB_W_LINESTRIDE REG32(0xA05F804Cu)
#define FB_R_SOF1 REG32(0xA05F8050u)
#define FB_R_SIZE REG32(0xA05F805Cu)
#define FB_W_SOF1 REG32(0xA05F8060u)
#define FB_X_CLIP REG32(0xA05F8068u)
#define FB_Y_CLIP REG32(0xA05F806Cu)
/* The sync generator: vertical blank interrupt lines, the line and
 * frame lengths, the vertical blank. */
#define SPG_VBLANK_INT REG32(0xA05F80CCu)
#define SPG_LOAD REG32(0xA05F80D8u)
#define SPG_VBLANK REG32(0xA05F80DCu)
#define VRAM16 ((volatile u16*)0xA4000000u)
#define VRAM32 ((volatile u32*)0xA4000000u)

/* Sound: registers, wave RAM, the ARM7's reset. */
#define AICA_ARM_RESET REG32(0xA0702C00u)
#define WAVE_RAM ((volatile u32*)0xA0800000u)

#define SECTOR_BUFFER ((volatile u8*)0x8C200000u)
#define FILE_BUFFER ((volatile u32*)0x8C210000u)
#define TOC_BUFFER ((volatile u32*)0x8C230000u)
#define MAPLE_LIST ((volatile u32*)0xAC240000u)
#define MAPLE_REPLY ((volatile u32*)0xAC240400u)
#define MAPLE_REPLY2 ((volatile u32*)0xAC240800u)
#define MAPLE_REPLY3 ((volatile u32*)0xAC240C00u)

static u32 params[4];
static u32 result[4];

static void put_char(char c) {
    while ((SCFSR2 & 0x20) == 0) {
    }
    SCFTDR2 = (u8)c;
}

static void put_text(const char* s) {
    while (*s) put_char(*s++);
}

static void put_decimal(u32 v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) put_char(digits[--n]);
}

static void put_hex(u32 v) {
    for (int shift = 28; shift >= 0; shift -= 4) put_char("0123456789abcdef"[(v >> shift) & 15]);
}

static void spin(u32 count) {
    for (volatile u32 i = 0; i < count; ++i) {
    }
}

/* The GD-ROM driver: a command, then the main loop until it is done. */
static u32 gdrom(u32 fn, u32 r4, u32 r5) { return bios_call(r4, r5, 0, fn, VECTOR_GDROM); }

static u32 drive(u32 command, u32 p0, u32 p1, u32 p2) {
    params[0] = p0;
    params[1] = p1;
    params[2] = p2;
    params[3] = 0;
    const u32 id = gdrom(0, command, (u32)params);
    for (;;) {
        gdrom(2, 0, 0);
        const u32 status = gdrom(1, id, (u32)result);
        if (status != BUSY) return status;
    }
}

static u32 read_le32(volatile const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

/* Kept out of line: the cross compiler at -O2 folds the loop into the
 * branch on the drive's status and skips it. */
static __attribute__((noinline)) u32 checksum(u32 words) {
    u32 sum = 0;
    for (u32 i = 0; i < words; ++i) sum = sum * 31 + FILE_BUFFER[i];
    return sum;
}

static void read_data_file(void) {
    gdrom(3, 0, 0);
    if (drive(CMD_TOC, 1, (u32)TOC_BUFFER, 0) != COMPLETE) {
        put_text("data: no table of contents\n");
        return;
    }
    const u32 track = TOC_BUFFER[2] & 0xFFFFFF;
    if (drive(CMD_READ, track + 16, 1, (u32)SECTOR_BUFFER) != COMPLETE) {
        put_text("data: no volume descriptor\n");
        return;
    }
    const u32 root = read_le32(SECTOR_BUFFER + 156 + 2);
    if (drive(CMD_READ, root, 1, (u32)SECTOR_BUFFER) != COMPLETE) {
        put_text("data: no root folder\n");
        return;
    }
    static const char name[] = "DATA.BIN";
    u32 pos = 0;
    while (pos < 2048 && SECTOR_BUFFER[pos] != 0) {
        volatile const u8* record = SECTOR_BUFFER + pos;
        u32 same = record[32] >= 8;
        for (u32 i = 0; same && i < 8; ++i) same = record[33 + i] == (u8)name[i];
        if (same) break;
        pos += record[0];
    }
    if (pos >= 2048 || SECTOR_BUFFER[pos] == 0) {
        put_text("data: DATA.BIN not found\n");
        return;
    }
    const u32 fad = read_le32(SECTOR_BUFFER + pos + 2);
    const u32 size = read_le32(SECTOR_BUFFER + pos + 10);
    const u32 sectors = (size + 2047) / 2048;
    if (drive(CMD_READ, fad, sectors, (u32)FILE_BUFFER) != COMPLETE) {
        put_text("data: read failed\n");
        return;
    }
    const u32 sum = checksum(size / 4);
    put_text("data: DATA.BIN ");
    put_decimal(size);
    put_text(" bytes, checksum ");
    put_hex(sum);
    put_char('\n');
}

/* One Maple transfer of the descriptor list at MAPLE_LIST; waits for it. */
static void maple_run(void) {
    MDTSEL = 0;
    MDSTAR = (u32)MAPLE_LIST & 0x1FFFFFE0u;
    MDEN = 1;
    MDST = 1;
    while (MDST & 1) {
    }
}

/* Frame header: command, recipient, sender 0, length. */
static u32 frame(u32 command, u32 recipient, u32 words) { return command | recipient << 8 | words << 24; }

#define PORT_A_CONTROLLER 0x20u
#define PORT_A_CARD 0x01u
#define PORT_A_PACK 0x02u

static u32 poll_controller(void) {
    MAPLE_LIST[0] = 0x80000000u | 1;  /* last, port A, one data word */
    MAPLE_LIST[1] = (u32)MAPLE_REPLY & 0x1FFFFFE0u;
    MAPLE_LIST[2] = frame(9, PORT_A_CONTROLLER, 1);
    MAPLE_LIST[3] = 0x01000000u;      /* controller function */
    MAPLE_REPLY[0] = 0;
    maple_run();
    /* Reply: header, function, then buttons (active low) and triggers. */
    return (MAPLE_REPLY[0] & 0xFF) == 8 ? MAPLE_REPLY[2] : 0xFFFFFFFFu;
}

/* The pad's condition at the last poll of controller(). */
static u32 last_condition = 0xFFFFFFFFu;

static void controller(void) {
    for (u32 poll = 0; poll < 40; ++poll) {
        const u32 condition = poll_controller();
        last_condition = condition;
        if (condition == 0xFFFFFFFFu) {
            put_text("pad: no controller\n");
            return;
        }
        if ((condition & 0x4) == 0) {
            put_text("pad: A held at poll ");
            put_decimal(poll);
            put_char('\n');
            return;
        }
        spin(400000);
    }
    put_text("pad: no button\n");
}

static void vibrate_and_save(void) {
    volatile u32* d = MAPLE_LIST;
    /* The vibration pack: set condition, strength 7, no pulse. */
    *d++ = 2;
    *d++ = (u32)MAPLE_REPLY2 & 0x1FFFFFE0u;
    *d++ = frame(14, PORT_A_PACK, 2);
    *d++ = 0x00010000u;
    *d++ = 0x00000700u;
    /* The memory card: 128 bytes into block 200. */
    *d++ = 0x80000000u | 34;
    *d++ = (u32)MAPLE_REPLY3 & 0x1FFFFFE0u;
    *d++ = frame(12, PORT_A_CARD, 34);
    *d++ = 0x02000000u;
    *d++ = 200u << 24;
    for (u32 i = 0; i < 32; ++i) *d++ = 0x4B4F5256u + i; /* "VROK" and on */
    MAPLE_REPLY2[0] = 0;
    MAPLE_REPLY3[0] = 0;
    maple_run();
    put_text("vibration: answered ");
    put_decimal(MAPLE_REPLY2[0] & 0xFF);
    put_text("\ncard: block write answered ");
    put_decimal(MAPLE_REPLY3[0] & 0xFF);
    put_char('\n');
}

static void put_parameter(u32 w0, u32 w1, u32 w2, u32 w3) {
    TA_FIFO[0] = w0;
    TA_FIFO[1] = w1;
    TA_FIFO[2] = w2;
    TA_FIFO[3] = w3;
    TA_FIFO[4] = 0;
    TA_FIFO[5] = 0;
    TA_FIFO[6] = 0;
    TA_FIFO[7] = 0xFFFFFFFFu;
}

static void display_list(void) {
    TA_LIST_INIT = 0x80000000u;
    put_parameter(0x80000000u, 0, 0, 0);                  /* opaque polygon header */
    put_parameter(0xE0000000u, 0x42000000u, 0x42000000u, 0x3F800000u);
    put_parameter(0xE0000000u, 0x43000000u, 0x42000000u, 0x3F800000u);
    put_parameter(0xF0000000u, 0x42000000u, 0x43000000u, 0x3F800000u); /* end of strip */
    put_parameter(0x00000000u, 0, 0, 0);                  /* end of list */
    STARTRENDER = 1;
    put_text("ta: one triangle sent\n");
}

/* tone.s, assembled. */
static const u32 arm_tone[] = {
    0xE3A00502, 0xE59F203C, 0xE3A0100F, 0xE5821000, 0xE3A01060, 0xE5801028, 0xE3A01C0F,
    0xE5801024, 0xE3A01000, 0xE5801004, 0xE5801008, 0xE5801018, 0xE3A01040, 0xE580100C,
    0xE59F100C, 0xE5801000, 0xE2833001, 0xEAFFFFFD, 0x00802800, 0x0000C201,
};

static void tone(void) {
    AICA_ARM_RESET = 1;
    /* A square wave of 64 16-bit samples at wave RAM 0x10000. */
    volatile u32* wave = WAVE_RAM + 0x10000 / 4;
    for (u32 i = 0; i < 32; ++i) wave[i] = i < 16 ? 0x40004000u : 0xC000C000u;
    for (u32 i = 0; i < sizeof arm_tone / 4; ++i) WAVE_RAM[i] = arm_tone[i];
    AICA_ARM_RESET = 0;
    put_text("sound: tone started\n");
    spin(4000000); /* let it play */
}

/* The window phase: 640x480 RGB565 pictures in video memory. */
#define RENDER_TARGET 0x100000u
#define GUEST_PICTURE 0x300000u
#define RENDERED_FRAMES 120u
#define GREEN565 0x07E0u
#define RED565 0xF800u
#define BLUE565 0x001Fu
#define BUTTON_X 0x400u
#define BUTTON_Y 0x200u
#define BUTTON_B 0x2u
#define BUTTON_A 0x4u

static void wait_vblank(void) {
    /* Polling less often leaves the host more time than a tight loop of
     * register reads would. */
    while ((ISTNRM & 8u) == 0) spin(2000);
    ISTNRM = 8u;
}

static void put_vertex(u32 control, u32 x, u32 y, u32 colour) {
    TA_FIFO[0] = control;
    TA_FIFO[1] = x;
    TA_FIFO[2] = y;
    TA_FIFO[3] = 0x3F800000u;
    TA_FIFO[4] = 0;
    TA_FIFO[5] = 0;
    TA_FIFO[6] = colour;
    TA_FIFO[7] = 0;
}

/* The bits of the float equal to `n` (1 to 2^24), made without the
 * floating-point unit. */
static u32 float_bits(u32 n) {
    u32 exponent = 0;
    while ((n >> exponent) > 1) ++exponent;
    return (127u + exponent) << 23 | ((n << (23 - exponent)) & 0x7FFFFFu);
}

/* An 8x8 RGB565 texture, twiddled, in the 64-bit view of video memory. */
#define TEXTURE 0x400000u
#define TEXTURE_CONTROL (1u << 27 | TEXTURE >> 3)

/* Texel `i` (in twiddled order) of the texture of frame `n`: red from the
 * low three bits of the index and the frame, green from its high three
 * bits, blue from the frame; next frame's red is half a scale away. */
static u16 texel(u32 i, u32 n) {
    const u32 red = ((i & 7u) * 4u + n * 16u) & 31u;
    const u32 green = (i >> 3) * 8u;
    const u32 blue = (n * 5u) & 31u;
    return (u16)(red << 11 | green << 5 | blue);
}

static void write_texture(u32 n) {
    volatile u16* t = VRAM16 + TEXTURE / 2;
    for (u32 i = 0; i < 64; ++i) t[i] = texel(i, n);
}

/* A square strip from (x0,y0) to (x1,y1). */
static void square(u32 x0, u32 y0, u32 x1, u32 y1, u32 colour) {
    put_vertex(0xE0000000u, float_bits(x0), float_bits(y0), colour);
    put_vertex(0xE0000000u, float_bits(x1), float_bits(y0), colour);
    put_vertex(0xE0000000u, float_bits(x0), float_bits(y1), colour);
    put_vertex(0xF0000000u, float_bits(x1), float_bits(y1), colour);
}

static void put_textured_vertex(u32 control, u32 x, u32 y, u32 u, u32 v) {
    TA_FIFO[0] = control;
    TA_FIFO[1] = float_bits(x);
    TA_FIFO[2] = float_bits(y);
    TA_FIFO[3] = 0x3F800000u;
    TA_FIFO[4] = u;
    TA_FIFO[5] = v;
    TA_FIFO[6] = 0xFFFFFFFFu;
    TA_FIFO[7] = 0;
}

/* Frame `n` in one colour (two bits a channel, four levels apart), so a
 * picture tells which frame's list it shows; then the texture over
 * (400,64)-(528,192), 16 pixels a texel, decal, point sampled. */
static void textured_square(u32 n) {
    const u32 level[4] = {0x00u, 0x55u, 0xAAu, 0xFFu};
    const u32 marker = 0xFF000000u | level[n & 3] << 16 | level[(n >> 2) & 3] << 8 | level[(n >> 4) & 3];
    put_parameter(0x80000002u, 0xE0000000u, 0x20800000u, 0);
    square(560, 64, 624, 128, marker);
    /* Textured, packed colour, 32-bit u and v; an 8x8 texture. */
    put_parameter(0x8000000Au, 0xE0000000u, 0x20800000u, TEXTURE_CONTROL);
    put_textured_vertex(0xE0000000u, 400, 64, 0, 0);
    put_textured_vertex(0xE0000000u, 528, 64, 0x3F800000u, 0);
    put_textured_vertex(0xE0000000u, 400, 192, 0, 0x3F800000u);
    put_textured_vertex(0xF0000000u, 528, 192, 0x3F800000u, 0x3F800000u);
}

/* A sprite from (x0,y0) to (x1,y1) in one colour at depth 2, drawn
 * straight in screen space as a game draws the pieces of its HUD: the
 * colour in the header, the corners in one 64-byte vertex parameter. */
static void hud_sprite(u32 x0, u32 y0, u32 x1, u32 y1, u32 colour) {
    const u32 z = 0x40000000u;
    TA_FIFO[0] = 0xA0000000u;
    TA_FIFO[1] = 0xE0000000u;
    TA_FIFO[2] = 0x20800000u;
    TA_FIFO[3] = 0;
    TA_FIFO[4] = colour;
    TA_FIFO[5] = 0;
    TA_FIFO[6] = 0;
    TA_FIFO[7] = 0;
    TA_FIFO[0] = 0xF0000000u;
    TA_FIFO[1] = float_bits(x0);
    TA_FIFO[2] = float_bits(y0);
    TA_FIFO[3] = z;
    TA_FIFO[4] = float_bits(x1);
    TA_FIFO[5] = float_bits(y0);
    TA_FIFO[6] = z;
    TA_FIFO[7] = float_bits(x1);
    TA_FIFO[0] = float_bits(y1);
    TA_FIFO[1] = z;
    TA_FIFO[2] = float_bits(x0);
    TA_FIFO[3] = float_bits(y1);
    TA_FIFO[4] = 0;
    TA_FIFO[5] = 0;
    TA_FIFO[6] = 0;
    TA_FIFO[7] = 0;
}

/* Two digits side by side at the top left, a box at the top right, a bar
 * at the bottom in the middle and a box left of the middle. */
static void hud(void) {
    hud_sprite(24, 24, 40, 48, 0xFFFFFF00u);
    hud_sprite(42, 24, 58, 48, 0xFFFFFF00u);
    hud_sprite(576, 24, 616, 64, 0xFF00FFFFu);
    hud_sprite(296, 420, 344, 444, 0xFFFF00FFu);
    hud_sprite(200, 200, 240, 220, 0xFFFFFFFFu);
}

/* A green triangle with corners (64,64), (320,64), (64,320); with B held
 * in `condition`, frame `n`'s textured square too; with A held, the HUD. */
static __attribute__((noinline)) void green_triangle(u32 condition, u32 n) {
    TA_LIST_INIT = 0x80000000u;
    /* Opaque polygon, packed colour, Gouraud; depth test always, no
     * culling; source alpha one, destination zero, no fog. */
    put_parameter(0x80000002u, 0xE0000000u, 0x20800000u, 0);
    put_vertex(0xE0000000u, 0x42800000u, 0x42800000u, 0xFF00FF00u);
    put_vertex(0xE0000000u, 0x43A00000u, 0x42800000u, 0xFF00FF00u);
    put_vertex(0xF0000000u, 0x42800000u, 0x43A00000u, 0xFF00FF00u);
    if ((condition & BUTTON_B) == 0) textured_square(n);
    if ((condition & BUTTON_A) == 0) hud();
    put_parameter(0x00000000u, 0, 0, 0);
    STARTRENDER = 1;
}

static void show(u32 address) {
    FB_R_SOF1 = address;
    FB_R_SIZE = 319u | 479u << 10 | 1u << 20;
    FB_R_CTRL = 1u | 1u << 2 | 1u << 23; /* on, RGB565, full pixel clock */
}

/* Left half red, right half blue, one white line across row 240. */
static void draw_guest_picture(void) {
    volatile u16* p = VRAM16 + GUEST_PICTURE / 2;
    for (u32 y = 0; y < 480; ++y) {
        for (u32 x = 0; x < 640; ++x) *p++ = y == 240 ? 0xFFFFu : x < 320 ? RED565 : BLUE565;
    }
}

static __attribute__((noinline)) u32 render_target_word(u32 x, u32 y) {
    return VRAM32[(RENDER_TARGET + (y * 640 + x) * 2) / 4];
}

/* Two pixels a word: (100,100) and (101,100) inside the triangle,
 * (400,400) and (401,400) outside. */
static __attribute__((noinline)) int rendered_green(void) {
    const u32 inside = render_target_word(100, 100);
    const u32 outside = render_target_word(400, 400);
    return inside == (GREEN565 | GREEN565 << 16) && outside == 0;
}

/* While Y is held too: a list of random words, and framebuffers that end
 * past the end of video memory, for the host to survive. */
static u32 random_state = 12345;

static u32 random_word(void) {
    random_state = random_state * 1664525u + 1013904223u;
    return random_state;
}

static void nonsense_frame(u32 frame) {
    TA_LIST_INIT = 0x80000000u;
    for (u32 i = 0; i < 64 * 8; ++i) TA_FIFO[i % 8] = random_word();
    FB_W_SOF1 = 0x7FF000u + (frame & 0xFFu) * 16u;
    FB_R_SOF1 = 0x7FF000u + (frame & 0xFFu) * 16u;
    FB_R_SIZE = 319u | 479u << 10 | 1u << 20;
    FB_R_CTRL = 1u | (frame & 3u) << 2 | 1u << 23;
    STARTRENDER = 1;
}

static void window_phase(void) {
    if ((last_condition & BUTTON_X) != 0) return;
    put_text("window: frames\n");
    /* 480 lines without interlace at the full pixel clock: 858 clocks a
     * line, 525 lines a frame, 59.94 frames a second. */
    SPG_LOAD = 857u | 524u << 16;
    SPG_VBLANK_INT = 520u | 21u << 16;
    SPG_VBLANK = 520u | 40u << 16;
    FB_W_CTRL = 1; /* RGB565 */
    FB_W_LINESTRIDE = 640 * 2 / 8;
    FB_W_SOF1 = RENDER_TARGET;
    FB_X_CLIP = 639u << 16;
    FB_Y_CLIP = 479u << 16;
    draw_guest_picture();
    show(RENDER_TARGET);
    u32 frames = 0;
    u32 written_back = 0;
    for (;;) {
        const u32 condition = poll_controller();
        if ((condition & BUTTON_X) != 0) break;
        wait_vblank();
        if ((condition & BUTTON_Y) == 0) {
            nonsense_frame(frames);
            ++frames;
            continue;
        }
        /* What the renderer drew last frame, when the host writes it back. */
        if (frames > 0 && rendered_green()) ++written_back;
        /* New texels between frames: this frame's list must show them. */
        const int textured = (condition & BUTTON_B) == 0;
        if (textured) write_texture(frames);
        green_triangle(condition, frames);
        if (frames == RENDERED_FRAMES) show(GUEST_PICTURE);
        ++frames;
    }
    put_text("window: ");
    put_decimal(frames);
    put_text(" frames, ");
    put_decimal(written_back);
    put_text(" read back green\n");
}

__attribute__((section(".text.start"))) int start(void) {
    put_text("sample: start\n");
    read_data_file();
    controller();
    vibrate_and_save();
    display_list();
    tone();
    window_phase();
    put_text("sample: done\n");
    return 0;
}
