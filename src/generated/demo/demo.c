/* The demo guest program: a freestanding C program for the SH-4 that the
 * build translates ahead of time. It counts primes with a sieve, sorts an
 * array with a recursive quicksort, runs a small byte-code machine (a switch
 * the compiler turns into a jump table) and takes a CRC-32, leaving its
 * answers in `demo_results`. */

typedef unsigned int u32;
typedef unsigned char u8;

struct results {
    u32 primes_below_10000;
    u32 sorted_checksum;
    u32 machine_result;
    u32 crc32;
};

struct results demo_results;

static u8 sieve[10000];
static u32 numbers[256];

static u32 count_primes(u32 limit) {
    u32 count = 0;
    for (u32 i = 2; i < limit; ++i) sieve[i] = 1;
    for (u32 i = 2; i < limit; ++i) {
        if (!sieve[i]) continue;
        ++count;
        for (u32 j = i * i; j < limit; j += i) sieve[j] = 0;
    }
    return count;
}

static void quicksort(u32* a, int lo, int hi) {
    while (lo < hi) {
        const u32 pivot = a[(lo + hi) >> 1];
        int i = lo, j = hi;
        while (i <= j) {
            while (a[i] < pivot) ++i;
            while (a[j] > pivot) --j;
            if (i <= j) {
                const u32 t = a[i];
                a[i++] = a[j];
                a[j--] = t;
            }
        }
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

/* A stack machine: each byte is an operation. */
static u32 run_machine(const u8* code) {
    u32 stack[16];
    int sp = 0;
    for (;;) {
        const u8 op = *code++;
        switch (op) {
        case 0: return sp ? stack[sp - 1] : 0;
        case 1: stack[sp++] = *code++; break;
        case 2: --sp; stack[sp - 1] += stack[sp]; break;
        case 3: --sp; stack[sp - 1] *= stack[sp]; break;
        case 4: stack[sp] = stack[sp - 1]; ++sp; break;
        case 5: --sp; stack[sp - 1] ^= stack[sp]; break;
        case 6: stack[sp - 1] <<= 3; break;
        case 7: stack[sp - 1] = ~stack[sp - 1]; break;
        default: return 0xDEADu;
        }
    }
}

static u32 crc32(const u8* data, u32 size) {
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

static const u8 program[] = {1, 7, 4, 3, 1, 5, 2, 6, 1, 200, 5, 4, 2, 0};
static const u8 text[] = "Skimrace ahead-of-time translation demo";

__attribute__((section(".text.start"))) u32 start(void) {
    demo_results.primes_below_10000 = count_primes(10000);

    u32 x = 12345;
    for (int i = 0; i < 256; ++i) {
        x = x * 1103515245u + 12345u;
        numbers[i] = x >> 8;
    }
    quicksort(numbers, 0, 255);
    u32 sum = 0;
    for (int i = 0; i < 256; ++i) sum = (sum << 1 | sum >> 31) ^ numbers[i];
    demo_results.sorted_checksum = sum;

    demo_results.machine_result = run_machine(program);
    demo_results.crc32 = crc32(text, sizeof text - 1);
    return (u32)&demo_results;
}
