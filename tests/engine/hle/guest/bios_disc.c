/* A guest program that uses the boot ROM's services the way a game does:
 * it finds DATA.BIN on the disc through the table of contents and the ISO9660
 * file system, reads it with the GD-ROM driver while timing the read's steps
 * with timer 0, and checks the answers of the drive, system-information,
 * font, flash and system services. It returns 0 when every answer is as
 * expected, else the source line of the first check that failed.
 *
 * Times read from the timer stay in registers: translated code adds a
 * block's cycles at its end, so a timer read inside a block may see another
 * 16-cycle step than the interpreter does; the checks allow for that. */

typedef unsigned int u32;
typedef unsigned short u16;
typedef unsigned char u8;

/* Calls the service whose vector word is at `vector` with R4..R7 as given
 * (R1 = R7 as well, for the font service); returns R0. */
u32 bios_call(u32 r4, u32 r5, u32 r6, u32 r7, u32 vector);

#define VECTOR_SYSINFO 0x8C0000B0u
#define VECTOR_FONT 0x8C0000B4u
#define VECTOR_FLASHROM 0x8C0000B8u
#define VECTOR_GDROM 0x8C0000BCu
#define VECTOR_SYSTEM 0x8C0000E0u

#define ERROR 0xFFFFFFFFu
#define BUSY 1u
#define COMPLETE 2u

/* Drive commands. */
#define CMD_READ 16u
#define CMD_UNSUPPORTED 18u
#define CMD_TOC 19u
#define CMD_SESSION 35u
#define CMD_DRIVE_ID 40u

/* Buffers in RAM beyond the program. */
#define FILE_BUFFER ((volatile u8*)0x8C200000u)
#define SECTOR_BUFFER ((volatile u8*)0x8C210000u)
#define TOC_BUFFER ((volatile u32*)0x8C211000u)
#define SMALL_BUFFER ((volatile u8*)0x8C211800u)
#define MISS_BUFFER ((volatile u32*)0x8C220000u)

#define FILE_SECTORS 12u
#define FILE_BYTES (FILE_SECTORS * 2048u)
#define FILE_WORD(i) ((i) * 0x9E3779B9u + 0x12345678u)
#define MISS_MARK 0xCCCCCCCCu

/* Holly's normal interrupt status; bit 14 is the drive's end of transfer. */
#define ISTNRM (*(volatile u32*)0xA05F6900u)
#define GDROM_INTERRUPT (1u << 14)

/* Timer 0 counts down every 16 cycles from the top. */
#define TOCR (*(volatile u8*)0xFFD80000u)
#define TSTR (*(volatile u8*)0xFFD80004u)
#define TCOR0 (*(volatile u32*)0xFFD80008u)
#define TCNT0 (*(volatile u32*)0xFFD8000Cu)
#define TCR0 (*(volatile u16*)0xFFD80010u)

#define SYSINFO_RECORD ((volatile u8*)0x8C000068u)
#define IP_BIN ((volatile u8*)0x8C008000u)

static u32 params[4];
static u32 result[4];

/* Ends the section at the first failure with the check's line. */
#define CHECK(cond)                        \
    do {                                   \
        if (!(cond)) return __LINE__;      \
    } while (0)
#define RUN(section)                       \
    do {                                   \
        const u32 failed = section();      \
        if (failed != 0) return failed;    \
    } while (0)

static u32 gdrom(u32 fn, u32 r4, u32 r5) { return bios_call(r4, r5, 0, fn, VECTOR_GDROM); }

static u32 now(void) { return (0xFFFFFFFFu - TCNT0) * 16u; }

static u32 send(u32 command, u32 p0, u32 p1, u32 p2) {
    params[0] = p0;
    params[1] = p1;
    params[2] = p2;
    params[3] = 0;
    return gdrom(0, command, (u32)params);
}

/* Runs the main loop until the request is no longer busy; its status. */
static u32 wait_for(u32 id) {
    for (;;) {
        gdrom(2, 0, 0);
        const u32 status = gdrom(1, id, (u32)result);
        if (status != BUSY) return status;
    }
}

static u32 read_le32(volatile const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24; }

static u32 interrupt_raised_and_cleared(void) {
    const u32 raised = (ISTNRM & GDROM_INTERRUPT) != 0;
    gdrom(5, 0, 0);
    return raised && (ISTNRM & GDROM_INTERRUPT) == 0;
}

static u32 lead_out;   /* frame address where the high-density area ends */
static u32 data_track; /* frame address of track 3 */

static u32 drive_and_toc(void) {
    volatile u32* drive = (volatile u32*)SMALL_BUFFER;
    CHECK(gdrom(3, 0, 0) == 0);
    CHECK(gdrom(4, (u32)drive, 0) == 0);
    CHECK(drive[0] == 1 && drive[1] == 0x80);
    /* The miscellaneous group. */
    CHECK(bios_call(0, 0, 0xFFFFFFFFu, 1, VECTOR_GDROM) == 0);
    CHECK(bios_call(0, 0, 0xFFFFFFFFu, 2, VECTOR_GDROM) == ERROR);

    const u32 id = send(CMD_TOC, 1, (u32)TOC_BUFFER, 0);
    CHECK(id == 1);
    CHECK(send(CMD_TOC, 0, (u32)TOC_BUFFER, 0) == 0); /* busy */
    CHECK(gdrom(1, id + 5, (u32)result) == 0);         /* another id */
    CHECK(wait_for(id) == COMPLETE);
    CHECK(result[0] == 0 && result[2] == 408);
    CHECK(gdrom(1, id, 0) == 0); /* collected */
    CHECK(TOC_BUFFER[0] == 0xFFFFFFFFu && TOC_BUFFER[1] == 0xFFFFFFFFu);
    CHECK((TOC_BUFFER[2] >> 24) == 0x41);
    data_track = TOC_BUFFER[2] & 0xFFFFFF;
    CHECK(data_track == 45150);
    CHECK(TOC_BUFFER[99] == 0x41030000u && TOC_BUFFER[100] == 0x41030000u);
    CHECK((TOC_BUFFER[101] >> 24) == 0x41);
    lead_out = TOC_BUFFER[101] & 0xFFFFFF;

    volatile u8* s = SMALL_BUFFER;
    CHECK(wait_for(send(CMD_SESSION, 0, (u32)s, 0)) == COMPLETE && result[2] == 6);
    CHECK(s[0] == 1 && s[1] == 0 && s[2] == 3);
    CHECK((u32)(s[3] << 16 | s[4] << 8 | s[5]) == lead_out);
    CHECK(wait_for(send(CMD_SESSION, 2, (u32)s, 0)) == COMPLETE);
    CHECK(s[2] == 3 && (u32)(s[3] << 16 | s[4] << 8 | s[5]) == data_track);

    CHECK(wait_for(send(CMD_DRIVE_ID, (u32)s, 0, 0)) == COMPLETE);
    static const char id_text[] = "GDC Version 1.1";
    for (u32 i = 0; i < 15; ++i) CHECK(s[i] == (u8)id_text[i]);
    CHECK(s[15] == 2);

    CHECK(wait_for(send(CMD_UNSUPPORTED, 0, 0, 0)) == ERROR);
    CHECK(result[0] == 5);
    return 0;
}

/* One sector from the data track into SECTOR_BUFFER. */
static u32 read_sector(u32 fad) {
    return wait_for(send(CMD_READ, fad, 1, (u32)SECTOR_BUFFER)) == COMPLETE && result[2] == 2048 &&
           interrupt_raised_and_cleared();
}

static u32 file_fad;
static u32 file_size;

/* Offset of the directory record of DATA.BIN in SECTOR_BUFFER, or 2048. */
static __attribute__((noinline)) u32 find_record(void) {
    static const char name[] = "DATA.BIN";
    u32 pos = 0;
    while (pos < 2048 && SECTOR_BUFFER[pos] != 0) {
        volatile const u8* record = SECTOR_BUFFER + pos;
        const u32 length = record[32];
        u32 same = length == 8 || (length > 8 && record[41] == ';');
        for (u32 i = 0; same && i < 8; ++i) same = record[33 + i] == (u8)name[i];
        if (same) return pos;
        pos += record[0];
    }
    return 2048;
}

static u32 find_file(void) {
    CHECK(read_sector(data_track + 16));
    volatile u8* pvd = SECTOR_BUFFER;
    CHECK(pvd[0] == 1 && pvd[1] == 'C' && pvd[2] == 'D' && pvd[5] == '1');
    const u32 root = read_le32(pvd + 156 + 2);
    CHECK(read_sector(root));

    const u32 pos = find_record();
    CHECK(pos < 2048);
    file_fad = read_le32(SECTOR_BUFFER + pos + 2);
    file_size = read_le32(SECTOR_BUFFER + pos + 10);
    CHECK(file_size == FILE_BYTES);
    return 0;
}

/* Twelve sectors: five after 1,000,000 cycles, five more 1,000,000 later,
 * the last two 8,192 cycles after that; seen by polling the request. */
static u32 timed_read(void) {
    static const u32 expected_bytes[3] = {10240, 20480, 24576};
    static const u32 expected_gap[3] = {1000000, 1000000, 8192};

    TSTR = 0;
    TOCR = 0;
    TCR0 = 0;
    TCOR0 = 0xFFFFFFFFu;
    TCNT0 = 0xFFFFFFFFu;
    TSTR = 1;

    const u32 id = send(CMD_READ, file_fad, FILE_SECTORS, (u32)FILE_BUFFER);
    CHECK(id != 0);
    u32 previous = now();
    gdrom(2, 0, 0);
    u32 steps = 0;
    u32 last = 0;
    u32 status;
    do {
        status = gdrom(1, id, (u32)result);
        if (result[2] != last) {
            /* Seen within one poll (a call and a few instructions) of the step. */
            const u32 gap = now() - previous;
            CHECK(steps < 3);
            CHECK(result[2] == expected_bytes[steps]);
            CHECK(gap + 1000 >= expected_gap[steps] && gap <= expected_gap[steps] + 1000);
            previous += gap;
            last = result[2];
            ++steps;
        }
    } while (status == BUSY);
    CHECK(status == COMPLETE);
    CHECK(steps == 3);
    CHECK(interrupt_raised_and_cleared());

    volatile const u32* words = (volatile const u32*)FILE_BUFFER;
    for (u32 i = 0; i < FILE_BYTES / 4; ++i) CHECK(words[i] == FILE_WORD(i));
    return 0;
}

/* A read of no sectors is done at once; one that runs off the disc fails
 * with the bytes it moved. */
static u32 reads_at_the_edges(void) {
    MISS_BUFFER[0] = MISS_MARK;
    u32 id = send(CMD_READ, file_fad, 0, (u32)MISS_BUFFER);
    gdrom(2, 0, 0);
    CHECK(gdrom(1, id, (u32)result) == COMPLETE);
    CHECK(result[0] == 0 && result[2] == 0);
    CHECK(MISS_BUFFER[0] == MISS_MARK);
    CHECK(interrupt_raised_and_cleared());

    for (u32 i = 0; i < 3 * 512; ++i) MISS_BUFFER[i] = MISS_MARK;
    id = send(CMD_READ, lead_out - 1, 3, (u32)MISS_BUFFER);
    CHECK(wait_for(id) == ERROR);
    CHECK(result[0] == 5 && result[2] == 2048);
    CHECK(MISS_BUFFER[511] != MISS_MARK || MISS_BUFFER[0] != MISS_MARK);
    CHECK(MISS_BUFFER[512] == MISS_MARK && MISS_BUFFER[1023] == MISS_MARK);
    CHECK(interrupt_raised_and_cleared());
    return 0;
}

static u32 system_information_and_font(void) {
    static const u8 record[13] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, '0', '0', '1', '1', '0'};
    for (u32 i = 0; i < 24; ++i) SYSINFO_RECORD[i] = 0x55;
    CHECK(bios_call(0, 0, 0, 0, VECTOR_SYSINFO) == 0);
    for (u32 i = 0; i < 24; ++i) CHECK(SYSINFO_RECORD[i] == (i < 13 ? record[i] : 0));
    CHECK(bios_call(9, 0, 0, 2, VECTOR_SYSINFO) == 704);
    CHECK(bios_call(10, 0, 0, 2, VECTOR_SYSINFO) == ERROR);
    CHECK(bios_call(0, 0, 0, 3, VECTOR_SYSINFO) == 0x8C000068u);
    CHECK(bios_call(0, 0, 0, 1, VECTOR_SYSINFO) == ERROR);

    CHECK(bios_call(0, 0, 0, 0, VECTOR_FONT) == 0xA0100020u);
    CHECK(bios_call(0, 0, 0, 1, VECTOR_FONT) == 0);
    CHECK(bios_call(0, 0, 0, 3, VECTOR_FONT) == ERROR);

    CHECK(bios_call(0, 0, 0, 0, VECTOR_SYSTEM) == 0x00C0BEBCu);
    CHECK(bios_call(2, 0, 0, 0, VECTOR_SYSTEM) == 0);
    CHECK(bios_call(1, 0, 0, 0, VECTOR_SYSTEM) == 0);

    CHECK(IP_BIN[0] == 'S' && IP_BIN[5] == 'S' && IP_BIN[15] == ' ');
    return 0;
}

static u32 flash(void) {
    volatile u32* info = (volatile u32*)SMALL_BUFFER;
    volatile u8* bytes = SMALL_BUFFER + 16;
    CHECK(bios_call(2, (u32)info, 0, 0, VECTOR_FLASHROM) == 0);
    CHECK(info[0] == 0x1C000 && info[1] == 0x4000);
    CHECK(bios_call(5, (u32)info, 0, 0, VECTOR_FLASHROM) == ERROR);

    /* Across the end of the image: the last two bytes, then the partition
     * header at offset 0. */
    CHECK(bios_call(0x1FFFE, (u32)bytes, 4, 1, VECTOR_FLASHROM) == 0);
    CHECK(bytes[0] == 0xFF && bytes[1] == 0xFF && bytes[2] == 'K' && bytes[3] == 'A');
    CHECK(bios_call(0, (u32)bytes, 0x20001, 1, VECTOR_FLASHROM) == ERROR);

    /* A write clears bits and never sets them. */
    bytes[0] = 0x0F;
    CHECK(bios_call(0x1C100, (u32)bytes, 1, 2, VECTOR_FLASHROM) == 1);
    bytes[0] = 0xF0;
    CHECK(bios_call(0x1C100, (u32)bytes, 1, 2, VECTOR_FLASHROM) == 1);
    bytes[0] = 0x55;
    CHECK(bios_call(0x1C100, (u32)bytes, 1, 1, VECTOR_FLASHROM) == 0);
    CHECK(bytes[0] == 0x00);
    CHECK(bios_call(0x1C100, (u32)bytes, 0x40000000, 2, VECTOR_FLASHROM) == ERROR);

    CHECK(bios_call(0x1A010, 0, 0, 3, VECTOR_FLASHROM) == 0);
    CHECK(bios_call(0x1A000, (u32)bytes, 1, 1, VECTOR_FLASHROM) == 0);
    CHECK(bytes[0] == 0xFF);
    CHECK(bios_call(0x20000, 0, 0, 3, VECTOR_FLASHROM) == ERROR);
    CHECK(bios_call(0, 0, 0, 4, VECTOR_FLASHROM) == ERROR);
    return 0;
}

__attribute__((section(".text.start"))) u32 start(void) {
    RUN(system_information_and_font);
    RUN(drive_and_toc);
    RUN(find_file);
    RUN(timed_read);
    RUN(reads_at_the_edges);
    RUN(flash);
    return 0;
}
